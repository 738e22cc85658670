#pragma once
// The controls of the payslip print run 020200-PayslipPrint ("Emissão de Recibos"), built on the
// form and held by the system's names: the choices, the progress line and the wait panel.
#include "zelta/ui/controls.h"

class QCheckBox;
class QPushButton;

namespace zelta::payslips {

struct PayslipPrintControls {
    ui::ComboBox* cb_tiporec = nullptr;
    ui::ComboBox* cb_datarec = nullptr;  // DD/MM/YYYY, newest first
    ui::ComboBox* cb_departa = nullptr;  // 1 "TODOS", r + 1 table row r
    ui::ComboBox* cb_codibco = nullptr;  // the same for the banks
    ui::MaskedEdit* ed_funini = nullptr;
    ui::MaskedEdit* ed_funfin = nullptr;
    QCheckBox* chk_alfa = nullptr;
    ui::MaskedEdit* ed_nrgrupo = nullptr;
    ui::Frame* frm_dsp = nullptr;   // its caption is the progress text
    ui::Frame* frm_bloq = nullptr;  // shown while a record is held by another station
    QPushButton* cm_imprimir = nullptr;  // CmCommand5
    QPushButton* cm_sair = nullptr;      // CmCommand73
};

// Builds the controls on `form`: the choice rows stacked, the two picture buttons below them and
// the wait panel over the middle rows, hidden.
PayslipPrintControls build_payslip_print_controls(QWidget* form);

}  // namespace zelta::payslips
