// The employee, pay-code and payslip lookups of 999999-Lookups, opened through LOOKUP-CALL as the
// other modules open them, driven by the operator's clicks and keys, each on its own data root.
#include "data_root.h"
#include "lookup_fixture.h"
#include "search.h"

#include "zelta/llink.h"
#include "zelta/records.h"
#include "zelta/shared_records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/lookup_call.h"
#include "zelta/ui/message_box.h"
#include "zelta/ui/module_loader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <QMap>

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

using namespace zelta;
using namespace zelta::ui;
using namespace lookups::testing;
namespace fs = std::filesystem;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Turns code cells into numbers, so "000012" and "012" both compare as 12 and the expected lists
// can be written without leading zeros. A cell that is no number becomes 0, which none of the
// expected lists contains.
QList<std::int64_t> codes(const QStringList& cells)
{
    QList<std::int64_t> out;
    for (const QString& c : cells)
        out << c.toLongLong();
    return out;
}

// The employees of most employee-lookup tests, in code order.
std::vector<Employee> some_employees()
{
    // Each row serves a search case: the digits 12 occur in codes and in names, one name has two
    // blanks before SILVA, others are stored in small letters or with an accent, and the last
    // holds seven digits in a row. The \xE9 is é in Windows-1252. Changing a name or code here
    // shifts the expected lists of many tests.
    return {{12, "MARIA ANA", 1},
            {1234, "ANA MARIA", 2},
            {5000, "JOAO DA  SILVA", 3},
            {100001, "carlos silva", 3},
            {120000, "Jos\xE9 da Silva", 2},
            {200000, "BEATRIZ 12 SOUZA", 1},
            {345678, "JOSE SANTOS", 1},
            {456789, "PEDRO CODIGO 0000120", 4}};
}

// Only eight of the 150 codes get a description; the others stay blank and must still be listed by
// a blank search. The texts mix capitals, small letters and accents so that the search can be seen
// to ignore the stored case but not the accent.
EventosRec some_paycodes()
{
    EventosRec t;
    // The descriptions are Windows-1252 bytes. A hex escape takes in all hex digits that follow
    // it, so a text with one of the letters a to f right after the escape would need its literal
    // split there.
    auto set = [&t](int c, const char* desc, std::string_view tipo) {
        t.set_desceve(c, desc);
        t.set_tipo(c, tipo);
    };
    set(1, "SAL\xC1RIO", EventosRec::kTipoVencimento);
    set(2, "GRT", EventosRec::kTipoVencimento);
    set(8, "GRT 13\xBA SAL\xC1RIO", EventosRec::kTipoVencimento);
    set(29, "GRT FGTS", EventosRec::kTipoVencimento);
    set(40, "FGTS DEPOSITO", EventosRec::kTipoDesconto);
    set(41, "sal\xE1rio fam\xEDlia", EventosRec::kTipoVencimento);
    set(42, "AAAAAAAAAAAAAAAAAAAAAAAAAAXYZ", EventosRec::kTipoDesconto);  // 29 characters
    set(150, "ULTIMO", EventosRec::kTipoDesconto);
    return t;
}

// Code 7777 is left out on purpose although some_payslips has a payslip for it: that gives the
// case of a payslip whose employee is missing. 6000 and 9999 exist but have no posted payslip.
std::vector<Employee> payslip_employees()
{
    return {{12, "MARIA ANA", 1}, {1234, "ANA MARIA", 2}, {5000, "JOAO DA  SILVA", 3}, {6000, "SEM RECIBOS", 1},
            {9999, "ULTIMO SEM RECIBOS", 1}};
}

// The unposted payslips are listed nowhere: 1234's newest, the only ones of 6000 and 9999 (the
// last record of the file).
std::vector<Payslip> some_payslips()
{
    // The fields are code, date, type, the amounts caixa, banco and total in centavos, and the
    // unposted mark. Nine payslips are posted: one of 12, four of 1234, three of 5000 and one of
    // 7777. The tests that list every employee count on that nine. One payslip of 5000 has date
    // and type zero, and 1234 has two on the same day.
    return {{1234, 20240401, 2, 0, 0, 0, true},
            {6000, 20240105, 1, 0, 0, 0, true},
            {9999, 20240105, 2, 0, 0, 0, true},
            {12, 20240105, 2, 0, 150000, 150000},
            {1234, 20231220, 1, 12345, 0, 12345},
            {1234, 20240105, 2, 123456, 0, 9999999999},
            {1234, 20240301, 3, 100, 200, 300},
            {1234, 20240301, 5, 0, 0, 0},
            {5000, 0, 0, 1, 2, 3},
            {5000, 20240105, 4, 0, 100, 100},
            {5000, 20240105, 6, 0, 100, 100},
            {7777, 20240210, 7, 0, 50, 50}};
}

ListView* list_of(Form& f) { return control<ListView>(f, "Lv_Consulta"); }
MaskedEdit* edit_of(Form& f, const char* name) { return control<MaskedEdit>(f, name); }
QPushButton* button_of(Form& f, const char* name) { return control<QPushButton>(f, name); }

// Types `fragment` into Ed_Trecho (after entering it) and presses Confirmar.
void search(Form& f, const QString& fragment)
{
    MaskedEdit* ed = edit_of(f, "Ed_Trecho");
    // The click comes first because entering the field empties both the field and the list; the
    // fragment is then typed into a blank field, whatever the search before it was.
    click(ed);
    type_text(ed, fragment);
    click(button_of(f, "Bt_Ok"));
}

void type_code(Form& f, const QString& code)
{
    MaskedEdit* ed = edit_of(f, "Ed_CODIFUN");
    click(ed);
    // Unlike the fragment field, the code field keeps its content when it is entered, so the old
    // code is selected for the typing to replace it.
    ed->selectAll();
    type_text(ed, code);
}

// Every file the process still has open in the data folder.
QStringList open_data_files()
{
    QStringList out;
    // The folder is found through the path of an arbitrary name in it; no file called x needs to
    // exist.
    const fs::path folder = data_path("x").parent_path();
    // Linux lists a process's open descriptors here as links to their targets. A link that can't
    // be read, such as one closed in the meantime, is skipped through the error code instead of
    // throwing. The rfind at position 0 is a test for the folder as prefix.
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(e.path(), ec);
        if (!ec && target.string().rfind(folder.string(), 0) == 0)
            out << QString::fromStdString(target.filename().string());
    }
    return out;
}

}  // namespace

// Each test writes its records, registers with when_open what the operator will do in the form,
// and only then opens the form. The opening call returns after the form has closed, so values are
// collected inside the when_open action and mostly compared after the call. An action that leaves
// the form open would block the test, which is why the actions end with Sair, a double click on a
// row or another way of closing.
class LookupFormsTests : public QObject {
    Q_OBJECT

private:
    // The data folder of the current test; init makes a new one and cleanup drops it, so records
    // do not pass from one test to the next.
    std::unique_ptr<DataRoot> root_;

private slots:
    // Qt Test runs this before each test function and before each of its data rows. The settings
    // and the three data files must exist, because the lookups stop with a message at the first
    // one missing; the files start without records.
    void init()
    {
        root_ = std::make_unique<DataRoot>();
        write_settings();
        create_empty<EventosRec>();
        create_empty<Funcion>();
        create_empty<Recibos>();
    }
    void cleanup() { root_.reset(); }

    // ------------------------------------------------------------ capitals in Windows-1252

    void upperCase_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("upper");
        QTest::newRow("plain letters") << QByteArray("Maria da Silva 12") << QByteArray("MARIA DA SILVA 12");
        // These letters lie 0x20 above their capitals, for example 0xE1 (á) and 0xC1 (Á), just as
        // in plain ASCII.
        QTest::newRow("accented vowels, c cedilla, n tilde")
            << QByteArray("\xE1\xE0\xE2\xE3\xE4\xE9\xEA\xED\xF3\xF4\xF5\xFA\xFC\xE7\xF1")
            << QByteArray("\xC1\xC0\xC2\xC3\xC4\xC9\xCA\xCD\xD3\xD4\xD5\xDA\xDC\xC7\xD1");
        // These four do not follow the 0x20 distance: 0x9A, 0x9C and 0x9E lie 0x10 above their
        // capitals, and 0xFF goes to 0x9F.
        QTest::newRow("s, oe, z caron and y diaeresis") << QByteArray("\x9A\x9C\x9E\xFF") << QByteArray("\x8A\x8C\x8E\x9F");
        // The division sign 0xF7 is the case to watch, as it sits among the small letters from
        // 0xE0 to 0xFE. The other four lie outside the ranges that are changed.
        QTest::newRow("no capital: sharp s, micro, division, ordinals")
            << QByteArray("\xDF\xB5\xF7\xAA\xBA") << QByteArray("\xDF\xB5\xF7\xAA\xBA");
        QTest::newRow("capitals and signs stay") << QByteArray("\xC9 *-/\x80") << QByteArray("\xC9 *-/\x80");
    }

    void upperCase()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, upper);
        QCOMPARE(QByteArray::fromStdString(lookups::upper_cp1252(stored.toStdString())), upper);
    }

    // ------------------------------------------------------------ the employee lookup

    void employeeFragment_data()
    {
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<QList<std::int64_t>>("listed");
        QTest::newRow("blank: all, in code order") << "" << QList<std::int64_t>{12, 1234, 5000, 100001, 120000, 200000, 345678, 456789};
        // 12, 1234 and 120000 match by their six-digit codes 000012, 001234 and 120000. 200000 and
        // 456789 match by name only, through "BEATRIZ 12 SOUZA" and "0000120".
        QTest::newRow("12 in code or name") << "12" << QList<std::int64_t>{12, 1234, 120000, 200000, 456789};
        // The codes are searched with their leading zeros, so 12 matches as 000012. 345678 has no
        // zero in code or name and is the only one left out; 456789 comes in through its name.
        QTest::newRow("0: every code with a zero") << "0" << QList<std::int64_t>{12, 1234, 5000, 100001, 120000, 200000, 456789};
        QTest::newRow("SILVA whatever the stored case") << "SILVA" << QList<std::int64_t>{5000, 100001, 120000};
        QTest::newRow("silva: the fragment is not upper-cased") << "silva" << QList<std::int64_t>{};
        QTest::newRow("trailing blanks cut") << "SILVA   " << QList<std::int64_t>{5000, 100001, 120000};
        // "MARIA ANA" has a blank before ANA. "ANA MARIA" begins with it, so the leading blank
        // keeps that one out.
        QTest::newRow("leading blank kept") << " ANA" << QList<std::int64_t>{12};
        QTest::newRow("inner blanks kept") << "DA  SILVA" << QList<std::int64_t>{5000};
        QTest::newRow("one inner blank") << "DA SILVA" << QList<std::int64_t>{120000};
        // The stored é is put into capitals as É before the comparison, while the fragment is
        // compared as typed. É and E are different bytes, so this row and the next find different
        // employees.
        QTest::newRow("accented capital") << u("JOSÉ") << QList<std::int64_t>{120000};
        QTest::newRow("no accent") << "JOSE" << QList<std::int64_t>{345678};
        // An employee code has six digits, so a fragment of seven characters can't lie within one,
        // although 120000 and 000012 look close to it.
        QTest::newRow("seven characters: names only") << "0000120" << QList<std::int64_t>{456789};
        QTest::newRow("no match: empty list, no message") << "XAVIER" << QList<std::int64_t>{};
    }

    void employeeFragment()
    {
        QFETCH(QString, fragment);
        QFETCH(QList<std::int64_t>, listed);
        write_employees(some_employees());
        Watchdog dog;
        Boxes boxes;
        QList<std::int64_t> keys;
        // The action is registered before the lookup is opened below. Column 4 is the hidden key
        // column, so the comparison doesn't depend on how the visible cells are formatted.
        when_open("99-Pes_Funcionarios", [&](Form& f) {
            search(f, fragment);
            keys = codes(column(list_of(f), 4));
            click(button_of(f, "Bt_Sair"));
        });
        // No row was clicked, so the call returns 0 even when the list was full.
        QCOMPARE(lookup_call(Lookup::Employees, nullptr), 0);
        QCOMPARE(keys, listed);
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join('|')));
    }

    // A code reserved by an add in progress (no name yet) is no employee: never listed.
    void employeeReservationsAreNotListed_data()
    {
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<QList<std::int64_t>>("listed");
        QTest::newRow("blank") << "" << QList<std::int64_t>{12, 130};
        QTest::newRow("its code") << "121" << QList<std::int64_t>{};
        QTest::newRow("a code of both") << "1" << QList<std::int64_t>{12, 130};
    }

    void employeeReservationsAreNotListed()
    {
        QFETCH(QString, fragment);
        QFETCH(QList<std::int64_t>, listed);
        // 121 lies between two real employees and has neither name nor group, which is how a
        // reservation looks. Its code 000121 would match the fragments "121" and "1" if the lookup
        // did not leave it out.
        write_employees({{12, "MARIA", 1}, {121, "", 0}, {130, "ANA", 1}});
        Watchdog dog;
        Boxes boxes;
        QList<std::int64_t> keys;
        when_open("99-Pes_Funcionarios", [&](Form& f) {
            search(f, fragment);
            keys = codes(column(list_of(f), 4));
            click(button_of(f, "Bt_Sair"));
        });
        QCOMPARE(lookup_call(Lookup::Employees, nullptr), 0);
        QCOMPARE(keys, listed);
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join('|')));
    }

    void employeeRowsAndPickByClick()
    {
        write_employees(some_employees());
        Watchdog dog;
        Boxes boxes;
        // The copy works on the same storage as the instance: the '#' filling goes in through it,
        // and the picked code is read back through it after the click.
        LLink link = LLink::instance();
        // Filling the whole area with '#' makes a write outside L-DAYS-CODE visible when the
        // neighbouring bytes are compared at the end.
        std::memset(link.data(), '#', LLink::kLength);
        QStringList row;
        when_open("99-Pes_Funcionarios", [&](Form& f) {
            search(f, u("JOSÉ"));
            ListView* lv = list_of(f);
            QCOMPARE(lv->ListCount(), 1);
            for (int c = 1; c <= 4; ++c)
                row << lv->ListItemText(1, c);
            // isColumnHidden comes from Qt and counts from 0, while ListItemText counts from 1:
            // index 3 here is column 4, the key.
            QVERIFY(lv->isColumnHidden(3));
            click_row(lv, 1);
            QCOMPARE(std::string(link.raw(LLink::kDaysCode)), std::string("120000"));
            QVERIFY(f.isVisible());  // a click only picks
            click(button_of(f, "Bt_Sair"));
        });
        QCOMPARE(lookup_call(Lookup::Employees, nullptr), 120000);
        // Names as stored, not in capitals; the key column holds the code.
        QCOMPARE(row, (QStringList{"120000", u("José da Silva"), "2", "120000"}));
        // Only L-DAYS-CODE of L-LINK was written.
        const std::string all(link.bytes());
        // L-DAYS-CODE takes bytes 25 to 30, six digits. The 25 bytes before it and those from 31
        // on must still be '#'.
        QCOMPARE(all.substr(0, 25), std::string(25, '#'));
        QCOMPARE(all.substr(31), std::string(LLink::kLength - 31, '#'));
        QVERIFY(boxes.shown.empty());
    }

    void employeeDoubleClick()
    {
        write_employees(some_employees());
        Watchdog dog;
        Boxes boxes;
        when_open("99-Pes_Funcionarios", [&](Form& f) {
            search(f, "MARIA");
            ListView* lv = list_of(f);
            // MARIA occurs in the names of 12 and 1234, so the second row, double-clicked below,
            // is 1234.
            QCOMPARE(lv->ListCount(), 2);
            double_click_empty(lv);  // nothing picked yet: the form stays open
            QVERIFY(!f.form_closed());
            // The double click on a row picks it and closes the form, so no click on Sair follows.
            double_click_row(lv, 2);
        });
        QCOMPARE(lookup_call(Lookup::Employees, nullptr), 1234);
    }

    void employeeNewSearchKeepsThePick()
    {
        write_employees(some_employees());
        Watchdog dog;
        Boxes boxes;
        when_open("99-Pes_Funcionarios", [&](Form& f) {
            search(f, "SILVA");
            // SILVA lists 5000, 100001 and 120000 in code order; the second row is 100001, the
            // code the call must still return after the list is gone.
            click_row(list_of(f), 2);
            // Entering the field again empties it and the list; the pick stays.
            MaskedEdit* ed = edit_of(f, "Ed_Trecho");
            click(ed);
            QCOMPARE(ed->text(), QString());
            QCOMPARE(list_of(f)->ListCount(), 0);
            click(button_of(f, "Bt_Sair"));
        });
        QCOMPARE(lookup_call(Lookup::Employees, nullptr), 100001);
    }

    void employeeKeyboard()
    {
        write_employees(some_employees());
        Watchdog dog;
        Boxes boxes;
        when_open("99-Pes_Funcionarios", [&](Form& f) {
            MaskedEdit* ed = edit_of(f, "Ed_Trecho");
            // The focus may arrive only after some events have been processed, so the check is
            // repeated until it holds or times out; typing earlier could miss the field.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ed));
            type_text(ed, "ANA");
            press_enter(ed);  // Enter moves on like Tab ...
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(button_of(f, "Bt_Ok")));
            QCOMPARE(f.focus_flag(), 'T');
            press_enter(button_of(f, "Bt_Ok"));  // ... and presses the focused button
            // Of all the names, only MARIA ANA and ANA MARIA hold the fragment, so the list shows
            // that the second Enter ran the search.
            QCOMPARE(codes(column(list_of(f), 4)), (QList<std::int64_t>{12, 1234}));
            click(button_of(f, "Bt_Sair"));
        });
        QCOMPARE(lookup_call(Lookup::Employees, nullptr), 0);
    }

    void searchTypedAtOnce_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("focused");  // where the opening leaves the focus
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("employees: in Trecho") << "99-Pes_Funcionarios" << "Ed_Trecho" << "ANA"
                                             << QStringList{"000012", "001234"};
        // The key column of the pay codes has three digits, that of the employees six, which is
        // why the two rows expect texts of different length.
        QTest::newRow("pay codes: on the list") << "99-Pes_Eventos" << "Lv_Consulta" << "GRT"
                                                << QStringList{"002", "008", "029"};
    }
    // The employee lookup opens with the cursor in its search field: what the operator types at
    // once is the fragment, and Enter, Enter (Confirmar) lists what holds it. The pay-code lookup
    // opens on its empty list, and Tab from there reaches the field.
    void searchTypedAtOnce()
    {
        QFETCH(QString, form);
        QFETCH(QString, focused);
        QFETCH(QString, fragment);
        QFETCH(QStringList, listed);
        // This test opens the form with OpenModuleForm, as the form's name comes from the data
        // row. It therefore resets the result fields itself, which lookup_call would otherwise do.
        every_lookup_with_nothing_picked();
        Watchdog dog;
        Boxes boxes;
        QString at_opening;
        // -1 can't be a row count, so a form that never ran the action fails the comparison with 0
        // below.
        int rows_at_opening = -1;
        QString in_field;
        QStringList found;
        when_open(form, [&](Form& f) {
            QTRY_VERIFY(QApplication::focusWidget() != nullptr && f.isAncestorOf(QApplication::focusWidget()));
            at_opening = QApplication::focusWidget()->objectName();
            rows_at_opening = list_of(f)->ListCount();
            // Typed at whatever has the focus, without a click first. In the employee lookup this
            // already fills the field. In the pay-code lookup the keys go to the empty list, and
            // the fragment is typed again once Tab has reached the field.
            type_text(QApplication::focusWidget(), fragment);
            MaskedEdit* ed = edit_of(f, "Ed_Trecho");
            if (QApplication::focusWidget() != ed) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ed));
                type_text(ed, fragment);
            }
            in_field = ed->GetEditText().trimmed();
            press_enter(ed);
            // The first Enter moved the focus on, so this one goes to the widget that has it now,
            // Confirmar, and presses it.
            press_enter(QApplication::focusWidget());
            found = column(list_of(f), 4);
            click(button_of(f, "Bt_Sair"));
        });
        QCOMPARE(OpenModuleForm(form.toStdString(), "999999-Lookups.DLL"), OpenResult::Opened);
        QCOMPARE(at_opening, focused);
        QCOMPARE(rows_at_opening, 0);
        QCOMPARE(in_field, fragment);
        QCOMPARE(found, listed);
        QVERIFY(boxes.shown.empty());
    }

    void employeeEmptyFile()
    {
        Watchdog dog;
        Boxes boxes;
        when_open("99-Pes_Funcionarios", [&](Form& f) {
            search(f, "");
            // With no employee at all, the search shows its message and closes the form by itself,
            // so the action has no click on Sair.
            QVERIFY(f.form_closed());
        });
        QCOMPARE(lookup_call(Lookup::Employees, nullptr), 0);
        QCOMPARE(boxes.texts(), QStringList{u("Funcionários inexistentes !!!")});
        QCOMPARE(boxes.shown.at(0).style, int(kInformation));
        // The box gets its text filled up to 120 characters, while texts() gives the wording
        // compared above without the filling.
        QCOMPARE(boxes.shown.at(0).text.size(), 120);
    }

    void employeeRecordHeld_data()
    {
        QTest::addColumn<bool>("retry");
        QTest::addColumn<QList<std::int64_t>>("listed");
        // 12 is read before the held 1234. Answering No ends the listing there and keeps the row
        // already read.
        QTest::newRow("No: the rows read before") << false << QList<std::int64_t>{12};
        QTest::newRow("Yes after release: all") << true << QList<std::int64_t>{12, 1234, 5000};
    }

    void employeeRecordHeld()
    {
        QFETCH(bool, retry);
        QFETCH(QList<std::int64_t>, listed);
        write_employees({{12, "MARIA ANA"}, {1234, "ANA MARIA"}, {5000, "JOAO"}});
        // The holder plays another station that locks the record of 1234, the middle one of three,
        // so that there are rows before and after it.
        Holder other("FUNCION.NVX", "001234");
        QVERIFY(other.held());
        Watchdog dog;
        int questions = 0;
        // With Yes, the first question is answered while the record is still held, which leads to
        // a second one; the holder lets go before that is answered, and the read then succeeds.
        // With No there is one question only. Boxes other than questions are answered with OK.
        Boxes boxes([&](const QString&, int style) {
            if (style != kQuestion)
                return int(kOk);
            // The first Yes finds the record still held; the record is let go before the second.
            if (++questions == 2)
                other.release();
            return retry ? int(kYes) : int(kNo);
        });
        QList<std::int64_t> keys;
        when_open("99-Pes_Funcionarios", [&](Form& f) {
            search(f, "");
            keys = codes(column(list_of(f), 4));
            click(button_of(f, "Bt_Sair"));
        });
        lookup_call(Lookup::Employees, nullptr);
        QCOMPARE(keys, listed);
        QCOMPARE(questions, retry ? 2 : 1);
        for (const QString& t : boxes.texts())
            QCOMPARE(t, u("Registro sendo acessado. Tenta novamente ?"));
    }

    void employeeSortByHeader()
    {
        // Name, code and group each put the three employees in a different order, so a sort on the
        // wrong column can't pass. The first click below sorts ascending only because no earlier
        // click in this process was on column 2: the last sorted column outlives the form.
        write_employees({{12, "CARLA", 2}, {1234, "ANA", 3}, {5000, "BEATRIZ", 1}});
        Watchdog dog;
        Boxes boxes;
        QList<QStringList> orders;
        when_open("99-Pes_Funcionarios", [&](Form& f) {
            search(f, "");
            ListView* lv = list_of(f);
            // Three clicks on the name, then one on the code and one on the group. The order is
            // noted after each click, so orders[i] belongs to the i-th click counted from 0.
            for (int c : {2, 2, 2, 1, 3}) {
                click_header(lv, c);
                orders << column(lv, 4);
            }
            click(button_of(f, "Bt_Sair"));
        });
        lookup_call(Lookup::Employees, nullptr);
        const QStringList by_name{"001234", "005000", "000012"};
        const QStringList by_code{"000012", "001234", "005000"};
        const QStringList by_group{"005000", "000012", "001234"};
        QCOMPARE(orders.size(), 5);
        QCOMPARE(orders[0], by_name);                                    // first click: ascending
        QCOMPARE(orders[1], (QStringList{"000012", "005000", "001234"}));  // second: descending
        QCOMPARE(orders[2], by_name);                                    // third: ascending again
        QCOMPARE(orders[3], by_code);                                    // another header: ascending
        QCOMPARE(orders[4], by_group);

        // The column clicked last is kept while the library stays loaded: the list of a new
        // opening starts ascending, so the first click on that header sorts descending.
        QStringList reopened;
        when_open("99-Pes_Funcionarios", [&](Form& f) {
            search(f, "");
            click_header(list_of(f), 3);
            reopened = column(list_of(f), 4);
            click(button_of(f, "Bt_Sair"));
        });
        lookup_call(Lookup::Employees, nullptr);
        // Descending by group: 1234 has group 3, 12 has group 2 and 5000 has group 1.
        QCOMPARE(reopened, (QStringList{"001234", "000012", "005000"}));
    }

    void employeeListingIsFast()
    {
        std::vector<Employee> many;
        // Names end in SOUZA when i is a multiple of 3 and in SILVA otherwise. There are 3333
        // multiples of 3 up to 10000, which leaves 6667 for SILVA, the number of rows checked
        // below.
        for (int i = 1; i <= 10000; ++i)
            many.push_back({i * 7, "FUNCIONARIO " + std::to_string(i) + (i % 3 ? " SILVA" : " SOUZA"), i % 9});
        write_employees(many);
        Watchdog dog(60000);
        Boxes boxes;
        qint64 best_ms = 1000000;
        int rows = 0;
        when_open("99-Pes_Funcionarios", [&](Form& f) {
            // Five searches are timed and the shortest time counts, so one slow run on a busy
            // machine does not fail the test. Only the click on Confirmar is measured, not the
            // typing.
            for (const char* fragment : {"", "SILVA", "SILVA", "", "SOUZA"}) {
                MaskedEdit* ed = edit_of(f, "Ed_Trecho");
                click(ed);
                type_text(ed, fragment);
                QElapsedTimer t;
                t.start();
                click(button_of(f, "Bt_Ok"));
                best_ms = std::min(best_ms, t.elapsed());
                if (QString(fragment) == "SILVA")
                    rows = list_of(f)->ListCount();
            }
            click(button_of(f, "Bt_Sair"));
        });
        lookup_call(Lookup::Employees, nullptr);
        QCOMPARE(rows, 6667);
        qInfo("best listing of 10000 employees: %lld ms", best_ms);
        // A loose bound: it catches a listing that grew quadratic, not a busy machine;
        // the figure itself is the benchmark's.
        QVERIFY2(best_ms < 1500, qPrintable(QString::number(best_ms) + " ms"));
    }

    // ------------------------------------------------------------ the pay-code lookup

    void payCodeFragment_data()
    {
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<QList<std::int64_t>>("listed");
        QList<std::int64_t> all;
        for (int c = 1; c <= 150; ++c)
            all << c;
        // Blank descriptions count too: the search passes over the comparison when the fragment is
        // empty, so the codes without a text are listed with the others.
        QTest::newRow("blank: all 150 in code order") << "" << all;
        QTest::newRow("GRT anywhere") << "GRT" << QList<std::int64_t>{2, 8, 29};
        QTest::newRow("grt: the fragment is not upper-cased") << "grt" << QList<std::int64_t>{};
        // 1 and 8 are stored in capitals and 41 as "salário família"; the stored text is put into
        // capitals for the comparison, so all three match.
        QTest::newRow("accented capital") << u("SALÁRIO") << QList<std::int64_t>{1, 8, 41};
        QTest::newRow("without the accent") << "SALARIO" << QList<std::int64_t>{};
        QTest::newRow("accented small letter stored") << u("FAMÍLIA") << QList<std::int64_t>{41};
        QTest::newRow("trailing blanks cut") << "GRT   " << QList<std::int64_t>{2, 8, 29};
        // Code 29 is "GRT FGTS", with a blank before FGTS. Code 40 starts with FGTS and has no
        // blank there.
        QTest::newRow("leading blank kept") << " FGTS" << QList<std::int64_t>{29};
        // The description of code 42 is 26 letters A and then XYZ, 29 characters in all, so a
        // match shows that the search reaches the end of the text.
        QTest::newRow("at the last characters") << "XYZ" << QList<std::int64_t>{42};
        QTest::newRow("no match") << "NADA" << QList<std::int64_t>{};
    }

    void payCodeFragment()
    {
        QFETCH(QString, fragment);
        QFETCH(QList<std::int64_t>, listed);
        write_pay_codes(some_paycodes());
        Watchdog dog;
        Boxes boxes;
        QList<std::int64_t> keys;
        QStringList shown_codes;
        when_open("99-Pes_Eventos", [&](Form& f) {
            // Checked inside the action, before the search, because the list can only be seen
            // empty while the form has just opened.
            QCOMPARE(list_of(f)->ListCount(), 0);  // nothing before Confirmar
            search(f, fragment);
            keys = codes(column(list_of(f), 4));
            shown_codes = column(list_of(f), 1);
            click(button_of(f, "Bt_Sair"));
        });
        QCOMPARE(lookup_call(Lookup::PayCodes, nullptr), 0);
        QCOMPARE(keys, listed);
        // The visible code and the hidden key are written separately for each row; both must name
        // the same pay code.
        QCOMPARE(codes(shown_codes), listed);
        for (const QString& c : shown_codes)
            QCOMPARE(c.size(), 3);
        QVERIFY(boxes.shown.empty());
    }

    void payCodeRowsAndPick()
    {
        write_pay_codes(some_paycodes());
        Watchdog dog;
        Boxes boxes;
        when_open("99-Pes_Eventos", [&](Form& f) {
            search(f, "");
            // Loading empties the list first, so the second Confirmar leaves 150 rows and not 300.
            click(button_of(f, "Bt_Ok"));  // twice: the same list once
            ListView* lv = list_of(f);
            QCOMPARE(lv->ListCount(), 150);
            QCOMPARE(lv->ListItemText(41, 2), u("salário família"));  // as stored
            QCOMPARE(lv->ListItemText(40, 3), "Desconto");
            QCOMPARE(lv->ListItemText(3, 2), QString());  // an unregistered code is listed
            // The row shows the code with three digits as 150, while L-DAYS-CODE stores six, hence
            // 000150 in the next check.
            click_row(lv, 150);
            QCOMPARE(std::string(LLink::instance().raw(LLink::kDaysCode)), std::string("000150"));
            click(button_of(f, "Bt_Sair"));
        });
        QCOMPARE(lookup_call(Lookup::PayCodes, nullptr), 150);

        when_open("99-Pes_Eventos", [&](Form& f) {
            double_click_empty(list_of(f));  // empty list, nothing picked: stays open
            QVERIFY(!f.form_closed());
            search(f, "GRT");
            // GRT lists the codes 2, 8 and 29. The second row is 8, which differs from its row
            // number, so the check would notice a row number handed back in place of the code.
            double_click_row(list_of(f), 2);
        });
        QCOMPARE(lookup_call(Lookup::PayCodes, nullptr), 8);
        QVERIFY(boxes.shown.empty());
    }

    void payCodeRecordHeld()
    {
        write_pay_codes(some_paycodes());
        Holder other("EVENTOS.NVX", "1");
        QVERIFY(other.held());
        Watchdog dog;
        // The first search uses up the No. The second Confirmar asks twice: the first Yes finds
        // the record still held, and before the second Yes the holder lets go.
        std::vector<int> answers{kNo, kYes, kYes};  // No; then Yes, Yes (released before the last)
        std::size_t asked = 0;
        // `asked` counts the answers already given, so 2 means that the third question is open. A
        // question beyond the three gets OK, and the count of texts checked below would then
        // differ.
        Boxes boxes([&](const QString&, int) {
            if (asked == 2)
                other.release();
            return asked < answers.size() ? answers[asked++] : int(kOk);
        });
        QList<int> counts;
        when_open("99-Pes_Eventos", [&](Form& f) {
            search(f, "GRT");
            counts << list_of(f)->ListCount();  // No: nothing listed, nothing read
            // The No left the table unread, so this Confirmar tries to read the record again
            // instead of listing a blank table.
            click(button_of(f, "Bt_Ok"));         // asked again; the second Yes finds it free
            counts << list_of(f)->ListCount();
            click(button_of(f, "Bt_Sair"));
        });
        lookup_call(Lookup::PayCodes, nullptr);
        // Nothing after the No, then the three GRT codes once the record could be read.
        QCOMPARE(counts, (QList<int>{0, 3}));
        QCOMPARE(asked, std::size_t(3));
        QCOMPARE(boxes.texts(), QStringList(3, u("Registro sendo acessado. Tenta novamente ?")));
        QCOMPARE(boxes.shown.at(0).style, int(kQuestion));
    }

    void payCodeUnreadableRecordListsNothing()
    {
        // The first opening reads and lists the table.
        write_pay_codes(some_paycodes());
        Watchdog dog;
        Boxes boxes;
        int first = 0;
        when_open("99-Pes_Eventos", [&](Form& f) {
            search(f, "");
            first = list_of(f)->ListCount();
            click(button_of(f, "Bt_Sair"));
        });
        lookup_call(Lookup::PayCodes, nullptr);
        QCOMPARE(first, 150);

        // The record is gone: the next opening says so and shows no table of an earlier one.
        create_empty<EventosRec>();
        // Starts at -1 so that the expected 0 can come only from the list itself and not from an
        // action that did not run.
        int second = -1;
        when_open("99-Pes_Eventos", [&](Form& f) {
            search(f, "");
            second = list_of(f)->ListCount();
            click(button_of(f, "Bt_Sair"));
        });
        lookup_call(Lookup::PayCodes, nullptr);
        QCOMPARE(second, 0);
        // The file opens, as it exists, but the read finds no record "1" and ends with status 23;
        // the lookup reports that when Confirmar is pressed, not at the opening.
        QCOMPARE(boxes.texts(), QStringList{"Arquivo EVENTOS Danificado !!! Erro.: 23"});
        QCOMPARE(boxes.shown.at(0).style, int(kStop));
    }

    void payCodeTableReadOncePerOpening()
    {
        write_pay_codes(some_paycodes());
        Watchdog dog;
        Boxes boxes;
        // Changes the record through a file object of its own while the form is open. The record
        // is read with a lock before it is rewritten, and the rest of the table goes back as it
        // was read.
        auto change_code_1 = [] {
            KeyedFile f(data_path(EventosRec::file_name()), EventosRec::file_layout());
            f.open(OpenMode::InputOutput);
            EventosRec t;
            f.read(t.bytes(), 0, Lock::Yes);
            t.set_desceve(1, "SALARIO NOVO");
            f.rewrite(t.bytes());
            f.close();
        };
        QStringList seen;
        when_open("99-Pes_Eventos", [&](Form& f) {
            search(f, "");
            seen << list_of(f)->ListItemText(1, 2);
            change_code_1();  // saved at another station meanwhile
            // A second search in the same opening uses the table already in memory, so the new
            // description must not appear yet.
            search(f, "");
            seen << list_of(f)->ListItemText(1, 2);
            click(button_of(f, "Bt_Sair"));
        });
        lookup_call(Lookup::PayCodes, nullptr);
        // A new opening starts with an unread table and reads the file again; only now does the
        // changed text show.
        when_open("99-Pes_Eventos", [&](Form& f) {
            search(f, "");
            seen << list_of(f)->ListItemText(1, 2);
            click(button_of(f, "Bt_Sair"));
        });
        lookup_call(Lookup::PayCodes, nullptr);
        QCOMPARE(seen, (QStringList{u("SALÁRIO"), u("SALÁRIO"), "SALARIO NOVO"}));
    }

    // ------------------------------------------------------------ what the three share

    void openingFailures_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        const QString held = u("Arquivo de Parâmetros sendo acessado!!!");
        // Each of the three lookups checks the settings before it opens a data file, so these two
        // situations apply to all of them: six rows here, and five more below for the data files.
        for (const char* form : {"99-Pes_Funcionarios", "99-Pes_Eventos", "99-Pes_Recibos"}) {
            QTest::addRow("%s settings held", form) << form << "held" << held;
            QTest::addRow("%s no PARAMET", form) << form << "PARAMET.NVX" << "Arquivo PARAMET Inexistente !!!";
        }
        QTest::newRow("employees: no FUNCION") << "99-Pes_Funcionarios" << "FUNCION.NVX" << "Arquivo FUNCION Inexistente !!!";
        QTest::newRow("pay codes: no EVENTOS") << "99-Pes_Eventos" << "EVENTOS.NVX" << "Arquivo EVENTOS Inexistente !!!";
        QTest::newRow("payslips: no FUNCION") << "99-Pes_Recibos" << "FUNCION.NVX" << "Arquivo FUNCION Inexistente !!!";
        QTest::newRow("payslips: no RECIBOS") << "99-Pes_Recibos" << "RECIBOS.NVX" << "Arquivo RECIBOS Inexistente !!!";
        // The ending ":junk" is not part of a file name. It tells the test to put a foreign file
        // in the place of the data file instead of removing it.
        QTest::newRow("payslips: RECIBOS not a data file") << "99-Pes_Recibos" << "RECIBOS.NVX:junk"
                                                          << "Arquivo RECIBOS Danificado !!! Erro.: 30";
    }

    void openingFailures()
    {
        QFETCH(QString, form);
        QFETCH(QString, situation);
        QFETCH(QString, message);
        // Declared outside the branches so that the lock lasts until the end of the test; a holder
        // local to the branch would let the record go before the form opens.
        std::unique_ptr<Holder> other;
        if (situation == "held") {
            other = std::make_unique<Holder>("PARAMET.NVX", "1");
            QVERIFY(other->held());
        } else if (situation.endsWith(":junk")) {
            // Skipping comes before the file is touched, so in that setting nothing is removed or
            // written.
            if (data_on_server())
                QSKIP("a foreign file at the data file's path: the server never looks there");
            // section(':', 0, 0) takes the part before the colon, so "RECIBOS.NVX:junk" gives the
            // path of RECIBOS.NVX. The data file is removed first and a plain text takes its name.
            const fs::path p = data_path(situation.section(':', 0, 0).toStdString());
            fs::remove(p);
            std::ofstream(p) << "not a keyed file";
        } else {
            remove_file(data_path(situation.toStdString()));
        }
        Watchdog dog;
        Boxes boxes;
        // Both result fields are set to "nothing picked" here because OpenModuleForm is called
        // directly; a pick left by another test would otherwise fail the checks at the end.
        LLink::instance().set_days_code(0);
        WRecKey::instance().set_none();
        // The module and the form were found, so the result is Opened although the form gave up.
        // It closes by itself after the message, which is why no when_open action is registered.
        QCOMPARE(OpenModuleForm(form.toStdString(), "999999-Lookups.DLL"), OpenResult::Opened);
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(boxes.shown.at(0).style, int(kStop));
        QCOMPARE(boxes.shown.at(0).text.size(), 120);
        // The caller finds nothing picked, and no data file stays open.
        QCOMPARE(LLink::instance().days_code(), 0);
        QVERIFY(WRecKey::instance().is_none());
        // The payslip lookup may already have opened FUNCION when RECIBOS fails, so this also
        // checks that the first file is closed again.
        QCOMPARE(open_data_files(), QStringList());
    }

    void dataFilesClosedWithTheForm_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("employees") << "99-Pes_Funcionarios";
        QTest::newRow("pay codes, before any search") << "99-Pes_Eventos";
        QTest::newRow("payslips") << "99-Pes_Recibos";
    }

    void dataFilesClosedWithTheForm()
    {
        QFETCH(QString, form);
        // The check works on the process's own file descriptors, which say nothing about data kept
        // by a server.
        if (data_on_server())
            QSKIP("counts the SQLite files this process has open: the server's files are no files here");
        write_pay_codes(some_paycodes());
        Watchdog dog;
        Boxes boxes;
        QStringList while_open;
        when_open(form, [&](Form& f) {
            // Taken before any search, when the opening alone has opened the files. The pay-code
            // lookup closes its file after reading the table, so a later moment would find nothing
            // there.
            while_open = open_data_files();
            click(button_of(f, "Bt_Sair"));
        });
        QCOMPARE(OpenModuleForm(form.toStdString(), "999999-Lookups.DLL"), OpenResult::Opened);
        // Without this, the last check would also pass if open_data_files could not find the files
        // at all.
        QVERIFY(!while_open.isEmpty());
        QVERIFY(!while_open.join(' ').contains("PARAMET"));  // the settings file is closed at once
        QCOMPARE(open_data_files(), QStringList());
    }

    void lookupCallStartsFromNothingPicked()
    {
        write_employees(some_employees());
        Watchdog dog;
        Boxes boxes;
        // Leftovers of an earlier use are put into both result fields. If a lookup call did not
        // reset them, the caller would take an old code or an old payslip for a new pick.
        LLink::instance().set_days_code(999999);
        WRecKey::instance().set_key("001234202401050012342");
        when_open("99-Pes_Funcionarios", [&](Form& f) {
            // A double click closes the form only when something is picked, so a form that stays
            // open shows that the old 999999 is gone.
            double_click_empty(list_of(f));  // L-DAYS-CODE was reset: nothing to close on
            QVERIFY(!f.form_closed());
            click(button_of(f, "Bt_Sair"));
        });
        QCOMPARE(lookup_call(Lookup::Employees, nullptr), 0);
        QCOMPARE(std::string(LLink::instance().raw(LLink::kDaysCode)), std::string("000000"));
        when_open("99-Pes_Recibos", [&](Form& f) { click(button_of(f, "Bt_Sair")); });
        QCOMPARE(lookup_payslip_call(nullptr), std::nullopt);
        // The reset key is 21 zeros, the full length of the key, and the caller gets it as an
        // empty optional.
        QCOMPARE(WRecKey::instance().key(), std::string(21, '0'));
    }

    // ------------------------------------------------------------ the payslip lookup

    void payslipsNewestFirst()
    {
        write_employees(payslip_employees());
        write_payslips(some_payslips());
        Watchdog dog;
        Boxes boxes;
        QStringList first_order, by_date_up, by_date_down;
        QStringList row;
        QString name;
        when_open("99-Pes_Recibos", [&](Form& f) {
            type_code(f, "1234");
            click(button_of(f, "Bt_Ok"));
            name = edit_of(f, "Ds_NOMEFUN")->text();
            ListView* lv = list_of(f);
            first_order = column(lv, 10);
            // Row 3 is the payslip of 5 January 2024, after the two of 1 March. All ten columns
            // are read, the two hidden ones included.
            for (int c = 1; c <= 10; ++c)
                row << lv->ListItemText(3, c);
            // The list comes up newest first, so the first click on the date turns it round and
            // the second restores it.
            click_header(lv, 5);  // "Data" sorts by the hidden YYYYMMDD: oldest first ...
            by_date_up = column(lv, 10);
            click_header(lv, 5);  // ... then newest first
            by_date_down = column(lv, 10);
            click_row(lv, 3);
            // The key is the code in six digits, the date in eight, the code again in six and the
            // type in one: 001234, 20240105, 001234, 2.
            QCOMPARE(WRecKey::instance().key(), std::string("001234202401050012342"));
            click(button_of(f, "Bt_Sair"));
        });
        QCOMPARE(lookup_payslip_call(nullptr), std::optional<std::string>("001234202401050012342"));
        QCOMPARE(name, "ANA MARIA");
        // Two payslips share 1 March 2024. Those of types 3 and 5 stay in that order whether the
        // dates run up or down.
        const QStringList newest_first{"001234202403010012343", "001234202403010012345", "001234202401050012342",
                                       "001234202312200012341"};
        QCOMPARE(first_order, newest_first);
        QCOMPARE(by_date_up, (QStringList{"001234202312200012341", "001234202401050012342", "001234202403010012343",
                                          "001234202403010012345"}));
        QCOMPARE(by_date_down, newest_first);
        // Amounts are centavos set into a picture of 14 characters: 123456 becomes 1.234,56 with
        // six blanks before it, and 9999999999 becomes 99.999.999,99 with one.
        QCOMPARE(row, (QStringList{"001234", "ANA MARIA", "2", u("Salário"), "05/01/2024", "      1.234,56",
                                   "          0,00", " 99.999.999,99", "20240105", "001234202401050012342"}));
        QVERIFY(boxes.shown.empty());
    }

    void payslipTypesDatesAndAmounts()
    {
        write_employees(payslip_employees());
        write_payslips(some_payslips());
        Watchdog dog;
        Boxes boxes;
        QStringList types, dates, inverted, caixa;
        when_open("99-Pes_Recibos", [&](Form& f) {
            // Employee 5000 has the odd cases: two payslips of one day with different types, and
            // one with date, type and key parts at zero.
            type_code(f, "5000");
            click(button_of(f, "Bt_Ok"));
            ListView* lv = list_of(f);
            types = column(lv, 4);
            dates = column(lv, 5);
            inverted = column(lv, 9);
            caixa = column(lv, 6);
            click(button_of(f, "Bt_Sair"));
        });
        lookup_payslip_call(nullptr);
        // In list order the types are 4, 6 and 0. Type 0 has no name and shows an empty cell.
        QCOMPARE(types, (QStringList{u("13º Salário"), u("Rescisão"), QString()}));
        // A zero date is shown as 00/00/0000, and its key 00000000 puts it last in the
        // newest-first order.
        QCOMPARE(dates, (QStringList{"05/01/2024", "05/01/2024", "00/00/0000"}));
        QCOMPARE(inverted, (QStringList{"20240105", "20240105", "00000000"}));
        QCOMPARE(caixa, (QStringList{"          0,00", "          0,00", "          0,01"}));

        QStringList all_types;
        when_open("99-Pes_Recibos", [&](Form& f) {
            type_code(f, "1234");
            click(button_of(f, "Bt_Ok"));
            all_types = column(list_of(f), 4);
            click(button_of(f, "Bt_Sair"));
        });
        lookup_payslip_call(nullptr);
        // The types behind these names are 3, 5, 2 and 1, in the newest-first order of the
        // payslips of 1234.
        QCOMPARE(all_types, (QStringList{u("Adiantamento 13º"), "Avulso", u("Salário"), "Adiantamento"}));
    }

    void payslipsNoneFound_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("payslips");
        // The only payslip of 6000 is unposted, so the walk goes on to the next posted one, filed
        // under 7777, and stops there because the code differs.
        QTest::newRow("employee without payslips") << "6000" << true;
        // The unposted payslip of 9999 is the last record of the file, so here the walk ends at
        // the end of the file instead of at another code.
        QTest::newRow("last employee in key order") << "9999" << true;
        // With no record at all, positioning already finds nothing. That must lead to the "none
        // found" message and not to that of a damaged file.
        QTest::newRow("every employee, empty payslip file") << "0" << false;
    }

    void payslipsNoneFound()
    {
        QFETCH(QString, code);
        QFETCH(bool, payslips);
        write_employees(payslip_employees());
        if (payslips)
            write_payslips(some_payslips());
        Watchdog dog;
        Boxes boxes;
        bool stayed_open = false;
        when_open("99-Pes_Recibos", [&](Form& f) {
            type_code(f, code);
            click(button_of(f, "Bt_Ok"));
            // The employee lookup closes when its file is empty; this one stays open so that
            // another code can be tried.
            stayed_open = !f.form_closed();
            QCOMPARE(list_of(f)->ListCount(), 0);
            click(button_of(f, "Bt_Sair"));
        });
        QCOMPARE(lookup_payslip_call(nullptr), std::nullopt);
        QVERIFY(stayed_open);
        QCOMPARE(boxes.texts(), QStringList{"Registros inexistentes !!!"});
        QCOMPARE(boxes.shown.at(0).style, int(kInformation));
    }

    void payslipsOfEveryEmployee()
    {
        write_employees(payslip_employees());
        write_payslips(some_payslips());
        Watchdog dog;
        Boxes boxes;
        QString name;
        // Looking rows up by their key keeps the checks free of the order among payslips with the
        // same date.
        QMap<QString, QStringList> rows;  // by REC-KEY: name and group
        int count = 0;
        when_open("99-Pes_Recibos", [&](Form& f) {
            type_code(f, "0");
            click(button_of(f, "Bt_Ok"));
            name = edit_of(f, "Ds_NOMEFUN")->text();
            ListView* lv = list_of(f);
            count = lv->ListCount();
            for (int r = 1; r <= count; ++r)
                rows[lv->ListItemText(r, 10)] = QStringList{lv->ListItemText(r, 2), lv->ListItemText(r, 3)};
            // Only the dates are compared here: two payslips of March, one of February, four of 5
            // January, one of December and the undated one last.
            QCOMPARE(column(lv, 9), (QStringList{"20240301", "20240301", "20240210", "20240105", "20240105",
                                                 "20240105", "20240105", "20231220", "00000000"}));
            click(button_of(f, "Bt_Sair"));
        });
        lookup_payslip_call(nullptr);
        // Code 0 stands for no single employee, so the name field stays blank while each row shows
        // its own name.
        QCOMPARE(name, QString());
        QCOMPARE(count, 9);
        QCOMPARE(rows["000012202401050000122"], (QStringList{"MARIA ANA", "1"}));
        QCOMPARE(rows["005000202401050050006"], (QStringList{"JOAO DA  SILVA", "3"}));
        // The employee is missing: its state, and not the group of the employee read before.
        QCOMPARE(rows["007777202402100077777"], (QStringList{u("Código inexistente !!!"), QString()}));
        QVERIFY(boxes.shown.empty());
    }

    // A code reserved by an add in progress is no employee: its payslips are not listed.
    void payslipEmployeeReserved()
    {
        // 777 has a record but no name, which is how a reservation is stored, and a posted payslip
        // is filed under it. The typed code then counts as missing, and the payslip must not
        // appear.
        write_employees({{12, "MARIA ANA", 1}, {777, "", 0}});
        write_payslips({{12, 20240105, 2, 0, 1, 1}, {777, 20240105, 2, 0, 2, 2}});
        Watchdog dog;
        Boxes boxes;
        QString name;
        int listed = -1;
        when_open("99-Pes_Recibos", [&](Form& f) {
            type_code(f, "777");
            click(button_of(f, "Bt_Ok"));
            name = edit_of(f, "Ds_NOMEFUN")->text();
            listed = list_of(f)->ListCount();
            click(button_of(f, "Bt_Sair"));
        });
        lookup_payslip_call(nullptr);
        QCOMPARE(name, QString("*** Inexistente ***"));
        QCOMPARE(listed, 0);
        // The name field says what is wrong, so there is no message box on top of it, not even the
        // one for an empty list.
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join('|')));
    }

    void payslipsOfAnUnfinishedHireConfirmation_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("keys");
        // DIRCEU (20) moves into 70: one payslip moved already, one not yet.
        const QString moved = "000070202403010000702";
        // The two keys differ in the code they begin with, but both payslips belong to the same
        // person until the confirmation is finished.
        const QString not_yet = "000020202401050000202";
        QTest::newRow("the provisional code") << "20" << "DIRCEU" << QStringList{moved, not_yet};
        // The record under 70 exists but has no name yet, so typing 70 gives neither an employee
        // nor payslips, although one payslip is already filed there.
        QTest::newRow("the permanent code: no employee yet") << "70" << "*** Inexistente ***" << QStringList{};
        QTest::newRow("every employee") << "0" << "" << QStringList{moved, not_yet, "000012202401050000122"};
    }
    // A confirmation stopped half way: its payslips, under either code, are listed once each as
    // the provisional employee's, with its code and name, as every other reader shows them.
    void payslipsOfAnUnfinishedHireConfirmation()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QFETCH(QStringList, keys);
        // The records are built by hand because write_employees has no way to set the two links of
        // a confirmation.
        Funcion maria;
        maria.set_codifun(12);
        maria.set_codifun_alt(12);
        maria.set_nomefun("MARIA ANA");
        maria.set_nrgrupo(1);
        Funcion dirceu = maria;
        dirceu.set_codifun(20);
        dirceu.set_codifun_alt(20);
        dirceu.set_nomefun("DIRCEU");
        dirceu.set_nrgrupo(2);
        // The links run both ways: 20 says that it moves into 70, and the copy below says that it
        // comes from 20. With these the lookup can find the payslips under either code and show
        // them as those of 20.
        dirceu.set_confirming_into(70);
        // Copied after the link to 70 was set, so this record starts with it too; only the codes,
        // the name and the link back are then changed.
        Funcion copy = dirceu;
        copy.set_codifun(70);
        copy.set_codifun_alt(70);
        copy.set_nomefun("");
        copy.set_confirming_from(20);
        zelta::testing::write_records(std::vector<Funcion>{maria, dirceu, copy});
        write_payslips({{12, 20240105, 2, 0, 1, 1}, {20, 20240105, 2, 0, 2, 2}, {70, 20240301, 2, 0, 3, 3}});
        Watchdog dog;
        Boxes boxes;
        QString shown;
        QStringList listed;
        QMap<QString, QStringList> rows;  // by REC-KEY: code, name and group
        when_open("99-Pes_Recibos", [&](Form& f) {
            type_code(f, typed);
            click(button_of(f, "Bt_Ok"));
            shown = edit_of(f, "Ds_NOMEFUN")->text().trimmed();
            ListView* lv = list_of(f);
            listed = column(lv, 10);
            for (int r = 1; r <= lv->ListCount(); ++r)
                rows[lv->ListItemText(r, 10)] =
                    QStringList{lv->ListItemText(r, 1), lv->ListItemText(r, 2).trimmed(), lv->ListItemText(r, 3)};
            click(button_of(f, "Bt_Sair"));
        });
        lookup_payslip_call(nullptr);
        QCOMPARE(shown, name);
        // Both lists are sorted before the comparison, which also shows a payslip listed twice, as
        // could happen with one walk for each of the two codes.
        listed.sort();  // newest first is another test's; here: which, and as whose
        keys.sort();
        QCOMPARE(listed, keys);
        // The payslip of 12 is left out. Each of the others, also the one filed under 70, must
        // carry the provisional code 20 with its name and group. For the typed code 70 there are
        // no keys, and the loop has nothing to check.
        for (const QString& key : keys)
            if (!key.startsWith("000012"))
                QCOMPARE(rows[key], (QStringList{"000020", "DIRCEU", "2"}));
    }

    void payslipEmployeeHeldOrMissing()
    {
        write_employees(payslip_employees());
        write_payslips(some_payslips());
        // The lock is on the employee's record and not on a payslip, so the payslips of 5000 can
        // still be read in the full list.
        Holder other("FUNCION.NVX", "005000");
        QVERIFY(other.held());
        Watchdog dog;
        Boxes boxes;
        QStringList names;
        int listed_for_held = -1;
        QMap<QString, QStringList> rows;
        when_open("99-Pes_Recibos", [&](Form& f) {
            MaskedEdit* ds = edit_of(f, "Ds_NOMEFUN");
            type_code(f, "1234");
            click(button_of(f, "Bt_Ok"));
            names << ds->text();
            type_code(f, "777");
            click(button_of(f, "Bt_Ok"));  // shows the state; lists nothing, says nothing
            names << ds->text();
            QCOMPARE(list_of(f)->ListCount(), 0);
            type_code(f, "5000");
            click(button_of(f, "Bt_Ok"));
            names << ds->text();
            // A typed employee who is held lists nothing: without the record the lookup can't tell
            // the name or the codes the payslips are filed under.
            listed_for_held = list_of(f)->ListCount();
            type_code(f, "0");
            click(button_of(f, "Bt_Ok"));
            ListView* lv = list_of(f);
            for (int r = 1; r <= lv->ListCount(); ++r)
                rows[lv->ListItemText(r, 10)] = QStringList{lv->ListItemText(r, 2), lv->ListItemText(r, 3)};
            click(button_of(f, "Bt_Sair"));
        });
        lookup_payslip_call(nullptr);
        QCOMPARE(names, (QStringList{"ANA MARIA", "*** Inexistente ***", "*** Sendo Acessado ***"}));
        QCOMPARE(listed_for_held, 0);
        // In the list of every employee the held one costs only its name and group; its payslips
        // are still there, and other rows are unaffected.
        QCOMPARE(rows["005000202401050050004"], (QStringList{u("Código sendo acessado !!!"), QString()}));
        QCOMPARE(rows["001234202401050012342"], (QStringList{"ANA MARIA", "2"}));
        // A held employee leads to no question here, unlike a held payslip: its state is shown in
        // the name field or in the row.
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join('|')));
    }

    void damagedEmployeeRecord()
    {
        write_employees(payslip_employees());
        write_payslips(some_payslips());
        // Only the record of 1234 is damaged. 12 comes before it and others after it, so the tests
        // below can tell a listing that stops from one that goes on.
        damage_record(Funcion::file_name(), std::string(1, '\0'), "001234");  // cut short: "30"
        const QString damaged = "Arquivo FUNCION Danificado !!! Erro.: 30";
        Watchdog dog;
        Boxes boxes;

        // The employee listing ends at the damaged record and says so.
        QStringList listed;
        when_open("99-Pes_Funcionarios", [&](Form& f) {
            search(f, "");
            listed = column(list_of(f), 4);
            click(button_of(f, "Bt_Sair"));
        });
        lookup_call(Lookup::Employees, nullptr);
        // The file is read in code order, so only 12 is listed; 5000 and the rest would come after
        // the damaged record.
        QCOMPARE(listed, QStringList{"000012"});
        QCOMPARE(boxes.texts(), QStringList{damaged});

        // The payslip lookup never shows the employee read before in place of an unreadable one.
        boxes.shown.clear();
        QStringList names;
        int listed_for_damaged = -1;
        QMap<QString, QStringList> rows;
        when_open("99-Pes_Recibos", [&](Form& f) {
            MaskedEdit* ds = edit_of(f, "Ds_NOMEFUN");
            type_code(f, "12");
            click(button_of(f, "Bt_Ok"));
            names << ds->text();
            type_code(f, "1234");
            click(button_of(f, "Bt_Ok"));
            names << ds->text();
            listed_for_damaged = list_of(f)->ListCount();
            type_code(f, "0");
            click(button_of(f, "Bt_Ok"));
            ListView* lv = list_of(f);
            for (int r = 1; r <= lv->ListCount(); ++r)
                rows[lv->ListItemText(r, 10)] = QStringList{lv->ListItemText(r, 2), lv->ListItemText(r, 3)};
            click(button_of(f, "Bt_Sair"));
        });
        lookup_payslip_call(nullptr);
        // The second name is empty and not "MARIA ANA": the field is cleared of the employee read
        // before.
        QCOMPARE(names, (QStringList{"MARIA ANA", QString()}));
        QCOMPARE(listed_for_damaged, 0);
        // All nine posted payslips are listed, the four of 1234 among them, because a damaged
        // employee leaves only name and group empty in this list.
        QCOMPARE(rows.size(), 9);
        QCOMPARE(rows["000012202401050000122"], (QStringList{"MARIA ANA", "1"}));
        QCOMPARE(rows["001234202312200012341"], (QStringList{QString(), QString()}));
        QCOMPARE(rows["001234202403010012345"], (QStringList{QString(), QString()}));
        QCOMPARE(boxes.texts(), (QStringList{damaged, damaged, damaged}));  // left the field, confirmed, the list
    }

    void payslipEmployeeFromTheEmployeeLookup()
    {
        write_employees(payslip_employees());
        write_payslips(some_payslips());
        Watchdog dog;
        Boxes boxes;
        QStringList seen;
        int all = 0;
        when_open("99-Pes_Recibos", [&](Form& f) {
            // The employee lookup of the same library, opened from Bt_PESQ.
            when_open("99-Pes_Funcionarios", [](Form& inner) {
                search(inner, "ANA MARIA");
                double_click_row(list_of(inner), 1);
            });
            click(button_of(f, "Bt_PESQ"));
            seen << edit_of(f, "Ed_CODIFUN")->text() << edit_of(f, "Ds_NOMEFUN")->text();
            click(button_of(f, "Bt_Ok"));
            seen << QString::number(list_of(f)->ListCount());
            // Nothing picked there: code 0, name blank, list emptied; Confirmar lists every payslip.
            when_open("99-Pes_Funcionarios", [](Form& inner) { click(button_of(inner, "Bt_Sair")); });
            // Leaving the inner lookup without a pick returns 0, which replaces the 1234 in the
            // field.
            click(button_of(f, "Bt_PESQ"));
            seen << edit_of(f, "Ed_CODIFUN")->text() << edit_of(f, "Ds_NOMEFUN")->text()
                 << QString::number(list_of(f)->ListCount());
            click(button_of(f, "Bt_Ok"));
            all = list_of(f)->ListCount();
            click(button_of(f, "Bt_Sair"));
        });
        // No payslip row was clicked. Picking an employee through Bt_PESQ must not count as
        // picking a payslip.
        QCOMPARE(lookup_payslip_call(nullptr), std::nullopt);
        // First the picked code, its name and its four payslips; then, after the empty return,
        // code 0 as six zeros, a blank name and an empty list.
        QCOMPARE(seen, (QStringList{"001234", "ANA MARIA", "4", "000000", "", "0"}));
        QCOMPARE(all, 9);
    }

    void payslipPickKeptAndDoubleClick()
    {
        write_employees(payslip_employees());
        write_payslips(some_payslips());
        Watchdog dog;
        Boxes boxes;
        when_open("99-Pes_Recibos", [&](Form& f) {
            type_code(f, "12");
            click(button_of(f, "Bt_Ok"));
            double_click_empty(list_of(f));  // nothing clicked yet: stays open
            QVERIFY(!f.form_closed());
            // 12 has a single posted payslip, and its key is the one the call must return after
            // the list of 5000 has replaced this one.
            click_row(list_of(f), 1);
            // Another employee's list; the first pick stays until another row is clicked.
            type_code(f, "5000");
            click(button_of(f, "Bt_Ok"));
            QCOMPARE(list_of(f)->ListCount(), 3);
            click(button_of(f, "Bt_Sair"));
        });
        QCOMPARE(lookup_payslip_call(nullptr), std::optional<std::string>("000012202401050000122"));

        when_open("99-Pes_Recibos", [&](Form& f) {
            type_code(f, "5000");
            click(button_of(f, "Bt_Ok"));
            // The third row is the undated payslip. Its key has zeros for date and type, but the
            // code in it is not zero, so it still counts as a pick and the double click closes the
            // form.
            double_click_row(list_of(f), 3);
        });
        QCOMPARE(lookup_payslip_call(nullptr), std::optional<std::string>("005000000000000050000"));
        QVERIFY(boxes.shown.empty());
    }

    void payslipHeldDuringTheList()
    {
        write_employees(payslip_employees());
        write_payslips(some_payslips());
        // The payslips of 1234 are read oldest first: the one of December 2023 comes before the
        // held one, those of March after it.
        Holder other("RECIBOS.NVX", "001234202401050012342");
        QVERIFY(other.held());
        Watchdog dog;
        Boxes boxes([](const QString&, int style) { return style == kQuestion ? int(kNo) : int(kOk); });
        QStringList listed;
        when_open("99-Pes_Recibos", [&](Form& f) {
            type_code(f, "1234");
            click(button_of(f, "Bt_Ok"));
            listed = column(list_of(f), 10);
            click(button_of(f, "Bt_Sair"));
        });
        lookup_payslip_call(nullptr);
        // After the No, the rows read so far are kept and the March payslips are not reached.
        QCOMPARE(listed, QStringList{"001234202312200012341"});
        // One question only: giving up ends the whole listing, and rows were found, so no "none
        // found" message follows.
        QCOMPARE(boxes.texts(), QStringList{u("Registro sendo acessado. Tenta novamente ?")});
    }

    // ------------------------------------------------------------ operated from the keyboard

    // Fills the lookup `form` (already open) with its rows: every employee, every pay code, or
    // the payslips of employee 1234.
    static void list_everything(Form& f)
    {
        // The payslip lookup needs a code and Confirmar; the other two list all their entries for
        // a blank fragment.
        if (f.objectName() == "99-Pes_Recibos") {
            type_code(f, "1234");
            click(button_of(f, "Bt_Ok"));
        } else {
            search(f, "");
        }
    }

    // The data of every lookup written, and both result fields back to "nothing picked".
    static void every_lookup_with_nothing_picked()
    {
        write_employees(some_employees());
        write_pay_codes(some_paycodes());
        write_payslips(some_payslips());
        // The two fields are shared by the whole process and keep what an earlier test picked, so
        // writing new data alone is not enough.
        LLink::instance().set_days_code(0);
        WRecKey::instance().set_none();
    }

    // The picked value as raw text, from the payslip key for the payslip lookup and from
    // L-DAYS-CODE for the other two, so that one test can compare all three.
    static QString result_of(const QString& form)
    {
        if (form == "99-Pes_Recibos")
            return QString::fromStdString(WRecKey::instance().key());
        return QString::fromLatin1(LLink::instance().raw(LLink::kDaysCode).data(), 6);
    }

    void keyboardPick_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("picked");
        // The test clicks the first row before the key is pressed, so the arrow leads to the
        // second row and End to the last.
        QTest::newRow("employees: arrow down") << "99-Pes_Funcionarios" << int(Qt::Key_Down) << "001234";
        QTest::newRow("employees: end") << "99-Pes_Funcionarios" << int(Qt::Key_End) << "456789";
        QTest::newRow("pay codes: arrow down") << "99-Pes_Eventos" << int(Qt::Key_Down) << "000002";
        QTest::newRow("pay codes: end") << "99-Pes_Eventos" << int(Qt::Key_End) << "000150";
        // The list is newest first: the second row is the other payslip of 1 March 2024, of type
        // 5, and the last is that of December 2023.
        QTest::newRow("payslips: arrow down") << "99-Pes_Recibos" << int(Qt::Key_Down) << "001234202403010012345";
        QTest::newRow("payslips: end") << "99-Pes_Recibos" << int(Qt::Key_End) << "001234202312200012341";
    }

    // A row chosen with the keys is picked as a clicked one is, and Sair hands it back.
    void keyboardPick()
    {
        QFETCH(QString, form);
        QFETCH(int, key);
        QFETCH(QString, picked);
        every_lookup_with_nothing_picked();
        Watchdog dog;
        Boxes boxes;
        when_open(form, [&](Form& f) {
            list_everything(f);
            ListView* lv = list_of(f);
            // Sets a known starting row and gives the list the focus; the result is then already
            // the first row, so the next check shows that the key changed it.
            click_row(lv, 1);
            QTest::keyClick(lv, Qt::Key(key));
            QCOMPARE(result_of(form), picked);
            QVERIFY(!f.form_closed());
            click(button_of(f, "Bt_Sair"));
        });
        QCOMPARE(OpenModuleForm(form.toStdString(), "999999-Lookups.DLL"), OpenResult::Opened);
        QCOMPARE(result_of(form), picked);
        QVERIFY(boxes.shown.empty());
    }

    void escLeavesAsTheCloseBoxDoes_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("esc");        // else the window's close box
        QTest::addColumn<bool>("row_picked"); // a row clicked before leaving
        // Three forms, two ways of leaving, and with or without a pick: twelve rows, each with a
        // name of its own.
        for (const char* form : {"99-Pes_Funcionarios", "99-Pes_Eventos", "99-Pes_Recibos"}) {
            for (const bool esc : {true, false}) {
                for (const bool picked : {false, true}) {
                    const QString name = QString("%1, %2, %3")
                                             .arg(form, esc ? "Esc" : "close box", picked ? "row picked" : "nothing picked");
                    QTest::newRow(qPrintable(name)) << QString(form) << esc << picked;
                }
            }
        }
    }

    // Esc leaves a lookup the way its close box does: nothing picked unless a row was clicked,
    // and then that row, as with Sair.
    void escLeavesAsTheCloseBoxDoes()
    {
        QFETCH(QString, form);
        QFETCH(bool, esc);
        QFETCH(bool, row_picked);
        every_lookup_with_nothing_picked();
        Watchdog dog;
        Boxes boxes;
        // Read before the form opens: six zeros for a code, 21 for a payslip key. It is both the
        // expected result without a pick and what a pick has to differ from.
        const QString nothing = result_of(form);
        QString picked = nothing;
        bool closed = false;
        when_open(form, [&](Form& f) {
            if (row_picked) {
                list_everything(f);
                click_row(list_of(f), 2);
                // Taken from the shared field right after the click, so the last comparison checks
                // that leaving changes nothing in it.
                picked = result_of(form);
            }
            if (esc)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else
                f.close();
            // Noted inside the action, straight after the key or the close, to show that this
            // alone closed the form.
            closed = f.form_closed();
        });
        QCOMPARE(OpenModuleForm(form.toStdString(), "999999-Lookups.DLL"), OpenResult::Opened);
        QVERIFY(closed);
        // Guards the test itself: if the click had picked nothing, the comparison below would pass
        // without having tested a pick.
        QVERIFY(row_picked ? picked != nothing : picked == nothing);
        QCOMPARE(result_of(form), picked);
        QVERIFY(open_data_files().isEmpty());
        QVERIFY(boxes.shown.empty());
    }

    // After a header click the highlighted row is still the row picked, so the operator sees
    // what Sair hands back.
    void sortKeepsThePickedRowHighlighted()
    {
        write_employees(some_employees());
        Watchdog dog;
        Boxes boxes;
        QString highlighted;
        when_open("99-Pes_Funcionarios", [&](Form& f) {
            search(f, "");
            ListView* lv = list_of(f);
            // MARIA ANA is first by code but not by name, since ANA MARIA comes before it, so the
            // sort has to move the highlighted row.
            click_row(lv, 1);  // 000012 MARIA ANA
            click_header(lv, 2);
            QVERIFY(lv->SelectedIndex() > 0);
            highlighted = lv->ListItemText(lv->SelectedIndex(), 4);
            // Qt counts rows from 0 and SelectedIndex from 1. The two must name the same row, or
            // the arrow keys would go on from another row than the one highlighted.
            QCOMPARE(lv->currentIndex().row() + 1, lv->SelectedIndex());
            click(button_of(f, "Bt_Sair"));
        });
        QCOMPARE(lookup_call(Lookup::Employees, nullptr), 12);
        QCOMPARE(highlighted, "000012");
    }

    // The name field shows a whole 45-character name, from its first letter.
    void payslipNameShownWhole()
    {
        const std::string longest = "PEDRO DE ALCANTARA FRANCISCO ANTONIO JOAO CAR";
        // Checks the test's own data: a shorter name would no longer test the full width of the
        // field.
        QCOMPARE(longest.size(), std::size_t(45));
        write_employees({{456789, longest, 4}});
        Watchdog dog;
        Boxes boxes;
        int needed = 0, width = 0, cursor = -1;
        QString shown;
        when_open("99-Pes_Recibos", [&](Form& f) {
            type_code(f, "456789");
            // Leaving the field with Enter is enough to read the employee; Confirmar is not needed
            // for the name.
            press_enter(edit_of(f, "Ed_CODIFUN"));
            MaskedEdit* ds = edit_of(f, "Ds_NOMEFUN");
            shown = ds->text();
            const int frame = ds->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, ds);
            // The text's width in the field's own font, the frame on both sides and 4 pixels to
            // spare; the field must be at least that wide.
            needed = ds->fontMetrics().horizontalAdvance(shown) + 2 * frame + 4;
            width = ds->width();
            cursor = ds->cursorPosition();
            click(button_of(f, "Bt_Sair"));
        });
        lookup_payslip_call(nullptr);
        QCOMPARE(shown, QString::fromStdString(longest));
        QVERIFY2(width >= needed, qPrintable(QString("%1 < %2").arg(width).arg(needed)));
        // With the cursor at the end, a narrow field would scroll and cut off the beginning of the
        // name.
        QCOMPARE(cursor, 0);
    }

    // ------------------------------------------------------------ what the lists show

    void columnsShowTheirTexts_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("employees") << "99-Pes_Funcionarios";
        QTest::newRow("pay codes") << "99-Pes_Eventos";
        QTest::newRow("payslips") << "99-Pes_Recibos";
    }

    // The widest texts of the fixed-format cells and every heading fit their columns: nothing
    // of an amount, a date, a type or a code is cut off. (Names and descriptions vary.)
    void columnsShowTheirTexts()
    {
        QFETCH(QString, form);
        // 1234 is the employee whose payslips list_everything asks for; 999999 gives the widest
        // kind of code.
        write_employees({{1234, "ANA MARIA", 9}, {999999, "ZE", 8}});
        EventosRec t;
        t.set_desceve(10, "GRT ADIANTAMENTO 13\xBA SAL\xC1RIO");
        t.set_tipo(10, EventosRec::kTipoVencimento);
        t.set_desceve(150, "GRT AVISO PR\xC9VIO DESCONTADO");
        t.set_tipo(150, EventosRec::kTipoDesconto);
        write_pay_codes(t);
        constexpr Centavos kMost = 9999999999;
        // The first two payslips carry the largest amount used, 99.999.999,99, and the third a row
        // of eights, 8.888.888,88. The three types have names of different length.
        write_payslips({{1234, 20991231, 3, kMost, kMost, kMost},
                        {1234, 20991130, 4, kMost, kMost, kMost},
                        {1234, 20991031, 6, 888888888, 888888888, 888888888}});
        Watchdog dog;
        Boxes boxes;
        QStringList cut;
        when_open(form, [&](Form& f) {
            list_everything(f);
            ListView* lv = list_of(f);
            QVERIFY(lv->ListCount() > 0);
            for (int c = 0; c < lv->column_count(); ++c) {
                // Hidden or zero-width columns carry keys and are not meant to show their text.
                if (lv->isColumnHidden(c) || lv->columnWidth(c) == 0)
                    continue;
                const QString heading = lv->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
                // Only the employee's name is left out; the pay codes' descriptions are measured,
                // with the two long ones written above.
                if (heading == u("Funcionário"))
                    continue;
                // The cast is needed because Qt's table view declares sizeHintForColumn protected
                // while the base class has it public; the call still runs the table's own version.
                // The larger of cell text and heading is what the column must hold.
                const int needed = std::max(static_cast<QAbstractItemView*>(lv)->sizeHintForColumn(c), lv->horizontalHeader()->sectionSizeHint(c));
                if (lv->columnWidth(c) < needed)
                    cut << QString("%1 %2<%3").arg(heading).arg(lv->columnWidth(c)).arg(needed);
            }
            // The form shows every column without a horizontal scroll bar.
            if (lv->horizontalScrollBar()->maximum() > 0)
                cut << "scroll bar";
            click(button_of(f, "Bt_Sair"));
        });
        QCOMPARE(OpenModuleForm(form.toStdString(), "999999-Lookups.DLL"), OpenResult::Opened);
        // The columns that are too narrow are gathered with both widths, so one failure names them
        // all instead of stopping at the first.
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
    }
};

// Supplies main with a QApplication and runs the private slots above. The .moc include after it is
// needed because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(LookupFormsTests)
#include "lookup_forms_tests.moc"
