#pragma once
// The controls of the management analysis 030400-ManagementView, built on the form and held by
// the system's names: the input area, the department grid with its totals, the status line and
// the wait panel.
#include "zelta/ui/controls.h"

#include <array>

class QCheckBox;
class QPushButton;

namespace zelta::reports {

constexpr int kExtraCosts = 5;
constexpr int kGridRows = 15;

// One row of the grid: member i of each column array.
struct DepartmentRow {
    ui::MaskedEdit* ds_departa = nullptr;
    ui::MaskedEdit* ds_qtdefun = nullptr;
    ui::MaskedEdit* ds_folhapg = nullptr;
    ui::MaskedEdit* ds_adicion = nullptr;
    ui::MaskedEdit* ds_rescisa = nullptr;
    ui::MaskedEdit* ds_provisa = nullptr;
    ui::MaskedEdit* ds_pagamen = nullptr;
    ui::MaskedEdit* ds_percfol = nullptr;
    ui::MaskedEdit* ds_percfat = nullptr;
};

struct ManagementControls {
    ui::MaskedEdit* ed_grupo = nullptr;
    ui::MaskedEdit* ed_mes = nullptr;
    ui::MaskedEdit* ed_ano = nullptr;
    ui::MaskedEdit* ed_vfatura = nullptr;
    std::array<ui::MaskedEdit*, kExtraCosts> ed_adidesc{};
    std::array<ui::MaskedEdit*, kExtraCosts> ed_adivalo{};
    QPushButton* cm_confirma = nullptr;  // CmCommand68
    QPushButton* cm_imprimir = nullptr;  // CmCommand5
    QPushButton* cm_sair = nullptr;      // CmCommand73

    ui::Frame* frm_dados = nullptr;
    QCheckBox* chk_provisao = nullptr;
    std::array<DepartmentRow, kGridRows> rows{};
    ui::MaskedEdit* ds_tqtdefun = nullptr;
    ui::MaskedEdit* ds_tfolhapg = nullptr;
    ui::MaskedEdit* ds_tadicion = nullptr;
    ui::MaskedEdit* ds_trescisa = nullptr;
    ui::MaskedEdit* ds_tprovisa = nullptr;
    ui::MaskedEdit* ds_tpagamen = nullptr;
    ui::MaskedEdit* ds_percger = nullptr;
    ui::MaskedEdit* ds_fatfunc = nullptr;

    ui::Frame* frm_dsp = nullptr;   // the status line: its caption is the progress text
    ui::Frame* frm_bloq = nullptr;  // "Registro sendo acessado...", shown while a record is held
};

// Builds the controls on `form` at the system's places, with their names, masks, captions,
// hints and tab order. The grid starts disabled: nothing is loaded yet.
ManagementControls build_management_controls(QWidget* form);

}  // namespace zelta::reports
