/*
 * Fills a fixed-length print record over and over. The constructor prepares the header bytes once;
 * run() works on a copy of them, adds the date, and gives run_report two callbacks that overwrite
 * fields of that copy. The detail callback writes one payslip and adds it to totals_; the totals
 * callback edits those sums into the record, so it depends on the details having gone before.
 * totals() then shows the sums of the latest run.
 */
#include "general_report.h"

#include "zelta/picture.h"

namespace zelta::reports {

namespace {

// Detail amounts "ZZ.ZZ9,99" and a blank; a value that does not fit shows the overflow mark.
std::string detail_amount(Centavos v) { return edit_blank_when_zero("ZZ.ZZ9,99", v) + " "; }
// Fourteen characters, the exact width of the total fields.
std::string total_amount(Centavos v) { return edit_blank_when_zero("ZZZ.ZZZ.ZZ9,99", v); }
std::string count(std::int64_t n) { return edit_blank_when_zero("ZZZZ", n); }

}  // namespace

BanknotesInUse notes_in_use(const ParametRec& settings)
{
    BanknotesInUse in_use{};
    for (int k = 1; k <= static_cast<int>(in_use.size()); ++k)
        in_use[k - 1] = settings.notas(k) == "S";
    return in_use;
}

// The allowed notes are taken from the settings here only; a later change to them needs a new
// object.
GeneralReport::GeneralReport(const ParametRec& settings, std::string_view version)
    : in_use_(notes_in_use(settings)), header_(ListReportFrame::blank_record(GeneralLine::kLength))
{
    ListReportFrame::prepare_header(header_, version, settings.dtsis());
}

RunResult GeneralReport::run(KeyedFile& funcion, KeyedFile& recibos, const Choice& choice, const ReportReads& reads,
                             const print::JobOptions& options, ListReportFrame::Clock clock)
{
    std::string rec = header_;
    put_text(rec, GeneralLine::kDatarec, edit("99/99/9999", Recibos::screen_date(choice.date)));
    // Starts from zero so that a second run on the same object does not add to the first.
    totals_ = {};
    WalkSpec spec;
    spec.order = choice.order;
    spec.filter.group = choice.group;
    spec.first_date = spec.last_date = choice.date;
    ReportJob job(kGeneralOverlay, kGeneralLinesPerPage, rec, options, std::move(clock));
    std::int64_t last_employee = -1;

    auto detail = [&](const Funcion& e, const Recibos& r) {
        put_text(rec, GeneralLine::kCodifun, edit("999999", e.codifun()));
        put_text(rec, GeneralLine::kNomefun, e.nomefun());
        put_text(rec, GeneralLine::kNrgrupo, edit("9", e.nrgrupo()));
        put_text(rec, GeneralLine::kVlcaixa, detail_amount(r.vlcaixa()));
        put_text(rec, GeneralLine::kVlbanco, detail_amount(r.vlbanco()));
        put_text(rec, GeneralLine::kVltotal, detail_amount(r.vltotal()));
        const BanknoteCounts notes = banknote_breakdown(r.vlcaixa(), in_use_);
        for (int i = 1; i <= static_cast<int>(notes.size()); ++i) {
            put_text(rec, GeneralLine::note(i), count(notes[i - 1]));
            // Sums the notes of the lines rather than splitting the summed cash: two payslips
            // needing one small note each give 2, even if one larger note would cover both.
            totals_.notes[i - 1] += notes[i - 1];
        }
        totals_.vlcaixa += r.vlcaixa();
        totals_.vlbanco += r.vlbanco();
        totals_.vltotal += r.vltotal();
        ++totals_.lines;
        // Counts changes of code, so an employee's payslips must arrive together: 12, 12, 15 gives
        // 2, but 12, 15, 12 would give 3.
        if (e.codifun() != last_employee)
            ++totals_.employees;
        last_employee = e.codifun();
        return true;
    };
    auto totals = [&] {
        put_text(rec, GeneralLine::kTotVlcaixa, total_amount(totals_.vlcaixa));
        put_text(rec, GeneralLine::kTotVlbanco, total_amount(totals_.vlbanco));
        put_text(rec, GeneralLine::kTotVltotal, total_amount(totals_.vltotal));
        for (int i = 1; i <= static_cast<int>(totals_.notes.size()); ++i)
            put_text(rec, GeneralLine::total_note(i), count(totals_.notes[i - 1]));
        put_text(rec, GeneralLine::kCount, edit_blank_when_zero("ZZ.ZZZ", totals_.employees));
    };
    // Both callbacks hold rec and last_employee by reference, so they are usable only until this
    // call returns.
    return run_report(funcion, recibos, spec, reads, job, detail, totals);
}

}  // namespace zelta::reports
