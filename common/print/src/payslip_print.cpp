/*
 * Turns one payslip into print records and writes them to a job: a DET01 record with the heading,
 * a DET02 for each printed pay line and a DET03 with the totals. payslip_records fills a single
 * fixed-length buffer step by step and copies it into the list at each record, so what the heading
 * sets is still there in the lines and totals. write_payslip then hands the list to the job in
 * order.
 */
#include "zelta/print/payslip_print.h"

#include "zelta/picture.h"

#include <array>
#include <cstdio>

namespace zelta::print {

namespace {

using R = PayslipPrintRecord;

// Indexed by type minus 1. Accented letters are single bytes; the letter after such an escape must
// not be a hex digit, or it would be read as part of the escape.
constexpr std::array<std::string_view, 6> kTitles{"ADIANTAMENTO", "SAL\xC1RIO", "ADIANTAMENTO 13o",
                                                  "13o SAL\xC1RIO", "AVULSO", "RESCIS\xC3O"};

std::string group_name(std::string_view g)
{
    std::string s(g);
    s.resize(8, ' ');
    return s;
}

// "Admissão: DD/MM/YYYY" for a DDMMYYYY date; blanks for none.
std::string dated(std::string_view label, std::int64_t ddmmyyyy)
{
    if (ddmmyyyy == 0)
        return {};
    // The date is split by division, so a lost leading zero does no harm: 5032024 gives day 5,
    // month 3, year 2024 and prints as 05/03/2024.
    char d[16];
    std::snprintf(d, sizeof d, "%02lld/%02lld/%04lld", static_cast<long long>(ddmmyyyy / 1'000'000 % 100),
                  static_cast<long long>(ddmmyyyy / 10'000 % 100), static_cast<long long>(ddmmyyyy % 10'000));
    return std::string(label) + d;
}

// Tells whether a pay code belongs on this slip. A filter other than "G" or "B" lets all codes
// through; otherwise the code's form must equal the one for that filter. A code outside the table
// is compared with an empty form.
bool printed(const ParametRec& settings, const EventosRec& codes, int code)
{
    const std::string filter = settings.separacao();
    if (filter != "G" && filter != "B")
        return true;
    const std::string forma = code >= 1 && code <= EventosRec::kPayCodes ? std::string(rtrim(codes.forma(code))) : std::string();
    return filter == "G" ? forma == EventosRec::kFormaGrt : forma == EventosRec::kFormaBanco;
}

}  // namespace

std::string_view payslip_type_title(std::int64_t tiporec)
{
    return tiporec >= 1 && tiporec <= 6 ? kTitles[static_cast<std::size_t>(tiporec - 1)] : std::string_view();
}

std::string payslip_amount(Centavos value)
{
    std::string s = edit_blank_when_zero("Z.ZZZ.ZZ9,99", value < 0 ? -value : value);
    // The mask edits the absolute value, and the minus goes right before the first digit, over a
    // blank if there is one: -1234,56 comes out as "-1.234,56" behind its padding.
    if (value < 0) {
        const std::size_t first = s.find_first_not_of(' ');
        if (first == 0)
            s.insert(0, 1, '-');
        else
            s[first - 1] = '-';
    }
    s.resize(R::kTotVenc.length, ' ');
    return s;
}

std::vector<PrintRecord> payslip_records(const PayslipPrint& p)
{
    std::vector<PrintRecord> out;
    std::string rec(R::kLength, ' ');

    for (int i = 0; i < 4; ++i) {
        put_text(rec, R::kObscabe[i], p.settings.obscabe(i + 1));
        put_text(rec, R::kObsroda[i], p.settings.obsroda(i + 1));
    }
    put_text(rec, R::kAdmissao, dated("Admiss\xE3o: ", p.employee.datadmi()));
    put_text(rec, R::kDemissao, dated("Demiss\xE3o: ", p.employee.datdemi()));
    put_number(rec, R::kCodifun, p.employee.codifun());
    put_text(rec, R::kNomefun, p.employee.nomefun());
    put_text(rec, R::kNocargo, p.employee.nocargo());
    const std::int64_t row = p.employee.departa();
    put_text(rec, R::kDeparta, row >= 1 && row <= ParametRec::kTableRows ? p.settings.tab_departa(static_cast<int>(row)) : std::string());
    put_text(rec, R::kTitle, p.title);
    // Keeps the last digit only: group 12 prints as "2".
    put_text(rec, R::kNrgrupo, p.group ? std::to_string(*p.group % 10) : std::string());
    out.push_back({group_name("DET01"), Advance::Page, rec});

    Centavos earnings = 0;
    Centavos deductions = 0;
    for (int i = 1; i <= Recibos::kPayLines; ++i) {
        const auto code = p.payslip.codieve(i);
        // The first zero code ends the list; lines after it are not looked at.
        if (code == 0)
            break;
        put_number(rec, R::kCodieve, code);
        if (!printed(p.settings, p.codes, static_cast<int>(code)))
            continue;
        const std::string description =
            code <= EventosRec::kPayCodes ? p.codes.desceve(static_cast<int>(code)) : std::string();
        put_text(rec, R::kDesceve, description);
        put_text(rec, R::kReferen, edit_blank_when_zero("ZZZZ9,99", p.payslip.referen(i)));
        // Both amounts are cleared because the buffer still holds the previous line's: a deduction
        // after an earning would otherwise show both.
        put_text(rec, R::kVenc, {});
        put_text(rec, R::kDesc, {});
        const std::string kind = p.payslip.vencdes(i);
        const Centavos value = p.payslip.valoeve(i);
        // A line of neither kind is still printed, with both amounts blank, and adds to no total.
        if (kind == Recibos::kEarning) {
            earnings += value;
            put_text(rec, R::kVenc, payslip_amount(value));
        } else if (kind == Recibos::kDeduction) {
            deductions += value;
            put_text(rec, R::kDesc, payslip_amount(value));
        }
        out.push_back({group_name("DET02"), Advance::Line, rec});
    }

    // Totals cover the printed lines alone: with 1.500,00 printed and 500,00 filtered out,
    // earnings show 1.500,00. The net can be negative, which payslip_amount allows for.
    put_text(rec, R::kTotVenc, payslip_amount(earnings));
    put_text(rec, R::kTotDesc, payslip_amount(deductions));
    put_text(rec, R::kLiquido, payslip_amount(earnings - deductions));
    out.push_back({group_name("DET03"), Advance::Line, rec});
    return out;
}

Status write_payslip(PrintJob& job, const PayslipPrint& p)
{
    for (const PrintRecord& r : payslip_records(p)) {
        const Status s = job.write(r.group, r.bytes, r.advance);
        // Stops at the first failure; the records before it have already gone to the job.
        if (!s.ok())
            return s;
    }
    return Status::success();
}

}  // namespace zelta::print
