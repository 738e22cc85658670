// Operation 05: L-TEXT folded in place to capitals without accents.
#include "operations.h"

#include <array>
#include <string>
#include <string_view>

namespace zelta::nvxlib::detail {

namespace {

// Windows-1252 bytes; character n of the first folds to character n of the second.
constexpr std::string_view kFoldFrom =
    "a\xE4\xE3\xE2\xE1\xE0\xC4\xC3\xC2\xC1\xC0"
    "b"
    "c\xE7\xC7"
    "d"
    "e\xEA\xEB\xE9\xE8\xCA\xCB\xC9\xC8"
    "fgh"
    "i\xEF\xED\xEC\xEE\xCF\xCD\xCC\xCE"
    "jklm"
    "n\xF1\xD1"
    "o\xF6\xF5\xF4\xF3\xF2\xD6\xD5\xD4\xD3\xD2"
    "pqrst"
    "u\xFC\xFB\xFA\xF9\xDC\xDB\xDA\xD9"
    "vwxyz";
constexpr std::string_view kFoldTo =
    "AAAAAAAAAAABCCCDEEEEEEEEEFGHIIIIIIIIIJKLMNNNOOOOOOOOOOOPQRSTUUUUUUUUUVWXYZ";
static_assert(kFoldFrom.size() == 74 && kFoldTo.size() == 74);

}  // namespace

void fold_text(LLink link)
{
    std::array<char, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[static_cast<std::size_t>(i)] = static_cast<char>(i);
    for (std::size_t n = 0; n < kFoldFrom.size(); ++n)
        table[static_cast<unsigned char>(kFoldFrom[n])] = kFoldTo[n];

    std::string text = link.text();
    for (char& c : text)
        c = table[static_cast<unsigned char>(c)];
    link.set_text(text);
}

}  // namespace zelta::nvxlib::detail
