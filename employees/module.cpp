// The forms of 010400-EmployeeFile, as the loader finds them by name.
#include "form/employee_form.h"
#include "zelta/ui/module.h"

ZELTA_MODULE_FORMS(zelta_form_entry{"010400-EmployeeFile", &zelta::employees::create_employee_form})
