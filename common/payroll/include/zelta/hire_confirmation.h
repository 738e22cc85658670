#pragma once
// The hire confirmation's rule in one place: who a payslip's employee is while an employee moves
// from its provisional code to its permanent one, and whether an employee may be posted now.
// Every reader of employees and payslips and every posting asks here.
#include "zelta/records.h"

#include <string>

namespace zelta {

// Why `employee` (a record read by its code) may not be posted now; empty when it may:
//   a reservation or a confirmation's copy      "Funcionário inexistente !!!"
//   a confirmation into N that stands half done  unfinished_confirmation_message(N)
// Dismissal and the situation's table are the posting's own rules, not asked here.
std::string posting_refusal(const Funcion& employee);

}  // namespace zelta
