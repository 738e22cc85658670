#pragma once
// The outcome of every print operation. Print failures are values, never exceptions, so that a
// module can show them with ShowMessageBox; nothing is dropped silently.
#include <string>

namespace zelta::print {

enum class Code {
    Ok,
    Cancelled,            // the operator closed the print dialog: nothing printed, not a failure
    SettingsMissing,      // FORMPRT.PRT is not there (or writing it failed, which removes it)
    SettingsUnreadable,   // FORMPRT.PRT could not be read (a link, not a file, an I/O error)
    SettingsInvalid,      // FORMPRT.PRT holds a line or code the renderer does not know
    SettingsWriteFailed,  // FORMPRT.PRT could not be written
    PdfSettingsMissing,   // the PDF driver is selected but pdf995.ini is not there
    PdfSettingsInvalid,   // pdf995.ini names no output file, or one outside the work folder
    PdfSettingsWriteFailed,
    RequestRefused,       // a request value that may not go into a settings file
    SetupFormFailed,      // the print-settings form could not be opened or did not run
    OverlayMissing,       // no overlay file of that name beside the program
    OverlayInvalid,       // the overlay file is not a valid overlay
    AlreadyOpen,          // open on a job that is open
    NotOpen,              // write or close on a job that is not open (closed already)
    UnknownGroup,         // the overlay has no group of that name
    RecordTooShort,       // the record ends before a field of its group
    PictureRefused,       // a picture field names a file outside the photo folder
    PictureMissing,       // the picture file is not in the photo folder
    PictureUnreadable,    // the picture file cannot be read as an image
    NoPrinter,            // no printer to print on
    OutputFailed,         // the printer, PDF or record file could not be written
    OutOfMemory,          // memory ran short while the job was built or sent (a good photo included)
};

struct Status {
    Code code = Code::Ok;
    std::string detail;  // what failed, for the operator and the log (UTF-8)

    bool ok() const { return code == Code::Ok; }
    // The operator's text (Portuguese, at most 120 characters, ending in " !!!").
    std::string text() const;

    static Status success() { return {}; }
    static Status fail(Code c, std::string d = {}) { return Status{c, std::move(d)}; }
};

// The code's name ("OverlayMissing"), for tests and diagnostics.
const char* code_name(Code c);

}  // namespace zelta::print
