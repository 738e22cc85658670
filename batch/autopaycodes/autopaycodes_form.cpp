// 010600-AutoPayCodes ("Eventos Automáticos"): a pay code inserted into, or removed from, one
// standing group of every selected employee (zelta/batch_rules.h).
//
// Words:
//   "ABRAR"    PARAMET read (probe, the panel's lists) and closed; FUNCION open for update;
//              EVENTOS read into memory (a No to the retry leaves no table: no run then)
//   "EVENTOS"  the checks, then one pass over the selection inside one transaction scope
// An employee whose group holds the code already (insert) or lacks it (remove) is left alone;
// one whose group is full is left alone too and counted apart, so the end tells them.
#include "panel/batch_panel.h"

#include "zelta/batch_rules.h"
#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form.h"
#include "zelta/ui/form_builder.h"
#include "zelta/ui/lookup_call.h"
#include "zelta/ui/module.h"
#include "zelta/ui/text.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QRadioButton>

#include <optional>

namespace {

using namespace zelta;
using namespace zelta::ui;
using namespace zelta::batch;

// Accented captions go through here because their literals are UTF-8 bytes; plain ASCII ones use
// QStringLiteral instead.
QString utf8(const char* s) { return QString::fromUtf8(s); }

// Bare pointers only: the widgets hang under the form or one of its frames, and Qt deletes them
// with their parent.
struct AutoPayCodesControls {
    BatchPanel panel;
    MaskedEdit* ed_codieve = nullptr;
    QPushButton* bt_pesquisar = nullptr;
    MaskedEdit* ds_desceve = nullptr;
    ComboBox* cb_tiporec = nullptr;
    QRadioButton* rbt_ins = nullptr;
    QRadioButton* rbt_eli = nullptr;
    QPushButton* bt_salvar = nullptr;
    QPushButton* bt_sair = nullptr;
};

// Lays the form out from the top down. The height of the selection panel is known only once it is
// built, so what stands below it is placed from y. With a panel 150 high, y is 216, the receipt
// and operation frames run from 272 to 322, and the form is 332 high.
AutoPayCodesControls build_controls(QWidget* form)
{
    AutoPayCodesControls c;
    build_warning(form,
                  utf8("A execução dessa rotina irá inserir/eliminar um evento automático no cadastro de "
                       "funcionários, de acordo a parametrização abaixo. É aconselhável que já tenho sido feita a "
                       "Cópia de Segurança."),
                  10, 10, 540);
    int h = 0;
    c.panel = build_batch_panel(form, 10, 66, &h);
    const int y = 66 + h;
    Frame* ev = make_frame(form, "CmFrame_Evento", QStringLiteral(" Evento"), Qt::Horizontal);
    ev->setGeometry(10, y, 420, 50);
    c.ed_codieve = make_edit(ev, "Ed_CODIEVE", QStringLiteral("9(03)"));
    c.ed_codieve->setFixedWidth(50);
    frame_layout(ev)->addWidget(c.ed_codieve);
    c.bt_pesquisar = make_button(ev, "Bt_Pesquisar", QStringLiteral("Pesquisar"), "pesquisar");
    frame_layout(ev)->addWidget(c.bt_pesquisar);
    c.ds_desceve = make_display(ev, "Ds_DESCEVE", QStringLiteral("X(30)"));
    frame_layout(ev)->addWidget(c.ds_desceve, 1);
    Frame* rec = make_frame(form, "CmFrame_Recibo", QStringLiteral(" Recibo"), Qt::Horizontal);
    rec->setGeometry(10, y + 56, 200, 50);
    c.cb_tiporec = make_combo(rec, "Cb_TIPOREC");
    frame_layout(rec)->addWidget(c.cb_tiporec);
    Frame* op = make_frame(form, "CmFrame_Operacao", utf8("Operação"), Qt::Horizontal);
    op->setGeometry(220, y + 56, 210, 50);
    c.rbt_ins = make_option(op, "Rbt_INS", QStringLiteral("Inserir"));
    c.rbt_eli = make_option(op, "Rbt_ELI", QStringLiteral("Eliminar"));
    frame_layout(op)->addWidget(c.rbt_ins);
    frame_layout(op)->addWidget(c.rbt_eli);
    // Inserting is the default. eventos() asks this button alone, so unchecked means remove.
    c.rbt_ins->setChecked(true);
    c.bt_salvar = make_button(form, "Bt_Salvar", QStringLiteral("Confirmar"), "confirmar");
    c.bt_salvar->setGeometry(440, y + 10, 110, 26);
    c.bt_sair = make_button(form, "Bt_Sair", QStringLiteral("Sair"), "sair");
    c.bt_sair->setGeometry(440, y + 40, 110, 26);
    // Each call starts from the control the one before ended on, which makes one chain from the
    // panel's last field to "Sair". The description is display only and stays out of it.
    QWidget::setTabOrder(c.panel.ed_nrgrupo, c.ed_codieve);
    QWidget::setTabOrder(c.ed_codieve, c.bt_pesquisar);
    QWidget::setTabOrder(c.bt_pesquisar, c.cb_tiporec);
    QWidget::setTabOrder(c.cb_tiporec, c.rbt_ins);
    QWidget::setTabOrder(c.rbt_ins, c.rbt_eli);
    QWidget::setTabOrder(c.rbt_eli, c.bt_salvar);
    QWidget::setTabOrder(c.bt_salvar, c.bt_sair);
    tighten_frames(form);
    form->setFixedSize(560, y + 116);
    return c;
}

// Opening the window runs "ABRAR", which leaves FUNCION open and the pay codes in table_; the
// field and the search button then only look descriptions up in that table. "Confirmar" runs
// "EVENTOS", which depends on what "ABRAR" left: without the table it ends at once.
class AutoPayCodesForm : public Form {
public:
    explicit AutoPayCodesForm(QWidget* parent)
        : Form(parent),
          funcion_(folders::data_file(Funcion::file_name()), Funcion::file_layout())
    {
        setObjectName(QStringLiteral("010600-AutoPayCodes"));
        setWindowTitle(utf8("Eventos Automáticos"));
        // The controls must exist before the lines below connect to them.
        c_ = build_controls(this);
        wire_batch_panel(*this, c_.panel);
        // Leaving the field at zero keeps the description already shown; a zero is refused only at
        // "Confirmar".
        on_lost_focus(c_.ed_codieve, [this] {
            if (const std::int64_t code = c_.ed_codieve->GetNumeric() % 1000)
                show_description(static_cast<int>(code));
        });
        // A lookup that returns 0 changes neither the field nor its description.
        on(c_.bt_pesquisar, &QPushButton::clicked, [this] {
            if (const std::int64_t code = lookup_call(Lookup::PayCodes, this)) {
                c_.ed_codieve->SetNumeric(code % 1000);
                show_description(static_cast<int>(code % 1000));
            }
        });
        on(c_.bt_salvar, &QPushButton::clicked, [this] { run("EVENTOS"); });
        on(c_.bt_sair, &QPushButton::clicked, [this] { CloseForm(); });
        buttons_take_enter({c_.bt_pesquisar, c_.bt_salvar, c_.bt_sair});
    }

protected:
    void opened() override
    {
        set_focus_flag('E');
        run("ABRAR");
    }

    // Ends the update opening that abrar() made and that stays in force between runs.
    void closed() override { funcion_.close(); }

    // 010600-PROC-EVENTOS
    void procedure() override
    {
        if (operation_is("ABRAR"))
            abrar();
        else if (operation_is("EVENTOS"))
            eventos();
        // Reached after either word, also when its handler returned early, so no operation is left
        // unfinished.
        end_operation();
    }

private:
    void abrar()
    {
        ParametRec settings;
        if (!open_settings_and_employees(*this, funcion_, settings))
            return;
        const std::optional<FileStatus> read = read_pay_code_table(*this, table_);
        if (!read || *read == "99")
            return;  // closing, or declined: no table, so no run
        // Set last, after both ways out above, so a true value means the read was neither cut
        // short nor declined.
        table_loaded_ = true;
        fill_selection_combos(c_.panel, settings);
        // The order of the items counts: group_of_type_item() turns the position chosen into the
        // employee's group. Positions start at 1, so "Salário" is 2.
        for (const char* item : {"Adiantamento", "Salário", "Adiantamento 13º", "13º Salário"})
            c_.cb_tiporec->ListAddItem(utf8(item));
        c_.cb_tiporec->SetListIndex(1);
    }

    std::string description(int code) const { return paycode_description(table_, table_loaded_, code); }

    void show_description(int code) { c_.ds_desceve->set_record_text(description(code)); }

    // An empty string counts as blank too, since nothing but spaces is found in it.
    static bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

    // Returns the first refusal, or an empty string when the run may go on. The panel's own
    // message comes before any about the pay code.
    std::string check_run()
    {
        std::string message = check_panel(c_.panel);
        if (!message.empty())
            return message;
        // The tests below run in order and stop at the first that fails, so zero and codes past
        // the table's end never reach the description lookup. A code with a blank description
        // counts as not registered. The receipt type shares the same message, and the focus goes
        // to the code field whichever test failed.
        const std::int64_t code = c_.ed_codieve->GetNumeric();
        // Codes 005 and 006 are computed on each payslip, never standing in an employee.
        if (code == 0 || code > EventosRec::kPayCodes || blank(description(static_cast<int>(code))) ||
            !is_standing_pay_code(static_cast<int>(code)) || c_.cb_tiporec->ListIndex() < 1) {
            c_.ed_codieve->setFocus();
            return "Evento inválido !!!";
        }
        return {};
    }

    // SELECT-EMPLOYEES with EDIT-AUTO-PAY-CODE.
    void eventos()
    {
        if (!table_loaded_)
            return;
        // A message shown ends the run here, before any employee is touched.
        if (show_check_message(*this, check_run()))
            return;
        const int code = static_cast<int>(c_.ed_codieve->GetNumeric() % 1000);
        const int group = group_of_type_item(c_.cb_tiporec->ListIndex());
        const bool insert = c_.rbt_ins->isChecked();

        // These counts part three outcomes. Of three employees, one given the code, one with a
        // full group and one that held it already, done ends at 1 and full at 1; the third is in
        // neither.
        long done = 0;
        long full = 0;
        // The counts are cleared by a callback as well as at their declaration, so a pass begun
        // afresh does not add to an earlier one. The empty argument after it is where EmpPayCodes
        // gives a test made before the lock; here the decision is left to the edit itself.
        const bool landed = change_employees(
            {*this, c_.panel.frm_lib, c_.panel.frm_dsp, funcion_, panel_filter(c_.panel), utf8("Aguarde, processando..."),
             [&] { done = full = 0; }, {},
             [&](Funcion& e, bool& rewrite, QString&) {
                 if (insert) {
                     // The new slot takes the fixed value and percentage the table holds for the
                     // code, not amounts typed on the form.
                     const InsertResult r = insert_pay_code(e, group, code, table_.valfixo(code), table_.perfixo(code));
                     // Only a real insertion asks for the record to be written back; a full group
                     // or a code already there leaves it as it was.
                     rewrite = r == InsertResult::Inserted;
                     full += r == InsertResult::GroupFull ? 1 : 0;
                 } else {
                     rewrite = remove_pay_code(e, group, code);
                 }
                 done += rewrite ? 1 : 0;
                 return FileStatus();
             }});
        // Nothing is reported for a run that did not land, since its counts would describe changes
        // not kept.
        if (!landed)
            return;
        // Judged on changes, not on employees selected: when every group was full, this says
        // "Registros inexistentes !!!" and the box below then gives the number of full ones.
        ShowMessageBox(message_text(done > 0 ? utf8("Processo já efetuados !!!") : utf8("Registros inexistentes !!!")), 48);
        if (full > 0)
            ShowMessageBox(message_text(utf8("Grupo de eventos completo em %1 funcionário(s): evento não inserido !!!")
                                            .arg(full)),
                           48);
    }


    KeyedFile funcion_;
    // Read once by abrar(); a pay code changed on file while the form is open is not seen here
    // until it is opened again.
    EventosRec table_;
    bool table_loaded_ = false;
    AutoPayCodesControls c_;
};

}  // namespace

// The name given here is the one the form is opened by.
ZELTA_MODULE_FORMS(ZELTA_FORM("010600-AutoPayCodes", AutoPayCodesForm))
