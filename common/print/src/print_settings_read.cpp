/*
 * Reads FORMPRT.PRT into a PrintSettings and refuses a file that departs from its fixed-column
 * layout. read_print_settings loads the bytes and passes them to parse_print_settings, which cuts
 * them into lines, splits each line at column 13 into a key and a value, and turns the value into
 * a setting. The caller's object is assigned only after the last check, so a failure leaves it as
 * it was. The path function here also serves the code that removes and writes the file.
 */
#include "zelta/print/print_settings.h"

#include "private_file.h"
#include "zelta/cp1252.h"
#include "zelta/fields.h"
#include "zelta/folders.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace zelta::print {

namespace {

constexpr std::string_view kBanner = "* Norvex Tecnologias Ltda *";
// The writer's full set of ten records, 81 bytes each, comes to 810 bytes, far below this limit.
constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

std::string upper(std::string_view s)
{
    std::string u(s);
    for (char& c : u)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// The views point into `bytes`, which must outlive them. "a\r\nb\n" gives "a" and "b": the final
// line end adds no empty line, and a last line without one is still kept. Empty input gives no
// lines.
std::vector<std::string_view> split_lines(std::string_view bytes)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

Status invalid(std::string detail) { return Status::fail(Code::SettingsInvalid, std::move(detail)); }

}  // namespace

std::filesystem::path print_settings_path() { return zelta::folders::work_file("FORMPRT.PRT"); }

const char* paper_name(PaperSize p)
{
    switch (p) {
    case PaperSize::A4: return "A4";
    case PaperSize::A3: return "A3";
    case PaperSize::A5: return "A5";
    case PaperSize::Letter: return "LETTER";
    case PaperSize::Legal: return "LEGAL";
    }
    // Reached only by a value outside the enumerators.
    return "A4";
}

const char* orientation_name(Orientation o) { return o == Orientation::Portrait ? "portrait" : "landscape"; }

bool paper_from_name(std::string_view name, PaperSize& out)
{
    const std::string u = upper(name);
    // A paper size added to the enum must be added here too, or its name is never recognised.
    // `out` changes only on a match.
    for (PaperSize p : {PaperSize::A4, PaperSize::A3, PaperSize::A5, PaperSize::Letter, PaperSize::Legal}) {
        if (u == paper_name(p)) {
            out = p;
            return true;
        }
    }
    return false;
}

Status parse_print_settings(std::string_view bytes, PrintSettings& out)
{
    const auto lines = split_lines(bytes);
    // The records are padded with blanks, so the banner is compared without them.
    if (lines.empty() || zelta::rtrim(lines[0]) != kBanner)
        return invalid("primeira linha");

    PrintSettings s;
    // Every line but PRTDRV must be there once.
    const char* required[] = {"PRTID", "PRTFORM", "FORMKIND", "FORMSIZE", "PRTDIALG", "SETPRTDIALOG", "PREVIEW",
                              "FONTFACE"};
    std::vector<std::string> seen;

    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (zelta::rtrim(line).empty())
            continue;
        // Columns 0 to 12 hold the key, column 13 a quotation mark or a blank, and the value
        // starts at 14. Shorter lines are refused, which keeps line[13] and substr(14) in range.
        if (line.size() < 14)
            return invalid("linha " + std::to_string(i + 1));
        const std::string key(zelta::rtrim(line.substr(0, 13)));
        std::string value;
        if (line[13] == '"') {
            // The value may hold quotation marks of its own: the one that ends the line closes
            // it. A line whose last mark has text after it was never closed.
            const std::string_view closed = zelta::rtrim(line);
            // For FONTFACE "Courier New" the closing mark is at 25, so 11 characters are taken
            // from 14. With only the opening mark, close is 13 and the line is refused.
            const std::size_t close = closed.size() - 1;
            if (close < 14 || closed[close] != '"')
                return invalid(key + " sem aspas finais");
            value = std::string(line.substr(14, close - 14));
        } else if (line[13] == ' ') {
            value = std::string(zelta::rtrim(line.substr(14)));
        } else {
            return invalid("linha " + std::to_string(i + 1));
        }
        // PRTDRV is recorded as well, so the optional line may not appear twice either.
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            return invalid(key + " repetido");
        seen.push_back(key);

        // Codes match in either case, so "po" is portrait; the title and font use `value` and keep
        // their case.
        const std::string code = upper(value);
        if (key == "PRTID") {
            s.title = zelta::from_cp1252(value);
        } else if (key == "PRTDRV") {
            if (code != "PDF995")
                return invalid("PRTDRV " + zelta::from_cp1252(value));
            s.pdf_driver = true;
        } else if (key == "PRTFORM") {
            if (code == "PO")
                s.orientation = Orientation::Portrait;
            else if (code == "LA")
                s.orientation = Orientation::Landscape;
            else
                return invalid("PRTFORM " + zelta::from_cp1252(value));
        } else if (key == "FORMKIND") {
            // C is the only kind accepted, so there is nothing to store.
            if (code != "C")
                return invalid("FORMKIND " + zelta::from_cp1252(value));
        } else if (key == "FORMSIZE") {
            if (!paper_from_name(code, s.paper))
                return invalid("FORMSIZE " + zelta::from_cp1252(value));
        } else if (key == "PRTDIALG") {
            if (code == "Y")
                s.print_dialog = true;
            else if (code == "N")
                s.print_dialog = false;
            else
                return invalid("PRTDIALG " + zelta::from_cp1252(value));
        } else if (key == "SETPRTDIALOG") {
            // Only the length is checked; the character itself is not kept.
            if (value.size() != 1)
                return invalid("SETPRTDIALOG " + zelta::from_cp1252(value));
        } else if (key == "PREVIEW") {
            if (code == "3")
                s.preview = true;
            else if (code == "1")
                s.preview = false;
            else
                return invalid("PREVIEW " + zelta::from_cp1252(value));
        } else if (key == "FONTFACE") {
            s.font_face = zelta::from_cp1252(value);
        } else {
            return invalid("chave " + zelta::from_cp1252(key));
        }
    }
    // Absence can be told only after the last line, since the keys may come in any order.
    for (const char* k : required)
        if (std::find(seen.begin(), seen.end(), k) == seen.end())
            return invalid(std::string("falta ") + k);
    out = std::move(s);
    return Status::success();
}

Status read_print_settings(PrintSettings& out)
{
    std::string bytes, error;
    switch (detail::read_file_nofollow(print_settings_path(), kMaxSettingsBytes, bytes, &error)) {
    case detail::ReadResult::Ok:
        return parse_print_settings(bytes, out);
    case detail::ReadResult::Missing:
        return Status::fail(Code::SettingsMissing);
    // Every outcome other than Ok and Missing ends here, with the reader's own text as the detail.
    default:
        return Status::fail(Code::SettingsUnreadable, error);
    }
}

}  // namespace zelta::print
