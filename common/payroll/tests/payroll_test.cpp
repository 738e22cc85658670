// The payslip arithmetic, checked against the worked figures clerks rely on.
#include <gtest/gtest.h>

#include "zelta/banknotes.h"
#include "zelta/pay_code_defaults.h"
#include "zelta/payroll.h"

using namespace zelta;
using namespace zelta::payroll;

namespace {

// The flags run from the 100 note down to the 1 note, in the order 100, 50, 20, 10, 5, 2, 1.
// BanknoteCounts follows the same order.
constexpr BanknotesInUse kAllNotes{true, true, true, true, true, true, true};

// The amounts are positional, in centavos: SALARIO, then GRT, then VALOCXA. Equal amounts hide
// which base was read, so tests about the choice of base use different ones.
EmployeeAmounts thousand_each() { return EmployeeAmounts{100000, 100000, 100000}; }

// A pay code built for one case: description, reference flag, kind, base, form, value, percent, sign.
void define(EventosRec& ev, int c, std::string_view ref, std::string_view tipo, std::string_view base,
            Centavos fixed, std::int64_t percent, std::string_view sign = " ", std::string_view forma = "GRT") {
    // The description is what registers the code. Left blank, the code would take the path of an
    // unregistered one and the case would prove something else.
    ev.set_desceve(c, "TESTE");
    ev.set_ref(c, ref);
    ev.set_tipo(c, tipo);
    ev.set_base(c, base);
    ev.set_forma(c, forma);
    ev.set_valfixo(c, fixed);
    ev.set_perfixo(c, percent);
    ev.set_sinal(c, sign);
}

// Lines are numbered from 1 and filled without gaps. A test that needs a gap adds its later line
// with put_line afterwards.
Recibos payslip_of(std::initializer_list<Line> lines) {
    Recibos r;
    int i = 1;
    for (const Line& l : lines) put_line(r, i++, l);
    return r;
}

}  // namespace

// ---- default lines of a new payslip ---------------------------------------------------------

struct DefaultCase {
    const char* name;
    // Holds the code, the fixed value in centavos and the percentage in hundredths, so 4000 is
    // 40%. The value and percentage of a default line come from this slot and not from the table,
    // which supplies the kind and the base.
    Slot slot;
    EmployeeAmounts employee;
    std::int64_t tiporec;
    // Empty stands for an invalid date. That is a different input from zero days, though for code
    // 29 both end in reference 0 and value 0.
    std::optional<std::int64_t> days;
    std::int64_t reference_setting;
    char kind;
    std::int64_t reference;
    Centavos value;
};

TEST(DefaultLine, WorkedValues) {
    EventosRec ev = create_pay_codes();
    define(ev, 40, "N", "Vencimento", EventosRec::kBaseSalarioGrt, 0, 0);
    define(ev, 41, "N", "Vencimento", "OUTRA", 0, 0);
    const EmployeeAmounts e{150000, 123456, 0};
    const std::optional<std::int64_t> none;
    // The percentage is cut to a factor of three decimals and the product is rounded to the
    // centavo: 8,33% becomes 0,083, and 123456 * 0,083 = 10246,848 gives 10247. For the same
    // reason 0,05% is cut to nothing. Code 29 ignores its percentage and takes GRT / 12, cut to
    // three decimals, / 30 * days: 1.000,00 gives 83,333 * 365 / 30 = 1.013,88, where an uncut
    // twelfth would give 1.013,89.
    const DefaultCase cases[] = {
        {"salary 40%", {3, 0, 4000}, e, 2, none, 30, 'V', 3000, 60000},
        {"GRT 8,33% cuts the factor to 0,083", {2, 0, 833}, e, 2, none, 30, 'V', 3000, 10247},
        {"fixed value kept", {11, 25000, 800}, e, 2, none, 30, 'D', 100, 25000},
        {"no value and no percent", {15, 0, 0}, e, 2, none, 30, 'D', 100, 0},
        {"Salario+GRT takes 1 + F", {40, 0, 1000}, {100000, 50000, 0}, 2, none, 30, 'V', 100, 165000},
        {"percentage below 0,1% gives 0, not the base", {3, 0, 5}, e, 2, none, 30, 'V', 3000, 0},
        {"base too small for the factor gives 0", {3, 0, 100}, {10, 0, 0}, 2, none, 30, 'V', 3000, 0},
        {"unknown base text gives 0", {41, 0, 1000}, e, 2, none, 30, 'V', 100, 0},
        {"bonus codes take VALOCXA", {31, 0, 5000}, {100000, 200000, 40000}, 2, none, 30, 'V', 100, 20000},
        {"value over 99.999,99 refused as 0", {40, 0, 1000}, {9999999, 9999999, 0}, 2, none, 30, 'V', 100, 0},
        {"exactly 99.999,99 still fits the line", {3, 0, 10000}, {9999999, 0, 0}, 2, none, 30, 'V', 3000, 9999999},
        {"blank kind stays blank", {5, 0, 0}, e, 2, none, 30, ' ', 100, 0},
        {"advance is a deduction on Rescisao", {4, 0, 4000}, e, 6, none, 30, 'D', 3000, 49382},
        {"advance stays an earning on Salario", {4, 0, 4000}, e, 2, none, 30, 'V', 3000, 49382},
        {"029: GRT 1.200,00, 365 days", {29, 0, 833}, {0, 120000, 0}, 6, 365, 30, 'V', 36500, 121667},
        {"029: 366 days", {29, 0, 833}, {0, 120000, 0}, 6, 366, 30, 'V', 36600, 122000},
        {"029: GRT 1.000,00 / 12 cut to 83,333", {29, 0, 833}, {0, 100000, 0}, 6, 365, 30, 'V', 36500, 101388},
        {"029: invalid date gives 0, not the link's digits", {29, 0, 833}, {0, 120000, 0}, 6, none, 30, 'V', 0, 0},
        {"029: zero days", {29, 0, 833}, {0, 120000, 0}, 6, 0, 30, 'V', 0, 0},
        {"029: reference setting 0 never divides", {29, 0, 833}, {0, 120000, 0}, 6, 365, 0, 'V', 36500, 0},
        {"029 with a fixed value keeps reference 1,00", {29, 5000, 833}, {0, 120000, 0}, 6, 365, 30, 'V', 100, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reference setting goes before tiporec here, the reverse of their order in
        // DefaultCase. Both are plain integers, so a swap would compile and show up just as wrong
        // figures.
        const Line l = default_line(ev, c.slot, c.employee, c.reference_setting, c.tiporec, c.days);
        EXPECT_EQ(l.code, c.slot.code);
        EXPECT_EQ(l.kind, c.kind);
        EXPECT_EQ(l.reference, c.reference);
        EXPECT_EQ(l.value, c.value);
    }
}

TEST(DefaultLine, GroupEndsAtFirstEmptySlotAndAvulsoHasNone) {
    const EventosRec ev = create_pay_codes();
    // The zeroed slot g[3] is what ends the group: a slot of code 0 stops the reading, and the
    // lines from there on stay at code 0.
    SlotGroup g{};
    g[0] = {1, 0, 10000};
    g[1] = {11, 0, 800};
    g[2] = {17, 5000, 0};
    g[4] = {2, 0, 10000};  // below the gap: never reached
    const auto lines = default_lines(ev, g, {100000, 0, 0}, 30, 2, std::nullopt);
    EXPECT_EQ(lines[0].code, 1);
    EXPECT_EQ(lines[0].value, 100000);
    EXPECT_EQ(lines[1].value, 8000);
    EXPECT_EQ(lines[2].value, 5000);
    EXPECT_EQ(lines[3].code, 0);
    EXPECT_EQ(lines[4].code, 0);

    // Type 5 gives empty lines even when it is handed a filled group, so the type is checked as
    // well as the slots.
    const auto avulso = default_lines(ev, g, {100000, 0, 0}, 30, 5, std::nullopt);
    for (const Line& l : avulso) EXPECT_EQ(l.code, 0);

    // With twenty slots in use there is no empty one to stop at, so the reading has to end by
    // count and still deliver the last slot.
    SlotGroup full{};
    for (int i = 0; i < 20; ++i) full[static_cast<std::size_t>(i)] = {i + 1, 100, 0};
    const auto twenty = default_lines(ev, full, {}, 30, 1, std::nullopt);
    EXPECT_EQ(twenty[19].code, 20);
}

TEST(DefaultLine, StandardCodesOfRescisao) {
    EventosRec ev = create_pay_codes();
    // Changing the table first shows that standard_codes takes its fixed values from the table it
    // is given. Code 26 comes fifth in the list, so the value must turn up in g[4].
    ev.set_valfixo(26, 1234);
    const SlotGroup g = standard_codes(ev);
    const int expected[] = {27, 28, 2, 8, 26, 29, 30, 4, 22, 24};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(g[static_cast<std::size_t>(i)].code, expected[i]);
    EXPECT_EQ(g[4].fixed_value, 1234);
    EXPECT_EQ(g[3].percent, 833);
    EXPECT_EQ(g[10].code, 0);

    Funcion f;
    // Slot 1 of the kEveAdi group comes out at index 0, and for type 1. Type 2 does not see it,
    // type 6 takes the standard codes, which begin with 27, and type 5 has no source at all.
    f.set_slot_codieve(Funcion::kEveAdi, 1, 3);
    EXPECT_EQ(default_source(f, ev, 1)[0].code, 3);
    EXPECT_EQ(default_source(f, ev, 2)[0].code, 0);
    EXPECT_EQ(default_source(f, ev, 6)[0].code, 27);
    EXPECT_EQ(default_source(f, ev, 5)[0].code, 0);
}

// ---- CALEVE ----------------------------------------------------------------------------------

struct ProposalCase {
    const char* name;
    int code;
    // A nonzero value is kept as it stands, and zero asks for a calculated one. Code 5 with a
    // rounding unit is the exception: it replaces whatever is shown.
    Centavos shown;
    std::int64_t reference_setting;
    char kind;
    // Empty means the proposal has no reference to offer, which is the case when a shown value is
    // kept.
    std::optional<std::int64_t> reference;
    Centavos value;
};

TEST(ProposeLine, WorkedValuesOnABaseOf1000) {
    EventosRec ev = create_pay_codes();
    define(ev, 40, "S", "Vencimento", "GRT", 0, 15000, "-");          // factor -0,5
    define(ev, 41, "N", "Desconto", "GRT", 0, 15000, "-");            // factor -0,5
    define(ev, 42, "S", "Vencimento", "GRT", 7500, 10000);             // fixed value wins
    define(ev, 43, "N", "Vencimento", "GRT", 0, 1000, "+");            // 1 + 0,1
    define(ev, 44, "S", "Vencimento", "GRT", 0, 1000, "+");
    define(ev, 45, "N", "Vencimento", "GRT", 0, 1000, "*");            // no such sign
    define(ev, 46, "X", "Vencimento", "GRT", 0, 1000);                 // no such reference flag
    define(ev, 47, "N", "Vencimento", EventosRec::kBaseSalarioGrt, 0, 1000);
    const std::optional<std::int64_t> kept;
    // A sign of + makes the factor 1 + F, - makes it 1 - F, and a blank sign uses F alone. So code
    // 47 gives 200000 * 0,1 = 20000 here, while default_line applies 1 + F to a Salario+GRT base
    // and would give 220000. A negative factor ends as 0 and does not turn an earning into a
    // negative value. The reference is the setting times 100 for codes flagged S and 100 for the
    // others, so the setting of 999 gives 99900.
    const ProposalCase cases[] = {
        {"1 SALARIO", 1, 0, 30, 'V', 3000, 100000},
        {"8 GRT 13o", 8, 0, 30, 'V', 3000, 8330},
        {"24 GRT FERIAS VENCIDAS", 24, 0, 30, 'V', 3000, 133000},
        {"29 GRT FGTS", 29, 0, 30, 'V', 100, 8300},
        {"11 INSS", 11, 0, 30, 'D', 100, 8000},
        {"31 GRT BONUS of VALOCXA", 31, 0, 30, 'V', 100, 50000},
        {"a shown value is kept with its reference", 1, 4321, 30, 'V', kept, 4321},
        {"the kind follows the new code", 11, 4321, 30, 'D', kept, 4321},
        {"unregistered code", 60, 0, 30, 'D', 100, 0},
        {"code above 150", 151, 0, 30, 'D', 100, 0},
        {"code 0", 0, 0, 30, 'D', 100, 0},
        {"code 5 without a rounding step is ordinary", 5, 0, 30, 'D', 100, 0},
        {"negative S factor gives 0", 40, 0, 30, 'V', 3000, 0},
        {"negative N factor gives 0", 41, 0, 30, 'D', 100, 0},
        {"fixed value, reference from the settings", 42, 0, 30, 'V', 3000, 7500},
        {"N with +", 43, 0, 30, 'V', 100, 110000},
        {"S with +", 44, 0, 30, 'V', 3000, 110000},
        {"unknown sign", 45, 0, 30, 'V', 100, 0},
        {"unknown reference flag", 46, 0, 30, 'V', 100, 0},
        {"Salario+GRT is not cut", 47, 0, 30, 'V', 100, 20000},
        {"reference setting 0 never divides", 1, 0, 0, 'V', 0, 0},
        {"a large divisor", 8, 0, 999, 'V', 99900, 8330},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The two zeros are the cash amount and the rounding unit. A unit of 0 switches off the
        // special handling of code 5, which is why that code can stand among the ordinary ones in
        // this table.
        const Proposal p = propose_line(ev, c.code, c.shown, 0, 0, c.reference_setting, thousand_each());
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.reference, c.reference);
        EXPECT_EQ(p.value, c.value);
    }
    // The "N" code loses the fourth decimal that the "S" code keeps.
    EXPECT_EQ(propose_line(ev, 29, 0, 0, 0, 30, {0, 100000, 0}).value, 8300);
    EXPECT_EQ(propose_line(ev, 8, 0, 0, 0, 30, {0, 100000, 0}).value, 8330);
    // A value too wide for the line is reported whole, for the editor to refuse.
    EXPECT_EQ(propose_line(ev, 24, 0, 0, 0, 30, {0, 9999999, 0}).value, 13299999);
}

TEST(ProposeLine, CodeFiveRoundsTheCashWhateverTheField) {
    const EventosRec ev = create_pay_codes();
    // Rounding 1.234,56 in steps of 1,00 leaves 56 centavos over, more than half a step, so 44 are
    // added as an earning to reach 1.235,00. The shown 99999 plays no part.
    const Proposal p = propose_line(ev, 5, 99999, 123456, 100, 30, thousand_each());
    EXPECT_EQ(p.kind, 'V');
    EXPECT_EQ(p.reference, 100);
    EXPECT_EQ(p.value, 44);
}

TEST(ProposeLine, CodeFiveWithoutARoundingUnitKeepsTheTypedValue) {
    const EventosRec ev = create_pay_codes();
    // Without a unit, code 5 falls under the ordinary rule that a nonzero shown value is kept, and
    // the cash amount is not looked at.
    EXPECT_EQ(propose_line(ev, 5, 99999, 123456, 0, 30, thousand_each()).value, 99999);
}

struct RoundingCase {
    Centavos cash;
    Centavos unit;
    char kind;
    Centavos value;
};

TEST(CashRounding, StepsAndSigns) {
    // The value is the distance to the nearest multiple of the unit, and the kind tells the
    // direction: V adds it, D takes it off. A half step goes away from zero, so 123450 gains 50 to
    // reach 123500, while -1250 loses 50 to reach -1300. For -1234 the nearest multiple is -1200,
    // hence an earning of 34. Cash already on a multiple gives V with 0.
    const RoundingCase cases[] = {
        {123456, 100, 'V', 44},    {123450, 100, 'V', 50},   {123449, 100, 'D', 49},
        {123000, 100, 'V', 0},     {-1234, 100, 'V', 34},    {123456, 1000, 'D', 456},
        {123456, 10, 'V', 4},      {123455, 10, 'V', 5},     {123451, 10, 'D', 1},
        {149999, 100000, 'D', 49999}, {150000, 100000, 'V', 50000}, {0, 100, 'V', 0},
        {-1250, 100, 'D', 50},     {5000, 10000, 'V', 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cash << " step " << c.unit);
        const Proposal p = cash_rounding(c.cash, c.unit);
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.value, c.value);
        EXPECT_EQ(p.reference, 100);
    }
}

TEST(CashRounding, UnitFromTheSettingsChoice) {
    // Zero is a real answer, meaning no rounding, while nullopt marks a setting outside 1 to 6.
    // Merging the two would make a bad setting look like a chosen one.
    EXPECT_EQ(rounding_unit(1), 0);
    EXPECT_EQ(rounding_unit(2), 10);
    EXPECT_EQ(rounding_unit(3), 100);
    EXPECT_EQ(rounding_unit(4), 1000);
    EXPECT_EQ(rounding_unit(5), 10000);
    EXPECT_EQ(rounding_unit(6), 100000);
    EXPECT_EQ(rounding_unit(0), std::nullopt);
    EXPECT_EQ(rounding_unit(7), std::nullopt);
}

// ---- recompute by reference ------------------------------------------------------------------

TEST(ValueForReference, Table) {
    const EventosRec ev = create_pay_codes();
    struct Case { int code; Centavos unit; std::int64_t ref; std::int64_t setting; Centavos value; };
    // A code flagged S divides the unit value by the setting and multiplies by the reference:
    // 1.000,00 / 30 * 15 = 500,00. The division comes first and is cut, so 0,09 / 999 * 999 ends
    // as 0 and not as 0,09. Other codes just multiply, with the centavo rounded: 1,23 * 1,50 =
    // 1,845 gives 185. Code 200, outside the table, is handled that way too, and a result wider
    // than the line is returned whole.
    const Case cases[] = {
        {1, 100000, 1500, 30, 50000},   {1, 100000, 1000, 30, 33333},  {1, 100000, 3100, 30, 103333},
        {1, 100000, 3000, 30, 100000},  {11, 100000, 200, 30, 200000}, {11, 100000, 0, 30, 0},
        {1, 9, 99900, 999, 0},          {1, 100000, 3000, 0, 0},       {1, 0, 3000, 30, 0},
        {11, 123, 150, 30, 185},        {200, 1000, 300, 30, 3000},    {11, 5000000, 300, 30, 15000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " unit " << c.unit << " ref " << c.ref);
        EXPECT_EQ(value_for_reference(ev, c.code, c.unit, c.ref, c.setting), c.value);
    }
}

// ---- totals and banknotes --------------------------------------------------------------------

TEST(Totals, WorkedExample) {
    const EventosRec ev = create_pay_codes();  // 1 paid through the bank, 2 and 12 in cash
    // The cash part is the net less the bank part: 168875 - 150000 = 18875. The notes pay the
    // whole 188 with one of each, and the 75 centavos appear in no count.
    const Recibos r = payslip_of({{1, 3000, 'V', 150000}, {2, 3000, 'V', 38875}, {12, 100, 'D', 20000}});
    const Totals t = compute_totals(r, ev, kAllNotes);
    EXPECT_EQ(t.earnings, 188875);
    EXPECT_EQ(t.deductions, 20000);
    EXPECT_EQ(t.net, 168875);
    EXPECT_EQ(t.bank_earnings, 150000);
    EXPECT_EQ(t.bank_deductions, 0);
    EXPECT_EQ(t.bank, 150000);
    EXPECT_EQ(t.cash, 18875);
    EXPECT_EQ(t.lines, 3);
    EXPECT_EQ(t.notes, (BanknoteCounts{1, 1, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(storable(t));

    // After the 100 note, 88 is left. Without the 50 it takes four of 20, and the 8 that remains
    // is too small for a 10, so the 5, 2 and 1 pay it.
    const Totals no50 = compute_totals(r, ev, {true, false, true, true, true, true, true});
    EXPECT_EQ(no50.notes, (BanknoteCounts{1, 0, 4, 0, 1, 1, 1}));
}

TEST(Totals, EdgeCases) {
    EventosRec ev = create_pay_codes();
    const Totals empty = compute_totals(Recibos{}, ev, kAllNotes);
    EXPECT_EQ(empty.lines, 0);
    EXPECT_EQ(empty.net, 0);
    EXPECT_EQ(empty.notes, BanknoteCounts{});

    Recibos full;
    for (int i = 1; i <= 40; ++i) put_line(full, i, {2, 100, 'V', 100});
    const Totals forty = compute_totals(full, ev, kAllNotes);
    EXPECT_EQ(forty.lines, 40);
    EXPECT_EQ(forty.cash, 4000);

    // A line of no kind adds nothing; a line below an empty one is not the payslip's.
    Recibos gap = payslip_of({{2, 100, ' ', 5000}, {2, 100, 'V', 1000}});
    put_line(gap, 4, {2, 100, 'V', 7000});
    const Totals g = compute_totals(gap, ev, kAllNotes);
    EXPECT_EQ(g.lines, 2);
    EXPECT_EQ(g.net, 1000);

    // An unregistered code is not bank-paid; the line's kind, not the code's, decides the column.
    const Totals mixed = compute_totals(payslip_of({{90, 100, 'V', 1000}, {11, 100, 'V', 500}}), ev, kAllNotes);
    // Code 11 is a deduction in the table but carries V here, so its 500 goes to the bank
    // earnings. The unregistered code 90 falls to cash: 1500 - 500 = 1000.
    EXPECT_EQ(mixed.bank, 500);
    EXPECT_EQ(mixed.bank_earnings, 500);
    EXPECT_EQ(mixed.cash, 1000);
}

TEST(Totals, NegativeNetOrCashIsNotStorableAndPaysNoNotes) {
    const EventosRec ev = create_pay_codes();
    const Totals net = compute_totals(payslip_of({{2, 100, 'V', 10000}, {12, 100, 'D', 13500}}), ev, kAllNotes);
    EXPECT_EQ(net.net, -3500);
    EXPECT_EQ(net.cash, -3500);
    EXPECT_FALSE(storable(net));
    EXPECT_EQ(net.notes, BanknoteCounts{});

    // The bank part above the net: the cash part is negative.
    const Totals cash = compute_totals(payslip_of({{1, 3000, 'V', 100000}, {12, 100, 'D', 20000}}), ev, kAllNotes);
    EXPECT_EQ(cash.net, 80000);
    EXPECT_EQ(cash.bank, 100000);
    EXPECT_EQ(cash.cash, -20000);
    EXPECT_FALSE(storable(cash));
    EXPECT_EQ(cash.notes, BanknoteCounts{});

    // Bank deductions above bank earnings.
    const Totals bank = compute_totals(payslip_of({{2, 100, 'V', 100000}, {11, 100, 'D', 8000}}), ev, kAllNotes);
    // The net is 92000 and the cash part 92000 + 8000 = 100000, both positive. The negative bank
    // part alone is enough to make these totals not storable.
    EXPECT_EQ(bank.bank, -8000);
    EXPECT_FALSE(storable(bank));
}

TEST(Banknotes, Table) {
    struct Case { Centavos cash; BanknotesInUse use; BanknoteCounts counts; };
    constexpr BanknotesInUse none{};
    constexpr BanknotesInUse only1{false, false, false, false, false, false, true};
    constexpr BanknotesInUse no100{false, true, true, true, true, true, true};
    // Centavos are dropped first, then the notes are handed out from the largest in use downwards.
    // With no 100 note, 12345 takes 246 of 50, leaving 45 for two of 20 and one of 5. An amount
    // that the notes in use cannot pay simply gets no notes, and a negative one is not broken
    // down.
    const Case cases[] = {
        {18875, kAllNotes, {1, 1, 1, 1, 1, 1, 1}},
        {99, kAllNotes, {0, 0, 0, 0, 0, 0, 0}},
        {1234567, none, {0, 0, 0, 0, 0, 0, 0}},
        {1234567, only1, {0, 0, 0, 0, 0, 0, 12345}},  // never cut to four digits
        {1234500, no100, {0, 246, 2, 0, 1, 0, 0}},
        {-18875, kAllNotes, {0, 0, 0, 0, 0, 0, 0}},
        {0, kAllNotes, {0, 0, 0, 0, 0, 0, 0}},
        {99999999999, kAllNotes, {9999999, 1, 2, 0, 1, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cash);
        EXPECT_EQ(banknote_breakdown(c.cash, c.use), c.counts);
    }
}

TEST(Banknotes, FlagsFromTheSettings) {
    ParametRec p;
    for (int k = 1; k <= 7; ++k) p.set_notas(k, "S");
    p.set_notas(2, "N");
    // A blank counts as not in use, the same as N. Notes are numbered from 1 in the settings, so
    // number 5 is the fifth flag.
    p.set_notas(5, " ");
    EXPECT_EQ(notes_in_use(p), (BanknotesInUse{true, false, true, true, false, true, true}));
}

// ---- line sort -------------------------------------------------------------------------------

std::vector<std::tuple<int, char, Centavos, std::int64_t>> lines_of(const Recibos& r) {
    // Trailing empty lines are dropped, but one between filled lines stays in the result with code
    // 0. A comparison therefore also catches a gap that the sort left behind.
    std::vector<std::tuple<int, char, Centavos, std::int64_t>> out;
    for (int i = 1; i <= 40; ++i) {
        const Line l = line_of(r, i);
        out.emplace_back(l.code, l.kind, l.value, l.reference);
    }
    while (!out.empty() && std::get<0>(out.back()) == 0) out.pop_back();
    return out;
}

TEST(SortLines, EarningsFirstEachByCode) {
    Recibos r = payslip_of({{1, 3000, 'V', 400000}, {11, 100, 'D', 32000}, {2, 3000, 'V', 80000}, {3, 500, 'D', 40000}});
    sort_lines(r);
    using T = std::tuple<int, char, Centavos, std::int64_t>;
    EXPECT_EQ(lines_of(r), (std::vector<T>{{1, 'V', 400000, 3000}, {2, 'V', 80000, 3000}, {3, 'D', 40000, 500}, {11, 'D', 32000, 100}}));
    // Lines after the last sorted one must hold the bytes of an empty line. Leftover data there
    // would be read as further lines of the payslip.
    for (int i = 5; i <= 40; ++i) EXPECT_EQ(r.bytes().substr(Recibos::line_offset(i), 18), std::string("0000000000 0000000"));
}

TEST(SortLines, KeepsDuplicatesAndPacksGaps) {
    using T = std::tuple<int, char, Centavos, std::int64_t>;
    // The same code as earning and deduction, a blank kind, and two equal deductions.
    Recibos r = payslip_of({{3, 100, 'D', 500}, {9, 100, ' ', 700}, {3, 100, 'V', 900}, {3, 200, 'D', 600}});
    sort_lines(r);
    // Lines of equal kind and code keep their order, so 500 stays before 600. The blank kind is
    // placed with the deductions and rewritten as D, so code 9, which compute_totals would have
    // skipped, counts as a deduction after the sort.
    EXPECT_EQ(lines_of(r), (std::vector<T>{{3, 'V', 900, 100}, {3, 'D', 500, 100}, {3, 'D', 600, 200}, {9, 'D', 700, 100}}));

    Recibos gap = payslip_of({{2, 100, 'V', 1}, {1, 100, 'V', 2}});
    put_line(gap, 5, {4, 100, 'V', 3});
    sort_lines(gap);
    EXPECT_EQ(lines_of(gap), (std::vector<T>{{1, 'V', 2, 100}, {2, 'V', 1, 100}, {4, 'V', 3, 100}}));

    // A single line below an empty line 1 comes up too.
    Recibos low;
    put_line(low, 7, {4, 100, 'D', 3});
    sort_lines(low);
    EXPECT_EQ(lines_of(low), (std::vector<T>{{4, 'D', 3, 100}}));

    Recibos full;
    for (int i = 1; i <= 40; ++i) put_line(full, i, {41 - i, 100, i % 2 ? 'V' : 'D', i});
    sort_lines(full);
    const auto all = lines_of(full);
    ASSERT_EQ(all.size(), 40u);
    EXPECT_EQ(all.front(), (T{2, 'V', 39, 100}));  // odd lines hold the even codes as earnings
    EXPECT_EQ(all[19], (T{40, 'V', 1, 100}));
    EXPECT_EQ(all[20], (T{1, 'D', 40, 100}));
    EXPECT_EQ(all.back(), (T{39, 'D', 2, 100}));
}
