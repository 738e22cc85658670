/*
 * Prints the pay-code table as fixed-width records handed one by one to a print job. The print
 * settings are asked for first, then the job is opened, and a single record buffer is refilled and
 * written for each header and each line. Each of these steps answers a status, and the first
 * failure ends the run and goes back to the caller.
 */
#include "paycode_listing.h"

#include "zelta/picture.h"
#include "zelta/print/print_job.h"
#include "zelta/print/print_setup.h"
#include "zelta/shared_records.h"

#include <QTime>

namespace zelta::registers {

namespace {

constexpr std::string_view kOverlay = "F010200 ";
constexpr std::string_view kHeader = "CABEC   ";
constexpr std::string_view kDetail = "DET01   ";

std::string two_digits(int v)
{
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

std::string time_now()
{
    const QTime t = QTime::currentTime();
    return two_digits(t.hour()) + "." + two_digits(t.minute());
}

}  // namespace

void PayCodeListRecord::set_header(std::string_view version, std::int64_t ddmmyyyy, std::string_view hh_mm, int page)
{
    put_text(rec_, kVersion, version.substr(0, 13));
    // The remainder keeps the low eight digits, so the value fits the picture: 5032024 prints as
    // 05/03/2024.
    put_text(rec_, kDate, edit("99/99/9999", ddmmyyyy % 100000000));
    put_text(rec_, kTime, hh_mm);
    put_text(rec_, kPage, edit("9999", page % 10000));
}

void PayCodeListRecord::set_detail(const EventosRec& t, int c)
{
    put_text(rec_, kCodieve, edit("999", c));
    put_text(rec_, kDesceve, t.desceve(c));
    put_text(rec_, kTipo, t.tipo(c));
    put_text(rec_, kBase, t.base(c));
    put_text(rec_, kForma, t.forma(c));
    // Amounts are whole hundredths: 123456 prints as 1.234,56, and a zero leaves the column blank.
    put_text(rec_, kValfixo, edit_blank_when_zero("zz.zz9,99", t.valfixo(c)));
    put_text(rec_, kPerfixo, edit_blank_when_zero("zz9,99", t.perfixo(c)));
    put_text(rec_, kSinal, "(" + t.sinal(c) + ")");
    put_text(rec_, kRef, t.ref(c));
}

print::Status print_paycode_list(const EventosRec& table, const ParametRec& settings, QWidget* parent)
{
    PayCodeListRecord rec;
    const std::string version = WVd::instance().version();

    print::PrintOptions options;
    options.preview = "1";
    print::Status s = print::print_setup_call("F010200-Listagem de Eventos", options, parent);
    if (!s.ok())
        return s;

    print::PrintJob job;
    s = job.open(kOverlay, print::JobOptions{{}, parent});
    if (!s.ok())
        return s;
    int page = 1;
    rec.set_header(version, settings.dtsis(), time_now(), page);
    s = job.write(kHeader, rec.bytes());
    for (int c = 1; s.ok() && c <= EventosRec::kPayCodes; ++c) {
        // Page 1 takes codes 1 to 49, page 2 codes 50 to 99 and page 3 the rest, so the header
        // goes out before the detail line.
        if (c == 50 || c == 100) {
            rec.set_header(version, settings.dtsis(), time_now(), ++page);
            s = job.write(kHeader, rec.bytes());
            if (!s.ok())
                break;
        }
        rec.set_detail(table, c);
        s = job.write(kDetail, rec.bytes());
    }
    // A failed header or line discards the whole job, and the caller gets the status of that
    // write.
    if (!s.ok()) {
        job.discard();
        return s;
    }
    return job.close();
}

}  // namespace zelta::registers
