// The forms of 999999-Lookups, as the loader finds them by name.
#include "lookup_forms.h"
#include "print_forms.h"
#include "zelta/ui/module.h"

ZELTA_MODULE_FORMS(ZELTA_FORM("99-Lib_Formprt", lookups::PrintSettingsForm),
                   ZELTA_FORM("99-Lib-PDF", lookups::PdfSettingsForm),
                   ZELTA_FORM("99-Pes_Funcionarios", lookups::EmployeeLookup),
                   ZELTA_FORM("99-Pes_Eventos", lookups::PayCodeLookup),
                   ZELTA_FORM("99-Pes_Recibos", lookups::PayslipLookup))
