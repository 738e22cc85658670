// Operations 03 and 04: amounts and numbers in words, with the "**" fill.
#include "link_image.h"

#include <gtest/gtest.h>

#include <random>

using namespace nvxtest;
namespace nvx = zelta::nvxlib;

namespace {

// The text area starts full of '#', so any position the operation fails to overwrite shows up in
// the comparison. The value is eleven digits, the last two being cents.
Image request(std::string_view opcode, std::string_view value)
{
    Image im;
    im.put(LLink::kValue, value).put(LLink::kText, std::string(210, '#')).put(LLink::kOpcode, opcode);
    return im;
}

}  // namespace

// Each row runs through the byte protocol and then through the typed call, and both must give the
// same 210 characters. The rows fix the joining rules: 00100000000 takes "de Reais" because
// nothing follows the million, while 00100000100 gives "Um Milhao e Um Reais". Operation 04 drops
// the currency and the cents, yet an amount below one still reads as cents.
TEST(Words, WorkedResults)
{
    // Value 9(9)V99, operation, the words after the leading blank, their length with that blank.
    struct Case { const char* value; const char* op; const char* words; std::size_t length; } cases[] = {
        {"00000000000", "03", "", 0},
        {"00000000000", "04", "", 0},
        {"00000000001", "03", "Um Centavo.", 12},
        {"00000000050", "03", "Cinquenta Centavos.", 20},
        {"00000000050", "04", "Cinquenta Centavos.", 20},
        {"00000000005", "03", "Cinco Centavos.", 16},
        {"00000000100", "03", "Um Real", 8},
        {"00000000100", "04", "Um", 3},
        {"00000000101", "03", "Um Real, Um Centavo.", 21},
        {"00000000250", "03", "Dois Reais, Cinquenta Centavos.", 32},
        {"00000000250", "04", "Dois", 5},
        {"00000001000", "03", "Dez Reais", 10},
        {"00000001100", "03", "Onze Reais", 11},
        {"00000001900", "03", "Dezenove Reais", 15},
        {"00000002000", "03", "Vinte Reais", 12},
        {"00000002100", "03", "Vinte e Um Reais", 17},
        {"00000010000", "03", "Cem Reais", 10},
        {"00000010100", "03", "Cento e Um Reais", 17},
        {"00000011000", "03", "Cento e Dez Reais", 18},
        {"00000011100", "03", "Cento e Onze Reais", 19},
        {"00000012100", "03", "Cento e Vinte e Um Reais", 25},
        {"00000020500", "03", "Duzentos e Cinco Reais", 23},
        {"00000100000", "03", "Um Mil Reais", 13},
        {"00000110000", "03", "Um Mil e Cem Reais", 19},
        {"00010000000", "03", "Cem Mil Reais", 14},
        {"00100000000", "03", "Um Milhao de Reais", 19},
        {"00100000000", "04", "Um Milhao", 10},
        {"00200000000", "03", "Dois Milhoes de Reais", 22},
        {"10000000000", "03", "Cem Milhoes de Reais", 21},
        {"00100000005", "03", "Um Milhao de Reais, Cinco Centavos.", 36},
        {"00100000100", "03", "Um Milhao e Um Reais", 21},
        {"00100100000", "03", "Um Milhao, Um Mil Reais", 24},
        {"00100100100", "03", "Um Milhao, Um Mil e Um Reais", 29},
        {"00110000000", "03", "Um Milhao, Cem Mil Reais", 25},
        {"00123456789", "03",
         "Um Milhao, Duzentos e Trinta e Quatro Mil e Quinhentos e Sessenta e Sete Reais, Oitenta e Nove Centavos.", 105},
        {"00123456789", "04", "Um Milhao, Duzentos e Trinta e Quatro Mil e Quinhentos e Sessenta e Sete", 73},
        {"99999999999", "03",
         "Novecentos e Noventa e Nove Milhoes, Novecentos e Noventa e Nove Mil e Novecentos e Noventa e Nove Reais, "
         "Noventa e Nove Centavos.", 131},
        {"99999999999", "04",
         "Novecentos e Noventa e Nove Milhoes, Novecentos e Noventa e Nove Mil e Novecentos e Noventa e Nove", 99},
        {"45445445454", "03",
         "Quatrocentos e Cinquenta e Quatro Milhoes, Quatrocentos e Cinquenta e Quatro Mil e Quatrocentos e "
         "Cinquenta e Quatro Reais, Cinquenta e Quatro Centavos.", 153},
    };
    for (const auto& c : cases) {
        // Zero has no words and so no leading blank either; its whole area is fill.
        const std::string words = c.length == 0 ? std::string() : " " + std::string(c.words);
        // This checks the table itself: a typing slip in the words no longer matches the length
        // beside them.
        ASSERT_EQ(words.size(), c.length) << c.words;
        const std::string want = filled(words);
        const Image in = request(c.op, c.value);
        const Image out = call(in);
        EXPECT_EQ(out.get(LLink::kText), want) << c.op << " " << c.value;
        EXPECT_EQ(changed_outside(in, out, {LLink::kText}), "");
        // stoll reads base 10 by default, so the leading zeros do not turn the value into octal.
        const std::int64_t v = std::stoll(c.value);
        EXPECT_EQ(std::string(c.op) == "03" ? nvx::value_in_words(v) : nvx::number_in_words(v), want);
    }
}

TEST(Words, FillEndsInOneBlankExactlyWhenTheWordsAreOdd)
{
    // No words leave all 210 positions to the fill, which is 105 whole pairs.
    EXPECT_EQ(call(request("03", "00000000000")).get(LLink::kText), std::string(210, '*'));
    const std::string one_real = call(request("04", "00000000100")).get(LLink::kText);  // " Um": 3
    // Three characters leave 207: 103 pairs take 206 and the odd position left over is a blank.
    EXPECT_EQ(one_real, " Um" + std::string(206, '*') + " ");
    const std::string hundred = call(request("03", "00000010000")).get(LLink::kText);  // " Cem Reais": 10
    // Ten characters leave 200, which is 100 whole pairs, so no blank follows.
    EXPECT_EQ(hundred, " Cem Reais" + std::string(200, '*'));
}

TEST(Words, NonDigitsInTheValueReadAsDigitsNeverBeyondNine)
{
    // Low four bits, clamped: ':' (10) and 0xFF (15) read as 9, a blank as 0.
    EXPECT_EQ(call(request("03", "0000000001:")).get(LLink::kText), filled(" Dezenove Centavos."));
    // The ten blanks count as leading zeros, leaving five cents.
    EXPECT_EQ(call(request("03", "          5")).get(LLink::kText), filled(" Cinco Centavos."));
    // Eleven bytes of 0xFF are each clamped to 9, which is the largest value the field can hold.
    EXPECT_EQ(call(request("04", std::string(11, '\xFF'))).get(LLink::kText),
              nvx::number_in_words(99999999999));
}

TEST(Words, EveryValueGivesSingleBlanksBetweenWordsAndFitsTheArea)
{
    // The 64-bit generator is needed because the field's range, up to 99999999999, does not fit in
    // 32 bits.
    std::mt19937_64 rng(454);
    for (int i = 0; i < 5000; ++i) {
        const std::int64_t v = static_cast<std::int64_t>(rng() % 100000000000ULL);
        for (const std::string& t : {nvx::value_in_words(v), nvx::number_in_words(v)}) {
            ASSERT_EQ(t.size(), 210u);
            // No word contains '*', so the first one marks the end of the words.
            const std::size_t end = t.find('*');
            // Finding no '*' would mean that the words had filled the area and left no room for a
            // pair.
            ASSERT_NE(end, std::string::npos) << v;
            const std::string words = t.substr(0, end);
            ASSERT_TRUE(words.empty() || words[0] == ' ') << v;
            ASSERT_EQ(words.find("  "), std::string::npos) << v;
            // After odd words the one character that is not '*' must be the last, index 209; after
            // even words there is none.
            ASSERT_EQ(t.find_first_not_of('*', end), words.size() % 2 ? 209u : std::string::npos) << v;
        }
    }
}

TEST(Words, ValuesOutsideTheFieldAreRefusedByTheTypedCalls)
{
    // The bounds are tested one step outside: -1, and 100000000000, the first value that needs a
    // twelfth digit. The typed calls throw where the byte protocol clamps bad characters.
    EXPECT_THROW(nvx::value_in_words(-1), std::out_of_range);
    EXPECT_THROW(nvx::number_in_words(100000000000), std::out_of_range);
}
