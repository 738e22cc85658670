// The standing pay codes of an employee record: templates, removal, line checks, pay-code entries.
#include "zelta/standing_codes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>

using namespace zelta;


namespace {

// (group, slot) -> (code, percentage in hundredths); every slot not listed is empty.
using Slots = std::map<std::pair<int, int>, std::pair<int, int>>;

// The templates as the register offers them, written slot by slot.
const Slots kTemplate1{
    {{1, 1}, {1, 10000}}, {{1, 2}, {11, 800}}, {{1, 3}, {13, 150}}, {{1, 4}, {15, 0}}, {{1, 5}, {17, 0}},
    {{1, 6}, {19, 600}},  {{2, 1}, {3, 4000}}, {{3, 1}, {7, 10000}}, {{3, 2}, {11, 800}}, {{3, 3}, {13, 150}},
    {{4, 1}, {9, 5000}}};
// Slot for slot this is kTemplate1 with the same percentages and each code one higher: 1 becomes
// 2, 11 becomes 12, 9 becomes 10.
const Slots kTemplate2{
    {{1, 1}, {2, 10000}}, {{1, 2}, {12, 800}}, {{1, 3}, {14, 150}}, {{1, 4}, {16, 0}}, {{1, 5}, {18, 0}},
    {{1, 6}, {20, 600}},  {{2, 1}, {4, 4000}}, {{3, 1}, {8, 10000}}, {{3, 2}, {12, 800}}, {{3, 3}, {14, 150}},
    {{4, 1}, {10, 5000}}};
// Sixteen filled slots instead of eleven: codes that the other two templates hold apart stand side
// by side here (1 and 2, 3 and 4, 7 and 8, 9 and 10, 17 and 18), while 11, 13, 15 and 19 come
// without their partners 12, 14, 16 and 20.
const Slots kTemplate3{
    {{1, 1}, {1, 10000}}, {{1, 2}, {2, 10000}}, {{1, 3}, {11, 800}}, {{1, 4}, {13, 150}}, {{1, 5}, {15, 0}},
    {{1, 6}, {17, 0}},    {{1, 7}, {18, 0}},    {{1, 8}, {19, 600}}, {{2, 1}, {3, 4000}}, {{2, 2}, {4, 4000}},
    {{3, 1}, {7, 10000}}, {{3, 2}, {8, 10000}}, {{3, 3}, {11, 800}}, {{3, 4}, {13, 150}}, {{4, 1}, {9, 5000}},
    {{4, 2}, {10, 5000}}};

// An employee whose 80 slots all hold something, so a template must clear every one.
Funcion full_employee()
{
    Funcion f;
    for (int g = 1; g <= 4; ++g)
        for (int i = 1; i <= 20; ++i) {
            // Codes run from 101 to 120 in each group, so within a group a code tells which slot
            // it started in; the removal test relies on this to see what moved.
            f.set_slot_codieve(g, i, 100 + i);
            // Value and percentage are non-zero too, so a field left uncleared by a template shows
            // up in the checks.
            f.set_slot_valfixo(g, i, 1234567);
            f.set_slot_perfixo(g, i, 99999);
        }
    return f;
}

}  // namespace

TEST(StandingCodes, TemplateEachFillsAllEightySlots)
{
    const std::pair<int, const Slots*> cases[] = {{1, &kTemplate1}, {2, &kTemplate2}, {3, &kTemplate3}};
    for (auto [number, expected] : cases) {
        // A new full record each round keeps the zeros left by one template from passing as the
        // clearing done by the next.
        Funcion f = full_employee();
        f.set_nomefun("ANA");
        ASSERT_TRUE(apply_template(f, number));
        for (int g = 1; g <= 4; ++g)
            for (int i = 1; i <= 20; ++i) {
                // A slot missing from the map must end up empty: template 1 lists nothing for
                // group 2 slot 2, so its code has to go from 102 to 0.
                const auto it = expected->find({g, i});
                const int code = it == expected->end() ? 0 : it->second.first;
                const int percent = it == expected->end() ? 0 : it->second.second;
                EXPECT_EQ(f.slot_codieve(g, i), code) << "template " << number << " group " << g << " slot " << i;
                EXPECT_EQ(f.slot_perfixo(g, i), percent) << "template " << number << " group " << g << " slot " << i;
                // The value must be 0 in the filled slots as well, since a template gives a slot
                // only its code and percentage.
                EXPECT_EQ(f.slot_valfixo(g, i), 0) << "template " << number << " group " << g << " slot " << i;
            }
        EXPECT_EQ(f.nomefun().substr(0, 3), "ANA") << "a template touches the slots only";
    }
}

TEST(StandingCodes, TemplateANumberOutsideOneToThreeChangesNothing)
{
    for (int number : {0, 4, -1}) {
        Funcion f = full_employee();
        EXPECT_FALSE(apply_template(f, number));
        // full_employee() builds the same bytes on each call, so a new one stands for the record
        // as it was, fields outside the slots included.
        EXPECT_EQ(f.bytes(), full_employee().bytes());
    }
}

TEST(StandingCodes, RemoveLaterSlotsMoveUpAndTheLastEmpties)
{
    struct Case {
        int slot;
        std::vector<int> left;  // codes of slots 1..20 afterwards
    };
    // A middle slot, the first and the last. Removing 3 pulls 104 to 120 up by one place; removing
    // 20 has nothing to pull up and only empties the slot.
    const Case cases[] = {
        {3, {101, 102, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 0}},
        {1, {102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 0}},
        {20, {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 0}},
    };
    for (const Case& c : cases) {
        Funcion f = full_employee();
        ASSERT_TRUE(remove_slot(f, Funcion::kEveAdi, c.slot));
        for (int i = 1; i <= 20; ++i)
            EXPECT_EQ(f.slot_codieve(Funcion::kEveAdi, i), c.left[i - 1]) << "removed " << c.slot << " slot " << i;
        // The freed slot is 15 "0" characters, not blanks or zero bytes, which checks its code,
        // value and percentage in one comparison.
        EXPECT_EQ(f.bytes().substr(Funcion::slot_offset(Funcion::kEveAdi, 20), 15), std::string(15, '0'));
        // The other groups are untouched.
        EXPECT_EQ(f.bytes().substr(Funcion::slot_offset(1, 1), 300), full_employee().bytes().substr(181, 300)) << c.slot;
        // A slot takes 15 bytes and a group 20 slots, so 300 bytes: group 1 lies at 181 to 480,
        // the group under test at 481 to 780, and the 600 bytes from 781 are groups 3 and 4.
        EXPECT_EQ(f.bytes().substr(781, 600), full_employee().bytes().substr(781, 600)) << c.slot;
    }
}

TEST(StandingCodes, RemoveASlotKeepsItsValueAndPercentageAsItMoves)
{
    Funcion f;
    f.set_slot_codieve(1, 1, 11);
    f.set_slot_codieve(1, 2, 13);
    f.set_slot_valfixo(1, 2, 1000);
    f.set_slot_perfixo(1, 2, 150);
    // Slot 2 moves into slot 1 with all three of its fields, and slot 3, empty in this new record,
    // moves into slot 2, which is why slot 2 reads 0 below.
    ASSERT_TRUE(remove_slot(f, 1, 1));
    EXPECT_EQ(f.slot_codieve(1, 1), 13);
    EXPECT_EQ(f.slot_valfixo(1, 1), 1000);
    EXPECT_EQ(f.slot_perfixo(1, 1), 150);
    EXPECT_EQ(f.slot_codieve(1, 2), 0);
}

TEST(StandingCodes, RemoveNoRowOrNoGroupRemovesNothing)
{
    // Each pair breaks one bound by a single step: slots 0 and 21 in a valid group, then groups 0
    // and 5 with a valid slot.
    for (auto [group, slot] : {std::pair{1, 0}, {1, 21}, {0, 1}, {5, 1}}) {
        Funcion f = full_employee();
        EXPECT_FALSE(remove_slot(f, group, slot));
        EXPECT_EQ(f.bytes(), full_employee().bytes()) << group << "/" << slot;
    }
}

TEST(StandingCodes, PayCodeEntryOnlyCodesOneToOneHundredFifty)
{
    // Only the two end codes are filled, so an entry read one place off would not give the texts
    // and numbers expected for 150.
    EventosRec table;
    table.set_desceve(1, "SALARIO");
    table.set_desceve(150, "ULTIMO");
    table.set_valfixo(150, 12345);
    table.set_perfixo(150, 250);
    const auto last = pay_code_entry(table, 150);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->description.substr(0, 6), "ULTIMO");
    // The description comes back at its full width of 29 characters although only six were set, so
    // callers must not expect a trimmed text.
    EXPECT_EQ(last->description.size(), 29u);
    EXPECT_EQ(last->value, 12345);
    EXPECT_EQ(last->percent, 250);
    ASSERT_TRUE(pay_code_entry(table, 1).has_value());
    // 0 and 151 are the nearest codes outside the range; the answer is an empty optional, not an
    // entry with blank fields.
    for (std::int64_t code : {0, 151, 999, -1})
        EXPECT_FALSE(pay_code_entry(table, code).has_value()) << code;
}

TEST(StandingCodes, LineRefusalsInTheirOrder)
{
    // Rows 1 to 4 of the group that the cases call 1 are filled, so row 5 is the next free one;
    // the other groups stay empty.
    Funcion f;
    for (int i = 1; i <= 4; ++i)
        f.set_slot_codieve(Funcion::kEveSal, i, 10 + i);  // 11, 12, 13, 14
    struct Case {
        int group, slot;
        std::int64_t code;
        bool blank;
        LineRefusal want;
    };
    // Where two refusals apply, the earlier check wins: row 6 with code 0 and no description
    // answers Sequence, and code 151 answers NoDescription when blank but InvalidCode when
    // described.
    const Case cases[] = {
        {1, 5, 20, false, LineRefusal::None},           // the next free row
        {1, 6, 20, false, LineRefusal::Sequence},       // a gap before it
        {1, 6, 0, true, LineRefusal::Sequence},         // sequence before anything else
        {2, 2, 20, false, LineRefusal::Sequence},       // slot 1 of the group still empty
        {1, 2, 12, false, LineRefusal::None},           // the row keeps its own code
        {1, 2, 11, false, LineRefusal::Duplicate},      // a code already in the group
        {2, 1, 11, false, LineRefusal::None},           // the same code in another group
        {1, 5, 0, false, LineRefusal::InvalidCode},
        {1, 5, 5, false, LineRefusal::InvalidCode},     // rounding codes
        {1, 5, 6, false, LineRefusal::InvalidCode},
        {1, 5, 40, true, LineRefusal::NoDescription},
        {1, 5, 151, true, LineRefusal::NoDescription},
        {1, 5, 151, false, LineRefusal::InvalidCode},
        {1, 5, 150, false, LineRefusal::None},
        {1, 0, 20, false, LineRefusal::NoRow},          // no row chosen: never slot 0
        {1, 21, 20, false, LineRefusal::NoRow},
        {0, 1, 20, false, LineRefusal::NoRow},
    };
    for (const Case& c : cases)
        EXPECT_EQ(check_line(f, c.group, c.slot, c.code, c.blank), c.want)
            << "group " << c.group << " slot " << c.slot << " code " << c.code;
}

TEST(StandingCodes, LineTexts)
{
    EXPECT_EQ(line_refusal_text(LineRefusal::Sequence), "É necessário incluir eventos na sequência !!!");
    EXPECT_EQ(line_refusal_text(LineRefusal::InvalidCode), "Evento inválido !!!");
    EXPECT_EQ(line_refusal_text(LineRefusal::NoDescription), "Evento sem descrição !!!");
    EXPECT_EQ(line_refusal_text(LineRefusal::Duplicate), "Evento já existente !!!");
    EXPECT_EQ(line_refusal_text(LineRefusal::None), "");
}
