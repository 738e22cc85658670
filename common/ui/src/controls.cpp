/*
 * Wraps Qt widgets as the program's form controls: a numbered toolbar, a list, a combo, a masked
 * entry field and a frame, plus the beep and the repaint they share. Callers count buttons, rows,
 * columns and combo items from 1, while Qt and ListModel count from 0; the conversion happens in
 * the control classes. ListView passes its data calls to the ListModel it owns, and its columns
 * must be set before its rows, because setting them empties the list. In MaskedEdit the mask picks
 * the kind of field, and that kind decides the validator, the alignment and how text and number
 * are converted.
 */
#include "zelta/ui/controls.h"

#include "zelta/picture.h"
#include "zelta/ui/text.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QValidator>

#include <algorithm>
#include <numeric>

namespace zelta::ui {

namespace {

// The static is built on the first call, so the setter and Beep share one handler whatever the
// order of static initialisation.
BeepHandler& beep_handler()
{
    static BeepHandler h;
    return h;
}

}  // namespace

// The old handler is moved out before the slot is overwritten, so a caller can put it back later.
// An empty handler brings back the system beep.
BeepHandler set_beep_handler(BeepHandler handler)
{
    BeepHandler previous = std::move(beep_handler());
    beep_handler() = std::move(handler);
    return previous;
}

void Beep()
{
    if (beep_handler())
        beep_handler()();
    else
        QApplication::beep();
}

// Does not run the event loop: only pending layout requests are delivered, so no key, click or
// timer is handled inside this call. A null control is ignored.
void Refresh(QWidget* control)
{
    if (control == nullptr)
        return;
    // Layouts and show/hide requests are posted events: settle them, then paint at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // A hidden control cannot paint itself. Its window is painted instead, which also clears the
    // place a control has just left.
    QWidget* w = control->isVisible() ? control : control->window();
    w->repaint();
}

// ---------------------------------------------------------------- ToolBar

ToolBar::ToolBar(QWidget* parent) : QToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
}

// Numbers follow the order of adding, from 1; separators take none. The number is fixed in the
// button's signal here, so entries of buttons_ must keep their places.
int ToolBar::add_button(const QString& caption, const QIcon& icon, const QString& tool_tip)
{
    QAction* a = addAction(icon, caption);
    const int number = static_cast<int>(buttons_.size()) + 1;
    a->setObjectName(QStringLiteral("Button%1").arg(number));
    // The button shows the caption's "&" as its access key (Alt+letter), as a command button
    // does; the action would otherwise show the caption stripped of it.
    a->setIconText(caption);
    if (!tool_tip.isEmpty())
        a->setToolTip(tool_tip);
    // Reached by Tab (and Enter moving on) like any button of the form; a mouse click leaves
    // the focus where it was. Disabled, it is skipped and its access key does nothing.
    if (QWidget* w = widgetForAction(a))
        w->setFocusPolicy(Qt::TabFocus);
    connect(a, &QAction::triggered, this, [this, number] { emit ButtonClick(number); });
    buttons_.push_back(a);
    return number;
}

void ToolBar::add_separator() { addSeparator(); }

// Gives null for a number outside the range, which the methods below take as "no such button":
// enabling it does nothing, and it counts as disabled.
QAction* ToolBar::button(int number) const
{
    if (number < 1 || number > count())
        return nullptr;
    return buttons_[number - 1];
}

void ToolBar::ButtonEnabled(int number, bool enabled)
{
    if (QAction* a = button(number))
        a->setEnabled(enabled);
}

bool ToolBar::button_enabled(int number) const
{
    QAction* a = button(number);
    return a != nullptr && a->isEnabled();
}

// Acts as the operator's click would. A disabled or hidden toolbar does not stop the action's own
// trigger, so both are asked here; isVisible is also false while the form around it is not shown.
void ToolBar::click(int number)
{
    QAction* a = button(number);
    if (a == nullptr || !a->isEnabled() || !isEnabled() || !isVisible())
        return;
    a->trigger();
}

// ---------------------------------------------------------------- ListModel

int ListModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    if (role == Qt::DisplayRole)
        return cell(index.row(), index.column());
    // The alignment list may be shorter than the columns; the columns beyond it fall back to the
    // view's default.
    if (role == Qt::TextAlignmentRole && index.column() < alignments_.size())
        return QVariant(alignments_[index.column()] | Qt::AlignVCenter);
    return {};
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers_.size())
        return headers_[section];
    return {};
}

// The rows go with the old headers, because each row was sized to them; set_cell relies on rows
// and headers having the same width.
void ListModel::set_headers(const QStringList& headers, const QVector<int>& alignments)
{
    beginResetModel();
    headers_ = headers;
    alignments_ = alignments;
    rows_.clear();
    endResetModel();
}

void ListModel::clear_rows()
{
    // During a fill the reset is already announced, so the rows change without signals and the
    // views read everything anew at end_fill. The other row methods follow the same rule.
    if (filling_) {
        rows_.clear();
        return;
    }
    beginResetModel();
    rows_.clear();
    endResetModel();
}

bool ListModel::remove_row(int row)
{
    if (row < 0 || row >= rows_.size())
        return false;
    if (filling_) {
        rows_.removeAt(row);
    } else {
        // The removal must stand between these two calls: they let the views shift their selection
        // and current row past the gap.
        beginRemoveRows({}, row, row);
        rows_.removeAt(row);
        endRemoveRows();
    }
    return true;
}

// Makes one cell per header and puts the text in the first: with three headers, "A" becomes "A",
// "", "". Without headers the row has no cells and the text is dropped. Returns the row counted
// from 0.
int ListModel::add_row(const QString& first)
{
    QStringList row;
    row.reserve(headers_.size());
    for (int c = 0; c < headers_.size(); ++c)
        row.append(c == 0 ? first : QString());
    const int r = static_cast<int>(rows_.size());
    if (filling_) {
        rows_.push_back(std::move(row));
    } else {
        beginInsertRows({}, r, r);
        rows_.push_back(std::move(row));
        endInsertRows();
    }
    return r;
}

bool ListModel::set_cell(int row, int column, const QString& text)
{
    // Checking the column against the headers is enough to index the row, since add_row gave it
    // that many cells.
    if (row < 0 || row >= rows_.size() || column < 0 || column >= headers_.size())
        return false;
    rows_[row][column] = text;
    if (!filling_)
        emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
    return true;
}

QString ListModel::cell(int row, int column) const
{
    if (row < 0 || row >= rows_.size() || column < 0 || column >= rows_[row].size())
        return {};
    return rows_[row][column];
}

// Fills are not counted: a second begin is ignored, the first end_fill closes the fill, and a
// further one does nothing.
void ListModel::begin_fill()
{
    if (filling_)
        return;
    beginResetModel();
    filling_ = true;
}

void ListModel::end_fill()
{
    if (!filling_)
        return;
    // Cleared before the reset ends, so a slot that changes rows in answer to the reset announces
    // its changes normally.
    filling_ = false;
    endResetModel();
}

// Compares text by character code, not by value: "10" comes before "9". Rows with equal text keep
// their order in both directions, because descending swaps the operands instead of reversing the
// result.
void ListModel::sort_rows(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= headers_.size())
        return;
    // The views keep their selection and current row as persistent indexes: moving those with
    // the rows keeps the highlight on the record that was picked.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QVector<int> order_of_rows(rows_.size());  // new position -> old row
    std::iota(order_of_rows.begin(), order_of_rows.end(), 0);
    std::stable_sort(order_of_rows.begin(), order_of_rows.end(), [&](int a, int b) {
        const QString& x = rows_[a][column];
        const QString& y = rows_[b][column];
        return order == Qt::AscendingOrder ? x < y : y < x;
    });
    // The inverse of order_of_rows. For the cells C, A, B in ascending order, order_of_rows is 1,
    // 2, 0 and new_row is 2, 0, 1: old row 0 ends at position 2.
    QVector<int> new_row(rows_.size());  // old row -> new position
    QVector<QStringList> sorted;
    sorted.reserve(rows_.size());
    for (int pos = 0; pos < order_of_rows.size(); ++pos) {
        new_row[order_of_rows[pos]] = pos;
        // Moving the rows out is possible because the sort has finished reading them and each old
        // row occurs once in the order.
        sorted.push_back(std::move(rows_[order_of_rows[pos]]));
    }
    rows_ = std::move(sorted);
    // Taken after layoutAboutToBeChanged, since the views may create their persistent indexes in
    // answer to that signal. The two lists must match entry by entry.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before)
        after.push_back(index(new_row[i.row()], i.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---------------------------------------------------------------- ListView

ListView::ListView(QWidget* parent) : QTableView(parent), model_(new ListModel(this))
{
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setShowGrid(false);
    // Tab then leaves the list for the next control instead of walking through its cells.
    setTabKeyNavigation(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionsClickable(true);
    connect(this, &QTableView::clicked, this, [this](const QModelIndex& i) { emit ItemClick(i.row() + 1); });
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { emit DblClick(i.row() + 1); });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { emit ColumnClick(c + 1); });
    // This selection model was created by setModel above, so the connection must come after it; a
    // model or selection model set later would not be heard here.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { emit SelectionChange(); });
    // A reset replaces the selection model's content; keep reporting on the same signal.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { emit SelectionChange(); });
}

void ListView::set_columns(std::initializer_list<Column> columns) { set_columns(QVector<Column>(columns)); }

void ListView::set_columns(const QVector<Column>& columns)
{
    columns_ = columns;
    QStringList headers;
    QVector<int> alignments;
    for (const Column& c : columns) {
        headers << c.header;
        alignments << static_cast<int>(c.alignment);
    }
    // Comes before the widths: a column can be hidden or sized once the model has it.
    model_->set_headers(headers, alignments);
    for (int i = 0; i < columns.size(); ++i) {
        // A width of 0 or less hides the column, which still keeps its number and its text, so a
        // form can carry a value there and read it back with ListItemText.
        setColumnHidden(i, columns[i].width <= 0);
        if (columns[i].width > 0)
            setColumnWidth(i, columns[i].width);
    }
}

int ListView::column_count() const { return model_->columnCount(); }

void ListView::set_styles(bool full_row_select, bool grid_lines, bool one_click)
{
    setSelectionBehavior(full_row_select ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    setShowGrid(grid_lines);
    // Here one_click just turns on mouse moves without a pressed button; it does not change how a
    // row is picked.
    setMouseTracking(one_click);
}

void ListView::ListClear() { model_->clear_rows(); }

int ListView::ListAddItem(const QString& text) { return model_->add_row(text) + 1; }

bool ListView::ListRemoveItem(int row) { return model_->remove_row(row - 1); }

bool ListView::ListItemSetText(int row, int column, const QString& text)
{
    return model_->set_cell(row - 1, column - 1, text);
}

QString ListView::ListItemText(int row, int column) const { return model_->cell(row - 1, column - 1); }

int ListView::ListCount() const { return model_->rowCount(); }

// Gives 0 when nothing is selected. Single selection keeps the selected cells in one row, so the
// first one is enough.
int ListView::SelectedIndex() const
{
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    if (rows.isEmpty())
        return 0;
    return rows.first().row() + 1;
}

// A row outside the list, such as 0, clears the selection but leaves the current cell where it
// was.
void ListView::SetSelectedIndex(int row)
{
    if (row < 1 || row > ListCount()) {
        clearSelection();
        return;
    }
    const QModelIndex i = model_->index(row - 1, 0);
    // Selects the whole row whatever set_styles chose. The current cell is then set with NoUpdate,
    // as it could otherwise cut the selection down to that cell.
    selectionModel()->select(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    scrollTo(i);
}

void ListView::Sort(int column, Qt::SortOrder order) { model_->sort_rows(column - 1, order); }

// Brackets a bulk load: painting stops, then the model's reset begins. It holds a reference, so
// the view must outlive it.
ListView::Fill::Fill(ListView& view) : view_(view)
{
    view_.setUpdatesEnabled(false);
    view_.model_->begin_fill();
}

ListView::Fill::~Fill()
{
    // The reset ends while painting is still off, so SelectionChange goes out first and the list
    // is then painted with all its rows.
    view_.model_->end_fill();
    view_.setUpdatesEnabled(true);
}

void ListView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first, so the selection is settled when MouseUp is emitted.
    QTableView::mouseReleaseEvent(event);
    // Buttons are reported as 1 left, 2 right, 4 middle and 0 for others.
    int button = 0;
    switch (event->button()) {
    case Qt::LeftButton:
        button = 1;
        break;
    case Qt::RightButton:
        button = 2;
        break;
    case Qt::MiddleButton:
        button = 4;
        break;
    default:
        break;
    }
    // The held keys add up as bits, Shift 1, Ctrl 2 and Alt 4: Shift with Alt gives 5.
    int shift = 0;
    if (event->modifiers() & Qt::ShiftModifier)
        shift |= 1;
    if (event->modifiers() & Qt::ControlModifier)
        shift |= 2;
    if (event->modifiers() & Qt::AltModifier)
        shift |= 4;
    const QPoint p = event->position().toPoint();
    emit MouseUp(button, shift, p.x(), p.y());
}

// ---------------------------------------------------------------- ComboBox

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) { setEditable(false); }

// An index outside 1 to count(), 0 included, leaves no item chosen.
void ComboBox::SetListIndex(int index)
{
    setCurrentIndex(index >= 1 && index <= count() ? index - 1 : -1);
}

// The count after adding is the new item's number, ready for SetListIndex.
int ComboBox::ListAddItem(const QString& text)
{
    addItem(text);
    return count();
}

// ---------------------------------------------------------------- MaskedEdit

namespace {

// Accepts only text that the records can hold, without control characters, however it comes
// in: typed, pasted, dropped or inserted.
class RecordTextValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Never answers Intermediate: a change that brings in one bad character is refused as a whole.
    State validate(QString& input, int&) const override
    {
        return fits_text_field(input) ? Acceptable : Invalid;
    }
};

// Digits, thousands points and one decimal comma, within the picture's digits.
class NumberValidator : public QValidator {
public:
    NumberValidator(int integer_digits, int decimals, QObject* parent)
        : QValidator(parent), integer_digits_(integer_digits), decimals_(decimals)
    {
    }
    // Counts digits on both sides of the comma. With 5 integer digits and 2 decimals, "1.234,56"
    // passes with 4 and 2, while "1,234" fails at its third decimal. Points and spaces are not
    // counted nor their places checked; parse_edited judges the text when the value is read. Empty
    // text passes, so a field can be cleared; a sign is refused.
    State validate(QString& input, int&) const override
    {
        int integer = 0;
        int decimal = 0;
        bool comma = false;
        for (const QChar c : input) {
            // isDigit alone also accepts the digits of other scripts, so the code is limited to
            // ASCII.
            if (c.isDigit() && c.unicode() < 128) {
                if (comma ? ++decimal > decimals_ : ++integer > integer_digits_)
                    return Invalid;
            } else if (c == QLatin1Char(',') && !comma && decimals_ > 0) {
                comma = true;
            } else if (c == QLatin1Char('.') && !comma) {
            } else if (c == QLatin1Char(' ')) {
            } else {
                return Invalid;
            }
        }
        return Acceptable;
    }

private:
    int integer_digits_;
    int decimals_;
};

}  // namespace

MaskedEdit::MaskedEdit(QWidget* parent) : MaskedEdit(QString(), parent) {}

MaskedEdit::MaskedEdit(const QString& mask, QWidget* parent) : QLineEdit(parent)
{
    set_mask(mask);
    // A refused keystroke is never silent: the clerk who types on past a field's digits hears it.
    connect(this, &QLineEdit::inputRejected, this, [] { Beep(); });
    connect(this, &QLineEdit::textChanged, this, [this] { show_from_start(); });
}

void MaskedEdit::show_from_start()
{
    // A display narrower than its text would show the text's end, the caret's place, and hide
    // its first letters; nobody types there, so the caret stays at the start.
    if (isReadOnly())
        setCursorPosition(0);
}

// Undoes all that the former mask set before choosing the new kind, so it can be called again on a
// field in use.
void MaskedEdit::set_mask(const QString& mask)
{
    mask_ = mask;
    picture_.clear();
    decimals_ = 0;
    setInputMask(QString());
    // The validators made below belong to this edit; without the delete, each change of mask would
    // leave one behind until the edit is destroyed. One set from outside would be deleted as well.
    delete validator();
    setValidator(nullptr);
    setMaxLength(32767);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    static const QRegularExpression text_mask(QStringLiteral("^[Xx]\\((\\d+)\\)$"));
    const QRegularExpressionMatch m = text_mask.match(mask);
    if (mask.isEmpty()) {
        kind_ = Kind::Free;
        setValidator(new RecordTextValidator(this));
    } else if (m.hasMatch()) {
        kind_ = Kind::Text;
        // X(30) gives 30 characters, which are also 30 record bytes, as the validator admits only
        // characters with a Windows-1252 byte.
        setMaxLength(m.captured(1).toInt());
        setValidator(new RecordTextValidator(this));
    } else if (mask == QLatin1String("99/99/9999")) {
        kind_ = Kind::Date;
        picture_ = "99/99/9999";
        // The part after the semicolon is not a place in the date: it makes "_" the sign shown for
        // a digit not yet typed.
        setInputMask(QStringLiteral("99/99/9999;_"));
    } else {
        kind_ = Kind::Number;
        picture_ = mask.toStdString();
        decimals_ = picture_decimals(picture_);  // std::invalid_argument for a mask that is no picture
        const int digits = picture_digits(picture_);
        // The picture's digits include its decimals: 7 digits with 2 decimals leave 5 before the
        // comma.
        setValidator(new NumberValidator(digits - decimals_, decimals_, this));
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The validator bounds the digits. This limit adds one place per digit to the picture's
        // length, so that points and spaces standing in the text do not use up the room for
        // typing.
        setMaxLength(static_cast<int>(picture_.size()) + digits);
    }
}

// Gives 0 both for a real zero and on failure, so only `ok` tells them apart. Free and text fields
// always fail.
std::int64_t MaskedEdit::GetNumeric(bool* ok) const
{
    std::int64_t v = 0;
    bool good = false;
    if (kind_ == Kind::Date) {
        QString digits = text();
        digits.remove(QLatin1Char('/'));
        digits.remove(QLatin1Char('_'));
        digits = digits.trimmed();
        good = true;
        for (const QChar c : digits)
            good = good && c.isDigit() && c.unicode() < 128;
        // A date is empty, giving 0, or has all 8 digits; a half-typed one fails. The digits are
        // read as one number in the order shown, without asking the calendar: 99/99/9999 gives
        // 99999999.
        if (good && (digits.isEmpty() || digits.size() == 8))
            v = digits.isEmpty() ? 0 : digits.toLongLong();
        else
            good = false;
    } else if (kind_ == Kind::Number) {
        good = parse_edited(picture_, text().toStdString(), v);
    }
    if (!good)
        v = 0;
    if (ok != nullptr)
        *ok = good;
    return v;
}

// Writes the value through the picture, which set_mask stores for date and number masks alone.
// When it returns false the text is untouched.
bool MaskedEdit::SetNumeric(std::int64_t value)
{
    if (!numeric())
        return false;
    SetText(QString::fromStdString(edit(picture_, value)));
    return true;
}

void MaskedEdit::SetText(const QString& text)
{
    setText(text);
    show_from_start();  // the same text again puts the caret at its end without a change
}

// Returns the text without trailing blanks, so a field of blanks gives an empty string; leading
// blanks stay.
std::string MaskedEdit::record_text() const
{
    std::string out;
    if (!try_to_record(text(), out))
        out.clear();  // cannot happen through the validator; never hand a record bad bytes
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

void MaskedEdit::set_record_text(std::string_view cp1252) { SetText(from_record(cp1252)); }

void MaskedEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // The click that gives the focus goes on to place the caret: select once it is over.
    select_after_click_ = numeric() && event->reason() == Qt::MouseFocusReason;
}

// The flag is used up by the click that brought the focus, so later clicks place the caret as
// usual.
void MaskedEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (!select_after_click_)
        return;
    select_after_click_ = false;
    // A drag over part of the text chose that part.
    if (!hasSelectedText())
        selectAll();
}

void MaskedEdit::focusOutEvent(QFocusEvent* event)
{
    // The release that would have cleared the flag may never reach this field; left set, it would
    // select everything on a later click.
    select_after_click_ = false;
    QLineEdit::focusOutEvent(event);
    // A popup or a switch of window is not the end of the entry: the operator comes back to the
    // text as typed.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        reformat();
}

// An empty field stays empty instead of turning into an edited zero, and text that does not parse
// is left for GetNumeric to report.
void MaskedEdit::reformat()
{
    if (kind_ != Kind::Number)
        return;
    std::int64_t v = 0;
    if (text().trimmed().isEmpty())
        return;
    if (parse_edited(picture_, text().toStdString(), v))
        setText(QString::fromStdString(edit(picture_, v)));
}

// ---------------------------------------------------------------- Frame

Frame::Frame(QWidget* parent) : QGroupBox(parent) {}

Frame::Frame(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

void Frame::setVisible(bool visible)
{
    // Must come first: the test below asks whether the focused control is still visible, and Qt
    // may already have moved the focus elsewhere, which is then left alone.
    QGroupBox::setVisible(visible);
    if (visible)
        return;
    // Qt leaves the focus on a hidden control when nothing else can take it.
    QWidget* focused = QApplication::focusWidget();
    // Without this, the keys would go on reaching a control inside the hidden frame.
    if (focused != nullptr && isAncestorOf(focused) && !focused->isVisible())
        focused->clearFocus();
}

}  // namespace zelta::ui
