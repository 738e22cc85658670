// 010400-EmployeeFile: the employee register's forms, the employee form and its listing.
#include "form/employee_form.h"
#include "listing/listing_form.h"

#include "zelta/ui/module.h"

ZELTA_MODULE_FORMS(zelta_form_entry{"010400-EmployeeFile", &zelta::employees::create_employee_form},
                   ZELTA_FORM("010400-EmployeeFile-Lis", zelta::employees::ListingForm))
