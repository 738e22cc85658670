#pragma once
// The controls as the system uses them: a toolbar with numbered buttons, list views with
// hidden key columns and rows numbered from 1, combo boxes with a ListIndex from 1, entry
// fields with edit masks and numeric access, frames, and a synchronous Refresh.
#include <QAbstractTableModel>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTableView>
#include <QToolBar>
#include <QVector>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

class QAction;

namespace zelta::ui {

// The desktop's beep: a masked field that refuses a keystroke sounds it. Tests replace it to
// hear it; the handler it replaces is returned, an empty one restores the desktop's.
using BeepHandler = std::function<void()>;
BeepHandler set_beep_handler(BeepHandler handler);
void Beep();

// Refresh: paints `control` (and what lies under it) now, so a wait text shows before a long
// step goes on. Runs no event procedure and takes no user input.
void Refresh(QWidget* control);

// A toolbar whose buttons are numbered 1, 2, ... in the order they are added; ButtonClick
// reports the number.
class ToolBar : public QToolBar {
    Q_OBJECT

public:
    explicit ToolBar(QWidget* parent = nullptr);

    // Adds button number count()+1 and returns its number. A button may have no caption.
    int add_button(const QString& caption, const QIcon& icon = {}, const QString& tool_tip = {});
    // A visual separator; takes no number.
    void add_separator();
    int count() const { return static_cast<int>(buttons_.size()); }

    // ButtonEnabled of button `number` (numbers outside the toolbar are ignored / false).
    void ButtonEnabled(int number, bool enabled);
    bool button_enabled(int number) const;
    QAction* button(int number) const;
    // Presses button `number` as the operator would: nothing happens when it is disabled or the
    // toolbar cannot be used (disabled or hidden).
    void click(int number);

signals:
    void ButtonClick(int number);

private:
    QVector<QAction*> buttons_;
};

// The cells of a list view: rows of texts, every column a text (hidden key columns too).
class ListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void set_headers(const QStringList& headers, const QVector<int>& alignments);
    void clear_rows();
    int add_row(const QString& first);
    bool remove_row(int row);  // 0-based; the rows below move up
    bool set_cell(int row, int column, const QString& text);  // 0-based
    QString cell(int row, int column) const;                  // 0-based
    void begin_fill();
    void end_fill();
    bool filling() const { return filling_; }
    void sort_rows(int column, Qt::SortOrder order);

private:
    QStringList headers_;
    QVector<int> alignments_;
    QVector<QStringList> rows_;
    bool filling_ = false;
};

// A list view: columns with widths (width 0 = a hidden column that still holds its text,
// used for keys), rows numbered from 1, the selected row as SelectedIndex (0 = none).
class ListView : public QTableView {
    Q_OBJECT

public:
    struct Column {
        QString header;
        int width = 80;
        Qt::Alignment alignment = Qt::AlignLeft;
    };

    explicit ListView(QWidget* parent = nullptr);

    void set_columns(std::initializer_list<Column> columns);
    void set_columns(const QVector<Column>& columns);
    int column_count() const;
    // The list-view styles: full-row select, grid lines, one-click activation.
    void set_styles(bool full_row_select, bool grid_lines, bool one_click);

    void ListClear();
    // Adds a row whose column 1 is `text` and returns its number (1-based).
    int ListAddItem(const QString& text = {});
    // Removes row `row` (from 1); the rows below it move up one number. False when out of range.
    bool ListRemoveItem(int row);
    // Cell of row `row`, column `column`, both from 1. False when either is out of range.
    bool ListItemSetText(int row, int column, const QString& text);
    QString ListItemText(int row, int column) const;
    int ListCount() const;

    int SelectedIndex() const;
    void SetSelectedIndex(int row);  // 0 clears the selection

    // Sorts the rows by the text of column `column` (from 1): SortKey and SortOrder.
    void Sort(int column, Qt::SortOrder order = Qt::AscendingOrder);

    // Fills the list in one pass: while a Fill lives, ListClear / ListAddItem / ListItemSetText
    // change the rows without repainting or signalling per row; the view shows the result once
    // when the Fill ends.
    class Fill {
    public:
        explicit Fill(ListView& view);
        ~Fill();
        Fill(const Fill&) = delete;
        Fill& operator=(const Fill&) = delete;

    private:
        ListView& view_;
    };

    ListModel* list_model() const { return model_; }

signals:
    void ItemClick(int row);
    void DblClick(int row);
    void ColumnClick(int column);
    void SelectionChange();
    // Mouse button released over the list: button 1 left, 2 right, 4 middle; shift 1 Shift,
    // 2 Ctrl, 4 Alt; x and y in the list's coordinates.
    void MouseUp(int button, int shift, int x, int y);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ListModel* model_;
    QVector<Column> columns_;
};

// A combo box whose ListIndex counts from 1 (0 = nothing chosen).
class ComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit ComboBox(QWidget* parent = nullptr);

    int ListIndex() const { return currentIndex() + 1; }
    void SetListIndex(int index);  // 0 (or out of range) = nothing chosen
    void ListClear() { clear(); }
    int ListAddItem(const QString& text);  // returns the new item's ListIndex
    int ListCount() const { return count(); }
};

// An entry field with an edit mask:
//   "X(n)" / "x(n)"                     text of at most n characters, each with a Windows-1252 byte
//   "99/99/9999"                        a date typed over a fixed mask
//   "zz.zzz.zz9,99", "ZZZZZ9", "9(03)"  numbers: digits, "." and one "," are typed; the field
//                                       shows the value through the picture when it loses focus
// A field without a mask takes any text that has Windows-1252 bytes. No text field takes a
// control character (tab, line break, C0, DEL, C1). A keystroke, paste, drop or insert a field
// cannot take (a digit past the picture's digits, a letter in a number, a character past the
// width, a control character) is refused whole with the desktop's beep, the text and the caret
// left as they were. A number or date field entered by a click has its whole text selected, as
// after Tab, so that typing replaces it; a click into it while it has the focus places the caret.
class MaskedEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit MaskedEdit(QWidget* parent = nullptr);
    MaskedEdit(const QString& mask, QWidget* parent = nullptr);

    void set_mask(const QString& mask);
    const QString& mask() const { return mask_; }
    bool numeric() const { return kind_ == Kind::Number || kind_ == Kind::Date; }
    int decimals() const { return decimals_; }

    // GetNumeric: the value scaled by the mask's decimals (centavos for ",99", the eight digits
    // DDMMYYYY for a date); 0 for a blank field or a text the mask cannot read (then `ok`, when
    // given, is false).
    std::int64_t GetNumeric(bool* ok = nullptr) const;
    // SetNumeric: shows the scaled value through the mask; a value too wide for it shows the
    // overflow mark. False for a text mask.
    bool SetNumeric(std::int64_t value);

    // A read-only field (a display) shows its text from the first letter.
    void SetText(const QString& text);
    QString GetEditText() const { return text(); }
    // The text as record bytes (Windows-1252), without trailing blanks.
    std::string record_text() const;
    // Shows record bytes.
    void set_record_text(std::string_view cp1252);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Kind { Free, Text, Date, Number };
    void reformat();
    void show_from_start();

    bool select_after_click_ = false;

    QString mask_;
    std::string picture_;
    Kind kind_ = Kind::Free;
    int decimals_ = 0;
};

// A frame: a box with an optional caption. Its Enabled and Visible cascade to what it holds:
// a disabled or hidden frame disables or hides its controls, and enabling or showing it again
// gives each control back its own state.
class Frame : public QGroupBox {
    Q_OBJECT

public:
    explicit Frame(QWidget* parent = nullptr);
    explicit Frame(const QString& caption, QWidget* parent = nullptr);

    // Hiding the frame that holds the focused control takes the focus from it even when no
    // other control can have it, so that control gets its LostFocus.
    void setVisible(bool visible) override;
};

}  // namespace zelta::ui
