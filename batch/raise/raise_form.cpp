// 010700-SalaryRaise ("Reajuste Salarial"): the salary and/or GRT amount of the selected
// employees raised by a percentage and rounded to whole reais (zelta/batch_rules.h).
//
// Words:
//   "ABRAR"     PARAMET read (probe, the panel's lists) and closed; FUNCION open for update
//   "REAJUSTE"  the checks, then one pass over the selection inside one transaction scope:
//               every raise lands, or none does (a failure, Esc at a wait, a killed program)
#include "panel/batch_panel.h"

#include "zelta/batch_rules.h"
#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/picture.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form.h"
#include "zelta/ui/form_builder.h"
#include "zelta/ui/module.h"
#include "zelta/ui/text.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QPushButton>

#include <optional>

namespace {

using namespace zelta;
using namespace zelta::ui;
using namespace zelta::batch;

QString utf8(const char* s) { return QString::fromUtf8(s); }

// The frames and buttons are handed a Qt parent when they are built, so this struct only points at
// controls and can be copied freely. It is filled once in the form's constructor; until then its
// pointers are null.
struct RaiseControls {
    BatchPanel panel;
    MaskedEdit* ed_reaj = nullptr;
    QCheckBox* chk_sal = nullptr;
    QCheckBox* chk_grt = nullptr;
    QPushButton* bt_salvar = nullptr;
    QPushButton* bt_sair = nullptr;
};

RaiseControls build_raise_controls(QWidget* form)
{
    RaiseControls c;
    build_warning(form,
                  utf8("A execução dessa rotina irá reajustar o salário dos funcionários de acordo a parametrização "
                       "abaixo. É aconselhável que já tenho sido feita a Cópia de Segurança."),
                  10, 10, 540);
    // Receives the height the panel took. Everything below the panel is placed from 66 + h, so a
    // taller panel pushes this row and the form's bottom edge down together.
    int h = 0;
    c.panel = build_batch_panel(form, 10, 66, &h);
    Frame* reaj = make_frame(form, "CmFrame32", utf8(" Reajuste              %"), Qt::Horizontal);
    reaj->setGeometry(10, 66 + h, 200, 50);
    // Three whole digits and two decimals, five digits in all, which is what the remainder by
    // 100000 in reajuste() keeps.
    c.ed_reaj = make_edit(reaj, "Ed_REAJ", QStringLiteral("zz9,99"));
    frame_layout(reaj)->addWidget(c.ed_reaj);
    Frame* vals = make_frame(form, "CmFrame33", utf8(" Valores"), Qt::Horizontal);
    vals->setGeometry(220, 66 + h, 200, 50);
    c.chk_sal = make_check(vals, "Chk_SAL", utf8("Salários"));
    c.chk_grt = make_check(vals, "Chk_GRT", QStringLiteral("GRT"));
    frame_layout(vals)->addWidget(c.chk_sal);
    frame_layout(vals)->addWidget(c.chk_grt);
    c.bt_salvar = new QPushButton(utf8("Confirmar"), form);
    c.bt_salvar->setObjectName(QStringLiteral("Bt_Salvar"));
    c.bt_salvar->setIcon(picture("confirmar"));
    c.bt_salvar->setGeometry(440, 66 + h, 110, 24);
    c.bt_sair = new QPushButton(utf8("Sair"), form);
    c.bt_sair->setObjectName(QStringLiteral("Bt_Sair"));
    c.bt_sair->setIcon(picture("sair"));
    c.bt_sair->setGeometry(440, 92 + h, 110, 24);
    // Each call puts its second widget right after its first, so the pairs have to run in this
    // sequence to form one chain from the panel's group field to Bt_Sair.
    QWidget::setTabOrder(c.panel.ed_nrgrupo, c.ed_reaj);
    QWidget::setTabOrder(c.ed_reaj, c.chk_sal);
    QWidget::setTabOrder(c.chk_sal, c.chk_grt);
    QWidget::setTabOrder(c.chk_grt, c.bt_salvar);
    QWidget::setTabOrder(c.bt_salvar, c.bt_sair);
    // Called once both frames of this row exist, since it works on the frames found under the
    // form.
    tighten_frames(form);
    form->setFixedSize(560, 66 + h + 130);
    return c;
}

// Opening the form runs the word ABRAR and Bt_Salvar runs REAJUSTE. Both pass through procedure(),
// which picks the step by the current word. FUNCION is opened by the first step and stays open for
// any number of raises until closed().
class SalaryRaiseForm : public Form {
public:
    explicit SalaryRaiseForm(QWidget* parent)
        : Form(parent),
          funcion_(folders::data_file(Funcion::file_name()), Funcion::file_layout())
    {
        setObjectName(QStringLiteral("010700-SalaryRaise"));
        setWindowTitle(utf8("Reajuste Salarial"));
        // Has to come before the wiring below, which uses the pointers it fills in.
        c_ = build_raise_controls(this);
        wire_batch_panel(*this, c_.panel);
        on(c_.bt_salvar, &QPushButton::clicked, [this] { run("REAJUSTE"); });
        on(c_.bt_sair, &QPushButton::clicked, [this] { CloseForm(); });
        buttons_take_enter({c_.bt_salvar, c_.bt_sair});
    }

protected:
    void opened() override
    {
        set_focus_flag('E');
        run("ABRAR");
    }

    void closed() override { funcion_.close(); }

    // 010700-PROC-REA
    void procedure() override
    {
        // Both steps leave by plain returns, also when refused, so end_operation() below is
        // reached however they end.
        if (operation_is("ABRAR"))
            abrar();
        else if (operation_is("REAJUSTE"))
            reajuste();
        end_operation();
    }

private:
    void abrar()
    {
        ParametRec settings;
        // The refusal has been shown by then. The lists stay unfilled, as the settings they are
        // built from were not read.
        if (!open_settings_and_employees(*this, funcion_, settings))
            return;
        fill_selection_combos(c_.panel, settings);
    }

    // The first check that fails wins: the panel, then the percentage, then the two boxes. Each
    // refusal made here moves the focus to the field to correct. An empty answer means the raise
    // may run.
    std::string check_raise()
    {
        std::string message = check_panel(c_.panel);
        if (!message.empty())
            return message;
        if (c_.ed_reaj->GetNumeric() == 0) {
            c_.ed_reaj->setFocus();
            return "Percentual de reajuste inválido !!!";
        }
        // With neither box ticked, apply_raise() would hand back both amounts as they were, and
        // the run would rewrite the whole selection for nothing.
        if (!c_.chk_sal->isChecked() && !c_.chk_grt->isChecked()) {
            c_.chk_sal->setFocus();
            return "Valor para reajuste não selecionado !!!";
        }
        return {};
    }

    // A raised amount that no longer fits: the run is refused, the employee named.
    QString overflow_message(const Funcion& e)
    {
        // The code is padded to six digits, so employee 42 is named 000042. The closing words hold
        // because this text goes out only with a failure, which undoes the employees already
        // raised in the run.
        return message_text(utf8("Reajuste excede 99.999,99 no funcionário ") +
                            QStringLiteral("%1").arg(e.codifun(), 6, 10, QLatin1Char('0')) +
                            utf8(". Nenhum valor reajustado !!!"));
    }

    // APPLY-RAISE; false when an amount would not fit.
    bool apply_raise(Funcion& e, std::int64_t percent, bool salary, bool grt)
    {
        // An amount that is not ticked passes through as it stands and so has a value; only a
        // ticked one can come back empty.
        std::optional<Centavos> sal = salary ? raised_amount(e.valosal(), percent) : e.valosal();
        std::optional<Centavos> gr = grt ? raised_amount(e.valogrt(), percent) : e.valogrt();
        // Both amounts are worked out before either is stored, so a refused employee's record is
        // left untouched.
        if (!sal || !gr)
            return false;
        e.set_valosal(*sal);
        e.set_valogrt(*gr);
        return true;
    }

    // SELECT-EMPLOYEES with APPLY-RAISE.
    void reajuste()
    {
        if (show_check_message(*this, check_raise()))
            return;
        // The percentage and the two ticks are read once, before the walk, so all employees and
        // all repeated rounds are raised by the same terms.
        const std::int64_t percent = c_.ed_reaj->GetNumeric() % 100000;
        const bool salary = c_.chk_sal->isChecked();
        const bool grt = c_.chk_grt->isChecked();
        long done = 0;
        // The empty argument is `wanted`: everyone the filter selects is raised. The count goes
        // back to 0 with each round because a wait undoes the round before it. If three raises
        // were undone and the next round found nobody, a count left at 3 would report raises that
        // never landed.
        const bool landed = change_employees({*this, c_.panel.frm_lib, c_.panel.frm_dsp, funcion_, panel_filter(c_.panel),
                                              utf8("Aguarde, reajustando valores..."), [&] { done = 0; }, {},
                                              [&](Funcion& e, bool& rewrite, QString& failure) {
                                                  // A status other than "00" ends the run and rolls
                                                  // its scope back, so one amount that does not fit
                                                  // cancels the raises of the employees before it too.
                                                  if (!apply_raise(e, percent, salary, grt)) {
                                                      failure = overflow_message(e);
                                                      return FileStatus("30");
                                                  }
                                                  rewrite = true;
                                                  ++done;
                                                  return FileStatus();
                                              }});
        // The run has already shown its failure, if it had one, so nothing is added here.
        if (!landed)
            return;
        // A run can land without having changed anyone: a count of 0 means that the filter
        // selected no employee.
        ShowMessageBox(message_text(done > 0 ? utf8("Reajustes já efetuados !!!") : utf8("Registros inexistentes !!!")), 48);
    }


    KeyedFile funcion_;
    RaiseControls c_;
};

}  // namespace

ZELTA_MODULE_FORMS(ZELTA_FORM("010700-SalaryRaise", SalaryRaiseForm))
