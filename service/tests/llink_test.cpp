/*
 * Checks the record class that the operations read and write through, apart from any operation.
 * The layout tests prove that the field constants cover the 332 bytes and that the instance is the
 * area shared under the name "L-LINK". The accessor tests lay the class over a local string, so
 * they leave the shared area alone, and compare raw bytes after each setter or getter.
 */
#include "zelta/llink.h"
#include "zelta/shared_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using zelta::LLink;

TEST(LLinkLayout, FieldsTileTheWholeRecordAndTheTextHalvesMakeTheTextArea)
{
    // Every byte belongs to exactly one field (L-TEXT counted once, not with its halves).
    std::vector<std::pair<std::size_t, std::size_t>> fields = {
        {LLink::kOpcode.offset, LLink::kOpcode.length},       {LLink::kDateA.offset, LLink::kDateA.length},
        {LLink::kDateB.offset, LLink::kDateB.length},         {LLink::kWeekday.offset, LLink::kWeekday.length},
        {LLink::kFiller1.offset, LLink::kFiller1.length},     {LLink::kDaysCode.offset, LLink::kDaysCode.length},
        {LLink::kCnpj.offset, LLink::kCnpj.length},           {LLink::kCpf.offset, LLink::kCpf.length},
        {LLink::kText.offset, LLink::kText.length},           {LLink::kDateWords.offset, LLink::kDateWords.length},
        {LLink::kMonthName.offset, LLink::kMonthName.length}, {LLink::kValue.offset, LLink::kValue.length},
        {LLink::kFlag.offset, LLink::kFlag.length},           {LLink::kFiller2.offset, LLink::kFiller2.length},
    };
    // Sorted by offset, the fields can be walked in order: each has to start where the last one
    // ended, so a gap or an overlap fails at that field, and the final end must equal the record
    // length.
    std::sort(fields.begin(), fields.end());
    std::size_t at = 0;
    for (const auto& [offset, length] : fields) {
        EXPECT_EQ(offset, at);
        at = offset + length;
    }
    EXPECT_EQ(at, LLink::kLength);
    EXPECT_EQ(LLink::kText1.offset, LLink::kText.offset);
    EXPECT_EQ(LLink::kText2.offset, LLink::kText1.offset + LLink::kText1.length);
    EXPECT_EQ(LLink::kText1.length + LLink::kText2.length, LLink::kText.length);
    EXPECT_EQ(LLink::kValue.decimals, 2);
}

TEST(LLinkLayout, InstanceIsTheProcessWideAreaFoundByName)
{
    // Another module asking for the same name and size must get this very memory, or the two sides
    // would not see each other's data.
    EXPECT_EQ(LLink::instance().data(), zelta_shared_record("L-LINK", 332));
    EXPECT_EQ(LLink::instance().data(), LLink::instance().data());
}

// Offsets are written as plain numbers, so a constant that moves is caught here even if the fields
// still tile.
TEST(LLinkAccessors, SettersWriteOnlyTheirFieldAndRefuseWhatDoesNotFit)
{
    std::string area(LLink::kLength, '~');
    LLink l(area.data());

    EXPECT_TRUE(l.set_opcode(1));
    EXPECT_EQ(area.substr(0, 2), "01");
    EXPECT_TRUE(l.set_days_code(42));
    EXPECT_EQ(area.substr(25, 6), "000042");
    // A number that is negative or too wide is refused whole: the 000042 stored before must
    // remain, with no digits cut off.
    EXPECT_FALSE(l.set_days_code(1000000));
    EXPECT_FALSE(l.set_days_code(-1));
    EXPECT_EQ(area.substr(25, 6), "000042");
    EXPECT_TRUE(l.set_value(12345678912));
    EXPECT_EQ(area.substr(300, 11), "12345678912");
    l.set_month_name("Maio");
    EXPECT_EQ(area.substr(291, 9), "Maio     ");
    l.set_text1(std::string(200, 'x'));  // cut at the half's width
    EXPECT_EQ(area.substr(56, 105), std::string(105, 'x'));
    // Byte 161 is the first of L-TEXT2, since 56 + 105 = 161; the cut text must not run into it.
    EXPECT_EQ(area[161], '~');
    l.set_flag('S');
    EXPECT_EQ(area[311], 'S');

    // Rebuilds the whole record by hand, so a setter that touched a byte outside its field fails
    // even where no line above looked.
    std::string expected(LLink::kLength, '~');
    expected.replace(0, 2, "01");
    expected.replace(25, 6, "000042");
    expected.replace(300, 11, "12345678912");
    expected.replace(291, 9, "Maio     ");
    expected.replace(56, 105, std::string(105, 'x'));
    expected[311] = 'S';
    EXPECT_EQ(area, expected);
}

TEST(LLinkAccessors, NumbersReadBlanksAsZeroAndNeverWiderThanTheField)
{
    std::string area(LLink::kLength, ' ');
    LLink l(area.data());
    EXPECT_EQ(l.opcode(), 0);
    area.replace(0, 2, " 5");
    EXPECT_EQ(l.opcode(), 5);
    // 0xFF has low four bits of 15, held down to 9, so six of them read 999999 and not a number
    // wider than the field. A blank, 0x20, reads as 0 by the same rule.
    area.replace(25, 6, "\xFF\xFF\xFF\xFF\xFF\xFF");
    EXPECT_EQ(l.days_code(), 999999);
}
