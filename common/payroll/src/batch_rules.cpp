/*
 * Computes raises and edits the standing pay-code slots of one employee record in memory; reading
 * and saving the record is left to the caller. The slot functions scan a group from slot 1, and
 * removal closes the gap it makes, which insertion relies on when it stops at the first empty
 * slot.
 */
#include "zelta/batch_rules.h"

namespace zelta {

std::int64_t raise_factor(std::int64_t percent_hundredths)
{
    // The factor is in thousandths, so the second decimal of the percentage is dropped: 5.25%
    // comes as 525 and gives 1052, not 1052.5.
    return 1000 + percent_hundredths / 10;
}

std::optional<Centavos> raised_amount(Centavos amount, std::int64_t percent_hundredths)
{
    if (amount < 0 || percent_hundredths < 0)
        return std::nullopt;
    // v * F is at most 9999999 * 100999: far inside 64 bits.
    const std::int64_t reais = (amount * raise_factor(percent_hundredths) + 50000) / 100000;
    // The division above rounded half up to whole reais: 1234.56 at factor 1052 is 123456 * 1052 =
    // 129875712, which gives 1299 reais, so 129900 centavos.
    const Centavos raised = reais * 100;
    if (raised > kMaxEmployeeAmount)
        return std::nullopt;
    return raised;
}

InsertResult insert_pay_code(Funcion& employee, int group, int code, Centavos valfixo, std::int64_t perfixo)
{
    for (int i = 1; i <= Funcion::kSlotsPerGroup; ++i) {
        const std::int64_t held = employee.slot_codieve(group, i);
        if (held == code)
            return InsertResult::AlreadyThere;
        // Code 0 marks an empty slot. Reaching one means no earlier slot holds the code, so it can
        // be filled at once.
        if (held == 0) {
            employee.set_slot_codieve(group, i, code);
            employee.set_slot_valfixo(group, i, valfixo);
            employee.set_slot_perfixo(group, i, perfixo);
            return InsertResult::Inserted;
        }
    }
    return InsertResult::GroupFull;
}

bool remove_pay_code(Funcion& employee, int group, int code)
{
    for (int i = 1; i <= Funcion::kSlotsPerGroup; ++i) {
        if (employee.slot_codieve(group, i) != code)
            continue;
        std::string& rec = employee.bytes();
        const std::size_t at = Funcion::slot_offset(group, i);
        const std::size_t end = Funcion::slot_offset(group, Funcion::kSlotsPerGroup) + Funcion::kSlotLength;
        // Source and target have the same length, so the record keeps its size and the fields
        // after the group stay in place. For the last slot that length is zero and only the
        // clearing below acts.
        rec.replace(at, end - at - Funcion::kSlotLength, rec, at + Funcion::kSlotLength, end - at - Funcion::kSlotLength);
        employee.clear_slot(group, Funcion::kSlotsPerGroup);
        return true;
    }
    return false;
}

int update_pay_code_slots(Funcion& employee, int code, Centavos valfixo, std::int64_t perfixo)
{
    int found = 0;
    for (int g = 1; g <= Funcion::kSlotGroups; ++g)
        for (int i = 1; i <= Funcion::kSlotsPerGroup; ++i)
            if (employee.slot_codieve(g, i) == code) {
                employee.set_slot_valfixo(g, i, valfixo);
                employee.set_slot_perfixo(g, i, perfixo);
                ++found;
            }
    return found;
}

int group_of_type_item(int list_index)
{
    switch (list_index) {
    case 1: return Funcion::kEveAdi;
    case 2: return Funcion::kEveSal;
    case 3: return Funcion::kEveA13;
    case 4: return Funcion::kEve13o;
    default: return 0;
    }
}

bool is_standing_pay_code(int code)
{
    return code >= 1 && code <= EventosRec::kPayCodes && code != 5 && code != 6;
}

}  // namespace zelta
