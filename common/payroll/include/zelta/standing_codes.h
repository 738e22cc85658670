#pragma once
// The employee's standing pay codes, as the employee form edits them in its record area: the
// three templates, the removal of a slot, the checks of a line entry, and the pay-code table
// read by code with its range checked.
#include "zelta/fields.h"
#include "zelta/records.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zelta {

// Fills all 80 slots from template 1, 2 or 3 (the slots it does not list empty). False, and
// nothing changed, for any other number.
bool apply_template(Funcion& employee, int template_number);

// Removes slot `slot` (1..20) of group `group` (1..4): the slots below move up one place and
// slot 20 becomes empty. False, and nothing changed, for a slot or group out of range.
bool remove_slot(Funcion& employee, int group, int slot);

// The entry of pay code `code` in the pay-code table, for codes 1 to 150 only: nothing for any
// other code, so no lookup ever reads outside the 150 entries.
struct PayCodeEntry {
    std::string description;  // EVT-DESCEVE, 29 bytes (Windows-1252, blanks included)
    Centavos value = 0;       // EVT-VALFIXO
    std::int64_t percent = 0; // EVT-PERFIXO, hundredths
};
std::optional<PayCodeEntry> pay_code_entry(const EventosRec& table, std::int64_t code);

// The checks of a line entry for slot `slot` of group `group`, in their order; the first that
// fails gives its message (UTF-8), none an empty text. A slot outside 1..20 (no row chosen) is
// refused before anything else.
enum class LineRefusal { None, NoRow, Sequence, InvalidCode, NoDescription, Duplicate };
LineRefusal check_line(const Funcion& employee, int group, int slot, std::int64_t code, bool description_blank);
std::string line_refusal_text(LineRefusal r);

}  // namespace zelta
