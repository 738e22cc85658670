// 030400-ManagementView ("Análise Gerencial"): the department costs of one month's payroll and
// termination payslips, with and without the 13th-salary and vacation provision, set against
// the total payments and the month's revenue; printed on one landscape page.
#include "analysis_print.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/management.h"
#include "zelta/print/print_job.h"
#include "zelta/print/print_setup.h"
#include "zelta/records.h"
#include "zelta/shared_records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form.h"
#include "zelta/ui/message_box.h"
#include "zelta/ui/module.h"
#include "zelta/ui/text.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTime>

#include <array>
#include <string>

namespace {

using namespace zelta;
using namespace zelta::ui;
namespace mg = zelta::management;

constexpr int kCosts = ParametRec::kExtraCostRows;
constexpr int kRows = mg::kDepartments;

QByteArray indexed(const char* name, int i) { return QByteArray(name) + '_' + QByteArray::number(i); }

// A caption box of the grid and the input area ("Frm_Codigo" and a number).
QLabel* caption_box(QWidget* parent, const char* name, const QString& caption, QRect geometry, bool bold = false)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("QLabel { background: #C0C0C0; border: 1px solid #004080; font: %1 8pt 'Tahoma'; }")
                         .arg(bold ? QStringLiteral("bold") : QString()));
    return l;
}

MaskedEdit* entry(QWidget* parent, const QByteArray& name, const QString& mask, QRect geometry)
{
    auto* e = new MaskedEdit(mask, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(geometry);
    return e;
}

MaskedEdit* display(QWidget* parent, const QByteArray& name, const QString& mask, QRect geometry)
{
    auto* e = entry(parent, name, mask, geometry);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    const bool text = mask.startsWith(QLatin1Char('X')) || mask.startsWith(QLatin1Char('x'));
    e->setAlignment(text ? Qt::AlignLeft : Qt::AlignRight);
    return e;
}

QPushButton* picture_button(QWidget* parent, const char* name, QStyle::StandardPixmap pixmap, const QString& hint,
                            QPoint at)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(QApplication::style()->standardIcon(pixmap));
    b->setIconSize(QSize(23, 23));
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    b->setGeometry(QRect(at, QSize(27, 27)));
    return b;
}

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
        build();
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
    // ---------------------------------------------------------------- the form

    void build()
    {
        setFixedSize(788, 468);
        setStyleSheet(QStringLiteral("ManagementForm, QDialog { background: #808080; }"));

        auto* key = new Frame(this);
        key->setObjectName(QStringLiteral("Frm_KEY"));
        key->setGeometry(6, 5, 777, 457);
        key->setStyleSheet(QStringLiteral("#Frm_KEY { background: #398FA8; border: 1px solid #004080; }"));

        // The input area.
        auto* input = new Frame(key);
        input->setObjectName(QStringLiteral("Frm_Codigo6"));
        input->setGeometry(63, 6, 604, 102);
        auto* title = caption_box(input, "Frm_Codigo10", QString::fromUtf8("Folha de Pagamento"), {9, 8, 248, 28});
        title->setStyleSheet(QStringLiteral(
            "QLabel { background: #005177; color: #FFFF00; font: bold 14pt 'Tahoma'; border: 1px solid #004080; }"));
        caption_box(input, "Frm_Codigo30", QStringLiteral("  Grupo"), {9, 35, 133, 39}, true)
            ->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grupo_ = entry(input, "Ed_GRUPO", QStringLiteral("9"), {58, 43, 24, 20});
        caption_box(input, "Frm_Codigo11", QString::fromUtf8("Mês"), {141, 35, 64, 20}, true);
        mes_ = entry(input, "Ed_MES", QStringLiteral("99"), {204, 35, 53, 20});
        caption_box(input, "Frm_Codigo12", QStringLiteral("Ano"), {141, 54, 64, 20}, true);
        ano_ = entry(input, "Ed_ANO", QStringLiteral("9999"), {204, 53, 53, 21});
        caption_box(input, "Frm_Codigo24", QString::fromUtf8("Faturamento Mês"), {9, 73, 133, 21}, true);
        fatura_ = entry(input, "Ed_VFATURA", QString::fromLatin1(mg::kAmountPicture), {142, 73, 115, 21});
        for (MaskedEdit* e : {grupo_, mes_, ano_, fatura_})
            e->setStyleSheet(QStringLiteral("QLineEdit { font: bold 11pt 'Tahoma'; color: #008000; background: white; }"));
        fatura_->setAlignment(Qt::AlignRight);
        caption_box(input, "Frm_Codigo8", QStringLiteral("Adicionais"), {268, 5, 207, 15}, true);
        caption_box(input, "Frm_Codigo9", QStringLiteral("Valor"), {474, 5, 76, 15}, true);
        for (int i = 1; i <= kCosts; ++i) {
            const int top = 19 + 15 * (i - 1);
            adidesc_[i - 1] = entry(input, indexed("Ed_ADIDESC", i), QStringLiteral("x(30)"), {268, top, 207, 16});
            adivalo_[i - 1] =
                entry(input, indexed("Ed_ADIVALO", i), QString::fromLatin1(mg::kAmountPicture), {474, top, 76, 16});
            adivalo_[i - 1]->setAlignment(Qt::AlignRight);
            for (MaskedEdit* e : {adidesc_[i - 1], adivalo_[i - 1]})
                e->setStyleSheet(QStringLiteral("QLineEdit { font: 8pt 'Tahoma'; color: #000080; background: white; }"));
        }
        confirma_ = picture_button(input, "CmCommand68", QStyle::SP_DialogApplyButton, QStringLiteral("Confirma"),
                                   {562, 37});

        imprimir_ = picture_button(key, "CmCommand5", QStyle::SP_FileDialogContentsView, QStringLiteral("Imprimir "),
                                   {683, 24});
        sair_ = picture_button(key, "CmCommand73", QStyle::SP_DialogCloseButton, QStringLiteral("Sair"), {683, 65});

        // The department grid.
        dados_ = new Frame(key);
        dados_->setObjectName(QStringLiteral("Frm_Dados"));
        dados_->setGeometry(3, 111, 766, 307);
        caption_box(dados_, "Frm_Codigo15", QStringLiteral("Departamentos"), {4, 4, 137, 31});
        caption_box(dados_, "Frm_Codigo21", QString::fromUtf8("Funcionários"), {140, 4, 64, 31});
        caption_box(dados_, "Frm_Codigo16", QStringLiteral("Folha de Pagamento"), {203, 4, 87, 31});
        caption_box(dados_, "Frm_Codigo26", QStringLiteral("Adicionais"), {289, 4, 87, 31});
        caption_box(dados_, "Frm_Codigo19", QString::fromUtf8("Rescisões"), {375, 4, 87, 31});
        const QString rule = QString::fromUtf8("(1/12   13º Salário)   +  (1/12 +  33%  Férias)");
        caption_box(dados_, "Frm_Codigo20", QString::fromUtf8("Provisão 13º / Férias"), {461, 4, 87, 31})
            ->setToolTip(rule);
        caption_box(dados_, "Frm_Codigo28", QStringLiteral("Total de Pagamentos"), {547, 4, 87, 31})->setToolTip(rule);
        auto* box = new QWidget(dados_);
        box->setObjectName(QStringLiteral("Frm_Codigo25"));
        box->setGeometry(626, 4, 135, 17);
        box->setStyleSheet(QStringLiteral("#Frm_Codigo25 { background: #C0C0C0; }"));
        provisao_ = new QCheckBox(QString::fromUtf8("Com Provisão"), box);
        provisao_->setObjectName(QStringLiteral("Chk_PROVISAO"));
        provisao_->setGeometry(14, 1, 112, 15);
        provisao_->setStyleSheet(QStringLiteral("QCheckBox { font: bold 8pt 'Verdana'; color: #800000; }"));
        provisao_->setChecked(true);
        caption_box(dados_, "Frm_Codigo17", QStringLiteral("% Folha"), {633, 20, 61, 15});
        caption_box(dados_, "Frm_Codigo18", QStringLiteral("% Faturamento"), {693, 20, 68, 15})
            ->setStyleSheet(QStringLiteral("QLabel { background: #C0C0C0; border: 1px solid #004080; font: 6pt; }"));

        const QString amount = QString::fromLatin1(mg::kAmountPicture);
        const QString percent = QString::fromLatin1(mg::kPercentPicture);
        const QString count = QString::fromLatin1(mg::kCountPicture);
        for (int i = 1; i <= kRows; ++i) {
            const int top = 34 + 15 * (i - 1);
            Row& r = rows_[i - 1];
            r.departa = display(dados_, indexed("Ds_DEPARTA", i), QStringLiteral("X(15)"), {4, top, 137, 16});
            r.departa->setStyleSheet(QStringLiteral("QLineEdit { font: bold 9pt 'Tahoma'; color: #008080; background: white; }"));
            r.qtdefun = display(dados_, indexed("Ds_QTDEFUN", i), count, {140, top, 64, 16});
            r.folhapg = display(dados_, indexed("Ds_FOLHAPG", i), amount, {203, top, 87, 16});
            r.adicion = display(dados_, indexed("Ds_ADICION", i), amount, {289, top, 87, 16});
            r.rescisa = display(dados_, indexed("Ds_RESCISA", i), amount, {375, top, 87, 16});
            r.provisa = display(dados_, indexed("Ds_PROVISA", i), amount, {461, top, 87, 16});
            r.pagamen = display(dados_, indexed("Ds_PAGAMEN", i), amount, {547, top, 87, 16});
            r.percfol = display(dados_, indexed("Ds_PERCFOL", i), percent, {633, top, 61, 16});
            r.percfat = display(dados_, indexed("Ds_PERCFAT", i), percent, {693, top, 68, 16});
            for (MaskedEdit* e : {r.qtdefun, r.folhapg, r.adicion, r.rescisa, r.provisa, r.pagamen, r.percfol, r.percfat})
                e->setStyleSheet(QStringLiteral("QLineEdit { font: 8pt 'Verdana'; color: #008000; background: white; }"));
        }
        caption_box(dados_, "Frm_Codigo22", QStringLiteral("Totais"), {4, 259, 137, 22}, true);
        tqtdefun_ = display(dados_, "Ds_TQTDEFUN", count, {140, 259, 64, 22});
        tfolhapg_ = display(dados_, "Ds_TFOLHAPG", amount, {203, 259, 87, 22});
        tadicion_ = display(dados_, "Ds_TADICION", amount, {289, 259, 87, 22});
        trescisa_ = display(dados_, "Ds_TRESCISA", amount, {375, 259, 87, 22});
        tprovisa_ = display(dados_, "Ds_TPROVISA", amount, {461, 259, 87, 22});
        tpagamen_ = display(dados_, "Ds_TPAGAMEN", amount, {547, 259, 87, 22});
        caption_box(dados_, "Frm_Codigo27", QString(), {626, 259, 68, 22}, true);
        percger_ = display(dados_, "Ds_PERCGER", percent, {693, 259, 68, 22});
        for (MaskedEdit* e : {tqtdefun_, tfolhapg_, tadicion_, trescisa_, tprovisa_, tpagamen_, percger_})
            e->setStyleSheet(QStringLiteral("QLineEdit { font: bold 9pt 'Tahoma'; color: #008000; background: #FFFFDD; }"));
        caption_box(dados_, "Frm_Codigo29", QString::fromUtf8("Faturamento por Funcionário"), {4, 280, 200, 22}, true);
        fatfunc_ = display(dados_, "Ds_FATFUNC", amount, {203, 280, 87, 22});
        fatfunc_->setStyleSheet(QStringLiteral("QLineEdit { font: bold 9pt 'Tahoma'; color: #008000; background: #CBE6FA; }"));

        // The status line and the wait panel over it.
        dsp_ = new Frame(key);
        dsp_->setObjectName(QStringLiteral("Frm_Dsp"));
        dsp_->setGeometry(3, 421, 766, 25);
        dsp_->setStyleSheet(QStringLiteral(
            "#Frm_Dsp { background: #C0C0C0; font: bold 9pt 'Verdana'; margin-top: 0; }"
            "#Frm_Dsp::title { subcontrol-origin: padding; subcontrol-position: center; }"));
        bloq_ = new Frame(QString::fromUtf8("Registro sendo acessado. Aguardando liberação !!!"), this);
        bloq_->setObjectName(QStringLiteral("Frm_Bloq"));
        bloq_->setGeometry(188, 428, 412, 26);
        bloq_->setStyleSheet(QStringLiteral(
            "#Frm_Bloq { background: #800000; color: white; font: bold 8pt 'Verdana'; margin-top: 0; }"
            "#Frm_Bloq::title { color: white; subcontrol-origin: padding; subcontrol-position: center; }"));
        bloq_->setVisible(false);

        // Tab order: the inputs, Confirma, the provision box, Imprimir, Sair.
        QList<QWidget*> order{grupo_, mes_, ano_, fatura_};
        for (int i = 0; i < kCosts; ++i)
            order << adidesc_[i] << adivalo_[i];
        order << confirma_ << provisao_ << imprimir_ << sair_;
        for (int i = 0; i + 1 < order.size(); ++i)
            setTabOrder(order[i], order[i + 1]);
        for (QPushButton* b : {confirma_, imprimir_, sair_}) {
            b->setAutoDefault(false);
            b->setFocusPolicy(Qt::StrongFocus);
        }

        // Nothing is loaded yet: the grid, the provision box and the print wait for a load.
        dados_->setEnabled(false);
    }

    void wire()
    {
        on_lost_focus(mes_, [this] { run("ZERA"); });
        on_got_focus(ano_, [this] { run("ZERA"); });
        on_got_focus(fatura_, [this] { run("ZERA"); });
        on_lost_focus(grupo_, [this] { run("ZERA"); });
        for (int i = 0; i < kCosts; ++i) {
            on_got_focus(adidesc_[i], [this] { run("ZERA"); });
            on_got_focus(adivalo_[i], [this] { run("ZERA"); });
            on_lost_focus(adivalo_[i], [this] { tadicion_->SetNumeric(extra_costs_total()); });
        }
        on(provisao_, &QCheckBox::clicked, [this] { run("CALCULA"); });
        on(confirma_, &QPushButton::clicked, [this] {
            run("ZERA");
            run("CARREGA");
        });
        on_got_focus(imprimir_, [this] { set_focus_flag('T'); });
        on_lost_focus(imprimir_, [this] { set_focus_flag('E'); });
        on(imprimir_, &QPushButton::clicked, [this] { run("IMPRIME"); });
        on(sair_, &QPushButton::clicked, [this] { CloseForm(); });
    }

    Centavos extra_costs_total() const
    {
        Centavos sum = 0;
        for (MaskedEdit* e : adivalo_)
            sum += e->GetNumeric();
        return sum;
    }

    void set_status(const QString& caption)
    {
        dsp_->setTitle(caption);
        Refresh(dsp_);
    }

    // A settings record that is not on file is never worked with: the opening and the save
    // would otherwise go on with (and store) a record that was never read.
    [[nodiscard]] bool settings_record_found()
    {
        if (!(paramet_.status() == "23"))
            return true;
        paramet_.close();
        show_error_and_close(*this, damaged_file_message("PARAMET", "23"));
        return false;
    }

    // ---------------------------------------------------------------- ABRAR

    void abrar()
    {
        paramet_.open(OpenMode::Input);
        if (!check_settings_file(*this, paramet_, settings_) || !settings_record_found())
            return;
        paramet_.close();
        funcion_.open(OpenMode::Input);
        if (!check_file_status(*this, "FUNCION", funcion_.status()))
            return;
        recibos_.open(OpenMode::Input);
        if (!check_file_status(*this, "RECIBOS", recibos_.status()))
            return;
        for (int r = 1; r <= kRows; ++r) {
            rows_[r - 1].departa->setText(from_field(settings_.tab_departa(r)));
            if (r <= kCosts) {
                adidesc_[r - 1]->set_record_text(settings_.adidesc(r));
                adivalo_[r - 1]->SetNumeric(settings_.adivalo(r));
            }
        }
        tadicion_->SetNumeric(extra_costs_total());
    }

    // ---------------------------------------------------------------- CARREGA

    [[nodiscard]] bool check_period()
    {
        const std::int64_t month = mes_->GetNumeric();
        if (month == 0 || month > 12) {
            refuse(QString::fromUtf8("Mês inválido !!!"), mes_);
            return false;
        }
        if (ano_->GetNumeric() == 0) {
            refuse(QString::fromUtf8("Ano inválido !!!"), ano_);
            return false;
        }
        if (fatura_->GetNumeric() == 0) {
            refuse(QString::fromUtf8("Faturamento do mês inválido !!!"), fatura_);
            return false;
        }
        paramet_.open(OpenMode::InputOutput);
        return check_settings_file(*this, paramet_, settings_) && settings_record_found();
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
            settings_.set_adidesc(i, adidesc_[i - 1]->record_text());
            settings_.set_adivalo(i, adivalo_[i - 1]->GetNumeric());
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

        const mg::Period period = mg::report_period(static_cast<int>(ano_->GetNumeric() % 10000),
                                                    static_cast<int>(mes_->GetNumeric() % 100));
        set_status(QStringLiteral("Aguarde, classificando recibos..."));
        mg::Accumulator acc;
        const mg::ScanResult scan =
            mg::scan_month(recibos_, funcion_, period, grupo_->GetNumeric(), acc,
                           [this](const std::function<FileStatus()>& read) { return wait_for_record(bloq_, read); });
        set_status(QString());
        if (scan.kind == mg::ScanResult::Kind::Damaged) {
            show_error_and_close(*this, damaged_file_message(scan.file, scan.status));
            return;
        }
        if (scan.kind == mg::ScanResult::Kind::NoPayslips) {
            ShowMessageBox(message_text(QString::fromUtf8("Recibos inexistentes no período !!!")), kExclamation);
            return;
        }

        const Centavos extra = extra_costs_total();
        tadicion_->SetNumeric(extra);
        revenue_ = fatura_->GetNumeric();
        analysis_ = acc.finish(extra, revenue_, provisao_->isChecked());
        for (int i = 1; i <= kRows; ++i) {
            const mg::Department& d = analysis_.row(i);
            Row& r = rows_[i - 1];
            show_cell(r.qtdefun, d.head_count);
            show_cell(r.folhapg, d.payroll);
            show_cell(r.rescisa, d.severance);
            show_cell(r.provisa, d.provision);
            show_cell(r.adicion, d.extra_share);
        }
        tqtdefun_->SetNumeric(analysis_.head_count);
        tfolhapg_->SetNumeric(analysis_.payroll);
        trescisa_->SetNumeric(analysis_.severance);
        tprovisa_->SetNumeric(analysis_.provision);
        show_total(fatfunc_, analysis_.revenue_per_employee);
        dados_->setEnabled(true);
        calcula();
    }

    // ---------------------------------------------------------------- CALCULA

    void calcula()
    {
        // Before a load there is nothing to work on (and nothing to divide by).
        if (!dados_->isEnabled())
            return;
        const bool with_provision = provisao_->isChecked();
        mg::calculate(analysis_, revenue_, with_provision);
        tprovisa_->setEnabled(with_provision);
        for (int i = 1; i <= kRows; ++i) {
            const mg::Department& d = analysis_.row(i);
            Row& r = rows_[i - 1];
            r.provisa->setEnabled(with_provision);
            // Every row written, a zero one blank: the screen shows what will print.
            show_cell(r.pagamen, d.payments);
            show_cell(r.percfol, d.share_of_payments.value_or(0));
            show_cell(r.percfat, d.share_of_revenue.value_or(0));
        }
        tpagamen_->SetNumeric(analysis_.payments);
        show_total(percger_, analysis_.payments_of_revenue);
    }

    // ---------------------------------------------------------------- IMPRIME

    void imprime()
    {
        if (!dados_->isEnabled())
            return;
        set_status(QStringLiteral("Aguarde, imprimindo registros..."));
        reports::AnalysisPrintRecord rec;
        rec.set_header(WVd::instance().version(), settings_.dtsis(),
                       QTime::currentTime().toString(QStringLiteral("hh.mm")).toStdString());
        rec.set_inputs(to_record(mes_->text().left(2)), to_record(ano_->text().left(4)),
                       to_record(grupo_->text().left(1)), fatura_->GetNumeric());
        for (int i = 1; i <= kCosts; ++i)
            rec.set_extra_cost(i, adidesc_[i - 1]->record_text(), adivalo_[i - 1]->GetNumeric());
        for (int i = 1; i <= kRows; ++i)
            rec.set_department_name(i, to_record(rows_[i - 1].departa->text()));
        rec.set_figures(analysis_, provisao_->isChecked());

        print::PrintOptions options;
        options.prtform = "LA";
        print::Status s = print::print_setup_call("F030400-Análise Gerencial", options, this);
        print::PrintJob job;
        if (s.ok())
            s = job.open(reports::AnalysisPrintRecord::kOverlay, print::JobOptions{{}, this});
        if (s.ok())
            s = job.write(reports::AnalysisPrintRecord::kGroup, rec.bytes());
        if (s.ok())
            s = job.close();
        else if (job.is_open())
            job.discard();
        set_status(QString());
        // A missing print-settings form has been reported by the loader; a closed print dialog is
        // the operator's choice.
        if (!s.ok() && s.code != print::Code::Cancelled && s.code != print::Code::SetupFormFailed)
            ShowMessageBox(message_text(QString::fromStdString(s.text())), kStop);
    }

    // ---------------------------------------------------------------- ZERA

    void zera()
    {
        dados_->setEnabled(false);
        analysis_ = mg::Analysis{};
        revenue_ = 0;
        provisao_->setChecked(true);
        for (MaskedEdit* e : {tqtdefun_, tfolhapg_, trescisa_, tprovisa_, tpagamen_, percger_, fatfunc_})
            e->SetText(QString());
        for (Row& r : rows_)
            for (MaskedEdit* e : {r.qtdefun, r.folhapg, r.adicion, r.rescisa, r.provisa, r.pagamen, r.percfol, r.percfat})
                e->SetText(QString());
    }

    struct Row {
        MaskedEdit* departa = nullptr;
        MaskedEdit* qtdefun = nullptr;
        MaskedEdit* folhapg = nullptr;
        MaskedEdit* adicion = nullptr;
        MaskedEdit* rescisa = nullptr;
        MaskedEdit* provisa = nullptr;
        MaskedEdit* pagamen = nullptr;
        MaskedEdit* percfol = nullptr;
        MaskedEdit* percfat = nullptr;
    };

    KeyedFile paramet_;
    KeyedFile funcion_;
    KeyedFile recibos_;
    ParametRec settings_;
    mg::Analysis analysis_;
    Centavos revenue_ = 0;

    MaskedEdit* grupo_ = nullptr;
    MaskedEdit* mes_ = nullptr;
    MaskedEdit* ano_ = nullptr;
    MaskedEdit* fatura_ = nullptr;
    std::array<MaskedEdit*, kCosts> adidesc_{};
    std::array<MaskedEdit*, kCosts> adivalo_{};
    QPushButton* confirma_ = nullptr;
    QPushButton* imprimir_ = nullptr;
    QPushButton* sair_ = nullptr;
    QCheckBox* provisao_ = nullptr;
    Frame* dados_ = nullptr;
    Frame* dsp_ = nullptr;
    Frame* bloq_ = nullptr;
    std::array<Row, kRows> rows_{};
    MaskedEdit* tqtdefun_ = nullptr;
    MaskedEdit* tfolhapg_ = nullptr;
    MaskedEdit* tadicion_ = nullptr;
    MaskedEdit* trescisa_ = nullptr;
    MaskedEdit* tprovisa_ = nullptr;
    MaskedEdit* tpagamen_ = nullptr;
    MaskedEdit* percger_ = nullptr;
    MaskedEdit* fatfunc_ = nullptr;
};

}  // namespace

ZELTA_MODULE_FORMS(ZELTA_FORM("030400-ManagementView", ManagementForm))
