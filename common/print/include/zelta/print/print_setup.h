#pragma once
// PRINT-SETUP-CALL: what every printing module does before it opens its print job.
//   1. L-FORMULARIOS := 96 blanks; the job's title into LF-TITLE; the options the job needs.
//   2. OpenModuleForm("99-Lib_Formprt", "999999-Lookups.DLL"): the form gives every blank field
//      its default (left in L-FORMULARIOS) and writes FORMPRT.PRT.
// The settings file of an earlier job is removed before the form runs, so whatever fails on
// the way (the form missing, the file not written) the next job cannot print with stale
// settings: it answers SettingsMissing. The outcome is returned for the module to report.
// With SetupFormFailed the loader has already shown its own box naming the missing library or
// form.
#include "zelta/print/status.h"

#include <string>
#include <string_view>

class QWidget;

namespace zelta::print {

// The option fields of the request; an empty one is left blank and so receives its default.
struct PrintOptions {
    std::string pdf_flag;      // LF-PDF-FLAG: any non-blank asks for the PDF driver
    std::string prtform;       // LF-PRTFORM: "PO" / "LA"
    std::string formkind;      // LF-FORMKIND
    std::string formsize;      // LF-FORMSIZE
    std::string prtdialg;      // LF-PRTDIALG
    std::string setprtdialog;  // LF-SETPRTDIALOG
    std::string preview;       // LF-PREVIEW: "1" / "3"
    std::string fontface;      // LF-FONTFACE (UTF-8)
};

// `title` is UTF-8 ("Emissão de Recibos"); a title or font with a character that has no
// Windows-1252 byte is refused (RequestRefused).
Status print_setup_call(std::string_view title, const PrintOptions& options = {}, QWidget* parent = nullptr);

}  // namespace zelta::print
