#pragma once
// The arithmetic and slot rules of the batch employee updates, without Qt: the salary raise
// rounded to whole reais, a standing pay code inserted into or removed from one group, and a
// pay code's fixed value and percentage copied into every slot that holds it.
#include "zelta/fields.h"
#include "zelta/hire_confirmation.h"  // unfinished_confirmation_message, for the callers of old
#include "zelta/records.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zelta {

// The largest amount VALOSAL and VALOGRT hold: 99.999,99.
inline constexpr Centavos kMaxEmployeeAmount = 9'999'999;

// The raise factor in thousandths: 1 + p / 100 kept with three decimals, truncated
// (p in hundredths of a percent: 10,55 % -> 1105, below 0,10 % -> 1000).
std::int64_t raise_factor(std::int64_t percent_hundredths);

// `amount` raised by the percentage and rounded half up to whole reais, in centavos:
// R = floor((v * F + 50000) / 100000), the amount R * 100. Nothing when the result does not
// fit 9(05)V99, so that no stored amount is ever cut.
std::optional<Centavos> raised_amount(Centavos amount, std::int64_t percent_hundredths);

// Inserts `code` into group `group` (1..4) of `employee`, in its first empty slot, with the
// pay code's fixed value and percentage.
enum class InsertResult { Inserted, AlreadyThere, GroupFull };
InsertResult insert_pay_code(Funcion& employee, int group, int code, Centavos valfixo,
                             std::int64_t perfixo);

// Removes `code` from group `group`, the slots after it moving up one place and the last slot
// emptied. False when the group does not hold it.
bool remove_pay_code(Funcion& employee, int group, int code);

// Sets the fixed value and percentage of every slot, in all four groups, that holds `code`.
// Answers how many slots hold it.
int update_pay_code_slots(Funcion& employee, int code, Centavos valfixo, std::int64_t perfixo);

// The group that the type combo's ListIndex (1 "Adiantamento", 2 "Salário", 3 "Adiantamento
// 13º", 4 "13º Salário") names; 0 for any other index.
int group_of_type_item(int list_index);

// Pay codes 005 and 006 are never standing pay codes of an employee.
bool is_standing_pay_code(int code);

}  // namespace zelta
