#pragma once
// The controls of the employee listing 010400-EmployeeFile-Lis, built on the form and held by
// name: the selection panel, the order and employment options, the status line and the two
// picture buttons.
#include "zelta/ui/controls.h"

class QPushButton;
class QRadioButton;
class QWidget;

namespace zelta::employees {

struct ListingControls {
    ui::MaskedEdit* ed_codini = nullptr;
    ui::MaskedEdit* ed_codfin = nullptr;
    ui::MaskedEdit* ed_admini = nullptr;
    ui::MaskedEdit* ed_admfin = nullptr;
    ui::ComboBox* cb_codibco = nullptr;
    ui::ComboBox* cb_departa = nullptr;
    ui::ComboBox* cb_situaca = nullptr;
    ui::MaskedEdit* ed_nrgrupo = nullptr;
    QRadioButton* rbt_codigo = nullptr;
    QRadioButton* rbt_alfabetica = nullptr;
    QRadioButton* rbt_adm = nullptr;
    QRadioButton* rbt_dem = nullptr;
    QRadioButton* rbt_todos = nullptr;
    ui::Frame* frm_dsp = nullptr;     // its caption is the status line
    QPushButton* cmcommand4 = nullptr;  // "Imprimir "
    QPushButton* cmcommand5 = nullptr;  // "Sair"
};

// Builds the controls on `form` at the system's places (names, captions, masks, pictures, tab
// order) and sizes the form: "Código" and "Todos" selected, the status line blank.
ListingControls build_listing_controls(QWidget* form);

}  // namespace zelta::employees
