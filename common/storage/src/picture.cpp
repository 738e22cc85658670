/*
 * Formats non-negative integers as fixed-width text according to an edit picture, and reads such
 * text back into integers. Each public function has its picture validated and expanded by
 * read_picture on every call, so nothing is kept between calls except a constant table of powers
 * of ten. Values carry no decimal point: under a picture with two decimals, 1234 stands for 12,34.
 * A malformed picture throws std::invalid_argument, whereas a value that does not fit prints as
 * asterisks and unreadable text makes parse_edited return false.
 */
#include "zelta/picture.h"

#include <array>
#include <stdexcept>

namespace zelta {

namespace {

// The arithmetic depends on this limit too: 10^18 fits in a signed 64-bit integer but 10^19 does
// not, so a larger limit would overflow make_powers.
constexpr int kMaxDigits = 18;  // the widest number the forms exchange: 14 integer, 4 decimal

constexpr std::array<std::int64_t, kMaxDigits + 1> make_powers()
{
    std::array<std::int64_t, kMaxDigits + 1> p{};
    p[0] = 1;
    for (int i = 1; i <= kMaxDigits; ++i)
        p[static_cast<std::size_t>(i)] = p[static_cast<std::size_t>(i - 1)] * 10;
    return p;
}

constexpr auto kPow10 = make_powers();

bool is_digit_symbol(char c)
{
    return c == 'Z' || c == 'z' || c == '9';
}

// A picture spelled out one character per printed position ("9(06)" becomes "999999").
struct Picture {
    std::string positions;
    int digits = 0;
    // Already included in digits: "ZZ9,99" gives digits 5 and decimals 2, which leaves 3 for the
    // integer part.
    int decimals = 0;
    bool has_nine = false;
    bool has_blank = false;  // a "B" position
};

// Callers put no return or break after this call; they rely on the throw to abandon the picture.
[[noreturn]] void bad_picture(std::string_view picture, const char* why)
{
    throw std::invalid_argument("edit picture \"" + std::string(picture) + "\": " + why);
}

Picture read_picture(std::string_view picture)
{
    Picture p;
    bool after_comma = false;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const char c = picture[i];
        std::size_t count = 1;
        if (i + 1 < picture.size() && picture[i + 1] == '(') {
            if (!is_digit_symbol(c))
                bad_picture(picture, "a repeat count follows a digit symbol only");
            std::size_t j = i + 2;
            count = 0;
            // Stopping once count passes 18 keeps it small however long the input is. "9(19)" goes
            // on to fail the digit total below, while "9(190)" stops at 19 with a 0 where the
            // parenthesis should be.
            while (j < picture.size() && picture[j] >= '0' && picture[j] <= '9' && count <= kMaxDigits)
                count = count * 10 + static_cast<std::size_t>(picture[j++] - '0');
            if (j >= picture.size() || picture[j] != ')' || count == 0 || j == i + 2)
                bad_picture(picture, "bad repeat count");
            // Leaves i on the closing parenthesis, which the loop's own increment then passes.
            i = j;
        }
        switch (c) {
        case 'Z':
        case 'z':
        case '9':
            p.digits += static_cast<int>(count);
            if (after_comma)
                p.decimals += static_cast<int>(count);
            if (c == '9')
                p.has_nine = true;
            break;
        case ',':
            if (after_comma)
                bad_picture(picture, "more than one decimal comma");
            after_comma = true;
            break;
        case '.':
        case '/':
            if (after_comma)
                bad_picture(picture, "separator after the decimal comma");
            break;
        case 'B':
            // a blank inserted between digits (the CPF's "999.999.999B99")
            if (after_comma)
                bad_picture(picture, "separator after the decimal comma");
            p.has_blank = true;
            break;
        default:
            bad_picture(picture, "unknown character");
        }
        // Keeps digits a valid index into kPow10.
        if (p.digits > kMaxDigits)
            bad_picture(picture, "more than 18 digits");
        p.positions.append(count, c);
    }
    if (p.digits == 0)
        bad_picture(picture, "no digit position");
    return p;
}

}  // namespace

int picture_decimals(std::string_view picture)
{
    return read_picture(picture).decimals;
}

int picture_digits(std::string_view picture)
{
    return read_picture(picture).digits;
}

// The result has one character per expanded position, whatever the value. With "ZZ9,99", 1234
// gives " 12,34" and 5 gives "  0,05".
std::string edit(std::string_view picture, std::int64_t value)
{
    const Picture p = read_picture(picture);
    const std::size_t width = p.positions.size();
    // Never the low digits of a value that does not fit: the field shows it cannot.
    if (value < 0 || value >= kPow10[static_cast<std::size_t>(p.digits)])
        return std::string(width, '*');
    // With no "9" nothing stops the suppression: zero is all blanks, comma included.
    if (value == 0 && !p.has_nine)
        return std::string(width, ' ');

    std::string digits(static_cast<std::size_t>(p.digits), '0');
    // Fills from the right and leaves the leading zeros in place; the range check above ensures
    // that i cannot run below 0.
    for (std::int64_t v = value, i = p.digits - 1; v > 0; v /= 10, --i)
        digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + v % 10);

    std::string out;
    out.reserve(width);
    std::size_t next = 0;
    bool suppressing = true;  // still inside the leading zeros
    bool after_comma = false;
    for (const char c : p.positions) {
        switch (c) {
        case 'Z':
        case 'z': {
            const char d = digits[next++];
            if (suppressing && d == '0' && !after_comma) {
                out += ' ';
            } else {
                out += d;
                suppressing = false;
            }
            break;
        }
        case '9':
            out += digits[next++];
            suppressing = false;
            break;
        case ',':
            out += ',';
            suppressing = false;
            after_comma = true;
            break;
        case 'B':
            out += ' ';
            break;
        default:  // '.' or '/'
            // A separator among suppressed zeros is blanked with them: "ZZZ.ZZ9" prints 12 as five
            // blanks and "12".
            out += suppressing ? ' ' : c;
            break;
        }
    }
    return out;
}

// Differs from edit when the picture has a "9": zero under "ZZ9,99" becomes six blanks instead of
// "  0,00". A value that does not fit still shows asterisks.
std::string edit_blank_when_zero(std::string_view picture, std::int64_t value)
{
    std::string out = edit(picture, value);
    if (value == 0)
        out.assign(out.size(), ' ');
    return out;
}

// Empty or all-blank text reads as zero, matching the blanks printed for it. On failure value is
// left untouched.
bool parse_edited(std::string_view picture, std::string_view text, std::int64_t& value)
{
    const Picture p = read_picture(picture);
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && text[first] == ' ')
        ++first;
    while (last > first && text[last - 1] == ' ')
        --last;
    text = text.substr(first, last - first);

    std::int64_t v = 0;
    int integer_digits = 0;
    int decimal_digits = 0;
    bool after_comma = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            int& count = after_comma ? decimal_digits : integer_digits;
            ++count;
            // Leading zeros count as well, so "0012" fails against "ZZ9". The bound also keeps v
            // below 10^18.
            if (integer_digits > p.digits - p.decimals || decimal_digits > p.decimals)
                return false;
            v = v * 10 + (c - '0');
        } else if (c == ',' && !after_comma && p.decimals > 0) {
            after_comma = true;
        } else if ((c == '.' || c == '/' || (c == ' ' && p.has_blank)) && !after_comma) {
            // separators carry no value
        } else {
            return false;  // blanks inside the number, a sign, a second comma, "1,5.2" ...
        }
    }
    // Rejects text made of punctuation alone, such as ",".
    if (!text.empty() && integer_digits + decimal_digits == 0)
        return false;
    // Scales up for decimals left out: "12,5" under "ZZ9,99" has v = 125 and one decimal digit, so
    // it becomes 1250.
    value = v * kPow10[static_cast<std::size_t>(p.decimals - decimal_digits)];
    return true;
}

}  // namespace zelta
