#include "zelta/ui/selection_combos.h"

#include "zelta/ui/controls.h"
#include "zelta/ui/text.h"

namespace zelta::ui {

void fill_selection_combos(ComboBox* codibco, ComboBox* departa, ComboBox* situaca, const ParametRec& settings)
{
    for (ComboBox* c : {codibco, departa, situaca}) {
        c->ListClear();
        c->ListAddItem(QStringLiteral("Todos"));
    }
    for (int r = 1; r <= ParametRec::kTableRows; ++r) {
        codibco->ListAddItem(from_record(settings.tab_codibco(r)));
        departa->ListAddItem(from_record(settings.tab_departa(r)));
        situaca->ListAddItem(from_record(settings.tab_situaca(r)));
    }
    for (ComboBox* c : {codibco, departa, situaca})
        c->SetListIndex(1);
}

}  // namespace zelta::ui
