#pragma once
// Edit pictures: "zz.zz9,99", "Z.ZZZ.ZZ9,99", "99/99/9999", "ZZZZZ9" ...
// Z or z: a digit, blank while it is a leading zero; 9: a digit always shown;
// ".": thousands point, "/": inserted as is (both blank inside the suppressed leading zeros);
// "B": a blank always (the CPF's "999.999.999B99"); ",": decimal comma. The digits after the
// comma are the value's implied decimals.
// A digit symbol may carry a repeat count: "9(06)" is "999999". At most 18 digits.
// A picture without a "9" shows zero as all blanks (its comma too).
#include <cstdint>
#include <string>
#include <string_view>

namespace zelta {

// `value` is the scaled integer (centavos for two decimals, ten-thousandths for "ZZ9,9999").
// A value wider than the picture, or a negative one, gives the whole field as "*".
// An unknown character in the picture is a programming error (std::invalid_argument).
std::string edit(std::string_view picture, std::int64_t value);

// The same edit, but all blanks when the value is zero (the fields printed "blank when zero").
std::string edit_blank_when_zero(std::string_view picture, std::int64_t value);

// Reads a text shown through `picture` back into its scaled value: digits are taken in
// order, "." and "/" ignored (and blanks inside the number when the picture has a "B"), the
// decimals counted from ",". Blanks around the number are allowed; an all-blank text reads as
// 0. False (and `value` untouched) when the text holds anything else (a sign, "*", a blank
// inside the number of a picture without "B", a "." or "/" after the comma) or
// more integer or decimal digits than the picture.
bool parse_edited(std::string_view picture, std::string_view text, std::int64_t& value);

// Number of decimals implied by a picture (digits after ",").
int picture_decimals(std::string_view picture);
// Number of digit positions of a picture.
int picture_digits(std::string_view picture);

}  // namespace zelta
