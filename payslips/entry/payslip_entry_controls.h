#pragma once
// The controls of the payslip-entry form 020100-PayslipEntry, built on the form and held by
// name: the toolbar, the key frame, the employee, the line list with its popup menu, the totals,
// the banknote counts and the line editor.
#include "zelta/ui/controls.h"

#include <array>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QWidget;

namespace zelta::payslips {

// The columns of Lv_Eventos; 6 to 8 are hidden and hold the line's numbers.
enum LineColumn { kColCode = 1, kColDesc, kColRef, kColEarning, kColDeduction, kColReferen, kColValorec, kColEvento };

// Toolbar buttons, numbered as the system numbers them.
enum Button { kManual = 1, kAutomatico, kAlterar, kExcluir, kAnterior, kProximo, kRecibo, kPesquisar, kSalvar, kCancelar, kSair };

inline constexpr const char* kTotalPicture = "ZZ.ZZZ.ZZ9,99";
inline constexpr const char* kValuePicture = "zz.zz9,99";
inline constexpr const char* kReferencePicture = "zzzz9,99";

struct PayslipEntryControls {
    ui::ToolBar* toolbar = nullptr;

    // The key (Frm_KEY) and the employee.
    ui::Frame* frm_key = nullptr;
    ui::MaskedEdit* ed_codifun = nullptr;
    QPushButton* bt_codaut = nullptr;
    ui::MaskedEdit* ds_nomefun = nullptr;
    ui::MaskedEdit* ed_datarec = nullptr;
    ui::ComboBox* ed_tiporec = nullptr;
    QPushButton* bt_key = nullptr;
    QLabel* img_foto = nullptr;  // its "PictureFile" property holds the photo's path
    ui::MaskedEdit* ds_valosal = nullptr;
    ui::MaskedEdit* ds_valogrt = nullptr;
    ui::MaskedEdit* ds_salatot = nullptr;
    ui::MaskedEdit* ds_observa = nullptr;
    QLabel* cm_adi = nullptr;

    // The lines, their menu, the totals and the banknotes.
    ui::ListView* lv_eventos = nullptr;
    QLabel* ds_eventos = nullptr;
    QMenu* menu_funcoes = nullptr;
    QAction* menu_alterar = nullptr;
    QAction* menu_excluir = nullptr;
    // Ed_VENCGER, Ed_DESCGER, Ed_VLTOTAL, Ed_VENCBAN, Ed_DESCBAN, Ed_VLBANCO, Ed_VLCAIXA
    std::array<ui::MaskedEdit*, 7> totals{};
    // Lbl-100 .. Lbl-001
    std::array<QLabel*, 7> notes{};

    // The line editor Frm_LinhaEve, hidden until Menu_Alterar.
    ui::Frame* frm_linhaeve = nullptr;
    ui::Frame* frm_evento = nullptr;
    ui::MaskedEdit* ed_codieve = nullptr;
    QPushButton* bt_pesqram = nullptr;
    ui::MaskedEdit* ds_desceve = nullptr;
    ui::MaskedEdit* ed_referen = nullptr;
    ui::Frame* frm_vencdes = nullptr;  // its caption names the line's kind
    ui::MaskedEdit* ed_valoeve = nullptr;
    QPushButton* bt_confirma = nullptr;
    QPushButton* bt_excitem = nullptr;

    // The automatic-posting panel Frm_Automatico, shown while a run is being set up.
    ui::Frame* frm_automatico = nullptr;
    ui::MaskedEdit* ed_codifuna = nullptr;
    QPushButton* bt_codaut1 = nullptr;
    ui::MaskedEdit* ds_nomefuna = nullptr;
    QLabel* img_fotoa = nullptr;
    ui::MaskedEdit* ed_datareca = nullptr;
    ui::ComboBox* ed_tiporeca = nullptr;
    ui::MaskedEdit* ed_nrgrupo = nullptr;
    QCheckBox* chk_alfa = nullptr;
    QPushButton* bt_confirma1 = nullptr;
    QPushButton* bt_excitem1 = nullptr;

    // Frm_Bloq: shown while the carry walk waits for a payslip another station holds.
    ui::Frame* frm_bloq = nullptr;
};

// Builds the controls on `form` (names, captions, masks, column widths, tab order) and sizes
// the form. The key frame starts shut: the form opens browsing.
PayslipEntryControls build_payslip_entry_controls(QWidget* form);

}  // namespace zelta::payslips
