// The two settings writers of the print-settings and PDF-settings forms.
#include "private_file.h"
#include "zelta/cp1252.h"
#include "zelta/fields.h"
#include "zelta/folders.h"
#include "zelta/print/pdf_settings.h"
#include "zelta/print/print_settings.h"
#include "zelta/shared_records.h"

#include <algorithm>

namespace zelta::print {

namespace {

// The characters before the first two blanks side by side; the whole field when there are none.
std::string up_to_double_blank(std::string_view field)
{
    // "Courier New   " gives "Courier New": a single blank inside the text stays. A field that
    // begins with two blanks gives an empty string.
    const std::size_t at = field.find("  ");
    return std::string(at == std::string_view::npos ? field : field.substr(0, at));
}

// The characters before the first blank; the whole field when there is none.
std::string up_to_blank(std::string_view field)
{
    const std::size_t at = field.find(' ');
    return std::string(at == std::string_view::npos ? field : field.substr(0, at));
}

bool all_blank(std::string_view s)
{
    // An empty string also counts as blank, so it receives a default too.
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

// One record of a line file: the text, blanks up to the record's width, a line end.
std::string record(std::string_view text, std::size_t width)
{
    // Longer text is cut at the width. In an 80-column record a quoted value has room for 65
    // characters, after 14 columns of key and opening mark and before the closing mark.
    std::string r(text.substr(0, width));
    r.resize(width, ' ');
    r += '\n';
    return r;
}

bool has_control(std::string_view s)
{
    // Without the cast, a cp1252 letter such as 0xE7 would be -25 where char is signed and would
    // count as a control character.
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// One status for the whole process, shared by the writer, the query and the reset. It starts as a
// failure, so asking before any write does not answer success.
Status& settings_status()
{
    static Status s = Status::fail(Code::SetupFormFailed, "FORMPRT.PRT não gravado");
    return s;
}

Status& pdf_status()
{
    static Status s = Status::fail(Code::SetupFormFailed, "pdf995.ini não gravado");
    return s;
}

// Storing and returning the same status keeps a writer's answer and the later last_..._status call
// in agreement.
Status keep(Status& slot, Status s)
{
    slot = s;
    return s;
}

// This is text for pdf995.ini only. Files are opened through zelta::folders, and pdf_output_file
// turns this prefix back into that folder.
constexpr std::string_view kWorkFolder = "C:\\NorvexTecnologias\\Temp";

}  // namespace

// ---------------------------------------------------------------------------------- FORMPRT.PRT

void apply_print_defaults(LFormularios& r)
{
    // Only blank fields are filled, each with a code that parse_print_settings accepts; values
    // already given stay, even if the parser would refuse them.
    if (all_blank(r.prtform()))
        r.set_prtform("PO");
    if (all_blank(r.formkind()))
        r.set_formkind("C");
    if (all_blank(r.formsize()))
        r.set_formsize("A4");
    if (all_blank(r.prtdialg()))
        r.set_prtdialg("Y");
    if (all_blank(r.setprtdialog()))
        r.set_setprtdialog("3");
    if (all_blank(r.preview()))
        r.set_preview("3");
    if (all_blank(r.fontface()))
        r.set_fontface("Courier New");
}

std::string print_settings_bytes(const LFormularios& r)
{
    constexpr std::size_t w = 80;
    std::string out;
    // This must stay equal to the reader's kBanner, or the whole file is refused.
    out += record("* Norvex Tecnologias Ltda *", w);
    // The blanks are part of the format: the key fills 13 columns, so the mark or blank falls at
    // column 13 and the value at 14, where the reader looks.
    out += record("PRTID        \"" + up_to_double_blank(r.title()) + "\"", w);
    // Only a flag of exactly one blank leaves the line out; the reader treats PRTDRV as optional.
    if (r.pdf_flag() != " ")
        out += record("PRTDRV       \"PDF995\"", w);
    out += record("PRTFORM      \"" + r.prtform() + "\"", w);
    out += record("FORMKIND      " + r.formkind(), w);
    out += record("FORMSIZE      " + r.formsize(), w);
    out += record("PRTDIALG      " + r.prtdialg(), w);
    out += record("SETPRTDIALOG  " + r.setprtdialog(), w);
    out += record("PREVIEW       " + r.preview(), w);
    out += record("FONTFACE     \"" + up_to_double_blank(r.fontface()) + "\"", w);
    return out;
}

Status write_print_settings()
{
    LFormularios request = LFormularios::instance();
    apply_print_defaults(request);
    std::string error;
    if (!zelta::folders::ensure_work_folder(&error))
        return keep(settings_status(), Status::fail(Code::SettingsWriteFailed, error));
    const auto path = print_settings_path();
    // The old file goes first, so if the write below fails no earlier settings remain to be read
    // as this request's.
    if (!detail::remove_if_present(path, &error))
        return keep(settings_status(), Status::fail(Code::SettingsWriteFailed, error));
    if (!detail::replace_file(path, print_settings_bytes(request), &error))
        return keep(settings_status(), Status::fail(Code::SettingsWriteFailed, error));
    return keep(settings_status(), Status::success());
}

Status last_print_settings_status() { return settings_status(); }

void reset_print_settings_status()
{
    // Same failure as the initial one. print_setup_call resets before opening the form, to tell a
    // form that wrote nothing from one that wrote.
    settings_status() = Status::fail(Code::SetupFormFailed, "FORMPRT.PRT não gravado");
}

// ---------------------------------------------------------------------------------- pdf995.ini

std::filesystem::path pdf_settings_path() { return zelta::folders::work_file("pdf995.ini"); }

Status check_pdf_request(const LDadosPdf& r)
{
    // The check cuts the name just as pdf_settings_bytes does, so what is tested is what gets
    // written. The two must change together.
    const std::string name = up_to_blank(r.file_name());
    // A separator, a colon or ".." could lead out of the work folder. The test for ".." is plain
    // text, so "nota..pdf" is refused too.
    if (name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos ||
        has_control(name))
        return Status::fail(Code::RequestRefused, "nome de arquivo \"" + zelta::from_cp1252(name) + "\"");
    // A line break here would end the record early and let the rest of the subject stand as a
    // setting of its own.
    if (has_control(up_to_double_blank(r.subject())))
        return Status::fail(Code::RequestRefused, "assunto com quebra de linha");
    if (has_control(r.recipient()))
        return Status::fail(Code::RequestRefused, "destinatário com quebra de linha");
    return Status::success();
}

std::string pdf_settings_bytes(const LDadosPdf& r)
{
    constexpr std::size_t w = 150;
    const std::string work(kWorkFolder);
    // The request supplies only the output name, the subject and the recipient, which fills both
    // the address and the name line.
    const std::string lines[] = {
        "[Parameters]",
        "Install=1",
        "Quiet=0",
        "Use GPL Ghostcript=1",
        "Document Name=1",
        "User File=" + work + "\\Arquivo.pdf",
        "Initial Dir=" + work,
        "Launch=" + work + "\\Arquivo.pdf",
        "Stationery File=Stationery",
        "Size=a4       8.3   11.7",
        "Output File=" + work + "\\" + up_to_blank(r.file_name()),
        "Autolaunch=0",
        "Email=1",
        "FixedDir=",
        "Combine Documents=0",
        "Combine Last=1",
        "Annotation Title=",
        "Rotate Pages=0",
        "Edit Rotate Pages=0",
        "Rotation Degrees=180",
        "Output Folder=" + work,
        "",
        "Email Subject=" + up_to_double_blank(r.subject()),
        "Email Recipient Address=" + r.recipient(),
        "Email Recipient Name=" + r.recipient(),
        "Email text=",
        "",
        "",
        "Combine Last Preference=1",
    };
    std::string out;
    for (const auto& l : lines)
        out += record(l, w);
    return out;
}

Status write_pdf_settings()
{
    const LDadosPdf request = LDadosPdf::instance();
    std::string error;
    if (!zelta::folders::ensure_work_folder(&error))
        return keep(pdf_status(), Status::fail(Code::PdfSettingsWriteFailed, error));
    const auto path = pdf_settings_path();
    if (!detail::remove_if_present(path, &error))
        return keep(pdf_status(), Status::fail(Code::PdfSettingsWriteFailed, error));
    // The check comes after the removal, so a refused request leaves no earlier ini behind, and
    // before the write, so its values never reach the disk.
    if (Status refused = check_pdf_request(request); !refused.ok())
        return keep(pdf_status(), refused);
    if (!detail::replace_file(path, pdf_settings_bytes(request), &error))
        return keep(pdf_status(), Status::fail(Code::PdfSettingsWriteFailed, error));
    return keep(pdf_status(), Status::success());
}

Status last_pdf_settings_status() { return pdf_status(); }

void reset_pdf_settings_status() { pdf_status() = Status::fail(Code::SetupFormFailed, "pdf995.ini não gravado"); }

// The first line that starts with the key decides, and later ones are not looked at. `out` is set
// only on success.
Status pdf_output_file(std::string_view ini, std::filesystem::path& out)
{
    const std::string key = "Output File=";
    std::size_t start = 0;
    while (start <= ini.size()) {
        std::size_t end = ini.find('\n', start);
        if (end == std::string_view::npos)
            end = ini.size();
        std::string_view line = ini.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = zelta::rtrim(line);
        // substr stops at the end of a short line, so a line under 12 characters simply fails to
        // match.
        if (line.substr(0, key.size()) == key) {
            const std::string_view path = line.substr(key.size());
            // The closing backslash matters: without it a path in a folder named Temp2 would pass
            // as one in Temp. With it, "C:\NorvexTecnologias\Temp\nota.pdf" leaves "nota.pdf".
            const std::string prefix = std::string(kWorkFolder) + "\\";
            if (path.size() < prefix.size() || path.substr(0, prefix.size()) != prefix)
                return Status::fail(Code::PdfSettingsInvalid,
                                    "Output File fora da pasta de trabalho: " + zelta::from_cp1252(path));
            const std::string name(path.substr(prefix.size()));
            if (name.empty())
                return Status::fail(Code::PdfSettingsInvalid, "Output File sem nome de arquivo");
            // The name comes from a file on disk, so the writer's rules are applied again. A lone
            // "." is refused as well, because it means the folder itself.
            if (name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos ||
                has_control(name) || name == ".")
                return Status::fail(Code::PdfSettingsInvalid, "Output File \"" + zelta::from_cp1252(name) + "\"");
            out = zelta::folders::work_folder() / zelta::from_cp1252(name);
            return Status::success();
        }
        // The last line had no line end, so there is nothing after it. Empty input also leaves
        // here, after one empty line, and is answered as a missing key.
        if (end == ini.size())
            break;
        start = end + 1;
    }
    return Status::fail(Code::PdfSettingsInvalid, "falta Output File");
}

Status read_pdf_output_file(std::filesystem::path& out)
{
    std::string bytes, error;
    switch (detail::read_file_nofollow(pdf_settings_path(), 64 * 1024, bytes, &error)) {
    case detail::ReadResult::Ok:
        return pdf_output_file(bytes, out);
    case detail::ReadResult::Missing:
        return Status::fail(Code::PdfSettingsMissing);
    // Unlike the print settings, a file that can't be read shares its code with one whose content
    // is wrong; the detail tells them apart.
    default:
        return Status::fail(Code::PdfSettingsInvalid, error);
    }
}

}  // namespace zelta::print
