#pragma once
// The three filter combos of an employee selection panel (the listing, the badges, the batch
// runs): bank, department and situation, filled from the settings tables.
#include "zelta/records.h"

namespace zelta::ui {

class ComboBox;

// FILL-SELECTION-COMBOS: "Todos" and the 20 table rows (blank rows included, so item k + 1
// stands for row k) into each combo, each left on "Todos".
void fill_selection_combos(ComboBox* codibco, ComboBox* departa, ComboBox* situaca, const ParametRec& settings);

}  // namespace zelta::ui
