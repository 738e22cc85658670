/*
 * Fills the print record of the bank report and adds up what it lists. The constructor prepares a
 * header record once; a run copies it, adds the date and bank, and passes a filter and two
 * callbacks to the shared report walk. The callbacks write into that one record and update the
 * totals kept in the object.
 */
#include "bank_totals.h"

#include "zelta/picture.h"

namespace zelta::reports {

// The 12-character picture and the blank exactly fill the 13-byte kValue and kTotal fields.
std::string amount_13(Centavos value) { return edit_blank_when_zero("Z.ZZZ.ZZ9,99", value) + " "; }

std::string account_text(const Funcion& e) { return edit("9999999", e.nrconta()) + "-" + edit("9", e.ndigito()) + " "; }

// The settings are held by reference and read again in run(), so they must outlive this object.
BankTotals::BankTotals(const ParametRec& settings, std::string_view version)
    : settings_(settings), header_(ListReportFrame::blank_record(BankLine::kLength))
{
    ListReportFrame::prepare_header(header_, version, settings.dtsis());
}

RunResult BankTotals::run(KeyedFile& funcion, KeyedFile& recibos, const Choice& choice, const ReportReads& reads,
                          const print::JobOptions& options, ListReportFrame::Clock clock)
{
    std::string rec = header_;
    put_text(rec, BankLine::kDatarec, edit("99/99/9999", Recibos::screen_date(choice.date)));
    put_text(rec, BankLine::kCodibco, settings_.tab_codibco(choice.bank_row));
    // Cleared here so that a second run on the same object starts from zero.
    total_ = 0;
    lines_ = 0;
    WalkSpec spec;
    spec.order = choice.order;
    spec.filter.group = choice.group;
    spec.filter.codibco_item = bank_item_of_row(choice.bank_row);
    spec.first_date = spec.last_date = choice.date;
    ReportJob job(kBankOverlay, kBankLinesPerPage, rec, options, std::move(clock));

    auto detail = [&](const Funcion& e, const Recibos& r) {
        const Centavos amount = choice.amount == BankAmount::Bank   ? r.vlbanco()
                                : choice.amount == BankAmount::Cash ? r.vlcaixa()
                                                                    : r.vltotal();
        // Leaving before the record and sums are touched keeps them to listed payslips: amounts
        // 1000, 0 and 2500 give total 3500 and 2 lines.
        if (amount == 0)
            return false;
        put_text(rec, BankLine::kCodifun, edit("999999", e.codifun()));
        put_text(rec, BankLine::kNomefun, e.nomefun());
        put_text(rec, BankLine::kNrgrupo, edit("9", e.nrgrupo()));
        put_text(rec, BankLine::kTiporec, Recibos::type_name(r.tiporec()));
        put_text(rec, BankLine::kValue, amount_13(amount));
        put_text(rec, BankLine::kAccount, account_text(e));
        total_ += amount;
        ++lines_;
        return true;
    };
    // Reads total_ when called, so it gives the full sum only after the last detail.
    auto totals = [&] { put_text(rec, BankLine::kTotal, amount_13(total_)); };
    return run_report(funcion, recibos, spec, reads, job, detail, totals);
}

}  // namespace zelta::reports
