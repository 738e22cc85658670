#pragma once
// The payslip print record of the overlay FRECIBO, written by both printers of payslips: the
// payslip-entry form's "Recibo" (one payslip) and the print run of 020200-PayslipPrint (many).
// Each payslip is one page: DET01 (head and foot, after a page advance), one DET02 per printed
// line, DET03 (the totals). Lines are filtered by the settings' PAR-SEPARACAO ("G": GRT only,
// "B": bank only, anything else: all) and the totals are those of the printed lines.
// Amounts and totals use Z.ZZZ.ZZ9,99, so no total is ever cut; a net below zero keeps its
// minus sign.
#include "zelta/fields.h"
#include "zelta/print/print_file.h"
#include "zelta/print/print_job.h"
#include "zelta/print/status.h"
#include "zelta/records.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelta::print {

inline constexpr std::string_view kPayslipOverlay = "FRECIBO ";

// The 859-byte record; every field stands behind a 5-byte control area that is never set.
struct PayslipPrintRecord {
    static constexpr std::size_t kLength = 859;
    static constexpr TextField kNomefun{5, 45};
    static constexpr TextField kObscabe[4]{{55, 70}, {130, 70}, {205, 70}, {280, 70}};
    static constexpr TextField kDesceve{355, 30};
    static constexpr TextField kVenc{390, 15};
    static constexpr TextField kDesc{410, 15};
    static constexpr TextField kTotVenc{430, 15};
    static constexpr TextField kTotDesc{450, 15};
    static constexpr TextField kLiquido{470, 15};
    static constexpr TextField kNocargo{490, 20};
    static constexpr TextField kDeparta{515, 15};
    static constexpr TextField kObsroda[4]{{535, 50}, {590, 50}, {645, 50}, {700, 50}};
    static constexpr NumField kCodifun{755, 6};
    static constexpr TextField kReferen{766, 8};
    static constexpr NumField kCodieve{779, 3};
    static constexpr TextField kNrgrupo{787, 1};
    static constexpr TextField kTitle{793, 16};
    static constexpr TextField kAdmissao{814, 20};
    static constexpr TextField kDemissao{839, 20};
};

struct PayslipPrint {
    const Recibos& payslip;
    const Funcion& employee;  // the payslip's own employee
    const ParametRec& settings;
    const EventosRec& codes;
    std::string title;                 // Windows-1252, the first 16 characters print
    std::optional<std::int64_t> group; // RC-NRGRUPO; none leaves it blank
};

// The type titles of the payslip-entry form's print ("ADIANTAMENTO" ... "RESCISÃO"),
// Windows-1252; empty for a type outside 1..6.
std::string_view payslip_type_title(std::int64_t tiporec);

// The amount edited Z.ZZZ.ZZ9,99 (blank when zero) and 3 blanks: 15 bytes; a negative amount
// carries its minus sign just before its first digit.
std::string payslip_amount(Centavos value);

// The records of one payslip, in the order they are written.
std::vector<PrintRecord> payslip_records(const PayslipPrint& p);

// Writes the records of one payslip on an open job; the first failing write's status.
Status write_payslip(PrintJob& job, const PayslipPrint& p);

}  // namespace zelta::print
