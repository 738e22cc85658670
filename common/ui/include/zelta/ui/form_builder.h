#pragma once
// Building a form's controls: every form makes its toolbar, fields, frames, options and picture
// buttons here, so the names, pictures, masks and access keys are set one way everywhere.
//
// Pictures come from the one icon set compiled into the form runtime (icons.qrc, ":/zelta/icons/").
// Toolbar states are named sets of enabled and disabled buttons, set in one call.
#include "zelta/ui/controls.h"

#include <QIcon>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <string_view>

class QBoxLayout;
class QCheckBox;
class QPushButton;
class QRadioButton;
class QWidget;

namespace zelta::ui {

// ---------------------------------------------------------------- pictures

// A picture of the icon set by its name: "incluir", "alterar", "excluir", "anterior", "proximo",
// "pesquisar", "imprimir", "salvar", "cancelar", "sair", "confirmar". A null icon for any other.
QIcon picture(std::string_view name);
// The picture of a toolbar button by its caption ("Alterar", "Próximo", with or without its
// "&"); a null icon for a caption without one (the spacer's empty caption).
QIcon toolbar_picture(const QString& caption);

// ---------------------------------------------------------------- the toolbar

// The toolbar "ToolBar": the captions become buttons 1, 2, ... in order, each with its picture
// and its Alt+letter access key. The system's captions keep one letter in every form, all ten
// different: I&ncluir, &Alterar, &Excluir, An&terior, &Próximo, Pes&quisar, &Imprimir, &Salvar,
// &Cancelar, Sai&r; another caption takes its first letter no earlier button has. An empty
// caption is a spacer button, disabled from the start and never enabled.
ToolBar* make_toolbar(QWidget* parent, const QStringList& captions);

// The buttons of a state, as a set: buttons({1, 4, 6}).
constexpr std::uint32_t buttons(std::initializer_list<int> numbers)
{
    std::uint32_t set = 0;
    for (int n : numbers)
        if (n >= 1 && n <= 32)
            set |= std::uint32_t{1} << (n - 1);
    return set;
}

// A named toolbar state: the buttons it enables and those it disables. A button in neither set
// keeps what it has (the state of the pay-code form's editor turns off Salvar and Cancelar only).
struct ToolbarState {
    std::string_view name;
    std::uint32_t enabled = 0;
    std::uint32_t disabled = 0;
};

// Sets `bar` to `state` in one call. A spacer button stays disabled whatever the state says.
void set_toolbar_state(ToolBar& bar, const ToolbarState& state);
// True when every button of `bar` that `state` names is as the state sets it.
bool in_toolbar_state(const ToolBar& bar, const ToolbarState& state);

// ---------------------------------------------------------------- fields and frames

// An entry field named `name` with its mask ("X(30)", "zz.zz9,99", "99/99/9999").
MaskedEdit* make_edit(QWidget* parent, const char* name, const QString& mask);
// A display field: shows a value through its mask, never takes the focus or typing.
MaskedEdit* make_display(QWidget* parent, const char* name, const QString& mask);
// The name of repeated control `index` (from 1): indexed_name("Ed_OBSCABE", 2) is "Ed_OBSCABE_2".
QByteArray indexed_name(const char* name, int index);

// A frame named `name` with its caption (may be empty) and a layout for what it holds: controls
// one under the other (Qt::Vertical) or side by side (Qt::Horizontal).
Frame* make_frame(QWidget* parent, const char* name, const QString& caption,
                  Qt::Orientation orientation = Qt::Vertical);
// The frame shown while a run waits for a record another station holds: its caption in white on
// dark red, hidden until the wait, and shown whole (the frame is never narrower than it).
Frame* make_waiting_frame(QWidget* parent, const char* name, const QString& caption);
// The layout of a frame made by make_frame.
QBoxLayout* frame_layout(Frame* frame);

QRadioButton* make_option(QWidget* parent, const char* name, const QString& caption);
QCheckBox* make_check(QWidget* parent, const char* name, const QString& caption);
ComboBox* make_combo(QWidget* parent, const char* name);
ListView* make_list(QWidget* parent, const char* name, std::initializer_list<ListView::Column> columns);

// A button with its caption and a picture of the icon set beside it.
QPushButton* make_button(QWidget* parent, const char* name, const QString& caption, std::string_view picture_name);

// A button that shows only a picture of the icon set, its word as the hint: the lookups' "Bt_Ok"
// and "Bt_Sair", the line editors' "Bt_Confirma". `picture_size` in pixels; the button is a
// little larger.
QPushButton* make_picture_button(QWidget* parent, const char* name, std::string_view picture_name,
                                 const QString& hint, int picture_size = 23);

}  // namespace zelta::ui
