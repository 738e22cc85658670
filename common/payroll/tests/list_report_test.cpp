#include "zelta/list_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zelta;
using Header = ListReportFrame::Header;

namespace {

// What a report writes for `lines` lines (the totals line included) with a page limit.
struct Written {
    std::vector<std::string> writes;  // "H1" first header, "HP" header after a page advance, "L"
    std::vector<std::string> pages;   // the page field of each header
};

Written run(int limit, int lines)
{
    ListReportFrame frame(limit, [](int& h, int& m) {
        h = 14;
        m = 5;
        return true;
    });
    std::string rec = ListReportFrame::blank_record(160);
    frame.start_run();
    Written w;
    for (int i = 0; i < lines; ++i) {
        const Header h = frame.line_step(rec);
        if (h != Header::None) {
            w.writes.push_back(h == Header::FirstPage ? "H1" : "HP");
            w.pages.push_back(get_text(rec, ListReportFrame::kPage));
        }
        w.writes.push_back("L");
    }
    return w;
}

int count(const std::vector<std::string>& v, const std::string& what)
{
    int n = 0;
    for (const auto& s : v)
        n += s == what;
    return n;
}

}  // namespace

TEST(ListReportFrame, HeaderFieldsStandAtTheSameOffsetsForEveryReport)
{
    std::string rec = ListReportFrame::blank_record(316);
    // W-VD's version is 13 characters; a longer text is cut there, two blanks follow.
    ListReportFrame::prepare_header(rec, "Vers\xE3o 10.6 R-extra", 15062010);
    EXPECT_EQ(rec.substr(66, 15), "Vers\xE3o 10.6 R  ");
    EXPECT_EQ(rec.substr(86, 10), "15/06/2010");
    // The control areas around them stay zero.
    EXPECT_EQ(rec.substr(61, 5), std::string(5, '\0'));
    EXPECT_EQ(rec.substr(81, 5), std::string(5, '\0'));
    EXPECT_EQ(rec.substr(96, 5), std::string(5, '\0'));

    ListReportFrame::prepare_header(rec, "V1", 0);
    EXPECT_EQ(rec.substr(66, 15), "V1             ");
    EXPECT_EQ(rec.substr(86, 10), "00/00/0000");

    ListReportFrame frame(58, [](int& h, int& m) {
        h = 14;
        m = 5;
        return true;
    });
    frame.start_run();
    ASSERT_EQ(frame.line_step(rec), Header::FirstPage);
    EXPECT_EQ(rec.substr(101, 5), "14.05");
    EXPECT_EQ(rec.substr(111, 4), "0001");
    EXPECT_EQ(rec.substr(106, 5), std::string(5, '\0'));
    EXPECT_EQ(rec.substr(115, 5), std::string(5, '\0'));
    EXPECT_EQ(rec.size(), 316u);
}

TEST(ListReportFrame, PagesHoldTheirLimitOfLinesAndTheTotalsLineCountsAsOne)
{
    struct Case {
        int limit;
        int lines;  // detail lines + the totals line
        int pages;
        std::vector<int> header_before;  // 0-based line index each header precedes
    };
    const Case cases[] = {
        {58, 2, 1, {0}},            // one employee and the totals
        {58, 58, 1, {0}},           // 57 employees: the totals line is the 58th
        {58, 59, 2, {0, 58}},       // 58 employees: the totals on page 0002
        {58, 60, 2, {0, 58}},       // 59 employees
        {58, 117, 3, {0, 58, 116}}, // 116 employees: page 0003 holds the header and the totals
        {46, 47, 2, {0, 46}},       // the general report with 46 detail lines
        {60, 62, 2, {0, 60}},       // totals by bank, 61 detail lines
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit) + ", lines " + std::to_string(c.lines));
        const Written w = run(c.limit, c.lines);
        EXPECT_EQ(count(w.writes, "H1"), 1);
        EXPECT_EQ(count(w.writes, "HP"), c.pages - 1);
        EXPECT_EQ(count(w.writes, "L"), c.lines);
        EXPECT_EQ(w.writes.front(), "H1");
        std::vector<int> before;
        int line = 0;
        for (const auto& s : w.writes) {
            if (s == "L")
                ++line;
            else
                before.push_back(line);
        }
        EXPECT_EQ(before, c.header_before);
        std::vector<std::string> numbers;
        for (int p = 1; p <= c.pages; ++p)
            numbers.push_back(std::string(3 - (p >= 10), '0') + std::to_string(p));
        EXPECT_EQ(w.pages, numbers);
    }
}

TEST(ListReportFrame, ARunWithoutLinesAsksForNoHeaderAndEachRunStartsAtPageOne)
{
    ListReportFrame frame(3);
    std::string rec = ListReportFrame::blank_record(120);
    frame.start_run();
    EXPECT_EQ(frame.pages(), 0);
    for (int i = 0; i < 7; ++i)
        frame.line_step(rec);
    EXPECT_EQ(frame.pages(), 3);
    EXPECT_EQ(frame.line(), 1);
    frame.start_run();
    EXPECT_EQ(frame.line_step(rec), Header::FirstPage);
    EXPECT_EQ(rec.substr(111, 4), "0001");
}

TEST(ListReportFrame, AnUnreadableClockKeepsTheLastTimeAndPagesPast9999ShowTheOverflowMark)
{
    bool readable = false;
    int hour = 9;
    ListReportFrame frame(1, [&](int& h, int& m) {
        h = hour;
        m = 30;
        return readable;
    });
    std::string rec = ListReportFrame::blank_record(120);
    frame.start_run();
    frame.line_step(rec);
    EXPECT_EQ(rec.substr(101, 5), "00.00");  // nothing read yet
    readable = true;
    frame.line_step(rec);
    EXPECT_EQ(rec.substr(101, 5), "09.30");
    readable = false;
    hour = 23;
    frame.line_step(rec);
    EXPECT_EQ(rec.substr(101, 5), "09.30");
    for (int p = 4; p <= 9999; ++p)
        frame.line_step(rec);
    EXPECT_EQ(rec.substr(111, 4), "9999");
    frame.line_step(rec);
    EXPECT_EQ(rec.substr(111, 4), "****");  // never a wrapped 0000
}
