/*
 * Builds a selection panel, turns its fields into an employee filter and runs a change over the
 * employees that filter selects. The panel is built first, then wired, and check_panel and
 * panel_filter later read the same widgets back. change_employees works in rounds: it walks the
 * selection without locking, rereads each candidate under a lock, hands it to the caller's
 * callback and rewrites it if asked. Record locks and the commit belong to the run scope around
 * the round, and end_batch_run unlocks the file however the run ended.
 */
#include "batch_panel.h"

#include "zelta/nvxlib.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form.h"
#include "zelta/ui/form_builder.h"
#include "zelta/ui/text.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QStyle>

namespace zelta::batch {

using namespace zelta::ui;

namespace {

QString utf8(const char* s) { return QString::fromUtf8(s); }

Frame* box(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h)
{
    Frame* f = make_frame(parent, name, caption, Qt::Horizontal);
    f->setGeometry(x, y, w, h);
    return f;
}

MaskedEdit* edit_in(Frame* f, const char* name, const QString& mask)
{
    MaskedEdit* e = make_edit(f, name, mask);
    frame_layout(f)->addWidget(e);
    return e;
}

ComboBox* combo_in(Frame* f, const char* name)
{
    ComboBox* c = make_combo(f, name);
    frame_layout(f)->addWidget(c);
    return c;
}

// Compares in year-first form because the mask puts the year last: 05/05/2023 is 5052023 and
// 01/01/2024 is 1012024, so the raw numbers would reject a good range, while 20230505 <= 20240101
// holds. Equal dates pass.
bool admission_range_valid(std::int64_t first, std::int64_t last)
{
    return nvxlib::valid_date(first) && nvxlib::valid_date(last) && yyyymmdd_of(first) <= yyyymmdd_of(last);
}

}  // namespace

BatchPanel build_batch_panel(QWidget* form, int x, int y, int* height)
{
    BatchPanel p;
    Frame* codes = box(form, "CmFrame_Codigos", utf8(" Códigos"), x, y, 250, 50);
    p.ed_codini = edit_in(codes, "Ed_CODINI", QStringLiteral("9(06)"));
    p.ed_codfin = edit_in(codes, "Ed_CODFIN", QStringLiteral("9(06)"));
    Frame* dates = box(form, "CmFrame_Datas", utf8(" Datas Admissão"), x + 260, y, 270, 50);
    p.ed_admini = edit_in(dates, "Ed_ADMINI", QStringLiteral("99/99/9999"));
    p.ed_admfin = edit_in(dates, "Ed_ADMFIN", QStringLiteral("99/99/9999"));
    Frame* bank = box(form, "CmFrame_Banco", utf8(" Banco"), x, y + 56, 110, 50);
    p.cb_codibco = combo_in(bank, "Cb_CODIBCO");
    Frame* dept = box(form, "CmFrame_Departamento", utf8(" Departamento"), x + 116, y + 56, 170, 50);
    p.cb_departa = combo_in(dept, "Cb_DEPARTA");
    Frame* sit = box(form, "CmFrame_Situacao", utf8(" Situação"), x + 292, y + 56, 170, 50);
    p.cb_situaca = combo_in(sit, "Cb_SITUACA");
    Frame* grp = box(form, "CmFrame_Grupo", utf8(" Grupo"), x + 468, y + 56, 62, 50);
    p.ed_nrgrupo = edit_in(grp, "Ed_NRGRUPO", QStringLiteral("9(01)"));

    p.frm_lib = make_waiting_frame(form, "Frm_LIB", utf8("Aguardando liberação de registro !!!"));
    p.frm_lib->setGeometry(x + 100, y + 20, 330, 60);
    // This frame spans y + 20 to y + 80 and so covers parts of both rows of fields; it must stay
    // on top to be readable.
    p.frm_lib->raise();

    p.frm_dsp = make_frame(form, "Frm_Dsp", QString());
    p.frm_dsp->setGeometry(x, y + 112, 530, 26);
    if (height != nullptr)
        *height = 140;

    // Each call places its second widget after its first, so the pairs must stay chained in this
    // order.
    QWidget::setTabOrder(p.ed_codini, p.ed_codfin);
    QWidget::setTabOrder(p.ed_codfin, p.ed_admini);
    QWidget::setTabOrder(p.ed_admini, p.ed_admfin);
    QWidget::setTabOrder(p.ed_admfin, p.cb_codibco);
    QWidget::setTabOrder(p.cb_codibco, p.cb_departa);
    QWidget::setTabOrder(p.cb_departa, p.cb_situaca);
    QWidget::setTabOrder(p.cb_situaca, p.ed_nrgrupo);
    return p;
}

// Editing a start field overwrites its end field, so typing 125 gives the range 125 to 125; an end
// typed earlier is lost. The lambdas copy the panel's pointers, so the struct may go away but the
// widgets must not.
void wire_batch_panel(Form& form, const BatchPanel& p)
{
    form.on(p.ed_codini, &MaskedEdit::textChanged, [p] { p.ed_codfin->SetNumeric(p.ed_codini->GetNumeric()); });
    form.on(p.ed_admini, &MaskedEdit::textChanged, [p] { p.ed_admfin->SetNumeric(p.ed_admini->GetNumeric()); });
}

EmployeeFilter panel_filter(const BatchPanel& p)
{
    EmployeeFilter f;
    // The moduli keep as many low digits as each mask has: six for codes, eight for dates, one for
    // the group. 1234567 would become 234567.
    f.code_first = p.ed_codini->GetNumeric() % 1000000;
    f.code_last = p.ed_codfin->GetNumeric() % 1000000;
    f.admission_first = p.ed_admini->GetNumeric() % 100000000;
    f.admission_last = p.ed_admfin->GetNumeric() % 100000000;
    f.departa_item = p.cb_departa->ListIndex();
    f.codibco_item = p.cb_codibco->ListIndex();
    f.situaca_item = p.cb_situaca->ListIndex();
    f.group = p.ed_nrgrupo->GetNumeric() % 10;
    // Dismissed employees are never changed by a batch run.
    f.employment = EmployeeFilter::Employment::Admitted;
    return f;
}

// Checks the very filter a run would use. Focus moves only for the two start fields; any other
// result leaves it where it was.
std::string check_panel(const BatchPanel& p)
{
    const SelectionCheck check = check_selection(panel_filter(p), admission_range_valid);
    if (check.focus == SelectionField::CodeFirst)
        p.ed_codini->setFocus();
    else if (check.focus == SelectionField::AdmissionFirst)
        p.ed_admini->setFocus();
    return check.message;
}

// Unlocks before showing the message, so no record stays held while the user reads it. An empty
// failure means no message box.
void end_batch_run(Form& form, KeyedFile& funcion, Frame* frm_dsp, const QString& failure)
{
    funcion.unlock();
    show_progress(frm_dsp, QString());
    if (!failure.isEmpty())
        form.ShowMessageBox(failure, 16);
}

// Returns true when there was something to report, so true means the check did not pass.
bool show_check_message(Form& form, const std::string& message)
{
    if (message.empty())
        return false;
    form.ShowMessageBox(message_text(QString::fromStdString(message)), 48);
    return true;
}

namespace {

// The walk of the selection inside a round, read through the run (so an employee it waited for
// in an earlier round and passes again is kept, whether this round changes it or not): a held
// employee ends the round, and the run waits for it.
EmployeeSelection::Options walk_options(RunScope& run)
{
    EmployeeSelection::Options options;
    options.lock = Lock::No;
    options.unlock_after_read = false;
    // Holds the run by reference, so the selection using these options must not outlive the round.
    options.read_next = [&run](std::string& record, Lock lock) { return run.read_next(record, lock); };
    options.on_locked = [] { return false; };  // the run's read handed it to the wait
    return options;
}

// The employee the walk selected, read by its code with its lock: "00" still selected, "23" gone
// or no longer selected, "99" held elsewhere, else the failure with its words.
FileStatus read_for_update(RunScope& run, const EmployeeFilter& filter, Funcion& employee, QString& failure)
{
    // Reads into a copy, so the caller's employee stays as walked unless the locked read succeeds.
    std::string rec = employee.bytes();
    const FileStatus s = run.read(rec);
    if (s == "23" || s == "99")
        return s;
    if (!s.ok()) {
        failure = damaged_file_message("FUNCION", s);
        return s;
    }
    // The fresh record replaces the walked one, so a later rewrite does not put back stale fields.
    employee = Funcion(std::move(rec));
    // The record may have changed between the unlocked walk and this read, for example by moving
    // to another department, so it is judged again. If it no longer matches, its lock is given
    // back.
    if (judge_employee(employee, filter) == Verdict::Selected)
        return FileStatus();
    run.release(employee.bytes());
    return FileStatus("23");
}

FileStatus walk_ended(const EmployeeSelection& pass, QString& failure)
{
    switch (pass.ending()) {
    case EmployeeSelection::Ending::GaveUp:
        // Same status as a held record in read_for_update, with no failure text, because waiting
        // is not an error.
        return "99";
    case EmployeeSelection::Ending::Damaged:
        failure = damaged_file_message("FUNCION", pass.status());
        return pass.status();
    default:
        return {};
    }
}

}  // namespace

bool change_employees(const EmployeeRun& r)
{
    QString failure;
    const RunOutcome run = run_in_scope(r.form, r.waiting_frame, r.funcion, "FUNCION", [&](RunScope& scope) {
        // This body can run several times, so the callback lets the caller reset whatever it
        // gathered in the round before.
        if (r.new_round)
            r.new_round();
        EmployeeSelection pass(r.funcion, r.filter, walk_options(scope));
        if (pass.start()) {
            show_progress(r.frm_dsp, r.progress);
            Funcion e;
            while (pass.next(e)) {
                // Tested on the walked copy, so an unwanted employee skips the locked read.
                if (r.wanted && !r.wanted(e))
                    continue;
                const FileStatus s = read_for_update(scope, r.filter, e, failure);
                if (s == "23")
                    continue;
                if (!s.ok())
                    return s;
                // Starts false for each employee; nothing is written unless the callback sets it.
                // When the callback returns a bad status, the words for the user must come from it
                // too.
                bool rewrite = false;
                if (const FileStatus c = r.change(e, rewrite, failure); !c.ok())
                    return c;
                if (!rewrite) {
                    scope.release(e.bytes());  // what a run holds never grows with what it walks
                    continue;
                }
                if (const FileStatus w = r.funcion.rewrite(e.bytes()); !w.ok()) {
                    failure = write_error_message("FUNCION", w);
                    return w;
                }
            }
        }
        return walk_ended(pass, failure);
    });
    // A commit fails after the round itself went well, so the round left no text and the message
    // is made from the run's status.
    if (run.end == RunEnd::CommitFailed)
        failure = write_error_message("FUNCION", run.status);
    // A run that ended uncommitted with no failure text closes without a message box.
    end_batch_run(r.form, r.funcion, r.frm_dsp, run.end == RunEnd::Committed ? QString() : failure);
    return run.end == RunEnd::Committed;
}

void show_progress(Frame* frm_dsp, const QString& text)
{
    frm_dsp->setTitle(text);
    // Repaints at once, since a long walk may not return to the event loop in time to show the new
    // title.
    Refresh(frm_dsp);
}

void tighten_frames(QWidget* form)
{
    // The search also reaches nested frames; those without a layout have no margins to set.
    for (Frame* f : form->findChildren<Frame*>())
        if (f->layout() != nullptr)
            f->layout()->setContentsMargins(6, 0, 6, 2);
}

void build_warning(QWidget* form, const QString& text, int x, int y, int width)
{
    auto* picture = new QLabel(form);
    picture->setObjectName(QStringLiteral("Bt_Exclamacao"));
    picture->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    picture->setGeometry(x, y, 36, 36);
    auto* label = new QLabel(text, form);
    label->setObjectName(QStringLiteral("CmStatic133"));
    label->setWordWrap(true);
    // The width covers picture and text together: the text starts after 36 pixels of picture and a
    // gap of 8, so a width of 300 leaves it 256.
    label->setGeometry(x + 44, y, width - 44, 48);
}

bool open_settings_and_employees(Form& form, KeyedFile& funcion, ParametRec& settings)
{
    // The employee file is not opened if reading the settings fails.
    return read_settings(form, settings) && open_checked(form, funcion, "FUNCION", OpenMode::InputOutput);
}

std::string paycode_description(const EventosRec& table, bool loaded, std::int64_t code)
{
    // The range is tested on the 64-bit value before the cast, since a huge code could otherwise
    // narrow to a valid one.
    if (!loaded || code < 1 || code > EventosRec::kPayCodes)
        return {};
    return table.desceve(static_cast<int>(code));
}

}  // namespace zelta::batch
