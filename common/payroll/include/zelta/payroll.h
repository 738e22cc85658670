#pragma once
// The arithmetic of a payslip: the value of a default line, the valuation of a pay line in the
// line editor (CALEVE), the cash rounding of pay code 5, the recompute by reference, the totals
// with their bank and cash parts, and the order of the lines. No screen and no file here: the
// payslip-entry form calls these with the records it holds in memory.
//
// Amounts are centavos; references and percentages hundredths; a pay-line value fits 9(5)V99.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "zelta/banknotes.h"
#include "zelta/fields.h"
#include "zelta/records.h"

namespace zelta::payroll {

// The largest value a pay line holds: 99.999,99.
inline constexpr Centavos kMaxLineValue = 9'999'999;

inline constexpr char kEarning = 'V';
inline constexpr char kDeduction = 'D';

// Pay codes the arithmetic knows by number.
inline constexpr int kCodeCashRounding = 5;
inline constexpr int kCodeGrtFgts = 29;          // reference = days of service
inline constexpr int kCodeAdvance = 4;           // always a deduction on a "Rescisão" payslip
inline constexpr int kCodeBonusFirst = 31;       // 31 and 32 take the bonus as their base
inline constexpr int kCodeBonusLast = 32;
inline constexpr int kTypeRescisao = 6;
inline constexpr int kTypeAvulso = 5;

// The employee's three pay amounts (VALOSAL, VALOGRT, VALOCXA).
struct EmployeeAmounts {
    Centavos salary = 0;
    Centavos grt = 0;
    Centavos bonus = 0;
};
EmployeeAmounts amounts_of(const Funcion& employee);

// ROUNDING-UNIT in centavos from PAR-ARREDOND ("1" none .. "6" R$1.000,00); nothing for a value
// outside 1..6, which leaves the unit the form held before.
std::optional<Centavos> rounding_unit(std::int64_t arredond);

// The settings' banknote choice (PAR-NOTAS exactly "S").
BanknotesInUse notes_in_use(const ParametRec& settings);

// A pay-code slot (CODIEVE, VALFIXO, PERFIXO) of an employee group or of the standard codes.
struct Slot {
    int code = 0;
    Centavos fixed_value = 0;
    std::int64_t percent = 0;  // hundredths of a percent
};
using SlotGroup = std::array<Slot, 20>;

// The ten pay codes of a "Rescisão" payslip, in their order, with each code's fixed value and
// percentage; slots 11..20 empty.
inline constexpr std::array<int, 10> kStandardCodes{27, 28, 2, 8, 26, 29, 30, 4, 22, 24};
SlotGroup standard_codes(const EventosRec& codes);
// Group g (1..4) of the employee record.
SlotGroup slot_group(const Funcion& employee, int g);
// The source group of a new payslip of type `tiporec`; empty for "Avulso" and any other type.
SlotGroup default_source(const Funcion& employee, const EventosRec& codes, std::int64_t tiporec);

// One pay line as the payslip holds it.
struct Line {
    int code = 0;                // 0 = empty
    std::int64_t reference = 0;  // hundredths
    char kind = ' ';             // 'V', 'D', or ' ' before a sort
    Centavos value = 0;
};

// The default line of one slot. `days_of_service` is the count from the admission date to the
// payslip date, or nothing when either date is invalid or the payslip lies before the admission;
// it matters for pay code 029 only. `reference_setting` is PAR-REFEREN (whole days).
// A formula that yields 0, a factor that does not apply, a divisor of 0 and a value too wide for
// the line all give value 0: the line then waits for the clerk's value (a save refuses it at 0).
Line default_line(const EventosRec& codes, const Slot& slot, const EmployeeAmounts& employee,
                  std::int64_t reference_setting, std::int64_t tiporec,
                  std::optional<std::int64_t> days_of_service);

// The default lines of a new payslip, slot i to line i, ending at the first empty slot.
std::array<Line, 20> default_lines(const EventosRec& codes, const SlotGroup& group,
                                   const EmployeeAmounts& employee, std::int64_t reference_setting,
                                   std::int64_t tiporec, std::optional<std::int64_t> days_of_service);

// What CALEVE proposes for the code in the editor.
struct Proposal {
    char kind = kDeduction;                  // EDIT-KIND
    std::optional<std::int64_t> reference;   // set when the editor's reference is replaced
    Centavos value = 0;                      // EDIT-VALUE; may exceed kMaxLineValue (refused on confirm)
};

// CALEVE. `shown_value` is the editor's value field (a non-zero value is kept, with its
// reference); `cash_part` the payslip's cash part as the totals show it; `unit` ROUNDING-UNIT.
Proposal propose_line(const EventosRec& codes, int code, Centavos shown_value, Centavos cash_part,
                      Centavos unit, std::int64_t reference_setting, const EmployeeAmounts& employee);

// The cash-rounding line of pay code 5: the difference between the cash part rounded to a
// multiple of `unit` (halves away from zero) and the cash part. Kind 'D' when it rounds down.
Proposal cash_rounding(Centavos cash_part, Centavos unit);

// RECOMPUTE-BY-REFERENCE: the value for reference `reference` of a line whose value for the
// pay code's own reference is `unit_value`. May exceed kMaxLineValue (refused on confirm).
Centavos value_for_reference(const EventosRec& codes, int code, Centavos unit_value,
                             std::int64_t reference, std::int64_t reference_setting);

// The totals of the lines, line 1 up to the first empty line.
struct Totals {
    Centavos earnings = 0;        // Ed_VENCGER
    Centavos deductions = 0;      // Ed_DESCGER
    Centavos net = 0;             // Ed_VLTOTAL
    Centavos bank_earnings = 0;   // Ed_VENCBAN
    Centavos bank_deductions = 0; // Ed_DESCBAN
    Centavos bank = 0;            // Ed_VLBANCO
    Centavos cash = 0;            // Ed_VLCAIXA
    int lines = 0;                // the lines counted, 0..40
    BanknoteCounts notes{};
};
Totals compute_totals(const Recibos& payslip, const EventosRec& codes, const BanknotesInUse& notes);
// The record's totals hold no sign: a payslip whose net, bank or cash part is negative cannot be
// stored as it is.
bool storable(const Totals& totals);
// The totals of the payslip's lines put into its record, so that a payslip on file is whole at
// every moment: VLTOTAL, VLBANCO and VLCAIXA when the record can hold them; otherwise zero
// totals and the payslip marked unposted, which no reader takes for a posted payslip. Answers
// the totals computed.
Totals store_totals(Recibos& payslip, const EventosRec& codes, const BanknotesInUse& notes);

// Lines 1..40 of a payslip record and back.
Line line_of(const Recibos& payslip, int i);
void put_line(Recibos& payslip, int i, const Line& line);

// The standing order: earnings by pay code, then every other line as a deduction by pay code,
// then the empty lines. Lines anywhere in the 40 slots are packed from line 1; two lines of the
// same kind and pay code both stay, in their former order.
void sort_lines(Recibos& payslip);

}  // namespace zelta::payroll
