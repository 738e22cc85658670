#pragma once
// 010400-EmployeeFile ("Funcionários"): the employee register with its standing pay codes.
#include <QDialog>
#include <QWidget>

namespace zelta::employees {

QDialog* create_employee_form(QWidget* parent);

}  // namespace zelta::employees
