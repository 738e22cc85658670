// The pay-code table's rules, by tables of cases.
#include "zelta/pay_code_rules.h"

#include <gtest/gtest.h>

using namespace zelta;

// Each end of the range is tried from both sides, 36 against 37 and 150 against 151. Codes 0 and
// -1 must answer false as well, not just the codes above the range.
TEST(PayCodeRules, OnlyCodes37To150AreTheOperators)
{
    struct Case {
        int code;
        bool free;
    };
    for (const Case c : {Case{-1, false}, Case{0, false}, Case{1, false}, Case{36, false}, Case{37, true},
                         Case{100, true}, Case{150, true}, Case{151, false}})
        EXPECT_EQ(is_free_pay_code(c.code), c.free) << c.code;
}

TEST(PayCodeRules, ReferenceFlagsArePutRight)
{
    struct Case {
        int code;
        const char* description;  // blank: not registered
        const char* flag;
        const char* after;
    };
    // Codes 1 to 4 and 7 to 10 end as S whatever flag they had, registered or not. Another
    // registered code keeps an exact S and turns anything else into N, so the lower-case s of 149
    // becomes N. An unregistered one keeps its flag, even the X of 99.
    const Case cases[] = {
        {1, "SALARIO", "N", "S"},  {2, "", " ", "S"},         {3, "X", "S", "S"},     {4, "X", "X", "S"},
        {7, "", "N", "S"},         {9, "X", " ", "S"},        {10, "X", "N", "S"},    {5, "X", " ", "N"},
        {8, "X", "S", "S"},        {11, "X", "N", "N"},       {36, "X", "X", "N"},    {37, "X", " ", "N"},
        {37, "", " ", " "},        {99, "", "X", "X"},        {149, "X", "s", "N"},   {150, "X", " ", "N"},
        {150, "ULTIMO", "S", "S"}, {150, "", "S", "S"},       {150, "", " ", " "},
    };
    for (const Case& c : cases) {
        EventosRec one;
        one.set_desceve(c.code, c.description);
        one.set_ref(c.code, c.flag);
        normalise_reference_flag(one, c.code);
        EXPECT_EQ(one.ref(c.code), c.after) << c.code << " '" << c.flag << "'";
        // The whole-table rule reaches every code alike, the last one included, and nothing else.
        EventosRec all;
        all.set_desceve(c.code, c.description);
        all.set_ref(c.code, c.flag);
        normalise_reference_flags(all);
        EXPECT_EQ(all.ref(c.code), c.after) << c.code << " whole table";
        EXPECT_EQ(all.desceve(c.code), one.desceve(c.code));
    }
}

TEST(PayCodeRules, TheWholeTableRuleChangesOnlyFlags)
{
    EventosRec t;
    // Odd codes are registered and multiples of 3 start as S, which gives each pairing of the two:
    // 39 is registered with S, 41 registered and blank, 42 unregistered with S, 40 unregistered
    // and blank.
    for (int c = 1; c <= EventosRec::kPayCodes; ++c) {
        t.set_desceve(c, c % 2 ? "REGISTRADO" : "");
        t.set_ref(c, c % 3 ? " " : "S");
    }
    EventosRec expected = t;
    normalise_reference_flags(t);
    for (int c = 1; c <= EventosRec::kPayCodes; ++c) {
        const bool registered = c % 2;
        const std::string before = expected.ref(c);
        const std::string want = always_reference_based(c) ? "S" : registered && before != "S" ? "N" : before;
        EXPECT_EQ(t.ref(c), want) << c;
        // With the wanted flag written into the copy, the byte comparison after the loop catches a
        // change to anything other than the flags.
        expected.set_ref(c, want);
    }
    EXPECT_EQ(t.bytes(), expected.bytes());
}
