// 020100-PayslipEntry: opening, browsing, manual posting with the default lines of each type,
// the key and employee checks, the line editor, Salvar, Alterar, Cancelar and Excluir, driven by
// the controls' names, with a second station holding records.
#include "boxes.h"
#include "child_process.h"
#include "data_root.h"
#include "forms.h"
#include "hands.h"
#include "photos.h"
#include "station.h"

#include "zelta/batch_rules.h"
#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/llink.h"
#include "zelta/pay_code_defaults.h"
#include "zelta/payroll.h"
#include "zelta/print/payslip_print.h"
#include "zelta/print/print_file.h"
#include "zelta/records.h"
#include "zelta/shared_records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/form.h"
#include "zelta/ui/module_loader.h"

#include <QLabel>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>


using namespace zelta;
using namespace zelta::ui;
using zelta::testing::Boxes;
using zelta::testing::control;
using zelta::testing::Holder;

namespace {

// The library and the form name given to open_form, both by the tests and by the child process
// that is killed while posting.
const char* kLib = "020100-PayslipEntry.DLL";
const char* kForm = "020100-PayslipEntry";
QString utf8(const char* s) { return QString::fromUtf8(s); }

// ---------------------------------------------------------------- data

std::optional<Recibos> stored(std::int64_t employee, std::int64_t yyyymmdd, std::int64_t type)
{
    // The buffer is the 21-byte key followed by spaces up to the full record length, and a good
    // read fills it with the stored record. A status that is not ok gives nullopt, so a payslip
    // held by a station looks the same here as one that is not on file; status_of tells the two
    // apart.
    KeyedFile f(folders::data_file(Recibos::file_name()), Recibos::file_layout());
    f.open(OpenMode::Input);
    std::string bytes = Recibos::make_key(employee, yyyymmdd, type) + std::string(Recibos::kLength - 21, ' ');
    if (!f.read(bytes).ok())
        return std::nullopt;
    return Recibos(bytes);
}

// "00" on file, "23" not, "99" held by a station (the form editing it).
std::string status_of(std::int64_t employee, std::int64_t yyyymmdd, std::int64_t type)
{
    // The file is opened anew for each call, so the answer is what another station would get: a
    // payslip that the form of this same process is editing reads as "99".
    KeyedFile f(folders::data_file(Recibos::file_name()), Recibos::file_layout());
    f.open(OpenMode::Input);
    std::string bytes = Recibos::make_key(employee, yyyymmdd, type) + std::string(Recibos::kLength - 21, ' ');
    return f.read(bytes).str();
}

// Counts by walking the primary key from the key of an empty record. The walk stops at the first
// status that is not ok, so an end of file and a failed read both end the count.
int payslips_on_file()
{
    KeyedFile f(folders::data_file(Recibos::file_name()), Recibos::file_layout());
    f.open(OpenMode::Input);
    std::string bytes = Recibos().bytes();
    int n = 0;
    if (f.start(bytes, 0, Relation::GreaterOrEqual).ok())
        while (f.read_next(bytes).ok())
            ++n;
    return n;
}

// The code goes into both the primary and the alternate field, as the employee file is read by
// either. Salary and GRT are in centavos, so 150000 is 1.500,00. Dates are DDMMYYYY as a number:
// 1042009 is 01/04/2009, exactly 365 days before the 01/04/2010 that many tests post on.
Funcion employee(std::int64_t code, const char* name, Centavos salary, Centavos grt)
{
    Funcion e;
    e.set_codifun(code);
    e.set_codifun_alt(code);
    e.set_nomefun(name);
    e.set_valosal(salary);
    e.set_valogrt(grt);
    e.set_datadmi(1042009);
    return e;
}

// Puts one standing pay code into place i of a group, counted from 1. The fixed value is in
// centavos and the percentage in hundredths, so 4000 is 40 %; the callers give one of the two and
// leave the other at 0.
void slot(Funcion& e, int group, int i, int code, Centavos fixed, std::int64_t percent)
{
    e.set_slot_codieve(group, i, code);
    e.set_slot_valfixo(group, i, fixed);
    e.set_slot_perfixo(group, i, percent);
}

// Lines take the places 1, 2, 3 in the order given. A line is {code, reference, kind, value}, with
// the reference in hundredths and the value in centavos: {3, 3000, 'V', 60000} is code 3,
// reference 30,00, earning of 600,00. 'V' marks an earning and 'D' a deduction.
Recibos payslip(std::int64_t employee, std::int64_t yyyymmdd, std::int64_t type, std::initializer_list<payroll::Line> lines)
{
    Recibos r;
    r.set_key(employee, yyyymmdd, type);
    int i = 1;
    for (const auto& l : lines)
        payroll::put_line(r, i++, l);
    return r;
}

// `r` left unposted by a posting that never ended (zero totals, as such a posting leaves them).
Recibos unposted(Recibos r)
{
    r.set_unposted(true);
    return r;
}

// Employees: 1 Ana with standing codes in every group; 2 dismissed; 3 on leave ("Afastado",
// no payslips); 4 a reservation; 5 with an admission date that is no date; 6 a plain employee.
void write_data()
{
    // The system date is 01/04/2010. Situation 2 is marked "N" and bars its employees from
    // payslips, situation 3 is marked "S" and allows them. Employees 2, 5 and 6 are given no
    // situation, and 6 is still posted by many tests.
    ParametRec p;
    p.set_dtsis(1042010);
    p.set_tab_situaca(2, "Afastado");
    p.set_tab_lancrec(2, "N");
    p.set_tab_situaca(3, "Ativo");
    p.set_tab_lancrec(3, "S");
    zelta::testing::write_settings(p);
    zelta::testing::write_pay_codes(create_pay_codes());

    Funcion ana = employee(1, "ANA LIMA", 150000, 123456);
    ana.set_situaca(3);
    ana.set_observa("SETOR A");
    slot(ana, Funcion::kEveAdi, 1, 3, 0, 4000);      // 40 % of the salary
    slot(ana, Funcion::kEveSal, 1, 1, 0, 10000);     // salary
    slot(ana, Funcion::kEveSal, 2, 2, 0, 833);       // GRT 8,33 %
    slot(ana, Funcion::kEveSal, 3, 11, 0, 800);      // INSS
    slot(ana, Funcion::kEveSal, 4, 15, 0, 0);        // no value: typed by the clerk
    slot(ana, Funcion::kEveA13, 1, 9, 25000, 0);     // fixed value
    slot(ana, Funcion::kEve13o, 1, 7, 0, 10000);
    slot(ana, Funcion::kEve13o, 2, 8, 0, 833);
    // Dismissed on 01/01/2010, before the dates the tests post on.
    Funcion dismissed = employee(2, "BETO", 100000, 0);
    dismissed.set_datdemi(1012010);
    Funcion leave = employee(3, "CARLA", 100000, 0);
    leave.set_situaca(2);
    Funcion reservation;
    reservation.set_codifun(4);
    reservation.set_codifun_alt(4);
    // Admitted on 31/02/2009. The GRT of 1.200,00 is not zero, so a severance line valued at 0 can
    // be put down to the date.
    Funcion bad_date = employee(5, "DINO", 100000, 120000);
    bad_date.set_datadmi(31022009);
    Funcion plain = employee(6, "EVA", 100000, 0);
    zelta::testing::write_records<Funcion>({ana, dismissed, leave, reservation, bad_date, plain});

    // Four payslips, a number several tests count on. By date they run 20/12/2009 and 05/01/2010
    // of employee 6, then 05/03/2010 and 10/03/2010 of employee 1; by primary key employee 1 comes
    // first. The two orders differ so that a test can tell which one the form followed.
    zelta::testing::write_records<Recibos>({
        payslip(1, 20100305, 2, {{1, 3000, 'V', 150000}, {3, 100, 'D', 40000}, {4, 100, 'D', 15000}}),
        payslip(6, 20091220, 1, {{3, 3000, 'V', 40000}}),
        payslip(6, 20100105, 1, {{3, 3000, 'V', 41000}}),
        payslip(1, 20100310, 1, {{3, 3000, 'V', 60000}}),
    });
}

// ---------------------------------------------------------------- the operator's hands

ToolBar* bar(QWidget* f) { return control<ToolBar>(f, "ToolBar"); }
// Buttons are numbered from 1: 1 manual posting, 2 automatic posting, 3 Alterar, 4 Excluir, 5
// back, 6 forward, 7 Recibo, 8 payslip lookup, 9 Salvar, 10 Cancelar, 11 Sair.
void press(QWidget* f, int button) { bar(f)->click(button); }
MaskedEdit* field(QWidget* f, const char* name) { return control<MaskedEdit>(f, QString::fromLatin1(name)); }
ListView* lines(QWidget* f) { return control<ListView>(f, "Lv_Eventos"); }
QString label(QWidget* f, const char* name) { return control<QLabel>(f, QString::fromLatin1(name))->text(); }
// Rows and columns count from 1. Column 1 shows the pay code, 3 the reference, 4 the value of an
// earning and 5 that of a deduction; 6, 7 and 8 carry the reference, value and code as plain
// numbers, with "0" in column 8 on an empty row.
QString cell(QWidget* f, int row, int column) { return lines(f)->ListItemText(row, column).trimmed(); }
// One character for each button, the first for button 1. Three states recur in the tests:
// "11111111001" is browsing, "00000000010" is a key being typed, where Cancelar alone works, and
// "00000000110" is a payslip being edited, with Salvar and Cancelar.
QString buttons(QWidget* f)
{
    QString s;
    for (int n = 1; n <= bar(f)->count(); ++n)
        s += bar(f)->button_enabled(n) ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// Leaves `from` for `to`, as Tab does.
void leave(QWidget* from, QWidget* to)
{
    // The first call makes sure that `from` really has the focus. Without it, moving to `to` would
    // send `from` no focus-out, and the check or valuation that runs on leaving a field would not
    // be exercised.
    from->setFocus();
    to->setFocus();
}

// The old content is selected first so that the typed keys replace it. The keys go in one by one,
// through the field's own key handling, unlike SetText.
void type_into(QWidget* f, const char* name, const QString& text)
{
    MaskedEdit* e = field(f, name);
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
}

// Types the key and presses Confirma.
void key_in(QWidget* f, const QString& code, const QString& date, int type)
{
    // The date is set while its field has the focus, so that moving on to the button leaves the
    // field and runs its check before the click. A refusal can therefore be shown on leaving a
    // field and again by the button, which is why some tests look at the last message.
    type_into(f, "Ed_CODIFUN", code);
    field(f, "Ed_DATAREC")->setFocus();
    field(f, "Ed_DATAREC")->SetText(date);
    control<ComboBox>(f, "Ed_TIPOREC")->SetListIndex(type);
    control<QPushButton>(f, "Bt_KEY")->setFocus();
    control<QPushButton>(f, "Bt_KEY")->click();
}

// Selects the row and sends just the release of the right button, which is what opens the line
// menu. Model rows count from 0, hence row - 1; for row 0 there is no cell to aim at and a fixed
// point is used.
void right_click(QWidget* f, int row)
{
    ListView* l = lines(f);
    l->SetSelectedIndex(row);
    const QPoint p = row > 0 ? l->visualRect(l->model()->index(row - 1, 1)).center() : QPoint(30, 10);
    QTest::mouseRelease(l->viewport(), Qt::RightButton, {}, p);
}

// The line editor opened on `row` through the popup menu.
void open_row(QWidget* f, int row)
{
    // The menu must have opened, but it is hidden and its action triggered directly, so no click
    // inside a popup is needed. A failed QVERIFY here returns from this helper alone and the
    // calling test runs on, though it is still marked as failed.
    right_click(f, row);
    QVERIFY(control<QMenu>(f, "MenuFuncoes")->isVisible());
    control<QMenu>(f, "MenuFuncoes")->hide();
    control<QAction>(f, "Menu_Alterar")->trigger();
}

void confirm_line(QWidget* f) { control<QPushButton>(f, "Bt_Confirma")->click(); }

// A new line on the first empty row: the pay code typed and left, then the value (if any).
void add_line(QWidget* f, int row, const QString& code, const QString& value = {})
{
    // Leaving the pay code fills in the description, reference and computed value, so a value of
    // the test's own has to be typed after that or it would be replaced. With no value given, the
    // computed one is confirmed.
    open_row(f, row);
    type_into(f, "Ed_CODIEVE", code);
    leave(field(f, "Ed_CODIEVE"), field(f, "Ed_VALOEVE"));
    if (!value.isEmpty())
        type_into(f, "Ed_VALOEVE", value);
    confirm_line(f);
}

// Another program's hand on the payslip file: every rewrite (or delete) fails while it lasts;
// "INSERT" finds its key taken the moment it writes.
class Refusal : public zelta::testing::WritesRefused {
public:
    // It lasts as long as the object lives. The tests use "UPDATE" against a rewrite, "DELETE"
    // against a deletion, "INSERT" for a key found taken, and "WRITE" for a reservation that fails
    // with status 30.
    explicit Refusal(const char* what) : WritesRefused(folders::data_file(Recibos::file_name()), what) {}
};

// A line is 18 bytes: code 3, reference 7, kind 1, value 7. "0010003000V0150000" is code 1,
// reference 30,00, earning of 1.500,00.
std::string line_bytes(const Recibos& r, int i) { return r.bytes().substr(Recibos::line_offset(i), Recibos::kLineLength); }


// ---------------------------------------------------------------- automatic posting and printing

// The run's employees besides write_data's: 7 "AAA BRUNO" and 8 "ZECA" of group 3; 8 already
// has the run's payslip; 5 has it too, held by another station in the tests that say so. Every
// employee who can be paid has an advance slot, so each new payslip can be saved.
void write_run_data()
{
    // Works on the employee file that write_data has already written: the records are read into
    // memory, completed, and written back as the whole file together with the two new ones.
    std::vector<Funcion> all;
    KeyedFile f(folders::data_file(Funcion::file_name()), Funcion::file_layout());
    f.open(OpenMode::Input);
    std::string bytes = Funcion().bytes();
    f.start(bytes, 0, Relation::GreaterOrEqual);
    while (f.read_next(bytes).ok()) {
        Funcion e(bytes);
        // Gives an advance of 100,00 to those who have none. Employee 1 keeps her 40 % of the
        // salary, and the reservation is left as it is.
        if (!e.is_reservation() && e.slot_codieve(Funcion::kEveAdi, 1) == 0)
            slot(e, Funcion::kEveAdi, 1, 3, 10000, 0);
        all.push_back(e);
    }
    // Closed before write_records replaces the file it was reading.
    f.close();
    Funcion bruno = employee(7, "AAA BRUNO", 100000, 0);
    bruno.set_nrgrupo(3);
    slot(bruno, Funcion::kEveAdi, 1, 3, 20000, 0);
    Funcion zeca = employee(8, "ZECA", 100000, 0);
    zeca.set_nrgrupo(3);
    slot(zeca, Funcion::kEveAdi, 1, 3, 20000, 0);
    all.push_back(bruno);
    all.push_back(zeca);
    zelta::testing::write_records<Funcion>(all);

    // Three more payslips, so seven are on file after this. The two of 15/04/2010 stand in the way
    // of a run of type 1 on that date; the one of 10/11/2009 gives the dismissed employee
    // something to browse to.
    KeyedFile r(folders::data_file(Recibos::file_name()), Recibos::file_layout());
    r.open(OpenMode::InputOutput);
    r.write(payslip(8, 20100415, 1, {{3, 100, 'V', 5000}}).bytes());
    r.write(payslip(5, 20100415, 1, {{3, 100, 'V', 5000}}).bytes());
    r.write(payslip(2, 20091110, 1, {{3, 100, 'V', 7000}}).bytes());
}

// The automatic run's walk over five employees, each paid a salary (type 2) by its standing
// code: in name order ANA 5, BIA 1, CAIO 9, DUDA 3, ELI 7, so that the code order differs.
// ANA has an advance of 01/04/2010, which her salary payslip carries.
void write_walk_data()
{
    // Replaces what write_data wrote. By code the walk is BIA 1, DUDA 3, ANA 5, ELI 7, CAIO 9, so
    // ANA stands in the middle; by name she is the very first. What happens to her therefore tries
    // both a start and a middle of the walk.
    std::vector<Funcion> all;
    for (const auto& [code, name] : {std::pair{5, "ANA"}, {1, "BIA"}, {9, "CAIO"}, {3, "DUDA"}, {7, "ELI"}}) {
        Funcion e = employee(code, name, 100000, 0);
        slot(e, Funcion::kEveSal, 1, 1, 0, 10000);
        all.push_back(e);
    }
    zelta::testing::write_records<Funcion>(all);
    zelta::testing::write_records<Recibos>({payslip(5, 20100401, 1, {{3, 100, 'V', 30000}})});
}

// A hire confirmation of `provisional` into `permanent` stopped half way: the provisional record
// marked as moving, the copy under the permanent code (nameless) marked as coming from it.
void stop_a_confirmation(std::int64_t provisional, std::int64_t permanent)
{
    // Reads the provisional record, marks it with the permanent code and rewrites it through
    // another station, the steps a confirmation would have done before it stopped.
    Funcion key;
    key.set_codifun(provisional);
    Funcion moving = zelta::testing::read_record(key);
    moving.set_confirming_into(permanent);
    QCOMPARE(zelta::testing::change_elsewhere("FUNCION.NVX", 0, moving.bytes(), key.key()), std::string("00"));
    // Built from the marked record, so it has the same salary, situation and slots; the name, both
    // codes and the mark of its origin are then set. Being nameless, it also tests that the form
    // finds the name in the provisional record.
    Funcion copy = moving;
    copy.set_nomefun("");
    copy.set_codifun(permanent);
    copy.set_codifun_alt(permanent);
    copy.set_confirming_from(provisional);
    QCOMPARE(zelta::testing::write_elsewhere("FUNCION.NVX", copy.bytes()), std::string("00"));
}

// Adds to the file without replacing what is there, unlike write_records.
void add_payslips(std::initializer_list<Recibos> list)
{
    KeyedFile r(folders::data_file(Recibos::file_name()), Recibos::file_layout());
    r.open(OpenMode::InputOutput);
    for (const Recibos& p : list)
        r.write(p.bytes());
}

// Fills the automatic panel and presses its Confirmar.
void start_run(QWidget* f, const QString& first, const QString& date, int type, int group, bool by_name)
{
    // Date and start code are set with the focus on their fields, so moving on runs the checks
    // made on leaving them. An empty start code begins at the first employee, and group 0 takes in
    // all groups. The click returns with the first payslip open for editing, or with a message if
    // there is none.
    press(f, 2);
    field(f, "Ed_CODIFUNA")->setFocus();
    field(f, "Ed_CODIFUNA")->SetText(first);
    field(f, "Ed_DATARECA")->setFocus();
    field(f, "Ed_DATARECA")->SetText(date);
    control<ComboBox>(f, "Ed_TIPORECA")->SetListIndex(type);
    field(f, "Ed_NRGRUPO")->SetText(QString::number(group));
    control<QCheckBox>(f, "Chk_ALFA")->setChecked(by_name);
    control<QPushButton>(f, "Bt_Confirma1")->click();
}

// The lines of the payslip on screen as "code kind value reference".
QStringList shown_lines(QWidget* f)
{
    // The kind is read from whichever value column is filled, since the list has no column of its
    // own for it that the tests use. A line of value 0 fills neither and shows "?". The walk ends
    // at the first empty row, so {3, 3000, 'V', 60000} alone gives the one string "3 V 60000
    // 3000".
    QStringList shown;
    for (int i = 1; i <= 40 && cell(f, i, 8) != "0"; ++i) {
        const QChar kind = !cell(f, i, 4).isEmpty() ? QChar('V') : !cell(f, i, 5).isEmpty() ? QChar('D') : QChar('?');
        shown << QString("%1 %2 %3 %4").arg(cell(f, i, 8), kind, cell(f, i, 7), cell(f, i, 6));
    }
    return shown;
}

// The records of the one print job written to the PDF folder `out`.
print::PrintFile printed_job(const QString& out)
{
    // With no job or more than one in the folder the result has no records, so the caller's check
    // of the record count fails. A test that prints twice has to remove the first job before the
    // second.
    print::PrintFile file;
    const QStringList jobs = QDir(out).entryList({"FRECIBO-*.prt"});
    if (jobs.size() != 1)
        return file;
    QFile raw(out + "/" + jobs[0]);
    if (!raw.open(QIODevice::ReadOnly))
        return file;
    const QByteArray bytes = raw.readAll();
    print::decode_print_file(std::string_view(bytes.constData(), bytes.size()), file);
    return file;
}

// Employee 6's advance: 100,00 earned (write_run_data) and 500,00 deducted, a negative net.
void owe_more_than_earned()
{
    // The deduction goes into the second advance slot, beside the 100,00 in the first, for a net
    // of -400,00. It therefore needs write_run_data to have run before.
    Funcion key;
    key.set_codifun(6);
    Funcion eva = zelta::testing::read_record(key);
    slot(eva, Funcion::kEveAdi, 2, 11, 50000, 0);
    QCOMPARE(zelta::testing::change_elsewhere("FUNCION.NVX", 0, eva.bytes(), "000006"), std::string("00"));
}

// The station killed while posting: reserves the payslip of `employee` and `type` on 01/04/2010
// on the caller's data root, says "reserved" and waits to be killed.
int posting_child(int employee, int type)
{
    // Runs in a process of its own, because the point is a station that vanishes with no chance to
    // clean up. Boxes answers the messages, which nobody would close here.
    Boxes boxes;
    std::unique_ptr<QDialog> f(zelta::testing::open_form(kLib, kForm));
    press(f.get(), 1);
    key_in(f.get(), QString::number(employee), "01/04/2010", type);
    // The parent reads this line to know when to kill. The flush is needed because output to a
    // pipe is buffered and would be lost with the process; after it, the event loop keeps the form
    // and its hold alive until the kill.
    std::printf("%s\n", status_of(employee, 20100401, type) == "99" ? "reserved" : "not reserved");
    std::fflush(stdout);
    return QApplication::exec();
}

// Cuts one field out of a print record by its offset and length, with its padding; the overload
// below does the same for numeric fields.
std::string item(const print::PrintRecord& r, TextField f) { return r.bytes.substr(f.offset, f.length); }
std::string item(const print::PrintRecord& r, NumField f) { return r.bytes.substr(f.offset, f.length); }
// A string of spaces alone comes out empty: the first search gives npos, so the first erase clears
// it, and the second search then gives npos + 1 = 0, an erase from the start of an empty string.
std::string trimmed(std::string s)
{
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

}  // namespace

// QTest keeps the values of a data row as QVariant, so Recibos must be known as a metatype to be a
// column type. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(zelta::Recibos)

class PayslipEntryTests : public QObject {
    Q_OBJECT

private:
    // The data folder of the running test, made anew for each data row. The form has files of this
    // folder open, so it is declared after the folder and would be destroyed before it.
    std::unique_ptr<zelta::testing::DataRoot> root_;
    std::unique_ptr<QDialog> form_;

    // The new form is opened before reset deletes an earlier one, since the argument is evaluated
    // first. A test that must not have two at once resets form_ itself before calling this again.
    QDialog* open()
    {
        form_.reset(zelta::testing::open_form(kLib, kForm));
        return form_.get();
    }

private slots:
    // QTest calls this before each test function and each of its data rows, so no test sees the
    // payslips another one wrote.
    void init()
    {
        root_ = std::make_unique<zelta::testing::DataRoot>();
        write_data();
    }
    // The form goes first, closing its files, and then the data folder under it.
    void cleanup()
    {
        form_.reset();
        root_.reset();
    }

    // ---------------------------------------------------------------- opening and browsing

    void opens_on_the_newest_payslip()
    {
        // Expects 10/03/2010, the latest date on file, although the primary key would end at
        // employee 6.
        Boxes boxes;
        QDialog* f = open();
        QVERIFY(f);
        QCOMPARE(f->windowTitle(), utf8("Lançamento de Recibos"));
        QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 1);
        QCOMPARE(field(f, "Ed_DATAREC")->text(), QString("10/03/2010"));
        QCOMPARE(control<ComboBox>(f, "Ed_TIPOREC")->ListIndex(), 1);
        QCOMPARE(field(f, "Ds_NOMEFUN")->text().trimmed(), QString("ANA LIMA"));
        // Salary plus GRT: 1.500,00 + 1.234,56 = 2.734,56.
        QCOMPARE(field(f, "Ds_SALATOT")->text().trimmed(), QString("2.734,56"));
        QCOMPARE(cell(f, 1, 1), QString("3"));
        QCOMPARE(cell(f, 1, 3), QString("30,00"));
        QCOMPARE(cell(f, 1, 4), QString("600,00"));
        QCOMPARE(lines(f)->ListCount(), 40);
        QCOMPARE(label(f, "Ds_Eventos"), QString("001/40"));
        QVERIFY(control<QLabel>(f, "Img_FOTO")->property("PictureFile").toString().endsWith("Fotos/000001.bmp"));
        QCOMPARE(buttons(f), QString("11111111001"));
        QVERIFY(boxes.shown.empty());
    }

    // Walks to both ends and checks that one more press there changes nothing.
    void browses_in_calendar_order()
    {
        QDialog* f = open();
        const auto at = [f] {
            return QString("%1 %2 %3").arg(field(f, "Ed_CODIFUN")->GetNumeric()).arg(field(f, "Ed_DATAREC")->text())
                .arg(control<ComboBox>(f, "Ed_TIPOREC")->ListIndex());
        };
        press(f, 6);  // nothing after the newest
        QCOMPARE(at(), QString("1 10/03/2010 1"));
        // The last entry is repeated on purpose: the fourth press finds nothing before 20/12/2009
        // and stays on it.
        const QStringList back{"1 05/03/2010 2", "6 05/01/2010 1", "6 20/12/2009 1", "6 20/12/2009 1"};
        for (const QString& expected : back) {
            press(f, 5);
            QCOMPARE(at(), expected);
        }
        press(f, 6);
        QCOMPARE(at(), QString("6 05/01/2010 1"));
        // The salary payslip carries the earlier advance of codes 3 and 4.
        press(f, 6);
        // Adds the deductions of codes 3 and 4: 400,00 + 150,00 = 550,00. The next payslip is
        // itself an advance and shows no such text.
        QCOMPARE(control<QLabel>(f, "Cm_ADI")->text(), QString("Adiantamento Anterior    550,00"));
        press(f, 6);
        QCOMPARE(control<QLabel>(f, "Cm_ADI")->text(), QString());
    }

    // An unposted payslip, the newest of all, between two others or the oldest, is passed over
    // by the opening and the browsing, is no lookup pick, and is left free for a posting.
    void an_unposted_payslip_is_never_shown_data()
    {
        // One case for each place in the calendar: 01/04/2010 after all others, 01/02/2010 between
        // 05/01 and 05/03, and 01/12/2009 before all others. The first would be the one shown on
        // opening if it were not passed over.
        QTest::addColumn<Recibos>("left");
        QTest::newRow("newest") << unposted(payslip(6, 20100401, 1, {{3, 3000, 'V', 40000}}));
        QTest::newRow("between") << unposted(payslip(1, 20100201, 2, {{1, 3000, 'V', 150000}}));
        QTest::newRow("oldest") << unposted(payslip(1, 20091201, 2, {{1, 3000, 'V', 150000}}));
    }
    void an_unposted_payslip_is_never_shown()
    {
        QFETCH(Recibos, left);
        add_payslips({left});
        Boxes boxes;
        QDialog* f = open();
        const auto at = [f] {
            return QString("%1 %2 %3").arg(field(f, "Ed_CODIFUN")->GetNumeric()).arg(field(f, "Ed_DATAREC")->text())
                .arg(control<ComboBox>(f, "Ed_TIPOREC")->ListIndex());
        };
        QCOMPARE(at(), QString("1 10/03/2010 1"));
        const QStringList back{"1 05/03/2010 2", "6 05/01/2010 1", "6 20/12/2009 1", "6 20/12/2009 1"};
        // "00" means that the payslip is still on file and that the form let go of it after
        // passing over it; a hold left behind would read "99".
        const auto left_status = [&left] { return status_of(left.rec_codifun(), left.rec_datarec(), left.tiporec()); };
        for (const QString& expected : back) {
            press(f, 5);
            QCOMPARE(at(), expected);
        }
        QCOMPARE(left_status(), std::string("00"));
        const QStringList on{"6 05/01/2010 1", "1 05/03/2010 2", "1 10/03/2010 1", "1 10/03/2010 1"};
        for (const QString& expected : on) {
            press(f, 6);
            QCOMPARE(at(), expected);
        }
        QCOMPARE(left_status(), std::string("00"));
        const std::string key = left.key();
        // Takes the place of the lookup window: it leaves the key where a pick would and reports
        // the window as opened. The picked payslip is on file this time, yet the answer is the one
        // for a payslip that does not exist.
        set_module_opener([key](std::string_view, std::string_view, QWidget*) {
            WRecKey::instance().set_key(key);
            return OpenResult::Opened;
        });
        press(f, 8);
        set_module_opener({});
        QCOMPARE(boxes.texts(), QStringList{"Recibo inexistente !!!"});
        QCOMPARE(at(), QString("1 10/03/2010 1"));
        QCOMPARE(left_status(), std::string("00"));
    }

    // A pipe or a link out of the photo folder as an employee's photo: the form neither waits on
    // the pipe nor shows the linked picture; a plain photo still shows, whole in its frame.
    void the_photo_is_only_a_plain_file_of_the_photo_folder()
    {
        // Employee 6 gets a link to a picture outside the photo folder and employee 1 a pipe.
        // Opening a pipe that has no writer blocks, so a form that read it would hang here instead
        // of failing a check.
        Boxes boxes;
        QImage img(8, 10, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(QString::fromStdString((root_->path() / "outside.bmp").string()), "BMP"));
        zelta::testing::link_photo(6, root_->path() / "outside.bmp");
        zelta::testing::PipePhoto pipe(1);
        QDialog* f = open();
        auto* foto = control<QLabel>(f, "Img_FOTO");
        QCOMPARE(field(f, "Ds_NOMEFUN")->text().trimmed(), QString("ANA LIMA"));
        // The name of the photo is kept in the property even when no picture is shown, so the two
        // are checked apart.
        QVERIFY(foto->property("PictureFile").toString().endsWith("Fotos/000001.bmp"));
        QVERIFY(foto->pixmap().isNull());
        // From 10/03 over 05/03, both of employee 1, to 05/01/2010 of employee 6.
        press(f, 5);
        press(f, 5);
        QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 6);
        QVERIFY(foto->pixmap().isNull());
        // The link is removed before saving, or the picture would be written through it to the
        // file outside. Going back once more, to 20/12/2009, loads the photo of employee 6 again.
        std::filesystem::remove(folders::photo_folder() / "000006.bmp");
        QVERIFY(img.save(QString::fromStdString((folders::photo_folder() / "000006.bmp").string()), "BMP"));
        press(f, 5);
        QCOMPARE(foto->pixmap().size(), QSize(8, 10));
        QVERIFY(!pipe.was_read());
        QVERIFY(boxes.shown.empty());
    }

    // The other station holds the payslip one step back. The answer 7 is No: the form gives up the
    // step and keeps showing the payslip it had, with nothing of the other one.
    void a_payslip_held_elsewhere_asks_and_no_keeps_the_screen()
    {
        QDialog* f = open();
        Holder holder("RECIBOS.NVX", Recibos::make_key(1, 20100305, 2));
        QVERIFY(holder.held());
        Boxes boxes({7});
        press(f, 5);
        QCOMPARE(boxes.texts(), QStringList{"Registro sendo acessado. Tenta novamente ?"});
        QCOMPARE(boxes.shown[0].style, 36);
        QCOMPARE(field(f, "Ed_DATAREC")->text(), QString("10/03/2010"));
    }

    // The first pick names a payslip that is not on file: the message comes up and the old payslip
    // stays complete, down to its lines. The second pick exists and shows that the form still
    // follows the lookup afterwards.
    void a_lookup_pick_deleted_elsewhere_shows_nothing_stale()
    {
        QDialog* f = open();
        set_module_opener([](std::string_view, std::string_view, QWidget*) {
            WRecKey::instance().set_key(Recibos::make_key(9, 20100101, 1));
            return OpenResult::Opened;
        });
        Boxes boxes;
        press(f, 8);
        set_module_opener({});
        QCOMPARE(boxes.texts(), QStringList{"Recibo inexistente !!!"});
        QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 1);
        QCOMPARE(cell(f, 1, 4), QString("600,00"));

        set_module_opener([](std::string_view, std::string_view, QWidget*) {
            WRecKey::instance().set_key(Recibos::make_key(6, 20091220, 1));
            return OpenResult::Opened;
        });
        press(f, 8);
        set_module_opener({});
        QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 6);
        QCOMPARE(cell(f, 1, 4), QString("400,00"));
    }

    // The state of the buttons is checked first, so that button 11 is known to be enabled when it
    // is pressed.
    void sair_closes()
    {
        Boxes boxes;
        QDialog* f = open();
        QCOMPARE(buttons(f), QString("11111111001"));
        QVERIFY(boxes.shown.empty());
        QVERIFY(f->isVisible());
        press(f, 11);
        QVERIFY(!f->isVisible());
    }

    // Return in a field acts like Tab and lands on the lookup button beside it; Return on Confirma
    // presses it. The frame of the key being disabled is the sign that the key was accepted.
    void enter_moves_on_from_fields_and_presses_a_focused_button()
    {
        Boxes boxes;
        QDialog* f = open();
        press(f, 1);
        type_into(f, "Ed_CODIFUN", "6");
        QTest::keyClick(field(f, "Ed_CODIFUN"), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("Bt_Codaut"));
        auto* confirma = control<QPushButton>(f, "Bt_KEY");
        confirma->setFocus();
        QTest::keyClick(confirma, Qt::Key_Return);
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join('|')));
        QVERIFY(!control<Frame>(f, "Frm_KEY")->isEnabled());  // the key was confirmed
        // Cancels the posting, which takes back the payslip reserved by the confirmed key.
        press(f, 10);
    }

    // The menu is placed from the point clicked: 40 + 50 = 90 across and 30 + 120 = 150 down, in
    // the coordinates of the list's viewport. Type 5 is used because it brings no default lines,
    // and the left button is tried first to show that it opens nothing.
    void the_line_menu_opens_50_right_and_120_below_the_click()
    {
        QDialog* f = open();
        press(f, 1);
        key_in(f, "6", "01/04/2010", 5);
        ListView* l = lines(f);
        QTest::mouseRelease(l->viewport(), Qt::LeftButton, {}, QPoint(40, 30));
        QVERIFY(!control<QMenu>(f, "MenuFuncoes")->isVisible());
        QTest::mouseRelease(l->viewport(), Qt::RightButton, {}, QPoint(40, 30));
        auto* menu = control<QMenu>(f, "MenuFuncoes");
        QVERIFY(menu->isVisible());
        QCOMPARE(menu->pos(), l->viewport()->mapToGlobal(QPoint(90, 150)));
        menu->hide();
        press(f, 10);
    }

    // ---------------------------------------------------------------- manual posting

    void manual_gives_each_type_its_default_lines_data()
    {
        // The numbers follow from employee 1 in write_data. The advance is 40 % of 1.500,00 =
        // 600,00, the INSS 8 % of 1.500,00 = 120,00, and code 9 is her fixed 250,00. Code 15 has
        // no value of its own and comes in at 0 for the clerk to fill.
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("rows");  // code kind value reference
        QTest::newRow("1 Adiantamento") << 1 << QStringList{"3 V 60000 3000"};
        // The advance of 10/03, later than the salary of 05/03, is carried as a deduction.
        QTest::newRow("2 Salario") << 2
                                   << QStringList{"1 V 150000 3000", "2 V 10247 3000", "3 D 60000 100", "11 D 12000 100", "15 D 0 100"};
        QTest::newRow("3 Adiantamento 13") << 3 << QStringList{"9 V 25000 3000"};
        QTest::newRow("4 13o Salario") << 4 << QStringList{"7 V 150000 3000", "8 V 10247 3000"};
        // The references are hundredths as well: 36500 is the 365 days from 01/04/2009 to
        // 01/04/2010.
        QTest::newRow("5 Avulso") << 5 << QStringList{};
        // The ten standard codes; 004 is a deduction here; 029 takes the days of service (365).
        QTest::newRow("6 Rescisao") << 6
                                    << QStringList{"2 V 123456 3000", "8 V 10247 3000", "22 V 13580 3000",
                                                   "24 V 164196 3000", "29 V 125171 36500", "4 D 49382 3000",
                                                   "26 D 0 100", "27 D 0 100", "28 D 0 100", "30 D 0 100"};
    }
    void manual_gives_each_type_its_default_lines()
    {
        QFETCH(int, type);
        QFETCH(QStringList, rows);
        Boxes boxes;
        QDialog* f = open();
        press(f, 1);
        QCOMPARE(buttons(f), QString("00000000010"));
        QVERIFY(control<Frame>(f, "Frm_KEY")->isEnabled());
        QCOMPARE(label(f, "Ds_Eventos"), QString("000/40"));  // the emptied list, not the last payslip's count
        key_in(f, "1", "01/04/2010", type);
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join('|')));
        QVERIFY(!control<Frame>(f, "Frm_KEY")->isEnabled());
        QCOMPARE(buttons(f), QString("00000000110"));
        QCOMPARE(status_of(1, 20100401, type), std::string("99"));  // reserved at once, and held
        QStringList shown;
        // Like shown_lines, but a line without a kind is told apart by its value: "?" when it is
        // 0, a blank otherwise. A blank matches no expected row, so a value that shows in neither
        // column fails the test.
        for (int i = 1; i <= 40 && cell(f, i, 8) != "0"; ++i) {
            const QChar kind = !cell(f, i, 4).isEmpty() ? QChar('V') : !cell(f, i, 5).isEmpty() ? QChar('D') : QChar(cell(f, i, 7) == "0" ? '?' : ' ');
            shown << QString("%1 %2 %3 %4").arg(cell(f, i, 8), kind, cell(f, i, 7), cell(f, i, 6));
        }
        for (QString& r : shown)  // a line of value 0 shows no kind; the rows are in kind order
            if (r.section(' ', 1, 1) == "?")
                r.replace(" ? ", " D ");
        QCOMPARE(shown, rows);
        // The count is padded to three digits: five lines give "005/40".
        QCOMPARE(label(f, "Ds_Eventos"), QString("%1/40").arg(rows.size(), 3, 10, QLatin1Char('0')));
        QCOMPARE(lines(f)->ListCount(), 40);
        press(f, 10);
        // Cancelar removed the reservation from the file, it did not just let go of it.
        QCOMPARE(status_of(1, 20100401, type), std::string("23"));
    }

    // Each row breaks one rule and leaves the rest of the key good, so the message can come from
    // that rule alone. The text for employee 3 is built from the name of her situation,
    // "Afastado", and 31/04 is a day that April does not have.
    void key_refusals_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("focus");
        QTest::newRow("code 0") << "0" << "01/04/2010" << 1 << utf8("Código inválido !!!") << 64 << "Ed_CODIFUN";
        QTest::newRow("missing") << "77" << "01/04/2010" << 1 << utf8("Funcionário inexistente !!!") << 64 << "Ed_CODIFUN";
        QTest::newRow("reservation") << "4" << "01/04/2010" << 1 << utf8("Funcionário inexistente !!!") << 64 << "Ed_CODIFUN";
        QTest::newRow("dismissed") << "2" << "01/04/2010" << 1 << utf8("Funcionário demitido !!!") << 64 << "Ed_CODIFUN";
        QTest::newRow("situation") << "3" << "01/04/2010" << 1 << utf8("Funcionário Afastado !!!") << 64 << "Ed_CODIFUN";
        QTest::newRow("31/04") << "1" << "31/04/2010" << 1 << utf8("Data inválida !!!") << 64 << "Ed_DATAREC";
        QTest::newRow("day 0") << "1" << "00/01/2010" << 1 << utf8("Data inválida !!!") << 64 << "Ed_DATAREC";
        QTest::newRow("existing") << "1" << "10/03/2010" << 1 << utf8("Recibo já existente !!!") << 16 << "Ed_CODIFUN";
    }
    void key_refusals()
    {
        QFETCH(QString, code);
        QFETCH(QString, date);
        QFETCH(int, type);
        QFETCH(QString, message);
        QFETCH(int, style);
        QFETCH(QString, focus);
        QDialog* f = open();
        press(f, 1);
        // Made after the form is open and button 1 pressed, so that it collects just the messages
        // of the key.
        Boxes boxes;
        key_in(f, code, date, type);
        QVERIFY(!boxes.shown.empty());
        QCOMPARE(boxes.texts().last(), message);
        QCOMPARE(boxes.shown.back().style, style);
        // The message as shown is padded to 120 characters, while texts() gives it without the
        // padding.
        QCOMPARE(boxes.shown.back().text.size(), 120);
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QVERIFY(control<Frame>(f, "Frm_KEY")->isEnabled());
        QVERIFY(!bar(f)->button_enabled(9));  // nothing to save
        // The four of write_data: a refused key has reserved nothing.
        QCOMPARE(payslips_on_file(), 4);
        // Covers the rows for a missing, reserved, dismissed and barred employee: the name and the
        // photo must not stay on screen as if the code had been accepted.
        if (message.startsWith(utf8("Funcionário"))) {
            QVERIFY(field(f, "Ds_NOMEFUN")->text().trimmed().isEmpty());
            QVERIFY(control<QLabel>(f, "Img_FOTO")->property("PictureFile").toString().isEmpty());
        }
    }

    // A held payslip counts as existing, so the clerk gets the refusal of a taken key and not the
    // question whether to try again.
    void a_payslip_held_by_another_station_exists()
    {
        QDialog* f = open();
        Holder holder("RECIBOS.NVX", Recibos::make_key(1, 20100305, 2));
        QVERIFY(holder.held());
        press(f, 1);
        Boxes boxes;
        key_in(f, "1", "05/03/2010", 2);
        QCOMPARE(boxes.texts(), QStringList{utf8("Recibo já existente !!!")});
        QCOMPARE(boxes.shown[0].style, 16);
    }

    // Holds the employee, not a payslip. The posting needs that record and gives up with a
    // message, with nothing written to the payslip file.
    void an_employee_held_elsewhere_is_refused_while_posting()
    {
        QDialog* f = open();
        Holder holder("FUNCION.NVX", "000006");
        QVERIFY(holder.held());
        press(f, 1);
        Boxes boxes;
        key_in(f, "6", "01/04/2010", 1);
        QCOMPARE(boxes.texts().last(), QString("Registro sendo Acessado !!!"));
        QCOMPARE(payslips_on_file(), 4);
    }

    // The check runs on losing the focus, before any button is pressed. A bad date also takes the
    // focus back to its field, which the last line checks.
    void the_date_is_checked_when_left()
    {
        QDialog* f = open();
        press(f, 1);
        Boxes boxes;
        MaskedEdit* date = field(f, "Ed_DATAREC");
        date->setFocus();
        date->SetText("29/02/2100");  // every year divisible by 4 has a 29 February
        field(f, "Ed_CODIFUN")->setFocus();
        QVERIFY(boxes.shown.empty());
        date->setFocus();
        date->SetText("31/02/2010");
        field(f, "Ed_CODIFUN")->setFocus();
        QCOMPARE(boxes.texts(), QStringList{utf8("Data inválida !!!")});
        QCOMPARE(boxes.shown[0].style, 64);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(date));
    }

    // Type 6 brings code 29, whose reference is the days of service. For employee 5, admitted on
    // 31/02/2009, those days cannot be counted: the line is there, with reference and value 0, and
    // no message is shown.
    void fgts_with_an_admission_that_is_no_date_gets_nothing()
    {
        Boxes boxes;
        QDialog* f = open();
        press(f, 1);
        key_in(f, "5", "01/04/2010", 6);
        QVERIFY(boxes.shown.empty());
        int row = 0;
        // The row is searched for by its code, so the test does not depend on where the line is
        // sorted.
        for (int i = 1; i <= 40; ++i)
            if (cell(f, i, 8) == "29")
                row = i;
        QVERIFY(row > 0);
        QCOMPARE(cell(f, row, 6), QString("0"));
        QCOMPARE(cell(f, row, 7), QString("0"));
        QCOMPARE(cell(f, row, 3), QString());
    }

    // ---------------------------------------------------------------- the line editor

    void the_line_editor_values_and_stores_a_line()
    {
        // Follows one line from the typed code to the stored row, on employee 6 with a salary of
        // 1.000,00, then adds two more to see the sorting.
        Boxes boxes;
        QDialog* f = open();
        right_click(f, 1);  // browsing: no line menu
        QVERIFY(!control<QMenu>(f, "MenuFuncoes")->isVisible());
        press(f, 1);
        right_click(f, 1);  // the key not yet accepted: no line menu
        QVERIFY(!control<QMenu>(f, "MenuFuncoes")->isVisible());
        key_in(f, "6", "01/04/2010", 5);  // Avulso: no lines
        open_row(f, 3);  // a row below the first empty one: the line goes to line 1
        QVERIFY(control<Frame>(f, "Frm_LinhaEve")->isVisible());
        // While the line editor is open, Salvar and Cancelar are both off, so a payslip cannot be
        // saved or dropped with a line half typed.
        QVERIFY(!bar(f)->button_enabled(9) && !bar(f)->button_enabled(10));
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("Ed_CODIEVE"));
        type_into(f, "Ed_CODIEVE", "1");
        leave(field(f, "Ed_CODIEVE"), field(f, "Ed_REFEREN"));
        QCOMPARE(field(f, "Ds_DESCEVE")->text().trimmed(), utf8("SALÁRIO"));
        QCOMPARE(field(f, "Ed_REFEREN")->text().trimmed(), QString("30,00"));
        // A reference of 30,00 stands for the full salary. Further down 15 gives 1.000,00 x 15 /
        // 30 = 500,00 and 31 gives 1.033,33.
        QCOMPARE(field(f, "Ed_VALOEVE")->text().trimmed(), QString("1.000,00"));
        QCOMPARE(control<Frame>(f, "Frm_VENCDES")->title(), QString(" Vencimento"));
        // Leaving the reference unchanged keeps the value; a new one revalues it.
        leave(field(f, "Ed_REFEREN"), field(f, "Ed_VALOEVE"));
        QCOMPARE(field(f, "Ed_VALOEVE")->text().trimmed(), QString("1.000,00"));
        type_into(f, "Ed_REFEREN", "15");
        leave(field(f, "Ed_REFEREN"), field(f, "Ed_VALOEVE"));
        QCOMPARE(field(f, "Ed_VALOEVE")->text().trimmed(), QString("500,00"));
        type_into(f, "Ed_REFEREN", "31");
        leave(field(f, "Ed_REFEREN"), field(f, "Ed_VALOEVE"));
        QCOMPARE(field(f, "Ed_VALOEVE")->text().trimmed(), QString("1.033,33"));
        confirm_line(f);
        QVERIFY(!control<Frame>(f, "Frm_LinhaEve")->isVisible());
        QCOMPARE(cell(f, 1, 1), QString("1"));
        QCOMPARE(cell(f, 1, 3), QString("31,00"));
        QCOMPARE(cell(f, 1, 4), QString("1.033,33"));
        QCOMPARE(label(f, "Ds_Eventos"), QString("001/40"));
        // Code 1 is paid through the bank, so the whole net appears in the bank field.
        QCOMPARE(field(f, "Ed_VLBANCO")->text().trimmed(), QString("1.033,33"));
        QCOMPARE(buttons(f), QString("00000000110"));

        // A deduction sorts after the earnings.
        add_line(f, 2, "11");
        QCOMPARE(cell(f, 2, 1), QString("11"));
        // No value was typed, so the computed one stands: 8 % of 1.000,00.
        QCOMPARE(cell(f, 2, 5), QString("80,00"));
        add_line(f, 3, "2", "388,75");
        // Code 2 is an earning and goes in front of the deduction, although it was typed into the
        // third row.
        QCOMPARE(cell(f, 2, 1), QString("2"));
        QCOMPARE(cell(f, 3, 1), QString("11"));
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join('|')));
    }

    // Both lookups are replaced by an opener that notes which form and library were asked for and
    // leaves a code as the pick: 6 for the employees, 24 for the pay codes.
    void lookups_fill_the_employee_and_the_pay_code()
    {
        Boxes boxes;
        QDialog* f = open();
        QStringList asked;
        set_module_opener([&asked](std::string_view form, std::string_view library, QWidget*) {
            asked << QString::fromLatin1(form.data(), qsizetype(form.size())) + " " + QString::fromLatin1(library.data(), qsizetype(library.size()));
            LLink::instance().set_days_code(form == "99-Pes_Funcionarios" ? 6 : 24);
            return OpenResult::Opened;
        });
        press(f, 1);
        control<QPushButton>(f, "Bt_Codaut")->click();
        QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 6);
        QCOMPARE(field(f, "Ds_NOMEFUN")->text().trimmed(), QString("EVA"));
        control<ComboBox>(f, "Ed_TIPOREC")->SetListIndex(5);
        control<QPushButton>(f, "Bt_KEY")->click();
        open_row(f, 1);
        control<QPushButton>(f, "Bt_PesqRam")->click();
        // Taken out again before the checks, since a failed check returns from the test and would
        // leave the opener in place for the next ones.
        set_module_opener({});
        QCOMPARE(asked, (QStringList{"99-Pes_Funcionarios 999999-Lookups.DLL", "99-Pes_Eventos 999999-Lookups.DLL"}));
        QCOMPARE(field(f, "Ed_CODIEVE")->GetNumeric(), 24);
        QCOMPARE(field(f, "Ds_DESCEVE")->text().trimmed(), utf8("GRT FÉRIAS VENCIDAS"));
        QCOMPARE(field(f, "Ed_REFEREN")->text().trimmed(), QString("30,00"));
        QCOMPARE(control<Frame>(f, "Frm_VENCDES")->title(), QString(" Vencimento"));
        QVERIFY(boxes.shown.empty());
        press(f, 10);
    }

    void enter_in_the_pay_code_lookup_picks_once_and_closes_data()
    {
        // The two words are tested with startsWith and endsWith, so "click, down" does both. Down
        // from the button goes to row 1 when nothing was picked before and keeps row 2 when it
        // was.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("row");
        // "DESC.VALE" lists the two transport-voucher deductions; the search is run with Enter on
        // Confirmar.
        QTest::newRow("a click on a row, Enter") << "click" << 2;
        QTest::newRow("Down from Confirmar, Enter") << "down" << 1;
        QTest::newRow("a click on a row, Down from Confirmar, Enter") << "click, down" << 2;
    }
    // Enter in the pay-code lookup of the line editor takes the row it is on once and closes the
    // lookup: the editor gets that pay code, and no other lookup opens after it.
    void enter_in_the_pay_code_lookup_picks_once_and_closes()
    {
        QFETCH(QString, keys);
        QFETCH(int, row);
        // Uses the real lookup window. It is modal, so the click that opens it returns after it
        // has closed, and the steps inside it must be registered with when_open beforehand.
        Boxes boxes;
        QDialog* f = open();
        press(f, 1);
        key_in(f, "6", "01/05/2010", 5);
        open_row(f, 1);
        zelta::testing::FormsOpened opened;
        zelta::testing::Watchdog dog;
        QString code;
        QString description;
        bool closed = false;
        zelta::testing::when_open("99-Pes_Eventos", [&](Form& lookup) {
            auto* trecho = control<MaskedEdit>(&lookup, "Ed_Trecho");
            zelta::testing::click(trecho);
            zelta::testing::type_text(trecho, "DESC.VALE");
            zelta::testing::press_enter(trecho);
            zelta::testing::press_enter(QApplication::focusWidget());
            auto* list = control<ListView>(&lookup, "Lv_Consulta");
            // A check that fails inside this function leaves the function and not the test.
            // `closed` then stays false, and the QVERIFY after the click reports it.
            QCOMPARE(list->ListCount(), 2);
            // Read before the pick, as the window is closed by the time the editor is compared
            // with it.
            code = list->ListItemText(row, 4);
            description = list->ListItemText(row, 2).trimmed();
            if (keys.startsWith("click"))
                zelta::testing::click_row(list, row);
            if (keys.endsWith("down")) {
                // Back on Confirmar, then Down into the list: the row picked stays picked.
                control<QPushButton>(&lookup, "Bt_Ok")->setFocus();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
                QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
            }
            zelta::testing::press_enter(QApplication::focusWidget());
            closed = lookup.form_closed();
        });
        control<QPushButton>(f, "Bt_PesqRam")->click();
        QVERIFY(closed);
        QCOMPARE(opened.names(), QStringList{"99-Pes_Eventos"});
        QCOMPARE(field(f, "Ed_CODIEVE")->GetNumeric(), code.toInt());
        QCOMPARE(field(f, "Ds_DESCEVE")->text().trimmed(), description);
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join('|')));
    }

    // Codes 0, 6 and 151 are not accepted from the keyboard, 99 has no description on file, and 3
    // is already on the payslip. Code 6 does occur on payslips, but as the line the posting itself
    // makes when it carries a rounding.
    void the_line_editor_refuses_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("0") << "0" << "1,00" << utf8("Evento inválido !!!");
        QTest::newRow("6") << "6" << "1,00" << utf8("Evento inválido !!!");
        QTest::newRow("151") << "151" << "1,00" << utf8("Evento inválido !!!");
        QTest::newRow("unregistered") << "99" << "1,00" << utf8("Evento sem descrição !!!");
        QTest::newRow("twice") << "3" << "1,00" << utf8("Evento já existente !!!");
    }
    void the_line_editor_refuses()
    {
        QFETCH(QString, code);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QDialog* f = open();
        press(f, 1);
        Boxes boxes;
        key_in(f, "1", "01/04/2010", 1);  // line 1: code 3
        add_line(f, 2, code, value);
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(boxes.shown[0].style, 48);
        QVERIFY(control<Frame>(f, "Frm_LinhaEve")->isVisible());
        QCOMPARE(label(f, "Ds_Eventos"), QString("001/40"));
        // Leaves the editor without storing the line; the payslip is then open for editing as
        // before.
        control<QPushButton>(f, "Bt_Excitem")->click();
        QVERIFY(!control<Frame>(f, "Frm_LinhaEve")->isVisible());
        QCOMPARE(buttons(f), QString("00000000110"));
    }

    // 3.100 days of 1.500,00 come to 1.500,00 x 3100 / 30 = 155.000,00. A line has seven digits
    // for its value, at most 99.999,99, so the line is refused and the count stays at 0.
    void a_value_too_wide_for_a_line_is_refused()
    {
        QDialog* f = open();
        press(f, 1);
        Boxes boxes;
        key_in(f, "1", "01/04/2010", 5);
        open_row(f, 1);
        type_into(f, "Ed_CODIEVE", "1");
        leave(field(f, "Ed_CODIEVE"), field(f, "Ed_REFEREN"));
        type_into(f, "Ed_REFEREN", "3100");  // 3.100 days of a 1.500,00 salary
        leave(field(f, "Ed_REFEREN"), field(f, "Ed_VALOEVE"));
        confirm_line(f);
        QCOMPARE(boxes.texts(), QStringList{utf8("Valor do evento superior a 99.999,99 !!!")});
        QCOMPARE(boxes.shown[0].style, 48);
        QCOMPARE(label(f, "Ds_Eventos"), QString("000/40"));
    }

    // Code 5 rounds the cash part up to a whole amount: 1.234,56 needs 0,44 to reach 1.235,00.
    // That is paid as 12 x 100 + 20 + 10 + 5, and the note of 50, which is not needed, shows blank
    // instead of 0.
    void cash_rounding_line_of_code_5()
    {
        QDialog* f = open();
        press(f, 1);
        key_in(f, "6", "01/04/2010", 5);
        add_line(f, 1, "2", "1.234,56");
        open_row(f, 2);
        type_into(f, "Ed_CODIEVE", "5");
        leave(field(f, "Ed_CODIEVE"), field(f, "Ed_REFEREN"));
        QCOMPARE(field(f, "Ed_REFEREN")->text().trimmed(), QString("1,00"));
        QCOMPARE(field(f, "Ed_VALOEVE")->text().trimmed(), QString("0,44"));
        QCOMPARE(control<Frame>(f, "Frm_VENCDES")->title(), QString(" Vencimento"));
        confirm_line(f);
        QCOMPARE(field(f, "Ed_VLCAIXA")->text().trimmed(), QString("1.235,00"));
        QCOMPARE(label(f, "Lbl-100"), QString("12"));
        QCOMPARE(label(f, "Lbl-020"), QString("1"));
        QCOMPARE(label(f, "Lbl-010"), QString("1"));
        QCOMPARE(label(f, "Lbl-005"), QString("1"));
        QCOMPARE(label(f, "Lbl-050"), QString());
    }

    // The two answers are No and then Yes. The payslip has codes 1, 3 and 4; without code 3 the
    // row below moves up, an empty row keeps the list at forty, and the advance falls from 550,00
    // to 550,00 - 400,00 = 150,00.
    void removing_a_line_keeps_forty_rows_and_the_advance_current()
    {
        QDialog* f = open();
        press(f, 5);  // the salary payslip of 05/03/2010
        press(f, 3);
        QCOMPARE(control<QLabel>(f, "Cm_ADI")->text(), QString("Adiantamento Anterior    550,00"));
        Boxes boxes({7, 6});
        // Selected anew before each trigger, as the action works on the selected row.
        lines(f)->SetSelectedIndex(2);
        control<QAction>(f, "Menu_Excluir")->trigger();  // answered No
        QCOMPARE(cell(f, 2, 1), QString("3"));
        lines(f)->SetSelectedIndex(2);
        control<QAction>(f, "Menu_Excluir")->trigger();
        QCOMPARE(boxes.texts(), (QStringList{"Deseja realmente excluir evento ?", "Deseja realmente excluir evento ?"}));
        QCOMPARE(boxes.shown[0].style, 292);
        QCOMPARE(lines(f)->ListCount(), 40);
        QCOMPARE(cell(f, 2, 1), QString("4"));
        QCOMPARE(label(f, "Ds_Eventos"), QString("002/40"));
        QCOMPARE(control<QLabel>(f, "Cm_ADI")->text(), QString("Adiantamento Anterior    150,00"));
        // No row picked: nothing removed.
        lines(f)->SetSelectedIndex(0);
        control<QAction>(f, "Menu_Excluir")->trigger();
        QCOMPARE(label(f, "Ds_Eventos"), QString("002/40"));
        lines(f)->SetSelectedIndex(0);
        control<QAction>(f, "Menu_Alterar")->trigger();
        QVERIFY(!control<Frame>(f, "Frm_LinhaEve")->isVisible());
    }

    // ---------------------------------------------------------------- Salvar

    void salvar_stores_the_exact_record()
    {
        // Compares the stored record byte by byte: the key in bytes 0 to 20, forty lines of 18
        // bytes up to 740, three totals of 10 digits and 100 spaces, 871 bytes in all.
        Boxes boxes;
        QDialog* f = open();
        press(f, 1);
        key_in(f, "6", "01/04/2010", 5);
        add_line(f, 1, "1", "1.500,00");   // Banco
        add_line(f, 2, "2", "388,75");     // GRT
        add_line(f, 3, "12", "200,00");    // GRT INSS, a deduction
        // The cash part is 388,75 - 200,00 = 188,75, and 188 is exactly one note of each value:
        // 100 + 50 + 20 + 10 + 5 + 2 + 1.
        QCOMPARE(label(f, "Lbl-100"), QString("1"));
        QCOMPARE(label(f, "Lbl-001"), QString("1"));
        press(f, 9);
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join('|')));
        QCOMPARE(buttons(f), QString("11111111001"));
        const auto rec = stored(6, 20100401, 5);
        QVERIFY(rec);
        // The employee, the date, then the employee again and the type: 000006, 20100401, 000006,
        // 5. From the date on, it is the alternate key, by date, code and type.
        QCOMPARE(rec->key(), std::string("000006201004010000065"));
        QCOMPARE(line_bytes(*rec, 1), std::string("0010003000V0150000"));
        QCOMPARE(line_bytes(*rec, 2), std::string("0020003000V0038875"));
        QCOMPARE(line_bytes(*rec, 3), std::string("0120000100D0020000"));
        for (int i = 4; i <= 40; ++i)
            QCOMPARE(line_bytes(*rec, i), std::string("0000000000 0000000"));
        // VLTOTAL, VLBANCO, VLCAIXA
        QCOMPARE(rec->bytes().substr(741, 30), std::string("000016887500001500000000018875"));
        // The total is 1.500,00 + 388,75 - 200,00 = 1.688,75, the bank part 1.500,00 and the cash
        // part the remaining 188,75.
        QCOMPARE(rec->bytes().substr(771), std::string(100, ' '));
    }

    // Column `deduction` is an amount for code 11, or one of two words: "-" for a cash deduction
    // and "bank" for a bank deduction balanced by cash. Type 5 starts without lines and type 2
    // with code 15 at value 0, so those two rows need nothing added.
    void salvar_refusals_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("deduction");
        QTest::addColumn<QString>("message");
        QTest::newRow("no lines") << 5 << QString() << "Recibo sem eventos !!!";
        QTest::newRow("zero value") << 2 << QString() << "Evento 015 com valor zerado !!!";
        QTest::newRow("negative net") << 1 << "700,00" << utf8("Recibo com líquido negativo !!!");
        QTest::newRow("negative cash") << 1 << "-" << utf8("Recibo com diferença negativa !!!");
        QTest::newRow("negative bank") << 1 << "bank" << utf8("Recibo com líquido do banco negativo !!!");
    }
    void salvar_refusals()
    {
        QFETCH(int, type);
        QFETCH(QString, deduction);
        QFETCH(QString, message);
        QDialog* f = open();
        press(f, 1);
        Boxes boxes;
        key_in(f, "1", "01/04/2010", type);
        // Type 1 starts with a bank earning of 600,00. With "-" the net is 500,00 but the cash
        // part -100,00; with "bank" the net is 600,00 - 700,00 + 200,00 = 100,00 but the bank part
        // -100,00. With the plain 700,00 the net itself is -100,00, and that is the message shown.
        if (deduction == "-") {
            add_line(f, 2, "12", "100,00");  // a cash deduction below a bank earning
        } else if (deduction == "bank") {
            add_line(f, 2, "11", "700,00");  // a bank deduction over the bank earning,
            add_line(f, 3, "2", "200,00");   // with the net above 0 through GRT
        } else if (!deduction.isEmpty()) {
            add_line(f, 2, "11", deduction);
        }
        press(f, 9);
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(boxes.shown[0].style, 48);
        QCOMPARE(buttons(f), QString("00000000110"));
        if (deduction == "-") {  // a negative cash part pays out no notes
            QCOMPARE(field(f, "Ed_VLCAIXA")->text().trimmed(), QString("-100,00"));
            for (const char* note : {"Lbl-100", "Lbl-050", "Lbl-020", "Lbl-010", "Lbl-005", "Lbl-002", "Lbl-001"})
                QCOMPARE(label(f, note), QString());
        }
        QCOMPARE(status_of(1, 20100401, type), std::string("99"));  // still reserved and held
        // A refused save leaves the reservation on file, so Cancelar still has to delete it.
        press(f, 10);
        QCOMPARE(status_of(1, 20100401, type), std::string("23"));
    }

    // ---------------------------------------------------------------- Alterar, Cancelar, Excluir

    void alterar_then_cancelar_restores_the_stored_payslip()
    {
        // The change is made on screen alone. Cancelar shows the stored 400,00 again, and the file
        // is read afterwards to see that 300,00 did not reach it.
        QDialog* f = open();
        press(f, 5);  // salary payslip of 05/03/2010: 1 V 1.500,00, 3 D 400,00, 4 D 150,00
        press(f, 3);
        QCOMPARE(buttons(f), QString("00000000110"));
        QVERIFY(!control<Frame>(f, "Frm_KEY")->isEnabled());
        // A carried advance opened and confirmed keeps its kind; passing the reference keeps
        // its value.
        open_row(f, 2);
        QCOMPARE(control<Frame>(f, "Frm_VENCDES")->title(), QString(" Desconto"));
        // On a line already stored the pay code cannot be changed, just its reference and value.
        QVERIFY(!control<Frame>(f, "Frm_EVENTO")->isEnabled());
        leave(field(f, "Ed_REFEREN"), field(f, "Ed_VALOEVE"));
        QCOMPARE(field(f, "Ed_VALOEVE")->text().trimmed(), QString("400,00"));
        // A new reference is valued from the pay code's own value (40 % of 1.500,00 for 30).
        type_into(f, "Ed_REFEREN", "15");
        leave(field(f, "Ed_REFEREN"), field(f, "Ed_VALOEVE"));
        QCOMPARE(field(f, "Ed_VALOEVE")->text().trimmed(), QString("300,00"));
        confirm_line(f);
        QCOMPARE(cell(f, 2, 5), QString("300,00"));
        QCOMPARE(cell(f, 2, 4), QString());
        press(f, 10);
        QCOMPARE(buttons(f), QString("11111111001"));
        QCOMPARE(cell(f, 2, 5), QString("400,00"));
        const auto rec = stored(1, 20100305, 2);
        QCOMPARE(rec->valoeve(2), 40000);
        // Nothing stays locked: another station can hold it now.
        Holder holder("RECIBOS.NVX", rec->key());
        QVERIFY(holder.held());
    }

    // From Alterar until Salvar the form keeps the record held, so a second station fails to take
    // it. The holder here is expected to fail, the reverse of the other tests.
    void alterar_holds_the_payslip_against_another_station()
    {
        QDialog* f = open();
        press(f, 3);
        Holder holder("RECIBOS.NVX", Recibos::make_key(1, 20100310, 1));
        QVERIFY(!holder.held());
        press(f, 9);
        QCOMPARE(buttons(f), QString("11111111001"));
    }

    // First the payslip is held there and the clerk answers No, then it is deleted there. Both
    // times the form stays in browsing and no edit begins.
    void alterar_of_a_payslip_held_or_deleted_elsewhere_is_refused()
    {
        QDialog* f = open();
        {
            Holder holder("RECIBOS.NVX", Recibos::make_key(1, 20100310, 1));
            QVERIFY(holder.held());
            Boxes boxes({7});
            press(f, 3);
            QCOMPARE(boxes.texts(), QStringList{"Registro sendo acessado. Tenta novamente ?"});
            QCOMPARE(buttons(f), QString("11111111001"));
        }
        KeyedFile other(folders::data_file(Recibos::file_name()), Recibos::file_layout());
        QVERIFY(other.open(OpenMode::InputOutput).ok());
        // The 21 bytes of the key and 850 spaces make up the full record of 871 bytes; the
        // deletion finds the payslip by the key.
        QVERIFY(other.remove(Recibos::make_key(1, 20100310, 1) + std::string(850, ' ')).ok());
        other.close();
        Boxes boxes;
        press(f, 3);
        QCOMPARE(boxes.texts(), QStringList{utf8("Recibo excluído em outra estação !!!")});
        QCOMPARE(buttons(f), QString("11111111001"));
        // Salvar is off in this state. Pressing it must not write the deleted payslip back from
        // what is still on screen.
        press(f, 9);
        QVERIFY(!stored(1, 20100310, 1));
    }

    // The edit survives a rewrite that fails: the typed value stays in the list, the buttons stay
    // as they were and the record stays held, so the same press succeeds once the file can be
    // written.
    void a_failed_save_keeps_the_edit_and_the_lock()
    {
        QDialog* f = open();
        press(f, 3);
        open_row(f, 1);
        type_into(f, "Ed_VALOEVE", "700,00");
        confirm_line(f);
        {
            Refusal refusal("UPDATE");
            QVERIFY(refusal.ok());
            Boxes boxes;
            press(f, 9);
            QCOMPARE(boxes.shown.size(), std::size_t(1));
            QVERIFY2(boxes.texts()[0].startsWith("Erro ") && boxes.texts()[0].endsWith(utf8(" gravação RECIBOS.NVX")),
                     qPrintable(boxes.texts()[0]));
            QCOMPARE(boxes.shown[0].style, 16);
            QCOMPARE(buttons(f), QString("00000000110"));
            QCOMPARE(cell(f, 1, 4), QString("700,00"));
            Holder holder("RECIBOS.NVX", Recibos::make_key(1, 20100310, 1));
            QVERIFY(!holder.held());
        }
        press(f, 9);
        QCOMPARE(buttons(f), QString("11111111001"));
        QCOMPARE(stored(1, 20100310, 1)->valoeve(1), 70000);
    }

    // The key is free when it is checked and taken when the reservation is written. The clerk gets
    // the same message as for a payslip that was there from the start, and the form is back at the
    // key with Cancelar alone.
    void a_key_taken_while_reserving_is_refused()
    {
        QDialog* f = open();
        press(f, 1);
        Refusal refusal("INSERT");
        QVERIFY(refusal.ok());
        Boxes boxes;
        key_in(f, "6", "01/04/2010", 1);
        QCOMPARE(boxes.texts(), QStringList{utf8("Recibo já existente !!!")});
        QCOMPARE(boxes.shown[0].style, 16);
        QVERIFY(control<Frame>(f, "Frm_KEY")->isEnabled());
        QCOMPARE(buttons(f), QString("00000000010"));
        press(f, 10);  // nothing of this station's to delete
        // Still the one message: Cancelar had nothing to delete and did not try.
        QCOMPARE(boxes.shown.size(), std::size_t(1));
    }

    // The reservation cannot be deleted, so the payslip stays on file. One message gives the
    // failure and a second names the payslip by employee, date and type, so that the clerk can
    // find it.
    void a_failed_cancel_of_a_reservation_is_reported()
    {
        QDialog* f = open();
        press(f, 1);
        key_in(f, "6", "01/04/2010", 1);
        Refusal refusal("DELETE");
        QVERIFY(refusal.ok());
        Boxes boxes;
        press(f, 10);
        QCOMPARE(boxes.shown.size(), std::size_t(2));
        QVERIFY2(boxes.texts()[0].endsWith(utf8(" exclusão RECIBOS.NVX")), qPrintable(boxes.texts()[0]));
        QCOMPARE(boxes.shown[0].style, 16);
        // Which payslip stays behind.
        QCOMPARE(boxes.texts()[1], utf8("Recibo do funcionário 000006 de 01/04/2010 (Adiantamento) ficou no arquivo: confira seus eventos !!!"));
        QCOMPARE(boxes.shown[1].style, 48);
        QCOMPARE(status_of(6, 20100401, 1), std::string("00"));  // still on file, and let go
    }

    // Cancelar deletes the new payslip and then shows the one whose key was kept from the last
    // edit, here 10/03/2010.
    void cancelar_of_a_new_payslip_deletes_its_reservation()
    {
        QDialog* f = open();
        press(f, 3);  // W-REC-KEY: the payslip of 10/03/2010
        press(f, 10);
        press(f, 1);
        key_in(f, "6", "01/04/2010", 1);
        QCOMPARE(status_of(6, 20100401, 1), std::string("99"));
        press(f, 10);
        QCOMPARE(status_of(6, 20100401, 1), std::string("23"));
        QCOMPARE(field(f, "Ed_DATAREC")->text(), QString("10/03/2010"));
        QCOMPARE(buttons(f), QString("11111111001"));
        // Manual and Cancelar with no payslip created deletes nothing.
        press(f, 1);
        press(f, 10);
        // Counts the whole file, to see that no other payslip was deleted in place of the one that
        // was not created.
        QCOMPARE(payslips_on_file(), 4);
    }

    // The first answer is No and the payslip stays. The second Boxes has no answers listed and
    // lets the deletion go through; the form then shows the newest payslip, not a neighbour of the
    // deleted one.
    void excluir_asks_and_shows_the_newest()
    {
        QDialog* f = open();
        press(f, 5);
        {
            Boxes no({7});
            press(f, 4);
            QCOMPARE(no.texts(), QStringList{"Exclui Recibo ?"});
            QCOMPARE(no.shown[0].style, 292);
            QVERIFY(stored(1, 20100305, 2));
        }
        Boxes yes;
        press(f, 4);
        QVERIFY(!stored(1, 20100305, 2));
        QCOMPARE(field(f, "Ed_DATAREC")->text(), QString("10/03/2010"));
        QCOMPARE(buttons(f), QString("11111111001"));
    }

    // `w` is a handle on the shared key, so what the form writes is seen through it. It is filled
    // with spaces first, to show that the zeros come from opening the form.
    void the_saved_key_starts_as_no_payslip_and_closing_blanks_its_employee()
    {
        WRecKey w = WRecKey::instance();
        w.set_key(std::string(21, ' '));
        QDialog* f = open();
        QCOMPARE(w.key(), std::string(21, '0'));
        press(f, 1);
        press(f, 10);  // nothing to restore from: the first payslip in key order
        QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 1);
        // The first payslip by primary key is that of 05/03/2010, and not the newest, 10/03/2010,
        // that the form opened on.
        QCOMPARE(field(f, "Ed_DATAREC")->text(), QString("05/03/2010"));
        press(f, 3);
        press(f, 10);
        form_->close();
        // Six zeros replace the employee at the front and the rest stays: date 20100305, employee
        // 000001, type 2.
        QCOMPARE(w.key().substr(0, 6), std::string("000000"));
        QCOMPARE(w.key().substr(6), std::string("201003050000012"));
    }

    void only_what_is_read_is_shown_of_an_employee()
    {
        // Browsing a payslip whose employee has gone shows no name and no photo.
        Recibos orphan = payslip(88, 20100401, 1, {{3, 3000, 'V', 100}});
        KeyedFile r(folders::data_file(Recibos::file_name()), Recibos::file_layout());
        // Employee 88 is in no employee record. The payslip is dated 01/04/2010, later than the
        // others, so the form opens on it.
        QVERIFY(r.open(OpenMode::InputOutput).ok());
        QVERIFY(r.write(orphan.bytes()).ok());
        r.close();
        Boxes boxes;
        QDialog* f = open();
        QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 88);
        QVERIFY(field(f, "Ds_NOMEFUN")->text().trimmed().isEmpty());
        QVERIFY(control<QLabel>(f, "Img_FOTO")->property("PictureFile").toString().isEmpty());
        QVERIFY(boxes.shown.empty());
    }

    // First the employee is damaged, then the payslip. In the first case the payslip is still
    // shown, without name and photo; in the second nothing of it is shown. Each gives one message
    // and no more.
    void damaged_records_are_reported_not_shown()
    {
        zelta::testing::damage_record("FUNCION.NVX", "not an employee");
        {
            Boxes boxes;
            QDialog* f = open();
            QCOMPARE(boxes.shown.size(), std::size_t(1));
            QVERIFY2(boxes.texts()[0].startsWith("Arquivo FUNCION Danificado !!! Erro.: "), qPrintable(boxes.texts()[0]));
            QCOMPARE(boxes.shown[0].style, 16);
            QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 1);  // the payslip itself was read
            QVERIFY(field(f, "Ds_NOMEFUN")->text().trimmed().isEmpty());
            QVERIFY(control<QLabel>(f, "Img_FOTO")->property("PictureFile").toString().isEmpty());
            // Closes the first form before the payslip file is damaged, so that just the second
            // one meets it.
            form_.reset();
        }
        zelta::testing::damage_record("RECIBOS.NVX", "not a payslip");
        Boxes boxes;
        QDialog* f = open();
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QVERIFY2(boxes.texts()[0].startsWith("Erro ") && boxes.texts()[0].endsWith(" leitura RECIBOS.NVX"),
                 qPrintable(boxes.texts()[0]));
        QCOMPARE(boxes.shown[0].style, 16);
        QCOMPARE(field(f, "Ed_CODIFUN")->text().trimmed(), QString());
        QCOMPARE(cell(f, 1, 1), QString());
    }

    // Both carried lines have the largest value a line can take: 2 x 99.999,99 = 199.999,98, one
    // digit more than a line holds, and the text must show it in full.
    void the_earlier_advance_is_never_cut()
    {
        KeyedFile r(folders::data_file(Recibos::file_name()), Recibos::file_layout());
        QVERIFY(r.open(OpenMode::InputOutput).ok());
        QVERIFY(r.write(payslip(6, 20100401, 2, {{3, 100, 'D', 9999999}, {4, 100, 'D', 9999999}, {1, 3000, 'V', 9999999}}).bytes()).ok());
        r.close();
        QDialog* f = open();
        QCOMPARE(control<QLabel>(f, "Cm_ADI")->text(), QString("Adiantamento Anterior 199.999,98"));
    }

    // With six of the notes switched off, the 1 alone is left, and 12.345,67 in cash takes 12345
    // of them. The label must hold five digits; the 0,67 is in no note.
    void banknote_counts_are_never_cut()
    {
        ParametRec p = zelta::testing::read_settings();
        for (int k = 1; k <= 6; ++k)
            p.set_notas(k, "N");
        zelta::testing::write_settings(p);
        KeyedFile r(folders::data_file(Recibos::file_name()), Recibos::file_layout());
        QVERIFY(r.open(OpenMode::InputOutput).ok());
        QVERIFY(r.write(payslip(6, 20100401, 5, {{2, 100, 'V', 1234567}}).bytes()).ok());
        r.close();
        QDialog* f = open();
        QCOMPARE(label(f, "Lbl-001"), QString("12345"));
        QCOMPARE(label(f, "Lbl-100"), QString());
        QCOMPARE(field(f, "Ed_VLCAIXA")->text().trimmed(), QString("12.345,67"));
    }

    // ---------------------------------------------------------------- automatic posting

    void automatic_posting_runs_over_the_employees_data()
    {
        // `posted` lists the employees in the order the run must stop at them. By name 7 comes
        // first, as "AAA BRUNO" sorts before "ANA LIMA". Starting at 8 in group 3 finds an
        // employee whose payslip already exists, and starting at 9 finds none, both with the same
        // closing message.
        QTest::addColumn<bool>("by_name");
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QList<int>>("posted");
        QTest::addColumn<QString>("end");
        // 2 dismissed, 3 blocked by its situation, 4 a reservation, 5 and 8 already posted.
        QTest::newRow("code order") << false << 0 << "" << QList<int>{1, 6, 7} << utf8("Lançamento automático já efetuado !!!");
        QTest::newRow("name order") << true << 0 << "" << QList<int>{7, 1, 6} << utf8("Lançamento automático já efetuado !!!");
        QTest::newRow("group 3") << false << 3 << "" << QList<int>{7} << utf8("Lançamento automático já efetuado !!!");
        QTest::newRow("from code 6") << false << 0 << "6" << QList<int>{6, 7} << utf8("Lançamento automático já efetuado !!!");
        QTest::newRow("none at or after") << false << 0 << "9" << QList<int>{} << utf8("Funcionários inexistentes !!!");
        QTest::newRow("none eligible") << false << 3 << "8" << QList<int>{} << utf8("Funcionários inexistentes !!!");
    }
    void automatic_posting_runs_over_the_employees()
    {
        QFETCH(bool, by_name);
        QFETCH(int, group);
        QFETCH(QString, first);
        QFETCH(QList<int>, posted);
        QFETCH(QString, end);
        write_run_data();
        // Employee 5's payslip is not just there but held, and the run must pass it without
        // waiting or asking.
        Holder holder("RECIBOS.NVX", Recibos::make_key(5, 20100415, 1));
        QVERIFY(holder.held());
        Boxes boxes;
        QDialog* f = open();
        start_run(f, first, "15/04/2010", 1, group, by_name);
        QList<int> seen;
        // Each Salvar stores one payslip and brings up the next, until a message ends the run. The
        // guard stops a run that would go round without end; the comparison with `posted` then
        // fails.
        for (int guard = 0; guard < 10 && boxes.shown.empty(); ++guard) {
            const int code = static_cast<int>(field(f, "Ed_CODIFUN")->GetNumeric());
            seen << code;
            QCOMPARE(status_of(code, 20100415, 1), std::string("99"));  // reserved and held
            QVERIFY(!control<Frame>(f, "Frm_Automatico")->isVisible());
            press(f, 9);
        }
        QCOMPARE(seen, posted);
        // A start code of no employee is refused first by the employee check, as typed.
        QCOMPARE(boxes.texts().last(), end);
        QCOMPARE(boxes.shown.back().style, 48);
        // The start code 9 gives two messages: the one for a code without an employee, and the one
        // that ends the run.
        QCOMPARE(boxes.shown.size(), std::size_t(first == "9" ? 2 : 1));
        QCOMPARE(buttons(f), QString("11111111001"));
        for (int code : posted) {
            const auto r = stored(code, 20100415, 1);
            QVERIFY(r.has_value());
            QCOMPARE(r->codieve(1), 3);
            QVERIFY(r->vltotal() > 0);
        }
        // Never posted over: the existing and the held payslip keep their lines.
        QCOMPARE(stored(8, 20100415, 1)->valoeve(1), 5000);
        QCOMPARE(status_of(2, 20100415, 1), std::string("23"));
        QCOMPARE(status_of(3, 20100415, 1), std::string("23"));
        QCOMPARE(status_of(4, 20100415, 1), std::string("23"));
    }

    void a_damaged_read_ends_the_run_with_its_message_data()
    {
        // The run goes by code and meets employee 6 right after employee 1, since 2, 3, 4 and 5
        // are passed over. Either 6's own record or the payslip found for 6 is the damaged one.
        QTest::addColumn<QString>("file");
        QTest::newRow("employee") << "FUNCION";
        QTest::newRow("payslip") << "RECIBOS";
    }
    void a_damaged_read_ends_the_run_with_its_message()
    {
        QFETCH(QString, file);
        write_run_data();
        add_payslips({payslip(6, 20100415, 1, {{3, 100, 'V', 100}})});
        // Employee 6, or its payslip of the run, cut short on disk.
        const std::string key = file == "FUNCION" ? std::string("000006") : Recibos::make_key(6, 20100415, 1);
        // The result is the number of rows changed, so 1 shows that the key was found and the
        // damage done.
        QCOMPARE(zelta::testing::store_directly(folders::data_file(file.toStdString() + ".NVX"), key, "00"), 1L);

        Boxes boxes;
        QDialog* f = open();
        start_run(f, "", "15/04/2010", 1, 0, false);
        QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 1);
        press(f, 9);
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QVERIFY2(boxes.texts()[0].startsWith(QString("Arquivo %1 Danificado").arg(file)), qPrintable(boxes.texts()[0]));
        QCOMPARE(boxes.shown[0].style, 16);
        QCOMPARE(buttons(f), QString("11111111001"));
        // Employee 7 would be next; the run must not go on past a record it could not read.
        QCOMPARE(status_of(7, 20100415, 1), std::string("23"));
    }

    // On 16/04 nobody is paid yet, so group 3 gives 7 and then 8, the last employee on file.
    // Saving the last one ends the run with four exclamation marks, where a run that still passes
    // over records after its last payslip ends with three.
    void salvar_of_the_last_employee_on_file_ends_with_four_marks()
    {
        write_run_data();
        Boxes boxes;
        QDialog* f = open();
        start_run(f, "", "16/04/2010", 1, 3, false);
        QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 7);
        press(f, 9);
        QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 8);
        QVERIFY(boxes.shown.empty());
        press(f, 9);
        QCOMPARE(boxes.texts(), QStringList{utf8("Lançamento automático já efetuado !!!!")});
        QCOMPARE(status_of(8, 20100416, 1), std::string("00"));
        QCOMPARE(buttons(f), QString("11111111001"));
    }

    // The panel's date and type must show up in the fields of the payslip itself, with the lines
    // belonging to that type: for type 3 her fixed 250,00 of code 9.
    void the_run_posts_the_default_lines_and_its_date_and_type_for_every_employee()
    {
        write_run_data();
        Boxes boxes;
        QDialog* f = open();
        start_run(f, "", "20/04/2010", 3, 0, false);
        QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 1);
        QCOMPARE(field(f, "Ds_NOMEFUN")->text().trimmed(), QString("ANA LIMA"));
        QCOMPARE(field(f, "Ed_DATAREC")->text(), QString("20/04/2010"));
        QCOMPARE(control<ComboBox>(f, "Ed_TIPOREC")->ListIndex(), 3);
        QCOMPARE(shown_lines(f), QStringList{"9 V 25000 3000"});
        QCOMPARE(buttons(f), QString("00000000110"));
        QCOMPARE(status_of(1, 20100420, 3), std::string("99"));
    }

    // Seven payslips are on file before the run, four from write_data and three from
    // write_run_data, and seven must remain. Cancelar also ends the run, with no message and no
    // next employee.
    void cancelar_in_a_run_deletes_the_new_payslip_and_ends_the_run()
    {
        write_run_data();
        Boxes boxes;
        QDialog* f = open();
        start_run(f, "", "15/04/2010", 1, 0, false);
        QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 1);
        press(f, 10);
        QCOMPARE(status_of(1, 20100415, 1), std::string("23"));
        QCOMPARE(buttons(f), QString("11111111001"));
        QVERIFY(boxes.shown.empty());
        QCOMPARE(payslips_on_file(), 7);
    }

    // The run does not start: the panel stays open for the date to be corrected and nothing is
    // reserved.
    void the_panel_refuses_an_invalid_date()
    {
        Boxes boxes;
        QDialog* f = open();
        start_run(f, "", "31/02/2010", 1, 0, false);
        QCOMPARE(boxes.texts(), QStringList{utf8("Data inválida !!!")});
        QVERIFY(control<Frame>(f, "Frm_Automatico")->isVisible());
        QCOMPARE(payslips_on_file(), 4);
    }

    // Works from the keyboard alone: Return leaves the code for the lookup button, Return presses
    // it, and Esc closes the lookup. The form under it must not take the same Esc as its own.
    void esc_in_the_panel_lookup_closes_it_with_nothing_picked()
    {
        Boxes boxes;
        QDialog* f = open();
        press(f, 2);
        MaskedEdit* first = field(f, "Ed_CODIFUNA");
        first->setFocus();
        zelta::testing::type_text(first, "6");
        // Enter after the code moves to the lookup button; the next Enter opens the lookup.
        QTest::keyClick(first, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("Bt_Codaut1"));
        zelta::testing::Watchdog dog;
        QString caption;
        bool lookup_closed = false;
        // Registered before the key that opens the lookup, because that key press returns only
        // when the lookup has closed.
        zelta::testing::when_open("99-Pes_Funcionarios", [&](Form& lookup) {
            caption = lookup.windowTitle();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            lookup_closed = lookup.form_closed();
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(caption, utf8("Pesquisa de Funcionários"));
        QVERIFY(lookup_closed);
        QVERIFY(f->isVisible());  // the Esc was the lookup's only
        QVERIFY(control<Frame>(f, "Frm_Automatico")->isVisible());
        // 0 is how the lookup reports that nothing was picked; the code typed before, 6, must
        // survive it.
        QCOMPARE(LLink::instance().days_code(), 0);
        QCOMPARE(field(f, "Ed_CODIFUNA")->GetNumeric(), 6);
        QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 6);
        QVERIFY(boxes.shown.empty());
    }

    // ---------------------------------------------------------------- kills, failures, other scopes

    void a_killed_posting_leaves_a_whole_payslip_data()
    {
        // A reservation is written with its default lines. If these make a payslip that could
        // stand, its totals are written too; with a negative net it is left marked as unposted
        // with totals of 0.
        QTest::addColumn<int>("employee");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("posted");
        QTest::newRow("salary with its carried advance") << 1 << 2 << true;
        QTest::newRow("a negative net") << 6 << 1 << false;
    }
    void a_killed_posting_leaves_a_whole_payslip()
    {
        QFETCH(int, employee);
        QFETCH(int, type);
        QFETCH(bool, posted);
        write_run_data();
        owe_more_than_earned();
        // Starts this same test program with the arguments that main hands to posting_child. It
        // works on the data folder of this test.
        zelta::testing::ChildProcess station({QCoreApplication::applicationFilePath().toStdString(), "--posting-child",
                                              std::to_string(employee), std::to_string(type)});
        QCOMPARE(station.line(), std::string("reserved"));
        // No destructor and no closing of the form runs, so what is on file is what the
        // reservation itself had written.
        station.kill9();

        // A good read also shows that the hold ended with the process.
        const auto r = stored(employee, 20100401, type);
        QVERIFY(r.has_value());
        // The totals are computed again from the stored lines and compared with the stored totals,
        // so the record is checked against itself and not against fixed numbers.
        const payroll::Totals t = payroll::compute_totals(*r, zelta::testing::read_pay_codes(),
                                                          payroll::notes_in_use(zelta::testing::read_settings()));
        QVERIFY(t.lines > 0);
        QCOMPARE(r->unposted(), !posted);
        QCOMPARE(r->vltotal(), posted ? t.net : 0);
        QCOMPARE(r->vlbanco(), posted ? t.bank : 0);
        QCOMPARE(r->vlcaixa(), posted ? t.cash : 0);
        if (posted) {
            QVERIFY(t.net > 0);
            // The advance carried from 10/03/2010 is on file with its totals.
            QCOMPARE(line_bytes(*r, 3), line_bytes(payslip(0, 0, 0, {{3, 100, 'D', 60000}}), 1));
            return;
        }
        QVERIFY(t.net < 0);
        // No posted payslip: the next automatic run posts it anew.
        Boxes boxes;
        QDialog* f = open();
        start_run(f, "6", "01/04/2010", 1, 0, false);
        QVERIFY(boxes.shown.empty());
        QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 6);
        QCOMPARE(status_of(6, 20100401, 1), std::string("99"));
        // The 100,00 earned and 500,00 deducted again, this time open for the clerk to correct.
        QCOMPARE(shown_lines(f), (QStringList{"3 V 10000 3000", "11 D 50000 100"}));
    }

    // Only a key taken or held elsewhere moves on to the next employee.
    void a_failed_reservation_ends_the_run_with_its_one_message()
    {
        // The refusal ends before the checks, so the file can be read and counted normally. Going
        // on to the next employee after such a failure would give one message for each of them.
        write_run_data();
        const int before = payslips_on_file();
        Boxes boxes;
        QDialog* f = open();
        {
            Refusal refusal("WRITE");
            QVERIFY(refusal.ok());
            start_run(f, "", "15/04/2010", 1, 0, false);
        }
        QCOMPARE(boxes.texts(), QStringList{utf8("Erro 30 gravação RECIBOS.NVX")});
        QCOMPARE(boxes.shown[0].style, 16);
        QCOMPARE(buttons(f), QString("11111111001"));
        QCOMPARE(payslips_on_file(), before);
    }

    // Another station's transaction on the payslip file makes Salvar wait behind Frm_Bloq. Either
    // that transaction ends and the save goes through, or the clerk gives up with Esc.
    void salvar_waits_for_another_stations_scope_data()
    {
        QTest::addColumn<bool>("released");
        QTest::newRow("the scope ends") << true;
        QTest::newRow("Esc gives up") << false;
    }
    void salvar_waits_for_another_stations_scope()
    {
        QFETCH(bool, released);
        QDialog* f = open();
        press(f, 3);
        open_row(f, 1);
        type_into(f, "Ed_VALOEVE", "700,00");
        confirm_line(f);
        // A holder made with Scope takes the whole file in a transaction, not one record.
        auto scope = std::make_unique<Holder>(Holder::Scope{}, "RECIBOS.NVX");
        QVERIFY(scope->held());
        Boxes boxes;
        // The function runs when the frame appears, while the press of Salvar below is still
        // waiting; it is the one way to act during that wait.
        zelta::testing::WhenShown wait(control<QWidget>(f, "Frm_Bloq"), [&] {
            if (released)
                QVERIFY(scope->release());
            else
                QTest::keyClick(f, Qt::Key_Escape);
        });
        press(f, 9);
        QVERIFY(wait.seen());
        QVERIFY(!control<QWidget>(f, "Frm_Bloq")->isVisible());
        QVERIFY(boxes.shown.empty());
        if (!released) {
            // Nothing stored, the edit and its lock kept: Salvar again once the scope is over.
            QCOMPARE(buttons(f), QString("00000000110"));
            QCOMPARE(status_of(1, 20100310, 1), std::string("99"));
            QVERIFY(scope->release());
            press(f, 9);
        }
        QCOMPARE(buttons(f), QString("11111111001"));
        QCOMPARE(stored(1, 20100310, 1)->valoeve(1), 70000);
    }

    // A hire confirmation marks the employee under its lock: from the posting's check until its
    // payslip is written (the carry waits meanwhile for a payslip held elsewhere) the employee is
    // held, so no payslip lands under a code that is moving away.
    void a_posting_holds_its_employee_until_its_payslip_is_written()
    {
        // The carry of a salary posting reads the advance of 10/03/2010, which is held here, and
        // so the posting stops at a known point: after it took the employee, before the payslip is
        // written.
        QDialog* f = open();
        press(f, 1);
        Holder advance("RECIBOS.NVX", Recibos::make_key(1, 20100310, 1));
        QVERIFY(advance.held());
        std::string meanwhile;
        zelta::testing::WhenShown wait(control<QWidget>(f, "Frm_Bloq"), [&] {
            meanwhile = zelta::testing::change_elsewhere("FUNCION.NVX", Funcion::kObserva.offset, "X", "000001");
            // Released after the attempt on the employee, so that the attempt falls inside the
            // wait.
            QVERIFY(advance.release());
        });
        Boxes boxes;
        key_in(f, "1", "01/04/2010", 2);
        QVERIFY(wait.seen());
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join('|')));
        QCOMPARE(meanwhile, std::string("99"));
        QCOMPARE(status_of(1, 20100401, 2), std::string("99"));  // written, held for the edit
        // The employee is let go as soon as the payslip is written, although the payslip itself
        // stays held for the edit.
        QCOMPARE(zelta::testing::change_elsewhere("FUNCION.NVX", Funcion::kObserva.offset, "X", "000001"),
                 std::string("00"));
    }

    // An employee whose hire confirmation stopped half way is posted neither by hand nor by the
    // automatic run, which goes on with the next employee.
    void an_employee_being_confirmed_is_refused_to_every_posting()
    {
        write_run_data();
        // Only the mark on the provisional record is set; no copy under code 70 is made for this
        // test.
        Funcion key;
        key.set_codifun(7);
        Funcion bruno = zelta::testing::read_record(key);
        bruno.set_confirming_into(70);
        QCOMPARE(zelta::testing::change_elsewhere("FUNCION.NVX", 0, bruno.bytes(), "000007"), std::string("00"));
        const QString words = QString::fromStdString(unfinished_confirmation_message(70));
        const int before = payslips_on_file();
        QDialog* f = open();
        {
            Boxes boxes;
            press(f, 1);
            key_in(f, "7", "15/04/2010", 1);
            QVERIFY(!boxes.shown.empty());
            // Leaving the code and pressing Confirma may both refuse, so the number of messages is
            // left open but their text is not.
            for (const QString& text : boxes.texts())
                QCOMPARE(text, words);
            QCOMPARE(payslips_on_file(), before);
            press(f, 10);
        }
        Boxes boxes;
        // With 7 refused and 8 already paid, nothing is left to post and the count stays as it
        // was.
        start_run(f, "7", "15/04/2010", 1, 3, false);  // group 3: 7 and 8; 8 is paid already
        QVERIFY(!boxes.shown.empty());
        QCOMPARE(boxes.texts()[0], words);
        QCOMPARE(status_of(7, 20100415, 1), std::string("23"));
        QCOMPARE(payslips_on_file(), before);
    }

    void the_run_reaches_every_employee_once_data()
    {
        // ANA's code 5 is missing from both lists, as she gets no payslip from the run in any of
        // the cases. The lists are the other four in the order of the code and of the name.
        QTest::addColumn<bool>("by_name");
        QTest::addColumn<QString>("ana");  // what became of ANA's payslip of the run
        QTest::addColumn<QList<int>>("posted");
        const QList<int> by_code{1, 3, 7, 9};
        const QList<int> by_name{1, 9, 3, 7};
        QTest::newRow("code order, ANA refused") << false << "refused" << by_code;
        QTest::newRow("code order, ANA's posted before the run") << false << "posted before" << by_code;
        QTest::newRow("code order, ANA's posted elsewhere meanwhile") << false << "posted meanwhile" << by_code;
        QTest::newRow("name order, ANA refused") << true << "refused" << by_name;
        QTest::newRow("name order, ANA's posted before the run") << true << "posted before" << by_name;
        QTest::newRow("name order, ANA's posted elsewhere meanwhile") << true << "posted meanwhile" << by_name;
    }
    // An automatic run reaches every employee of its selection once, in code or in name order,
    // whatever it refuses (a stopped hire confirmation) or finds taken on the way: posted before
    // the run, or by another station while the run is at that employee (her carry waits for her
    // advance, held there, and the other station saves her payslip meanwhile).
    void the_run_reaches_every_employee_once()
    {
        QFETCH(bool, by_name);
        QFETCH(QString, ana);
        QFETCH(QList<int>, posted);
        write_walk_data();
        const Recibos theirs = payslip(5, 20100430, 2, {{1, 100, 'V', 12345}});
        if (ana == "refused")
            stop_a_confirmation(5, 70);
        else if (ana == "posted before")
            add_payslips({theirs});
        // A record held where nothing should be is given up at once (No), never asked for again.
        Boxes boxes([](const QString&, int style) { return style == 36 ? 7 : 1; });
        QDialog* f = open();
        // Just the "posted meanwhile" case holds ANA's advance. Her carry then waits for it, and
        // this wait is the moment in which the other station writes her payslip.
        std::unique_ptr<Holder> advance;
        if (ana == "posted meanwhile") {
            advance = std::make_unique<Holder>("RECIBOS.NVX", Recibos::make_key(5, 20100401, 1));
            QVERIFY(advance->held());
        }
        std::string meanwhile;
        zelta::testing::WhenShown wait(control<QWidget>(f, "Frm_Bloq"), [&] {
            // Written before the advance is released, so when the run goes on it finds the key
            // taken that was free when it looked.
            meanwhile = zelta::testing::write_elsewhere("RECIBOS.NVX", theirs.bytes());
            if (advance)
                QVERIFY(advance->release());
        });
        start_run(f, "", "30/04/2010", 2, 0, by_name);
        QList<int> seen;
        // Here the loop goes by Salvar being enabled and not by the messages, because a refusal
        // shows a message in the middle of a run that continues.
        for (int guard = 0; guard < 10 && bar(f)->button_enabled(9); ++guard) {
            const int code = static_cast<int>(field(f, "Ed_CODIFUN")->GetNumeric());
            seen << code;
            QCOMPARE(status_of(code, 20100430, 2), std::string("99"));
            press(f, 9);
        }
        QCOMPARE(seen, posted);
        QCOMPARE(wait.seen(), ana == "posted meanwhile");
        // The run ends past its last employee (with four marks, or three when records it passes
        // over follow: the confirmation's copy).
        QStringList told = boxes.texts();
        QVERIFY(!told.isEmpty());
        QVERIFY2(told.takeLast().startsWith(utf8("Lançamento automático já efetuado !!!")), qPrintable(boxes.texts().join('|')));
        QCOMPARE(told, ana == "refused" ? QStringList{QString::fromStdString(unfinished_confirmation_message(70))} : QStringList{});
        QCOMPARE(buttons(f), QString("11111111001"));
        for (int code : posted) {
            const auto r = stored(code, 20100430, 2);
            QVERIFY(r.has_value());
            QCOMPARE(r->codieve(1), 1);
            // The standing code is 100 % of a salary of 1.000,00.
            QCOMPARE(r->valoeve(1), 100000);
        }
        if (ana == "refused") {
            QCOMPARE(status_of(5, 20100430, 2), std::string("23"));
        } else {
            // Empty when the wait did not occur, "00" when the other station's write went through.
            QCOMPARE(meanwhile, std::string(ana == "posted meanwhile" ? "00" : ""));
            QCOMPARE(stored(5, 20100430, 2)->bytes(), theirs.bytes());  // never posted over
        }
        // One advance from write_walk_data, one payslip for each employee posted, and ANA's from
        // the other station unless she was refused.
        QCOMPARE(payslips_on_file(), 1 + int(posted.size()) + (ana == "refused" ? 0 : 1));
    }

    // The posting makes the payslip from the employee read under its lock: a raise saved at
    // another station after the clerk's code was checked, before the posting took the employee
    // (here while another station's scope on the payslips holds the posting up), is in it.
    void a_posting_computes_from_the_employee_read_under_its_lock()
    {
        // The clerk's code is checked with the old salary of 1.500,00. The scope then stops the
        // posting before it takes the employee, and the raise to 2.000,00 is saved in that gap.
        QDialog* f = open();
        press(f, 1);
        auto scope = std::make_unique<Holder>(Holder::Scope{}, "RECIBOS.NVX");
        QVERIFY(scope->held());
        std::string raised;
        zelta::testing::WhenShown wait(control<QWidget>(f, "Frm_Bloq"), [&] {
            Funcion key;
            key.set_codifun(1);
            Funcion ana = zelta::testing::read_record(key);
            ana.set_valosal(200000);
            raised = zelta::testing::change_elsewhere("FUNCION.NVX", 0, ana.bytes(), "000001");
            // Released after the raise is on file, so the record read under the lock has the new
            // salary.
            QVERIFY(scope->release());
        });
        Boxes boxes;
        key_in(f, "1", "01/04/2010", 2);
        QVERIFY(wait.seen());
        QCOMPARE(raised, std::string("00"));
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join('|')));
        QCOMPARE(status_of(1, 20100401, 2), std::string("99"));
        const QStringList shown = shown_lines(f);
        // The whole payslip must follow the new salary: 2.000,00 for code 1, and 8 % of it,
        // 160,00, for code 11.
        QVERIFY2(shown.contains("1 V 200000 3000") && shown.contains("11 D 16000 100"), qPrintable(shown.join('|')));
        QCOMPARE(field(f, "Ds_VALOSAL")->text().trimmed(), QString("2.000,00"));
    }

    void a_posting_judges_the_employee_read_under_its_lock_data()
    {
        // `refusal` is filled for the postings by hand alone. The run has no message to expect,
        // since it passes the employee over in silence.
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("refusal");  // by hand
        QTest::newRow("by hand: dismissed") << false << "dismissed" << utf8("Funcionário demitido !!!");
        QTest::newRow("by hand: on leave") << false << "on leave" << utf8("Funcionário Afastado !!!");
        QTest::newRow("the run: dismissed") << true << "dismissed" << QString();
        QTest::newRow("the run: on leave") << true << "on leave" << QString();
        QTest::newRow("the run: another group") << true << "group" << QString();
    }
    // Another station dismisses the employee, puts him on leave (a situation without payslips)
    // or moves him to another group after the posting read him without lock, before its hold
    // (here while another station's scope on the employees holds the hold up): by hand the
    // posting is refused as the record under the lock says; the automatic run passes him over,
    // silently, and goes on with the next employee.
    void a_posting_judges_the_employee_read_under_its_lock()
    {
        QFETCH(bool, automatic);
        QFETCH(QString, change);
        QFETCH(QString, refusal);
        // Code 1 is changed in both cases, and in the run it is the first employee reached.
        const std::int64_t code = 1;  // ANA by hand, BIA first in the run
        if (automatic) {
            write_walk_data();
            // Puts all five employees into group 1, as the run below is for that group. Moving BIA
            // to group 2 then takes her out of the selection.
            std::vector<Funcion> all;
            for (std::int64_t c : {1, 3, 5, 7, 9}) {
                Funcion key;
                key.set_codifun(c);
                Funcion e = zelta::testing::read_record(key);
                e.set_nrgrupo(1);
                all.push_back(e);
            }
            zelta::testing::write_records<Funcion>(all);
        }
        const int before = payslips_on_file();
        QDialog* f = open();
        // This time the scope is on the employee file, so the posting can read the record but has
        // to wait before it can hold it.
        auto scope = std::make_unique<Holder>(Holder::Scope{}, "FUNCION.NVX");
        QVERIFY(scope->held());
        std::string changed;
        zelta::testing::WhenShown wait(control<QWidget>(f, "Frm_Bloq"), [&] {
            // Released first, as the change goes to the very file the scope is on.
            QVERIFY(scope->release());
            Funcion key;
            key.set_codifun(code);
            Funcion e = zelta::testing::read_record(key);
            if (change == "dismissed")
                e.set_datdemi(15032010);
            else if (change == "on leave")
                e.set_situaca(2);
            else
                e.set_nrgrupo(2);
            changed = zelta::testing::change_elsewhere("FUNCION.NVX", 0, e.bytes(), key.key());
        });
        Boxes boxes;
        if (!automatic) {
            press(f, 1);
            key_in(f, "1", "01/04/2010", 2);
            QVERIFY(wait.seen());
            QCOMPARE(changed, std::string("00"));
            QCOMPARE(boxes.texts(), QStringList{refusal});
            QCOMPARE(boxes.shown[0].style, 64);
            QCOMPARE(status_of(code, 20100401, 2), std::string("23"));
            QCOMPARE(payslips_on_file(), before);
            return;
        }
        start_run(f, "", "30/04/2010", 2, 1, false);
        QVERIFY(wait.seen());
        QCOMPARE(changed, std::string("00"));
        QList<int> posted;
        for (int guard = 0; guard < 10 && bar(f)->button_enabled(9); ++guard) {
            posted << static_cast<int>(field(f, "Ed_CODIFUN")->GetNumeric());
            press(f, 9);
        }
        // Employee 1 is missing and the others follow in code order, so passing her over did not
        // end the run.
        QCOMPARE(posted, (QList<int>{3, 5, 7, 9}));
        QCOMPARE(status_of(code, 20100430, 2), std::string("23"));
        QStringList told = boxes.texts();
        QVERIFY(!told.isEmpty());
        QVERIFY2(told.takeLast().startsWith(utf8("Lançamento automático já efetuado !!!")), qPrintable(boxes.texts().join('|')));
        // With the closing message taken off, nothing may be left: no refusal was shown for the
        // employee passed over.
        QVERIFY2(told.isEmpty(), qPrintable(told.join('|')));
        QCOMPARE(payslips_on_file(), before + 4);
    }

    // A payslip that a stopped hire confirmation filed under the permanent code belongs to the
    // provisional employee until the move is done: the browse shows her name, salary and photo,
    // and Recibo prints it as hers.
    void a_stopped_confirmations_payslip_shows_and_prints_its_employee()
    {
        // Gives employee 6 a text of her own before the confirmation is stopped, so that it can be
        // recognised when the payslip of code 60 is shown.
        Funcion key;
        key.set_codifun(6);
        Funcion eva = zelta::testing::read_record(key);
        eva.set_observa("SETOR B");
        QCOMPARE(zelta::testing::change_elsewhere("FUNCION.NVX", 0, eva.bytes(), "000006"), std::string("00"));
        stop_a_confirmation(6, 60);
        add_payslips({payslip(60, 20100430, 5, {{2, 100, 'V', 45000}})});
        // The run renames the photo before the employee's record moves.
        const auto photos = folders::photo_folder();
        folders::make_folder(photos);
        // Makes a picture just when there is none, because the rename below needs a file to move.
        if (!std::filesystem::exists(photos / "000006.bmp")) {
            QImage img(8, 8, QImage::Format_RGB32);
            img.fill(Qt::red);
            QVERIFY(img.save(QString::fromStdString((photos / "000006.bmp").string()), "BMP"));
        }
        std::filesystem::rename(photos / "000006.bmp", photos / "000060.bmp");
        const QString out = QString::fromStdString(root_->path().string()) + "/pdf";
        // Sends print jobs to this folder; it must be unset again, as the environment lasts beyond
        // the test.
        qputenv("ZELTA_PRINT_TO_PDF", out.toUtf8());
        Boxes boxes;
        QDialog* f = open();
        QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 60);
        QCOMPARE(field(f, "Ds_NOMEFUN")->text().trimmed(), QString("EVA"));
        QCOMPARE(field(f, "Ds_OBSERVA")->text().trimmed(), QString("SETOR B"));
        QCOMPARE(field(f, "Ds_VALOSAL")->text().trimmed(), QString("1.000,00"));
        QVERIFY(control<QLabel>(f, "Img_FOTO")->property("PictureFile").toString().endsWith("Fotos/000060.bmp"));
        QVERIFY(!control<QLabel>(f, "Img_FOTO")->pixmap().isNull());
        press(f, 7);
        qunsetenv("ZELTA_PRINT_TO_PDF");
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join('|')));
        const print::PrintFile job = printed_job(out);
        using R = print::PayslipPrintRecord;
        // Three records: the heading, the one line of the payslip and the totals.
        QCOMPARE(job.records.size(), std::size_t(3));
        QCOMPARE(trimmed(item(job.records.front(), R::kNomefun)), std::string("EVA"));
        QCOMPARE(item(job.records[1], R::kCodieve), std::string("002"));
    }

    // The server connection lost while an automatic run's payslip is edited: its hold went with
    // the connection, so the edit is not stored; the payslip reserved stays on file with its
    // default lines, the clerk is told which, and the form goes back to browsing.
    void a_lost_connection_tells_which_payslip_stays()
    {
        // Needs data kept on a server, where the hold on a record lives as long as the connection.
        if (!zelta::testing::data_on_server())
            QSKIP("a connection to the server lost: the SQLite files have none");
        write_run_data();
        Boxes boxes;
        QDialog* f = open();
        start_run(f, "7", "16/04/2010", 1, 3, false);
        QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 7);
        open_row(f, 1);
        type_into(f, "Ed_VALOEVE", "300,00");
        confirm_line(f);
        QCOMPARE(cell(f, 1, 4), QString("300,00"));
        // The server ends this station's session (a restart, a network cut).
        const std::string recibos = zelta::testing::server_table(folders::data_file("RECIBOS.NVX"));
        // Finds the session by its advisory lock on the payslip table, leaves out the session
        // running the query, and waits up to 30 seconds for it to end. The count of 1 shows that
        // exactly one session, that of the form, was cut.
        QCOMPARE(zelta::testing::server_value("SELECT count(pg_terminate_backend(l.pid, 30000)) FROM pg_locks l WHERE "
                                              "l.locktype = 'advisory' AND l.classid::bigint = ('" + recibos +
                                              "'::regclass::oid::bigint & 4294967295) AND l.pid <> pg_backend_pid()"),
                 std::string("1"));
        press(f, 9);
        QCOMPARE(boxes.shown.size(), std::size_t(2));
        QVERIFY2(boxes.texts()[0].contains(utf8(" perdida: ")), qPrintable(boxes.texts()[0]));
        QCOMPARE(boxes.texts()[1], utf8("Recibo do funcionário 000007 de 16/04/2010 (Adiantamento) ficou no arquivo: confira seus eventos !!!"));
        QCOMPARE(buttons(f), QString("11111111001"));
        // The form cannot show the payslip as saved, so it is left empty.
        QCOMPARE(field(f, "Ed_CODIFUN")->text().trimmed(), QString());
        const auto kept = stored(7, 20100416, 1);
        QVERIFY(kept.has_value());
        // The file has the 200,00 of the default line; the 300,00 typed afterwards was on screen
        // only and is lost.
        QCOMPARE(kept->valoeve(1), 20000);
        QCOMPARE(kept->vltotal(), 20000);
    }

    // The run from code 8 on 15/04 finds that payslip already there and ends without one of its
    // own. What it leaves behind in the form must not show up in the next payslip browsed.
    void after_a_run_browsing_shows_each_payslip_with_its_own_employee()
    {
        write_run_data();
        Boxes boxes;
        QDialog* f = open();
        start_run(f, "8", "15/04/2010", 1, 0, false);
        QCOMPARE(boxes.texts(), QStringList{utf8("Funcionários inexistentes !!!")});
        // Back to the dismissed employee's old payslip: his name and photo, no refusal.
        set_module_opener([](std::string_view, std::string_view, QWidget*) {
            WRecKey::instance().set_key(Recibos::make_key(2, 20091110, 1));
            return OpenResult::Opened;
        });
        press(f, 8);
        set_module_opener({});
        QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 2);
        QCOMPARE(field(f, "Ds_NOMEFUN")->text().trimmed(), QString("BETO"));
        QVERIFY(control<QLabel>(f, "Img_FOTO")->property("PictureFile").toString().endsWith("Fotos/000002.bmp"));
        // Still the one message of the run. The dismissal of employee 2 refuses a new payslip, not
        // the display of an old one.
        QCOMPARE(boxes.shown.size(), std::size_t(1));
    }

    void a_run_ends_on_one_payslip_whole_data()
    {
        // Starting from 6, the run posts 6 and 7 and fails at 8; starting from 8, it fails at
        // once. The last row saves a payslip of 7 in an earlier run, which must not come back on
        // screen when the later run saves none.
        QTest::addColumn<QString>("other");  // what another station does with the last employee's payslip
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("shown");      // the employee whose payslip is left on screen; 0: none
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("earlier");   // an earlier run in the same form saved a payslip
        const QString done = utf8("Lançamento automático já efetuado !!!");
        QTest::newRow("held there, after a payslip") << "held" << "6" << 7 << done << false;
        QTest::newRow("posted there, after a payslip") << "posted" << "6" << 7 << done << false;
        QTest::newRow("taken as it is written, after a payslip") << "taken" << "6" << 7 << done << false;
        QTest::newRow("held there, nothing posted") << "held" << "8" << 0 << utf8("Funcionários inexistentes !!!") << false;
        QTest::newRow("held there, nothing posted, after an earlier run")
            << "held" << "8" << 0 << utf8("Funcionários inexistentes !!!") << true;
    }
    // Two stations run the same automatic posting; the other one has the last employee (8). The
    // run ends on the payslip it saved last, its key, employee, lines and totals together, and
    // Recibo prints that one; or, having saved none, on an empty form.
    void a_run_ends_on_one_payslip_whole()
    {
        QFETCH(QString, other);
        QFETCH(QString, first);
        QFETCH(int, shown);
        QFETCH(QString, end);
        QFETCH(bool, earlier);
        write_run_data();
        // The last employee's payslip would differ from employee 7's in every part.
        Funcion key;
        // Salary 3.000,00 and advance 450,00, against 1.000,00 and 200,00 of employee 7, so a
        // mixture of the two payslips would be seen in any field.
        key.set_codifun(8);
        Funcion zeca = zelta::testing::read_record(key);
        zeca.set_valosal(300000);
        slot(zeca, Funcion::kEveAdi, 1, 3, 45000, 0);
        QCOMPARE(zelta::testing::change_elsewhere("FUNCION.NVX", 0, zeca.bytes(), "000008"), std::string("00"));
        const Recibos theirs = payslip(8, 20100416, 1, {{3, 100, 'V', 45000}});
        std::unique_ptr<Holder> holder;
        std::unique_ptr<Refusal> refusal;
        // The three ways to lose the last payslip: it is on file and held, it is on file and free,
        // or its key turns out to be taken at the moment of writing.
        const auto other_station = [&] {
            if (other == "held") {
                add_payslips({theirs});
                holder = std::make_unique<Holder>("RECIBOS.NVX", theirs.key());
                QVERIFY(holder->held());
            } else if (other == "posted") {
                QCOMPARE(zelta::testing::write_elsewhere("RECIBOS.NVX", theirs.bytes()), std::string("00"));
            } else {
                refusal = std::make_unique<Refusal>("INSERT");
                QVERIFY(refusal->ok());
            }
        };
        const QString out = QString::fromStdString(root_->path().string()) + "/pdf";
        qputenv("ZELTA_PRINT_TO_PDF", out.toUtf8());
        Boxes boxes;
        QDialog* f = open();
        if (earlier) {
            // Employee 7's payslip of 15/04 saved by a run of its own, which ends at 8's.
            Boxes first_run;
            // Its closing message is collected by a Boxes of its own, so that the outer one has
            // just the message of the run under test.
            start_run(f, "7", "15/04/2010", 1, 3, false);
            QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 7);
            press(f, 9);
            QCOMPARE(first_run.shown.size(), std::size_t(1));
            QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 7);
            QCOMPARE(buttons(f), QString("11111111001"));
        }
        // When the run starts at 8 the other station must have acted before it. When it starts at
        // 6 this waits until 7 is on screen, so that the run has saved payslips when it meets 8.
        if (first == "8")
            other_station();
        start_run(f, first, "16/04/2010", 1, 0, false);
        if (first == "6") {
            QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 6);
            press(f, 9);
            QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 7);
            other_station();
            press(f, 9);
        }
        // Ends the refusal before the file is read again and before anything else is written.
        refusal.reset();
        QCOMPARE(boxes.texts(), QStringList{end});
        QCOMPARE(buttons(f), QString("11111111001"));
        if (other != "taken")
            QCOMPARE(status_of(8, 20100416, 1), std::string(other == "held" ? "99" : "00"));
        press(f, 7);
        qunsetenv("ZELTA_PRINT_TO_PDF");
        // Recibo adds no message of its own, not even on an empty form.
        QCOMPARE(boxes.texts(), QStringList{end});
        const print::PrintFile job = printed_job(out);
        using R = print::PayslipPrintRecord;
        // Nothing of employee 8 may be left on the form, and with no employee shown Recibo writes
        // no job.
        if (shown == 0) {
            QCOMPARE(field(f, "Ed_CODIFUN")->text().trimmed(), QString());
            QCOMPARE(field(f, "Ds_NOMEFUN")->text().trimmed(), QString());
            QCOMPARE(field(f, "Ds_VALOSAL")->text().trimmed(), QString());
            QCOMPARE(shown_lines(f), QStringList());
            QCOMPARE(field(f, "Ed_VLTOTAL")->text().trimmed(), QString());
            QVERIFY(QDir(out).entryList({"FRECIBO-*"}).isEmpty());
            return;
        }
        const auto saved = stored(shown, 20100416, 1);
        QVERIFY(saved.has_value());
        QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), shown);
        QCOMPARE(field(f, "Ds_NOMEFUN")->text().trimmed(), QString("AAA BRUNO"));
        QCOMPARE(field(f, "Ds_VALOSAL")->text().trimmed(), QString("1.000,00"));
        QCOMPARE(field(f, "Ed_DATAREC")->text(), QString("16/04/2010"));
        QCOMPARE(control<ComboBox>(f, "Ed_TIPOREC")->ListIndex(), 1);
        QCOMPARE(shown_lines(f), QStringList{"3 V 20000 3000"});
        QCOMPARE(field(f, "Ed_VLTOTAL")->text().trimmed(), QString("200,00"));
        QCOMPARE(saved->vltotal(), 20000);
        QCOMPARE(job.records.size(), std::size_t(3));
        QCOMPARE(item(job.records.front(), R::kCodifun), std::string("000007"));
        QCOMPARE(trimmed(item(job.records.front(), R::kNomefun)), std::string("AAA BRUNO"));
        QCOMPARE(item(job.records[1], R::kCodieve), std::string("003"));
        // The amount printed is that of employee 7; the 450,00 of employee 8 would show that the
        // wrong payslip went to the printer.
        QCOMPARE(trimmed(item(job.records.back(), R::kLiquido)), std::string("200,00"));
    }

    // A payslip that is reserved but not saved must not outlive the form, whether a clerk or a run
    // reserved it. "23" shows that it was deleted and not just let go.
    void closing_the_window_during_a_new_posting_cancels_it_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::newRow("manual") << false;
        QTest::newRow("automatic") << true;
    }
    void closing_the_window_during_a_new_posting_cancels_it()
    {
        QFETCH(bool, automatic);
        write_run_data();
        Boxes boxes;
        QDialog* f = open();
        if (automatic) {
            start_run(f, "", "15/04/2010", 1, 0, false);
        } else {
            press(f, 1);
            key_in(f, "1", "15/04/2010", 1);
        }
        QCOMPARE(status_of(1, 20100415, 1), std::string("99"));
        f->reject();  // Esc or the window's X
        QVERIFY(!f->isVisible());
        QCOMPARE(status_of(1, 20100415, 1), std::string("23"));
    }

    // The counterpart of the test above: after Salvar the payslip is no longer a reservation, and
    // closing the form must leave it on file and free.
    void closing_after_salvar_keeps_the_payslip()
    {
        Boxes boxes;
        QDialog* f = open();
        press(f, 1);
        key_in(f, "1", "15/04/2010", 1);
        press(f, 9);
        f->reject();
        QCOMPARE(status_of(1, 20100415, 1), std::string("00"));
    }

    // ---------------------------------------------------------------- carries

    void carries_into_a_new_payslip_data()
    {
        // `earlier` is added to the payslips on file before employee 6 is posted. A carried line
        // has reference 100, and an earning of the earlier payslip comes back as a deduction.
        QTest::addColumn<QList<Recibos>>("earlier");
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("rows");
        // Employee 6 has no standing codes for these types: the rows are the carried lines.
        // Its advances of 20/12/2009 and 05/01/2010 are on file.
        QTest::newRow("advance of 15/04 into 30/04")
            << QList<Recibos>{payslip(6, 20100415, 1, {{3, 100, 'V', 40000}, {4, 100, 'V', 8000}})} << "30/04/2010" << 2
            << QStringList{"3 D 40000 100", "4 D 8000 100"};
        // The salary of March gave 0,40 through code 5, and the next one takes it back through
        // code 6. The advances of December and January lie before that salary and are not carried
        // again.
        QTest::newRow("rounding V becomes D")
            << QList<Recibos>{payslip(6, 20100331, 2, {{1, 100, 'V', 100000}, {5, 100, 'V', 40}})} << "30/04/2010" << 2
            << QStringList{"6 D 40 100"};
        QTest::newRow("rounding D becomes V")
            << QList<Recibos>{payslip(6, 20100331, 2, {{1, 100, 'V', 100000}, {5, 100, 'D', 60}})} << "30/04/2010" << 2
            << QStringList{"6 V 60 100"};
        QTest::newRow("advance and rounding")
            << QList<Recibos>{payslip(6, 20100331, 2, {{5, 100, 'V', 40}}), payslip(6, 20100415, 1, {{3, 100, 'V', 40000}})}
            << "30/04/2010" << 2 << QStringList{"3 D 40000 100", "6 D 40 100"};
        // An advance is carried when it is later than the previous payslip of the type being
        // posted. The salary of 31/03 has already settled the advance of 15/03.
        QTest::newRow("March advance not carried again")
            << QList<Recibos>{payslip(6, 20100315, 1, {{3, 100, 'V', 50000}}), payslip(6, 20100331, 2, {{1, 100, 'V', 100000}})}
            << "30/04/2010" << 2 << QStringList{};
        QTest::newRow("advance of the same date")
            << QList<Recibos>{payslip(6, 20100331, 2, {{1, 100, 'V', 100000}}), payslip(6, 20100430, 1, {{3, 100, 'V', 1000}})}
            << "30/04/2010" << 2 << QStringList{"3 D 1000 100"};
        QTest::newRow("advance dated later not seen")
            << QList<Recibos>{payslip(6, 20100331, 2, {{1, 100, 'V', 100000}}), payslip(6, 20100505, 1, {{3, 100, 'V', 1000}})}
            << "30/04/2010" << 2 << QStringList{};
        // Of the advances of 20/12/2009 (400,00) and 05/01/2010 (410,00), just the latest is
        // taken.
        QTest::newRow("no payslip of its type between: the latest advance")
            << QList<Recibos>{} << "30/04/2010" << 2 << QStringList{"3 D 41000 100"};
        QTest::newRow("advance lines of value 0")
            << QList<Recibos>{payslip(6, 20100415, 1, {{3, 100, 'V', 0}, {4, 100, 'V', 0}})} << "30/04/2010" << 2
            << QStringList{};
        QTest::newRow("13o from type 3")
            << QList<Recibos>{payslip(6, 20101120, 3, {{9, 100, 'V', 30000}, {10, 100, 'V', 5000}})} << "20/12/2010" << 4
            << QStringList{"9 D 30000 100", "10 D 5000 100"};
        // A 13o salary looks for the previous payslip of its own type, a year back here, and
        // carries the rounding from that one.
        QTest::newRow("13o rounding of the previous 13o")
            << QList<Recibos>{payslip(6, 20091220, 4, {{7, 100, 'V', 100000}, {5, 100, 'V', 25}})} << "20/12/2010" << 4
            << QStringList{"6 D 25 100"};
        // An unposted payslip is none: neither the advance taken nor the previous salary.
        QTest::newRow("an unposted advance is passed over")
            << QList<Recibos>{payslip(6, 20100415, 1, {{3, 100, 'V', 40000}}),
                              unposted(payslip(6, 20100420, 1, {{3, 100, 'V', 99900}}))}
            << "30/04/2010" << 2 << QStringList{"3 D 40000 100"};
        // If the unposted salary counted, it would end the search for the advance of 15/03 and
        // give a rounding line of 0,40. Instead the advance is carried and there is no code 6.
        QTest::newRow("an unposted salary bounds nothing")
            << QList<Recibos>{payslip(6, 20100315, 1, {{3, 100, 'V', 50000}}),
                              unposted(payslip(6, 20100331, 2, {{1, 100, 'V', 100000}, {5, 100, 'V', 40}}))}
            << "30/04/2010" << 2 << QStringList{"3 D 50000 100"};
        QTest::newRow("type 1 carries nothing")
            << QList<Recibos>{payslip(6, 20100331, 1, {{5, 100, 'V', 40}})} << "30/04/2010" << 1 << QStringList{};
    }
    void carries_into_a_new_payslip()
    {
        QFETCH(QList<Recibos>, earlier);
        QFETCH(QString, date);
        QFETCH(int, type);
        QFETCH(QStringList, rows);
        KeyedFile r(folders::data_file(Recibos::file_name()), Recibos::file_layout());
        QVERIFY(r.open(OpenMode::InputOutput).ok());
        for (const Recibos& p : earlier)
            QVERIFY(r.write(p.bytes()).ok());
        r.close();
        Boxes boxes;
        QDialog* f = open();
        press(f, 1);
        key_in(f, "6", date, type);
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join('|')));
        QStringList sorted = shown_lines(f);
        QCOMPARE(sorted, rows);
        // The new payslip stays held while it is edited.
        QCOMPARE(status_of(6, Recibos::stored_date(field(f, "Ed_DATAREC")->GetNumeric()), type), std::string("99"));
    }

    // Here Cancelar has no stored payslip for the key it kept, as that key is the one just
    // deleted. It shows the next one by primary key, which goes by employee first, so the step
    // leads to an older date.
    void cancelar_after_a_carry_shows_the_next_payslip_by_key()
    {
        Boxes boxes;
        QDialog* f = open();
        press(f, 1);
        key_in(f, "1", "01/04/2010", 2);
        press(f, 10);
        QCOMPARE(status_of(1, 20100401, 2), std::string("23"));
        // The new payslip's key was kept by the carry: the next one after it is employee 6's first.
        QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 6);
        QCOMPARE(field(f, "Ed_DATAREC")->text(), QString("20/12/2009"));
    }

    // ---------------------------------------------------------------- Recibo

    void recibo_prints_the_payslip_shown_data()
    {
        // `filter` is the setting that splits a payslip in two: "G" prints the cash part, "B" the
        // bank part, and "T" or a blank the whole. `departa` is the employee's row in the table of
        // departments.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("totals");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("departa");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("department");
        const QStringList all{"001", "002", "020"};
        const QStringList all_totals{"1.888,75", "23,33", "1.865,42"};
        // With "G" the totals are 388,75 - 23,33 = 365,42; the whole payslip gives 1.888,75 -
        // 23,33 = 1.865,42. A part without deductions leaves that total blank, as the row for "B"
        // expects.
        QTest::newRow("G") << "G" << QStringList{"002", "020"} << QStringList{"388,75", "23,33", "365,42"} << 2 << 4
                           << utf8("SALÁRIO") << "VENDAS";
        QTest::newRow("B") << "B" << QStringList{"001"} << QStringList{"1.500,00", "", "1.500,00"} << 2 << 4
                           << utf8("SALÁRIO") << "VENDAS";
        QTest::newRow("all") << "T" << all << all_totals << 2 << 4 << utf8("SALÁRIO") << "VENDAS";
        QTest::newRow("blank") << " " << all << all_totals << 2 << 4 << utf8("SALÁRIO") << "VENDAS";
        QTest::newRow("severance, the last department row") << "T" << all << all_totals << 6 << 20 << utf8("RESCISÃO")
                                                            << "DIRETORIA";
        QTest::newRow("no department row") << "T" << all << all_totals << 5 << 21 << "AVULSO" << "";
    }
    void recibo_prints_the_payslip_shown()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, totals);
        QFETCH(int, type);
        QFETCH(int, departa);
        QFETCH(QString, title);
        QFETCH(QString, department);
        ParametRec p = zelta::testing::read_settings();
        p.set_separacao(filter.toStdString());
        p.set_obscabe(1, "NORVEX COMERCIO LTDA");
        p.set_obscabe(4, "CNPJ 00.000.000/0001-00");
        p.set_obsroda(2, "Obrigado");
        p.set_tab_departa(4, "VENDAS");
        p.set_tab_departa(20, "DIRETORIA");
        zelta::testing::write_settings(p);
        Funcion eva = employee(6, "EVA", 100000, 0);
        eva.set_departa(departa);
        eva.set_nocargo("VENDEDORA");
        eva.set_datadmi(5032007);
        eva.set_nrgrupo(2);
        zelta::testing::write_records<Funcion>({employee(1, "ANA LIMA", 150000, 123456), eva});
        add_payslips({payslip(6, 20100430, type, {{1, 3000, 'V', 150000}, {2, 3000, 'V', 38875}, {20, 0, 'D', 2333}})});
        const QString out = QString::fromStdString(root_->path().string()) + "/pdf";
        qputenv("ZELTA_PRINT_TO_PDF", out.toUtf8());
        Boxes boxes;
        QDialog* f = open();
        QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 6);
        QCOMPARE(control<ComboBox>(f, "Ed_TIPOREC")->ListIndex(), type);
        press(f, 7);
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join('|')));
        const print::PrintFile job = printed_job(out);
        QCOMPARE(job.overlay, std::string("FRECIBO "));
        // One record for each line printed, plus the heading before them and the totals after
        // them.
        QCOMPARE(job.records.size(), std::size_t(codes.size() + 2));
        using R = print::PayslipPrintRecord;
        const print::PrintRecord& head = job.records.front();
        QCOMPARE(head.group, std::string("DET01   "));
        QCOMPARE(head.advance, print::Advance::Page);
        QCOMPARE(trimmed(item(head, R::kNomefun)), std::string("EVA"));
        QCOMPARE(item(head, R::kCodifun), std::string("000006"));
        QCOMPARE(trimmed(item(head, R::kObscabe[0])), std::string("NORVEX COMERCIO LTDA"));
        QCOMPARE(trimmed(item(head, R::kObscabe[3])), std::string("CNPJ 00.000.000/0001-00"));
        QCOMPARE(trimmed(item(head, R::kObsroda[1])), std::string("Obrigado"));
        QCOMPARE(trimmed(item(head, R::kDeparta)), department.toStdString());
        QCOMPARE(trimmed(item(head, R::kNocargo)), std::string("VENDEDORA"));
        // The print record has one byte for each character, in Latin-1: \xE3 is the letter with
        // the tilde. The title is converted from the same encoding before it is compared.
        QCOMPARE(item(head, R::kAdmissao), std::string("Admiss\xE3o: 05/03/2007"));
        // The employee has no dismissal date, and its place is filled with spaces.
        QCOMPARE(item(head, R::kDemissao), std::string(20, ' '));
        QCOMPARE(QString::fromLatin1(trimmed(item(head, R::kTitle))), title);
        QStringList printed;
        for (std::size_t i = 1; i + 1 < job.records.size(); ++i) {
            QCOMPARE(job.records[i].group, std::string("DET02   "));
            QCOMPARE(job.records[i].advance, print::Advance::Line);
            printed << QString::fromStdString(item(job.records[i], R::kCodieve));
        }
        QCOMPARE(printed, codes);
        const print::PrintRecord& foot = job.records.back();
        QCOMPARE(foot.group, std::string("DET03   "));
        const QStringList got{QString::fromStdString(trimmed(item(foot, R::kTotVenc))),
                              QString::fromStdString(trimmed(item(foot, R::kTotDesc))),
                              QString::fromStdString(trimmed(item(foot, R::kLiquido)))};
        QCOMPARE(got, totals);
        QVERIFY(QFile::exists(out + "/FRECIBO-0001.pdf"));
        qunsetenv("ZELTA_PRINT_TO_PDF");
    }

    // The two payslips try the sign and the width. That of 01/05 has 10,00 earned and 30,00
    // deducted; that of 30/04 has two earnings of 99.999,99 and a deduction of 0,01.
    void recibo_prints_a_negative_net_with_its_sign_and_never_cuts_a_total()
    {
        add_payslips({payslip(6, 20100430, 5, {{2, 100, 'V', 9999999}, {21, 100, 'V', 9999999}, {20, 100, 'D', 1}}),
                      payslip(6, 20100501, 5, {{2, 100, 'V', 1000}, {20, 100, 'D', 3000}})});
        const QString out = QString::fromStdString(root_->path().string()) + "/pdf";
        qputenv("ZELTA_PRINT_TO_PDF", out.toUtf8());
        Boxes boxes;
        QDialog* f = open();
        using R = print::PayslipPrintRecord;
        press(f, 7);  // 01/05: net -20,00
        const print::PrintFile negative = printed_job(out);
        QCOMPARE(negative.records.size(), std::size_t(4));
        QCOMPARE(item(negative.records.back(), R::kLiquido), std::string("      -20,00   "));
        // Removed because printed_job reads a folder with exactly one job in it.
        QVERIFY(QDir(out).remove("FRECIBO-0001.prt"));
        press(f, 5);
        press(f, 7);  // 30/04: 199.999,98 of earnings
        qunsetenv("ZELTA_PRINT_TO_PDF");
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join('|')));
        const print::PrintFile big = printed_job(out);
        QCOMPARE(big.records.size(), std::size_t(5));
        QCOMPARE(item(big.records.back(), R::kTotVenc), std::string("  199.999,98   "));
        QCOMPARE(item(big.records.back(), R::kLiquido), std::string("  199.999,97   "));
        QCOMPARE(item(big.records[1], R::kVenc), std::string("   99.999,99   "));
    }

    // Empties the employee field by hand and presses Recibo: no message, no work file and no job.
    void recibo_without_an_employee_prints_nothing()
    {
        const QString out = QString::fromStdString(root_->path().string()) + "/pdf";
        qputenv("ZELTA_PRINT_TO_PDF", out.toUtf8());
        Boxes boxes;
        QDialog* f = open();
        field(f, "Ed_CODIFUN")->SetText(QString());
        press(f, 7);
        QVERIFY(boxes.shown.empty());
        QVERIFY(!QFile::exists(QString::fromStdString(folders::work_file("FORMPRT.PRT").string())));
        QVERIFY(QDir(out).entryList({"FRECIBO-*"}).isEmpty());
        qunsetenv("ZELTA_PRINT_TO_PDF");
    }

    // The employee file is replaced by one that has employee 6 alone, while the payslip shown
    // belongs to employee 1. A payslip cannot be printed without its employee, and unlike the
    // empty form this is told to the clerk.
    void recibo_of_an_employee_no_longer_on_file_is_told_and_not_printed()
    {
        zelta::testing::write_records<Funcion>({employee(6, "EVA", 100000, 0)});
        const QString out = QString::fromStdString(root_->path().string()) + "/pdf";
        qputenv("ZELTA_PRINT_TO_PDF", out.toUtf8());
        Boxes boxes;
        QDialog* f = open();
        QCOMPARE(field(f, "Ed_CODIFUN")->GetNumeric(), 1);
        press(f, 7);
        qunsetenv("ZELTA_PRINT_TO_PDF");
        QCOMPARE(boxes.texts(), QStringList{utf8("Funcionário inexistente !!!")});
        QVERIFY(QDir(out).entryList({"FRECIBO-*"}).isEmpty());
    }

    // A plain file stands where the print folder's parent should be, so the folder cannot be made.
    // The form must show one message and not fail in silence.
    void recibo_reports_a_print_that_fails()
    {
        qputenv("ZELTA_PRINT_TO_PDF", (QString::fromStdString(root_->path().string()) + "/not-a-folder/pdf").toUtf8());
        QFile blocker(QString::fromStdString(root_->path().string()) + "/not-a-folder");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Boxes boxes;
        QDialog* f = open();
        press(f, 7);
        qunsetenv("ZELTA_PRINT_TO_PDF");
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(boxes.shown[0].style, 16);
    }
};

// Has two roles: it runs the tests, or it is the station that a test starts and kills.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Decided before qExec, which would take the arguments for its own. Both roles open the form
    // and need the QApplication made above.
    if (argc == 4 && std::strcmp(argv[1], "--posting-child") == 0)
        return posting_child(std::atoi(argv[2]), std::atoi(argv[3]));
    PayslipEntryTests tests;
    return QTest::qExec(&tests, argc, argv);
}
#include "payslip_entry_tests.moc"
