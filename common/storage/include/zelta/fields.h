#pragma once
// Fixed-width record fields: X(n) text and unsigned 9(n) digits with implied decimals.
// Records are byte strings (std::string used as a byte buffer) of their exact length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelta {

// Money is integer centavos; percentages are integer hundredths.
using Centavos = std::int64_t;

// X(n): a Windows-1252 text, filled with blanks on the right.
struct TextField {
    std::size_t offset;
    std::size_t length;
};

// 9(n)V9(d): n = length - decimals integer digits; the value is the scaled integer
// (a 9(5)V99 of "0012345" is 12345 centavos).
struct NumField {
    std::size_t offset;
    std::size_t length;
    int decimals = 0;
};

// The raw bytes of a text field, trailing blanks included.
std::string get_text(std::string_view rec, TextField f);
// The text without its trailing blanks.
std::string get_trimmed(std::string_view rec, TextField f);
// Stores Windows-1252 bytes: cut at the width, blank-filled to it.
void put_text(std::string& rec, TextField f, std::string_view cp1252);

// Reads digits by the low four bits of each byte (a blank reads as 0); a byte whose low
// four bits exceed 9 reads as 9, so a damaged field never yields more than its width holds.
std::int64_t get_number(std::string_view rec, NumField f);
// Stores the value as plain digits. A negative value or one wider than the field is
// refused: returns false and leaves the field unchanged.
bool put_number(std::string& rec, NumField f, std::int64_t value);
// Stores the low-order digits of the magnitude, as the system's moves into a narrower
// field do (123.456.789,12 into 9(8)V99 keeps 23.456.789,12). Only where that is intended.
void put_low_digits(std::string& rec, NumField f, std::int64_t value);
// The largest value the field holds (10^length - 1).
std::int64_t max_value(NumField f);

// Fills `f` with blanks / zeros.
void blank(std::string& rec, TextField f);
void zero(std::string& rec, NumField f);

// Trailing blanks removed (for display and comparison).
std::string_view rtrim(std::string_view s);

}  // namespace zelta
