#include "zelta/hire_confirmation.h"

#include "zelta/batch_rules.h"

namespace zelta {

std::string posting_refusal(const Funcion& employee)
{
    if (employee.is_reservation())
        return "Funcionário inexistente !!!";
    if (const std::int64_t into = employee.confirming_into(); into != 0)
        return unfinished_confirmation_message(into);
    return {};
}

}  // namespace zelta
