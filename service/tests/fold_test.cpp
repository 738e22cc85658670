// Operation 05: folding L-TEXT to capitals without accents.
#include "link_image.h"

#include "zelta/cp1252.h"

#include <gtest/gtest.h>

using namespace nvxtest;
namespace nvx = zelta::nvxlib;
using zelta::to_cp1252;

namespace {

// Folds through the C entry and cuts the answer back to the input length, dropping the blank fill.
// The input must fit the 210 bytes of L-TEXT, as put() cuts off the rest.
std::string fold_by_entry(std::string_view cp1252)
{
    Image in;
    in.put(LLink::kText, cp1252).put(LLink::kOpcode, "05");
    const Image out = call(in);
    EXPECT_EQ(changed_outside(in, out, {LLink::kText}), "");
    return out.get(LLink::kText).substr(0, cp1252.size());
}

}  // namespace

TEST(Fold, AccentedLettersFoldToPlainCapitals)
{
    // In "nº" the letter is folded and the sign stays, as the last row shows for other characters
    // outside the tables.
    struct Case { const char* in; const char* out; } cases[] = {
        {"Ação às Três", "ACAO AS TRES"},
        {"Órgão nº 5", "ORGAO Nº 5"},
        {"aäãâáàÄÃÂÁÀ", "AAAAAAAAAAA"},
        {"cçÇ", "CCC"},
        {"eêëéèÊËÉÈ", "EEEEEEEEE"},
        {"iïíìîÏÍÌÎ", "IIIIIIIII"},
        {"nñÑ", "NNN"},
        {"oöõôóòÖÕÔÓÒ", "OOOOOOOOOOO"},
        {"uüûúùÜÛÚÙ", "UUUUUUUUU"},
        {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        // Unchanged: capitals, digits, punctuation, and letters outside the tables.
        {"ABCXYZ 0123456789 **-/.,;", "ABCXYZ 0123456789 **-/.,;"},
        {"åÅæÆýÝÿªºßðøØ", "åÅæÆýÝÿªºßðøØ"},
    };
    for (const auto& c : cases) {
        const std::string in = to_cp1252(c.in);
        const std::string want = to_cp1252(c.out);
        EXPECT_EQ(fold_by_entry(in), want) << c.in;
        EXPECT_EQ(nvx::fold_text(in), want) << c.in;
    }
}

TEST(Fold, TheWholeAreaIsFoldedAndABlankAreaStaysBlank)
{
    // 'ç' sits at offset 104, the last byte of L-TEXT1, and 'ã' at 105, the first of L-TEXT2, so a
    // fold that stops at the half fails. 'z' fills the last byte: 104 + 2 + 103 + 1 = 210.
    const std::string text = std::string(104, ' ') + to_cp1252("çã") + std::string(103, ' ') + "z";
    ASSERT_EQ(text.size(), 210u);
    EXPECT_EQ(fold_by_entry(text), std::string(104, ' ') + "CA" + std::string(103, ' ') + "Z");
    EXPECT_EQ(fold_by_entry(std::string(210, ' ')), std::string(210, ' '));
}

TEST(Fold, EveryByteValueMapsToOneByte)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string folded = nvx::fold_text(all);  // two areas' worth through the typed call
    ASSERT_EQ(folded.size(), 256u);
    for (int b = 0; b < 256; ++b) {
        // Taken as unsigned so that bytes from 0x80 up compare equal to b where char is signed.
        const unsigned char f = static_cast<unsigned char>(folded[static_cast<std::size_t>(b)]);
        if (b >= 'a' && b <= 'z') {
            EXPECT_EQ(f, b - 'a' + 'A');
        } else if (f != b) {
            EXPECT_TRUE(f >= 'A' && f <= 'Z' && b >= 0xC0) << b;  // an accented letter
        }
    }
}
