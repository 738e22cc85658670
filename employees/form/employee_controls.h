#pragma once
// The controls of the employee form 010400-EmployeeFile, built on the form and held by name: the
// toolbar, the key frame, the employee's fields and photo, the tab strip with the four standing
// pay-code lists, the popup menu, the line editor and the payslip wait frame.
#include "zelta/ui/controls.h"

#include <array>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QWidget;

namespace zelta::employees {

// The columns of the four lists; 5 and 6 are hidden and hold the amounts as numbers.
enum SlotColumn { kColCode = 1, kColDesc, kColValue, kColPercent, kColValfixo, kColPerfixo };

// The four groups of standing pay codes, in the order the line editor tests its caption.
struct GroupInfo {
    int group;            // Funcion::kEveSal ...
    const char* caption;  // Frm_QUAL's caption naming it (UTF-8)
    const char* list;     // the list view
    const char* heading;  // the frame over the list (UTF-8)
    int page;             // page of Pst_ORELHAS, 1 or 2
};
extern const std::array<GroupInfo, 4> kGroups;

struct EmployeeControls {
    // 1 Incluir, 2 Alterar, 3 Excluir, 4 Anterior, 5 Próximo, 6 Pesquisar, 7 Imprimir, 8 Salvar,
    // 9 Cancelar, 10 Sair
    ui::ToolBar* toolbar = nullptr;
    ui::Frame* frm_key = nullptr;
    ui::MaskedEdit* ed_codifun = nullptr;
    QPushButton* bt_key = nullptr;

    ui::Frame* frm_dados = nullptr;
    ui::MaskedEdit* ed_nomefun = nullptr;
    ui::MaskedEdit* ed_nomecra = nullptr;
    ui::MaskedEdit* ed_nrgrupo = nullptr;
    ui::MaskedEdit* ed_numecpf = nullptr;
    ui::MaskedEdit* ed_numerrg = nullptr;
    ui::MaskedEdit* ed_nocargo = nullptr;
    ui::MaskedEdit* ed_datadmi = nullptr;
    ui::MaskedEdit* ed_datdemi = nullptr;
    ui::ComboBox* cb_departa = nullptr;
    ui::ComboBox* cb_situaca = nullptr;
    ui::ComboBox* cb_periodo = nullptr;
    ui::ComboBox* cb_codibco = nullptr;
    ui::MaskedEdit* ed_agencia = nullptr;
    ui::MaskedEdit* ed_nrconta = nullptr;
    ui::MaskedEdit* ed_ndigito = nullptr;
    ui::MaskedEdit* ed_valosal = nullptr;
    ui::MaskedEdit* ed_valogrt = nullptr;
    ui::MaskedEdit* ed_valocxa = nullptr;
    ui::MaskedEdit* ds_salatot = nullptr;
    ui::MaskedEdit* ed_observa = nullptr;
    QLabel* img_foto = nullptr;

    ui::Frame* frame_dados1 = nullptr;
    QTabWidget* pst_orelhas = nullptr;
    ui::Frame* frm_sugeve = nullptr;
    std::array<QPushButton*, 3> cm_command{};  // CmCommand1 .. CmCommand3
    std::array<ui::ListView*, 4> lists{};      // in the order of kGroups
    QMenu* menu_funcoes = nullptr;
    QAction* menu_alterar = nullptr;
    QAction* menu_excluir = nullptr;

    // The line editor Frm_LinhaEve, hidden until Menu_Alterar.
    ui::Frame* frm_linhaeve = nullptr;
    ui::Frame* frm_qual = nullptr;
    ui::MaskedEdit* ed_codieve = nullptr;
    QPushButton* bt_pesqram = nullptr;
    ui::MaskedEdit* ds_desceve = nullptr;
    ui::MaskedEdit* ed_valfixo = nullptr;
    ui::MaskedEdit* ed_perfixo = nullptr;
    QPushButton* bt_confirma = nullptr;
    QPushButton* bt_excitem = nullptr;

    ui::Frame* frm_bloq = nullptr;  // "Recibos sendo acessados. Aguardando liberação !!!"
};

// Builds the controls on `form` (names, captions, masks, column widths, tab order) and sizes
// the form; the three hidden frames start hidden.
EmployeeControls build_employee_controls(QWidget* form);
// The line editor over the middle of the lists and the wait frame above them; the form calls it
// on every resize.
void place_floating_frames(const EmployeeControls& c);

}  // namespace zelta::employees
