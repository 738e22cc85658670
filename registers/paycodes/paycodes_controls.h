#pragma once
// The controls of the pay-code form 010200-PayCodes, built on the form and held by name: the
// toolbar, the list of 150 pay codes, the popup menu, the wait frame and the line editor.
#include "zelta/ui/controls.h"

class QAction;
class QCheckBox;
class QMenu;
class QPushButton;
class QRadioButton;
class QWidget;

namespace zelta::registers {

// The columns of Lv_Evento; 10 and 11 are hidden and hold the amounts as numbers.
enum PayCodeColumn {
    kColCode = 1,
    kColDesc,
    kColTipo,
    kColBase,
    kColForma,
    kColValor,
    kColPercent,
    kColSinal,
    kColRef,
    kColValfixo,
    kColPerfixo,
};

struct PayCodesControls {
    ui::ToolBar* toolbar = nullptr;  // 1 Alterar, 2 Salvar, 3 Cancelar, 4 Imprimir, 5 (spacer), 6 Sair
    ui::Frame* frm_dados = nullptr;
    ui::ListView* lv_evento = nullptr;
    QMenu* menu_funcoes = nullptr;
    QAction* menu_alterar = nullptr;
    QAction* menu_excluir = nullptr;
    ui::Frame* frm_aguarde = nullptr;

    // The line editor Frm_LinhaEve, hidden until Menu_Alterar.
    ui::Frame* frm_linhaeve = nullptr;
    ui::MaskedEdit* ds_evento = nullptr;
    ui::MaskedEdit* ed_desceve = nullptr;
    QRadioButton* rbt_des = nullptr;
    QRadioButton* rbt_ven = nullptr;
    QRadioButton* rbt_bco = nullptr;
    QRadioButton* rbt_grt = nullptr;
    QRadioButton* rbt_bsal = nullptr;
    QRadioButton* rbt_bgrt = nullptr;
    QRadioButton* rbt_btot = nullptr;
    ui::MaskedEdit* ed_valfixo = nullptr;
    ui::MaskedEdit* ed_perfixo = nullptr;
    ui::MaskedEdit* ed_tpsinal = nullptr;
    QCheckBox* chk_ref = nullptr;
    QPushButton* bt_confirma = nullptr;
    QPushButton* bt_excitem = nullptr;
};

// Builds the controls on `form` (names, captions, masks, hints, column widths, tab order) and
// sizes the form; the toolbar starts with every button on.
PayCodesControls build_paycodes_controls(QWidget* form);
// The line editor over the middle of the list; the form calls it on every resize.
void place_line_editor(const PayCodesControls& c);

}  // namespace zelta::registers
