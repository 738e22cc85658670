#include "lookup_form.h"

#include "zelta/folders.h"
#include "zelta/records.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form_builder.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lookups {

namespace {

// The result list. A row chosen from the keyboard (arrows, page keys, Home, End, Space) is
// picked as a clicked one is: the list raises ItemClick for it, so the operator who does not
// use the mouse can pick a row too.
class ResultList : public zelta::ui::ListView {
public:
    using ListView::ListView;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const int before = currentIndex().row();
        if ((event->key() == Qt::Key_Home || event->key() == Qt::Key_End) && event->modifiers() == Qt::NoModifier) {
            // Home and End go to the first and the last row, as in a list, not along the row.
            QKeyEvent to_row(event->type(), event->key(), Qt::ControlModifier, event->text());
            ListView::keyPressEvent(&to_row);
            event->setAccepted(to_row.isAccepted());
        } else {
            ListView::keyPressEvent(event);
        }
        const QModelIndex now = currentIndex();
        if (now.isValid() && selectionModel()->isSelected(now) &&
            (now.row() != before || event->key() == Qt::Key_Space))
            emit ItemClick(now.row() + 1);
    }
};

}  // namespace

LookupForm::LookupForm(QWidget* parent, const char* form_name, const QString& caption, const QString& list_hint,
                       int& last_sort_column)
    : Form(parent),
      paramet_(zelta::folders::data_file(zelta::ParametRec::file_name()), zelta::ParametRec::file_layout()),
      last_sort_column_(last_sort_column)
{
    setObjectName(QString::fromLatin1(form_name));
    setWindowTitle(caption);

    frm_key_ = new zelta::ui::Frame(this);
    frm_key_->setObjectName(QStringLiteral("Frm_KEY"));
    cm_frame20_ = new zelta::ui::Frame(frm_key_);
    cm_frame20_->setObjectName(QStringLiteral("CmFrame20"));
    search_layout_ = new QHBoxLayout(cm_frame20_);
    search_layout_->setContentsMargins(6, 2, 6, 4);

    bt_ok_ = zelta::ui::make_picture_button(frm_key_, "Bt_Ok", "confirmar", QStringLiteral("Confirmar"));
    bt_sair_ = zelta::ui::make_picture_button(frm_key_, "Bt_Sair", "sair", QStringLiteral("Sair"));

    auto* band = new QHBoxLayout(frm_key_);
    band->setContentsMargins(4, 2, 4, 4);
    band->addWidget(cm_frame20_);
    band->addWidget(bt_ok_, 0, Qt::AlignBottom);
    band->addStretch(1);
    band->addWidget(bt_sair_, 0, Qt::AlignBottom);

    lv_consulta_ = new ResultList(this);
    lv_consulta_->setObjectName(QStringLiteral("Lv_Consulta"));
    lv_consulta_->setToolTip(list_hint);
    lv_consulta_->viewport()->installEventFilter(this);

    auto* form_layout = new QVBoxLayout(this);
    form_layout->setContentsMargins(2, 2, 2, 2);
    form_layout->setSpacing(2);
    form_layout->addWidget(frm_key_);
    form_layout->addWidget(lv_consulta_, 1);

    on(bt_ok_, &QPushButton::clicked, [this] { run("CARREGA"); });
    on(bt_sair_, &QPushButton::clicked, [this] { CloseForm(); });
    buttons_take_enter({bt_ok_, bt_sair_});
    on(lv_consulta_, &zelta::ui::ListView::ItemClick, [this](int row) { pick_row(row); });
    on(lv_consulta_, &zelta::ui::ListView::ColumnClick, [this](int column) { toggle_sort(sort_column_for(column)); });
}

void LookupForm::opened()
{
    set_focus_flag('E');
    // The band's controls are all made by now, the form's own ones too.
    for (QWidget* w : frm_key_->findChildren<QWidget*>())
        w->installEventFilter(this);
    run("ABRAR");
    if (form_closed())
        return;
    lv_consulta_->setFocus();
    lv_consulta_->set_styles(true, true, true);
    focus_after_opening();
}

void LookupForm::closed() { paramet_.close(); }

bool LookupForm::probe_settings()
{
    paramet_.open(zelta::OpenMode::Input);
    zelta::ParametRec settings;  // only the probe counts; nothing of the record is used
    if (!zelta::ui::check_settings_file(*this, paramet_, settings))
        return false;
    paramet_.close();
    return true;
}

void LookupForm::pick_and_close()
{
    if (has_pick())
        CloseForm();
}

void LookupForm::key_press(int& key, int shift)
{
    if (key != 13 || !lv_consulta_->hasFocus()) {
        Form::key_press(key, shift);
        return;
    }
    // Moving on like Tab would land in the search field, which empties the list.
    key = 0;
    if (!accepts_events())
        return;
    const QModelIndex current = lv_consulta_->currentIndex();
    if (current.isValid())
        pick_row(current.row() + 1);
    pick_and_close();
}

void LookupForm::toggle_sort(int column)
{
    if (column < 1 || column > lv_consulta_->column_count())
        return;
    const int order = column == last_sort_column_ && sort_order_ == kAscending ? kDescending : kAscending;
    set_sort(order, column);
    last_sort_column_ = column;
}

void LookupForm::set_sort(int order, int key)
{
    sort_order_ = order;
    sort_key_ = key;
    // The highlight follows the row it is on (its key, in the last column, is unique), so the
    // row shown picked stays the row picked.
    const int key_column = lv_consulta_->column_count();
    const int selected = lv_consulta_->SelectedIndex();
    const QString selected_key = selected > 0 ? lv_consulta_->ListItemText(selected, key_column) : QString();
    lv_consulta_->Sort(key, order == kDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    if (selected == 0)
        return;
    for (int row = 1; row <= lv_consulta_->ListCount(); ++row) {
        if (lv_consulta_->ListItemText(row, key_column) == selected_key) {
            lv_consulta_->SetSelectedIndex(row);
            return;
        }
    }
}

bool LookupForm::key_cell(int row, int column, QString& text) const
{
    if (row < 1 || row > lv_consulta_->ListCount() || column < 1 || column > lv_consulta_->column_count())
        return false;
    text = lv_consulta_->ListItemText(row, column);
    return true;
}

bool LookupForm::eventFilter(QObject* watched, QEvent* event)
{
    // Down from the band goes into the list, onto the row picked or else the first one (picked
    // as a row chosen with the keys is), where Enter takes it; a button would pass the focus to
    // the next button, Sair.
    const auto* key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event) : nullptr;
    if (key != nullptr && key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier &&
        frm_key_->isAncestorOf(static_cast<QWidget*>(watched)) && lv_consulta_->ListCount() > 0 && accepts_events()) {
        if (lv_consulta_->SelectedIndex() == 0) {
            lv_consulta_->SetSelectedIndex(1);
            pick_row(1);
        }
        lv_consulta_->setFocus(Qt::TabFocusReason);
        return true;
    }
    // DblClick belongs to the whole list, its empty part included: the row was picked by the
    // click that began the double click.
    if (watched == lv_consulta_->viewport() && event->type() == QEvent::MouseButtonDblClick && accepts_events())
        pick_and_close();
    return Form::eventFilter(watched, event);
}

}  // namespace lookups
