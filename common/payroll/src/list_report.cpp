/*
 * Counts the lines and pages of a list report and fills the version, date, time and page fields of
 * its header record. start_run() comes before the first line of a run; line_step() is then called
 * once per line and tells when a header must be printed first.
 */
#include "zelta/list_report.h"

#include "zelta/picture.h"

#include <ctime>

namespace zelta {

ListReportFrame::ListReportFrame(int lines_per_page, Clock clock)
    : limit_(lines_per_page), clock_(clock ? std::move(clock) : Clock(&ListReportFrame::system_clock))
{
}

std::string ListReportFrame::blank_record(std::size_t length) { return std::string(length, '\0'); }

void ListReportFrame::prepare_header(std::string& record, std::string_view version, std::int64_t dtsis)
{
    // Blank-filled to the field, so the 13 characters are followed by two blanks.
    put_text(record, kVersion, version.substr(0, 13));
    put_text(record, kDate, edit("99/99/9999", dtsis % 100000000));
}

void ListReportFrame::start_run()
{
    // Above every limit, so the first line of the run starts page 0001.
    line_ = 66;
    page_ = 0;
}

ListReportFrame::Header ListReportFrame::line_step(std::string& record)
{
    ++line_;
    if (line_ <= limit_)
        return Header::None;
    int h = 0, m = 0;
    // The clock is read only when a page starts. If it fails or gives an impossible time, the
    // header keeps the time of the page before.
    if (clock_(h, m) && h >= 0 && h < 24 && m >= 0 && m < 60)
        time_ = edit("99", h) + "." + edit("99", m);
    put_text(record, kTime, time_);
    const Header header = page_ == 0 ? Header::FirstPage : Header::NextPage;
    ++page_;
    put_text(record, kPage, edit("9999", page_));
    line_ = 1;
    return header;
}

bool ListReportFrame::system_clock(int& hours, int& minutes)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr)
        return false;
    hours = local.tm_hour;
    minutes = local.tm_min;
    return true;
}

}  // namespace zelta
