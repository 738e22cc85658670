#include "zelta/cp1252.h"

#include <gtest/gtest.h>

#include <string>

using namespace zelta;

TEST(Cp1252, SystemTextsConvertBothWays)
{
    struct Case { const char* utf8; std::string bytes; } cases[] = {
        {"Salário", "Sal\xE1rio"},
        {"13º", "13\xBA"},
        {"Admissão: ", "Admiss\xE3o: "},
        {"CONTRIBUIÇÃO", "CONTRIBUI\xC7\xC3O"},
        {"Provisão 13º / Férias", "Provis\xE3o 13\xBA / F\xE9rias"},
        {"€", "\x80"},
        {"‚ƒ„…†‡", "\x82\x83\x84\x85\x86\x87"},
        {"ŠŽšžŸ", "\x8A\x8E\x9A\x9E\x9F"},
        {"‘’“”•–—™", "\x91\x92\x93\x94\x95\x96\x97\x99"},
        {"\u00A0ÿ", "\xA0\xFF"},
        {"\u0081\u008D\u008F\u0090\u009D", "\x81\x8D\x8F\x90\x9D"},  // the unassigned bytes
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_cp1252(c.utf8), c.bytes) << c.utf8;
        EXPECT_EQ(from_cp1252(c.bytes), c.utf8) << c.utf8;
    }
    // A NUL inside a record survives too.
    EXPECT_EQ(to_cp1252(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Cp1252, EveryByteRoundTrips)
{
    std::string all;
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        all += one;
        EXPECT_EQ(to_cp1252(from_cp1252(one)), one) << b;
        EXPECT_EQ(unicode_to_cp1252(cp1252_to_unicode(static_cast<unsigned char>(b))), b) << b;
    }
    EXPECT_EQ(to_cp1252(from_cp1252(all)), all);
}

TEST(Cp1252, CharacterWithoutAByteIsRefusedAndNamed)
{
    struct Case { const char* text; char32_t cp; const char* named; } cases[] = {
        {"ł", 0x0142, "U+0142"},
        {"Salário → 13º", 0x2192, "U+2192"},
        {"Ωmega", 0x03A9, "U+03A9"},
        {"ok 😀", 0x1F600, "U+01F600"},
        {"\u0080", 0x0080, "U+0080"},  // byte 0x80 is the euro sign, not this control
        {"\uFFFD", 0xFFFD, "U+FFFD"},
    };
    for (const auto& c : cases) {
        try {
            to_cp1252(c.text);
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const EncodingError& e) {
            EXPECT_EQ(e.codepoint, c.cp) << c.text;
            const std::string what = e.what();
            EXPECT_NE(what.find(c.named), std::string::npos) << what;
            EXPECT_NE(what.find("has no Windows-1252 byte"), std::string::npos) << what;
        }
        std::string out = "unchanged";
        char32_t bad = 0;
        EXPECT_FALSE(try_to_cp1252(c.text, out, &bad)) << c.text;
        EXPECT_EQ(out, "unchanged");
        EXPECT_EQ(bad, c.cp);
        EXPECT_FALSE(try_to_cp1252(c.text, out)) << c.text;  // `bad` may be left out
    }
    EXPECT_EQ(unicode_to_cp1252(0x0100), -1);
    EXPECT_EQ(unicode_to_cp1252(0x110000), -1);
}

TEST(Cp1252, MalformedUtf8IsRefused)
{
    const std::string cases[] = {
        "Sal\xE1rio",          // already Windows-1252, not UTF-8
        "abc\xC3",             // cut short
        "\xC3(",               // lead byte without its continuation
        "\x80",                // stray continuation byte
        "\xC0\xAF",            // overlong "/"
        "\xE0\x80\xAF",        // overlong "/"
        "\xED\xA0\x80",        // surrogate
        "\xF4\x90\x80\x80",    // beyond U+10FFFF
        "\xFF",
    };
    for (const auto& c : cases) {
        try {
            to_cp1252(c);
            ADD_FAILURE() << "accepted malformed input of " << c.size() << " bytes";
        } catch (const EncodingError& e) {
            EXPECT_EQ(e.codepoint, 0xFFFDu);
            EXPECT_NE(std::string(e.what()).find("malformed UTF-8"), std::string::npos) << e.what();
        }
        std::string out = "unchanged";
        char32_t bad = 0;
        EXPECT_FALSE(try_to_cp1252(c, out, &bad));
        EXPECT_EQ(out, "unchanged");
        EXPECT_EQ(bad, 0xFFFDu);
    }
}

TEST(Cp1252, TryConvertsLikeTheThrowingForm)
{
    std::string out;
    ASSERT_TRUE(try_to_cp1252("Rescisão", out));
    EXPECT_EQ(out, "Rescis\xE3o");
}
