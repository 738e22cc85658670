// The forms of 999999-Lookups, as the loader finds them by name.
#include "print_forms.h"
#include "zelta/ui/module.h"

ZELTA_MODULE_FORMS(ZELTA_FORM("99-Lib_Formprt", lookups::PrintSettingsForm),
                   ZELTA_FORM("99-Lib-PDF", lookups::PdfSettingsForm))
