// 030400-ManagementView ("Análise Gerencial"): the department costs of one month's payroll and
// termination payslips, with and without the 13th-salary and vacation provision, set against
// the total payments and the month's revenue; printed on one landscape page. This file holds the
// form's steps; the controls are built in management_controls.cpp, the arithmetic and the scan
// are zelta/management.h, the print record is management_listing.h.
//
// States of the analysis:
//   cleared  Frm_Dados (grid, provision box) disabled, figures blank, box ticked; the opening,
//            "ZERA", a refused or empty load
//   loaded   Frm_Dados enabled, the figures of the last load; "CARREGA" that found payslips
// Words:
//   "ABRAR"    PARAMET read (probe), FUNCION and RECIBOS opened for input; names and costs shown
//   "ZERA"     the cleared state; every visit to an input and the first half of Confirma
//   "CARREGA"  the period check, the costs saved into PARAMET, the month after the chosen one
//              read on RECIBOS' alternate key, head counts, shares, totals, then "CALCULA"
//   "CALCULA"  payments and percentages with or without the provision (loaded state only)
//   "IMPRIME"  the analysis on F030400 (loaded state only)
#include "management_controls.h"
#include "management_listing.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/management.h"
#include "zelta/records.h"
#include "zelta/shared_records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form.h"
#include "zelta/ui/message_box.h"
#include "zelta/ui/module.h"
#include "zelta/ui/text.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTime>

#include <array>
#include <string>

namespace {

using namespace zelta;
using namespace zelta::ui;
namespace mg = zelta::management;

constexpr int kCosts = reports::kExtraCosts;
constexpr int kRows = reports::kGridRows;
static_assert(kCosts == ParametRec::kExtraCostRows && kRows == mg::kDepartments);

// A figure of a department row: blank when zero, as the print shows it.
void show_cell(MaskedEdit* cell, std::int64_t value)
{
    if (value == 0)
        cell->SetText(QString());
    else
        cell->SetNumeric(value);
}

// A total: always written, zero included; blank only when it has no value (a zero divisor).
void show_total(MaskedEdit* cell, const std::optional<std::int64_t>& value)
{
    if (value)
        cell->SetNumeric(*value);
    else
        cell->SetText(QString());
}

class ManagementForm : public Form {
public:
    explicit ManagementForm(QWidget* parent)
        : Form(parent),
          paramet_(folders::data_file(ParametRec::file_name()), ParametRec::file_layout()),
          funcion_(folders::data_file(Funcion::file_name()), Funcion::file_layout()),
          recibos_(folders::data_file(Recibos::file_name()), Recibos::file_layout())
    {
        setObjectName(QStringLiteral("030400-ManagementView"));
        setWindowTitle(QString::fromUtf8("Análise Gerencial"));
        c_ = reports::build_management_controls(this);
        wire();
    }

protected:
    void opened() override
    {
        set_focus_flag('E');
        run("ABRAR");
    }

    void closed() override
    {
        funcion_.close();
        recibos_.close();
        paramet_.close();
    }

    void procedure() override
    {
        if (operation_is("ABRAR"))
            abrar();
        else if (operation_is("CARREGA"))
            carrega();
        else if (operation_is("CALCULA"))
            calcula();
        else if (operation_is("IMPRIME"))
            imprime();
        else if (operation_is("ZERA"))
            zera();
        end_operation();
    }

private:
    void wire()
    {
        on_lost_focus(c_.ed_mes, [this] { run("ZERA"); });
        on_got_focus(c_.ed_ano, [this] { run("ZERA"); });
        on_got_focus(c_.ed_vfatura, [this] { run("ZERA"); });
        on_lost_focus(c_.ed_grupo, [this] { run("ZERA"); });
        for (int i = 0; i < kCosts; ++i) {
            on_got_focus(c_.ed_adidesc[i], [this] { run("ZERA"); });
            on_got_focus(c_.ed_adivalo[i], [this] { run("ZERA"); });
            on_lost_focus(c_.ed_adivalo[i], [this] { c_.ds_tadicion->SetNumeric(extra_costs_total()); });
        }
        on(c_.chk_provisao, &QCheckBox::clicked, [this] { run("CALCULA"); });
        on(c_.cm_confirma, &QPushButton::clicked, [this] {
            run("ZERA");
            run("CARREGA");
        });
        buttons_take_enter({c_.cm_imprimir});
        on(c_.cm_imprimir, &QPushButton::clicked, [this] { run("IMPRIME"); });
        on(c_.cm_sair, &QPushButton::clicked, [this] { CloseForm(); });
    }

    Centavos extra_costs_total() const
    {
        Centavos sum = 0;
        for (MaskedEdit* e : c_.ed_adivalo)
            sum += e->GetNumeric();
        return sum;
    }

    void set_status(const QString& caption)
    {
        c_.frm_dsp->setTitle(caption);
        Refresh(c_.frm_dsp);
    }

    // ---------------------------------------------------------------- ABRAR

    void abrar()
    {
        // A settings record that is not on file is never worked with: the opening and the save
        // would otherwise go on with (and store) a record that was never read.
        if (!read_settings(*this, settings_, SettingsRecord::Required) ||
            !open_checked(*this, funcion_, "FUNCION", OpenMode::Input) ||
            !open_checked(*this, recibos_, "RECIBOS", OpenMode::Input))
            return;
        for (int r = 1; r <= kRows; ++r) {
            c_.rows[r - 1].ds_departa->setText(from_field(settings_.tab_departa(r)));
            if (r <= kCosts) {
                c_.ed_adidesc[r - 1]->set_record_text(settings_.adidesc(r));
                c_.ed_adivalo[r - 1]->SetNumeric(settings_.adivalo(r));
            }
        }
        c_.ds_tadicion->SetNumeric(extra_costs_total());
    }

    // ---------------------------------------------------------------- CARREGA

    [[nodiscard]] bool check_period()
    {
        const std::int64_t month = c_.ed_mes->GetNumeric();
        if (month == 0 || month > 12) {
            refuse(QString::fromUtf8("Mês inválido !!!"), c_.ed_mes);
            return false;
        }
        if (c_.ed_ano->GetNumeric() == 0) {
            refuse(QString::fromUtf8("Ano inválido !!!"), c_.ed_ano);
            return false;
        }
        if (c_.ed_vfatura->GetNumeric() == 0) {
            refuse(QString::fromUtf8("Faturamento do mês inválido !!!"), c_.ed_vfatura);
            return false;
        }
        paramet_.open(OpenMode::InputOutput);
        return check_settings_file(*this, paramet_, settings_, SettingsRecord::Required);
    }

    void refuse(const QString& message, MaskedEdit* field)
    {
        ShowMessageBox(message_text(message), kExclamation);
        field->setFocus(Qt::OtherFocusReason);
    }

    // The five rows of the screen into the record just read under its lock; only they change.
    void save_extra_costs()
    {
        for (int i = 1; i <= kCosts; ++i) {
            settings_.set_adidesc(i, c_.ed_adidesc[i - 1]->record_text());
            settings_.set_adivalo(i, c_.ed_adivalo[i - 1]->GetNumeric());
        }
        const ParametRec typed = settings_;
        save_whole_record(*this, paramet_, "PARAMET", settings_.bytes(), [&typed](std::string& stored) {
            copy_field(stored, typed.bytes(), ParametRec::kAdicionaisOffset,
                       ParametRec::kAdiRowLength * ParametRec::kExtraCostRows);
        });
        paramet_.close();
    }

    void carrega()
    {
        if (!check_period())
            return;
        save_extra_costs();

        const mg::Period period = mg::report_period(static_cast<int>(c_.ed_ano->GetNumeric() % 10000),
                                                    static_cast<int>(c_.ed_mes->GetNumeric() % 100));
        set_status(QStringLiteral("Aguarde, classificando recibos..."));
        mg::Accumulator acc;
        const mg::ScanResult scan =
            mg::scan_month(recibos_, funcion_, period, c_.ed_grupo->GetNumeric(), acc,
                           [this](const std::function<FileStatus()>& read) { return wait_for_record(c_.frm_bloq, read); });
        set_status(QString());
        if (scan.kind == mg::ScanResult::Kind::Damaged) {
            show_error_and_close(*this, damaged_file_message(scan.file, scan.status));
            return;
        }
        // The operator gave up waiting for a record another station holds: the analysis stays
        // cleared, to be confirmed again.
        if (scan.kind == mg::ScanResult::Kind::GivenUp)
            return;
        if (scan.kind == mg::ScanResult::Kind::NoPayslips) {
            ShowMessageBox(message_text(QString::fromUtf8("Recibos inexistentes no período !!!")), kExclamation);
            return;
        }

        const Centavos extra = extra_costs_total();
        c_.ds_tadicion->SetNumeric(extra);
        revenue_ = c_.ed_vfatura->GetNumeric();
        analysis_ = acc.finish(extra, revenue_, c_.chk_provisao->isChecked());
        for (int i = 1; i <= kRows; ++i) {
            const mg::Department& d = analysis_.row(i);
            reports::DepartmentRow& r = c_.rows[i - 1];
            show_cell(r.ds_qtdefun, d.head_count);
            show_cell(r.ds_folhapg, d.payroll);
            show_cell(r.ds_rescisa, d.severance);
            show_cell(r.ds_provisa, d.provision);
            show_cell(r.ds_adicion, d.extra_share);
        }
        c_.ds_tqtdefun->SetNumeric(analysis_.head_count);
        c_.ds_tfolhapg->SetNumeric(analysis_.payroll);
        c_.ds_trescisa->SetNumeric(analysis_.severance);
        c_.ds_tprovisa->SetNumeric(analysis_.provision);
        show_total(c_.ds_fatfunc, analysis_.revenue_per_employee);
        c_.frm_dados->setEnabled(true);
        calcula();
    }

    // ---------------------------------------------------------------- CALCULA

    void calcula()
    {
        // Before a load there is nothing to work on (and nothing to divide by).
        if (!c_.frm_dados->isEnabled())
            return;
        const bool with_provision = c_.chk_provisao->isChecked();
        mg::calculate(analysis_, revenue_, with_provision);
        c_.ds_tprovisa->setEnabled(with_provision);
        for (int i = 1; i <= kRows; ++i) {
            const mg::Department& d = analysis_.row(i);
            reports::DepartmentRow& r = c_.rows[i - 1];
            r.ds_provisa->setEnabled(with_provision);
            // Every row written, a zero one blank: the screen shows what will print.
            show_cell(r.ds_pagamen, d.payments);
            show_cell(r.ds_percfol, d.share_of_payments.value_or(0));
            show_cell(r.ds_percfat, d.share_of_revenue.value_or(0));
        }
        c_.ds_tpagamen->SetNumeric(analysis_.payments);
        show_total(c_.ds_percger, analysis_.payments_of_revenue);
    }

    // ---------------------------------------------------------------- IMPRIME

    void imprime()
    {
        if (!c_.frm_dados->isEnabled())
            return;
        set_status(QStringLiteral("Aguarde, imprimindo registros..."));
        reports::AnalysisPrintRecord rec;
        rec.set_header(WVd::instance().version(), settings_.dtsis(),
                       QTime::currentTime().toString(QStringLiteral("hh.mm")).toStdString());
        rec.set_inputs(to_record(c_.ed_mes->text().left(2)), to_record(c_.ed_ano->text().left(4)),
                       to_record(c_.ed_grupo->text().left(1)), c_.ed_vfatura->GetNumeric());
        for (int i = 1; i <= kCosts; ++i)
            rec.set_extra_cost(i, c_.ed_adidesc[i - 1]->record_text(), c_.ed_adivalo[i - 1]->GetNumeric());
        for (int i = 1; i <= kRows; ++i)
            rec.set_department_name(i, to_record(c_.rows[i - 1].ds_departa->text()));
        rec.set_figures(analysis_, c_.chk_provisao->isChecked());

        const print::Status s = reports::print_management_analysis(rec, this);
        set_status(QString());
        // A missing print-settings form has been reported by the loader; a closed print dialog is
        // the operator's choice.
        if (!s.ok() && s.code != print::Code::Cancelled && s.code != print::Code::SetupFormFailed)
            ShowMessageBox(message_text(QString::fromStdString(s.text())), kStop);
    }

    // ---------------------------------------------------------------- ZERA

    void zera()
    {
        c_.frm_dados->setEnabled(false);
        analysis_ = mg::Analysis{};
        revenue_ = 0;
        c_.chk_provisao->setChecked(true);
        for (MaskedEdit* e : {c_.ds_tqtdefun, c_.ds_tfolhapg, c_.ds_trescisa, c_.ds_tprovisa, c_.ds_tpagamen, c_.ds_percger, c_.ds_fatfunc})
            e->SetText(QString());
        for (reports::DepartmentRow& r : c_.rows)
            for (MaskedEdit* e : {r.ds_qtdefun, r.ds_folhapg, r.ds_adicion, r.ds_rescisa, r.ds_provisa, r.ds_pagamen, r.ds_percfol, r.ds_percfat})
                e->SetText(QString());
    }

    KeyedFile paramet_;
    KeyedFile funcion_;
    KeyedFile recibos_;
    ParametRec settings_;
    mg::Analysis analysis_;
    Centavos revenue_ = 0;

    reports::ManagementControls c_;
};

}  // namespace

ZELTA_MODULE_FORMS(ZELTA_FORM("030400-ManagementView", ManagementForm))
