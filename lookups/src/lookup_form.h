#pragma once
// What the three lookup forms share: the band along the top (Frm_KEY) with the search frame
// CmFrame20 and the picture buttons Bt_Ok ("Confirmar") and Bt_Sair ("Sair"), the result list
// Lv_Consulta with its hidden key column last, the opening (ON-FORM-OPENED with the probe of the
// settings record), Enter as Tab, the pick by click, the close by double click and the sort by
// column header. Enter in the list picks its current row and closes, as a double click does;
// Down from the band goes into the list.
//
// A lookup answers only through its shared result field (L-DAYS-CODE or W-REC-KEY): a click on
// a row writes it, nothing clears it, and the caller reads it once the form has closed.
#include "zelta/keyed_file.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/form.h"

#include <QHBoxLayout>
#include <QPushButton>

#include <string_view>


namespace lookups {

class LookupForm : public zelta::ui::Form {
public:
    // SortOrder of the list: 1 ascending, 2 descending.
    static constexpr int kAscending = 1;
    static constexpr int kDescending = 2;

    // `last_sort_column` is the form unit's LAST-SORT-COLUMN: it lives in the library's storage
    // and keeps its value from one opening of the form to the next.
    LookupForm(QWidget* parent, const char* form_name, const QString& caption, const QString& list_hint,
               int& last_sort_column);

    zelta::ui::ListView* list() const { return lv_consulta_; }
    int sort_order() const { return sort_order_; }
    int sort_key() const { return sort_key_; }

protected:
    // ON-FORM-OPENED: FOCUS-FLAG "E" and the step "ABRAR", then the list's look; then
    // focus_after_opening(), the form's own last step.
    void opened() override;
    void closed() override;
    virtual void focus_after_opening() = 0;

    // The common part of "ABRAR": PARAMET opened for input, its record "1" read as the probe
    // for another station holding it, PARAMET closed. False when the form is closing (the
    // message has been shown).
    bool probe_settings();

    // PICK-ROW: the clicked row's key into the result field.
    virtual void pick_row(int row) = 0;
    // The result field holds a pick (the test of PICK-AND-CLOSE).
    virtual bool has_pick() const = 0;
    // The column a header click sorts by (the payslip lookup sorts "Data" by its hidden
    // YYYYMMDD column).
    virtual int sort_column_for(int clicked) const { return clicked; }

    // PICK-AND-CLOSE: closes when the result field holds a pick.
    void pick_and_close();
    // Enter in the list: its current row picked, then PICK-AND-CLOSE; elsewhere ENTER-AS-TAB.
    void key_press(int& key, int shift) override;
    // TOGGLE-SORT.
    void toggle_sort(int column);
    // SortOrder := order, then SortKey := key: the list sorts by that column.
    void set_sort(int order, int key);

    // The band's own layout, right of nothing: the form puts its search controls into
    // search_layout() (inside CmFrame20).
    QHBoxLayout* search_layout() const { return search_layout_; }

    // The row's key cell (1-based row and column), or nothing when the row is not in the list.
    bool key_cell(int row, int column, QString& text) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

    zelta::ui::Frame* frm_key_;
    zelta::ui::Frame* cm_frame20_;
    QPushButton* bt_ok_;
    QPushButton* bt_sair_;
    zelta::ui::ListView* lv_consulta_;

private:
    QHBoxLayout* search_layout_;
    zelta::KeyedFile paramet_;
    int& last_sort_column_;
    int sort_order_ = kAscending;  // the list's SortOrder as the form defines it
    int sort_key_ = 0;
};

}  // namespace lookups
