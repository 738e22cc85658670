/*
 * Prints the payslips of a period that carry one pay code and adds up their values. The
 * constructor prepares a header record once; each run copies it, adds its own code and period, and
 * hands run_report two callbacks that fill the detail fields and the total in that same copy.
 */
#include "paycode_report.h"

#include "bank_totals.h"

#include "zelta/picture.h"

namespace zelta::reports {

// Stops at the first match, so a code repeated on a payslip counts once; value is left untouched
// when the result is false.
bool pay_code_value(const Recibos& r, std::int64_t code, Centavos& value)
{
    for (int i = 1; i <= Recibos::kPayLines; ++i)
        if (r.codieve(i) == code) {
            value = r.valoeve(i);
            return true;
        }
    return false;
}

std::string pay_code_heading(std::int64_t code, std::string_view description)
{
    // Without a pair of blanks find gives npos and the whole description is taken; code 7 with
    // "HORAS EXTRAS   " becomes "007-HORAS EXTRAS".
    const std::size_t pair = description.find("  ");
    std::string text = edit("999", code) + "-" + std::string(description.substr(0, pair));
    return text.substr(0, PayCodeLine::kPayCode.length);
}

PayCodeReport::PayCodeReport(const ParametRec& settings, std::string_view version)
    : header_(ListReportFrame::blank_record(PayCodeLine::kLength))
{
    ListReportFrame::prepare_header(header_, version, settings.dtsis());
}

RunResult PayCodeReport::run(KeyedFile& funcion, KeyedFile& recibos, const Choice& choice, const ReportReads& reads,
                             const print::JobOptions& options, ListReportFrame::Clock clock)
{
    std::string rec = header_;
    put_text(rec, PayCodeLine::kPayCode, pay_code_heading(choice.code, choice.description));
    put_text(rec, PayCodeLine::kPeriod,
             edit("99/99/9999", Recibos::screen_date(choice.first_date)) + " a " +
                 edit("99/99/9999", Recibos::screen_date(choice.last_date)));
    // Reset here so that a second run on the same object does not add to the first.
    total_ = 0;
    lines_ = 0;
    WalkSpec spec;
    spec.order = choice.order;
    spec.filter.group = choice.group;
    spec.first_date = choice.first_date;
    spec.last_date = choice.last_date;
    ReportJob job(kPayCodeOverlay, kPayCodeLinesPerPage, rec, options, std::move(clock));

    auto detail = [&](const Funcion& e, const Recibos& r) {
        Centavos value = 0;
        // A payslip without the code returns before any field or sum is touched.
        if (!pay_code_value(r, choice.code, value))
            return false;
        put_text(rec, PayCodeLine::kCodifun, edit("999999", e.codifun()));
        put_text(rec, PayCodeLine::kNomefun, e.nomefun());
        put_text(rec, PayCodeLine::kNrgrupo, edit("9", e.nrgrupo()));
        put_text(rec, PayCodeLine::kTiporec, Recibos::type_name(r.tiporec()));
        put_text(rec, PayCodeLine::kDatarec, edit("99/99/9999", Recibos::screen_date(r.rec_datarec())));
        put_text(rec, PayCodeLine::kValue, amount_13(value));
        total_ += value;
        ++lines_;
        return true;
    };
    auto totals = [&] { put_text(rec, PayCodeLine::kTotal, amount_13(total_)); };
    return run_report(funcion, recibos, spec, reads, job, detail, totals);
}

}  // namespace zelta::reports
