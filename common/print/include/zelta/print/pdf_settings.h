#pragma once
// The PDF driver's settings file pdf995.ini: written by the PDF-settings form from the caller's
// L-DADOS-PDF, read by a print job whose settings select the PDF driver (PRTDRV) to find the
// file the PDF goes to ("Output File=", a name in the work folder).
#include "zelta/print/status.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace zelta {
class LDadosPdf;
}

namespace zelta::print {

// Where the file lies: pdf995.ini in the work folder.
std::filesystem::path pdf_settings_path();

// WRITE-PDF-SETTINGS over the process-wide L-DADOS-PDF: the 29 lines of 150 characters.
// The values go into a file that another program reads, so a request is refused (RequestRefused,
// nothing written) when the file name, as written (up to its first blank), holds a path
// separator ("/", "\", ":"), "..", or a control character (a line break above all), or when the
// written subject or the recipient holds a control character. The earlier file is removed
// first, so a refused or failed write leaves no settings behind. The outcome is also kept for
// last_pdf_settings_status().
Status write_pdf_settings();

// The refusal check alone; Ok when the request may be written.
Status check_pdf_request(const LDadosPdf& request);
// The file's bytes for a request: 29 records of 150 characters, each ended by "\n".
std::string pdf_settings_bytes(const LDadosPdf& request);

Status last_pdf_settings_status();
void reset_pdf_settings_status();

// The PDF file named by pdf995.ini's "Output File=" line, mapped from
// "C:\NorvexTecnologias\Temp\<name>" to <work folder>/<name>. Refused (PdfSettingsInvalid) when
// the line is missing, names another folder, or the name is empty or not a plain file name.
Status pdf_output_file(std::string_view ini_bytes, std::filesystem::path& out);
// Reads pdf995.ini (without following a link) and answers as pdf_output_file.
Status read_pdf_output_file(std::filesystem::path& out);

}  // namespace zelta::print
