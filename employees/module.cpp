// 010400-EmployeeFile: the employee register's forms.
#include "listing/listing_form.h"

#include "zelta/ui/module.h"

ZELTA_MODULE_FORMS(ZELTA_FORM("010400-EmployeeFile-Lis", zelta::employees::ListingForm))
