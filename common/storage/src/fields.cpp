/*
 * Reads and writes fixed-width text and decimal digits in place inside a record string. Functions
 * that take a record check the field's bounds first, so a misfit throws before any byte changes.
 * Writes replace exactly the field's length, leaving the record's size and the neighbouring fields
 * as they were.
 */
#include "zelta/fields.h"

#include <cassert>
#include <stdexcept>

namespace zelta {

namespace {

void check(std::string_view rec, std::size_t off, std::size_t len)
{
    // The second test catches a sum that wrapped past zero and would pass the first.
    if (off + len > rec.size() || off + len < off)
        throw std::out_of_range("field outside its record");
}

}  // namespace

std::string get_text(std::string_view rec, TextField f)
{
    check(rec, f.offset, f.length);
    return std::string(rec.substr(f.offset, f.length));
}

std::string_view rtrim(std::string_view s)
{
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ')
        --n;
    return s.substr(0, n);
}

std::string get_trimmed(std::string_view rec, TextField f)
{
    check(rec, f.offset, f.length);
    return std::string(rtrim(rec.substr(f.offset, f.length)));
}

void put_text(std::string& rec, TextField f, std::string_view cp1252)
{
    check(rec, f.offset, f.length);
    const std::size_t n = std::min(cp1252.size(), f.length);
    rec.replace(f.offset, n, cp1252.substr(0, n));
    // Blanks the rest, so no tail of a longer earlier text survives.
    if (n < f.length)
        rec.replace(f.offset + n, f.length - n, f.length - n, ' ');
}

std::int64_t max_value(NumField f)
{
    if (f.length > 18)
        throw std::invalid_argument("numeric field wider than 18 digits");
    std::int64_t m = 1;
    for (std::size_t i = 0; i < f.length; ++i)
        m *= 10;
    return m - 1;
}

std::int64_t get_number(std::string_view rec, NumField f)
{
    check(rec, f.offset, f.length);
    // Called only for its throw: up to 18 digits, v cannot overflow.
    max_value(f);
    std::int64_t v = 0;
    for (std::size_t i = 0; i < f.length; ++i) {
        // The low four bits count, whatever the byte: a space gives 0, 'A' (0x41) gives 1, ':'
        // (0x3A) gives 10, held to 9.
        int d = static_cast<unsigned char>(rec[f.offset + i]) & 0x0F;
        if (d > 9)
            d = 9;
        v = v * 10 + d;
    }
    return v;
}

namespace {

void store_digits(std::string& rec, NumField f, std::uint64_t v)
{
    // Fills from the right and drops higher digits: 1234 in three places leaves "234".
    for (std::size_t i = f.length; i-- > 0;) {
        rec[f.offset + i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
}

}  // namespace

bool put_number(std::string& rec, NumField f, std::int64_t value)
{
    check(rec, f.offset, f.length);
    if (value < 0 || value > max_value(f))
        return false;
    store_digits(rec, f, static_cast<std::uint64_t>(value));
    return true;
}

void put_low_digits(std::string& rec, NumField f, std::int64_t value)
{
    check(rec, f.offset, f.length);
    max_value(f);
    // Negated as unsigned, since the lowest int64 has no positive counterpart; the sign is lost.
    std::uint64_t mag = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    store_digits(rec, f, mag);
}

void blank(std::string& rec, TextField f)
{
    check(rec, f.offset, f.length);
    rec.replace(f.offset, f.length, f.length, ' ');
}

void zero(std::string& rec, NumField f)
{
    check(rec, f.offset, f.length);
    rec.replace(f.offset, f.length, f.length, '0');
}

}  // namespace zelta
