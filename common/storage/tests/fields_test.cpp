#include "zelta/fields.h"

#include <gtest/gtest.h>

using namespace zelta;

TEST(Fields, NumberReadsLowFourBitsAndClampsNonDigits)
{
    struct Case { const char* bytes; std::int64_t want; } cases[] = {
        {"0012345", 12345},
        {"   1234", 1234},      // blanks read as zero
        {"9999999", 9999999},
        {"00:0000", 90000},     // ':' has low bits 10: clamped to 9, never wider than the field
        {"\x3F\x3F\x3F\x3F\x3F\x3F\x3F", 9999999},
    };
    for (const auto& c : cases) {
        std::string rec(c.bytes, 7);
        EXPECT_EQ(get_number(rec, NumField{0, 7, 2}), c.want) << c.bytes;
    }
}

TEST(Fields, PutNumberRefusesNegativeAndTooWideWithoutTouchingTheField)
{
    std::string rec = "ab00042cd";
    NumField f{2, 5, 2};
    EXPECT_FALSE(put_number(rec, f, 100000));
    EXPECT_FALSE(put_number(rec, f, -1));
    EXPECT_EQ(rec, "ab00042cd");
    EXPECT_TRUE(put_number(rec, f, 99999));
    EXPECT_EQ(rec, "ab99999cd");
}

TEST(Fields, LowDigitsKeepTheLowOrderDigitsOfTheMagnitude)
{
    std::string rec(10, ' ');
    put_low_digits(rec, NumField{0, 10, 2}, 12345678912LL);  // 123.456.789,12
    EXPECT_EQ(rec, "2345678912");
    put_low_digits(rec, NumField{0, 10, 2}, -3500);
    EXPECT_EQ(rec, "0000003500");
}

TEST(Fields, TextIsCutAndBlankFilled)
{
    std::string rec = "[....]";
    put_text(rec, TextField{1, 4}, "ab");
    EXPECT_EQ(rec, "[ab  ]");
    put_text(rec, TextField{1, 4}, "abcdef");
    EXPECT_EQ(rec, "[abcd]");
    EXPECT_EQ(get_trimmed("[ab  ]", TextField{1, 4}), "ab");
    EXPECT_THROW(get_text(rec, TextField{4, 4}), std::out_of_range);
}

TEST(Fields, AValueOneByteShortOfItsFieldIsBlankFilledToTheEnd)
{
    struct Case {
        const char* value;
        const char* want;
    } cases[] = {
        {"abc", "[abc ]"},   // one byte short: the last byte is blanked, not left as it was
        {"abcd", "[abcd]"},  // exactly the width
        {"", "[    ]"},
    };
    for (const auto& c : cases) {
        std::string rec = "[####]";
        put_text(rec, TextField{1, 4}, c.value);
        EXPECT_EQ(rec, c.want) << c.value;
        EXPECT_EQ(get_trimmed(rec, TextField{1, 4}), c.value);
    }
}

TEST(Fields, ARecordOneByteShortOfAFieldIsRefusedAndOneThatFitsIsRead)
{
    const std::string fits = "ab0042";  // the field 9(4) at offset 2 ends at the record's end
    const std::string one_short = fits.substr(0, 5);
    EXPECT_EQ(get_number(fits, NumField{2, 4}), 42);
    EXPECT_EQ(get_text(fits, TextField{2, 4}), "0042");
    EXPECT_THROW(get_number(one_short, NumField{2, 4}), std::out_of_range);
    EXPECT_THROW(get_text(one_short, TextField{2, 4}), std::out_of_range);
    std::string rec = one_short;
    EXPECT_THROW(put_text(rec, TextField{2, 4}, "x"), std::out_of_range);
    EXPECT_THROW(put_number(rec, NumField{2, 4}, 1), std::out_of_range);
    EXPECT_EQ(rec, one_short);  // nothing written past its end
}
