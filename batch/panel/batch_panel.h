#pragma once
// The selection panel of the batch forms (010600-AutoPayCodes, 010700-SalaryRaise): code range,
// admission range, department, bank, situation and group, the waiting frame Frm_LIB and the
// progress frame Frm_Dsp; the panel's filter, its checks, and the batch run's walk and read of
// the employees it changes.
#include "zelta/employee_selection.h"
#include "zelta/keyed_file.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/selection_combos.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zelta::ui {
class Form;
}

namespace zelta::batch {

struct BatchPanel {
    ui::MaskedEdit* ed_codini = nullptr;
    ui::MaskedEdit* ed_codfin = nullptr;
    ui::MaskedEdit* ed_admini = nullptr;
    ui::MaskedEdit* ed_admfin = nullptr;
    ui::ComboBox* cb_departa = nullptr;
    ui::ComboBox* cb_codibco = nullptr;
    ui::ComboBox* cb_situaca = nullptr;
    ui::MaskedEdit* ed_nrgrupo = nullptr;
    ui::Frame* frm_dsp = nullptr;
    ui::Frame* frm_lib = nullptr;
};

// Builds the panel on `form` from the top-left corner (x, y); answers the height it takes.
BatchPanel build_batch_panel(QWidget* form, int x, int y, int* height = nullptr);

// The two Change procedures: the first code and the first date copied into their last fields.
void wire_batch_panel(ui::Form& form, const BatchPanel& panel);

// FILL-SELECTION-COMBOS of the panel's three filters (zelta/ui/selection_combos.h).
inline void fill_selection_combos(const BatchPanel& panel, const ParametRec& settings)
{
    ui::fill_selection_combos(panel.cb_codibco, panel.cb_departa, panel.cb_situaca, settings);
}

// The panel as a filter (read anew for every run).
EmployeeFilter panel_filter(const BatchPanel& panel);

// CHECK-SELECTION's panel checks: a refusal moves the focus and answers its message (UTF-8);
// empty when the panel is accepted.
std::string check_panel(const BatchPanel& panel);

// SHOW-CHECK-MESSAGE: the message in an exclamation box; true when there was one.
bool show_check_message(ui::Form& form, const std::string& message);

// A batch run over the employees `filter` selects, changed in one scope through run_in_scope
// (zelta/ui/file_routines.h): the walk reads without lock, through the run (an employee it
// waited for stays held while the run waits for a later one, changed or not); an employee held
// elsewhere ends the round and the run waits for it outside the scope. Each employee `wanted`
// accepts (as the walk read it; every one when unset) is read again by its code with its lock
// and judged again on that record (another station may have saved it meanwhile: one no longer
// selected is passed, and the walk goes on); `change` then changes it and answers "00" with
// `rewrite` set when it is to be rewritten, else a failure with its words in `failure`. An
// employee left as it was is let go at once, one rewritten gives its lock back with the change:
// the run holds no more employees at a time than the one in hand and those it waited for.
// `new_round` runs at the start of every round, before `progress` is shown: what the run counts
// is reset there, as a round may run again. Every end goes through end_batch_run (a commit that
// failed said as a write error); true when the run's changes landed.
struct EmployeeRun {
    ui::Form& form;
    QWidget* waiting_frame;
    ui::Frame* frm_dsp;
    KeyedFile& funcion;
    EmployeeFilter filter;
    QString progress;
    std::function<void()> new_round;
    std::function<bool(const Funcion& employee)> wanted;
    std::function<FileStatus(Funcion& employee, bool& rewrite, QString& failure)> change;
};
bool change_employees(const EmployeeRun& run);

// The progress caption of Frm_Dsp, painted at once (blank to clear it).
void show_progress(ui::Frame* frm_dsp, const QString& text);
inline void show_progress(const BatchPanel& panel, const QString& text) { show_progress(panel.frm_dsp, text); }

// A batch run that ends before its commit (its scope rolls back when left): the employees it
// held given back, the progress cleared, and the failure, if any, in a stop box.
void end_batch_run(ui::Form& form, KeyedFile& funcion, ui::Frame* frm_dsp, const QString& failure);

// The opening of every batch run: the settings read (PARAMET closed again) and FUNCION open for
// update. False when either was refused (the refusal is shown already).
bool open_settings_and_employees(ui::Form& form, KeyedFile& funcion, ParametRec& settings);

// The description of pay code `code` (blank when no table was read or the code is out of range).
std::string paycode_description(const EventosRec& table, bool loaded, std::int64_t code);

// The frames' layouts kept tight, so a field stands whole inside its captioned frame.
void tighten_frames(QWidget* form);

// The warning row: the exclamation picture Bt_Exclamacao and the text CmStatic133.
void build_warning(QWidget* form, const QString& text, int x, int y, int width);

}  // namespace zelta::batch
