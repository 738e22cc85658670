/*
 * Hands a print request to the setup form through the shared LFormularios record and answers
 * whether the settings file was written. The title and font are converted first, so a refused
 * request returns before the record, the old file or the kept status is touched. The old file and
 * status are then cleared before the form opens, so neither can pass for this call's result.
 */
#include "zelta/print/print_setup.h"

#include "private_file.h"
#include "zelta/cp1252.h"
#include "zelta/print/print_settings.h"
#include "zelta/shared_records.h"
#include "zelta/ui/module_loader.h"

namespace zelta::print {

Status print_setup_call(std::string_view title, const PrintOptions& o, QWidget* parent)
{
    std::string title_bytes, font_bytes;
    if (!zelta::try_to_cp1252(title, title_bytes))
        return Status::fail(Code::RequestRefused, "título \"" + std::string(title) + "\"");
    if (!zelta::try_to_cp1252(o.fontface, font_bytes))
        return Status::fail(Code::RequestRefused, "fonte \"" + o.fontface + "\"");

    LFormularios request = LFormularios::instance();
    request.clear();
    request.set_title(title_bytes);
    request.set_pdf_flag(o.pdf_flag);
    request.set_prtform(o.prtform);
    request.set_formkind(o.formkind);
    request.set_formsize(o.formsize);
    request.set_prtdialg(o.prtdialg);
    request.set_setprtdialog(o.setprtdialog);
    request.set_preview(o.preview);
    request.set_fontface(font_bytes);

    std::string error;
    if (!detail::remove_if_present(print_settings_path(), &error))
        return Status::fail(Code::SettingsWriteFailed, error);
    reset_print_settings_status();
    switch (zelta::ui::OpenModuleForm("99-Lib_Formprt", "999999-Lookups.DLL", parent)) {
    case zelta::ui::OpenResult::Opened:
        // Opening the form is not success in itself: unless a write has replaced the status reset
        // above, this answers SetupFormFailed.
        return last_print_settings_status();
    case zelta::ui::OpenResult::MissingForm:
        return Status::fail(Code::SetupFormFailed, "formulário 99-Lib_Formprt");
    default:
        return Status::fail(Code::SetupFormFailed, "biblioteca 999999-Lookups");
    }
}

}  // namespace zelta::print
