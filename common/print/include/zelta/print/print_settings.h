#pragma once
// The print settings file FORMPRT.PRT of the work folder: written by the print-settings form
// from the caller's L-FORMULARIOS just before a job, read by the job when it opens.
//
// What each line means for the renderer (docs/overlays.md says the same):
//   PRTID         title of the job: the PDF title, the printer's document name, the preview caption
//   PRTDRV        "PDF995": the job is written as a PDF to the file that pdf995.ini names, with
//                 no dialog; any other driver name is refused
//   PRTFORM       "PO" portrait, "LA" landscape
//   FORMKIND      "C": the overlay is drawn whole (texts, lines, boxes and fields) on blank paper
//   FORMSIZE      paper: "A4", "A3", "A5", "LETTER" or "LEGAL"
//   PRTDIALG      "Y": the print dialog is shown before printing on a printer; "N": the default
//                 printer is used without a dialog
//   SETPRTDIALOG  one character; the printer set-up is reached through the print dialog and the
//                 preview's page set-up, so the code has no further effect
//   PREVIEW       "3": the job opens in the print preview, from which the operator prints on any
//                 installed printer or saves a PDF; "1": no preview, straight to the printer
//   FONTFACE      family of every overlay font that names none; a family that is not installed
//                 ("Courier New" on Linux) falls back to the installed monospace font
// Letter codes are taken without regard to case. Any other value is refused (SettingsInvalid).
#include "zelta/print/status.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace zelta::print {

enum class Orientation { Portrait, Landscape };
enum class PaperSize { A4, A3, A5, Letter, Legal };

struct PrintSettings {
    std::string title;         // PRTID, UTF-8
    bool pdf_driver = false;   // a PRTDRV line was present
    Orientation orientation = Orientation::Portrait;
    PaperSize paper = PaperSize::A4;
    bool print_dialog = true;  // PRTDIALG "Y"
    bool preview = true;       // PREVIEW "3"
    std::string font_face;     // FONTFACE, UTF-8 (may be empty)
};

// The file's place: FORMPRT.PRT in the work folder.
std::filesystem::path print_settings_path();

// Reads the file bytes as the writer makes them (80-character records, one a line).
Status parse_print_settings(std::string_view bytes, PrintSettings& out);

// Reads FORMPRT.PRT from the work folder, without following a link.
Status read_print_settings(PrintSettings& out);

// Paper size and orientation as texts ("A4", "portrait"), for messages and overlays.
const char* paper_name(PaperSize p);
const char* orientation_name(Orientation o);
bool paper_from_name(std::string_view name, PaperSize& out);

}  // namespace zelta::print

namespace zelta {
class LFormularios;
}

namespace zelta::print {

// WRITE-PRINT-SETTINGS over the process-wide L-FORMULARIOS:
//  1. each option field that is wholly blank receives its default, in the record itself
//     (PRTFORM "PO", FORMKIND "C", FORMSIZE "A4", PRTDIALG "Y", SETPRTDIALOG "3", PREVIEW "3",
//     FONTFACE "Courier New");
//  2. FORMPRT.PRT is replaced whole by the lines of print_settings_bytes.
// The earlier file is removed first and the new one written through a temporary file, so a
// failed write leaves no settings behind: a job never prints with an earlier job's settings.
// The outcome is also kept for last_print_settings_status().
Status write_print_settings();

// Step 1 alone.
void apply_print_defaults(LFormularios& request);
// The file's bytes for a request (defaults already applied): nine or ten 80-character records,
// each ended by "\n".
std::string print_settings_bytes(const LFormularios& request);

// The outcome of the latest write_print_settings of this process; SetupFormFailed ("not run")
// after reset_print_settings_status().
Status last_print_settings_status();
void reset_print_settings_status();

}  // namespace zelta::print
