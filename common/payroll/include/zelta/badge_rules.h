#pragma once
// What a badge carries that needs no screen: the employee's name broken into the three name
// lines of the vertical badge, the CPF as badges print it, the photo's name, and the name as
// the missing-photo message shows it. Texts are Windows-1252 bytes, as in the records.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelta {

constexpr std::size_t kBadgeNameLine = 23;   // DV-LINHA1 .. DV-LINHA3
constexpr int kBadgeNameLines = 3;
constexpr int kBadgeNameWords = 10;          // words past the tenth are not placed

// SPLIT-NAME-WORDS: the words of `nomefun` (runs of non-blank characters; only the first ten
// count) laid into lines of 23 characters. A line takes words, one blank between them, while
// each word with one blank after it fits within 23: a line's text is at most 22 characters, or
// one word of exactly 23. A word that starts a line always stays on it, so a first word of 23
// stays on line 1; a word longer than a line is cut at 23 and has the line to itself. Each line
// is blank-filled to 23; words that would need a fourth line are not placed.
std::array<std::string, kBadgeNameLines> split_name_lines(std::string_view nomefun);

// BADGE-CPF: the eleven digits of NUMECPF as 999.999.999.99 (no hyphen); 0 gives
// "000.000.000.00". A value wider than eleven digits gives the overflow mark.
std::string badge_cpf(std::int64_t numecpf);

// BADGE-PHOTO-PATH: "\NorvexTecnologias\ZELTA\Fotos\" + the code as six digits + ".bmp".
std::string badge_photo_path(std::int64_t codifun);

// NOMEFUN up to its first pair of blanks (the whole 45 characters when it has none), as the
// missing-photo message names the employee.
std::string name_before_double_blank(std::string_view nomefun);

}  // namespace zelta
