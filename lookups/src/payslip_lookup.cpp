// 99-Pes_Recibos: the payslips of one employee (code 0: of every employee), newest first; the
// clicked row's REC-KEY goes to W-REC-KEY. Its Bt_PESQ opens the employee lookup of this
// library.
#include "lookup_forms.h"

#include "zelta/folders.h"
#include "zelta/hire_confirmation.h"
#include "zelta/llink.h"
#include "zelta/picture.h"
#include "zelta/posted_payslips.h"
#include "zelta/shared_records.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form_builder.h"
#include "zelta/ui/lookup_call.h"
#include "zelta/ui/message_box.h"
#include "zelta/ui/text.h"

#include <QLabel>
#include <QVBoxLayout>

#include <functional>
#include <vector>

namespace lookups {

namespace {

using namespace zelta;
using namespace zelta::ui;

int g_last_sort_column = 0;  // LAST-SORT-COLUMN of this form unit, kept while the library is loaded

// Columns count from 1 and must keep the order of the headings given to set_columns and of the
// cells carrega gathers, because carrega writes cells.at(c - 1) into column c. The last two have
// width 0 and only carry keys.
enum Column {
    kColCode = 1,
    kColName,
    kColGroup,
    kColType,
    kColDate,
    kColCaixa,
    kColBanco,
    kColTotal,
    kColDateKey,
    kColKey,
};

constexpr std::string_view kAmountPicture = "ZZZ.ZZZ.ZZ9,99";
constexpr std::string_view kDatePicture = "99/99/9999";
constexpr std::int64_t kCodeModulus = 1000000;  // the six digits of an employee code

// Zero-filled to `width`, so digits(1234, 6) gives "001234"; texts of one width then sort as their
// numbers do.
QString digits(std::int64_t v, int width) { return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')); }
QString amount(Centavos v) { return QString::fromStdString(edit(kAmountPicture, v)); }

}  // namespace

PayslipLookup::PayslipLookup(QWidget* parent)
    : LookupForm(parent, "99-Pes_Recibos", QStringLiteral("Pesquisa de Recibos"),
                 QString::fromUtf8("Duplo clique no código para selecionar !!!"), g_last_sort_column),
      funcion_(folders::data_file(Funcion::file_name()), Funcion::file_layout()),
      recibos_(folders::data_file(Recibos::file_name()), Recibos::file_layout())
{
    cm_frame20_->setTitle(QString::fromUtf8(" Funcionário"));
    ed_codifun_ = make_edit(cm_frame20_, "Ed_CODIFUN", QStringLiteral("9(06)"));
    ed_codifun_->setFixedWidth(70);
    bt_pesq_ = make_picture_button(cm_frame20_, "Bt_PESQ", "pesquisar", QString());
    ds_nomefun_ = make_display(cm_frame20_, "Ds_NOMEFUN", QStringLiteral("X(45)"));
    // Room for a whole 45-character name in capitals.
    ds_nomefun_->setMinimumWidth(ds_nomefun_->fontMetrics().horizontalAdvance(QString(45, QLatin1Char('N'))) + 12);
    search_layout()->addWidget(ed_codifun_);
    search_layout()->addWidget(bt_pesq_);
    search_layout()->addWidget(ds_nomefun_, 1);

    lv_consulta_->set_columns({{QString::fromUtf8("Código"), 60, Qt::AlignLeft},
                               {QString::fromUtf8("Funcionário"), 250, Qt::AlignLeft},
                               {QStringLiteral("G"), 20, Qt::AlignHCenter},
                               {QStringLiteral("Tipo"), 125, Qt::AlignLeft},
                               {QStringLiteral("Data"), 80, Qt::AlignHCenter},
                               {QStringLiteral("Valor Caixa"), 104, Qt::AlignRight},
                               {QStringLiteral("Valor Banco"), 104, Qt::AlignRight},
                               {QStringLiteral("Valor Total"), 104, Qt::AlignRight},
                               {QStringLiteral("DATAINV"), 0, Qt::AlignLeft},
                               {QStringLiteral("REC-KEY"), 0, Qt::AlignLeft}});

    // Part of the form, but this lookup sorts once at the end and never shows it.
    frame_progresso_ = make_frame(this, "Frame_Progresso", QString());
    auto* wait_text = new QLabel(QStringLiteral("Aguarde, classificando..."), frame_progresso_);
    wait_text->setObjectName(QStringLiteral("CmStatic39"));
    frame_layout(frame_progresso_)->addWidget(wait_text);
    frame_progresso_->hide();

    setTabOrder(ed_codifun_, bt_pesq_);
    setTabOrder(bt_pesq_, bt_ok_);
    setTabOrder(bt_ok_, bt_sair_);
    setTabOrder(bt_sair_, lv_consulta_);
    resize(890, 440);

    on_got_focus(ed_codifun_, [this] { lv_consulta_->ListClear(); });
    on_lost_focus(ed_codifun_, [this] {
        // lerfun takes its code from L-DAYS-CODE and not from the field, so the code must be
        // stored before LERFUN runs.
        LLink::instance().set_days_code(ed_codifun_->GetNumeric() % kCodeModulus);
        run("LERFUN");
    });
    on(bt_pesq_, &QPushButton::clicked, [this] { search_employee(); });
}

void PayslipLookup::focus_after_opening() { ed_codifun_->setFocus(); }

void PayslipLookup::closed()
{
    funcion_.close();
    recibos_.close();
    LookupForm::closed();
}

// 99-PROC-RECIBOS
void PayslipLookup::procedure()
{
    if (operation_is("ABRAR"))
        abrar();
    else if (operation_is("LERFUN"))
        lerfun();
    else if (operation_is("CARREGA"))
        carrega();
    end_operation();
}

// Each step returns at the first failure, so RECIBOS is opened only once the settings and FUNCION
// have passed; closed() closes both files however far this got.
void PayslipLookup::abrar()
{
    if (!probe_settings())
        return;
    funcion_.open(OpenMode::Input);
    if (!check_file_status(*this, "FUNCION", funcion_.status()))
        return;
    recibos_.open(OpenMode::Input);
    if (!check_file_status(*this, "RECIBOS", recibos_.status()))
        return;
}

// Bt_PESQ: the employee picked in the employee lookup (0 when none) becomes the code.
void PayslipLookup::search_employee()
{
    lv_consulta_->ListClear();
    // LERFUN reads L-DAYS-CODE, where the employee lookup left its pick; the field is set as well
    // because Confirmar reads the field.
    ed_codifun_->SetNumeric(lookup_call(Lookup::Employees, this));
    run("LERFUN");
}

// Reads the employee of L-DAYS-CODE into the employee_ fields. employee_flag_ is the verdict
// carrega goes by: a blank lets the payslips be listed, 'N' stops them.
void PayslipLookup::lerfun()
{
    // Starting from 'N' and empty fields, a branch below that sets nothing lists nothing and keeps
    // nothing of an earlier employee.
    employee_flag_ = 'N';
    employee_name_.clear();
    employee_group_.clear();
    employee_codes_.clear();
    const std::int64_t code = LLink::instance().days_code();
    // Code 0 stands for every employee: listing is allowed, with no name to show and no record to
    // read.
    if (code == 0) {
        employee_flag_ = ' ';
        ds_nomefun_->SetText(QString());
        return;
    }
    Funcion employee;
    employee.set_codifun(code);
    const FileStatus s = funcion_.read(employee.bytes());
    funcion_.unlock();
    if (s.ok() && employee.is_reservation()) {
        employee_name_ = "*** Inexistente ***";  // a code being added is no employee yet
    } else if (s.ok()) {
        employee_flag_ = ' ';
        employee_name_ = employee.nomefun();
        employee_group_ = std::to_string(employee.nrgrupo());
        // The codes this employee's payslips may be filed under; carrega walks the file once for
        // each of them.
        employee_codes_ = payslip_codes(employee);
    } else if (s == "23") {
        employee_name_ = "*** Inexistente ***";
    } else if (s == "99") {
        employee_name_ = "*** Sendo Acessado ***";
    }
    // Never the name of an employee read before.
    ds_nomefun_->set_record_text(rtrim(employee_name_));
    ds_nomefun_->setCursorPosition(0);  // a name is read from its first letter
    // Statuses 23 (no such record) and 99 (held) already speak through the name field; other
    // failures leave it empty and need the message.
    if (!s.ok() && !(s == "23") && !(s == "99"))
        ShowMessageBox(damaged_file_message("FUNCION", s), kStop);
}

// Gathers the rows in memory through walk, then fills the list, sorts it and reports failures
// last, so the rows that could be read are in place before a message opens.
void PayslipLookup::carrega()
{
    // Taken from the field again and cut to six digits, so Confirmar works on what the field
    // holds, whatever L-DAYS-CODE held before.
    const std::int64_t code = ed_codifun_->GetNumeric() % kCodeModulus;
    LLink::instance().set_days_code(code);
    lerfun();
    if (employee_flag_ == 'N')
        return;

    lv_consulta_->ListClear();
    std::vector<QStringList> rows;
    FileStatus failed;           // a read that ended the list with an error
    FileStatus employee_failed;  // an employee that could not be read (its rows show no name)
    // The payslips from `from` on, while `filed` (the code a payslip is filed under) takes them.
    // A payslip shows its employee's code: while a hire confirmation is unfinished, the
    // provisional one, whichever code the payslip is filed under.
    auto walk = [&](std::int64_t from, const std::function<bool(std::int64_t filed)>& filed) {
        Recibos payslip;
        // With the rest of the key at zero, START lands on the first payslip filed under `from`,
        // or on the next higher code when there is none.
        payslip.set_rec_codifun(from);
        payslip.set_rec_datarec(0);
        payslip.set_rec_codifun_alt(0);
        payslip.set_tiporec(0);
        FileStatus s = recibos_.start(payslip.bytes(), 0, Relation::GreaterOrEqual);
        // Status 23 here means that no payslip lies at or after the key: an empty walk, not an
        // error.
        if (!s.ok() && !(s == "23"))
            failed = s;
        while (s.ok()) {
            s = read_posted(payslip.bytes(),
                            [&] { return read_with_retry(*this, [&] { return recibos_.read_next(payslip.bytes()); }); });
            // The end of the file ends this walk only; true lets the next filing code have its
            // own.
            if (s == "10")
                return true;
            if (s == "99")
                return false;  // the operator gave up at a held record
            if (!s.ok()) {
                failed = s;
                return false;
            }
            recibos_.unlock();
            // The payslips come in key order with the filing code first, so the first one refused
            // marks the end of this code's run.
            if (!filed(payslip.rec_codifun()))
                return true;

            QString name;
            QString group;
            std::int64_t shown = payslip.rec_codifun();
            // For one employee, lerfun has already read name and group, and the rows all carry the
            // typed code.
            if (code != 0) {
                shown = code;
                name = from_field(employee_name_);
                group = QString::fromStdString(employee_group_);
            } else {
                Funcion employee;
                // The lambda runs the read once without asking the operator, so a held employee
                // becomes a text in its row and the list goes on.
                const FileStatus e = read_payslip_employee(funcion_, payslip.rec_codifun(), employee,
                                                           [](const auto& read) { return read(); });
                funcion_.unlock();
                // A failed read shows its state with an empty group, never the employee before.
                if (e.ok()) {
                    // A reservation does not replace the code: the row keeps the one the payslip
                    // is filed under.
                    if (!employee.is_reservation())
                        shown = employee.codifun();
                    name = from_field(employee.nomefun());
                    group = QString::number(employee.nrgrupo());
                } else if (e == "23") {
                    name = QStringLiteral("Código inexistente !!!");
                } else if (e == "99") {
                    name = QStringLiteral("Código sendo acessado !!!");
                } else if (employee_failed.ok()) {
                    // Only the first failure is kept, so many rows of damaged employees give a
                    // single message after the list.
                    employee_failed = e;
                }
            }
            // The cells stand in Column order. The date goes in twice: 20240105 is shown as
            // 05/01/2024 and kept as "20240105" in the hidden key column.
            rows.push_back({digits(shown, 6), name, group,
                            from_record(Recibos::type_name(payslip.tiporec())),
                            QString::fromStdString(edit(kDatePicture, Recibos::screen_date(payslip.rec_datarec()))),
                            amount(payslip.vlcaixa()), amount(payslip.vlbanco()), amount(payslip.vltotal()),
                            digits(payslip.rec_datarec(), 8), from_record(payslip.key())});
        }
        return failed.ok();
    };
    if (code == 0)
        walk(0, [](std::int64_t) { return true; });
    else
        for (const std::int64_t filed : employee_codes_)
            if (!walk(filed, [filed](std::int64_t c) { return c == filed; }))
                break;

    {
        // The block ends the Fill before set_sort reorders the rows and before a message box can
        // open.
        ListView::Fill fill(*lv_consulta_);
        for (const QStringList& cells : rows) {
            const int n = lv_consulta_->ListAddItem(cells.at(0));
            for (int c = kColName; c <= kColKey; ++c)
                lv_consulta_->ListItemSetText(n, c, cells.at(c - 1));
        }
    }
    set_sort(kDescending, kColDateKey);
    if (!employee_failed.ok())
        ShowMessageBox(damaged_file_message("FUNCION", employee_failed), kStop);
    if (!failed.ok())
        ShowMessageBox(damaged_file_message("RECIBOS", failed), kStop);
    else if (rows.empty())
        ShowMessageBox(message_text(QStringLiteral("Registros inexistentes !!!")), kInformation);
}

void PayslipLookup::pick_row(int row)
{
    QString cell;
    if (!key_cell(row, kColKey, cell))
        return;
    // A key is taken only if the cell turns back into exactly kLength record bytes; otherwise the
    // earlier pick stays.
    std::string key;
    if (!try_to_record(cell.left(static_cast<qsizetype>(WRecKey::kLength)), key) || key.size() != WRecKey::kLength)
        return;
    WRecKey::instance().set_key(key);
}

bool PayslipLookup::has_pick() const { return WRecKey::instance().codifun() != 0; }

// As text, "20/12/2023" would come after "05/01/2024", so a click on the date sorts by the hidden
// YYYYMMDD instead.
int PayslipLookup::sort_column_for(int clicked) const { return clicked == kColDate ? kColDateKey : clicked; }

}  // namespace lookups
