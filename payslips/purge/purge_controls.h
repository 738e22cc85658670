#pragma once
// The controls of the payslip purge form 020300-PayslipPurge, built on the form and held by name.
#include "zelta/ui/controls.h"

class QPushButton;
class QWidget;

namespace zelta::payslips {

struct PurgeControls {
    ui::Frame* frm_dados = nullptr;
    ui::ComboBox* cb_datarec = nullptr;
    ui::MaskedEdit* ed_codifun = nullptr;
    QPushButton* bt_codaut1 = nullptr;
    ui::MaskedEdit* ds_fun = nullptr;
    ui::MaskedEdit* ed_lido = nullptr;
    ui::MaskedEdit* ed_dele = nullptr;
    QPushButton* cmcommand1 = nullptr;  // "Eliminar dados"
    QPushButton* cmcommand2 = nullptr;  // "Sair"
    ui::Frame* frm_bloq = nullptr;
    QPushButton* bt_dsp = nullptr;
};

PurgeControls build_purge_controls(QWidget* form);

}  // namespace zelta::payslips
