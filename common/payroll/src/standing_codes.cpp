/*
 * Edits and checks the standing pay codes an employee carries in groups of slots. A template fills
 * the groups from scratch, remove_slot takes one code out and closes the gap, and check_line
 * decides whether a typed code may go into a row. All three keep the used slots of a group
 * together from slot 1, because default_lines in payroll.cpp stops at the first empty slot.
 */
#include "zelta/standing_codes.h"

#include <array>

namespace zelta {

namespace {

// One slot's content in each of the three templates. Code and percentage share the index template
// number - 1.
struct TemplateSlot {
    int group;
    int slot;
    int code[3];             // templates 1, 2, 3; 0 = the slot stays empty in that template
    std::int64_t percent[3]; // hundredths
};

// Each pair 001/002, 003/004 ... holds the code based on the salary (odd) and its counterpart
// based on the GRT (even); template 1 takes the salary codes, 2 the GRT codes, 3 both.
constexpr std::array<TemplateSlot, 16> kTemplates{{
    {Funcion::kEveSal, 1, {1, 2, 1}, {10000, 10000, 10000}},
    {Funcion::kEveSal, 2, {11, 12, 2}, {800, 800, 10000}},
    {Funcion::kEveSal, 3, {13, 14, 11}, {150, 150, 800}},
    {Funcion::kEveSal, 4, {15, 16, 13}, {0, 0, 150}},
    {Funcion::kEveSal, 5, {17, 18, 15}, {0, 0, 0}},
    {Funcion::kEveSal, 6, {19, 20, 17}, {600, 600, 0}},
    {Funcion::kEveSal, 7, {0, 0, 18}, {0, 0, 0}},
    {Funcion::kEveSal, 8, {0, 0, 19}, {0, 0, 600}},
    {Funcion::kEveAdi, 1, {3, 4, 3}, {4000, 4000, 4000}},
    {Funcion::kEveAdi, 2, {0, 0, 4}, {0, 0, 4000}},
    {Funcion::kEve13o, 1, {7, 8, 7}, {10000, 10000, 10000}},
    {Funcion::kEve13o, 2, {11, 12, 8}, {800, 800, 10000}},
    {Funcion::kEve13o, 3, {13, 14, 11}, {150, 150, 800}},
    {Funcion::kEve13o, 4, {0, 0, 13}, {0, 0, 150}},
    {Funcion::kEveA13, 1, {9, 10, 9}, {5000, 5000, 5000}},
    {Funcion::kEveA13, 2, {0, 0, 10}, {0, 0, 5000}},
}};

bool group_ok(int group) { return group >= 1 && group <= Funcion::kSlotGroups; }
bool slot_ok(int slot) { return slot >= 1 && slot <= Funcion::kSlotsPerGroup; }

}  // namespace

// Replaces the employee's standing codes with those of template 1, 2 or 3. An unknown number is
// refused before anything is cleared.
bool apply_template(Funcion& employee, int template_number)
{
    if (template_number < 1 || template_number > 3)
        return false;
    // Clears every slot of every group first, so codes from before do not remain where the
    // template has none.
    for (int g = 1; g <= Funcion::kSlotGroups; ++g)
        for (int i = 1; i <= Funcion::kSlotsPerGroup; ++i)
            employee.clear_slot(g, i);
    const int t = template_number - 1;
    for (const TemplateSlot& s : kTemplates) {
        // Empty entries only occur at the end of a group: template 1 fills salary slots 1 to 6 and
        // leaves 7 and 8 empty.
        if (s.code[t] == 0)
            continue;
        employee.set_slot_codieve(s.group, s.slot, s.code[t]);
        employee.set_slot_perfixo(s.group, s.slot, s.percent[t]);
    }
    return true;
}

// Returns false and changes nothing when group or slot is out of range.
bool remove_slot(Funcion& employee, int group, int slot)
{
    if (!group_ok(group) || !slot_ok(slot))
        return false;
    std::string& rec = employee.bytes();
    // Moves each later slot down one place as raw bytes, so code, fixed value and percentage stay
    // together and the record keeps its length. Removing slot 19 copies slot 20 once; removing
    // slot 20 copies nothing.
    for (int i = slot; i < Funcion::kSlotsPerGroup; ++i)
        rec.replace(Funcion::slot_offset(group, i), Funcion::kSlotLength,
                    rec, Funcion::slot_offset(group, i + 1), Funcion::kSlotLength);
    // Without this the last slot would still hold a second copy of its code.
    employee.clear_slot(group, Funcion::kSlotsPerGroup);
    return true;
}

std::optional<PayCodeEntry> pay_code_entry(const EventosRec& table, std::int64_t code)
{
    // Checked on the 64-bit value, before it is narrowed to int.
    if (code < 1 || code > EventosRec::kPayCodes)
        return std::nullopt;
    const int c = static_cast<int>(code);
    return PayCodeEntry{table.desceve(c), table.valfixo(c), table.perfixo(c)};
}

// Returns the first reason that applies, so the order of the checks decides which message the user
// sees.
LineRefusal check_line(const Funcion& employee, int group, int slot, std::int64_t code, bool description_blank)
{
    if (!group_ok(group) || !slot_ok(slot))
        return LineRefusal::NoRow;
    // A row can only be filled when the row above it has a code, which keeps the group free of
    // gaps.
    if (slot != 1 && employee.slot_codieve(group, slot - 1) == 0)
        return LineRefusal::Sequence;
    // 5 and 6 are the rounding pay codes: payslip entry posts them itself.
    if (code == 0 || code == 5 || code == 6)
        return LineRefusal::InvalidCode;
    if (description_blank)
        return LineRefusal::NoDescription;
    // Comes after the description check, so a code above the table with a blank description is
    // refused as NoDescription.
    if (code > EventosRec::kPayCodes)
        return LineRefusal::InvalidCode;
    for (int i = 1; i <= Funcion::kSlotsPerGroup; ++i)
        if (i != slot && employee.slot_codieve(group, i) == code)
            return LineRefusal::Duplicate;
    return LineRefusal::None;
}

std::string line_refusal_text(LineRefusal r)
{
    switch (r) {
    case LineRefusal::None:
        return {};
    case LineRefusal::NoRow:
        return "Selecione a linha do evento !!!";
    case LineRefusal::Sequence:
        return "É necessário incluir eventos na sequência !!!";
    case LineRefusal::InvalidCode:
        return "Evento inválido !!!";
    case LineRefusal::NoDescription:
        return "Evento sem descrição !!!";
    case LineRefusal::Duplicate:
        return "Evento já existente !!!";
    }
    // Reached only by a value outside the enumeration.
    return {};
}

}  // namespace zelta
