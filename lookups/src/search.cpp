/*
 * Prepares both sides of the lookups' text search: the typed fragment becomes record bytes, and
 * stored text is put into capitals byte by byte.
 */
#include "search.h"

#include "zelta/fields.h"
#include "zelta/ui/text.h"

namespace lookups {

std::optional<std::string> search_fragment(const QString& typed)
{
    std::string bytes;
    if (!zelta::ui::try_to_record(typed.left(static_cast<qsizetype>(kFragmentLength)), bytes))
        return std::nullopt;
    return std::string(zelta::rtrim(bytes));
}

std::string upper_cp1252(std::string_view cp1252)
{
    std::string out(cp1252);
    for (char& ch : out) {
        const auto c = static_cast<unsigned char>(ch);
        // 0xF7 is the division sign inside the letter range; without the exception it would turn
        // into 0xD7, the multiplication sign.
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            ch = static_cast<char>(c - 0x20);
        else if (c == 0x9A || c == 0x9C || c == 0x9E)  // š œ ž
            ch = static_cast<char>(c - 0x10);
        else if (c == 0xFF)  // ÿ
            ch = static_cast<char>(0x9F);
    }
    return out;
}

}  // namespace lookups
