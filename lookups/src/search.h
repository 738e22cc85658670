#pragma once
// The text search of the employee and pay-code lookups: the fragment as typed, the stored text
// in capitals, and a byte-for-byte search of the one in the other.
#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace lookups {

// The longest fragment the search field holds.
constexpr std::size_t kFragmentLength = 20;

// The fragment to search for: the first 20 characters of the field's text as record bytes
// (Windows-1252), trailing blanks cut; leading and inner blanks stay. Empty when the field is
// blank (every entry is listed then). The fragment itself is never put into capitals. Nothing
// when the text holds a character without a Windows-1252 byte: no record can hold it.
std::optional<std::string> search_fragment(const QString& typed);

// The text in capitals as Windows does it in code page 1252: a-z and the accented small letters
// (à..þ, š, œ, ž, ÿ) become their capitals; ß, µ and every other byte stay as they are.
std::string upper_cp1252(std::string_view cp1252);

// True when `fragment` occurs as a whole, byte for byte, within `text`.
inline bool holds(std::string_view text, std::string_view fragment)
{
    return text.find(fragment) != std::string_view::npos;
}

}  // namespace lookups
