// 010500-EmpPayCodes ("Atualização de Eventos nos Funcionários"): a pay code's fixed value and
// percentage copied into every standing slot that holds it, in every employee
// (zelta/batch_rules.h).
//
// Words:
//   "ABRAR"     PARAMET probed and closed; FUNCION open for update; EVENTOS read into memory
//   "LEREVE"    the description of the pay code in L-DAYS-CODE
//   "ATUALIZA"  CHECK-PAY-CODE, then one pass over the employees inside one transaction scope
#include "panel/batch_panel.h"

#include "zelta/batch_rules.h"
#include "zelta/employee_selection.h"
#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/llink.h"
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

#include <optional>

namespace {

using namespace zelta;
using namespace zelta::ui;
using namespace zelta::batch;

// Needed for the accented captions, whose literals are UTF-8 bytes.
QString utf8(const char* s) { return QString::fromUtf8(s); }

// The two frames without an input serve the run: frm_dsp carries its progress and frm_bloq shows
// while it waits for a record held elsewhere.
struct EmpPayCodesControls {
    MaskedEdit* ed_codieve = nullptr;
    QPushButton* bt_pesquisar = nullptr;
    MaskedEdit* ds_desceve = nullptr;
    Frame* frm_dsp = nullptr;
    Frame* frm_bloq = nullptr;
    QPushButton* bt_salvar = nullptr;
    QPushButton* bt_sair = nullptr;
};

// All positions are fixed, as no part varies in height: the pay code frame ends at 116, the
// progress frame runs from 122 to 148, the buttons from 156 to 182, and the form closes at 192. A
// frame made taller means moving everything below it by hand.
EmpPayCodesControls build_controls(QWidget* form)
{
    EmpPayCodesControls c;
    build_warning(form,
                  utf8("A execução dessa rotina irá atualizar o Valor Fixo e o % Fixo do evento selecionado em TODOS "
                       "os funcionários. É aconselhável que já tenho sido feita a Cópia de Segurança."),
                  10, 10, 480);
    Frame* ev = make_frame(form, "CmFrame2", QStringLiteral(" Evento"), Qt::Horizontal);
    ev->setGeometry(10, 66, 480, 50);
    c.ed_codieve = make_edit(ev, "Ed_CODIEVE", QStringLiteral("9(03)"));
    c.ed_codieve->setFixedWidth(50);
    frame_layout(ev)->addWidget(c.ed_codieve);
    c.bt_pesquisar = make_button(ev, "Bt_Pesquisar", QStringLiteral("Pesquisar"), "pesquisar");
    frame_layout(ev)->addWidget(c.bt_pesquisar);
    c.ds_desceve = make_display(ev, "Ds_DESCEVE", QStringLiteral("X(30)"));
    frame_layout(ev)->addWidget(c.ds_desceve, 1);
    c.frm_dsp = make_frame(form, "Frm_Dsp", QString());
    c.frm_dsp->setGeometry(10, 122, 480, 26);
    c.frm_bloq = make_waiting_frame(form, "Frm_Bloq", utf8("Registro sendo acessado, Aguardando liberação !!!"));
    // Lies across the pay code frame on purpose, as it is seen only during a wait.
    c.frm_bloq->setGeometry(80, 60, 340, 60);
    c.bt_salvar = make_button(form, "Bt_Salvar", QStringLiteral("Confirmar"), "confirmar");
    c.bt_salvar->setGeometry(260, 156, 110, 26);
    c.bt_sair = make_button(form, "Bt_Sair", QStringLiteral("Sair"), "sair");
    c.bt_sair->setGeometry(380, 156, 110, 26);
    QWidget::setTabOrder(c.ed_codieve, c.bt_pesquisar);
    QWidget::setTabOrder(c.bt_pesquisar, c.bt_salvar);
    QWidget::setTabOrder(c.bt_salvar, c.bt_sair);
    tighten_frames(form);
    form->setFixedSize(500, 192);
    return c;
}

// The pay code travels from the field to lereve() through L-DAYS-CODE, so whoever runs "LEREVE"
// must set it first. "ATUALIZA" calls lereve() directly as its check that the code is registered,
// then applies the values read at "ABRAR" to the employees.
class EmpPayCodesForm : public Form {
public:
    explicit EmpPayCodesForm(QWidget* parent)
        : Form(parent),
          funcion_(folders::data_file(Funcion::file_name()), Funcion::file_layout())
    {
        setObjectName(QStringLiteral("010500-EmpPayCodes"));
        setWindowTitle(utf8("Atualização de Eventos nos Funcionários"));
        c_ = build_controls(this);
        // Runs for a zero too, so the description always answers to what the field holds now.
        on_lost_focus(c_.ed_codieve, [this] {
            LLink::instance().set_days_code(c_.ed_codieve->GetNumeric() % 1000);
            run("LEREVE");
        });
        on(c_.bt_pesquisar, &QPushButton::clicked, [this] {
            c_.ed_codieve->SetNumeric(lookup_call(Lookup::PayCodes, this) % 1000);
            // Read back from the field, so that the description and the field speak of the same
            // code.
            LLink::instance().set_days_code(c_.ed_codieve->GetNumeric());
            run("LEREVE");
            c_.ed_codieve->setFocus();
        });
        on(c_.bt_salvar, &QPushButton::clicked, [this] { run("ATUALIZA"); });
        on(c_.bt_sair, &QPushButton::clicked, [this] { CloseForm(); });
        buttons_take_enter({c_.bt_pesquisar, c_.bt_salvar, c_.bt_sair});
    }

protected:
    void opened() override
    {
        set_focus_flag('E');
        run("ABRAR");
    }

    // FUNCION stays open from "ABRAR" until here, across all the updates made meanwhile.
    void closed() override { funcion_.close(); }

    // 010500-PROC-ATUALIZA
    void procedure() override
    {
        // The answer of lereve() is dropped on this path, where only the description shown
        // matters; check_pay_code() is the caller that uses it.
        if (operation_is("ABRAR"))
            abrar();
        else if (operation_is("LEREVE"))
            lereve();
        else if (operation_is("ATUALIZA"))
            atualiza();
        end_operation();
    }

private:
    void abrar()
    {
        // Filled by the opening call and not used afterwards: this form has no selection to set up
        // from it.
        ParametRec settings;
        if (!open_settings_and_employees(*this, funcion_, settings))
            return;
        // A table given up or not on file leaves every code "Evento inexistente !!!".
        const std::optional<FileStatus> s = read_pay_code_table(*this, table_);
        // An empty result and a failed status both count as not loaded.
        table_loaded_ = s && s->ok();
    }

    // LEREVE; true when the code is registered.
    bool lereve()
    {
        // Reads the shared code, not the field, so it shows whatever code was last set there.
        const std::int64_t code = LLink::instance().days_code();
        const std::string desc = paycode_description(table_, table_loaded_, code);
        if (desc.find_first_not_of(' ') == std::string::npos) {
            c_.ds_desceve->SetText(QStringLiteral("Evento inexistente !!!"));
            return false;
        }
        c_.ds_desceve->set_record_text(desc);
        return true;
    }

    // CHECK-PAY-CODE
    bool check_pay_code()
    {
        // Zero and codes past the table's end are refused before lereve() is asked.
        const std::int64_t code = c_.ed_codieve->GetNumeric();
        bool ok = code != 0 && code <= EventosRec::kPayCodes;
        if (ok) {
            // L-DAYS-CODE belongs to a shared instance and may hold another code by now, so the
            // field's own is put there again before lereve() reads it.
            LLink::instance().set_days_code(code);
            ok = lereve();
        }
        if (!ok)
            ShowMessageBox(message_text(utf8("Código inválido !!!")), 48);
        return ok;
    }

    // UPDATE-PAY-CODE-SLOTS over every employee, dismissed ones included.
    void atualiza()
    {
        if (!check_pay_code())
            return;
        // Narrowing is harmless here, since the check has already bounded the code by kPayCodes.
        const int code = static_cast<int>(c_.ed_codieve->GetNumeric());
        // Counts employees looked at, not changed. With three employees of whom one holds the
        // code, it ends at 3.
        long read = 0;
        // Works in two steps: the first function looks at an employee and decides whether it is
        // wanted, the second edits the record to be written. A default filter narrows nothing.
        const bool landed = change_employees(
            {*this, c_.frm_bloq, c_.frm_dsp, funcion_, EmployeeFilter(), utf8("Aguarde, atualizando funcionários ..."),
             [&] { read = 0; },
             [&](const Funcion& e) {
                 ++read;
                 // update_pay_code_slots() changes the record it is given, so the look works on a
                 // copy and keeps only the number of slots found.
                 Funcion probe = e;  // only an employee that holds the code is locked
                 return update_pay_code_slots(probe, code, table_.valfixo(code), table_.perfixo(code)) > 0;
             },
             [&](Funcion& e, bool& rewrite, QString&) {
                 // The look's changes went with its copy, so the slots are filled again here, in
                 // the record that is written back.
                 update_pay_code_slots(e, code, table_.valfixo(code), table_.perfixo(code));
                 rewrite = true;
                 return FileStatus();
             }});
        if (!landed)
            return;
        // Success is told even when no employee held the code; the other message means that no
        // employee was read at all.
        ShowMessageBox(message_text(read > 0 ? utf8("Atualizações efetuadas !!!") : utf8("Funcionários inexistentes !!!")), 64);
    }


    KeyedFile funcion_;
    EventosRec table_;
    // While false, lereve() finds no description, so check_pay_code() refuses every code and no
    // update can start.
    bool table_loaded_ = false;
    EmpPayCodesControls c_;
};

}  // namespace

// Makes the form available to the module loader under this name.
ZELTA_MODULE_FORMS(ZELTA_FORM("010500-EmpPayCodes", EmpPayCodesForm))
