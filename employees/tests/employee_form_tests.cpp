// 010400-EmployeeFile: the employee form driven by its controls' names, with its own data root,
// the message boxes answered through the seam and another station as a helper process.
#include "boxes.h"
#include "data_root.h"
#include "forms.h"
#include "hands.h"
#include "photos.h"
#include "station.h"

#include "zelta/batch_rules.h"
#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/llink.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/form.h"
#include "zelta/ui/message_box.h"
#include "zelta/ui/module_loader.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <sstream>
#include <memory>
#include <optional>

using namespace zelta;
using namespace zelta::ui;
using namespace zelta::testing;

namespace {

// The library and form names given to the loader by open_form and create_form. The listing form
// lives in this same library, so the Imprimir tests expect the same library name next to the
// listing's form name.
const char* kLib = "010400-EmployeeFile.DLL";
const char* kForm = "010400-EmployeeFile";

// Literals in this source are UTF-8, while record bytes hold accented letters as one byte each
// ("\xC9" for É). Texts compared with the screen go through here; texts compared with stored bytes
// are written with escapes.
QString u(const char* s) { return QString::fromUtf8(s); }

// Another station, in the words of the tests: "hold 7", "holdslip 7 20100301 2", "release",
// "write 121 NAME", "name 7 NEW NAME", "delete 7"; each answers the status of what it did.
class Other {
public:
    // Splits the command into a word, a code and the rest of the line, so "name 7 ANA MARIA" gives
    // "name", 7 and "ANA MARIA". A test compares the answer with "00"; a refusal comes back as a
    // status too and does not stop the run.
    std::string say(const std::string& command)
    {
        std::istringstream in(command);
        std::string cmd, rest;
        // Must start at zero: "release" carries no code, the extraction fails there and leaves
        // this value and an empty rest.
        std::int64_t code = 0;
        in >> cmd >> code;
        // Skips the blanks after the code, then takes the line whole, since names contain blanks.
        std::getline(in >> std::ws, rest);
        const std::string file = Funcion::file_name();
        // Both holds differ just in file and key: an employee by six digits, a payslip by code,
        // date and type read out of the rest.
        if (cmd == "hold" || cmd == "holdslip") {
            std::string key = key6(code);
            std::string f = file;
            if (cmd == "holdslip") {
                std::istringstream r(rest);
                std::int64_t date = 0, type = 0;
                r >> date >> type;
                key = Recibos::make_key(code, date, type);
                f = Recibos::file_name();
            }
            // Kept even when the hold was refused, which is why release asks held() first. The
            // "00" and "99" are made here from held() and are not a status read from the file.
            holders_.push_back(std::make_unique<Holder>(f, key));
            return holders_.back()->held() ? "00" : "99";
        }
        if (cmd == "release") {
            bool all = true;
            // The release stands before "&& all" on purpose: with the operands swapped, one failed
            // release would short-circuit the later ones and leave their records held.
            for (auto& h : holders_)
                all = (!h->held() || h->release()) && all;
            holders_.clear();
            return all ? "00" : "??";
        }
        // Just the code and the name are filled; the other fields stay as a new Funcion has them.
        // An existing code is answered with "22", as the add test expects.
        if (cmd == "write") {
            Funcion e;
            e.set_codifun(code);
            e.set_nomefun(rest);
            return write_elsewhere(file, e.bytes());
        }
        if (cmd == "name") {
            holders_.clear();  // this station's own save: its hold ends with it
            std::string name = rest;
            // Padded or cut to the exact field width, because the bytes are written over the
            // record at the name's offset. A shorter text would leave the tail of the old name
            // behind it.
            name.resize(Funcion::kNomefun.length, ' ');
            return change_elsewhere(file, Funcion::kNomefun.offset, name, key6(code));
        }
        if (cmd == "delete")
            return delete_elsewhere(file, key6(code));
        // An unknown command word answers something no test expects, so a typing mistake in a test
        // fails its comparison.
        return "??";
    }

private:
    static std::string key6(std::int64_t code) { return digits6(code); }
    // Zero-padded as the key is stored: 7 becomes "000007". The code must have no more than six
    // digits, because the pad length is an unsigned subtraction.
    static std::string digits6(std::int64_t code)
    {
        std::string s = std::to_string(code);
        return std::string(6 - s.size(), '0') + s;
    }
    // Holds outlive the call that made them: they last until "release", until "name" drops them,
    // or until this object goes. Several may stand at once.
    std::vector<std::unique_ptr<Holder>> holders_;
};

// A record that passes the form's own checks as it stands, so a test can press Alterar and Salvar
// without filling anything in. The row fields point at row 1 of the settings that open() writes.
Funcion employee(std::int64_t code, const char* name)
{
    Funcion f;
    f.set_codifun(code);
    // The code is stored twice in the record; a saved employee carries the same number in both
    // places.
    f.set_codifun_alt(code);
    f.set_nomefun(name);
    // Day, month and year as one number, 01/02/2010. The leading zero has to be left out, since
    // C++ would read 01022010 as an octal number.
    f.set_datadmi(1022010);
    // Amounts are in hundredths: 150000 is 1.500,00.
    f.set_valosal(150000);
    f.set_nrgrupo(1);
    f.set_departa(1);
    f.set_situaca(1);
    f.set_periodo(1);
    f.set_codibco(1);
    return f;
}

// Reads the record from the file past the form, so a test sees what was really written and not
// what the screen shows.
std::optional<Funcion> stored(std::int64_t code)
{
    KeyedFile f(folders::data_file(Funcion::file_name()), Funcion::file_layout());
    f.open(OpenMode::Input);
    Funcion e;
    e.set_codifun(code);
    const FileStatus s = f.read(e.bytes());
    // Just "23", no such record, counts as absent. Any other failure ends the run below, so an
    // unreadable file cannot pass for a deleted employee.
    if (s == "23")
        return std::nullopt;
    if (!s.ok())
        qFatal("employee %lld unreadable: %s", static_cast<long long>(code), s.str().c_str());
    return e;
}

// Key only, and posted: the delete rules treat a payslip as posted unless it is marked through
// unposted().
Recibos payslip(std::int64_t code, std::int64_t date, std::int64_t type)
{
    Recibos r;
    r.set_key(code, date, type);
    return r;
}

// `r` left unposted by a posting that never ended.
Recibos unposted(Recibos r)
{
    // The argument is a copy, so the caller's payslip stays posted.
    r.set_unposted(true);
    return r;
}

// The keys of every payslip on file, in key order.
QStringList payslip_keys()
{
    KeyedFile f(folders::data_file(Recibos::file_name()), Recibos::file_layout());
    f.open(OpenMode::Input);
    // The scan begins at the first key not below that of an empty record. On an empty file the
    // start fails and the list stays empty.
    std::string rec = Recibos().bytes();
    QStringList keys;
    if (f.start(rec, 0, Relation::GreaterOrEqual).ok())
        while (f.read_next(rec).ok())
            keys << QString::fromStdString(Recibos(rec).key());
    return keys;
}

// A sparse table chosen for its gaps. Percentages and values are in hundredths: code 11 defaults
// to 8,00 percent, code 20 to 50,00, and code 45 to both 123,45 and 2,50. Code 150 has a
// description but no defaults, and codes such as 40 have no description at all, which the line
// editor must refuse.
EventosRec pay_codes()
{
    EventosRec t;
    t.set_desceve(1, "SAL\xC1RIO");
    t.set_perfixo(1, 10000);
    t.set_desceve(3, "ADIANTAMENTO");
    t.set_desceve(11, "INSS");
    t.set_perfixo(11, 800);
    t.set_desceve(13, "SINDICATO");
    t.set_perfixo(13, 150);
    t.set_desceve(20, "VALE");
    t.set_valfixo(20, 5000);
    t.set_desceve(45, "PREMIO");
    t.set_valfixo(45, 12345);
    t.set_perfixo(45, 250);
    t.set_desceve(150, "ULTIMO");
    return t;
}

// The toolbar as ten digits, 1 for an enabled button.
QString buttons(QWidget* f)
{
    // Position n in the string is button n. The states met below are "1111111001" while browsing,
    // "0000000010" while an add waits for its code, "0000000110" while a record is edited and
    // "0000000000" while the line editor is up.
    auto* bar = control<ToolBar>(f, "ToolBar");
    QString s;
    for (int n = 1; n <= bar->count(); ++n)
        s += bar->button_enabled(n) ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// Buttons go by number, from 1: 1 adds, 2 changes, 3 deletes, 4 and 5 step to the previous and
// next code, 6 opens the lookup, 7 the listing, 8 saves and 9 cancels.
void click(QWidget* f, int n) { control<ToolBar>(f, "ToolBar")->click(n); }
MaskedEdit* ed(QWidget* f, const char* name) { return control<MaskedEdit>(f, QString::fromLatin1(name)); }
ListView* lv(QWidget* f, const char* name) { return control<ListView>(f, QString::fromLatin1(name)); }
ComboBox* cb(QWidget* f, const char* name) { return control<ComboBox>(f, QString::fromLatin1(name)); }
QWidget* w(QWidget* f, const char* name) { return control<QWidget>(f, QString::fromLatin1(name)); }
// Trimmed, so a cleared form gives an empty string, which the tests use as the sign that no
// employee is shown.
QString code_shown(QWidget* f) { return ed(f, "Ed_CODIFUN")->text().trimmed(); }
// Empty when nothing has the focus, so a comparison fails with a readable name instead of
// following a null pointer.
QString focused() { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }

// A right-button release over row `row` of a list (0: no row selected).
void right_click(QWidget* f, const char* list, int row)
{
    // The row is selected by hand because just a release is sent, with no press before it. List
    // rows count from 1 and the model's from 0, hence row - 1; row 0 clicks at a fixed point with
    // nothing selected.
    ListView* l = lv(f, list);
    l->SetSelectedIndex(row);
    const QPoint p = row > 0 ? l->visualRect(l->model()->index(row - 1, 1)).center() : QPoint(30, 10);
    QTest::mouseRelease(l->viewport(), Qt::RightButton, {}, p);
}

bool menu_up(QWidget* f) { return control<QMenu>(f, "MenuFuncoes")->isVisible(); }

// The popup's "Alterar" / "Excluir" on row `row` of `list`.
void menu(QWidget* f, const char* list, int row, const char* item)
{
    // Opens the popup as a user would, then hides it and triggers the action directly, so the test
    // need not aim at a menu entry. The form is made active again afterwards because later steps
    // move and compare the keyboard focus.
    right_click(f, list, row);
    control<QMenu>(f, "MenuFuncoes")->hide();
    control<QAction>(f, QString::fromLatin1(item))->trigger();
    f->activateWindow();
    (void)QTest::qWaitForWindowActive(f);
}

// The line editor's entry confirmed.
void confirm_line(QWidget* f, int code, const QString& value = {}, const QString& percent = {})
{
    // The order matters. The focus starts on the code, the entries are set, and then it moves to
    // the value, which makes the form look up the code's defaults. An empty argument leaves its
    // field as it was, and a value already there wins: code 45 with "1,00" stays 1,00 and does not
    // become 123,45.
    ed(f, "Ed_CODIEVE")->setFocus();
    ed(f, "Ed_CODIEVE")->SetText(QString::number(code));
    if (!value.isEmpty())
        ed(f, "Ed_VALFIXO")->SetText(value);
    if (!percent.isEmpty())
        ed(f, "Ed_PERFIXO")->SetText(percent);
    ed(f, "Ed_VALFIXO")->setFocus();  // leaving the code fills the defaults
    control<QPushButton>(f, "Bt_Confirma")->click();
}

// The valid entries of a new employee.
void fill_valid(QWidget* f)
{
    // The least that passes all checks: a name, a group within the 3 of the settings, a real
    // admission date and a salary. The CPF stays empty, which is accepted.
    ed(f, "Ed_NOMEFUN")->SetText(u("JOSÉ DA SILVA"));
    ed(f, "Ed_NRGRUPO")->SetText("2");
    ed(f, "Ed_DATADMI")->SetText("01/03/2010");
    ed(f, "Ed_VALOSAL")->SetText("1.500,00");
}

// A lookup that picks `code` (0: closed without a pick); the forms asked for are kept.
struct Opener {
    // Read when the lookup is opened, not when the opener is made, so a test can change it between
    // two clicks.
    std::int64_t pick = 0;
    // One "form|library" entry for each request, in the order asked.
    std::vector<std::string> asked;
    Opener()
    {
        // Replaces the module loader for the whole process. The function keeps a pointer to this
        // object, so the object must stay in place and outlive each click that may open something.
        set_module_opener([this](std::string_view form, std::string_view library, QWidget*) {
            asked.push_back(std::string(form) + "|" + std::string(library));
            // The pick travels back through the shared LLink field, for employees and pay codes
            // alike. Other forms, such as the listing, leave it untouched.
            if (form == "99-Pes_Funcionarios" || form == "99-Pes_Eventos")
                LLink::instance().set_days_code(pick);
            return OpenResult::Opened;
        });
    }
    // Takes the replacement away, so no later open can call into an object that is gone.
    ~Opener() { set_module_opener({}); }
};

}  // namespace

// Lets the data table of the delete test carry lists of payslips as a column. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(zelta::Recibos)

class EmployeeFormTests : public QObject {
    Q_OBJECT

private:
    // Declared before the form, so that it is destroyed after it; cleanup() keeps the same order
    // by hand.
    std::unique_ptr<DataRoot> root_;
    std::unique_ptr<QDialog> form_;

    // The four data files: settings (3 groups, rows 1 and 2 named), pay codes, the employees
    // and the payslips.
    QDialog* open(const std::vector<Funcion>& employees, const std::vector<Recibos>& payslips = {},
                  const EventosRec& table = pay_codes())
    {
        // Writes the files first and then opens the form, because the form reads them while
        // opening. The settings must allow 3 groups: the group tests use 3 as the highest accepted
        // number.
        ParametRec settings;
        settings.set_ngrupos(3);
        settings.set_tab_codibco(1, "237");
        settings.set_tab_departa(1, "ADMINISTRA\xC7\xC3O");
        settings.set_tab_situaca(1, "ATIVO");
        settings.set_tab_periodo(1, "MENSAL");
        settings.set_tab_codibco(2, "341");
        settings.set_tab_departa(2, "OBRAS");
        write_settings(settings);
        write_pay_codes(table);
        // Written even when the list is empty, so that the file exists. A missing file makes the
        // form report it and close.
        write_records(employees);
        write_records(payslips);
        form_.reset(open_form(kLib, kForm));
        return form_.get();
    }

private slots:
    // Runs before each test and before each row of a data-driven one, so nothing stored by one
    // case reaches the next.
    void init() { root_ = std::make_unique<DataRoot>(); }
    void cleanup()
    {
        // The form goes first, while its data folder still stands: closing it may still have a
        // reservation to withdraw.
        form_.reset();
        root_.reset();
    }

    // The employees are written out of code order, 20, 12, 7, so opening on 7 shows that the code
    // decides and not the order of writing.
    void opens_in_browse_on_the_lowest_code()
    {
        Boxes boxes;
        Funcion e = employee(12, "MARIA");
        e.set_valosal(6000000);
        e.set_valogrt(5000000);  // 60.000,00 + 50.000,00
        e.set_departa(2);
        // Row 0 means none chosen. The combo box must then show no selection instead of its first
        // entry.
        e.set_codibco(0);
        // Row 1 of the salary list gets code 1 at 100,00 percent and row 1 of the advance list
        // code 45 with 1.234,67. They differ, so lists filled from the wrong group would show.
        e.set_slot_codieve(Funcion::kEveSal, 1, 1);
        e.set_slot_perfixo(Funcion::kEveSal, 1, 10000);
        e.set_slot_codieve(Funcion::kEveAdi, 1, 45);
        e.set_slot_valfixo(Funcion::kEveAdi, 1, 123467);
        QDialog* f = open({employee(20, "ZECA"), e, employee(7, "ANA")});
        QVERIFY(boxes.shown.empty());
        QCOMPARE(f->windowTitle(), u("Funcionários"));
        QCOMPARE(code_shown(f), QString("7"));
        QCOMPARE(buttons(f), QString("1111111001"));
        // Browse: the key frame is shut, so no code can be confirmed without "Incluir".
        QVERIFY(!w(f, "Frm_KEY")->isEnabled());
        QVERIFY(!w(f, "Bt_KEY")->isEnabled());
        QVERIFY(!w(f, "Frm_Dados")->isEnabled());
        QVERIFY(!w(f, "Frm_SUGEVE")->isVisible());
        QVERIFY(!w(f, "Frm_LinhaEve")->isVisible());
        QVERIFY(!w(f, "Frm_Bloq")->isVisible());
        // Twenty entries although the settings name two rows: unnamed rows are listed as blanks,
        // so a list position stays equal to the row number stored in the record.
        for (const char* c : {"Cb_DEPARTA", "Cb_SITUACA", "Cb_PERIODO", "Cb_CODIBCO"})
            QCOMPARE(cb(f, c)->ListCount(), 20);
        // The 13 letters are followed by 2 blanks: the entry keeps the full 15-character width of
        // the settings row.
        QCOMPARE(cb(f, "Cb_DEPARTA")->itemText(0), u("ADMINISTRAÇÃO  "));
        QCOMPARE(cb(f, "Cb_CODIBCO")->itemText(1), QString("341"));
        QCOMPARE(cb(f, "Cb_DEPARTA")->itemText(19).trimmed(), QString());

        click(f, 5);
        QCOMPARE(code_shown(f), QString("12"));
        QCOMPARE(ed(f, "Ed_NOMEFUN")->text().trimmed(), QString("MARIA"));
        // ListIndex counts from 1, with 0 for none, while itemText counts from 0. Row 2 is
        // therefore the entry at itemText(1).
        QCOMPARE(cb(f, "Cb_DEPARTA")->ListIndex(), 2);
        QCOMPARE(cb(f, "Cb_CODIBCO")->ListIndex(), 0);  // no bank
        QCOMPARE(ed(f, "Ed_DATADMI")->text(), QString("01/02/2010"));
        // The whole sum, not its five low integer digits.
        QCOMPARE(ed(f, "Ds_SALATOT")->text().trimmed(), QString("110.000,00"));
        for (const char* l : {"Lv_SAL", "Lv_ADI", "Lv_13O", "Lv_A13"})
            QCOMPARE(lv(f, l)->ListCount(), 20);
        // Columns of a standing-code row: 1 code, 2 description, 3 and 4 the value and percentage
        // as shown, 5 and 6 the same two as bare digits. 123467 gives " 1.234,67" in column 3 and
        // "0123467" in column 5.
        QCOMPARE(lv(f, "Lv_SAL")->ListItemText(1, 1), QString("1"));
        QCOMPARE(lv(f, "Lv_SAL")->ListItemText(1, 2).trimmed(), u("SALÁRIO"));
        QCOMPARE(lv(f, "Lv_SAL")->ListItemText(1, 3).trimmed(), QString("0,00"));
        QCOMPARE(lv(f, "Lv_SAL")->ListItemText(1, 4), QString("100,00"));
        QCOMPARE(lv(f, "Lv_ADI")->ListItemText(1, 3), QString(" 1.234,67"));
        QCOMPARE(lv(f, "Lv_ADI")->ListItemText(1, 5), QString("0123467"));
        QCOMPARE(lv(f, "Lv_ADI")->ListItemText(1, 6), QString("00000"));
        // An unused slot shows code 0 and no description; it is not left out of the list.
        QCOMPARE(lv(f, "Lv_ADI")->ListItemText(2, 1), QString("0"));
        QCOMPARE(lv(f, "Lv_ADI")->ListItemText(2, 2), QString());
        QCOMPARE(control<QTabWidget>(f, "Pst_ORELHAS")->currentIndex(), 0);
        QVERIFY(boxes.shown.empty());
    }

    // The total is expected after the focus has left both amounts, so each case moves on to the
    // name before comparing.
    void the_salary_total_follows_the_fields()
    {
        Boxes boxes;
        QDialog* f = open({employee(1, "ANA")});
        click(f, 2);
        // The second case has both amounts at the top of their seven digits: 9999999 + 9999999 =
        // 19999998, shown as 199.999,98, which needs one digit more than either field. The last
        // two cases show that an empty amount counts as zero.
        const struct {
            const char* sal;
            const char* grt;
            const char* total;
        } cases[] = {{"60.000,00", "50.000,00", "110.000,00"},
                     {"99.999,99", "99.999,99", "199.999,98"},
                     {"1.500,00", "", "1.500,00"},
                     {"", "", "0,00"}};
        for (const auto& c : cases) {
            ed(f, "Ed_VALOSAL")->setFocus();
            ed(f, "Ed_VALOSAL")->SetText(c.sal);
            ed(f, "Ed_VALOGRT")->setFocus();
            ed(f, "Ed_VALOGRT")->SetText(c.grt);
            ed(f, "Ed_NOMEFUN")->setFocus();
            QCOMPARE(ed(f, "Ds_SALATOT")->text().trimmed(), QString(c.total));
        }
    }

    // With no employee the form is in browse all the same: the previous and next buttons do
    // nothing without a message, and an add works from there.
    void an_empty_register_opens_blank_and_takes_an_add()
    {
        Boxes boxes;
        QDialog* f = open({});
        QVERIFY(boxes.shown.empty());
        QCOMPARE(code_shown(f), QString());
        QCOMPARE(buttons(f), QString("1111111001"));
        // No rows at all, unlike a shown employee with no codes, whose list has 20 rows reading 0.
        QCOMPARE(lv(f, "Lv_SAL")->ListCount(), 0);
        click(f, 4);
        click(f, 5);
        QVERIFY(boxes.shown.empty());
        click(f, 1);
        ed(f, "Ed_CODIFUN")->SetText("5");
        control<QPushButton>(f, "Bt_KEY")->click();
        QVERIFY(stored(5).has_value());
        QVERIFY(boxes.shown.empty());
    }

    // The names run against the codes, so stepping by name would give 7, 12, 3 and fail at the
    // first step.
    void browsing_goes_by_code_and_stops_at_the_ends()
    {
        Boxes boxes;
        QDialog* f = open({employee(3, "ZULMIRA"), employee(7, "ANA"), employee(12, "BETO")});
        QCOMPARE(code_shown(f), QString("3"));
        click(f, 4);  // before the lowest: nothing
        QCOMPARE(code_shown(f), QString("3"));
        click(f, 5);
        QCOMPARE(code_shown(f), QString("7"));
        click(f, 5);
        QCOMPARE(code_shown(f), QString("12"));
        click(f, 5);  // past the highest: nothing
        QCOMPARE(code_shown(f), QString("12"));
        click(f, 4);
        QCOMPARE(code_shown(f), QString("7"));
        QVERIFY(boxes.shown.empty());
        QCOMPARE(buttons(f), QString("1111111001"));

        // The next one deleted at another station: browsing moves past it.
        Other other;
        // 12 was the last one, so with it gone the next button finds nothing after 7 and the form
        // stays there.
        QCOMPARE(other.say("delete 12"), std::string("00"));
        click(f, 5);
        QCOMPARE(code_shown(f), QString("7"));
        QCOMPARE(other.say("delete 7"), std::string("00"));
        click(f, 4);  // the shown one has gone: still moves from its code
        QCOMPARE(code_shown(f), QString("3"));
    }

    // A hire confirmation of 7 into 20 under way: the copy under 20 is passed over both ways,
    // from the opening too, and 7 is not deleted (its payslips may stand under 20 already).
    void a_hire_confirmation_under_way_shows_the_employee_once_and_keeps_it()
    {
        // The two halves of one move: 7 is marked as going into 20, and 20 as coming from 7. Only
        // the marks tell the copy from a real employee with the same name.
        Funcion moving = employee(7, "ANA");
        moving.set_confirming_into(20);
        Funcion copy = employee(20, "ANA");
        copy.set_confirming_from(7);
        Boxes boxes({kYes});
        // The run renames the photo before the record moves: still the employee's meanwhile.
        folders::make_folder(folders::photo_folder());
        // Saved under the new code 20 while the form shows 7, so the picture appears only if the
        // form follows the mark to the target's photo.
        QImage img(8, 10, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(QString::fromStdString((folders::photo_folder() / "000020.bmp").string()), "BMP"));
        QDialog* f = open({copy, moving, employee(12, "BETO"), employee(30, "CARLA")});
        QCOMPARE(code_shown(f), QString("7"));
        QCOMPARE(control<QLabel>(f, "Img_FOTO")->pixmap().size(), QSize(8, 10));
        click(f, 5);
        QCOMPARE(code_shown(f), QString("12"));
        click(f, 5);
        QCOMPARE(code_shown(f), QString("30"));
        click(f, 4);
        QCOMPARE(code_shown(f), QString("12"));
        click(f, 4);
        QCOMPARE(code_shown(f), QString("7"));
        QVERIFY(boxes.shown.empty());
        click(f, 3);
        // The question is answered Yes, and the refusal comes after it. Both records are then
        // compared whole, so even a changed mark would be noticed.
        QCOMPARE(boxes.texts(), (QStringList{u("Exclui Funcionário ?"),
                                             QString::fromStdString(unfinished_confirmation_message(20))}));
        QCOMPARE(stored(7)->bytes(), moving.bytes());
        QCOMPARE(stored(20)->bytes(), copy.bytes());
        // The copy under the lowest code is passed over at the opening too.
        Funcion low = employee(2, "ANA");
        low.set_confirming_from(7);
        // The old form goes before open() is called again. open() rewrites the data files, and its
        // own reset would delete the old form only after the new one was already open.
        form_.reset();
        QDialog* g = open({low, moving});
        QCOMPARE(code_shown(g), QString("7"));
    }

    // Sets up its files without open(), because the damage has to be done between writing the
    // employees and opening the form.
    void a_damaged_employee_is_told_and_never_shown()
    {
        Boxes boxes;
        ParametRec settings;
        write_settings(settings);
        write_pay_codes(pay_codes());
        write_records(std::vector<Funcion>{employee(7, "ANA")});
        write_records(std::vector<Recibos>{});
        damage_record("FUNCION.NVX", "short");
        form_.reset(open_form(kLib, kForm));
        QDialog* f = form_.get();
        QCOMPARE(boxes.texts(), QStringList{QString("Arquivo FUNCION Danificado !!! Erro.: 30")});
        QCOMPARE(boxes.shown.back().style, 16);
        QCOMPARE(code_shown(f), QString());
        QCOMPARE(ed(f, "Ed_NOMEFUN")->text(), QString());
        QCOMPARE(buttons(f), QString("1111111001"));
        // The lookup's pick read damaged: told, the form keeps what it showed.
        Opener opener;
        // The pick names the damaged record again, so this checks the reading after a lookup and
        // not just the one at opening.
        opener.pick = 7;
        click(f, 6);
        QCOMPARE(boxes.shown.size(), std::size_t(2));
        QCOMPARE(boxes.last_text(), QString("Arquivo FUNCION Danificado !!! Erro.: 30"));
        QCOMPARE(code_shown(f), QString());
    }

    // The answers are used in order: No for the first click, which stays on 3, and Yes for the
    // second, which tries the read again.
    void browsing_asks_while_the_next_is_held()
    {
        Boxes boxes({kNo, kYes});
        QDialog* f = open({employee(3, "ANA"), employee(7, "BETO")});
        Other other;
        QCOMPARE(other.say("hold 7"), std::string("00"));
        click(f, 5);  // No: stays
        QCOMPARE(boxes.last_text(), u("Registro sendo acessado. Tenta novamente ?"));
        QCOMPARE(code_shown(f), QString("3"));
        // Runs while the box is up. The save at the other station gives up its hold and changes
        // the name, so the retry succeeds and must show the new name, not one read before the
        // question.
        boxes.on_box = [&](const Box&) { other.say("name 7 BETO NOVO"); };
        // The other station still holds it; its save releases it while the box is up.
        click(f, 5);
        QCOMPARE(code_shown(f), QString("7"));
        QCOMPARE(ed(f, "Ed_NOMEFUN")->text().trimmed(), QString("BETO NOVO"));
    }

    // Three endings of a lookup: closed without a pick, a pick that exists, and a pick that was
    // deleted before it could be read.
    void the_lookup_shows_the_picked_employee()
    {
        Boxes boxes;
        QDialog* f = open({employee(3, "ANA"), employee(7, "BETO"), employee(12, "CARLA")});
        Opener opener;
        opener.pick = 0;
        click(f, 6);
        QCOMPARE(opener.asked.back(), std::string("99-Pes_Funcionarios|999999-Lookups.DLL"));
        QCOMPARE(code_shown(f), QString("3"));
        opener.pick = 12;
        click(f, 6);
        QCOMPARE(code_shown(f), QString("12"));
        QCOMPARE(ed(f, "Ed_NOMEFUN")->text().trimmed(), QString("CARLA"));
        // Picked, then deleted elsewhere before the read: the next employee, never stale data.
        Other other;
        // With 7 gone the read moves to the next code, 12. The form already shows 12, so what this
        // guards is that nothing of 7 appears and no message comes up.
        QCOMPARE(other.say("delete 7"), std::string("00"));
        opener.pick = 7;
        click(f, 6);
        QCOMPARE(code_shown(f), QString("12"));
        QCOMPARE(ed(f, "Ed_NOMEFUN")->text().trimmed(), QString("CARLA"));
        QVERIFY(boxes.shown.empty());
        QCOMPARE(buttons(f), QString("1111111001"));
    }

    void imprimir_opens_the_listing_of_this_library()
    {
        Boxes boxes;
        QDialog* f = open({employee(3, "ANA")});
        {
            // Lives just inside these braces; the check that follows runs with the opener already
            // taken away.
            Opener opener;
            click(f, 7);
            QCOMPARE(opener.asked.size(), std::size_t(1));
            QCOMPARE(opener.asked.back(), std::string("010400-EmployeeFile-Lis|010400-EmployeeFile.DLL"));
        }
        QCOMPARE(code_shown(f), QString("3"));
        QCOMPARE(buttons(f), QString("1111111001"));
    }

    void imprimir_opens_the_listing_over_the_form()
    {
        Boxes boxes;
        QDialog* f = open({employee(3, "ANA")});
        Watchdog dog;
        QString opened;
        // Registered before the click, because the listing opens inside click() and the name is
        // compared right after it. The callback also closes the listing so that the click can
        // return.
        when_open("010400-EmployeeFile-Lis", [&](Form& listing) {
            opened = listing.objectName();
            listing.CloseForm();
        });
        click(f, 7);  // the real loader, from this form's own library
        QCOMPARE(opened, QString("010400-EmployeeFile-Lis"));
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join('|')));
        QCOMPARE(code_shown(f), QString("3"));
        QCOMPARE(buttons(f), QString("1111111001"));
    }

    // The code is written to the file as soon as it is confirmed, before any data is typed. That
    // is what stops two stations from adding the same code, and it is why a cancel has to delete
    // something.
    void an_add_reserves_the_code_at_once()
    {
        Boxes boxes;
        QDialog* f = open({employee(120, "ANA")});
        click(f, 1);
        QCOMPARE(buttons(f), QString("0000000010"));
        QVERIFY(w(f, "Frm_KEY")->isEnabled());
        QVERIFY(!w(f, "Frm_Dados")->isEnabled());
        QCOMPARE(focused(), QString("Ed_CODIFUN"));
        QCOMPARE(code_shown(f), QString());
        QCOMPARE(cb(f, "Cb_DEPARTA")->ListIndex(), 1);

        // Types a code and presses the key button, the one step that turns a typed code into a
        // reserved record.
        auto confirm = [&](const char* code) {
            ed(f, "Ed_CODIFUN")->SetText(code);
            control<QPushButton>(f, "Bt_KEY")->click();
        };
        confirm("0");
        QCOMPARE(boxes.last_text(), u("Código inválido !!!"));
        QCOMPARE(boxes.shown.back().style, 16);
        QCOMPARE(focused(), QString("Ed_CODIFUN"));
        confirm("120");
        QCOMPARE(boxes.last_text(), u("Código já existente !!!"));
        QCOMPARE(boxes.shown.back().style, 16);
        QCOMPARE(buttons(f), QString("0000000010"));
        // A code held at another station is refused at once, without the retry question.
        Other other;
        // Written and then held elsewhere: reading it would mean waiting, so the refusal has to
        // come from the code being taken, with no third kind of box.
        QCOMPARE(other.say("write 130 PEDRO"), std::string("00"));
        QCOMPARE(other.say("hold 130"), std::string("00"));
        confirm("130");
        QCOMPARE(boxes.last_text(), u("Código já existente !!!"));
        QCOMPARE(boxes.shown.size(), std::size_t(3));
        QCOMPARE(other.say("release"), std::string("00"));

        confirm("121");
        // Still three boxes: the accepted code added none to the three refusals before it.
        QCOMPARE(boxes.shown.size(), std::size_t(3));
        QCOMPARE(buttons(f), QString("0000000110"));
        QVERIFY(!w(f, "Frm_KEY")->isEnabled());
        QVERIFY(w(f, "Frm_Dados")->isEnabled());
        QVERIFY(w(f, "Frm_SUGEVE")->isVisible());
        QCOMPARE(focused(), QString("Ed_NOMEFUN"));
        QCOMPARE(lv(f, "Lv_SAL")->ListCount(), 20);
        // The reserved record: the code, blank texts, zero numbers, row 01 in the row fields.
        const std::optional<Funcion> r = stored(121);
        QVERIFY(r.has_value());
        // Starts from an empty record and patches what a reservation sets: the code at 0, the
        // department row at 137, the status and period rows at 159 and 161, and the bank row at
        // 164. The second copy of the code at 51 is not set yet; the save fills it.
        std::string want = Funcion().bytes();
        want.replace(0, 6, "000121");
        want.replace(137, 2, "01");
        want.replace(159, 4, "0101");
        want.replace(164, 2, "01");
        QCOMPARE(r->bytes(), want);
        QVERIFY(r->is_reservation());
        // Another station cannot take it.
        QCOMPARE(other.say("write 121 OUTRO"), std::string("22"));

        click(f, 9);  // Cancelar: the reservation goes, the employee before comes back
        QVERIFY(!stored(121).has_value());
        QCOMPARE(code_shown(f), QString("120"));
        QCOMPARE(buttons(f), QString("1111111001"));
        QVERIFY(!w(f, "Frm_SUGEVE")->isVisible());
        QCOMPARE(boxes.shown.size(), std::size_t(3));
    }

    // A refused code leaves no reservation, so the cancel has nothing to delete. The employee
    // shown before must be byte for byte the same, which shows that the cancel did not take that
    // record instead.
    void cancel_before_a_code_writes_nothing()
    {
        Boxes boxes;
        QDialog* f = open({employee(120, "ANA")});
        click(f, 1);
        ed(f, "Ed_CODIFUN")->SetText("0");
        control<QPushButton>(f, "Bt_KEY")->click();
        click(f, 9);
        QCOMPARE(code_shown(f), QString("120"));
        QCOMPARE(stored(120)->bytes(), employee(120, "ANA").bytes());
        QCOMPARE(buttons(f), QString("1111111001"));
    }

    // The close box bypasses Cancelar, so the form itself has to withdraw the nameless record on
    // closing, and without a question.
    void closing_the_window_withdraws_the_reservation()
    {
        Boxes boxes;
        QDialog* f = open({employee(120, "ANA")});
        click(f, 1);
        ed(f, "Ed_CODIFUN")->SetText("121");
        control<QPushButton>(f, "Bt_KEY")->click();
        QVERIFY(stored(121).has_value());
        f->reject();  // the window's close box
        QVERIFY(!stored(121).has_value());
        QVERIFY(stored(120).has_value());
        QVERIFY(boxes.shown.empty());
    }

    void a_failed_withdrawal_is_told()
    {
        Boxes boxes;
        QDialog* f = open({employee(120, "ANA")});
        click(f, 1);
        ed(f, "Ed_CODIFUN")->SetText("121");
        control<QPushButton>(f, "Bt_KEY")->click();
        Other other;
        // The hold makes the delete of the reservation fail. The form tells the status and still
        // returns to browse, while the reserved record stays in the file.
        QCOMPARE(other.say("hold 121"), std::string("00"));
        click(f, 9);
        QCOMPARE(boxes.texts(), QStringList{u("Erro 99 exclusão FUNCION.NVX")});
        QCOMPARE(boxes.shown.back().style, 16);
        QCOMPARE(other.say("release"), std::string("00"));
        QVERIFY(stored(121).has_value());
        QCOMPARE(buttons(f), QString("1111111001"));
    }

    // Fills the controls, then compares the whole stored record with one built by hand, so a field
    // written at a wrong offset or width shows up even if the form would read it back the same
    // way.
    void a_save_stores_every_field_in_place()
    {
        Boxes boxes;
        QDialog* f = open({employee(120, "ANA")});
        click(f, 1);
        ed(f, "Ed_CODIFUN")->SetText("121");
        control<QPushButton>(f, "Bt_KEY")->click();
        ed(f, "Ed_NOMEFUN")->SetText(u("JOSÉ DA SILVA"));
        ed(f, "Ed_NOMECRA")->SetText(u("ZÉ"));
        ed(f, "Ed_NRGRUPO")->SetText("3");
        // Typed with dots and a blank; the record takes the 11 digits alone.
        ed(f, "Ed_NUMECPF")->SetText("111.444.777 35");
        // Twenty digits for a field of 17: the stored value is the first 17, and the admission
        // date behind it must stay unharmed.
        ed(f, "Ed_NUMERRG")->SetText("12345678901234567890");
        ed(f, "Ed_NOCARGO")->SetText("PEDREIRO");
        ed(f, "Ed_DATADMI")->SetText("01/03/2010");
        ed(f, "Ed_DATDEMI")->SetText("31/12/2011");
        ed(f, "Ed_VALOSAL")->SetText("1.500,00");
        ed(f, "Ed_VALOGRT")->SetText("99.999,99");
        ed(f, "Ed_VALOCXA")->SetText("12,34");
        ed(f, "Ed_AGENCIA")->SetText("1234");
        ed(f, "Ed_NRCONTA")->SetText("9876543");
        ed(f, "Ed_NDIGITO")->SetText("7");
        ed(f, "Ed_OBSERVA")->SetText("OBS");
        cb(f, "Cb_DEPARTA")->SetListIndex(2);
        // The edges of a combo box: the last of the 20 rows here, and no row for the period,
        // stored as "20" and "00".
        cb(f, "Cb_SITUACA")->SetListIndex(20);
        cb(f, "Cb_PERIODO")->SetListIndex(0);
        cb(f, "Cb_CODIBCO")->SetListIndex(1);
        // Fills the lists from template 1, which leaves the advance list with one line. Row 2 is
        // then the first free row, and the editor accepts an entry there.
        control<QPushButton>(f, "CmCommand1")->click();
        menu(f, "Lv_ADI", 2, "Menu_Alterar");
        confirm_line(f, 45, "1,00", "0,50");
        QVERIFY(!w(f, "Frm_LinhaEve")->isVisible());
        click(f, 8);
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join('|')));
        QCOMPARE(buttons(f), QString("1111111001"));
        QVERIFY(!w(f, "Frm_Dados")->isEnabled());

        std::string want = Funcion().bytes();
        // Overwrites in place with the text's own length, so the expected record keeps its size.
        // Each text must therefore be padded to its field's full width.
        auto put = [&](std::size_t at, const std::string& s) { want.replace(at, s.size(), s); };
        put(0, "000121");
        // 13 bytes of name and 32 blanks make the 45 of the field; É counts as one byte here.
        put(6, std::string("JOS\xC9 DA SILVA") + std::string(32, ' '));
        put(51, "000121");
        put(57, std::string("Z\xC9") + std::string(13, ' '));
        put(72, "11144477735");
        put(83, "12345678901234567");
        put(100, "01032010");
        put(108, "31122011");
        // Seven digits in hundredths: 1.500,00 becomes 0150000, and 12,34 below becomes 0001234.
        put(116, "0150000");
        put(123, "9999999");
        put(130, "0001234");
        put(137, "02");
        put(139, "PEDREIRO" + std::string(12, ' '));
        put(159, "20");
        put(161, "00");
        put(163, "3");
        put(164, "01");
        put(166, "0001234");
        put(173, "9876543");
        put(180, "7");
        // Template 1, then code 45 in row 2 of the advance list.
        put(181, "001000000010000" "011000000000800" "013000000000150" "015000000000000" "017000000000000"
                 "019000000000600");
        // A slot is 3 digits of code, 7 of value and 5 of percentage, 15 in all, and a list has 20
        // slots, so the four lists begin at 181, 481, 781 and 1081. "045000010000050" is code 45
        // with 1,00 and 0,50: the typed values, not the defaults of the code.
        put(481, "003000000004000" "045000010000050");
        put(781, "007000000010000" "011000000000800" "013000000000150");
        put(1081, "009000000005000");
        put(1381, "OBS" + std::string(47, ' '));
        const std::optional<Funcion> got = stored(121);
        QVERIFY(got.has_value());
        QCOMPARE(got->bytes().size(), want.size());
        // Compared byte by byte so that a failure names the offset, which leads straight to the
        // field.
        for (std::size_t i = 0; i < want.size(); ++i)
            if (got->bytes()[i] != want[i])
                QFAIL(qPrintable(QStringLiteral("byte %1 differs").arg(i)));
        // Cancelar is off now: the saved employee stays.
        QCOMPARE(stored(121)->nomefun().substr(0, 4), std::string("JOS\xC9"));
    }

    void the_input_checks_come_in_order_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // This row gets a bad CPF as well, added by the test itself. The name must be refused
        // first and alone.
        QTest::newRow("name blank, CPF bad too") << "Ed_NOMEFUN" << "" << u("Nome inválido !!!") << "Ed_NOMEFUN";
        QTest::newRow("CPF") << "Ed_NUMECPF" << "111.444.777 36" << u("C.P.F. inválido") << "Ed_NUMECPF";
        QTest::newRow("group above") << "Ed_NRGRUPO" << "5" << u("Grupo não pode ser maior que 3 !!!") << "Ed_NRGRUPO";
        QTest::newRow("group 0") << "Ed_NRGRUPO" << "0" << u("Grupo inválido !!!") << "Ed_NRGRUPO";
        QTest::newRow("admission empty") << "Ed_DATADMI" << "" << u("Data de admissão inválida !!!") << "Ed_DATADMI";
        QTest::newRow("admission 30/02") << "Ed_DATADMI" << "30/02/2010" << u("Data de admissão inválida !!!")
                                         << "Ed_DATADMI";
        QTest::newRow("dismissal 31/04") << "Ed_DATDEMI" << "31/04/2010" << u("Data de demissão inválida !!!")
                                         << "Ed_DATDEMI";
        // fill_valid sets the admission to 01/03/2010, so this is a real date that is one day too
        // early.
        QTest::newRow("dismissal before admission") << "Ed_DATDEMI" << "28/02/2010"
                                                    << u("Data de demissão inválida !!!") << "Ed_DATDEMI";
        QTest::newRow("no salary nor GRT") << "Ed_VALOSAL" << "" << u("É necessário valor em Salário ou GRT !!!")
                                           << "Ed_VALOSAL";
    }

    // Each row spoils one field of an otherwise valid entry, so the message can come from that
    // field's check alone.
    void the_input_checks_come_in_order()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        Boxes boxes;
        QDialog* f = open({employee(120, "ANA")});
        click(f, 1);
        ed(f, "Ed_CODIFUN")->SetText("121");
        control<QPushButton>(f, "Bt_KEY")->click();
        fill_valid(f);
        // A cash amount is present in each row. In the salary row it shows that this amount does
        // not stand in for the salary or the GRT.
        ed(f, "Ed_VALOCXA")->SetText("10,00");
        if (field == "Ed_NOMEFUN")
            ed(f, "Ed_NUMECPF")->SetText("111.444.777 36");  // only the first refusal speaks
        ed(f, qPrintable(field))->SetText(value);
        click(f, 8);
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(boxes.shown.back().style, 48);
        QCOMPARE(focused(), focus);
        // Still editing, nothing stored, the reservation kept.
        QCOMPARE(buttons(f), QString("0000000110"));
        // A refused save must not rewrite the record: it is still a bare reservation, and a cancel
        // can still withdraw it.
        QVERIFY(stored(121)->is_reservation());
    }

    // The accepted neighbours of the refusals above: group 3 against 5, the admission day itself
    // against the day before, 29/02 in a leap year against 30/02.
    void the_boundaries_the_checks_accept_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("CPF 0") << "Ed_NUMECPF" << "";
        QTest::newRow("highest group") << "Ed_NRGRUPO" << "3";
        QTest::newRow("29/02 of a leap year") << "Ed_DATADMI" << "29/02/2012";
        QTest::newRow("dismissal the admission day") << "Ed_DATDEMI" << "01/03/2010";
        QTest::newRow("GRT only") << "Ed_VALOGRT" << "0,01";
    }

    void the_boundaries_the_checks_accept()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        Boxes boxes;
        QDialog* f = open({employee(120, "ANA")});
        click(f, 1);
        ed(f, "Ed_CODIFUN")->SetText("121");
        control<QPushButton>(f, "Bt_KEY")->click();
        fill_valid(f);
        // Blanks the salary that fill_valid entered; otherwise the salary would satisfy the check
        // and the single centavo of GRT would prove nothing.
        if (field == "Ed_VALOGRT")
            ed(f, "Ed_VALOSAL")->SetText("");
        ed(f, qPrintable(field))->SetText(value);
        click(f, 8);
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join('|')));
        QVERIFY(!stored(121)->is_reservation());
    }

    // Alterar reads the record again under a hold instead of editing the copy on the screen.
    // Without the second reading the save would put the old name back over the one stored at the
    // other station.
    void alterar_holds_the_employee_and_shows_it_as_stored()
    {
        Boxes boxes;
        QDialog* f = open({employee(7, "ANA")});
        Other other;
        // Saved at another station after it was shown here.
        QCOMPARE(other.say("name 7 ANA MARIA"), std::string("00"));
        click(f, 2);
        QCOMPARE(buttons(f), QString("0000000110"));
        QVERIFY(w(f, "Frm_Dados")->isEnabled());
        QVERIFY(!w(f, "Frm_KEY")->isEnabled());
        QVERIFY(!w(f, "Frm_SUGEVE")->isVisible());
        QCOMPARE(ed(f, "Ed_NOMEFUN")->text().trimmed(), QString("ANA MARIA"));
        QCOMPARE(focused(), QString("Ed_NOMEFUN"));
        // "99" shows the form's own hold on the employee. The same command succeeds after the save
        // and after the cancel below.
        QCOMPARE(other.say("hold 7"), std::string("99"));
        ed(f, "Ed_NOCARGO")->SetText("GERENTE");
        // The name shows without the field's trailing blanks, so typing goes on after it.
        QCOMPARE(ed(f, "Ed_NOMEFUN")->text(), QString("ANA MARIA"));
        // Puts the cursor at the end without selecting, so the typed text is added to the name and
        // does not replace it.
        ed(f, "Ed_NOMEFUN")->end(false);
        type_text(ed(f, "Ed_NOMEFUN"), u(" JOÃO"));
        click(f, 8);
        QVERIFY(boxes.shown.empty());
        // The 14 letters and one padding blank; Ã is the single byte C3 in the record.
        QCOMPARE(stored(7)->nomefun().substr(0, 15), std::string("ANA MARIA JO\xC3O "));
        QCOMPARE(stored(7)->nocargo().substr(0, 7), std::string("GERENTE"));
        QCOMPARE(other.say("hold 7"), std::string("00"));  // released by the save
        QCOMPARE(other.say("release"), std::string("00"));

        // Alterar and Cancelar: nothing stored, the lock given back.
        click(f, 2);
        // Changes a plain field and a standing code, since the cancel has to bring back both from
        // the stored record.
        ed(f, "Ed_NOMEFUN")->SetText("OUTRA");
        menu(f, "Lv_SAL", 1, "Menu_Alterar");
        confirm_line(f, 11);
        click(f, 9);
        QCOMPARE(ed(f, "Ed_NOMEFUN")->text(), u("ANA MARIA JOÃO"));
        QCOMPARE(lv(f, "Lv_SAL")->ListItemText(1, 1), QString("0"));
        QCOMPARE(stored(7)->slot_codieve(1, 1), 0);
        QCOMPARE(other.say("hold 7"), std::string("00"));
    }

    // The last check matters most: the refused edit must not write the deleted employee back.
    void alterar_refuses_an_employee_deleted_elsewhere()
    {
        Boxes boxes;
        QDialog* f = open({employee(7, "ANA")});
        Other other;
        QCOMPARE(other.say("delete 7"), std::string("00"));
        click(f, 2);
        QCOMPARE(boxes.texts(), QStringList{u("Funcionário excluído em outra estação !!!")});
        QCOMPARE(buttons(f), QString("1111111001"));
        QVERIFY(!w(f, "Frm_Dados")->isEnabled());
        QVERIFY(!stored(7).has_value());
    }

    // The answer No gives up the edit, and the form is back in browse with its fields shut.
    void alterar_asks_while_another_station_edits()
    {
        Boxes boxes({kNo});
        QDialog* f = open({employee(7, "ANA")});
        Other other;
        QCOMPARE(other.say("hold 7"), std::string("00"));
        click(f, 2);
        QCOMPARE(boxes.last_text(), u("Registro sendo acessado. Tenta novamente ?"));
        QCOMPARE(buttons(f), QString("1111111001"));
        // The popup stays shut: no record is held although the button word is "Alterar".
        right_click(f, "Lv_SAL", 1);
        QVERIFY(!menu_up(f));
    }

    void alterar_on_an_empty_form_does_nothing()
    {
        Boxes boxes;
        QDialog* f = open({});
        click(f, 2);
        QCOMPARE(buttons(f), QString("1111111001"));
        right_click(f, "Lv_SAL", 0);
        QVERIFY(!menu_up(f));
        QVERIFY(boxes.shown.empty());
    }

    // The reservation disappears while the data is being typed, so the rewrite finds no record and
    // answers 23. The form stays in the edit with the entries intact, and does not create the
    // record anew.
    void a_failed_rewrite_keeps_the_edit()
    {
        Boxes boxes;
        QDialog* f = open({employee(120, "ANA")});
        click(f, 1);
        ed(f, "Ed_CODIFUN")->SetText("121");
        control<QPushButton>(f, "Bt_KEY")->click();
        fill_valid(f);
        Other other;
        QCOMPARE(other.say("delete 121"), std::string("00"));  // the nameless record removed there
        click(f, 8);
        QCOMPARE(boxes.texts(), QStringList{u("Erro 23 gravação FUNCION.NVX")});
        QCOMPARE(boxes.shown.back().style, 16);
        QCOMPARE(buttons(f), QString("0000000110"));
        QVERIFY(w(f, "Frm_Dados")->isEnabled());
        QCOMPARE(ed(f, "Ed_NOMEFUN")->text(), u("JOSÉ DA SILVA"));
        QVERIFY(!stored(121).has_value());
    }

    void delete_is_refused_while_payslips_exist()
    {
        Boxes boxes;
        // 8 has no payslip, but a search from its first possible key lands on the one of 9. The
        // form has to compare the employee code before it refuses.
        QDialog* f = open({employee(7, "ANA"), employee(8, "BETO")}, {payslip(7, 20100301, 6), payslip(9, 20100101, 1)});
        click(f, 3);
        QCOMPARE(boxes.texts(), QStringList{u("Existem recibos do funcionário. Impossível excluir !!!")});
        QCOMPARE(boxes.shown.back().style, 16);
        QVERIFY(stored(7).has_value());
        // 8 has none, though 9 after it has: asked with No as the default; No keeps it.
        click(f, 5);
        boxes.shown.clear();
        // A second set of boxes with its own answer; the texts after this click are read from it.
        Boxes no({kNo});
        click(f, 3);
        QCOMPARE(no.texts(), QStringList{u("Exclui Funcionário ?")});
        QCOMPARE(no.shown.back().style, 292);
        QVERIFY(stored(8).has_value());
        QCOMPARE(code_shown(f), QString("8"));
    }

    void delete_takes_the_unposted_payslips_with_the_employee_data()
    {
        QTest::addColumn<QList<Recibos>>("payslips");  // 7's, besides 8's posted one
        QTest::addColumn<bool>("posting");             // another station's posting takes one meanwhile
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QStringList>("told");
        const QString refused = u("Existem recibos do funcionário. Impossível excluir !!!");
        const QString asked = u("Exclui Funcionário ?");
        QTest::newRow("only unposted ones")
            << QList<Recibos>{unposted(payslip(7, 20100301, 6)), unposted(payslip(7, 20100401, 1))} << false << true
            << QStringList{asked};
        QTest::newRow("a posted one among them")
            << QList<Recibos>{unposted(payslip(7, 20100301, 6)), payslip(7, 20100401, 1)} << false << false
            << QStringList{refused};
        QTest::newRow("a posting under way takes one while the clerk is asked")
            << QList<Recibos>{unposted(payslip(7, 20100301, 6)), unposted(payslip(7, 20100401, 1))} << true << false
            << QStringList{asked, refused};
    }
    // A payslip a posting left unposted is no payslip of the employee's: Excluir takes it with the
    // employee. A posted one keeps the employee, and so does one another station holds (a posting
    // under way), never waited for: that posting waits for the employee the delete holds.
    void delete_takes_the_unposted_payslips_with_the_employee()
    {
        QFETCH(QList<Recibos>, payslips);
        QFETCH(bool, posting);
        QFETCH(bool, deleted);
        QFETCH(QStringList, told);
        // The payslip of 8 is present in each case. It must survive the delete of 7, so the
        // removal has to stop where the codes of 7 end.
        std::vector<Recibos> all(payslips.begin(), payslips.end());
        all.push_back(payslip(8, 20100301, 6));
        Boxes boxes;
        QDialog* f = open({employee(7, "ANA"), employee(8, "BETO")}, all);
        QCOMPARE(code_shown(f), QString("7"));
        // Taken before the click, so a refused delete can be checked for having removed nothing.
        const QStringList before = payslip_keys();
        Other other;
        if (posting) {
            // The hold starts while the question is up, after the first look at the payslips has
            // passed. It catches a delete that relies on that look and does not check again.
            boxes.on_box = [&](const Box& box) {
                if (box.text.startsWith(u("Exclui Funcionário")))
                    QCOMPARE(other.say("holdslip 7 20100401 1"), std::string("00"));
            };
        }
        // Expected never to fire. If the form did wait for the held payslip, Esc would end the
        // wait and the test would fail at seen() instead of hanging.
        WhenShown wait(w(f, "Frm_Bloq"), [&] { QTest::keyClick(f, Qt::Key_Escape); });
        click(f, 3);
        // The "00" also tells that the hold was really in place when the delete ran; the rows
        // without a posting have nothing to release.
        const std::string released = posting ? other.say("release") : "00";
        QCOMPARE(released, std::string("00"));
        QCOMPARE(boxes.texts(), told);
        QVERIFY(!wait.seen());
        QCOMPARE(stored(7).has_value(), !deleted);
        // All or nothing: in the refused rows the free unposted payslip must still be there too,
        // even though it comes before the one that stopped the delete.
        QCOMPARE(payslip_keys(), deleted ? QStringList{QString::fromStdString(payslip(8, 20100301, 6).key())} : before);
        QCOMPARE(code_shown(f), QString(deleted ? "8" : "7"));
        QCOMPARE(buttons(f), QString("1111111001"));
    }

    // Moves to the last employee first, so that the shown record, the lowest one and the first one
    // in the file cannot be mistaken for each other.
    void delete_removes_the_one_on_display_and_shows_the_lowest()
    {
        Boxes boxes({kYes, kYes});
        QDialog* f = open({employee(3, "ANA"), employee(7, "BETO"), employee(12, "CARLA")});
        click(f, 5);
        click(f, 5);
        click(f, 3);
        QCOMPARE(boxes.texts(), QStringList{u("Exclui Funcionário ?")});
        QVERIFY(!stored(12).has_value());
        QVERIFY(stored(3).has_value() && stored(7).has_value());
        QCOMPARE(code_shown(f), QString("3"));
        QCOMPARE(buttons(f), QString("1111111001"));
        // The only one left after another delete elsewhere: the form ends cleared.
        Other other;
        // 7 goes without the form knowing. After 3 is deleted there is no lowest employee left to
        // show, so the form must end blank and not on a remembered 7.
        QCOMPARE(other.say("delete 7"), std::string("00"));
        click(f, 3);
        QVERIFY(!stored(3).has_value());
        QCOMPARE(code_shown(f), QString());
        QCOMPARE(boxes.shown.size(), std::size_t(2));
    }

    void delete_of_an_employee_held_or_gone_is_told()
    {
        Boxes boxes;
        QDialog* f = open({employee(3, "ANA"), employee(7, "BETO")});
        Other other;
        // The delete goes by the key on display. With 3 gone it answers 23, and the form must not
        // fall through to 7, the next record in the file.
        QCOMPARE(other.say("delete 3"), std::string("00"));
        click(f, 3);  // the one on display has gone: never another one
        QCOMPARE(boxes.texts().last(), u("Erro 23 exclusão FUNCION.NVX"));
        QVERIFY(stored(7).has_value());
        QCOMPARE(code_shown(f), QString("3"));
        // Held at another station: the retry question, No gives up.
        click(f, 5);
        QCOMPARE(other.say("hold 7"), std::string("00"));
        // Yes to the delete, then No to the retry: the hold is met after the clerk has agreed, and
        // giving up there leaves the employee stored.
        Boxes no({kYes, kNo});
        click(f, 3);
        QCOMPARE(no.texts(), (QStringList{u("Exclui Funcionário ?"), u("Registro sendo acessado. Tenta novamente ?")}));
        QCOMPARE(other.say("release"), std::string("00"));
        QVERIFY(stored(7).has_value());
    }

    void delete_is_refused_when_the_payslips_cannot_be_read()
    {
        Boxes boxes;
        QDialog* f = open({employee(7, "ANA")}, {payslip(7, 20100301, 2)});
        // Done after the form has opened, so the damage is met by the delete's own search. If the
        // payslips cannot be read, their absence is not proved, and the form refuses without
        // asking.
        damage_record("RECIBOS.NVX", "short");
        click(f, 3);
        QCOMPARE(boxes.texts(), QStringList{QString("Arquivo RECIBOS Danificado !!! Erro.: 30")});
        QCOMPARE(boxes.shown.back().style, 16);
        QVERIFY(stored(7).has_value());
        QCOMPARE(code_shown(f), QString("7"));
    }

    // The look at the payslips before the question does wait for a held one, showing Frm_Bloq
    // meanwhile. This differs from the delete after the answer, which does not wait.
    void delete_waits_for_a_held_payslip()
    {
        Boxes boxes;
        QDialog* f = open({employee(7, "ANA")}, {payslip(7, 20100301, 2)});
        Other other;
        QCOMPARE(other.say("holdslip 7 20100301 2"), std::string("00"));
        // Lets the payslip go as soon as the wait shows. The search then reads it, finds it posted
        // and refuses.
        WhenShown wait(w(f, "Frm_Bloq"), [&] { QCOMPARE(other.say("release"), std::string("00")); });
        click(f, 3);
        QVERIFY(wait.seen());  // the delete waited for the payslip to be let go
        QCOMPARE(boxes.texts(), QStringList{u("Existem recibos do funcionário. Impossível excluir !!!")});
        QVERIFY(!w(f, "Frm_Bloq")->isVisible());
        QVERIFY(stored(7).has_value());
    }

    void esc_during_the_payslip_wait_deletes_nothing()
    {
        Boxes boxes;
        // The held payslip belongs to 8, yet deleting 7 still meets it: the search from the keys
        // of 7 reaches that record and cannot tell whose it is without reading it.
        QDialog* f = open({employee(7, "ANA")}, {payslip(8, 20100301, 2)});
        Other other;
        QCOMPARE(other.say("holdslip 8 20100301 2"), std::string("00"));
        WhenShown wait(w(f, "Frm_Bloq"), [&] { QTest::keyClick(f, Qt::Key_Escape); });
        click(f, 3);
        QVERIFY(wait.seen());
        QVERIFY(boxes.shown.empty());  // no question: the check was not made
        QVERIFY(!w(f, "Frm_Bloq")->isVisible());
        // Esc would normally close a dialog. During the wait it must end the wait alone.
        QVERIFY(f->isVisible());
        QCOMPARE(other.say("release"), std::string("00"));
        QVERIFY(stored(7).has_value());
        QCOMPARE(buttons(f), QString("1111111001"));
    }

    // The popup depends on a record being held for editing, so it stays shut in browse and while
    // an add has no code yet.
    void the_popup_opens_only_while_a_record_is_edited()
    {
        Boxes boxes;
        QDialog* f = open({employee(7, "ANA")});
        right_click(f, "Lv_SAL", 1);
        QVERIFY(!menu_up(f));
        click(f, 1);  // waiting for a code: nothing held yet
        right_click(f, "Lv_SAL", 0);
        QVERIFY(!menu_up(f));
        click(f, 9);
        click(f, 2);
        for (const char* l : {"Lv_SAL", "Lv_ADI", "Lv_13O", "Lv_A13"}) {
            // The comparison gives 0 or 1, used as the page number: the first two lists are on
            // page 0, the two for the 13th salary on page 1. A list on a hidden page could not be
            // clicked.
            control<QTabWidget>(f, "Pst_ORELHAS")->setCurrentIndex(QString(l) == "Lv_13O" || QString(l) == "Lv_A13");
            QTest::mouseRelease(lv(f, l)->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
            QVERIFY(!menu_up(f));
            right_click(f, l, 1);
            QVERIFY(menu_up(f));
            control<QMenu>(f, "MenuFuncoes")->hide();
        }
        // The title follows the list clicked last, which is Lv_A13 when the loop ends.
        QCOMPARE(control<QGroupBox>(f, "Frm_QUAL")->title(), u("ADIANTAMENTO 13º"));
        // After a refused Salvar the word is "Salvar": no menu.
        ed(f, "Ed_NOMEFUN")->SetText("");
        click(f, 8);
        right_click(f, "Lv_SAL", 1);
        QVERIFY(!menu_up(f));
    }

    // Goes through the line editor's rules in one edit: codes refused, defaults filled in, no gaps
    // between rows, and a code used once within a list but free in another.
    void a_standing_code_is_added_changed_and_refused()
    {
        Boxes boxes;
        Funcion e = employee(7, "ANA");
        e.set_slot_codieve(Funcion::kEveSal, 1, 11);
        e.set_slot_codieve(Funcion::kEveSal, 2, 13);
        e.set_slot_valfixo(Funcion::kEveSal, 2, 1000);
        QDialog* f = open({e});
        click(f, 2);
        // Rows 1 and 2 are filled, so row 3 is the first free one and an addition is allowed
        // there.
        menu(f, "Lv_SAL", 3, "Menu_Alterar");
        QVERIFY(w(f, "Frm_LinhaEve")->isVisible());
        QVERIFY(!w(f, "Pst_ORELHAS")->isEnabled());
        QVERIFY(!w(f, "Frm_Dados")->isEnabled());
        // The whole toolbar is off while the line editor is up, even Salvar and Cancelar, so an
        // unfinished line must be confirmed or left first.
        QCOMPARE(buttons(f), QString("0000000000"));
        QCOMPARE(control<QGroupBox>(f, "Frm_QUAL")->title(), u("SALÁRIO"));
        QCOMPARE(ed(f, "Ed_CODIEVE")->text(), QString("000"));

        // Codes 0, 5 and 6 are refused as invalid, 40 has no description, 151 is past the last row
        // of the table, and 11 already stands in row 1 of this list.
        const struct {
            int code;
            const char* text;
        } refusals[] = {{0, "Evento inválido !!!"},        {5, "Evento inválido !!!"},
                        {6, "Evento inválido !!!"},        {40, "Evento sem descrição !!!"},
                        {151, "Evento sem descrição !!!"}, {11, "Evento já existente !!!"}};
        for (const auto& r : refusals) {
            boxes.shown.clear();
            // A refused code may leave its defaults in the fields, and values already there win
            // over those of the next code. They are emptied so that each case starts alike.
            ed(f, "Ed_VALFIXO")->SetText("");
            ed(f, "Ed_PERFIXO")->SetText("");
            ds_clear(f);
            confirm_line(f, r.code);
            QCOMPARE(boxes.texts(), QStringList{u(r.text)});
            QCOMPARE(boxes.shown.back().style, 48);
            QCOMPARE(focused(), QString("Ed_CODIEVE"));
            QVERIFY(w(f, "Frm_LinhaEve")->isVisible());
        }
        QCOMPARE(stored_slot(f, "Lv_SAL", 3), QString("0"));
        // Code 45 takes its defaults on leaving the code field.
        boxes.shown.clear();
        ed(f, "Ed_VALFIXO")->SetText("");
        ed(f, "Ed_PERFIXO")->SetText("");
        confirm_line(f, 45);
        QVERIFY(boxes.shown.empty());
        QVERIFY(!w(f, "Frm_LinhaEve")->isVisible());
        QCOMPARE(buttons(f), QString("0000000110"));
        QVERIFY(w(f, "Pst_ORELHAS")->isEnabled());
        QCOMPARE(lv(f, "Lv_SAL")->ListItemText(3, 1), QString("45"));
        QCOMPARE(lv(f, "Lv_SAL")->ListItemText(3, 2).trimmed(), QString("PREMIO"));
        QCOMPARE(lv(f, "Lv_SAL")->ListItemText(3, 3), QString("   123,45"));
        QCOMPARE(lv(f, "Lv_SAL")->ListItemText(3, 4), QString("  2,50"));

        // A gap is refused whatever the code.
        menu(f, "Lv_SAL", 5, "Menu_Alterar");
        boxes.shown.clear();
        // Row 4 is empty, so row 5 would leave a gap. Code 0 would be refused as invalid too; the
        // gap message shows that the sequence is checked first.
        confirm_line(f, 0);
        QCOMPARE(boxes.texts(), QStringList{u("É necessário incluir eventos na sequência !!!")});
        control<QPushButton>(f, "Bt_Excitem")->click();
        QVERIFY(!w(f, "Frm_LinhaEve")->isVisible());
        QCOMPARE(buttons(f), QString("0000000110"));

        // Row 2 keeps its code and its value, its percentage changed; a code typed over a
        // filled row keeps the row's value.
        menu(f, "Lv_SAL", 2, "Menu_Alterar");
        QCOMPARE(ed(f, "Ed_CODIEVE")->text(), QString("013"));
        QCOMPARE(ed(f, "Ed_VALFIXO")->text().trimmed(), QString("10,00"));
        // Code 20 has a default value of 50,00, but the row already holds 10,00 and keeps it; just
        // the percentage is given anew.
        confirm_line(f, 20, {}, "7,00");
        QCOMPARE(lv(f, "Lv_SAL")->ListItemText(2, 1), QString("20"));
        QCOMPARE(lv(f, "Lv_SAL")->ListItemText(2, 3).trimmed(), QString("10,00"));
        // The same code in another group is allowed.
        control<QTabWidget>(f, "Pst_ORELHAS")->setCurrentIndex(1);
        menu(f, "Lv_13O", 1, "Menu_Alterar");
        confirm_line(f, 11);
        QCOMPARE(lv(f, "Lv_13O")->ListItemText(1, 1), QString("11"));
        // The largest value and percentage, shown whole.
        control<QTabWidget>(f, "Pst_ORELHAS")->setCurrentIndex(0);
        menu(f, "Lv_SAL", 4, "Menu_Alterar");
        // The largest amounts that fit the slot, 9999999 and 99999 in hundredths, under the last
        // code of the table.
        confirm_line(f, 150, "99.999,99", "999,99");
        QCOMPARE(lv(f, "Lv_SAL")->ListItemText(4, 3), QString("99.999,99"));
        QCOMPARE(lv(f, "Lv_SAL")->ListItemText(4, 4), QString("999,99"));

        click(f, 8);
        const Funcion s = *stored(7);
        // Four slots of 15 digits. Row 1 was never opened and keeps its zero percentage, although
        // the table gives 8,00 for code 11; defaults come in through the editor and not at the
        // save.
        QCOMPARE(s.bytes().substr(181, 60),
                 std::string("011000000000000" "020000100000700" "045001234500250" "150999999999999"));
        QCOMPARE(s.bytes().substr(781, 15), std::string("011000000000800"));
    }

    // With no row selected both menu entries do nothing, and Excluir does not even ask. The save
    // at the end must then store the record unchanged, byte for byte.
    void no_row_chosen_opens_no_editor()
    {
        Boxes boxes;
        QDialog* f = open({employee(7, "ANA")});
        click(f, 2);
        menu(f, "Lv_SAL", 0, "Menu_Alterar");
        QVERIFY(!w(f, "Frm_LinhaEve")->isVisible());
        QCOMPARE(buttons(f), QString("0000000110"));
        menu(f, "Lv_SAL", 0, "Menu_Excluir");
        QVERIFY(boxes.shown.empty());
        click(f, 8);
        QCOMPARE(stored(7)->bytes(), employee(7, "ANA").bytes());
    }

    void a_code_above_150_in_a_slot_shows_no_description()
    {
        Boxes boxes;
        Funcion e = employee(7, "ANA");
        // The three digits of a slot can hold more than the 150 rows of the table. 999 and 151,
        // the first one past the end, must show without looking for a description there.
        e.set_slot_codieve(Funcion::kEveSal, 1, 999);
        e.set_slot_codieve(Funcion::kEveSal, 2, 151);
        QDialog* f = open({e});
        QCOMPARE(lv(f, "Lv_SAL")->ListItemText(1, 1), QString("999"));
        QCOMPARE(lv(f, "Lv_SAL")->ListItemText(1, 2), QString());
        QCOMPARE(lv(f, "Lv_SAL")->ListItemText(2, 2), QString());
        click(f, 2);
        menu(f, "Lv_SAL", 3, "Menu_Alterar");
        ed(f, "Ed_CODIEVE")->setFocus();
        // The same limit in the editor: leaving the field with 999 fills in neither a description
        // nor defaults.
        ed(f, "Ed_CODIEVE")->SetText("999");
        ed(f, "Ed_VALFIXO")->setFocus();
        QCOMPARE(ed(f, "Ds_DESCEVE")->text(), QString());
        QCOMPARE(ed(f, "Ed_VALFIXO")->text().trimmed(), QString("0,00"));
        QVERIFY(boxes.shown.empty());
    }

    void the_pay_code_lookup_fills_the_editor()
    {
        Boxes boxes;
        QDialog* f = open({employee(7, "ANA")});
        click(f, 2);
        menu(f, "Lv_ADI", 1, "Menu_Alterar");
        ed(f, "Ed_VALFIXO")->SetText("1,00");
        Opener opener;
        // Closing the lookup without a pick keeps the typed 1,00 and returns the focus to the
        // code.
        opener.pick = 0;
        control<QPushButton>(f, "Bt_PesqRam")->click();
        QCOMPARE(opener.asked.back(), std::string("99-Pes_Eventos|999999-Lookups.DLL"));
        QCOMPARE(ed(f, "Ed_VALFIXO")->text().trimmed(), QString("1,00"));
        QCOMPARE(focused(), QString("Ed_CODIEVE"));
        // A pick overwrites what stands in the fields: 1,00 becomes 123,45. Typing the code by
        // hand would have kept the 1,00.
        opener.pick = 45;
        control<QPushButton>(f, "Bt_PesqRam")->click();
        QCOMPARE(ed(f, "Ed_CODIEVE")->text(), QString("045"));
        QCOMPARE(ed(f, "Ds_DESCEVE")->text().trimmed(), QString("PREMIO"));
        QCOMPARE(ed(f, "Ed_VALFIXO")->text().trimmed(), QString("123,45"));
        QCOMPARE(ed(f, "Ed_PERFIXO")->text().trimmed(), QString("2,50"));
        control<QPushButton>(f, "Bt_Confirma")->click();
        QCOMPARE(lv(f, "Lv_ADI")->ListItemText(1, 1), QString("45"));
    }

    void a_standing_code_is_removed()
    {
        Funcion e = employee(7, "ANA");
        // Codes 11 to 15 in both lists, with the row number as the value in the salary list, so
        // each stored slot tells which row it came from.
        for (int i = 1; i <= 5; ++i) {
            e.set_slot_codieve(Funcion::kEveSal, i, 10 + i);
            e.set_slot_valfixo(Funcion::kEveSal, i, i);
            e.set_slot_codieve(Funcion::kEveAdi, i, 10 + i);
        }
        Boxes boxes({kNo, kYes, kYes});
        QDialog* f = open({e});
        click(f, 2);
        // A selection in another list, made on purpose. The removal must use the list that was
        // right-clicked, or code 11 of the advances would go instead.
        lv(f, "Lv_ADI")->SetSelectedIndex(1);
        menu(f, "Lv_SAL", 3, "Menu_Excluir");  // No
        QCOMPARE(boxes.texts(), QStringList{QString("Deseja realmente excluir evento ?")});
        QCOMPARE(boxes.shown.back().style, 292);
        QCOMPARE(lv(f, "Lv_SAL")->ListCount(), 20);
        menu(f, "Lv_SAL", 3, "Menu_Excluir");  // Yes
        // The removed row leaves the screen and the ones below move up, so row n still stands for
        // slot n. The list is one shorter, because no blank row is added at its end.
        QCOMPARE(lv(f, "Lv_SAL")->ListCount(), 19);
        QStringList codes;
        for (int r = 1; r <= 5; ++r)
            codes << lv(f, "Lv_SAL")->ListItemText(r, 1);
        QCOMPARE(codes, (QStringList{"11", "12", "14", "15", "0"}));
        // Several removals in a row: the rows still name the slots.
        menu(f, "Lv_SAL", 3, "Menu_Excluir");
        QCOMPARE(lv(f, "Lv_SAL")->ListItemText(3, 1), QString("15"));
        click(f, 8);
        const Funcion s = *stored(7);
        // After 13 and then 14 are gone, 15 stands in slot 3 with its own value of 5, and slot 4
        // is cleared so that no second copy of 15 remains.
        QCOMPARE(s.bytes().substr(181, 60),
                 std::string("011000000100000" "012000000200000" "015000000500000" "000000000000000"));
        QCOMPARE(s.slot_codieve(Funcion::kEveAdi, 3), 13);  // the other list's selection is not used
    }

    void templates_fill_the_lists_of_a_new_employee()
    {
        Boxes boxes;
        QDialog* f = open({employee(120, "ANA")});
        click(f, 1);
        ed(f, "Ed_CODIFUN")->SetText("121");
        control<QPushButton>(f, "Bt_KEY")->click();
        // A line entered by hand before the template; it must be gone afterwards, since a template
        // replaces the lists instead of adding to them.
        menu(f, "Lv_ADI", 1, "Menu_Alterar");
        confirm_line(f, 20);
        control<QTabWidget>(f, "Pst_ORELHAS")->setCurrentIndex(1);
        control<QPushButton>(f, "CmCommand3")->click();
        // Gives "code/percentage" for the first n rows. The tests ask for one row more than the
        // template fills, and its "0/0,00" shows that nothing of the earlier content is left.
        auto codes = [&](const char* l, int n) {
            QStringList c;
            for (int r = 1; r <= n; ++r)
                c << lv(f, l)->ListItemText(r, 1) + "/" + lv(f, l)->ListItemText(r, 4).trimmed();
            return c;
        };
        QCOMPARE(control<QTabWidget>(f, "Pst_ORELHAS")->currentIndex(), 0);
        QCOMPARE(codes("Lv_SAL", 9), (QStringList{"1/100,00", "2/100,00", "11/8,00", "13/1,50", "15/0,00", "17/0,00",
                                                   "18/0,00", "19/6,00", "0/0,00"}));
        QCOMPARE(codes("Lv_ADI", 3), (QStringList{"3/40,00", "4/40,00", "0/0,00"}));
        // Template 1 fills 6 salary rows where template 3 filled 8, so row 7 has to be cleared.
        // Codes such as 15 have no description in this table and are still taken: templates do not
        // pass through the editor's refusals.
        control<QPushButton>(f, "CmCommand1")->click();
        QCOMPARE(codes("Lv_SAL", 7), (QStringList{"1/100,00", "11/8,00", "13/1,50", "15/0,00", "17/0,00", "19/6,00",
                                                   "0/0,00"}));
        QCOMPARE(codes("Lv_13O", 4), (QStringList{"7/100,00", "11/8,00", "13/1,50", "0/0,00"}));
        QCOMPARE(codes("Lv_A13", 2), (QStringList{"9/50,00", "0/0,00"}));
        control<QPushButton>(f, "CmCommand2")->click();
        QCOMPARE(codes("Lv_ADI", 2), (QStringList{"4/40,00", "0/0,00"}));
        QVERIFY(boxes.shown.empty());
        // Cancelar: nothing of it is stored.
        click(f, 9);
        QVERIFY(!stored(121).has_value());
    }

    void no_at_the_pay_code_question_leaves_nothing_to_edit()
    {
        Boxes boxes({kNo});
        ParametRec settings;
        write_settings(settings);
        write_pay_codes(pay_codes());
        write_records(std::vector<Funcion>{employee(7, "ANA")});
        write_records(std::vector<Recibos>{});
        // Held before the form opens, so the question comes up during the opening itself.
        Holder holder("EVENTOS.NVX");
        QVERIFY(holder.held());
        form_.reset(open_form(kLib, kForm));
        QDialog* f = form_.get();
        QCOMPARE(boxes.texts(), QStringList{u("Registro sendo acessado. Tenta novamente ?")});
        // Without the pay codes no employee can be shown or edited, so just buttons 7 and 10 stay
        // on. The combo boxes are not filled either.
        QCOMPARE(buttons(f), QString("0000001001"));
        QVERIFY(!w(f, "Frm_KEY")->isEnabled());
        QVERIFY(!w(f, "Frm_Dados")->isEnabled());
        QCOMPARE(cb(f, "Cb_DEPARTA")->ListCount(), 0);
        QCOMPARE(code_shown(f), QString());
    }

    void a_missing_file_closes_the_form()
    {
        Boxes boxes;
        ParametRec settings;
        write_settings(settings);
        write_pay_codes(pay_codes());
        write_records(std::vector<Funcion>{});
        // Opened without waiting for the window to become active: it closes at once.
        form_.reset(create_form(kLib, kForm));
        form_->show();
        // Runs the opening step directly. The form finds no payslip file, tells it and hides
        // itself within this call.
        static_cast<Form*>(form_.get())->deliver_opened();
        QCOMPARE(boxes.texts(), QStringList{QString("Arquivo RECIBOS Inexistente !!!")});
        QVERIFY(!form_->isVisible());
    }

    void the_photo_is_the_bitmap_of_the_code()
    {
        Boxes boxes;
        folders::make_folder(folders::photo_folder());
        QImage img(8, 10, QImage::Format_RGB32);
        img.fill(Qt::red);
        // The file name is the code padded to six digits.
        QVERIFY(img.save(QString::fromStdString((folders::photo_folder() / "000042.bmp").string()), "BMP"));
        QDialog* f = open({employee(7, "ANA"), employee(42, "BETO")});
        auto* foto = control<QLabel>(f, "Img_FOTO");
        QVERIFY(foto->pixmap().isNull());  // 7 has none: the rest is shown all the same
        QCOMPARE(ed(f, "Ed_NOMEFUN")->text().trimmed(), QString("ANA"));
        click(f, 5);
        QCOMPARE(foto->pixmap().size(), QSize(8, 10));
        click(f, 4);
        // Going back to 7 must take the picture of 42 away; leaving the label alone when there is
        // no file would show the wrong person.
        QVERIFY(foto->pixmap().isNull());
        QVERIFY(boxes.shown.empty());
    }

    // A pipe or a link out of the photo folder as an employee's photo: the form neither waits on
    // the pipe nor shows the linked picture; a plain photo after them still shows.
    void the_photo_is_only_a_plain_file_of_the_photo_folder()
    {
        Boxes boxes;
        QImage img(8, 10, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(QString::fromStdString((root_->path() / "outside.bmp").string()), "BMP"));
        link_photo(42, root_->path() / "outside.bmp");
        folders::make_folder(folders::photo_folder());
        QVERIFY(img.save(QString::fromStdString((folders::photo_folder() / "000043.bmp").string()), "BMP"));
        // Made before the form opens, because 7 is the lowest code and its photo is looked for at
        // once. A form that opened the pipe for reading could wait there without end.
        PipePhoto pipe(7);
        QDialog* f = open({employee(7, "ANA"), employee(42, "BETO"), employee(43, "CARLA")});
        auto* foto = control<QLabel>(f, "Img_FOTO");
        QCOMPARE(ed(f, "Ed_NOMEFUN")->text().trimmed(), QString("ANA"));
        QVERIFY(foto->pixmap().isNull());
        click(f, 5);
        QCOMPARE(ed(f, "Ed_NOMEFUN")->text().trimmed(), QString("BETO"));
        QVERIFY(foto->pixmap().isNull());
        click(f, 5);
        QCOMPARE(foto->pixmap().size(), QSize(8, 10));
        click(f, 4);
        click(f, 4);
        QCOMPARE(ed(f, "Ed_NOMEFUN")->text().trimmed(), QString("ANA"));
        // Checked at the end, after 7 has been shown twice, at the opening and on the way back.
        QVERIFY(!pipe.was_read());
        QVERIFY(boxes.shown.empty());
    }

    void enter_moves_on_and_presses_the_key_button()
    {
        Boxes boxes;
        // focus_flag() belongs to Form, so the dialog is cast; the loader's forms are of that
        // type.
        auto* f = static_cast<Form*>(open({employee(7, "ANA")}));
        click(f, 1);
        ed(f, "Ed_CODIFUN")->SetText("8");
        QCOMPARE(f->focus_flag(), 'E');
        QTest::keyClick(ed(f, "Ed_CODIFUN"), Qt::Key_Return);
        // The first Enter just moves to the button, and the code is not reserved yet. The second
        // one presses the button, writes the record and goes on to the name. The flag reads 'E' on
        // the two entry fields and 'T' on the button.
        QCOMPARE(focused(), QString("Bt_KEY"));
        QCOMPARE(f->focus_flag(), 'T');
        QTest::keyClick(w(f, "Bt_KEY"), Qt::Key_Return);
        QVERIFY(stored(8).has_value());
        QCOMPARE(focused(), QString("Ed_NOMEFUN"));
        QCOMPARE(f->focus_flag(), 'E');
    }

    void pasted_control_characters_are_not_stored()
    {
        Boxes boxes;
        QDialog* f = open({employee(7, "ANA")});
        click(f, 2);  // Alterar
        struct Paste {
            const char* field;
            const char* typed;
            const char* clipboard;
        };
        // Each clipboard text has a control character at its start, its end or both. The Esc
        // literal is written in two parts because "\x1BA" would be read as a single escape.
        const Paste pastes[] = {
            {"Ed_NOMEFUN", "MARIA", "\tDA SILVA\r\n"},
            {"Ed_NOMECRA", "MARIA", "\x1B" "A"},
            {"Ed_NOCARGO", "PEDREIRA", "\nCHEFE\x7F"},
        };
        for (const Paste& p : pastes) {
            MaskedEdit* e = ed(f, p.field);
            e->setFocus();
            e->clear();
            // Typed and pasted through key events, so the text goes the way the user's input goes
            // and meets the field's own filter.
            type_text(e, u(p.typed));
            QApplication::clipboard()->setText(u(p.clipboard));
            QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        }
        click(f, 8);
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join('|')));
        const std::optional<Funcion> got = stored(7);
        QVERIFY(got.has_value());
        // The paste is refused as a whole: the letters "DA SILVA" are missing too, not just the
        // tab and the line end.
        QCOMPARE(got->nomefun(), "MARIA" + std::string(40, ' '));
        QCOMPARE(got->nomecra(), "MARIA" + std::string(10, ' '));
        QCOMPARE(got->nocargo(), "PEDREIRA" + std::string(12, ' '));
    }

private:
    // Empties the description left by the code tried before, so that a refusal is not judged with
    // an old text on display.
    static void ds_clear(QWidget* f) { ed(f, "Ds_DESCEVE")->SetText(QString()); }
    // Reads the code column of the list on the screen, not the file: it shows what the edit holds
    // before any save.
    static QString stored_slot(QWidget* f, const char* list, int row) { return lv(f, list)->ListItemText(row, 1); }
};

// Creates the QApplication that the controls need and runs the private slots as tests, each one
// with a "_data" partner once for each of its rows. The include after it is needed because the
// class with Q_OBJECT is defined in this source file.
QTEST_MAIN(EmployeeFormTests)
#include "employee_form_tests.moc"
