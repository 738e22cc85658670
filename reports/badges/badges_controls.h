#pragma once
// The controls of the badge form 010900-Badges, built on the form and held by name: the
// selection panel, the model and the ten colours with their swatches, the progress line and
// the two buttons.
#include "zelta/ui/controls.h"

#include <array>

class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

namespace zelta::reports {

// One colour choice: its option, its swatch and the badge background it stands for.
struct BadgeColour {
    int digit;             // the overlay variant: FCRACH<digit>, FCRACV<digit>
    const char* option;    // Rbt_1 .. Rbt_9, Rbt_0
    const char* swatch;    // CmStatic62 ...
    int red, green, blue;
};

// Left to right as the form shows them.
inline constexpr std::array<BadgeColour, 10> kBadgeColours{{
    {1, "Rbt_1", "CmStatic62", 128, 0, 0},
    {2, "Rbt_2", "CmStatic68", 255, 0, 0},
    {3, "Rbt_3", "CmStatic64", 0, 128, 0},
    {4, "Rbt_4", "CmStatic70", 0, 255, 0},
    {5, "Rbt_5", "CmStatic65", 0, 0, 128},
    {6, "Rbt_6", "CmStatic71", 0, 255, 255},
    {7, "Rbt_7", "CmStatic66", 0, 128, 128},
    {8, "Rbt_8", "CmStatic69", 255, 255, 0},
    {9, "Rbt_9", "CmStatic67", 192, 192, 192},
    {0, "Rbt_0", "CmStatic73", 255, 255, 255},
}};

struct BadgesControls {
    ui::MaskedEdit* ed_codini = nullptr;
    ui::MaskedEdit* ed_codfin = nullptr;
    ui::MaskedEdit* ed_admini = nullptr;
    ui::MaskedEdit* ed_admfin = nullptr;
    ui::ComboBox* cb_departa = nullptr;
    ui::ComboBox* cb_codibco = nullptr;
    ui::ComboBox* cb_situaca = nullptr;
    ui::MaskedEdit* ed_nrgrupo = nullptr;
    QRadioButton* rbt_hor = nullptr;
    QRadioButton* rbt_ver = nullptr;
    std::array<QRadioButton*, 10> rbt_colour{};  // in kBadgeColours order
    ui::Frame* frm_dsp = nullptr;
    QPushButton* bt_impressora = nullptr;
    QPushButton* bt_sair = nullptr;
};

// Builds the controls on `form` (names, captions, masks, swatches, tab order) and sizes it;
// Horizontal and white (Rbt_0) are selected.
BadgesControls build_badges_controls(QWidget* form);

}  // namespace zelta::reports
