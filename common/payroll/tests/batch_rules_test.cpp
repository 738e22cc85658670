// The batch updates' rules, by tables of cases: the raise's rounding and the slot edits.
#include "zelta/batch_rules.h"

#include <gtest/gtest.h>

using namespace zelta;

// Checks the factor and the raised amount together. The factor is 1000 plus the percentage with
// its last digit cut, and the result is rounded to whole reais.
TEST(BatchRules, RaiseRoundsToWholeReaisWithATruncatedFactor)
{
    struct Case {
        Centavos amount;
        std::int64_t percent;  // hundredths
        // In thousandths: 1055 hundredths of a per cent are cut to 105, which gives 1105.
        std::int64_t factor;
        Centavos after;
    };
    // Worked example: 123456 x 1050 / 1000 = 129628,8 centavos, or 1.296,29, which rounds to 1.296
    // reais and so 129600. An amount of one centavo at the highest rate is only about 0,11 and
    // rounds to 0.
    const Case cases[] = {
        {123456, 500, 1050, 129600},   // 1.234,56 at 5,00 %
        {100000, 1055, 1105, 110500},  // 10,55 % keeps three decimals: not 1.106,00
        {0, 500, 1050, 0},
        {4545, 1000, 1100, 5000},      // 49,995 rounds up
        {123456, 5, 1000, 123500},     // below 0,10 %: factor 1,000, the cents still rounded
        {123449, 9, 1000, 123400},
        {100000, 1000, 1100, 110000},
        {110000, 1000, 1100, 121000},  // a second run compounds
        {1, 99999, 10999, 0},
        {909090, 99999, 10999, 9999100},
        {9999999, 0, 1000, 0},         // 100.000,00 does not fit: see below
    };
    for (const Case& c : cases) {
        EXPECT_EQ(raise_factor(c.percent), c.factor) << c.percent;
        // For this row only the factor is checked; its 0 is not an expected amount.
        if (c.after == 0 && c.amount == 9999999)
            continue;
        EXPECT_EQ(raised_amount(c.amount, c.percent), std::optional<Centavos>(c.after))
            << c.amount << " at " << c.percent;
    }
}

// The highest amount that fits is 99.999 whole reais, and the check applies after rounding.
TEST(BatchRules, ARaiseThatNoLongerFitsIsRefusedNotCut)
{
    EXPECT_FALSE(raised_amount(9999999, 500));   // 99.999,99 + 5 % = 105.000
    EXPECT_FALSE(raised_amount(9999950, 1));     // rounds up to 100.000,00
    EXPECT_FALSE(raised_amount(9999999, 99999));
    // The counterpart of the second case: 99.999,49 rounds down and fits, while 99.999,50 rounds
    // up and does not. At 0,01 % the factor is 1,000, so only the rounding matters here.
    EXPECT_EQ(raised_amount(9999949, 1), std::optional<Centavos>(9999900));
    // A negative amount is refused too.
    EXPECT_FALSE(raised_amount(-1, 500));
}

namespace {

// Fills the first slots of one group in the order given. Fixed value and percentage are derived
// from the code (20 gets 2001 and 20), so a test can tell whether they moved along with it.
Funcion with_codes(int group, std::initializer_list<int> codes)
{
    Funcion e;
    int i = 0;
    for (int c : codes) {
        ++i;
        e.set_slot_codieve(group, i, c);
        e.set_slot_valfixo(group, i, c * 100 + 1);
        e.set_slot_perfixo(group, i, c);
    }
    return e;
}

// Returns the codes of all slots, empty ones as 0, so comparisons also cover the end of the group.
std::vector<int> codes_of(const Funcion& e, int group)
{
    std::vector<int> out;
    for (int i = 1; i <= Funcion::kSlotsPerGroup; ++i)
        out.push_back(static_cast<int>(e.slot_codieve(group, i)));
    return out;
}

}  // namespace

// A new code goes into the first empty slot with its value and percentage; a code the group
// already holds is left as it is.
TEST(BatchRules, InsertFillsTheFirstEmptySlotOnce)
{
    Funcion e = with_codes(Funcion::kEveSal, {10, 20, 30});
    const Funcion other_groups = e;
    EXPECT_EQ(insert_pay_code(e, Funcion::kEveSal, 40, 12345, 250), InsertResult::Inserted);
    EXPECT_EQ(e.slot_codieve(Funcion::kEveSal, 4), 40);
    EXPECT_EQ(e.slot_valfixo(Funcion::kEveSal, 4), 12345);
    EXPECT_EQ(e.slot_perfixo(Funcion::kEveSal, 4), 250);
    // The slot after it must stay empty: the code is written once, not into every free slot.
    EXPECT_EQ(e.slot_codieve(Funcion::kEveSal, 5), 0);

    const Funcion before = e;
    EXPECT_EQ(insert_pay_code(e, Funcion::kEveSal, 20, 1, 1), InsertResult::AlreadyThere);
    // The whole record is compared, so the new value and percentage must not reach the existing
    // slot either.
    EXPECT_EQ(e.bytes(), before.bytes());

    // Only the chosen group changes.
    EXPECT_EQ(insert_pay_code(e, Funcion::kEveAdi, 20, 7, 0), InsertResult::Inserted);
    EXPECT_EQ(e.slot_codieve(Funcion::kEveAdi, 1), 20);
    // 300 bytes are the 20 slots of 15 bytes that make up one group.
    EXPECT_EQ(e.bytes().substr(Funcion::slot_offset(Funcion::kEveSal, 1), 300),
              before.bytes().substr(Funcion::slot_offset(Funcion::kEveSal, 1), 300));
    (void)other_groups;
}

TEST(BatchRules, InsertIntoAFullGroupChangesNothing)
{
    Funcion e;
    // Codes 101 to 120 fill all 20 slots; 50 is not among them, so the answer must be GroupFull
    // and not AlreadyThere.
    for (int i = 1; i <= 20; ++i)
        e.set_slot_codieve(Funcion::kEve13o, i, 100 + i);
    const std::string before = e.bytes();
    EXPECT_EQ(insert_pay_code(e, Funcion::kEve13o, 50, 1, 1), InsertResult::GroupFull);
    EXPECT_EQ(e.bytes(), before);
}

// The edge next to the full group: with 19 slots used, the 20th must still be taken.
TEST(BatchRules, InsertTakesTheLastEmptySlot)
{
    Funcion e;
    for (int i = 1; i <= 19; ++i)
        e.set_slot_codieve(Funcion::kEve13o, i, 100 + i);
    EXPECT_EQ(insert_pay_code(e, Funcion::kEve13o, 50, 1, 1), InsertResult::Inserted);
    EXPECT_EQ(e.slot_codieve(Funcion::kEve13o, 20), 50);
    EXPECT_EQ(e.slot_codieve(Funcion::kEve13o, 19), 119);
}

// Removes a code from the first, middle and last place, from a full group and from groups that do
// not hold it.
TEST(BatchRules, RemoveClosesTheGap)
{
    struct Case {
        std::vector<int> before;
        int code;
        bool found;
        std::vector<int> after;  // the first slots; the rest empty
    };
    // In a full group, removing 101 shifts 19 slots and removing 120 shifts none.
    std::vector<int> full;
    for (int i = 1; i <= 20; ++i)
        full.push_back(100 + i);
    std::vector<int> full_but_first(full.begin() + 1, full.end());
    std::vector<int> full_but_last(full.begin(), full.end() - 1);
    const Case cases[] = {
        {{10, 20, 30}, 20, true, {10, 30}},
        {{10, 20, 30}, 10, true, {20, 30}},
        {{10, 20, 30}, 30, true, {10, 20}},
        {{10, 20, 30}, 40, false, {10, 20, 30}},
        {full, 101, true, full_but_first},
        {full, 120, true, full_but_last},
        {{}, 1, false, {}},
    };
    for (const Case& c : cases) {
        Funcion e;
        for (std::size_t i = 0; i < c.before.size(); ++i) {
            e.set_slot_codieve(Funcion::kEveA13, int(i) + 1, c.before[i]);
            e.set_slot_valfixo(Funcion::kEveA13, int(i) + 1, c.before[i] * 100 + 1);
            e.set_slot_perfixo(Funcion::kEveA13, int(i) + 1, c.before[i]);
        }
        e.set_slot_codieve(Funcion::kEveSal, 1, c.code);  // another group keeps it
        EXPECT_EQ(remove_pay_code(e, Funcion::kEveA13, c.code), c.found);
        // Filled up with zeros to 20, so a code left behind at the end of the group would be
        // noticed.
        std::vector<int> expected = c.after;
        expected.resize(20, 0);
        EXPECT_EQ(codes_of(e, Funcion::kEveA13), expected);
        // Each remaining code must still have its own value and percentage, so whole slots have to
        // move, not just codes.
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            EXPECT_EQ(e.slot_valfixo(Funcion::kEveA13, int(i) + 1), c.after[i] * 100 + 1);
            EXPECT_EQ(e.slot_perfixo(Funcion::kEveA13, int(i) + 1), c.after[i]);
        }
        if (c.found) {  // the last slot is all zero digits
            EXPECT_EQ(e.bytes().substr(Funcion::slot_offset(Funcion::kEveA13, 20), 15), std::string(15, '0'));
        }
        // The same code in another group must survive the removal.
        EXPECT_EQ(e.slot_codieve(Funcion::kEveSal, 1), c.code);
    }
}

// The code sits in a different slot in each group, 2 to 5, so a search that looks at one fixed
// position would fail.
TEST(BatchRules, UpdateReachesEverySlotOfTheCodeInEveryGroup)
{
    Funcion e;
    for (int g = 1; g <= 4; ++g) {
        e.set_slot_codieve(g, 1, 9);
        e.set_slot_codieve(g, g + 1, 42);
        e.set_slot_valfixo(g, g + 1, 1);
    }
    // Returns the number of slots changed, here one in each of the four groups.
    EXPECT_EQ(update_pay_code_slots(e, 42, 54321, 1234), 4);
    for (int g = 1; g <= 4; ++g) {
        EXPECT_EQ(e.slot_valfixo(g, g + 1), 54321);
        EXPECT_EQ(e.slot_perfixo(g, g + 1), 1234);
        EXPECT_EQ(e.slot_codieve(g, g + 1), 42);
        // The neighbouring slot with code 9 keeps its fixed value of 0.
        EXPECT_EQ(e.slot_valfixo(g, 1), 0);
    }
    // A code that no slot holds changes nothing and counts 0.
    EXPECT_EQ(update_pay_code_slots(e, 77, 1, 1), 0);
}

// The items are not in the order of the groups, so each pair is checked; items outside 1 to 4 give
// group 0.
TEST(BatchRules, TypeItemsNameTheirGroupsAndCodes5And6AreNotStanding)
{
    EXPECT_EQ(group_of_type_item(1), Funcion::kEveAdi);
    EXPECT_EQ(group_of_type_item(2), Funcion::kEveSal);
    EXPECT_EQ(group_of_type_item(3), Funcion::kEveA13);
    EXPECT_EQ(group_of_type_item(4), Funcion::kEve13o);
    EXPECT_EQ(group_of_type_item(0), 0);
    EXPECT_EQ(group_of_type_item(5), 0);
    // 0 and 151 lie just outside the table's range of 1 to 150; 5 and 6 lie inside it but are the
    // rounding codes.
    for (int c : {0, 5, 6, 151})
        EXPECT_FALSE(is_standing_pay_code(c)) << c;
    for (int c : {1, 4, 7, 150})
        EXPECT_TRUE(is_standing_pay_code(c)) << c;
}
