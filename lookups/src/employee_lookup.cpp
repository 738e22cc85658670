// 99-Pes_Funcionarios: the employees whose six-digit code or name in capitals holds the typed
// fragment; the clicked row's code goes to L-DAYS-CODE.
#include "lookup_forms.h"
#include "search.h"

#include "zelta/folders.h"
#include "zelta/llink.h"
#include "zelta/picture.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form_builder.h"
#include "zelta/ui/message_box.h"
#include "zelta/ui/text.h"

#include <QLabel>
#include <QVBoxLayout>

#include <vector>

namespace lookups {

namespace {

using namespace zelta;
using namespace zelta::ui;

int g_last_sort_column = 0;  // LAST-SORT-COLUMN of this form unit, kept while the library is loaded

enum Column { kColCode = 1, kColName, kColGroup, kColKey };

constexpr std::int64_t kMaxEmployee = 999999;

// One listed employee, as its cells read.
struct Row {
    QString code;
    QString name;
    QString group;
    QString key;
};

}  // namespace

EmployeeLookup::EmployeeLookup(QWidget* parent)
    : LookupForm(parent, "99-Pes_Funcionarios", QString::fromUtf8("Pesquisa de Funcionários"),
                 QString::fromUtf8("Duplo clique no código para selecionar !!!"), g_last_sort_column),
      funcion_(folders::data_file(Funcion::file_name()), Funcion::file_layout())
{
    cm_frame20_->setTitle(QStringLiteral(" Trecho"));
    cm_frame20_->setToolTip(
        QString::fromUtf8("Busca trecho em código, razão social, nome fantasia, documento e telefone"));
    ed_trecho_ = make_edit(cm_frame20_, "Ed_Trecho", QStringLiteral("x(20)"));
    ed_trecho_->setToolTip(QString::fromUtf8("Busca trecho de nome de funcionário e código."));
    ed_trecho_->setMinimumWidth(180);
    search_layout()->addWidget(ed_trecho_);

    lv_consulta_->set_columns({{QString::fromUtf8("Código"), 55, Qt::AlignRight},
                               {QString::fromUtf8("Funcionário"), 360, Qt::AlignLeft},
                               {QStringLiteral("Grupo"), 50, Qt::AlignHCenter},
                               {QStringLiteral("codigo"), 0, Qt::AlignLeft}});

    // The waiting frame over the middle of the list, shown while a search runs.
    frame_progresso_ = make_frame(this, "Frame_Progresso", QString());
    cm_static39_ = new QLabel(QStringLiteral("Aguarde, classificando ..."), frame_progresso_);
    cm_static39_->setObjectName(QStringLiteral("CmStatic39"));
    QBoxLayout* progress_layout = frame_layout(frame_progresso_);
    progress_layout->addWidget(cm_static39_);
    frame_progresso_->setAutoFillBackground(true);
    frame_progresso_->hide();

    setTabOrder(ed_trecho_, bt_ok_);
    setTabOrder(bt_ok_, bt_sair_);
    setTabOrder(bt_sair_, lv_consulta_);
    resize(490, 420);

    on_got_focus(ed_trecho_, [this] { clear_search(); });
}

void EmployeeLookup::focus_after_opening() { ed_trecho_->setFocus(); }

void EmployeeLookup::closed()
{
    funcion_.close();
    LookupForm::closed();
}

// 99-PROC-FUNC
void EmployeeLookup::procedure()
{
    if (operation_is("ABRAR"))
        abrar();
    else if (operation_is("CARREGA"))
        load_employees();
    end_operation();
}

void EmployeeLookup::abrar()
{
    if (!probe_settings())
        return;
    funcion_.open(OpenMode::Input);
    if (!check_file_status(*this, "FUNCION", funcion_.status()))
        return;
}

// CLEAR-SEARCH: a new search starts from an empty field and an empty list; the code picked
// before stays in L-DAYS-CODE.
void EmployeeLookup::clear_search()
{
    ed_trecho_->SetText(QString());
    lv_consulta_->ListClear();
}

void EmployeeLookup::load_employees()
{
    Funcion employee;
    FileStatus s = funcion_.start(employee.bytes(), 0, Relation::GreaterOrEqual);
    if (s == "23") {
        ShowMessageBox(message_text(QString::fromUtf8("Funcionários inexistentes !!!")), kInformation);
        CloseForm();
        return;
    }
    if (!s.ok()) {
        ShowMessageBox(damaged_file_message("FUNCION", s), kStop);
        return;
    }
    const std::optional<std::string> fragment = search_fragment(ed_trecho_->GetEditText());

    lv_consulta_->ListClear();
    frame_progresso_->setGeometry(QRect(QPoint(0, 0), frame_progresso_->sizeHint())
                                      .translated(lv_consulta_->geometry().center() -
                                                  QPoint(frame_progresso_->sizeHint().width() / 2,
                                                         frame_progresso_->sizeHint().height() / 2)));
    frame_progresso_->raise();
    frame_progresso_->setVisible(true);
    Refresh(frame_progresso_);

    std::vector<Row> rows;
    FileStatus failed;  // a read that ended the listing with an error
    for (;;) {
        s = read_with_retry(*this, [&] { return funcion_.read_next(employee.bytes()); });
        if (s == "10" || s == "99")
            break;  // the end, or the operator gave up at a held record
        if (!s.ok()) {
            failed = s;
            break;
        }
        funcion_.unlock();
        if (!fragment || employee.is_reservation())
            continue;  // a code being added at a station is no employee yet
        const std::string& rec = employee.bytes();
        const std::string_view code = std::string_view(rec).substr(Funcion::kCodifun.offset, Funcion::kCodifun.length);
        if (!fragment->empty() && !holds(code, *fragment) && !holds(upper_cp1252(employee.nomefun()), *fragment))
            continue;
        const std::int64_t codifun = employee.codifun();
        rows.push_back({QString::fromStdString(edit("zzzzz9", codifun)), from_field(employee.nomefun()),
                        QString::number(employee.nrgrupo()),
                        QStringLiteral("%1").arg(codifun, 6, 10, QLatin1Char('0'))});
    }

    {
        // One pass: the list is shown once, with every row.
        ListView::Fill fill(*lv_consulta_);
        for (const Row& r : rows) {
            const int n = lv_consulta_->ListAddItem(r.code);
            lv_consulta_->ListItemSetText(n, kColName, r.name);
            lv_consulta_->ListItemSetText(n, kColGroup, r.group);
            lv_consulta_->ListItemSetText(n, kColKey, r.key);
        }
    }
    frame_progresso_->setVisible(false);
    if (!failed.ok())
        ShowMessageBox(damaged_file_message("FUNCION", failed), kStop);
}

void EmployeeLookup::pick_row(int row)
{
    QString key;
    if (!key_cell(row, kColKey, key))
        return;
    bool ok = false;
    const qlonglong code = key.trimmed().toLongLong(&ok);
    if (!ok || code < 1 || code > kMaxEmployee)
        return;
    LLink::instance().set_days_code(code);
}

bool EmployeeLookup::has_pick() const { return LLink::instance().days_code() != 0; }

}  // namespace lookups
