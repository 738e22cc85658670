/*
 * Prepares the text of an employee badge: it wraps the name into fixed-width lines, edits the CPF,
 * builds the photo's path and cuts a name at its first double blank. The functions work from their
 * arguments and keep no state between calls.
 */
#include "zelta/badge_rules.h"

#include "zelta/folders.h"
#include "zelta/picture.h"

#include <vector>

namespace zelta {

std::array<std::string, kBadgeNameLines> split_name_lines(std::string_view nomefun)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < nomefun.size() && static_cast<int>(words.size()) < kBadgeNameWords) {
        while (i < nomefun.size() && nomefun[i] == ' ')
            ++i;
        const std::size_t start = i;
        while (i < nomefun.size() && nomefun[i] != ' ')
            ++i;
        if (i > start)
            words.push_back(nomefun.substr(start, i - start));
    }

    std::array<std::string, kBadgeNameLines> lines;
    int line = 0;
    std::size_t used = 0;  // the line's words, each counted with one blank after it
    for (std::string_view word : words) {
        // A word longer than a line is cut, not carried over, so no line can outgrow the width the
        // resize below pads to.
        word = word.substr(0, kBadgeNameLine);
        // The blank after the last word counts too, so a word that would end exactly at the right
        // edge starts a new line.
        if (used > 0 && used + word.size() + 1 > kBadgeNameLine) {
            ++line;
            used = 0;
        }
        if (line >= kBadgeNameLines)
            break;
        if (used > 0)
            lines[line] += ' ';
        lines[line] += word;
        used += word.size() + 1;
    }
    for (auto& l : lines)
        l.resize(kBadgeNameLine, ' ');
    return lines;
}

std::string badge_cpf(std::int64_t numecpf) { return edit("999.999.999.99", numecpf); }

std::string badge_photo_path(std::int64_t codifun)
{
    return "\\NorvexTecnologias\\ZELTA\\Fotos\\" + folders::photo_name(codifun);
}

std::string name_before_double_blank(std::string_view nomefun)
{
    const std::size_t pair = nomefun.find("  ");
    return std::string(pair == std::string_view::npos ? nomefun : nomefun.substr(0, pair));
}

}  // namespace zelta
