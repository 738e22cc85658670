/*
 * Opens a lookup form and returns what was picked there through a shared record, which is cleared
 * before the form opens so that the value of an earlier pick is not taken for a new one.
 */
#include "zelta/ui/lookup_call.h"

#include "zelta/llink.h"
#include "zelta/shared_records.h"
#include "zelta/ui/module_loader.h"

namespace zelta::ui {

std::int64_t lookup_call(Lookup which, QWidget* caller)
{
    LLink link = LLink::instance();
    link.set_days_code(0);
    OpenModuleForm(which == Lookup::Employees ? kEmployeeLookupForm : kPayCodeLookupForm, kLookupsLibrary, caller);
    // Any digit other than "0" is a pick (blanks read as 0).
    return link.days_code();
}

std::optional<std::string> lookup_payslip_call(QWidget* caller)
{
    WRecKey key = WRecKey::instance();
    key.set_none();
    OpenModuleForm(kPayslipLookupForm, kLookupsLibrary, caller);
    if (key.is_none())
        return std::nullopt;
    return key.key();
}

}  // namespace zelta::ui
