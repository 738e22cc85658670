#pragma once
// Edit pictures: "zz.zz9,99", "Z.ZZZ.ZZ9,99", "99/99/9999", "ZZZZZ9" ...
// Z or z: a digit, blank while it is a leading zero; 9: a digit always shown;
// ".": thousands point, "/": inserted as is (both blank inside the suppressed leading zeros);
// ",": decimal comma. The digits after the comma are the value's implied decimals.
#include <cstdint>
#include <string>
#include <string_view>

namespace zelta {

// `value` is the scaled integer (centavos for two decimals, ten-thousandths for "ZZ9,9999").
// A value wider than the picture, or a negative one, gives the whole field as "*".
// An unknown character in the picture is a programming error (std::invalid_argument).
std::string edit(std::string_view picture, std::int64_t value);

// Reads a text shown through `picture` back into its scaled value: digits are taken in
// order, "." and "/" ignored, the decimals counted from ",". False when the text holds
// anything else or more digits than the picture.
bool parse_edited(std::string_view picture, std::string_view text, std::int64_t& value);

// Number of decimals implied by a picture (digits after ",").
int picture_decimals(std::string_view picture);
// Number of digit positions of a picture.
int picture_digits(std::string_view picture);

}  // namespace zelta
