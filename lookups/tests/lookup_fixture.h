#pragma once
// The lookups' own test data: employees and payslips written in one go. Everything else (data
// root, message boxes, forms, the operator's hands, another station) is the shared test support.
#include "boxes.h"
#include "data_root.h"
#include "forms.h"
#include "hands.h"
#include "station.h"

#include "zelta/records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lookups::testing {

using namespace zelta::testing;

struct Employee {
    std::int64_t code;
    std::string name;  // Windows-1252
    std::int64_t group = 1;
};
void write_employees(const std::vector<Employee>& employees);

struct Payslip {
    std::int64_t code;
    std::int64_t yyyymmdd;
    std::int64_t type;
    zelta::Centavos caixa = 0, banco = 0, total = 0;
    bool unposted = false;  // left so by a posting that never ended
};
void write_payslips(const std::vector<Payslip>& payslips);

}  // namespace lookups::testing
