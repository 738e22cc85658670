/*
 * Computes payslip lines and totals from the pay code table, an employee's amounts and the
 * settings, in integers: money in centavos, percentages and references in hundredths.
 * default_source picks the slots for a payslip type and default_lines turns them into lines, while
 * propose_line and value_for_reference work out one line at a time. Totals are summed from the
 * payslip's lines down to the first empty one, so a gap hides the lines below it until sort_lines
 * has closed it.
 */
#include "zelta/payroll.h"

#include <algorithm>
#include <vector>

namespace zelta::payroll {

namespace {

// Guards the table lookups: a slot or line may carry a code that has no entry.
bool addresses_entry(int code) { return code >= 1 && code <= EventosRec::kPayCodes; }

// Trailing blanks of the stored field are dropped before the comparison, so value must be given
// without them.
bool text_is(const std::string& field, std::string_view value) { return rtrim(field) == value; }

// Half away from zero of num / den, den > 0, num >= 0. 128 bits: a reference times a quotient
// with six decimals does not fit 64.
std::int64_t div_round(__int128 num, __int128 den) { return static_cast<std::int64_t>((num * 2 + den) / (den * 2)); }

bool is_bonus_code(int code) { return code >= kCodeBonusFirst && code <= kCodeBonusLast; }

}  // namespace

// The braces fill the struct by position, so the order here has to match the order of its members.
EmployeeAmounts amounts_of(const Funcion& employee) {
    return EmployeeAmounts{employee.valosal(), employee.valogrt(), employee.valocxa()};
}

// The unit is in centavos: setting 2 gives 10 (0,10) and setting 6 gives 100000 (1.000,00).
// Setting 1 gives 0, which means no rounding, while an unknown setting gives no unit.
std::optional<Centavos> rounding_unit(std::int64_t arredond) {
    switch (arredond) {
        case 1: return 0;
        case 2: return 10;
        case 3: return 100;
        case 4: return 1'000;
        case 5: return 10'000;
        case 6: return 100'000;
        default: return std::nullopt;
    }
}

BanknotesInUse notes_in_use(const ParametRec& settings) {
    BanknotesInUse in_use{};
    // The settings number the notes from 1, the array from 0.
    for (int k = 1; k <= 7; ++k) in_use[static_cast<std::size_t>(k - 1)] = settings.notas(k) == "S";
    return in_use;
}

SlotGroup standard_codes(const EventosRec& codes) {
    SlotGroup group{};
    // Slots past the standard codes keep code 0, which is where default_lines stops.
    for (std::size_t i = 0; i < kStandardCodes.size(); ++i) {
        const int c = kStandardCodes[i];
        group[i] = Slot{c, codes.valfixo(c), codes.perfixo(c)};
    }
    return group;
}

SlotGroup slot_group(const Funcion& employee, int g) {
    SlotGroup group{};
    for (int i = 1; i <= Funcion::kSlotsPerGroup; ++i) {
        group[static_cast<std::size_t>(i - 1)] = Slot{static_cast<int>(employee.slot_codieve(g, i)),
                                                      employee.slot_valfixo(g, i), employee.slot_perfixo(g, i)};
    }
    return group;
}

// A Rescisao payslip takes its codes, fixed values and percentages from the pay code table, other
// types from the employee's own slots. A type without a slot group gives an empty group and so no
// lines.
SlotGroup default_source(const Funcion& employee, const EventosRec& codes, std::int64_t tiporec) {
    if (tiporec == kTypeRescisao) return standard_codes(codes);
    const int g = Funcion::slot_group_for_type(tiporec);
    if (g == 0) return SlotGroup{};
    return slot_group(employee, g);
}

// Builds one line in a fixed order of precedence: the slot's fixed value if it is not 0, otherwise
// its percentage of the base the table names. The FGTS code then replaces that result with one
// based on the days of service.
Line default_line(const EventosRec& codes, const Slot& slot, const EmployeeAmounts& employee,
                  std::int64_t reference_setting, std::int64_t tiporec,
                  std::optional<std::int64_t> days_of_service) {
    Line line;
    line.code = slot.code;
    if (slot.code == 0) return line;
    const bool entry = addresses_entry(slot.code);
    if (entry && codes.tipo(slot.code) == "Vencimento") line.kind = kEarning;
    else if (entry && text_is(codes.tipo(slot.code), EventosRec::kTipoDesconto)) line.kind = kDeduction;
    // Has to follow the lookup above, since it overrides the kind the table gives.
    if (tiporec == kTypeRescisao && slot.code == kCodeAdvance) line.kind = kDeduction;

    line.reference = 100;
    // The setting is in whole units and the line in hundredths: 30 becomes 3000.
    if (entry && codes.ref(slot.code) == EventosRec::kRefYes) line.reference = reference_setting * 100;

    line.value = slot.fixed_value;
    // A fixed value also skips the days of service and the upper limit below.
    if (line.value != 0 || slot.percent == 0) return line;

    // The factor in thousandths: the percentage's hundredths of a per cent lose their last digit.
    const std::int64_t f = slot.percent / 10;
    // A code without an entry has no base, so its product stays 0 unless it is a bonus code.
    const std::string base = entry ? codes.base(slot.code) : std::string();
    __int128 product = 0;  // centavos x thousandths
    // Bonus codes are tested first, so the base in the table does not matter for them. The
    // combined base counts whole plus the percentage (1000 + f), the single bases only by the
    // percentage: 8 % of 1.500,00 is 150000 x 80 / 1000 = 12000 centavos.
    if (is_bonus_code(slot.code)) product = static_cast<__int128>(employee.bonus) * f;
    else if (base == EventosRec::kBaseSalarioGrt) product = static_cast<__int128>(employee.salary + employee.grt) * (1000 + f);
    else if (text_is(base, EventosRec::kBaseSalario)) product = static_cast<__int128>(employee.salary) * f;
    else if (text_is(base, EventosRec::kBaseGrt)) product = static_cast<__int128>(employee.grt) * f;
    line.value = div_round(product, 1000);

    if (slot.code == kCodeGrtFgts) {
        // The reference is the days of service; no valid count, no reference and no value.
        if (!days_of_service || *days_of_service < 0) {
            line.reference = 0;
            line.value = 0;
        } else {
            // The remainder keeps the count to five digits before it is scaled to hundredths: 360
            // days become 36000.
            line.reference = (*days_of_service % 100'000) * 100;
            if (reference_setting <= 0) {
                line.value = 0;
            } else {
                const std::int64_t monthly_milli = employee.grt * 10 / 12;  // GRT / 12, three decimals
                // Example: a GRT of 1.000,00 gives 83333 thousandths a month; 360 days at a
                // setting of 30 give 36000 x 83333 / 30000 = 99999,6, rounded to 100000 centavos.
                line.value = div_round(static_cast<__int128>(line.reference) * monthly_milli, 1000 * static_cast<__int128>(reference_setting));
            }
        }
    }
    // A computed value above the limit becomes 0; it is not cut down to the limit.
    if (line.value > kMaxLineValue) line.value = 0;
    return line;
}

std::array<Line, 20> default_lines(const EventosRec& codes, const SlotGroup& group,
                                   const EmployeeAmounts& employee, std::int64_t reference_setting,
                                   std::int64_t tiporec, std::optional<std::int64_t> days_of_service) {
    std::array<Line, 20> lines{};
    if (tiporec == kTypeAvulso) return lines;
    for (std::size_t i = 0; i < group.size(); ++i) {
        // The first empty slot ends the group, so codes behind a gap would get no line.
        if (group[i].code == 0) break;
        lines[i] = default_line(codes, group[i], employee, reference_setting, tiporec, days_of_service);
    }
    return lines;
}

// Returns the amount that brings the cash part to a multiple of the unit: an earning when it has
// to rise, a deduction when it has to fall.
Proposal cash_rounding(Centavos cash_part, Centavos unit) {
    Proposal p;
    p.reference = 100;
    if (unit <= 0) return p;
    const std::int64_t magnitude = cash_part < 0 ? -cash_part : cash_part;
    // Example: 1.234,56 with a unit of 10,00 gives 1234 tenths, so n = 1239 / 10 = 123. The
    // rounded cash is 1.230,00 and the line a deduction of 4,56.
    const std::int64_t tenths = magnitude * 10 / unit;  // the quotient cut to one decimal
    const std::int64_t n = (tenths + 5) / 10;
    // The sign is put back after rounding the magnitude, so negative cash also rounds half away
    // from zero.
    const Centavos rounded = (cash_part < 0 ? -n : n) * unit;
    const Centavos difference = rounded - cash_part;
    p.value = difference < 0 ? -difference : difference;
    p.kind = difference < 0 ? kDeduction : kEarning;
    return p;
}

// Proposes kind, reference and value for one code, in this order: a value already shown, the
// table's fixed value, then the percentage of the base. Unlike default_line it reads the
// percentage from the table, not from a slot, and applies the entry's sign.
Proposal propose_line(const EventosRec& codes, int code, Centavos shown_value, Centavos cash_part,
                      Centavos unit, std::int64_t reference_setting, const EmployeeAmounts& employee) {
    // With a unit of 0 the rounding code falls through and is treated like any other code.
    if (code == kCodeCashRounding && unit != 0) return cash_rounding(cash_part, unit);

    const bool entry = addresses_entry(code);
    Proposal p;
    // Everything that is not an earning becomes a deduction here, including a code without an
    // entry.
    p.kind = entry && codes.tipo(code) == "Vencimento" ? kEarning : kDeduction;
    if (shown_value != 0) {
        p.value = shown_value;
        return p;
    }
    const bool by_reference = entry && codes.ref(code) == EventosRec::kRefYes;
    p.reference = by_reference ? reference_setting * 100 : 100;
    if (!entry) return p;
    if (codes.valfixo(code) != 0) {
        p.value = codes.valfixo(code);
        return p;
    }
    const std::int64_t percent = codes.perfixo(code);
    if (percent == 0) return p;

    Centavos base = 0;
    const std::string base_text = codes.base(code);
    if (text_is(base_text, EventosRec::kBaseSalario)) base = employee.salary;
    else if (text_is(base_text, EventosRec::kBaseGrt)) base = employee.grt;
    else if (base_text == EventosRec::kBaseSalarioGrt) base = employee.salary + employee.grt;
    // Comes after the lookup by base text because it overrides it.
    if (is_bonus_code(code)) base = employee.bonus;

    // A blank takes the percentage itself, + adds it to the whole and - takes it from the whole;
    // another sign leaves the value unset.
    const std::string sign = codes.sinal(code);
    if (by_reference) {
        // Factor with four decimals: P / 100 is exact in ten-thousandths.
        std::int64_t factor;
        if (sign == " ") factor = percent;
        else if (sign == "+") factor = 10'000 + percent;
        else if (sign == "-") factor = 10'000 - percent;
        else return p;
        if (factor < 0 || reference_setting <= 0) return p;  // no negative lines, no division by 0
        // Example: a base of 1.500,00 at 8,33 % with a setting of 30 gives 150000 x 833 / 30 =
        // 4165000 millionths; times the reference of 3000 that is 12495 centavos.
        const __int128 quotient_micro = static_cast<__int128>(base) * factor / reference_setting;  // six decimals
        p.value = div_round(quotient_micro * *p.reference, 1'000'000);
    } else if (codes.ref(code) == EventosRec::kRefNo) {
        // This branch drops the last digit, so 833 counts as 83: 8,33 % of 1.500,00 is 124,50 here
        // but 124,95 by reference.
        const std::int64_t f = percent / 10;  // thousandths
        std::int64_t factor;
        if (sign == " ") factor = f;
        else if (sign == "+") factor = 1000 + f;
        else if (sign == "-") factor = 1000 - f;
        else return p;
        if (factor < 0) return p;
        p.value = div_round(static_cast<__int128>(base) * factor, 1000);
    }
    return p;
}

// Recomputes a line's value when its reference is known. A non-positive unit value, reference or
// needed setting gives 0.
Centavos value_for_reference(const EventosRec& codes, int code, Centavos unit_value,
                             std::int64_t reference, std::int64_t reference_setting) {
    if (unit_value <= 0 || reference <= 0) return 0;
    if (addresses_entry(code) && codes.ref(code) == EventosRec::kRefYes) {
        if (reference_setting <= 0) return 0;
        // Example: 1.500,00 with a setting of 30 is 500000 per unit; a reference of 15,00 gives
        // 500000 x 1500 / 10000 = 75000 centavos.
        const __int128 per_unit = static_cast<__int128>(unit_value) * 100 / reference_setting;  // four decimals
        return div_round(per_unit * reference, 10'000);
    }
    return div_round(static_cast<__int128>(unit_value) * reference, 100);
}

Line line_of(const Recibos& payslip, int i) {
    Line line;
    line.code = static_cast<int>(payslip.codieve(i));
    line.reference = payslip.referen(i);
    // An empty kind is read as a blank, which counts neither as earning nor as deduction in the
    // totals.
    line.kind = payslip.vencdes(i).empty() ? ' ' : payslip.vencdes(i)[0];
    line.value = payslip.valoeve(i);
    return line;
}

void put_line(Recibos& payslip, int i, const Line& line) {
    // A line with code 0 is cleared as a whole, so no old reference or value stays behind.
    if (line.code == 0) {
        payslip.clear_line(i);
        return;
    }
    payslip.set_codieve(i, line.code);
    payslip.set_referen(i, line.reference);
    payslip.set_vencdes(i, std::string_view(&line.kind, 1));
    payslip.set_valoeve(i, line.value);
}

// Sums the lines and splits the net into bank and cash. Cash is what is left after the bank share,
// so bank + cash always equals net.
Totals compute_totals(const Recibos& payslip, const EventosRec& codes, const BanknotesInUse& notes) {
    Totals t;
    for (int i = 1; i <= Recibos::kPayLines; ++i) {
        const Line line = line_of(payslip, i);
        if (line.code == 0) break;
        ++t.lines;
        const Centavos earning = line.kind == kEarning ? line.value : 0;
        const Centavos deduction = line.kind == kDeduction ? line.value : 0;
        t.earnings += earning;
        t.deductions += deduction;
        // Codes without an entry are not counted for the bank and so end up in cash.
        if (addresses_entry(line.code) && codes.forma(line.code) == EventosRec::kFormaBanco) {
            t.bank_earnings += earning;
            t.bank_deductions += deduction;
        }
    }
    t.net = t.earnings - t.deductions;
    t.bank = t.bank_earnings - t.bank_deductions;
    t.cash = t.net - t.bank;
    t.notes = banknote_breakdown(t.cash, notes);
    return t;
}

bool storable(const Totals& totals) { return totals.net >= 0 && totals.bank >= 0 && totals.cash >= 0; }

// Writes the totals to the payslip. If one of the three is negative, all are stored as 0 and the
// payslip is marked unposted, which makes read_posted pass over it. The caller still gets the real
// figures back, negative ones included.
Totals store_totals(Recibos& payslip, const EventosRec& codes, const BanknotesInUse& notes)
{
    const Totals t = compute_totals(payslip, codes, notes);
    const bool whole = storable(t);
    payslip.set_vltotal(whole ? t.net : 0);
    payslip.set_vlbanco(whole ? t.bank : 0);
    payslip.set_vlcaixa(whole ? t.cash : 0);
    payslip.set_unposted(!whole);
    return t;
}

// Puts earnings before deductions, each by ascending code, and closes gaps between lines.
void sort_lines(Recibos& payslip) {
    std::vector<Line> lines;
    for (int i = 1; i <= Recibos::kPayLines; ++i) {
        Line line = line_of(payslip, i);
        if (line.code == 0) continue;
        // Settled before sorting: a kind other than earning becomes a deduction, so the comparison
        // only meets two kinds.
        line.kind = line.kind == kEarning ? kEarning : kDeduction;
        lines.push_back(line);
    }
    // Stable, so lines with the same kind and code keep their order.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        if (a.kind != b.kind) return a.kind == kEarning;
        return a.code < b.code;
    });
    // Runs over all lines, so the ones past the last kept line are cleared.
    for (int i = 1; i <= Recibos::kPayLines; ++i) {
        const std::size_t n = static_cast<std::size_t>(i - 1);
        put_line(payslip, i, n < lines.size() ? lines[n] : Line{});
    }
}

}  // namespace zelta::payroll
