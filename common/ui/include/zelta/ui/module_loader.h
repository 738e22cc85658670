#pragma once
// OpenModuleForm: opens a form of a module library, modally.
#include <QString>

#include <filesystem>
#include <functional>
#include <string_view>

class QWidget;

namespace zelta::ui {

enum class OpenResult {
    Opened,          // the form was shown and has closed
    BadName,         // the library name is not a plain file name ending ".DLL" (or ".so")
    MissingLibrary,  // no such file in the program folder, or it cannot be loaded
    MissingForm,     // the library does not export its forms, or not this one
};

// Opens the form named `form` from the library `library` ("020100-PayslipEntry.DLL"; trailing
// blanks of either name are dropped). The library is looked for only in the program folder,
// by absolute path, with ".DLL" read as ".so"; once loaded it stays loaded. The form is shown
// modally over `parent` and the call returns when it has closed. A library or form that cannot
// be opened is reported with a stop box naming it, and the caller goes on.
OpenResult OpenModuleForm(std::string_view form, std::string_view library, QWidget* parent = nullptr);

// The seam for OpenModuleForm: tests record the forms asked for instead of opening them.
// Returns the handler it replaces; an empty handler restores the real loader.
using ModuleOpener = std::function<OpenResult(std::string_view form, std::string_view library, QWidget* parent)>;
ModuleOpener set_module_opener(ModuleOpener opener);

// The file the loader opens for `library`, or an empty path for a name it refuses.
std::filesystem::path module_library_path(std::string_view library);

}  // namespace zelta::ui
