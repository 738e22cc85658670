#include "zelta/cp1252.h"

#include <array>
#include <cstdint>
#include <utility>

namespace zelta {

namespace {

// Bytes 0x80-0x9F are where Windows-1252 differs from Latin-1. The five bytes the code page
// leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep the C1 control of the same value, so
// any record byte comes back unchanged after a trip through the screen.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Byte -> code point for all 256 bytes; the rest of the page is Latin-1.
constexpr std::array<char32_t, 256> make_table()
{
    std::array<char32_t, 256> t{};
    for (std::size_t b = 0; b < 256; ++b)
        t[b] = (b >= 0x80 && b <= 0x9F) ? kHigh[b - 0x80] : static_cast<char32_t>(b);
    return t;
}

constexpr std::array<char32_t, 256> kToUnicode = make_table();

// The table read backwards: a code point -> byte, or -1.
constexpr int reverse(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<int>(cp);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == cp)
            return static_cast<int>(0x80 + i);
    return -1;
}

constexpr char32_t kMalformed = 0xFFFD;

void append_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one strict UTF-8 sequence at `pos` (no overlong forms, no surrogates, nothing past
// U+10FFFF). Returns false on a malformed sequence; `pos` is advanced only on success.
bool decode_one(std::string_view s, std::size_t& pos, char32_t& cp)
{
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        cp = b0;
        ++pos;
        return true;
    }
    std::size_t len;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        min = 0x80;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        min = 0x800;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        min = 0x10000;
        cp = b0 & 0x07;
    } else {
        return false;  // a stray continuation byte, an overlong lead (C0, C1) or F5-FF
    }
    if (s.size() - pos < len)
        return false;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    pos += len;
    return true;
}

std::string hex(std::uint32_t v, int digits)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string h(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, v >>= 4)
        h[static_cast<std::size_t>(i)] = kDigits[v & 0xF];
    return h;
}

// Where a conversion stopped: the byte offset, and the character that has no byte
// (or, for broken UTF-8, `malformed` set and U+FFFD).
struct Failure {
    std::size_t where = 0;
    char32_t cp = 0;
    bool malformed = false;
};

bool convert(std::string_view utf8, std::string& out, Failure& fail)
{
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        fail.where = pos;
        if (!decode_one(utf8, pos, cp)) {
            fail.cp = kMalformed;
            fail.malformed = true;
            return false;
        }
        const int byte = reverse(cp);
        if (byte < 0) {
            fail.cp = cp;
            return false;
        }
        out += static_cast<char>(byte);
    }
    return true;
}

}  // namespace

char32_t cp1252_to_unicode(unsigned char byte)
{
    return kToUnicode[byte];
}

int unicode_to_cp1252(char32_t cp)
{
    return reverse(cp);
}

std::string from_cp1252(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes)
        append_utf8(out, kToUnicode[static_cast<unsigned char>(c)]);
    return out;
}

bool try_to_cp1252(std::string_view utf8, std::string& out, char32_t* bad)
{
    std::string result;
    Failure fail;
    if (!convert(utf8, result, fail)) {
        if (bad)
            *bad = fail.cp;
        return false;
    }
    out = std::move(result);
    return true;
}

std::string to_cp1252(std::string_view utf8)
{
    std::string result;
    Failure fail;
    if (convert(utf8, result, fail))
        return result;
    if (fail.malformed) {
        const auto b = static_cast<unsigned char>(utf8[fail.where]);
        throw EncodingError("malformed UTF-8 at byte " + std::to_string(fail.where) + " (0x" +
                                hex(b, 2) + ")",
                            fail.cp);
    }
    std::string shown;
    append_utf8(shown, fail.cp);
    const int width = fail.cp > 0xFFFF ? 6 : 4;
    throw EncodingError("character \"" + shown + "\" (U+" + hex(fail.cp, width) + ") at byte " +
                            std::to_string(fail.where) + " has no Windows-1252 byte",
                        fail.cp);
}

}  // namespace zelta
