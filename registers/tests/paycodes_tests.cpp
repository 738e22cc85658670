// 010200-PayCodes: the list, the line editor, Salvar and Cancelar, and the listing, driven by
// the controls' names.
#include "boxes.h"
#include "data_root.h"
#include "forms.h"
#include "hands.h"
#include "station.h"


#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/print/print_file.h"
#include "zelta/records.h"
#include "zelta/shared_records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/form.h"
#include "zelta/ui/message_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

using namespace zelta;
using namespace zelta::ui;
using namespace zelta::testing;

namespace {

// Names of the library and form handed to open_form by each test that opens the screen.
const char* kLib = "010200-PayCodes.DLL";
const char* kForm = "010200-PayCodes";
// Wording of the refusal for pay codes 1 to 36. The tests compare it letter for letter, and the
// same text is expected when the list has no selection.
const QString kFixed = QString::fromUtf8("Os 36 eventos iniciais são fixos, impossível alterar/excluir !!!");

// Fills one entry through the record's setters. Amounts are whole hundredths: valor 123450 is
// 1.234,50 and perc 833 is 8,33. Text goes in as single-byte characters, so Á is written \xC1 and
// not as UTF-8.
void set_code(EventosRec& t, int c, const char* desc, const char* ref, std::string_view tipo, std::string_view base,
              std::string_view forma, Centavos valor, std::int64_t perc, const char* sinal)
{
    t.set_desceve(c, desc);
    t.set_ref(c, ref);
    t.set_tipo(c, tipo);
    t.set_base(c, base);
    t.set_forma(c, forma);
    t.set_valfixo(c, valor);
    t.set_perfixo(c, perc);
    t.set_sinal(c, sinal);
}

// A small table: fixed codes with flags the list fill corrects, and some free codes.
EventosRec table()
{
    using E = EventosRec;
    // Codes not set below keep what a new EventosRec holds. The tests count on this for code 40,
    // which they treat as never registered, and for fixed code 7, which has no description but
    // must still get the flag S.
    EventosRec t;
    // A \x escape in C++ runs on through every following hex digit. It ends here because R is not
    // one; a letter from A to F straight after it would be swallowed and need a split literal.
    set_code(t, 1, "SAL\xC1RIO", "N", E::kTipoVencimento, E::kBaseSalario, E::kFormaBanco, 0, 10000, " ");
    set_code(t, 5, "ARREDONDAMENTO", "N", "", E::kBaseGrt, E::kFormaGrt, 0, 0, " ");
    // Registered, but with a blank flag: the case where the list fill must put N, because code 8
    // is not among the codes that are forced to S.
    set_code(t, 8, "GRT 13\xBA SAL\xC1RIO", " ", E::kTipoVencimento, E::kBaseGrt, E::kFormaGrt, 0, 833, " ");
    set_code(t, 21, "F\xC9RIAS", " ", E::kTipoVencimento, E::kBaseSalario, E::kFormaBanco, 0, 0, " ");
    t.set_ref(33, " ");  // not registered: its flag stays as it is
    // The fullest entry: discount, a value, a percentage, a sign and the flag S. Its flag needs no
    // correction, so tests can compare the stored entry with table() directly.
    set_code(t, 45, "PREMIO", "S", E::kTipoDesconto, E::kBaseGrt, E::kFormaGrt, 123450, 833, "+");
    set_code(t, 50, "BONUS", "N", E::kTipoVencimento, E::kBaseSalarioGrt, E::kFormaBanco, 0, 50, "-");
    // The largest amounts the entry's digits can hold: seven nines for the value and five for the
    // percentage.
    set_code(t, 60, "OUTRO", "N", E::kTipoVencimento, E::kBaseSalario, E::kFormaBanco, 9999999, 99999, " ");
    set_code(t, 150, "ULTIMO", "N", E::kTipoVencimento, E::kBaseSalario, E::kFormaBanco, 0, 0, " ");
    return t;
}

// The 69 raw bytes of one code's entry as they stand in the record, so that a comparison also
// covers padding and digits that the getters might hide.
std::string entry(const EventosRec& t, int c) { return t.bytes().substr(EventosRec::entry_offset(c), 69); }

// Builds the expected 69 bytes of an entry in file order: 29 description, 1 flag, 10 type, 11
// base, 5 payment form, 7 value digits, 5 percentage digits and 1 sign. Only the texts are padded
// here; valor7 and perc5 must arrive at full width with leading zeros, so 12,50 is passed as
// "01250".
std::string entry_bytes(const std::string& desc, const char* ref, const std::string& tipo, const std::string& base,
                        const std::string& forma, const char* valor7, const char* perc5, const char* sinal)
{
    auto pad = [](std::string s, std::size_t n) {
        // Resize pads with blanks but also cuts a longer text, so an overlong expectation would be
        // shortened silently. Lengths count bytes: "Sal\xE1rio" is 7 and gets 4 blanks in the base
        // field.
        s.resize(n, ' ');
        return s;
    };
    return pad(desc, 29) + ref + pad(tipo, 10) + pad(base, 11) + pad(forma, 5) + valor7 + perc5 + sinal;
}

ListView* list(QWidget* f) { return control<ListView>(f, "Lv_Evento"); }
MaskedEdit* edit(QWidget* f, const char* name) { return control<MaskedEdit>(f, QString::fromLatin1(name)); }
QRadioButton* option(QWidget* f, const char* name) { return control<QRadioButton>(f, QString::fromLatin1(name)); }
// Rows and columns count from 1, so row r is pay code r and column 1 holds its number.
QString cell(QWidget* f, int row, int column) { return list(f)->ListItemText(row, column); }

// A right-button release over row `row` (0: the list without a selection), as the operator's
// right click ends.
void right_click(QWidget* f, int row)
{
    ListView* l = list(f);
    // The selection is set first and separately because the click consists of a release alone,
    // with no press that could move it.
    l->SetSelectedIndex(row);
    // The list's own rows count from 1 but the model's from 0, hence row - 1. Without a selection
    // there is no row to aim at, so a fixed point near the top left corner is used.
    const QPoint p = row > 0 ? l->visualRect(l->model()->index(row - 1, 1)).center() : QPoint(30, 10);
    QTest::mouseRelease(l->viewport(), Qt::RightButton, {}, p);
}

// The line editor opened on pay code `code` through the popup menu; the form is the active
// window again afterwards.
void open_editor(QWidget* f, int code)
{
    right_click(f, code);
    // The popup is closed by hand and the action triggered directly, so the test does not depend
    // on clicking inside the menu.
    control<QMenu>(f, "MenuFuncoes")->hide();
    control<QAction>(f, "Menu_Alterar")->trigger();
    // Keyboard focus is reported only for the active window, and activation is asynchronous. Tests
    // that look at the focus widget after opening the editor rely on this wait.
    f->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f));
}

// Triggers the action without a right click of its own, for the test in which the menu was already
// opened from the keyboard.
void menu_alterar(QWidget* f) { control<QAction>(f, "Menu_Alterar")->trigger(); }

// Same route as open_editor, through the other menu item, and with the same need for the editing
// state. Any question it raises is answered by the caller's Boxes, which must exist beforehand.
void delete_code(QWidget* f, int code)
{
    right_click(f, code);
    control<QMenu>(f, "MenuFuncoes")->hide();
    control<QAction>(f, "Menu_Excluir")->trigger();
}

}  // namespace

// Qt Test runs the private slots in order, with init before and cleanup after each one and each
// data row. Every case therefore starts with its own data root and no form, and may leave files,
// holders and unsaved edits behind. A slot ending in _data supplies the rows that its namesake
// fetches.
class PayCodesTests : public QObject {
    Q_OBJECT

private:
    // Declared before form_, so the form is destroyed first even without cleanup, while the data
    // folder it was opened on is still there.
    std::unique_ptr<DataRoot> root_;
    std::unique_ptr<QDialog> form_;

    // Writes settings and pay codes before opening the form, since opening fails if either file is
    // missing. The returned pointer is not owned by the caller and is valid until cleanup or until
    // form_ is reset. Tests create their Boxes before calling this, so boxes raised while opening
    // are caught too.
    QDialog* open(const EventosRec& t)
    {
        ParametRec settings;
        // Day, month and year run together: the listing test expects this value as 22/06/2010 in
        // the page header.
        settings.set_dtsis(22062010);
        write_settings(settings);
        write_pay_codes(t);
        form_.reset(open_form(kLib, kForm));
        return form_.get();
    }

private slots:
    void init() { root_ = std::make_unique<DataRoot>(); }
    void cleanup()
    {
        // The order matters: the form goes while its data root still exists.
        form_.reset();
        root_.reset();
    }

    // Checks the flag rule twice, first as the list shows it and then as the save stores it. Codes
    // 1, 2, 3, 4, 7, 9 and 10 become S whatever they held; any other registered code keeps S or
    // gets N; any other unregistered code is left alone.
    void opens_with_150_rows_and_the_reference_flags_set()
    {
        Boxes boxes;
        QDialog* f = open(table());
        QVERIFY(boxes.shown.empty());
        QCOMPARE(f->windowTitle(), QString("Eventos"));
        // One digit per toolbar button, 1 for enabled. In this browsing state Alterar (button 1)
        // and Imprimir (button 4) are available, while Salvar (2) and Cancelar (3) are not.
        QCOMPARE(toolbar_buttons(f), QString("100101"));
        QVERIFY(!control<QWidget>(f, "Frm_LinhaEve")->isVisible());
        QVERIFY(!control<QWidget>(f, "Frm_Aguarde")->isVisible());
        QCOMPARE(list(f)->ListCount(), 150);
        // Codes are shown zero-filled to three digits, so row 7 reads "007".
        for (int r = 1; r <= 150; ++r)
            QCOMPARE(cell(f, r, 1), QStringLiteral("%1").arg(r, 3, 10, QLatin1Char('0')));
        QCOMPARE(cell(f, 1, 9), QString("S"));   // always reference-based
        QCOMPARE(cell(f, 7, 9), QString("S"));   // even when not registered
        QCOMPARE(cell(f, 5, 9), QString("N"));
        QCOMPARE(cell(f, 8, 9), QString("N"));   // registered, blank flag
        QCOMPARE(cell(f, 21, 9), QString("N"));
        QCOMPARE(cell(f, 33, 9), QString(" "));  // not registered: left alone
        QCOMPARE(cell(f, 45, 9), QString("S"));
        QCOMPARE(cell(f, 1, 2), QString::fromUtf8("SALÁRIO"));
        QCOMPARE(cell(f, 45, 3), QString("Desconto"));
        QCOMPARE(cell(f, 50, 4), QString::fromUtf8("Salário+GRT"));
        QCOMPARE(cell(f, 45, 5), QString("GRT"));
        QCOMPARE(cell(f, 45, 8), QString("+"));
        // The file is untouched until Salvar; Alterar and Salvar store the flags.
        QCOMPARE(read_pay_codes().bytes(), table().bytes());
        click_button(f, 1);
        click_button(f, 2);
        const EventosRec got = read_pay_codes();
        QCOMPARE(got.ref(1), std::string("S"));
        QCOMPARE(got.ref(7), std::string("S"));
        QCOMPARE(got.ref(8), std::string("N"));
        QCOMPARE(got.ref(21), std::string("N"));
        QCOMPARE(got.ref(33), std::string(" "));
        EventosRec expected = table();
        // Starting from the original table and changing only the flags makes the byte comparison
        // prove that the save touched nothing else.
        for (int c : {1, 2, 3, 4, 7, 9, 10})
            expected.set_ref(c, "S");
        // Codes 8 and 21 have a description and a blank flag, which is what turns into N.
        expected.set_ref(8, "N");
        expected.set_ref(21, "N");
        QCOMPARE(got.bytes(), expected.bytes());
    }

    // The file exists but holds no record. This is not an opening failure: the form falls back to
    // a default table, without a message, and keeps it in memory until a save.
    void a_file_without_its_record_shows_the_default_pay_codes()
    {
        ParametRec settings;
        write_settings(settings);
        {
            // Opening for output creates the file empty. The inner block ends the KeyedFile's life
            // before the form opens the same file.
            KeyedFile empty(folders::data_file(EventosRec::file_name()), EventosRec::file_layout());
            QCOMPARE(empty.open(OpenMode::Output).str(), std::string("00"));
        }
        Boxes boxes;
        form_.reset(open_form(kLib, kForm));
        QDialog* f = form_.get();
        QVERIFY(boxes.shown.empty());
        QCOMPARE(list(f)->ListCount(), 150);
        QCOMPARE(cell(f, 1, 2), QString::fromUtf8("SALÁRIO"));
        QCOMPARE(cell(f, 22, 2), QString::fromUtf8("GRT FÉRIAS"));
        QCOMPARE(cell(f, 22, 7).trimmed(), QString("11,08"));
        // Even the default table has gaps: fixed code 33 comes without a description.
        QCOMPARE(cell(f, 33, 2).trimmed(), QString());
        // The first save stores that table.
        click_button(f, 1);
        click_button(f, 2);
        QCOMPARE(read_pay_codes().desceve(1).substr(0, 7), std::string("SAL\xC1RIO"));
    }

    void amounts_are_edited_in_their_columns_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("valfixo");
        QTest::addColumn<QString>("perfixo");
        // 123450 hundredths become " 1.234,50", right-aligned in 9 characters, and 833 becomes "
        // 8,33" in 6. Columns 10 and 11 carry the same numbers as plain digits, zero-filled to 9
        // and 5.
        QTest::newRow("value and 8,33") << 45 << " 1.234,50" << "  8,33" << "000123450" << "00833";
        // A zero amount is shown as blanks of the full width, not as 0,00, while the digit column
        // still reads zeros.
        QTest::newRow("no value, 0,50") << 50 << "         " << "  0,50" << "000000000" << "00050";
        QTest::newRow("100") << 1 << "         " << "100,00" << "000000000" << "10000";
        // The largest value fills all 9 characters, leaving no room for another digit.
        QTest::newRow("largest") << 60 << "99.999,99" << "999,99" << "009999999" << "99999";
        QTest::newRow("empty code") << 40 << "         " << "      " << "000000000" << "00000";
    }

    void amounts_are_edited_in_their_columns()
    {
        QFETCH(int, row);
        QFETCH(QString, valor);
        QFETCH(QString, percent);
        QFETCH(QString, valfixo);
        QFETCH(QString, perfixo);
        Boxes boxes;
        QDialog* f = open(table());
        QCOMPARE(cell(f, row, 6), valor);
        QCOMPARE(cell(f, row, 7), percent);
        QCOMPARE(cell(f, row, 10), valfixo);
        QCOMPARE(cell(f, row, 11), perfixo);
    }

    // Two conditions guard the menu. Outside editing a right click does nothing at all, not even a
    // message; while editing, a fixed code or no selection gives the refusal box instead of the
    // menu.
    void right_click_opens_the_menu_only_while_editing_and_never_on_fixed_codes()
    {
        Boxes boxes;
        QDialog* f = open(table());
        auto* menu = control<QMenu>(f, "MenuFuncoes");
        right_click(f, 40);  // browse state: nothing
        QVERIFY(!menu->isVisible());
        QVERIFY(boxes.shown.empty());
        click_button(f, 1);
        // Editing swaps the buttons: Salvar and Cancelar are on, and Alterar and Imprimir are off.
        QCOMPARE(toolbar_buttons(f), QString("011000"));
        // Covers no selection and both ends of the fixed range; row 37 below is the first that may
        // be altered.
        for (int row : {0, 1, 36}) {
            right_click(f, row);
            QCOMPARE(boxes.last_text(), kFixed);
            QCOMPARE(boxes.shown.back().style, 48);
            QVERIFY(!menu->isVisible());
        }
        QCOMPARE(boxes.shown.size(), std::size_t(3));
        // A left click does nothing.
        list(f)->SetSelectedIndex(40);
        QTest::mouseRelease(list(f)->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(!menu->isVisible());
        // Row 37: the menu, a little right of and below the pointer.
        ListView* l = list(f);
        // Done step by step rather than through right_click because the point of the click is
        // needed afterwards to check where the menu appeared.
        l->SetSelectedIndex(37);
        const QPoint p = l->visualRect(l->model()->index(36, 1)).center();
        QTest::mouseRelease(l->viewport(), Qt::RightButton, {}, p);
        QVERIFY(menu->isVisible());
        // The menu position is in screen coordinates, so the click point is converted before
        // subtracting.
        const QPoint at = menu->pos() - l->viewport()->mapToGlobal(p);
        // The exact distance is left open, from 1 to 10 pixels, but it must be the same to the
        // right and downwards.
        QVERIFY2(at.x() > 0 && at.x() <= 10 && at.x() == at.y(), qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
        QCOMPARE(boxes.shown.size(), std::size_t(3));
        menu->hide();
    }

    // The menu key and Shift+F10 on the list act as a right click on the selected row, so the
    // pay codes can be altered from the keyboard.
    void menu_key_on_the_list_acts_as_a_right_click()
    {
        Boxes boxes;
        QDialog* f = open(table());
        auto* menu = control<QMenu>(f, "MenuFuncoes");
        ListView* l = list(f);
        l->setFocus(Qt::OtherFocusReason);
        l->SetSelectedIndex(40);
        // The key follows the same editing rule as the mouse: code 40 is free, yet nothing opens
        // before Alterar.
        QTest::keyClick(l, Qt::Key_Menu);  // browse state: nothing
        QVERIFY(!menu->isVisible());
        QVERIFY(boxes.shown.empty());
        click_button(f, 1);
        l->setFocus(Qt::OtherFocusReason);
        l->SetSelectedIndex(10);
        QTest::keyClick(l, Qt::Key_F10, Qt::ShiftModifier);
        QCOMPARE(boxes.last_text(), kFixed);
        QVERIFY(!menu->isVisible());
        l->SetSelectedIndex(40);
        QTest::keyClick(l, Qt::Key_Menu);
        QVERIFY(menu->isVisible());
        // The one box is the refusal for row 10; opening the menu on row 40 added none.
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        // The menu stands by the selected row.
        const QRect row = l->visualRect(l->model()->index(39, 1));
        // A key press has no pointer position to use, so the menu is measured against the row:
        // from its top edge to at most 12 pixels below its bottom edge.
        const QPoint at = l->viewport()->mapFromGlobal(menu->pos());
        QVERIFY2(at.y() >= row.top() && at.y() <= row.bottom() + 12, qPrintable(QString::number(at.y())));
        menu->hide();
        menu_alterar(f);
        QVERIFY(control<QWidget>(f, "Frm_LinhaEve")->isVisible());
        // The editor shows the code filled with a blank to three characters, unlike the
        // zero-filled "040" of the list.
        QCOMPARE(edit(f, "Ds_EVENTO")->text(), QString(" 40"));
    }

    void list_keys_follow_after_the_fixed_codes_box()
    {
        // The real box (not the seam): it takes the focus and gives it back to the list.
        QDialog* f = nullptr;
        {
            // Boxes replaces the real message box while it lives. It covers only the opening here;
            // once the block ends, the box shown later is the real one and takes the focus.
            Boxes quiet;
            f = open(table());
        }
        click_button(f, 1);
        ListView* l = list(f);
        l->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(l->hasFocus());
        l->SetSelectedIndex(10);
        // Must be arranged before the key press, because the box waits for an answer and keyClick
        // does not come back until it has one.
        zelta::testing::press_default_button_of_next_box();
        QTest::keyClick(l, Qt::Key_Menu);  // a fixed code: the box, no menu
        QVERIFY(!control<QMenu>(f, "MenuFuncoes")->isVisible());
        // Window activation and focus return through the event loop, so these checks retry instead
        // of testing once.
        QTRY_VERIFY(f->isActiveWindow());
        QTRY_VERIFY(l->hasFocus());
        // Sent to whatever holds the focus, not to the list directly; sending it to l would pass
        // even if the focus had been lost.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(l->SelectedIndex(), 11);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(l->SelectedIndex(), 150);
    }

    // Code 40 has no entry in table(), so the editor starts from its defaults. Confirming with
    // just a description is enough to register it with a flag, type, base and payment form.
    void editor_on_a_code_never_registered_registers_it()
    {
        Boxes boxes;
        QDialog* f = open(table());
        click_button(f, 1);
        open_editor(f, 40);
        QVERIFY(control<QWidget>(f, "Frm_LinhaEve")->isVisible());
        // While the editor is open, the list's frame and all toolbar buttons are off, leaving
        // Confirma or leaving the editor as the ways on. Both are restored after confirming.
        QVERIFY(!control<QWidget>(f, "Frm_Dados")->isEnabled());
        QCOMPARE(toolbar_buttons(f), QString("000000"));
        QCOMPARE(edit(f, "Ds_EVENTO")->text(), QString(" 40"));
        QCOMPARE(edit(f, "Ed_DESCEVE")->text(), QString());
        QCOMPARE(edit(f, "Ed_TPSINAL")->text(), QString());
        QVERIFY(option(f, "Rbt_VEN")->isChecked());
        QVERIFY(option(f, "Rbt_BSAL")->isChecked());
        QVERIFY(option(f, "Rbt_BCO")->isChecked());
        QVERIFY(!control<QCheckBox>(f, "Chk_REF")->isChecked());
        edit(f, "Ed_DESCEVE")->setText("HORA EXTRA");
        control<QPushButton>(f, "Bt_Confirma")->click();
        QVERIFY(boxes.shown.empty());
        QVERIFY(!control<QWidget>(f, "Frm_LinhaEve")->isVisible());
        QVERIFY(control<QWidget>(f, "Frm_Dados")->isEnabled());
        QCOMPARE(toolbar_buttons(f), QString("011000"));
        const QStringList row{cell(f, 40, 2), cell(f, 40, 3), cell(f, 40, 4), cell(f, 40, 5), cell(f, 40, 6),
                              cell(f, 40, 7), cell(f, 40, 8), cell(f, 40, 9)};
        // The zero amounts show as 9 and 6 blanks, and the unticked box gives the flag N.
        QCOMPARE(row, (QStringList{"HORA EXTRA", "Vencimento", QString::fromUtf8("Salário"), "Banco", QString(9, ' '),
                                   QString(6, ' '), " ", "N"}));
        click_button(f, 2);
        // Confirming changes the working copy; this click sequence needs Salvar before the file
        // has the entry.
        QCOMPARE(entry(read_pay_codes(), 40),
                 entry_bytes("HORA EXTRA", "N", "Vencimento", "Sal\xE1rio", "Banco", "0000000", "00000", " "));
    }

    // Gives every field a value different from its default, so a field that was not stored would
    // be noticed in the byte comparison.
    void editor_stores_every_field()
    {
        Boxes boxes;
        QDialog* f = open(table());
        click_button(f, 1);
        open_editor(f, 70);
        // Leading blanks belong to the description and must survive into the list and the file.
        edit(f, "Ed_DESCEVE")->setText("  COM BRANCOS");
        option(f, "Rbt_DES")->setChecked(true);
        option(f, "Rbt_BTOT")->setChecked(true);
        option(f, "Rbt_GRT")->setChecked(true);
        edit(f, "Ed_VALFIXO")->setText("12.345,67");
        // Typed with one decimal: 12,5 is taken as 1250 hundredths, listed as " 12,50" and stored
        // as "01250".
        edit(f, "Ed_PERFIXO")->setText("12,5");
        edit(f, "Ed_TPSINAL")->setText("-");
        control<QCheckBox>(f, "Chk_REF")->setChecked(true);
        control<QPushButton>(f, "Bt_Confirma")->click();
        QVERIFY(boxes.shown.empty());
        QCOMPARE(cell(f, 70, 6), QString("12.345,67"));
        QCOMPARE(cell(f, 70, 7), QString(" 12,50"));
        QCOMPARE(cell(f, 70, 2), QString("  COM BRANCOS"));
        click_button(f, 2);
        // "Sal\xE1rio+GRT" is 11 bytes and fills the base field exactly, with no blank after it.
        QCOMPARE(entry(read_pay_codes(), 70), entry_bytes("  COM BRANCOS", "S", "Desconto", "Sal\xE1rio+GRT", "GRT",
                                                          "1234567", "01250", "-"));
    }

    void editor_loads_a_registered_code()
    {
        Boxes boxes;
        QDialog* f = open(table());
        click_button(f, 1);
        open_editor(f, 45);
        QCOMPARE(edit(f, "Ds_EVENTO")->text(), QString(" 45"));
        QCOMPARE(edit(f, "Ed_DESCEVE")->text(), QString("PREMIO"));
        QCOMPARE(edit(f, "Ed_TPSINAL")->text(), QString("+"));
        QVERIFY(option(f, "Rbt_DES")->isChecked());
        QVERIFY(option(f, "Rbt_BGRT")->isChecked());
        QVERIFY(option(f, "Rbt_GRT")->isChecked());
        QVERIFY(control<QCheckBox>(f, "Chk_REF")->isChecked());
        // GetNumeric gives whole hundredths, the same unit as the record, so 1.234,50 reads as
        // 123450.
        QCOMPARE(edit(f, "Ed_VALFIXO")->GetNumeric(), std::int64_t(123450));
        QCOMPARE(edit(f, "Ed_PERFIXO")->GetNumeric(), std::int64_t(833));
        // Confirmed unchanged, the entry stays as it was.
        control<QPushButton>(f, "Bt_Confirma")->click();
        click_button(f, 2);
        // A load and confirm without typing must reproduce the entry byte for byte, which catches
        // any field lost or reformatted on its way through the editor.
        QCOMPARE(entry(read_pay_codes(), 45), entry(table(), 45));
    }

    void editor_refuses_a_blank_description_or_a_bad_sign_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("focus");
        // Each row has one fault and is otherwise acceptable, so the message shows which check
        // refused it. Blanks alone count as no description.
        QTest::newRow("blank description") << "     " << "+" << QString::fromUtf8("Descrição do evento inválido !!!")
                                           << "Ed_DESCEVE";
        QTest::newRow("sign *") << "PREMIO NOVO" << "*" << QString::fromUtf8("Sinal inválido !!!") << "Ed_TPSINAL";
    }

    void editor_refuses_a_blank_description_or_a_bad_sign()
    {
        QFETCH(QString, description);
        QFETCH(QString, sign);
        QFETCH(QString, text);
        QFETCH(QString, focus);
        Boxes boxes;
        QWidget* focus_at_box = nullptr;
        // Records the focus at the moment the box is raised. Looking after the click would not
        // tell whether the field got the focus before or after the message.
        boxes.on_box = [&](const Box&) { focus_at_box = QApplication::focusWidget(); };
        QDialog* f = open(table());
        click_button(f, 1);
        open_editor(f, 45);
        edit(f, "Ed_DESCEVE")->setText(description);
        edit(f, "Ed_TPSINAL")->setText(sign);
        control<QPushButton>(f, "Bt_Confirma")->click();
        QCOMPARE(boxes.texts(), QStringList{text});
        QCOMPARE(boxes.shown[0].style, 48);
        QCOMPARE(focus_at_box, static_cast<QWidget*>(edit(f, qPrintable(focus))));  // before the box
        QVERIFY(control<QWidget>(f, "Frm_LinhaEve")->isVisible());
        // A refusal keeps the editor open with the typed text, while the list still shows the old
        // entry: nothing reaches the working copy until all checks pass.
        QCOMPARE(edit(f, "Ed_DESCEVE")->text(), description);
        QCOMPARE(cell(f, 45, 2), QString("PREMIO"));
        click_button(f, 2);  // the toolbar is off while the editor is open
        // Compared with the uncorrected table, so even the flag corrections must not have been
        // stored by the click on the disabled button.
        QCOMPARE(read_pay_codes().bytes(), table().bytes());
    }

    void reference_box_sets_a_zero_percentage_to_100_data()
    {
        QTest::addColumn<QString>("percent");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<std::int64_t>("after");
        QTest::newRow("tick with 0") << "" << false << std::int64_t(10000);
        QTest::newRow("tick with 12,50") << "12,50" << false << std::int64_t(1250);
        // Unticking also counts: a click in either direction turns a zero percentage into 100,00,
        // which is 10000 hundredths. An existing 12,50 is kept.
        QTest::newRow("untick with 0") << "0,00" << true << std::int64_t(10000);
    }

    void reference_box_sets_a_zero_percentage_to_100()
    {
        QFETCH(QString, percent);
        QFETCH(bool, ticked);
        QFETCH(std::int64_t, after);
        Boxes boxes;
        QDialog* f = open(table());
        click_button(f, 1);
        open_editor(f, 40);
        auto* chk = control<QCheckBox>(f, "Chk_REF");
        // The starting tick is set before the percentage, so whatever setChecked sets off cannot
        // alter the value that the click is meant to start from.
        chk->setChecked(ticked);
        edit(f, "Ed_PERFIXO")->setText(percent);
        chk->click();
        QCOMPARE(chk->isChecked(), !ticked);
        QCOMPARE(edit(f, "Ed_PERFIXO")->GetNumeric(), after);
    }

    void delete_asks_and_resets_the_code()
    {
        // Answers are used in order: the first deletion is declined and the second accepted.
        Boxes boxes({kNo, kYes});
        QDialog* f = open(table());
        click_button(f, 1);
        delete_code(f, 45);
        QCOMPARE(boxes.texts(), QStringList{"Exclui evento 045 ?"});
        QCOMPARE(boxes.shown[0].style, 292);
        // After No the entry is still in the list; only the second call changes it.
        QCOMPARE(cell(f, 45, 2), QString("PREMIO"));
        delete_code(f, 45);
        QCOMPARE(boxes.shown.size(), std::size_t(2));
        const QStringList row{cell(f, 45, 2), cell(f, 45, 3), cell(f, 45, 4), cell(f, 45, 5), cell(f, 45, 6),
                              cell(f, 45, 7), cell(f, 45, 8), cell(f, 45, 9)};
        // Deleting does not remove the row. The code goes back to the defaults with an empty
        // description, so the table keeps its 150 rows.
        QCOMPARE(row, (QStringList{"", "Vencimento", QString::fromUtf8("Salário"), "Banco", QString(9, ' '),
                                   QString(6, ' '), " ", "N"}));
        QVERIFY(!control<QWidget>(f, "Frm_LinhaEve")->isVisible());
        QCOMPARE(toolbar_buttons(f), QString("011000"));
        click_button(f, 2);
        QCOMPARE(entry(read_pay_codes(), 45),
                 entry_bytes("", "N", "Vencimento", "Sal\xE1rio", "Banco", "0000000", "00000", " "));
        // A code that is not registered is not deleted, and nothing is asked.
        click_button(f, 1);
        // The save above ended the editing state, hence the new Alterar click. Code 45 now has a
        // blank description, which is what makes it count as not registered.
        delete_code(f, 45);
        QCOMPARE(boxes.last_text(), QString::fromUtf8("Evento não cadastrado !!!"));
        QCOMPARE(boxes.shown.back().style, 48);
        QCOMPARE(boxes.shown.size(), std::size_t(3));
    }

    // Bt_Excitem closes the editor without a question and without the checks of Confirma.
    void leaving_the_editor_discards_the_typing()
    {
        Boxes boxes;
        QDialog* f = open(table());
        click_button(f, 1);
        open_editor(f, 45);
        edit(f, "Ed_DESCEVE")->setText("DESCARTADO");
        control<QPushButton>(f, "Bt_Excitem")->click();
        QVERIFY(!control<QWidget>(f, "Frm_LinhaEve")->isVisible());
        QCOMPARE(toolbar_buttons(f), QString("011000"));
        QCOMPARE(cell(f, 45, 2), QString("PREMIO"));
        // Opened again to show that the fields are reloaded from the entry and do not keep the
        // abandoned text.
        open_editor(f, 45);
        QCOMPARE(edit(f, "Ed_DESCEVE")->text(), QString("PREMIO"));
        control<QPushButton>(f, "Bt_Excitem")->click();
        click_button(f, 2);
        QCOMPARE(entry(read_pay_codes(), 45), entry(table(), 45));
    }

    // Cancelar ends the editing state but does not undo confirmed changes. They stay in the list,
    // the file is untouched, and the next Alterar and Salvar store them. This differs from leaving
    // the line editor, which drops what was typed.
    void cancelar_keeps_the_changes_in_the_working_copy()
    {
        Boxes boxes;
        QDialog* f = open(table());
        click_button(f, 1);
        click_button(f, 3);  // Alterar, Cancelar: nothing stored
        QCOMPARE(read_pay_codes().bytes(), table().bytes());
        click_button(f, 1);
        open_editor(f, 99);
        edit(f, "Ed_DESCEVE")->setText("MANTIDO");
        control<QPushButton>(f, "Bt_Confirma")->click();
        click_button(f, 3);
        QCOMPARE(toolbar_buttons(f), QString("100101"));
        QCOMPARE(list(f)->ListCount(), 150);
        QCOMPARE(cell(f, 99, 1), QString("099"));
        QCOMPARE(cell(f, 99, 2), QString("MANTIDO"));
        QCOMPARE(read_pay_codes().bytes(), table().bytes());
        click_button(f, 1);
        click_button(f, 2);
        // The getter returns the full 29 characters: 7 letters and 22 blanks.
        QCOMPARE(read_pay_codes().desceve(99), std::string("MANTIDO") + std::string(22, ' '));
    }

    // The form's copy still has the old name of code 60 when it saves. Writing that copy back
    // whole would undo the other station's change, so the save has to bring together this form's
    // code 40 and the stored code 60.
    void save_keeps_what_another_station_saved()
    {
        Boxes boxes;
        QDialog* f = open(table());
        // Another station renames pay code 60 after this form opened.
        QCOMPARE(change_elsewhere("EVENTOS.NVX", EventosRec::desceve_field(60).offset, "RENOMEADO"), std::string("00"));
        click_button(f, 1);
        open_editor(f, 40);
        edit(f, "Ed_DESCEVE")->setText("MEU");
        control<QPushButton>(f, "Bt_Confirma")->click();
        click_button(f, 2);
        QVERIFY(boxes.shown.empty());
        const EventosRec got = read_pay_codes();
        QCOMPARE(got.desceve(60), std::string("RENOMEADO") + std::string(20, ' '));
        QCOMPARE(got.desceve(40), std::string("MEU") + std::string(26, ' '));
        // The list is refilled after the save, since this name was never typed or loaded in this
        // form before.
        QCOMPARE(cell(f, 60, 2), QString("RENOMEADO"));  // the list shows what is stored
        QCOMPARE(list(f)->ListCount(), 150);
    }

    // The save applies the flag rule to the whole table as stored, the last code included, and to
    // what another station saved meanwhile, not only to what this form's list showed.
    void save_applies_the_reference_flag_rule_to_every_code_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("description");  // blank: not registered
        QTest::addColumn<QString>("stored");        // the flag when the form opens
        QTest::addColumn<QString>("elsewhere");     // the flag another station saves then ("": none)
        QTest::addColumn<QString>("saved");
        // Code 150 is the last entry, where a loop that stops one short would miss the correction.
        QTest::newRow("150 blank") << 150 << "ULTIMO" << " " << "" << "N";
        QTest::newRow("150 another letter") << 150 << "ULTIMO" << "X" << "" << "N";
        QTest::newRow("150 S kept") << 150 << "ULTIMO" << "S" << "" << "S";
        // Without a description a free code keeps its blank flag.
        QTest::newRow("150 not registered") << 150 << "" << " " << "" << " ";
        // The form saw a valid N and had nothing to correct; the blank appears in the file later.
        // N comes out only if the rule runs on the stored table at save time.
        QTest::newRow("150 blanked elsewhere") << 150 << "ULTIMO" << "N" << " " << "N";
        QTest::newRow("149 blank") << 149 << "PENULTIMO" << " " << "" << "N";
        QTest::newRow("37 blank") << 37 << "PRIMEIRO LIVRE" << " " << "" << "N";
        // Code 10 is one of the forced codes, so an N saved elsewhere is turned back into S.
        QTest::newRow("10 set to N elsewhere") << 10 << "GRT ADIANTAMENTO" << "S" << "N" << "S";
        // For a forced code the missing description makes no difference, unlike the row for code
        // 150 above.
        QTest::newRow("7 not registered") << 7 << "" << " " << "" << "S";
    }

    void save_applies_the_reference_flag_rule_to_every_code()
    {
        QFETCH(int, code);
        QFETCH(QString, description);
        QFETCH(QString, stored);
        QFETCH(QString, elsewhere);
        QFETCH(QString, saved);
        EventosRec t = table();
        t.set_desceve(code, description.toStdString());
        t.set_ref(code, stored.toStdString());
        Boxes boxes;
        QDialog* f = open(t);
        // The other station's change comes after the form has loaded and before it saves; done
        // earlier, the form would simply have read it.
        if (!elsewhere.isEmpty())
            QCOMPARE(change_elsewhere("EVENTOS.NVX", EventosRec::ref_field(code).offset, elsewhere.toStdString()),
                     std::string("00"));
        click_button(f, 1);
        click_button(f, 2);
        QVERIFY(boxes.shown.empty());
        const EventosRec got = read_pay_codes();
        QCOMPARE(QString::fromStdString(got.ref(code)), saved);
        QCOMPARE(cell(f, code, 9), saved);  // the list shows what is stored
        // The description is compared too, so correcting the flag must not disturb its neighbours
        // in the entry.
        QCOMPARE(got.desceve(code), t.desceve(code));
    }

    // A failed save must not lose the operator's work: the change remains in the working copy and
    // a second Alterar and Salvar, without retyping, stores it.
    void save_of_a_held_record_is_reported_and_can_be_repeated()
    {
        Boxes boxes;
        QDialog* f = open(table());
        click_button(f, 1);
        open_editor(f, 40);
        edit(f, "Ed_DESCEVE")->setText("PENDENTE");
        control<QPushButton>(f, "Bt_Confirma")->click();
        {
            // Holds the file just for the block, so it is released before the file is read and the
            // save repeated.
            Holder other("EVENTOS.NVX");
            QVERIFY(other.held());
            click_button(f, 2);
        }
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Erro gravação EVENTOS.NVX ! Erro: 99")});
        QCOMPARE(boxes.shown[0].style, 16);
        // Even after the error the form returns to the browsing state, which is why Alterar has to
        // be clicked again.
        QCOMPARE(toolbar_buttons(f), QString("100101"));
        QCOMPARE(read_pay_codes().bytes(), table().bytes());
        click_button(f, 1);
        click_button(f, 2);
        QCOMPARE(read_pay_codes().desceve(40), std::string("PENDENTE") + std::string(21, ' '));
    }

    void enter_moves_on_in_fields_and_presses_a_focused_button()
    {
        Boxes boxes;
        QDialog* f = open(table());
        click_button(f, 1);
        open_editor(f, 40);
        auto* desc = edit(f, "Ed_DESCEVE");
        desc->setFocus(Qt::OtherFocusReason);
        // Lets the focus change be handled before the key arrives.
        QApplication::processEvents();
        QTest::keyClick(desc, Qt::Key_Return);
        // On a new code Rbt_VEN is the checked option, so Enter goes by the tab order and not to
        // the checked button of the group.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(option(f, "Rbt_DES")));  // the next in the tab order
        QVERIFY(boxes.shown.empty());
        auto* confirma = control<QPushButton>(f, "Bt_Confirma");
        confirma->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        // The form's flag is T while the button has the focus and E once a text field has it; the
        // second check below shows that it follows focus moved by the form itself.
        QCOMPARE(static_cast<Form*>(f)->focus_flag(), 'T');
        QTest::keyClick(confirma, Qt::Key_Return);  // pressed: the blank description is refused
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Descrição do evento inválido !!!")});
        QCOMPARE(static_cast<Form*>(f)->focus_flag(), 'E');  // the focus went back to the field
    }

    void opening_failures_close_the_form_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("pay-code file missing") << "no eventos" << QStringList{"Arquivo EVENTOS Inexistente !!!"};
        QTest::newRow("settings file missing") << "no paramet" << QStringList{"Arquivo PARAMET Inexistente !!!"};
        QTest::newRow("settings held") << "paramet held"
                                       << QStringList{QString::fromUtf8("Arquivo de Parâmetros sendo acessado!!!")};
        // Of the situations listed, this is the one that asks a question; answering No gives up
        // and leaves the form closed, with no further message.
        QTest::newRow("pay codes held, No") << "eventos held"
                                            << QStringList{"Registro sendo acessado. Tenta novamente ?"};
        QTest::newRow("pay codes unreadable") << "eventos damaged"
                                              << QStringList{"Arquivo EVENTOS Danificado !!! Erro.: 30"};
    }

    void opening_failures_close_the_form()
    {
        QFETCH(QString, situation);
        QFETCH(QStringList, texts);
        // A missing file is produced by not writing it; the other file is still written, so just
        // one thing is wrong in each case.
        if (situation != "no paramet")
            write_settings(ParametRec());
        if (situation != "no eventos")
            write_pay_codes(table());
        // The record must exist before it can be damaged, hence the order.
        if (situation == "eventos damaged")
            damage_record("EVENTOS.NVX", "1");
        // Declared outside the conditions so that the hold lasts through the opening of the form.
        std::unique_ptr<Holder> other;
        if (situation == "paramet held")
            other = std::make_unique<Holder>("PARAMET.NVX");
        if (situation == "eventos held")
            other = std::make_unique<Holder>("EVENTOS.NVX");
        Boxes boxes({kNo});
        form_.reset(open_form(kLib, kForm));
        QCOMPARE(boxes.texts(), texts);
        // The form object is returned even when opening fails; it is hidden and its list has no
        // rows, so form_ may still be used here.
        QVERIFY(!form_->isVisible());
        QCOMPARE(list(form_.get())->ListCount(), 0);
    }

    void held_pay_codes_are_read_once_released()
    {
        write_settings(ParametRec());
        write_pay_codes(table());
        auto other = std::make_unique<Holder>("EVENTOS.NVX");
        Boxes boxes;  // Yes
        // The box is already counted when this runs, so the file is released during the second
        // question. The first Yes retries and fails, the second succeeds, giving exactly two
        // boxes.
        boxes.on_box = [&](const Box&) {
            if (boxes.shown.size() == 2)
                other->release();
        };
        form_.reset(open_form(kLib, kForm));
        QCOMPARE(boxes.shown.size(), std::size_t(2));
        QVERIFY(form_->isVisible());
        QCOMPARE(cell(form_.get(), 45, 2), QString("PREMIO"));
    }

    void listing_prints_every_code_in_three_pages()
    {
        const QString out = QString::fromStdString(root_->path().string()) + "/pdf";
        // Sends the print output to a folder below this test's data root. The variable outlasts
        // the test within the process, so a test that prints must set its own path.
        qputenv("ZELTA_PRINT_TO_PDF", out.toUtf8());
        WVd::instance().set_version("ZELTA 10.06f ");
        Boxes boxes;
        QDialog* f = open(table());
        // An unsaved change shows in the listing.
        click_button(f, 1);
        open_editor(f, 40);
        edit(f, "Ed_DESCEVE")->setText(QString::fromUtf8("NÃO SALVO"));
        control<QPushButton>(f, "Bt_Confirma")->click();
        click_button(f, 3);
        // Imprimir is off while editing, so Cancelar comes first; it keeps the confirmed change,
        // which is how unsaved text gets into the listing.
        click_button(f, 4);  // Imprimir
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join("|")));
        QCOMPARE(toolbar_buttons(f), QString("100101"));
        QVERIFY(!control<QWidget>(f, "Frm_Aguarde")->isVisible());

        // The print settings were written for this job.
        QFile settings(QString::fromStdString(folders::work_file("FORMPRT.PRT").string()));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QByteArray prt_settings = settings.readAll();
        QVERIFY(prt_settings.contains("PRTID        \"F010200-Listagem de Eventos\""));
        QVERIFY(prt_settings.contains("PREVIEW       1"));

        QFile raw(out + "/F010200-0001.prt");
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        print::PrintFile file;
        QVERIFY(print::decode_print_file(std::string_view(bytes.constData(), bytes.size()), file).ok());
        QCOMPARE(file.overlay, std::string("F010200 "));
        // 150 codes plus 3 page headers.
        QCOMPARE(file.records.size(), std::size_t(153));
        // Headers before codes 1, 50 and 100.
        std::vector<std::size_t> headers;
        int code = 0;
        for (std::size_t i = 0; i < file.records.size(); ++i) {
            const print::PrintRecord& r = file.records[i];
            QCOMPARE(r.bytes.size(), std::size_t(178));
            // Each offset starts five zero bytes placed before a field, so the field's text begins
            // 5 later: 43 gives the version at 48, and 172 gives the flag at 177, the last of the
            // 178 bytes.
            for (std::size_t ctl : {0, 8, 43, 63, 78, 88, 97, 112, 128, 138, 152, 164, 172})
                QCOMPARE(r.bytes.substr(ctl, 5), std::string(5, '\0'));
            if (r.group == "CABEC   ") {
                headers.push_back(i);
                QCOMPARE(r.bytes.substr(48, 15), std::string("ZELTA 10.06f   "));
                QCOMPARE(r.bytes.substr(68, 10), std::string("22/06/2010"));
                QCOMPARE(r.bytes[85], '.');
                // The header has just been added, so the count is its page number: the first reads
                // "0001". One digit is appended, which holds for up to 9 pages.
                QCOMPARE(r.bytes.substr(93, 4), std::string("000") + char('0' + headers.size()));
            } else {
                QCOMPARE(r.group, std::string("DET01   "));
                ++code;
                QCOMPARE(r.bytes.substr(5, 3), QString("%1").arg(code, 3, 10, QLatin1Char('0')).toStdString());
            }
        }
        // Page one has codes 1 to 49 in records 1 to 49. The second header shifts codes 50 to 99
        // by one and the third shifts the rest by two, so code 150 is record 152.
        QCOMPARE(headers, (std::vector<std::size_t>{0, 50, 101}));
        QCOMPARE(code, 150);
        // Below code 50 a record's index equals its pay code, which the checks on 1, 33, 40 and 45
        // use.
        const std::string& c45 = file.records[45].bytes;
        QCOMPARE(c45.substr(13, 30), std::string("PREMIO") + std::string(24, ' '));
        QCOMPARE(c45.substr(102, 10), std::string("Desconto  "));
        QCOMPARE(c45.substr(117, 11), std::string("GRT        "));
        QCOMPARE(c45.substr(133, 5), std::string("GRT  "));
        QCOMPARE(c45.substr(143, 9), std::string(" 1.234,50"));
        QCOMPARE(c45.substr(157, 7), std::string("  8,33 "));
        QCOMPARE(c45.substr(169, 3), std::string("(+)"));
        QCOMPARE(c45.substr(177, 1), std::string("S"));
        QCOMPARE(c45.substr(93, 4), std::string("0001"));  // the header's fields stay in the buffer
        const std::string& c1 = file.records[1].bytes;
        // Code 1 has no fixed value, and the listing leaves it blank as the list does.
        QCOMPARE(c1.substr(143, 9), std::string(9, ' '));
        QCOMPARE(c1.substr(157, 7), std::string("100,00 "));
        const std::string& c33 = file.records[33].bytes;
        // An unregistered code still gets its line, with a blank description and empty brackets
        // for the sign.
        QCOMPARE(c33.substr(13, 30), std::string(30, ' '));
        QCOMPARE(c33.substr(169, 3), std::string("( )"));
        QCOMPARE(file.records[40].bytes.substr(13, 30), std::string("N\xC3O SALVO") + std::string(21, ' '));
        QCOMPARE(file.records[152].bytes.substr(13, 6), std::string("ULTIMO"));

        // The PDF: three pages with the codes on them.
        QProcess info;
        // This part needs the pdfinfo and pdftotext programs on the search path; if one cannot be
        // started, the wait returns false and the test fails.
        info.start("pdfinfo", {out + "/F010200-0001.pdf"});
        QVERIFY(info.waitForFinished(20000));
        QVERIFY(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Pages:\\s+3\\b")));
        QProcess text;
        // The final "-" sends the text to standard output, from where it is read.
        text.start("pdftotext", {"-layout", out + "/F010200-0001.pdf", "-"});
        QVERIFY(text.waitForFinished(20000));
        const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY(pdf.contains("PREMIO"));
        QVERIFY(pdf.contains(QString::fromUtf8("NÃO SALVO")));
        QVERIFY(pdf.contains("22/06/2010"));
        QVERIFY(pdf.contains("ULTIMO"));

        // A second listing starts again at page 0001.
        click_button(f, 4);
        // The file number goes up with each listing, while the page number inside begins again.
        QFile second(out + "/F010200-0002.prt");
        QVERIFY(second.open(QIODevice::ReadOnly));
        const QByteArray again = second.readAll();
        print::PrintFile file2;
        QVERIFY(print::decode_print_file(std::string_view(again.constData(), again.size()), file2).ok());
        QCOMPARE(file2.records.size(), std::size_t(153));
        QCOMPARE(file2.records[0].bytes.substr(93, 4), std::string("0001"));
    }

    void listing_failure_is_reported()
    {
        // The PDF folder cannot be made: the print job fails.
        QFile blocker(QString::fromStdString(root_->path().string()) + "/not-a-folder");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("ZELTA_PRINT_TO_PDF", (QString::fromStdString(root_->path().string()) + "/not-a-folder/pdf").toUtf8());
        Boxes boxes;
        QDialog* f = open(table());
        click_button(f, 4);
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(boxes.shown[0].style, 16);
        // The ending and the length are checked, not the wording of the failure.
        QVERIFY(boxes.last_text().endsWith(" !!!"));
        QCOMPARE(boxes.shown[0].text.size(), 120);
        // The toolbar must come back after a failed job, or the operator could not go on working.
        QCOMPARE(toolbar_buttons(f), QString("100101"));
    }
};

// Supplies main with a QApplication, which the widgets need, and runs the class. Because a class
// with Q_OBJECT is defined in this source file, its generated moc code has to be included here as
// well.
QTEST_MAIN(PayCodesTests)
#include "paycodes_tests.moc"
