/*
 * Pins down how a scaled integer becomes fixed-width text under a picture and how such text, or
 * text typed by a user, becomes an integer again. One table of value, picture and expected text
 * feeds two tests: the first formats each value, the second parses the shown text back and skips
 * the rows that end in asterisks. The other tests cover a small range exhaustively, blanking of
 * zero, digit counts, refused pictures and typed input. A value that does not fit gives a result
 * full of asterisks, while a malformed picture throws.
 */
#include "zelta/picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

using namespace zelta;

namespace {

// One row of the shared table. The integer carries no scale of its own, so the same number reads
// differently under each picture: 12345 is "123,45" with two decimals and "1,2345" with four.
struct EditCase {
    std::int64_t value;
    // Upper and lower case z act alike, a count in parentheses repeats the symbol before it, and B
    // puts a blank in the text. So "9(06)" shows 42 as "000042".
    const char* picture;
    // Exact text, leading blanks included. A first character of '*' also marks the row as a
    // refusal, and the read-back test relies on that to skip it.
    const char* want;
};

// Values are scaled integers: centavos for ",99", ten-thousandths for ",9999".
const EditCase kEditCases[] = {
    // amounts of the pay lines and the employee record
    {0, "zz.zz9,99", "     0,00"},
    {5, "zz.zz9,99", "     0,05"},
    {500, "zz.zz9,99", "     5,00"},
    {8330, "zz.zz9,99", "    83,30"},
    {99999, "zz.zz9,99", "   999,99"},       // last value with the point blank
    {100000, "zz.zz9,99", " 1.000,00"},       // first value that shows it
    {123456, "zz.zz9,99", " 1.234,56"},
    {1000000, "zz.zz9,99", "10.000,00"},
    {9999999, "zz.zz9,99", "99.999,99"},      // maximum
    {10000000, "zz.zz9,99", "*********"},     // one past: never "00.000,00"
    {-1, "zz.zz9,99", "*********"},
    {500, "ZZ.ZZ9,99", "     5,00"},
    {50, "ZZ.ZZ9,99", "     0,50"},
    // percentages
    {0, "zz9,99", "  0,00"},
    {833, "zz9,99", "  8,33"},
    {10000, "zz9,99", "100,00"},
    {99999, "zz9,99", "999,99"},
    {100000, "zz9,99", "******"},
    {0, "ZZ9,9999", "  0,0000"},
    {12345, "ZZ9,9999", "  1,2345"},
    {1000000, "ZZ9,9999", "100,0000"},
    {9999999, "ZZ9,9999", "999,9999"},
    {10000000, "ZZ9,9999", "********"},
    // references, no thousands point
    {0, "zzzz9,99", "    0,00"},
    {3000, "zzzz9,99", "   30,00"},
    {9999999, "zzzz9,99", "99999,99"},
    {10000000, "zzzz9,99", "********"},
    {100000, "ZZZZ9,99", " 1000,00"},
    // print and display amounts
    {0, "Z.ZZZ.ZZ9,99", "        0,00"},
    {5, "Z.ZZZ.ZZ9,99", "        0,05"},
    {12345, "Z.ZZZ.ZZ9,99", "      123,45"},
    {123456, "Z.ZZZ.ZZ9,99", "    1.234,56"},
    {9999999, "Z.ZZZ.ZZ9,99", "   99.999,99"},
    {10000000, "Z.ZZZ.ZZ9,99", "  100.000,00"},
    {19999998, "Z.ZZZ.ZZ9,99", "  199.999,98"},
    {99999999, "Z.ZZZ.ZZ9,99", "  999.999,99"},   // last value with the millions point blank
    {100000000, "Z.ZZZ.ZZ9,99", "1.000.000,00"},  // zeros after the first digit all show
    {123456789, "Z.ZZZ.ZZ9,99", "1.234.567,89"},
    {999999999, "Z.ZZZ.ZZ9,99", "9.999.999,99"},
    {1000000000, "Z.ZZZ.ZZ9,99", "************"},
    {-500, "Z.ZZZ.ZZ9,99", "************"},
    {0, "ZZ.ZZZ.ZZ9,99", "         0,00"},
    {100000000, "ZZ.ZZZ.ZZ9,99", " 1.000.000,00"},
    {9999999999, "ZZ.ZZZ.ZZ9,99", "99.999.999,99"},
    {10000000000, "ZZ.ZZZ.ZZ9,99", "*************"},
    {123456, "zz.zzz.zz9,99", "     1.234,56"},
    {0, "ZZZ.ZZZ.ZZ9,99", "          0,00"},
    {123456, "ZZZ.ZZZ.ZZ9,99", "      1.234,56"},
    // codes and counts
    {0, "ZZZZZ9", "     0"},
    {1, "ZZZZZ9", "     1"},
    {999999, "ZZZZZ9", "999999"},
    {1000000, "ZZZZZ9", "******"},
    {123, "zzzzz9", "   123"},
    {0, "ZZ9", "  0"},
    {7, "ZZ9", "  7"},
    {150, "ZZ9", "150"},
    {1000, "ZZ9", "***"},
    {0, "ZZZ", "   "},                // no "9": zero is all blanks
    {7, "ZZZ", "  7"},
    {1000, "ZZZ", "***"},
    {0, "ZZZ,ZZ", "      "},         // its comma blank too
    {12345, "ZZZ,ZZ", "123,45"},
    {0, "ZZZZ", "    "},
    {7, "ZZZZ", "   7"},
    {9999, "ZZZZ", "9999"},
    {10000, "ZZZZ", "****"},
    {0, "Z.ZZ9", "    0"},
    {999, "Z.ZZ9", "  999"},
    {1000, "Z.ZZ9", "1.000"},
    {9999, "Z.ZZ9", "9.999"},
    {10000, "Z.ZZ9", "*****"},
    {0, "Z.ZZZ", "     "},
    {5, "Z.ZZZ", "    5"},
    {1234, "Z.ZZZ", "1.234"},
    {10000, "Z.ZZZ", "*****"},
    {0, "ZZ.ZZZ", "      "},
    {999, "ZZ.ZZZ", "   999"},
    {1234, "ZZ.ZZZ", " 1.234"},
    {99999, "ZZ.ZZZ", "99.999"},
    {100000, "ZZ.ZZZ", "******"},
    {0, "ZZZ.ZZ9", "      0"},
    {1000, "ZZZ.ZZ9", "  1.000"},
    {999999, "ZZZ.ZZ9", "999.999"},
    {1000000, "ZZZ.ZZ9", "*******"},
    {0, "z.zzz.zz9", "        0"},
    {1000, "z.zzz.zz9", "    1.000"},
    {1234567, "z.zzz.zz9", "1.234.567"},
    {10000000, "z.zzz.zz9", "*********"},
    // all-"9" pictures: dates, years, keys
    {0, "99/99/9999", "00/00/0000"},
    {1022024, "99/99/9999", "01/02/2024"},
    {31122099, "99/99/9999", "31/12/2099"},
    {100000000, "99/99/9999", "**********"},
    {0, "9999", "0000"},
    {2024, "9999", "2024"},
    {10000, "9999", "****"},
    {20240131, "99999999", "20240131"},
    {42, "9(06)", "000042"},
    // the CPF of the employee form: a blank before the check digits
    {12345678909, "999.999.999B99", "123.456.789 09"},
    {0, "999.999.999B99", "000.000.000 00"},
    {99999999999, "999.999.999B99", "999.999.999 99"},
    {100000000000, "999.999.999B99", "**************"},
    {123, "ZZZB99", "  1 23"},
    // the extremes of the integer
    {std::numeric_limits<std::int64_t>::min(), "ZZZZZ9", "******"},
    {std::numeric_limits<std::int64_t>::max(), "ZZZZZ9", "******"},
    {999999999999999999, "9(18)", "999999999999999999"},
};

}  // namespace

TEST(Picture, EditTable)
{
    // EXPECT rather than ASSERT, so one run reports each failing row. Digits fill the picture from
    // the right: 1022024 in "99/99/9999" gives 2024, then 02, then 01 with its leading zero.
    for (const auto& c : kEditCases)
        EXPECT_EQ(edit(c.picture, c.value), c.want) << c.picture << " " << c.value;
}

TEST(Picture, ShownTextReadsBackToTheValue)
{
    for (const auto& c : kEditCases) {
        // Asterisks stand for a value that did not fit, so there is no number to recover from
        // them.
        if (c.want[0] == '*')
            continue;
        // No row that gets this far holds a negative value, so a parse that returned true without
        // storing a result would show up as a mismatch.
        std::int64_t back = -1;
        ASSERT_TRUE(parse_edited(c.picture, c.want, back)) << c.picture << " [" << c.want << "]";
        EXPECT_EQ(back, c.value) << c.picture << " [" << c.want << "]";
    }
}

// Walks whole ranges to catch errors at carries and at the point where a separator appears, such
// as 999 to 1000 in "Z.ZZ9", which a table of chosen values could miss.
TEST(Picture, EveryValueOfASmallPictureKeepsItsWidthAndReadsBack)
{
    for (const char* picture : {"Z.ZZ9", "Z.ZZZ", "zz9,99"}) {
        // The lower case z picks out "zz9,99", the one picture here with five digits; the other
        // two have four. A picture added to the list needs its true maximum here, or the loop runs
        // into asterisks or stops early.
        const std::int64_t max = picture[0] == 'z' ? 99999 : 9999;
        for (std::int64_t v = 0; v <= max; ++v) {
            const std::string shown = edit(picture, v);
            // Text and picture have equal length only because these pictures use no repeat count;
            // "9(06)" is five characters long but shows six.
            ASSERT_EQ(shown.size(), std::string(picture).size()) << picture << " " << v;
            std::int64_t back = -1;
            // Zero under "Z.ZZZ" is five blanks, so blank text has to parse as 0 for the first
            // pass of the loop to succeed.
            ASSERT_TRUE(parse_edited(picture, shown, back)) << picture << " [" << shown << "]";
            ASSERT_EQ(back, v) << picture << " [" << shown << "]";
        }
    }
}

TEST(Picture, BlankWhenZero)
{
    // Zero blanks the full width, including the "9" positions and the comma that plain editing
    // shows as "0,00".
    EXPECT_EQ(edit_blank_when_zero("Z.ZZZ.ZZ9,99", 0), "            ");
    EXPECT_EQ(edit_blank_when_zero("zz.zz9,99", 0), "         ");
    EXPECT_EQ(edit_blank_when_zero("zzzz9,99", 0), "        ");
    // The whole value decides, not its integer part: 5 is 0,05 and stays visible.
    EXPECT_EQ(edit_blank_when_zero("Z.ZZZ.ZZ9,99", 5), "        0,05");
    // Overflow still gives asterisks, since 10000000 is one past the seven-digit maximum.
    EXPECT_EQ(edit_blank_when_zero("zz.zz9,99", 10000000), "*********");
}

TEST(Picture, DigitsAndDecimals)
{
    // Points and slashes count as neither digits nor decimals, and only positions after the comma
    // are decimals. "Z.ZZZ.ZZ9,99" has 1 + 3 + 3 + 2 = 9 digits, 2 of them decimals, and "9(06)"
    // counts as 6.
    struct Case { const char* picture; int digits; int decimals; } cases[] = {
        {"Z.ZZZ.ZZ9,99", 9, 2}, {"ZZ9,9999", 7, 4}, {"zz9,99", 5, 2},
        {"99/99/9999", 8, 0},   {"ZZ.ZZZ", 5, 0},   {"9(06)", 6, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(picture_digits(c.picture), c.digits) << c.picture;
        EXPECT_EQ(picture_decimals(c.picture), c.decimals) << c.picture;
    }
}

TEST(Picture, UnknownOrMalformedPictureIsRefused)
{
    // Includes empty pictures, separators without digits, a second comma, a point after the comma,
    // zero or unclosed repeat counts, and more than 18 digits. Eighteen is the most that always
    // fits a signed 64-bit integer, and "9(18)" is accepted elsewhere in these tests.
    for (const char* picture : {"X(45)", "9(3)V", "ZZ9V99", "", ",", ".", "9,9,9", "-ZZ9", "9(0)",
                                "9(", "9()", "9(6", "Z(19)", ".(3)9", "9999999999999999999",
                                "9,9.9"}) {
        EXPECT_THROW(edit(picture, 1), std::invalid_argument) << picture;
        std::int64_t v = 0;
        // The text "1" is an ordinary number, so the exception can only come from the picture. Bad
        // text, by contrast, is reported by returning false.
        EXPECT_THROW(parse_edited(picture, "1", v), std::invalid_argument) << picture;
    }
}

TEST(Picture, ParseEditedTable)
{
    // Typed text may leave out the thousands point and trailing decimals: "1234,5" is padded to
    // 1234,50 and gives 123450. Blanks around the number are ignored, but one inside it is refused
    // unless the picture has a B there.
    struct Case { const char* picture; const char* text; bool ok; std::int64_t value; } cases[] = {
        {"zz.zz9,99", " 1.234,56", true, 123456},
        {"zz.zz9,99", "1234,5", true, 123450},   // typed: missing decimals are zeros
        {"zz.zz9,99", "12", true, 1200},
        {"zz.zz9,99", "0,05   ", true, 5},
        {"zz.zz9,99", "         ", true, 0},
        {"zz.zz9,99", "", true, 0},
        {"zz.zz9,99", "99.999,99", true, 9999999},
        {"zz.zz9,99", "100.000,00", false, 0},   // six integer digits
        {"zz.zz9,99", "1,234", false, 0},        // three decimals
        {"zz.zz9,99", "-5,00", false, 0},
        {"zz.zz9,99", "*********", false, 0},
        {"zz.zz9,99", "1 234,56", false, 0},
        {"zz.zz9,99", "1,234.56", false, 0},     // not our notation
        {"zz.zz9,99", "1,2,3", false, 0},
        {"zz.zz9,99", ",", false, 0},
        {"zz.zz9,99", "12a", false, 0},
        {"ZZZZZ9", "   123", true, 123},
        {"ZZZZZ9", "12,5", false, 0},            // no decimals in the picture
        {"ZZZZZ9", "1234567", false, 0},
        {"99/99/9999", "01/02/2024", true, 1022024},
        {"ZZ9,9999", "  1,2345", true, 12345},
        {"ZZZ", "   ", true, 0},
        {"9(18)", "999999999999999999", true, 999999999999999999},
        {"9(18)", "9999999999999999999", false, 0},
        {"999.999.999B99", "123.456.789 09", true, 12345678909},
        {"999.999.999B99", "123.456.789-09", false, 0},
    };
    for (const auto& c : cases) {
        // A start value that no row expects, so the last check can tell an untouched output from
        // one set to 0.
        std::int64_t v = -7;
        EXPECT_EQ(parse_edited(c.picture, c.text, v), c.ok) << c.picture << " [" << c.text << "]";
        EXPECT_EQ(v, c.ok ? c.value : -7) << c.picture << " [" << c.text << "]";  // untouched on refusal
    }
}
