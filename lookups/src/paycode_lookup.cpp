// 99-Pes_Eventos: the pay codes 1 to 150 whose description in capitals holds the typed
// fragment; the clicked row's code goes to L-DAYS-CODE.
#include "lookup_forms.h"
#include "search.h"

#include "zelta/folders.h"
#include "zelta/llink.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form_builder.h"
#include "zelta/ui/message_box.h"
#include "zelta/ui/text.h"

namespace lookups {

namespace {

using namespace zelta;
using namespace zelta::ui;

int g_last_sort_column = 0;  // LAST-SORT-COLUMN of this form unit, kept while the library is loaded

enum Column { kColCode = 1, kColDesc, kColTipo, kColKey };

}  // namespace

PayCodeLookup::PayCodeLookup(QWidget* parent)
    : LookupForm(parent, "99-Pes_Eventos", QStringLiteral("Pesquisa de Eventos"),
                 QString::fromUtf8("Duplo clique no código para selecionar!!!"), g_last_sort_column),
      eventos_(folders::data_file(EventosRec::file_name()), EventosRec::file_layout())
{
    cm_frame20_->setTitle(QStringLiteral(" Trecho"));
    cm_frame20_->setToolTip(
        QString::fromUtf8("Busca trecho em código, razão social, nome fantasia, documento e telefone"));
    ed_trecho_ = make_edit(cm_frame20_, "Ed_Trecho", QStringLiteral("x(20)"));
    ed_trecho_->setToolTip(QString::fromUtf8("Busca trecho da descrição do evento."));
    ed_trecho_->setMinimumWidth(150);
    search_layout()->addWidget(ed_trecho_);

    lv_consulta_->set_columns({{QStringLiteral("Evento"), 55, Qt::AlignLeft},
                               {QString::fromUtf8("Descrição"), 250, Qt::AlignLeft},
                               {QStringLiteral("Tipo"), 80, Qt::AlignLeft},
                               {QStringLiteral("codigo"), 0, Qt::AlignLeft}});

    setTabOrder(ed_trecho_, bt_ok_);
    setTabOrder(bt_ok_, bt_sair_);
    setTabOrder(bt_sair_, lv_consulta_);
    resize(415, 386);

    on_got_focus(ed_trecho_, [this] {
        ed_trecho_->SetText(QString());
        lv_consulta_->ListClear();
    });
}

// Unlike the employee lookup's, the opening ends on the list, still empty: the fragment field
// is entered by Tab or a click (entering it empties the list anyway).
void PayCodeLookup::focus_after_opening() {}

void PayCodeLookup::closed()
{
    // Whether or not a search has read the record, the file ends with the dialog.
    eventos_.close();
    LookupForm::closed();
}

// 99-PROC-EVENTO
void PayCodeLookup::procedure()
{
    if (operation_is("ABRAR"))
        abrar();
    else if (operation_is("CARREGA"))
        load_paycodes();
    end_operation();
}

void PayCodeLookup::abrar()
{
    // Every opening starts from an unread, blank table.
    table_ = EventosRec();
    table_read_ = false;
    if (!probe_settings())
        return;
    eventos_.open(OpenMode::Input);
    if (!check_file_status(*this, "EVENTOS", eventos_.status()))
        return;
}

// The pay-code record "1", once per opening. True when the table may be listed; a record held
// elsewhere (answered No) or one that cannot be read leaves it unread and lists nothing.
bool PayCodeLookup::read_paycodes()
{
    if (table_read_)
        return true;
    EventosRec read;
    const FileStatus s = read_with_retry(*this, eventos_, read.bytes(), 0, Lock::No);
    if (s == "99")
        return false;
    if (!s.ok()) {
        // A table that was not read is never listed as if it had been.
        ShowMessageBox(damaged_file_message("EVENTOS", s), kStop);
        return false;
    }
    eventos_.close();
    table_ = std::move(read);
    table_read_ = true;
    return true;
}

void PayCodeLookup::load_paycodes()
{
    const std::optional<std::string> fragment = search_fragment(ed_trecho_->GetEditText());
    lv_consulta_->ListClear();
    if (!read_paycodes() || !fragment)
        return;
    ListView::Fill fill(*lv_consulta_);
    for (int code = 1; code <= EventosRec::kPayCodes; ++code) {
        const std::string description = table_.desceve(code);
        if (!fragment->empty() && !holds(upper_cp1252(description), *fragment))
            continue;
        const QString three_digits = QStringLiteral("%1").arg(code, 3, 10, QLatin1Char('0'));
        const int n = lv_consulta_->ListAddItem(three_digits);
        lv_consulta_->ListItemSetText(n, kColDesc, from_field(description));
        lv_consulta_->ListItemSetText(n, kColTipo, from_field(table_.tipo(code)));
        lv_consulta_->ListItemSetText(n, kColKey, three_digits);
    }
}

void PayCodeLookup::pick_row(int row)
{
    QString key;
    if (!key_cell(row, kColKey, key))
        return;
    bool ok = false;
    const int code = key.trimmed().toInt(&ok);
    if (!ok || code < 1 || code > EventosRec::kPayCodes)
        return;
    LLink::instance().set_days_code(code);
}

bool PayCodeLookup::has_pick() const { return LLink::instance().days_code() != 0; }

}  // namespace lookups
