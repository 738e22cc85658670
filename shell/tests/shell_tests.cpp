// The shell 000000-ZELTA under the offscreen platform, each test on its own empty data root,
// every message box answered through the seam.
#include "main_form.h"
#include "zelta/pay_code_defaults.h"
#include "update_script.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/llink.h"
#include "zelta/shared_records.h"
#include "zelta/ui/message_box.h"
#include "zelta/ui/module.h"
#include "zelta/ui/module_loader.h"
#include "zelta/ui/password.h"
#include "zelta/ui/process.h"

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "boxes.h"
#include "data_root.h"
#include "hands.h"
#include "station.h"

#include <dlfcn.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace zelta;
using zelta::shell::MainForm;
using zelta::testing::Boxes;
using zelta::testing::control;
using zelta::testing::read_pay_codes;
using zelta::testing::read_settings;
using zelta::testing::write_pay_codes;
using zelta::testing::write_settings;
namespace fs = std::filesystem;

namespace {

// Day, month and year are packed as DDMMYYYY. start() puts 15 March 2024 into the date control, so
// that day must come out as 15032024 both in the settings record and in the shared link area.
// Change the two together.
constexpr std::int64_t kToday = 15032024;  // the date control's date in these tests

// Records the programs started instead of starting them.
class StartedPrograms {
public:
    // The starter is swapped for a lambda that notes program and arguments as one list, program
    // first. It captures `this`, so the recorder has to outlive any click that can start a
    // program. Answering true lets the caller go on as if the program had started.
    StartedPrograms()
    {
        previous_ = ui::set_program_starter([this](const QString& p, const QStringList& a) {
            started << (QStringList{p} + a);
            return true;
        });
    }
    // Puts the earlier starter back, so nothing calls into a destroyed recorder once the test's
    // scope ends.
    ~StartedPrograms() { ui::set_program_starter(previous_); }
    QList<QStringList> started;

private:
    // The starter found at construction, held only to be restored by the destructor.
    ui::ProgramStarter previous_;
};

// The sources hold accented texts as UTF-8, while the controls and boxes compare as QString. The
// conversion has to be explicit for the expected texts to match.
QString u(const char* s) { return QString::fromUtf8(s); }

std::string blanks(std::size_t n) { return std::string(n, ' '); }
// Fixed-width field text: shorter text is filled with blanks on the right, longer text is cut at
// n. pad("GRT", 5) gives "GRT" and two blanks, and an empty text gives n blanks, which is how a
// blank column is written in these records.
std::string pad(std::string_view s, std::size_t n)
{
    std::string r(s);
    r.resize(n, ' ');
    return r;
}

// The settings record's creation bytes, written out field by field, with the stamped date.
std::string expected_settings(std::int64_t date)
{
    // Eight digits and the closing zero. The width of eight matters for days below 10: 1012000 is
    // printed as "01012000", so the fields after the date stay at their offsets.
    char d[9];
    std::snprintf(d, sizeof d, "%08lld", static_cast<long long>(date));
    // The fields follow one another without separators, so a changed width moves everything behind
    // it. Up to the seven "S" flags the record takes 1580 bytes.
    std::string r = "1" + std::string("000") + std::string(40, 'X') + std::string(20, 'X') + blanks(25) + "1" + d +
                    blanks(10) + blanks(1) + blanks(980) + blanks(280) + blanks(200) + "3" + "030" + "SSSSSSS";
    // Five groups of thirty blanks and nine zeros add 195 bytes, and the closing hundred blanks
    // bring the record to 1875.
    for (int i = 0; i < 5; ++i)
        r += blanks(30) + "000000000";
    r += blanks(100);
    return r;
}

// One row of the default table, in the order the stored entry has its columns. The texts are
// unpadded here, and entry_bytes() gives each its stored width.
struct PayCode {
    int code;
    // Some literals in the table are split after a hex escape, as in "M\xC9" "DICA". C++ takes as
    // many hex digits as follow an escape, so an unsplit D would be read as part of the character
    // code. Keep the split when editing such a text.
    const char* desc;  // Windows-1252
    const char* ref;
    const char* tipo;
    const char* base;
    const char* forma;
    const char* perfixo;  // the five stored digits
};

// The 32 default pay codes as a new table stores them, before the reset at start-up.
const PayCode kPayCodes[] = {
    {1, "SAL\xC1RIO", "S", "Vencimento", "Sal\xE1rio", "Banco", "10000"},
    {2, "GRT", "S", "Vencimento", "GRT", "GRT", "10000"},
    {3, "ADIANTAMENTO", "S", "Vencimento", "Sal\xE1rio", "Banco", "04000"},
    {4, "GRT ADIANTAMENTO", "S", "Vencimento", "GRT", "GRT", "04000"},
    {5, "ARREDONDAMENTO", "N", "", "GRT", "GRT", "00000"},
    {6, "ARREDONDAMENTO ANTERIOR", "N", "", "GRT", "GRT", "00000"},
    {7, "13\xBA SAL\xC1RIO", "S", "Vencimento", "Sal\xE1rio", "Banco", "10000"},
    {8, "GRT 13\xBA SAL\xC1RIO", "S", "Vencimento", "GRT", "GRT", "00833"},
    {9, "ADIANTAMENTO 13\xBA SAL\xC1RIO", "S", "Vencimento", "Sal\xE1rio", "Banco", "05000"},
    {10, "GRT ADIANTAMENTO 13\xBA SAL\xC1RIO", "S", "Vencimento", "GRT", "GRT", "05000"},
    {11, "INSS", "N", "Desconto", "Sal\xE1rio", "Banco", "00800"},
    {12, "GRT INSS", "N", "Desconto", "GRT", "GRT", "00800"},
    {13, "CONTRIBUI\xC7\xC3O ASSISTENCIAL", "N", "Desconto", "Sal\xE1rio", "Banco", "00150"},
    {14, "GRT CONTRIB. ASSISTENCIAL", "N", "Desconto", "GRT", "GRT", "00150"},
    {15, "ASSIST\xCANCIA M\xC9" "DICA", "N", "Desconto", "Sal\xE1rio", "Banco", "00000"},
    {16, "GRT ASSIST\xCANCIA M\xC9" "DICA", "N", "Desconto", "GRT", "GRT", "00000"},
    {17, "VALE TRANSPORTE", "N", "Vencimento", "Sal\xE1rio", "Banco", "00000"},
    {18, "GRT VALE TRANSPORTE", "N", "Vencimento", "GRT", "GRT", "00000"},
    {19, "DESC.VALE TRANSPORTE", "N", "Desconto", "Sal\xE1rio", "Banco", "00600"},
    {20, "GRT DESC.VALE TRANSPORTE", "N", "Desconto", "GRT", "GRT", "00600"},
    {21, "F\xC9RIAS", "N", "Vencimento", "Sal\xE1rio", "Banco", "00000"},
    {22, "GRT F\xC9RIAS", "S", "Vencimento", "GRT", "GRT", "01108"},
    {23, "F\xC9RIAS VENCIDAS", "N", "Vencimento", "Sal\xE1rio", "Banco", "00000"},
    {24, "GRT F\xC9RIAS VENCIDAS", "S", "Vencimento", "GRT", "GRT", "13300"},
    {25, "RESCIS\xC3O CONT\xC1" "BIL", "N", "Vencimento", "Sal\xE1rio", "Banco", "00000"},
    {26, "GRT DESPESAS EXTRAS", "N", "Desconto", "GRT", "GRT", "00000"},
    {27, "GRT AVISO PR\xC9VIO INDENIZADO", "N", "Desconto", "GRT", "GRT", "00000"},
    {28, "GRT AVISO PR\xC9VIO DESCONTADO", "N", "Desconto", "GRT", "GRT", "00000"},
    {29, "GRT FGTS", "N", "Vencimento", "GRT", "GRT", "00833"},
    {30, "GRT FGTS MULTA/ACORDO", "N", "Desconto", "GRT", "GRT", "00000"},
    {31, "GRT BONUS", "N", "Vencimento", "GRT", "GRT", "05000"},
    {32, "GRT BONUS ADIANTAMENTO", "N", "Vencimento", "GRT", "GRT", "05000"},
};

// Builds the 69 bytes of one pay code: 29 description, 1 flag, 10 type, 11 base, 5 form, 7 zeros,
// 5 digits of perfixo and 1 sign. The flag is an argument rather than taken from the row, because
// the start-up reset changes it for some codes.
std::string entry_bytes(const PayCode& p, const char* ref)
{
    return pad(p.desc, 29) + pad(ref, 1) + pad(p.tipo, 10) + pad(p.base, 11) + pad(p.forma, 5) + "0000000" + p.perfixo +
           " ";
}

// The pay-code record as it stands after the start-up that created it (the reset included).
std::string expected_pay_codes()
{
    // The leading "1" is the byte in front of the entries. With 150 entries of 69 bytes after it
    // the record has 1 + 150 * 69 = 10351 bytes, the size new_root_all_yes() checks.
    std::string r = "1";
    for (const PayCode& p : kPayCodes) {
        // For codes 21, 23 and 25 to 28 the reset leaves a blank flag where the table has "N".
        // Codes 22 and 24 lie in the same range but keep their "S", which is why the condition
        // isn't simply 21 to 28.
        const bool reset_blank = p.code == 21 || p.code == 23 || (p.code >= 25 && p.code <= 28);
        r += entry_bytes(p, reset_blank ? " " : p.ref);
    }
    // Codes 33 to 150 have no default. Their texts are blank but their numeric columns hold zeros,
    // so an unused entry is not just 69 blanks.
    for (int c = 33; c <= 150; ++c)
        r += blanks(29) + " " + blanks(10) + blanks(11) + blanks(5) + "0000000" + "00000" + " ";
    return r;
}

// Replaces a file's content with 4096 equal bytes that form no valid data file. Opening for
// writing cuts whatever was there, so nothing of the old file survives behind them. A failed check
// returns from this helper only, and the calling test goes on, already marked as failed.
void write_garbage(const fs::path& p)
{
    QFile f(QString::fromStdString(p.string()));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
}

}  // namespace

// A temporary installation for the update script under `base`: its work, staging and program
// folders, and no running Zelta to wait for (no such process).
shell::UpdatePlaces update_installation(const fs::path& base)
{
    // The script lies in its own Temp folder, apart from staging and program folder, so tests can
    // count what is left in it after a run. update_key stays as the structure creates it.
    shell::UpdatePlaces p;
    p.script = base / "Temp" / "Atualizar.sh";
    p.staging = base / "Atual";
    p.program_folder = base / "programa";
    p.program = "/nonexistent/000000-ZELTA";
    // Larger than the highest process number Linux hands out, so the script's wait for the running
    // program ends at once and the tests needn't start one.
    p.pid = 999999999;
    for (const fs::path& d : {p.script.parent_path(), p.staging, p.program_folder})
        fs::create_directories(d);
    return p;
}

// Creates the file or replaces its content. The data reaches the disk when `file` is destroyed at
// the end of the function, so the file is complete before a script that reads it is started.
void put(const fs::path& f, const QByteArray& content)
{
    QFile file(QString::fromStdString(f.string()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Drives the real main form through its named controls and checks the outcome in the boxes shown,
// the data files, the work folder and the programs started. Qt Test runs init() before and
// cleanup() after each slot and each data row, so no test sees another's files. Most tests first
// call install() for a finished first start-up, then change the stored records, then call start()
// again under a Boxes object of their own.
class ShellTests : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testing::DataRoot> root_;
    // Declared after root_, so that it is destroyed first: the form works in the folders of the
    // data root and mustn't outlive them.
    std::unique_ptr<MainForm> form_;

    // A new main form whose start-up runs at once; returns when it has ended.
    void start()
    {
        // The new form is built before the assignment destroys an old one. A test that starts
        // twice therefore resets form_ in between, so two main forms never share one data root.
        form_ = std::make_unique<MainForm>();
        // Date and timer interval are set before show(), because the start-up runs from that timer
        // and stamps the date it finds in the control. The 30 milliseconds replace the form's own
        // delay.
        control<QDateEdit>(form_.get(), "Ed_DTSIS")->setDate(QDate(2024, 3, 15));
        control<QTimer>(form_.get(), "Cm_Inicio")->setInterval(30);
        form_->show();
        form_->activateWindow();
        // Several tests look at which control has the focus, and Qt gives it only inside an active
        // window. Waiting here keeps those checks from depending on timing.
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        // The start-up runs in the event loop, so the test has to let events through until one of
        // its end states is reached. The 30 seconds are an upper limit, not a fixed wait.
        QTRY_VERIFY_WITH_TIMEOUT(started_up(), 30000);
    }

    // A start-up ends in one of three ways: the form has closed, the login frame is up, or the
    // list of unusable files is up. start() waits for whichever comes first, and the test then
    // checks that it was the right one.
    bool started_up() const
    {
        return form_->form_closed() || control<QWidget>(form_.get(), "Frm_Usuario")->isVisible() ||
               control<QWidget>(form_.get(), "Frm_ERRO")->isVisible();
    }

    // A data root whose four files exist with their defaults (a first start-up, all Yes).
    void install()
    {
        // This Boxes object lives only inside install(). A test creates its own afterwards, so the
        // four creation questions don't appear among the boxes it counts.
        Boxes yes;
        start();
        // A closed form here would mean the first start-up stopped and the data files may be
        // missing, so what the calling test goes on to check would say little.
        QVERIFY(!form_->form_closed());
        // Closing goes through the form's normal end, which writes the update script. Tests that
        // want to see the script written by a later close have to remove this one first.
        form_->close();
        form_.reset();
    }

    // Types into the field as a user would, then presses "Entrar". Focus comes first because
    // entering the field empties it: text typed before would be lost. click() leaves the focus
    // where it is, so this path doesn't exercise the Enter flag, which has tests of its own.
    void login(const QString& password)
    {
        auto* field = control<QLineEdit>(form_.get(), "Ed_SENHUSU");
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, password);
        control<QPushButton>(form_.get(), "Bt_Logar")->click();
    }

    // Finds the action by its object name, such as "P020100". Triggering it runs the menu choice
    // without opening the menu, so aboutToShow is not sent on the way.
    QAction* menu_item(const char* name) { return control<QAction>(form_.get(), name); }

    const fs::path& home() const { return root_->path(); }

private slots:
    void init()
    {
        // The root comes first because every folder and data file the form uses is found through
        // it. The two variables removed next would otherwise carry the tester's own settings, or
        // those of an earlier test, into the link tests.
        root_ = std::make_unique<testing::DataRoot>();
        ::unsetenv("ZELTA_WEB_ADDRESS");
        ::unsetenv("ZELTA_SUPPORT_PROGRAM");
    }

    void cleanup()
    {
        // Form before root, for the same reason as the order of the members. Qt Test calls this
        // after failed and skipped tests too.
        form_.reset();
        root_.reset();
    }

    // ------------------------------------------------------------- start-up

    void new_root_all_yes()
    {
        fs::remove(folders::data_folder());  // a new root has not even its data folder
        Boxes boxes;
        start();
        QCOMPARE(boxes.texts(), (QStringList{u("Arquivo PARAMET.NVX inexistente. Deseja criar o arquivo ?"),
                                             u("Arquivo EVENTOS.NVX inexistente. Deseja criar o arquivo ?"),
                                             u("Arquivo FUNCION.NVX inexistente. Deseja criar o arquivo ?"),
                                             u("Arquivo RECIBOS.NVX inexistente. Deseja criar o arquivo ?")}));
        QCOMPARE(boxes.shown[0].style, 36);
        // The settings question has a style of its own, 36, while those for the later files have
        // 292. The third box, for FUNCION, is compared by its text alone.
        QCOMPARE(boxes.shown[1].style, 292);
        QCOMPARE(boxes.shown[3].style, 292);

        // The whole record is compared, not single fields, so a default written at a wrong offset
        // shows as well. It also proves that the first start-up stamps the date into the record it
        // has just created.
        QCOMPARE(read_settings().bytes(), expected_settings(kToday));
        const std::string pay = read_pay_codes().bytes();
        QCOMPARE(pay.size(), std::size_t(10351));
        // Entry by entry first, so that a difference is reported with its pay code. Code c begins
        // at byte 1 + 69 * (c - 1): code 1 at byte 1, code 2 at byte 70. The comparison of the
        // whole record after the loop also covers the leading byte.
        for (int c = 1; c <= 150; ++c) {
            const std::string want = expected_pay_codes().substr(1 + 69 * (c - 1), 69);
            QVERIFY2(pay.substr(1 + 69 * (c - 1), 69) == want, qPrintable(QString("pay code %1").arg(c)));
        }
        QCOMPARE(pay, expected_pay_codes());

        for (const char* name : {"FUNCION.NVX", "RECIBOS.NVX"}) {
            // The first letter tells the two files apart: F takes the Funcion layout, otherwise
            // Recibos. The key length below is chosen the same way, so a third name would need
            // both choices changed.
            KeyedFile f(folders::data_file(name), name[0] == 'F' ? Funcion::file_layout() : Recibos::file_layout());
            QVERIFY(f.open(OpenMode::Input).ok());
            // A record of zero bytes is the lowest possible key. Asking for the first record at or
            // above it finds any record there is, so status 23 proves that the file holds none.
            std::string any(name[0] == 'F' ? Funcion::kLength : Recibos::kLength, '\0');
            QCOMPARE(f.start(any, 0, Relation::GreaterOrEqual).str(), std::string("23"));  // empty
        }

        // The two constants are joined as they are. One ends with a blank and the other begins
        // with one, which makes the two blanks in the middle.
        QCOMPARE(std::string(WVd::instance().bytes()), std::string("ZELTA 10.06f  - 22/06/2010"));
        // The date also goes into the area shared with the modules, and has to be the same number
        // as the one stamped into the settings record.
        QCOMPARE(LLink::instance().date_a(), kToday);
        QVERIFY(fs::is_directory(folders::staging_folder()));
        QVERIFY(fs::is_directory(folders::photo_folder()));
        struct stat st {};
        QCOMPARE(::stat(folders::work_folder().c_str(), &st), 0);
        // The work folder has to be closed to other users, since the update script is written
        // there and later run. The mask drops the file-type bits, leaving the permissions to
        // compare.
        QCOMPARE(st.st_mode & 0777, 0700u);

        QVERIFY(control<QWidget>(form_.get(), "Frm_Usuario")->isVisible());
        QVERIFY(!control<QWidget>(form_.get(), "Frm_ERRO")->isVisible());
        // With the focus in the field the flag is 'E', so Enter will move on instead of pressing
        // "Entrar".
        QVERIFY(control<QWidget>(form_.get(), "Ed_SENHUSU")->hasFocus());
        QCOMPARE(form_->logged_flag(), 'N');
        QCOMPARE(form_->focus_flag(), 'E');

        // A new installation has no password: the empty field logs in.
        login(QString());
        QCOMPARE(form_->logged_flag(), 'S');
        QVERIFY(!control<QWidget>(form_.get(), "Frm_Usuario")->isVisible());
    }

    void later_start_up_asks_nothing_and_resets_fixed_pay_codes()
    {
        install();
        // The changes cover three groups. Codes 21 to 28 are rewritten whole at start-up, code 8
        // gets only its flag back, and 30, 31 and 40 have to keep what the user gave them.
        EventosRec rec = read_pay_codes();
        rec.set_perfixo(22, 1200);
        rec.set_sinal(22, "+");
        rec.set_valfixo(23, 1500);
        rec.set_ref(8, "N");
        rec.set_perfixo(8, 900);  // pay code 8 keeps all but its flag
        rec.set_desceve(25, "OUTRA COISA");
        rec.set_desceve(30, "FGTS RENOMEADO");
        rec.set_desceve(31, "BONUS NOVO");
        rec.set_desceve(40, "EVENTO QUARENTA");
        write_pay_codes(rec);
        ParametRec settings = read_settings();
        // install() has already stamped the test's date. Only with an older one, 1 January 2000,
        // does the comparison at the end show that this start-up stamps again.
        settings.set_dtsis(1012000);
        settings.set_nomecra("EMPRESA");
        write_settings(settings);

        Boxes boxes;
        start();
        QCOMPARE(boxes.texts(), QStringList{});
        EventosRec after = read_pay_codes();
        const std::string want = expected_pay_codes();
        // Raw bytes are compared so that every column of the fixed codes counts, among them the
        // changed digits and sign of 22, the value of 23 and the description of 25.
        for (int c = 21; c <= 28; ++c)
            QCOMPARE(after.bytes().substr(1 + 69 * (c - 1), 69), want.substr(1 + 69 * (c - 1), 69));
        // Flag back to "S" but 900 still in place: a reset that copied the whole default entry of
        // code 8 would bring back 833.
        QCOMPARE(after.ref(8), std::string("S"));
        QCOMPARE(after.perfixo(8), std::int64_t(900));
        QCOMPARE(after.desceve(30), pad("FGTS RENOMEADO", 29));
        QCOMPARE(after.desceve(31), pad("BONUS NOVO", 29));
        QCOMPARE(after.desceve(40), pad("EVENTO QUARENTA", 29));
        // The stamp changes the date and nothing else.
        settings.set_dtsis(kToday);
        // `settings` is the record as written before the start, now with today's date. Equality of
        // all bytes shows that the company name and everything else passed through untouched.
        QCOMPARE(read_settings().bytes(), settings.bytes());
    }

    void no_to_the_settings_question_ends()
    {
        // The test's home starts without a desktop folder. It is made here so that the copy of the
        // script has somewhere to go.
        fs::create_directories(home() / "Desktop");
        Boxes boxes({ui::kNo});
        start();
        QVERIFY(form_->form_closed());
        // One box means that No ended the start-up at once, with no question about the other files
        // and no further message.
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QVERIFY(!fs::exists(folders::data_file("PARAMET.NVX")));
        QVERIFY(!fs::exists(folders::data_file("EVENTOS.NVX")));
        // The update script is still written, and copied to the desktop.
        const fs::path script = folders::work_file("Atualizar.sh");
        // The refusal goes through the same close as a normal exit, so the script is written even
        // though the user never logged in.
        QVERIFY(fs::is_regular_file(script));
        QVERIFY(fs::is_regular_file(home() / "Desktop" / "Atualizar.sh"));
        QFile s(QString::fromStdString(script.string()));
        QVERIFY(s.open(QIODevice::ReadOnly));
        QVERIFY(s.readAll().startsWith("#!/bin/sh\n"));
    }

    void no_to_the_pay_code_question_lists_it()
    {
        // The answers are used in the order of the questions: settings, pay codes, employees,
        // payslips. Only the second is No, so the start-up has to go on asking after a refusal.
        Boxes boxes({ui::kYes, ui::kNo, ui::kYes, ui::kYes});
        start();
        QVERIFY(!form_->form_closed());
        QVERIFY(!fs::exists(folders::data_file("EVENTOS.NVX")));
        auto* list = control<ui::ListView>(form_.get(), "Lv_Consulta");
        // One row: the refused file alone. The two files created after it aren't listed.
        QCOMPARE(list->ListCount(), 1);
        QCOMPARE(list->ListItemText(1, 1), u("EVENTOS.NVX"));
        // 35 is the status of a file that isn't there. The refused file is listed with the status
        // its open attempt gave.
        QCOMPARE(list->ListItemText(1, 2), u("35"));
        // The list instead of the login; the start-up still stamped the date.
        QVERIFY(control<QWidget>(form_.get(), "Frm_ERRO")->isVisible());
        QVERIFY(!control<QWidget>(form_.get(), "Frm_Usuario")->isVisible());
        // The settings record is written even when the start-up ends in the list instead of the
        // login.
        QCOMPARE(read_settings().dtsis(), kToday);
        // The menu still refuses, and "Sair" of the list ends the program.
        menu_item("P010100")->trigger();
        QCOMPARE(boxes.shown.back().text, u("Sistema não logado !!!"));
        control<QPushButton>(form_.get(), "Bt_Sair3")->click();
        // The button of the list closes the form by itself, without the exit reminder.
        QVERIFY(form_->form_closed());
    }

    void damaged_data_files_are_listed_and_not_reset()
    {
        // The test spoils a file on the local disk, which means nothing when the data lies on a
        // server.
        if (testing::data_on_server())
            QSKIP("a data file overwritten with garbage on this machine's disk: the server never looks there");
        install();
        write_garbage(folders::data_file("FUNCION.NVX"));
        {
            // A pay-code file without its record.
            fs::remove(folders::data_file("EVENTOS.NVX"));
            // Opening for output creates an empty file with the right layout. The file can then be
            // opened but its one record can't be read, a different failure from the garbage in
            // FUNCION.NVX.
            KeyedFile f(folders::data_file("EVENTOS.NVX"), EventosRec::file_layout());
            QVERIFY(f.open(OpenMode::Output).ok());
            f.close();
        }
        Boxes boxes;
        start();
        QCOMPARE(boxes.texts(), QStringList{});  // no question for a file that is there
        auto* list = control<ui::ListView>(form_.get(), "Lv_Consulta");
        // Both files are listed, in the order in which they are checked. The start-up doesn't stop
        // at the first one.
        QCOMPARE(list->ListCount(), 2);
        QCOMPARE(list->ListItemText(1, 1), u("EVENTOS.NVX"));
        // 23 is the status of a record that isn't found: the pay-code file opened, but reading its
        // record failed.
        QCOMPARE(list->ListItemText(1, 2), u("23"));
        QCOMPARE(list->ListItemText(2, 1), u("FUNCION.NVX"));
        // The exact status for garbage is left open. It just has to be neither success nor "file
        // missing", since the latter would have led to an offer to create the file.
        QVERIFY(list->ListItemText(2, 2) != u("00") && list->ListItemText(2, 2) != u("35"));
        QVERIFY(control<QWidget>(form_.get(), "Frm_ERRO")->isVisible());
        // Nothing was written into the record-less pay-code file.
        FileStatus st;
        // Still 23 after the start-up, so the reset of the fixed pay codes didn't run on a record
        // that was never read and didn't store an invented one.
        testing::read_record(EventosRec(), &st);
        QCOMPARE(st.str(), std::string("23"));
    }

    void damaged_settings_file_ends()
    {
        if (testing::data_on_server())
            QSKIP("a settings file overwritten with garbage on this machine's disk: the server never looks there");
        install();
        fs::remove(folders::data_file("PARAMET.NVX"));
        // In contrast to the other data files, a settings file that can't be used ends the program
        // with a stop box, and the list isn't shown.
        write_garbage(folders::data_file("PARAMET.NVX"));
        Boxes boxes;
        start();
        QVERIFY(form_->form_closed());
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(boxes.shown[0].style, 16);
        // Only the beginning is compared, because the number at the end depends on how the open
        // attempt fails on the garbage.
        QVERIFY2(boxes.shown[0].text.startsWith(u("Arquivo PARAMET Danificado !!! Erro.: ")),
                 qPrintable(boxes.shown[0].text));
        QVERIFY(fs::is_regular_file(folders::work_file("Atualizar.sh")));
    }

    // A server that cannot be used ends the start-up with its words: no file is said to be
    // damaged, none is listed, and nothing is offered for creation.
    void a_server_that_cannot_be_used_is_said_as_such_data()
    {
        // Each row is a connection setting, a schema name and the one message expected from them.
        // %1 is filled in with the test's own folder when the row runs.
        QTest::addColumn<QByteArray>("setting");  // %1: a folder where no server listens
        QTest::addColumn<QByteArray>("schema");
        QTest::addColumn<QString>("words");
        QTest::newRow("password in the setting")
            << QByteArray("host=%1 port=5432 dbname=zelta password=segredo1") << QByteArray("zelta")
            << u("Configuração ZELTA_DATABASE recusada: contém senha (use o arquivo de senhas) !!! PARAMET Erro.: 37");
        // The folder stands as the host both in the setting and in the expected text, so the
        // message has to name the place that was tried.
        QTest::newRow("no server") << QByteArray("host=%1 port=5432 dbname=zelta") << QByteArray("zelta")
                                   << u("Servidor de dados %1:5432 inacessível !!! PARAMET Erro.: 30");
        // Sixty-four letters is one byte more than the server keeps of a name. The setting has to
        // be refused for its length, not used with a shortened name that could belong to another
        // schema.
        QTest::newRow("schema name cut by the server")
            << QByteArray("host=%1 port=5432 dbname=zelta") << QByteArray(64, 'z')
            << u("Configuração ZELTA_DATABASE_SCHEMA recusada: nome com mais de 63 bytes !!! PARAMET Erro.: 30");
    }

    void a_server_that_cannot_be_used_is_said_as_such()
    {
        QFETCH(QByteArray, setting);
        QFETCH(QByteArray, schema);
        QFETCH(QString, words);
        // An absolute folder as host makes the PostgreSQL client look for a socket file there.
        // None exists in a new test folder, so the attempt fails quickly and needs no network.
        const QByteArray folder = QByteArray::fromStdString(home().string());
        // The data root puts both settings back.
        ::setenv("ZELTA_DATABASE", setting.replace("%1", folder).constData(), 1);
        ::setenv("ZELTA_DATABASE_SCHEMA", schema.constData(), 1);
        Boxes boxes;
        start();
        QVERIFY(form_->form_closed());
        // Exactly one box is expected. The words of the first row contain no %1, so arg() leaves
        // them unchanged.
        QCOMPARE(boxes.texts(), QStringList{words.arg(QString::fromUtf8(folder))});
        QCOMPARE(boxes.shown[0].style, 16);
        // A server problem says nothing about single files, so the list of files has to stay
        // hidden.
        QVERIFY(!control<QWidget>(form_.get(), "Frm_ERRO")->isVisible());
    }

    // A server failure on a file opened after the settings file (the pay codes refused by the
    // server's rights) ends the start-up with the server's words as well: no file is listed as
    // damaged.
    void a_server_failure_after_the_settings_file_is_said_as_such()
    {
        if (!testing::data_on_server())
            QSKIP("a right the server refuses: the SQLite files have none");
        install();
        // The administrator's setting is kept in a local variable because AsRole changes the
        // environment, and it is needed again to remove the role.
        const std::string setting = server_setting(), schema = server_schema();
        // Built from the schema name, so the role belongs to this data root's schema and can be
        // told from that of another.
        const std::string role = schema + "_sem_eventos";
        const QString port = QString::fromStdString(testing::server_value("SHOW port"));
        // The role may use the schema, read the table of files and work on the settings table, but
        // has no right on the pay codes. PARAMET therefore opens normally, and the refusal comes
        // exactly at EVENTOS.
        testing::server_value("CREATE ROLE " + role + " LOGIN; GRANT USAGE ON SCHEMA " + schema + " TO " + role +
                              "; GRANT SELECT ON " + schema + ".zelta_files TO " + role +
                              "; GRANT SELECT, INSERT, UPDATE, DELETE ON " + schema + ".paramet TO " + role);
        // Switches the process to the limited role for as long as the object lives. As a
        // destructor it also undoes this when a failed check leaves the test early.
        struct AsRole {
            std::string setting, role;
            AsRole(std::string s, std::string r) : setting(std::move(s)), role(std::move(r))
            {
                ::setenv("ZELTA_DATABASE", (setting + " user=" + role).c_str(), 1);
            }
            ~AsRole()
            {
                ::setenv("ZELTA_DATABASE", setting.c_str(), 1);
                // The setting goes back first, because the limited role couldn't remove itself.
                // DROP OWNED takes away the granted rights, without which the server would refuse
                // to drop the role.
                testing::server_value("DROP OWNED BY " + role + "; DROP ROLE " + role);
            }
        } as_role(setting, role);
        // Makes sure the switch took effect. With the administrator still connected, the pay codes
        // would open and the test would fail for a misleading reason.
        QCOMPARE(testing::server_value("SELECT current_user"), role);
        Boxes boxes;
        start();
        QVERIFY(form_->form_closed());
        // The message names EVENTOS.NVX, the file at which the failure appeared, and it is the
        // only box: the start-up doesn't go on to the next files.
        QCOMPARE(boxes.texts(),
                 QStringList{u("Sem permissão no servidor de dados 127.0.0.1:") + port + u(" !!! EVENTOS.NVX Erro.: 37")});
        QCOMPARE(control<ui::ListView>(form_.get(), "Lv_Consulta")->ListCount(), 0);
        QVERIFY(!control<QWidget>(form_.get(), "Frm_ERRO")->isVisible());
    }

    void settings_file_on_a_full_disk_says_so()
    {
        if (testing::data_on_server())
            QSKIP("this machine's disk filling up under the SQLite files: the server's disk is not ours to fill");
        install();
        // The disk fills up: no file of this process may grow past 16 KiB (the settings
        // file's shared index and lock counters need more).
        fs::remove(folders::data_file("PARAMET.NVX.lck"));
        // An index file left from install() would already have its full size. It has to be absent,
        // so that this start-up must let it grow past the limit.
        QVERIFY(!fs::exists(folders::data_file("PARAMET.NVX-shm")));
        // By default, writing past the limit sends a signal that ends the process. With the signal
        // ignored, the write fails with an error instead, and the program can report it.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again without special rights.
        rlimit small = saved;
        small.rlim_cur = 16384;
        ::setrlimit(RLIMIT_FSIZE, &small);
        Boxes boxes;
        // The limit covers the start-up alone and is lifted before the first check that could
        // leave the test early. Otherwise it would stay in force for the tests that follow.
        start();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        QVERIFY(form_->form_closed());
        // Status 34 gets words of its own about disk space, not those for a damaged file.
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Arquivo PARAMET sem espaço em disco !!! Erro.: 34")});
        QCOMPARE(boxes.shown[0].style, 16);
    }

    void settings_record_missing_ends()
    {
        install();
        {
            KeyedFile f(folders::data_file("PARAMET.NVX"), ParametRec::file_layout());
            // An existing file opened for output loses its records. What remains is a valid
            // settings file whose one record is missing.
            QVERIFY(f.open(OpenMode::Output).ok());  // empties it
            f.close();
        }
        Boxes boxes;
        start();
        QVERIFY(form_->form_closed());
        // For the settings a missing record ends the program, whereas the same status 23 on the
        // pay-code file only puts it on the list.
        QCOMPARE(boxes.texts(), QStringList{u("Arquivo PARAMET Danificado !!! Erro.: 23")});
        QCOMPARE(boxes.shown[0].style, 16);
        QVERIFY(!control<QWidget>(form_.get(), "Frm_Usuario")->isVisible());
        QCOMPARE(form_->logged_flag(), 'N');
    }

    void settings_creation_failure_is_reported()
    {
        if (testing::data_on_server())
            QSKIP("a link to nowhere at the settings file's path: the server never looks there");
        // The settings file's name is taken by a link to nowhere: it is missing, and it
        // cannot be created there.
        fs::create_directories(folders::data_folder());
        // A lookup through the link finds nothing, so the file counts as missing and is offered
        // for creation. Creating it then fails, because the folder the link points into doesn't
        // exist.
        fs::create_symlink(home() / "nao" / "existe" / "PARAMET.NVX", folders::data_file("PARAMET.NVX"));
        Boxes boxes;
        start();
        QVERIFY(form_->form_closed());
        // The question, answered Yes, and then the failure. After that the start-up ends without
        // asking about the other files.
        QCOMPARE(boxes.shown.size(), std::size_t(2));
        QCOMPARE(boxes.shown[0].text, u("Arquivo PARAMET.NVX inexistente. Deseja criar o arquivo ?"));
        QVERIFY2(boxes.shown[1].text.startsWith(u("Erro gravação PARAMET.NVX ! Erro: ")), qPrintable(boxes.shown[1].text));
        QCOMPARE(boxes.shown[1].style, 16);
        // The failed creation hasn't made the missing folders on the way to the link's target.
        QVERIFY(!fs::exists(home() / "nao"));
    }

    void settings_record_held_by_another_process()
    {
        install();
        // Taken before the record is held, so that the comparison at the end shows whether the
        // start-up wrote the date anyway.
        const std::string before = read_settings().bytes();
        testing::Holder holder("PARAMET.NVX");
        QVERIFY(holder.held());

        Boxes boxes;
        start();
        // Released before the checks and before the record is read again, so neither can run into
        // the lock.
        QVERIFY(holder.release());
        QVERIFY(form_->form_closed());
        QCOMPARE(boxes.texts(), QStringList{u("Arquivo de Parâmetros sendo acessado!!!")});
        QCOMPARE(boxes.shown[0].style, 16);
        QCOMPARE(read_settings().bytes(), before);  // not stamped
    }

    // ------------------------------------------------------------- login

    void login_compares_as_the_system_does_data()
    {
        // Each row gives the stored password, the typed text and whether they match. Trailing
        // blanks don't count, while capitals and leading blanks do. An empty stored password means
        // that none is set, and then only blanks or nothing log in.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("logs_in");
        QTest::newRow("right") << QByteArray("senha") << "senha" << true;
        QTest::newRow("trailing blanks") << QByteArray("senha") << "senha  " << true;
        QTest::newRow("capitals") << QByteArray("senha") << "SENHA" << false;
        QTest::newRow("leading blank") << QByteArray("senha") << " senha" << false;
        QTest::newRow("empty") << QByteArray("senha") << "" << false;
        QTest::newRow("no password, blanks") << QByteArray("") << "   " << true;
        QTest::newRow("no password, text") << QByteArray("") << "x" << false;
    }

    void login_compares_as_the_system_does()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, typed);
        QFETCH(bool, logs_in);
        install();
        ParametRec rec = read_settings();
        // Stores the password the way the program does, not as clear text. The move from clear
        // text is tested on its own further on.
        QVERIFY(ui::set_password(rec, stored.toStdString()));
        write_settings(rec);
        Boxes boxes;
        start();
        login(typed);
        auto* field = control<QLineEdit>(form_.get(), "Ed_SENHUSU");
        // The field is emptied after a right password as well as after a wrong one, so the typed
        // text doesn't stay in the control.
        QCOMPARE(field->text(), QString());  // never kept
        if (logs_in) {
            QCOMPARE(form_->logged_flag(), 'S');
            QCOMPARE(boxes.texts(), QStringList{});
            QVERIFY(!control<QWidget>(form_.get(), "Frm_Usuario")->isVisible());
        } else {
            QCOMPARE(form_->logged_flag(), 'N');
            QCOMPARE(boxes.texts(), QStringList{u("Senha inválida !!!")});
            QCOMPARE(boxes.shown[0].style, 64);
            QVERIFY(control<QWidget>(form_.get(), "Frm_Usuario")->isVisible());
            // No limit: the right password still logs in.
            if (!stored.isEmpty()) {
                login(QString::fromLatin1(stored));
                QCOMPARE(form_->logged_flag(), 'S');
            }
        }
    }

    void clear_password_moves_into_the_hash()
    {
        install();
        ParametRec rec = read_settings();
        // Writes the clear field directly, as in a record from before the hash was used.
        rec.set_senhpar("segredo");
        write_settings(rec);
        Boxes boxes;
        start();
        login("segredo");
        QCOMPARE(form_->logged_flag(), 'S');
        const ParametRec stored = read_settings();
        QCOMPARE(stored.senhpar(), blanks(10));
        // rfind() with position 0 looks only at the beginning, so this asks whether the filler
        // starts with the argon2id mark.
        QVERIFY(stored.filler().rfind("$argon2id$", 0) == 0);
        // The whole record is searched, so a copy of the clear text left in some other field would
        // be found too.
        QVERIFY(stored.bytes().find("segredo") == std::string::npos);
        QCOMPARE(ui::check_password(stored, "segredo"), ui::PasswordCheck::Right);
        // Everything else of the record is as it was.
        ParametRec expect(rec);
        // The expected record is the old one with just the two changed fields. The new filler is
        // copied from the stored record because the hash contains a random salt and can't be
        // predicted.
        expect.set_senhpar("");
        expect.set_filler(stored.filler());
        QCOMPARE(stored.bytes(), expect.bytes());
    }

    void enter_in_the_password_field_moves_on_then_logs_in()
    {
        install();
        Boxes boxes;
        start();
        auto* field = control<QLineEdit>(form_.get(), "Ed_SENHUSU");
        auto* logar = control<QPushButton>(form_.get(), "Bt_Logar");
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Return);  // flag "E": Enter is Tab
        // The first Enter only moves the focus. The flag turns to 'T' when "Entrar" receives it,
        // and that is what gives the second Enter its other meaning.
        QVERIFY(logar->hasFocus());
        QCOMPARE(form_->logged_flag(), 'N');
        QCOMPARE(form_->focus_flag(), 'T');
        QTest::keyClick(logar, Qt::Key_Return);  // flag "T": Enter presses "Entrar"
        QCOMPARE(form_->logged_flag(), 'S');
    }

    void enter_after_the_login_presses_nothing()
    {
        // The login frame is gone with its buttons: Enter no longer reaches "Entrar".
        install();
        ParametRec rec = read_settings();
        // A real password is needed here. Without one, a stray press of "Entrar" with the emptied
        // field would log in silently, and the test would notice nothing.
        QVERIFY(ui::set_password(rec, "senha"));
        write_settings(rec);
        Boxes boxes;
        start();
        auto* field = control<QLineEdit>(form_.get(), "Ed_SENHUSU");
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, "senha");
        QTest::keyClick(field, Qt::Key_Return);
        // Sent to the button, which has the focus after the first Enter. This one logs in and
        // hides the frame.
        QTest::keyClick(control<QPushButton>(form_.get(), "Bt_Logar"), Qt::Key_Return);
        QCOMPARE(form_->logged_flag(), 'S');
        QCOMPARE(form_->focus_flag(), 'E');  // Bt_Logar lost the focus with its frame
        // Once the frame is hidden there may be no focused control. The key then goes to the form
        // itself, so the test always has a receiver for it.
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused != nullptr ? focused : form_.get(), Qt::Key_Return);
        // A second press would compare the emptied field with the stored password and show "Senha
        // inválida !!!". No box means that Enter found nothing to press.
        QCOMPARE(boxes.texts(), QStringList{});
        QCOMPARE(form_->logged_flag(), 'S');
    }

    void enter_flag_is_reset_after_a_wrong_password_and_a_refused_menu_item()
    {
        // Through the real boxes: each takes the focus from "Entrar" and gives it back.
        install();
        ParametRec rec = read_settings();
        QVERIFY(ui::set_password(rec, "senha"));
        write_settings(rec);
        {
            // Answers boxes during the start-up alone. It is gone at the end of the block, so the
            // boxes that follow are real windows that take and return the focus.
            Boxes quiet;
            start();
        }
        auto* field = control<QLineEdit>(form_.get(), "Ed_SENHUSU");
        auto* logar = control<QPushButton>(form_.get(), "Bt_Logar");
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, "errada");
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(logar->hasFocus());
        // Has to be arranged before the key press. A real box keeps the call waiting until it is
        // closed, so nothing after that line could press its button.
        zelta::testing::press_default_button_of_next_box();
        QTest::keyClick(logar, Qt::Key_Return);  // "Senha inválida !!!"
        QTRY_VERIFY(form_->isActiveWindow());
        QCOMPARE(form_->logged_flag(), 'N');
        QCOMPARE(field->text(), QString());
        zelta::testing::press_default_button_of_next_box();
        menu_item("P020100")->trigger();  // "Sistema não logado !!!": back to the field
        QTRY_VERIFY(form_->isActiveWindow());
        // The refused menu choice puts the focus back into the password field, and the flag has to
        // follow to 'E'. Had it stayed 'T', the next Enter would press "Entrar" instead of moving
        // on.
        QTRY_VERIFY(field->hasFocus());
        QCOMPARE(form_->focus_flag(), 'E');
        QTest::keyClicks(field, "senha");
        QTest::keyClick(field, Qt::Key_Return);  // moves on to "Entrar"
        QVERIFY(logar->hasFocus());
        QTest::keyClick(logar, Qt::Key_Return);  // and presses it
        QCOMPARE(form_->logged_flag(), 'S');
    }

    void password_field_emptied_when_entered_again()
    {
        install();
        Boxes boxes;
        start();
        auto* field = control<QLineEdit>(form_.get(), "Ed_SENHUSU");
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, "meio");
        QCOMPARE(field->displayText(), u("****"));  // each typed character shows as an asterisk
        // Leaving the field keeps its text and doesn't try to log in. Only coming back empties it,
        // so a half-typed password can't be continued.
        control<QPushButton>(form_.get(), "Bt_Sair")->setFocus();  // LERUSUARIO: nothing happens
        QCOMPARE(field->text(), u("meio"));
        QCOMPARE(form_->logged_flag(), 'N');
        field->setFocus();
        QCOMPARE(field->text(), QString());
    }

    // ------------------------------------------------------------- menu

    void menu_has_its_items()
    {
        install();
        Boxes boxes;
        start();
        auto* bar = control<QMenuBar>(form_.get(), "MENU");
        // Separators are left out here, as the bar may hold some between its menus. In the menus
        // below they are kept as "-", because their position is part of what is checked.
        QStringList tops;
        for (QAction* a : bar->actions())
            if (!a->isSeparator())
                tops << a->text();
        QCOMPARE(tops, (QStringList{u("&Cadastros"), u("&Recibos"), u("R&elatórios"), u("&Diversos"), u("&Sair")}));
        QStringList items;
        // Object name and text are joined, so that the name used by the other tests and by the
        // menu code is checked together with what the user reads.
        for (const char* menu : {"CADB", "RECB", "RELB", "DIVB"})
            for (QAction* a : control<QMenu>(form_.get(), menu)->actions())
                items << (a->isSeparator() ? u("-") : a->objectName() + "=" + a->text());
        QCOMPARE(items, (QStringList{
                            u("P010100=Parâmetros"), u("P010200=Eventos"), u("P010300=Tabelas"),
                            u("P010400=Funcionários"), u("-"), u("P010500=Eventos / Funcionários"),
                            u("P010600=Eventos Automáticos"), u("P010700=Reajuste Salarial"),
                            u("P010800=Efetiva Funcionário"), u("P010900=Crachás"), u("P020100=Lançamento de Recibos"),
                            u("P020200=Emissão de Recibos"), u("P020300=Eliminação de Recibos"),
                            u("P030100=Totais por Banco"), u("P030200=Relatório Geral"),
                            u("P030300=Relatório por Evento"), u("P030400=Análise Gerencial"), u("P040100=Específicos"),
                            u("P040300=Atualização de Programas")}));
        // The form name comes from the numeric code without the leading P. A code that opens
        // nothing gives an empty name, which callers have to test for.
        QCOMPARE(MainForm::module_form("030300"), std::string("030300-PayCodeReport"));
        QCOMPARE(MainForm::module_form("040100"), std::string());
    }

    void menu_before_and_after_login()
    {
        install();
        Boxes boxes;
        start();
        // Some text has to be in the field, so that the refused menu choice can be seen to empty
        // it.
        auto* field = control<QLineEdit>(form_.get(), "Ed_SENHUSU");
        QTest::keyClicks(field, "abc");
        menu_item("P020100")->trigger();
        QCOMPARE(boxes.texts(), QStringList{u("Sistema não logado !!!")});
        QCOMPARE(boxes.shown[0].style, 64);
        QCOMPARE(field->text(), QString());
        QVERIFY(field->hasFocus());
        menu_item("P040100")->trigger();  // Específicos is refused too
        QCOMPARE(boxes.shown.size(), std::size_t(2));
        // The code of the chosen item is kept even when the choice is refused, so module_code()
        // doesn't tell whether a module was opened.
        QCOMPARE(form_->module_code(), std::string("040100"));

        login(QString());
        QCOMPARE(form_->logged_flag(), 'S');
        // Forgets the two refusals, so that the count after the menu round speaks of that round
        // alone.
        boxes.shown.clear();
        // Each module item opens its own form from the library named after it, once.
        QStringList opened;
        // The modules themselves aren't loaded. The opener notes form and library, and reports
        // success only if the main form was passed as the parent; otherwise it gives an error
        // result.
        const auto previous = ui::set_module_opener([&](std::string_view f, std::string_view l, QWidget* parent) {
            opened << QString::fromStdString(std::string(f)) + "|" + QString::fromStdString(std::string(l));
            return parent == form_.get() ? ui::OpenResult::Opened : ui::OpenResult::BadName;
        });
        const char* const items[] = {"P010100", "P010200", "P010300", "P010400", "P010500", "P010600",
                                     "P010700", "P010800", "P010900", "P020100", "P020200", "P020300",
                                     "P030100", "P030200", "P030300", "P030400", "P040100", "P040300"};
        // Eighteen items are triggered, but P040100 opens nothing, so seventeen openings are
        // noted. The repeated P020100 makes eighteen.
        for (const char* item : items)
            menu_item(item)->trigger();
        menu_item("P020100")->trigger();  // again after its form has closed
        // The lambda refers to local variables, so it is taken out before the comparison, which
        // may leave the test early. The check of a missing library below also needs the real
        // opener.
        ui::set_module_opener(previous);
        QCOMPARE(opened, (QStringList{
                             "010100-Settings|010100-Settings.DLL", "010200-PayCodes|010200-PayCodes.DLL",
                             "010300-RateSheets|010300-RateSheets.DLL", "010400-EmployeeFile|010400-EmployeeFile.DLL",
                             "010500-EmpPayCodes|010500-EmpPayCodes.DLL", "010600-AutoPayCodes|010600-AutoPayCodes.DLL",
                             "010700-SalaryRaise|010700-SalaryRaise.DLL", "010800-HireConfirm|010800-HireConfirm.DLL",
                             "010900-Badges|010900-Badges.DLL", "020100-PayslipEntry|020100-PayslipEntry.DLL",
                             "020200-PayslipPrint|020200-PayslipPrint.DLL", "020300-PayslipPurge|020300-PayslipPurge.DLL",
                             "030100-BankTotals|030100-BankTotals.DLL", "030200-GeneralReport|030200-GeneralReport.DLL",
                             "030300-PayCodeReport|030300-PayCodeReport.DLL",
                             "030400-ManagementView|030400-ManagementView.DLL",
                             "040300-ProgramUpdate|040300-ProgramUpdate.DLL",  // Específicos opens nothing
                             "020100-PayslipEntry|020100-PayslipEntry.DLL"}));
        QCOMPARE(boxes.shown.size(), std::size_t(0));
        QCOMPARE(form_->module_code(), std::string("020100"));

        // A library that is not in the program folder: a stop box naming it, and the menu goes on.
        QCOMPARE(ui::OpenModuleForm("990099-Nenhum", "990099-Nenhum.DLL", form_.get()), ui::OpenResult::MissingLibrary);
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(boxes.shown[0].style, 16);
        // The menu asks for a name ending in .DLL, but the box has to give the .so name, the file
        // that is really looked for.
        QVERIFY(boxes.shown[0].text.contains(u("990099-Nenhum.so")));
        QVERIFY(!form_->form_closed());
    }

    // The menu and the build agree: every module library in the program folder answers to a menu
    // entry, and each entry whose library is there finds its form in it (a wrong name would only
    // show as a stop box on the operator's screen).
    void menu_matches_built_libraries()
    {
        // The same codes as in the menu, without the P. They are written out here, so a new module
        // needs a line in this list too, or its library will be reported as having no menu entry.
        const char* const items[] = {"010100", "010200", "010300", "010400", "010500", "010600",
                                     "010700", "010800", "010900", "020100", "020200", "020300",
                                     "030100", "030200", "030300", "030400", "040100", "040300"};
        QStringList named;
        for (const char* item : items)
            if (const std::string f = MainForm::module_form(item); !f.empty())
                named << QString::fromStdString(f);
        QStringList built;
        // Goes from the libraries present, not from the menu, so a build with only some of the
        // modules still passes for those it has.
        for (const fs::directory_entry& e : fs::directory_iterator(folders::program_folder())) {
            // The length is tested before the other conditions look into the name. The shortest
            // match, such as "010100-A.so", has 11 characters: six digits, the hyphen, one letter
            // and the ending.
            const std::string name = e.path().filename().string();
            // Module libraries are "<6 digits>-<Name>.so"; the 99xxxx ones are no menu's (lookups, tests).
            if (name.size() < 11 || name.compare(name.size() - 3, 3, ".so") != 0 || name[6] != '-' ||
                name.find_first_not_of("0123456789") != 6 || name.rfind("99", 0) == 0)
                continue;
            built << QString::fromStdString(name.substr(0, name.size() - 3));
        }
        // With no library found, both loops below would pass without having checked anything.
        QVERIFY2(!built.isEmpty(), "no module library beside the test program");
        for (const QString& lib : built)
            QVERIFY2(named.contains(lib), qPrintable(lib + " is built but no menu entry opens it"));
        for (const QString& form : built) {
            const fs::path path = ui::module_library_path(form.toStdString() + ".DLL");
            // RTLD_NOW resolves every function at load time, so a library with an unresolved one
            // fails here and not at some later call. RTLD_LOCAL keeps the names of one module from
            // answering for another.
            void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            QVERIFY2(handle != nullptr, qPrintable(form + ": " + QString::fromUtf8(::dlerror())));
            // dlsym() returns a plain address, and the cast gives it the type from the module
            // header. Caller and library must agree on that type, as nothing checks it at run
            // time.
            auto forms_fn = reinterpret_cast<zelta_module_forms_fn>(::dlsym(handle, ZELTA_MODULE_FORMS_SYMBOL));
            QVERIFY2(forms_fn != nullptr, qPrintable(form + " exports no form list"));
            bool found = false;
            // The list ends with an entry whose name is null. A form counts as found only if the
            // name equals the library's and there is a function to create it.
            for (const zelta_form_entry* e = forms_fn(); e->name != nullptr; ++e)
                found = found || (form == QString::fromUtf8(e->name) && e->create != nullptr);
            QVERIFY2(found, qPrintable(form + " does not hold the form its menu entry opens"));
        }
    }

    void exit_reminder()
    {
        install();
        Boxes boxes;
        start();
        auto* reminder = control<QWidget>(form_.get(), "Frm_Sair");
        QVERIFY(!reminder->isVisible());
        menu_item("Menu_Sai")->trigger();  // works before login
        QVERIFY(reminder->isVisible());
        // Sends the signal of an opening menu without showing a popup, which would take over
        // keyboard and mouse. Opening a menu takes back the wish to leave, so the reminder has to
        // vanish while the form stays open.
        QMetaObject::invokeMethod(control<QMenu>(form_.get(), "RECB"), "aboutToShow");  // the menu bar again
        QVERIFY(!reminder->isVisible());
        QVERIFY(!form_->form_closed());
        menu_item("Menu_Sai")->trigger();
        QVERIFY(reminder->isVisible());
        QCOMPARE(control<QLabel>(form_.get(), "CmStatic71")->text(),
                 u("Nenhum usário poderá estar utilizando o sistema no momento da cópia. "));
        // install() has already left a script by closing its form. Without removing it, the check
        // after the click would pass even if this close wrote none.
        fs::remove(folders::work_file("Atualizar.sh"));
        control<QPushButton>(form_.get(), "Bt_Atualiza2")->click();
        QVERIFY(form_->form_closed());
        QVERIFY(fs::is_regular_file(folders::work_file("Atualizar.sh")));
        QCOMPARE(boxes.texts(), QStringList{});  // no update pending: no question
    }

    // ------------------------------------------------------------- pending update

    void pending_update_notice_and_exit_question()
    {
        install();
        // An empty file is enough: its presence in the staging folder marks an update as pending,
        // whatever it contains.
        QFile marker(QString::fromStdString((folders::staging_folder() / "290909-Preferences.dll").string()));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        // In place before the first start, so that the script the second run starts is recorded
        // and not really run.
        StartedPrograms programs;
        // No to the exit question of this run, Yes to that of the next.
        Boxes boxes({ui::kNo, ui::kYes});
        start();
        login(QString());
        // The notice comes with the login. It offers no choice and uses up none of the two
        // prepared answers, which are left for the exit questions.
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(boxes.shown[0].style, 64);
        QCOMPARE(boxes.shown[0].text, u("Existem atualizações pendentes.") + u("\n\r") +
                                          u("Execute o programa Atualizar.sh que está na pasta ") +
                                          QString::fromStdString(folders::work_folder().string()) + u(" !!!"));
        // Leaving, answer No: nothing runs.
        control<QPushButton>(form_.get(), "Bt_Atualiza2")->click();
        QCOMPARE(boxes.shown.size(), std::size_t(2));
        QCOMPARE(boxes.shown[1].text, u("Existem atualizações pendentes. Continua processo de atualização ?"));
        QCOMPARE(boxes.shown[1].style, 292);
        QCOMPARE(programs.started.size(), 0);

        // Next run, answer Yes: the script itself runs, through the shell interpreter.
        form_.reset();
        // No login in this run, so there is no notice and the exit question is the next box. The
        // question depends on the pending files, not on whether someone logged in.
        start();
        control<QPushButton>(form_.get(), "Bt_Sair")->click();  // no reminder, still the question
        QCOMPARE(programs.started.size(), 1);
        // The interpreter is started with the script's path as a separate argument, so the script
        // needs no execute permission and blanks in the path do no harm.
        QCOMPARE(programs.started[0],
                 (QStringList{u("/bin/sh"), QString::fromStdString(folders::work_file("Atualizar.sh").string())}));
    }

    void links_start_programs_without_a_shell()
    {
        install();
        StartedPrograms programs;
        Boxes boxes;
        start();
        // A real mouse click rather than click(), because the links are labels and have no such
        // method.
        auto click = [&](const char* name) {
            QTest::mouseClick(control<QWidget>(form_.get(), name), Qt::LeftButton);
        };
        click("Bt_Link");  // no address configured: nothing
        QCOMPARE(programs.started.size(), 0);
        ::setenv("ZELTA_WEB_ADDRESS", "https://exemplo.com.br/x?a=1;rm -rf", 1);
        click("Bt_Link1");
        QCOMPARE(programs.started.size(), 1);
        // Program and one argument. The address, with its semicolon and blank, reaches the program
        // as one piece, and no shell splits it into commands.
        QCOMPARE(programs.started[0].size(), 2);
        QCOMPARE(programs.started[0][0], u("xdg-open"));
        // Only the beginning is compared, which leaves the form in which the rest of the address
        // is passed open.
        QVERIFY(programs.started[0][1].startsWith(u("https://exemplo.com.br/x?a=1")));
        ::setenv("ZELTA_WEB_ADDRESS", "file:///etc/passwd", 1);
        click("Bt_Link");
        // The count stays at one: an address naming a local file starts nothing.
        QCOMPARE(programs.started.size(), 1);
        click("Cm_Suporte");
        QCOMPARE(programs.started.size(), 2);
        // With ZELTA_SUPPORT_PROGRAM unset, the program "Suporte" in the program folder is
        // started, without arguments.
        QCOMPARE(programs.started[1],
                 QStringList{QString::fromStdString((folders::program_folder() / "Suporte").string())});
    }

    // ------------------------------------------------------------- the update script

    void update_script_installs_only_verified_files()
    {
        // Everything in a temporary program folder; a path with a quote in it.
        const fs::path base = home() / "it's here";
        shell::UpdatePlaces p = update_installation(base);
        put(p.staging / "020100-PayslipEntry.so", "novo");
        put(p.staging / "290909-Preferences.dll", "marca");
        put(p.staging / "unsigned-evil.so", "mau");
        // An older version under the same name, so the test sees a replacement and not just a new
        // file.
        put(p.program_folder / "020100-PayslipEntry.so", "velho");
        std::string error;
        // The script is a text made from the places and then written in one piece. The same two
        // calls are repeated before each run because a script deletes itself at its end.
        QVERIFY(shell::write_whole(p.script, shell::update_script_text(p), &error));

        // Without the verifier: nothing is installed, the script removes itself.
        QCOMPARE(QProcess::execute("/bin/sh", {QString::fromStdString(p.script.string())}), 0);
        // The script still ends with code 0 and removes itself, while the staged files stay where
        // they are and can be installed by a later run.
        QVERIFY(!fs::exists(p.script));
        QVERIFY(fs::exists(p.staging / "020100-PayslipEntry.so"));

        // With a verifier that refuses the unsigned file.
        put(p.program_folder / "zelta-verify-update", "#!/bin/sh\ncase \"$1\" in *unsigned*) exit 1;; esac\nexit 0\n");
        // A shell script has to be executable to be called by its path, and a file written by
        // put() is not.
        fs::permissions(p.program_folder / "zelta-verify-update", fs::perms::owner_all);
        QVERIFY(shell::write_whole(p.script, shell::update_script_text(p), &error));
        QCOMPARE(QProcess::execute("/bin/sh", {QString::fromStdString(p.script.string())}), 0);
        QVERIFY(!fs::exists(p.script));
        // Gives a text of its own for a file that can't be opened, so a missing file isn't taken
        // for an empty one in the comparisons.
        auto content = [](const fs::path& f) {
            QFile file(QString::fromStdString(f.string()));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
        };
        QCOMPARE(content(p.program_folder / "020100-PayslipEntry.so"), QByteArray("novo"));
        QCOMPARE(content(p.program_folder / "290909-Preferences.dll"), QByteArray("marca"));
        QVERIFY(!fs::exists(p.program_folder / "unsigned-evil.so"));
        // Installed files leave the staging folder and the refused one remains. That is how a
        // later start can still see that something is pending.
        QVERIFY(!fs::exists(p.staging / "020100-PayslipEntry.so"));
        QVERIFY(!fs::exists(p.staging / "290909-Preferences.dll"));
        QVERIFY(fs::exists(p.staging / "unsigned-evil.so"));
    }

    void update_script_installs_the_copy_it_verified()
    {
        // Another station's user swaps the staged file while it is being verified: what gets
        // installed is the private copy that was verified, never the shared file.
        const fs::path base = home() / "c";
        shell::UpdatePlaces p = update_installation(base);
        // The verifier below overwrites this file with "mau" on its first successful call. From
        // then on only a copy taken earlier still holds "bom".
        put(p.staging / "novo.so", "bom");
        put(p.staging / "novo.so.sig", "assinatura");
        // Refuses any file of the staging folder; accepts a copy holding "bom" beside its
        // signature, and swaps the staged file meanwhile.
        put(p.program_folder / "zelta-verify-update",
            "#!/bin/sh\n"
            "case \"$1\" in '" + QByteArray::fromStdString(p.staging.string()) + "'/*) exit 1 ;; esac\n"
            "printf mau > '" + QByteArray::fromStdString((p.staging / "novo.so").string()) + "'\n"
            "echo \"$1\" >> '" + QByteArray::fromStdString((base / "verified").string()) + "'\n"
            "[ \"$(cat \"$1\")\" = bom ] && [ \"$(cat \"$1.sig\")\" = assinatura ]\n");
        fs::permissions(p.program_folder / "zelta-verify-update", fs::perms::owner_all);
        std::string error;
        QVERIFY(shell::write_whole(p.script, shell::update_script_text(p), &error));
        QCOMPARE(QProcess::execute("/bin/sh", {QString::fromStdString(p.script.string())}), 0);
        QFile installed(QString::fromStdString((p.program_folder / "novo.so").string()));
        QVERIFY(installed.open(QIODevice::ReadOnly));
        // "bom" in the program folder, although the staged file says "mau" by now: the bytes
        // installed are those that were checked.
        QCOMPARE(installed.readAll(), QByteArray("bom"));
        // The signature is needed for the check alone and isn't installed beside the library.
        QVERIFY(!fs::exists(p.program_folder / "novo.so.sig"));
        // The copy lay in the private work folder, and is gone.
        QFile verified(QString::fromStdString((base / "verified").string()));
        QVERIFY(verified.open(QIODevice::ReadOnly));
        // The path the verifier was given. It leads to the private folder, which can then be
        // checked for its place and its removal.
        const QString copy = QString::fromUtf8(verified.readAll()).trimmed();
        QVERIFY2(copy.startsWith(QString::fromStdString(p.script.parent_path().string()) + "/"), qPrintable(copy));
        // The parent is looked at, so the temporary folder itself has to be gone and not only the
        // copy inside it.
        QVERIFY(!fs::exists(fs::path(copy.toStdString()).parent_path()));
        QVERIFY(!fs::exists(p.staging / "novo.so.sig"));
    }

    void update_script_takes_only_a_plain_signature_file()
    {
        // Other stations' users can write the staging folder: a signature file that is not a
        // plain file of a signature's size installs nothing of its name, and the script goes on,
        // never blocked by a pipe nor filling the disk from a link.
        const fs::path base = home() / "s";
        shell::UpdatePlaces p = update_installation(base);
        // Accepts every copy: only the script's own tests stand between a file and its install.
        put(p.program_folder / "zelta-verify-update", "#!/bin/sh\nexit 0\n");
        fs::permissions(p.program_folder / "zelta-verify-update", fs::perms::owner_all);
        // Sixty-four bytes is the accepted size. The cases below put 65 bytes and a whole MiB
        // against it, and a link whose target would have the right size.
        const QByteArray signature(64, 's');
        put(base / "assinatura", signature);
        enum Sig { Plain, Pipe, Link, DanglingLink };
        struct Case {
            const char* name;
            Sig sig;
            QByteArray content;  // of a plain one
            bool installed;
        };
        // The accepted names sort first and last, with the refused ones between them.
        // "h-depois.so" is there to show that the script goes on after everything it has refused.
        const std::vector<Case> cases{
            {"a-bom.so", Plain, signature, true},
            {"c-pipe.so", Pipe, {}, false},
            {"d-link.so", Link, {}, false},
            {"e-link-solto.so", DanglingLink, {}, false},
            {"f-longa.so", Plain, signature + "s", false},
            {"g-enorme.so", Plain, QByteArray(1 << 20, 's'), false},
            {"h-depois.so", Plain, signature, true},
        };
        for (const Case& c : cases) {
            put(p.staging / c.name, c.name);
            // ".sig" is added to the full name, so "a-bom.so" has its signature in "a-bom.so.sig".
            const fs::path sig = p.staging / (std::string(c.name) + ".sig");
            switch (c.sig) {
            case Plain: put(sig, c.content); break;
            // Opening a pipe for reading waits until somebody writes to it. A script that tried to
            // read this one would hang, which the time limit below turns into a failure.
            case Pipe: QCOMPARE(::mkfifo(sig.c_str(), 0666), 0); break;
            case Link: fs::create_symlink(base / "assinatura", sig); break;
            case DanglingLink: fs::create_symlink(base / "nenhuma", sig); break;
            }
        }
        std::string error;
        QVERIFY(shell::write_whole(p.script, shell::update_script_text(p), &error));
        QProcess script;
        script.start("/bin/sh", {QString::fromStdString(p.script.string())});
        QVERIFY(script.waitForStarted());
        if (!script.waitForFinished(120000)) {  // only a watchdog: the script never waits on a file
            // Opening without waiting succeeds only when a reader is already at the pipe. Closing
            // it again gives that reader an end of file, so no blocked process is left after the
            // test.
            const int fd = ::open((p.staging / "c-pipe.so.sig").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);  // lets a reader of the pipe go
            script.kill();
            script.waitForFinished();
            QFAIL("the update script did not end");
        }
        QCOMPARE(script.exitCode(), 0);
        QVERIFY(!fs::exists(p.script));
        const QString said = QString::fromUtf8(script.readAllStandardError());
        // Three signs have to agree for each case: installed files are in the program folder, gone
        // from staging and not mentioned. Refused ones are the reverse in all three.
        for (const Case& c : cases) {
            QVERIFY2(fs::exists(p.program_folder / c.name) == c.installed, c.name);
            QVERIFY2(fs::exists(p.staging / c.name) == !c.installed, c.name);
            QVERIFY2(said.contains(QString(c.name) + " sem assinatura") == !c.installed, qPrintable(said));
        }
        // No private copy is left in the work folder.
        QCOMPARE(std::distance(fs::directory_iterator(p.script.parent_path()), fs::directory_iterator()), 0);
    }

    void update_script_copies_only_a_plain_file_of_a_program_file_s_size()
    {
        // Other stations' users can write the staging folder: a staged file that is no plain
        // file, or larger than a program file can be (a sparse one, which a copy would write
        // out in full), is named and left there, and the script goes on. What they swap in
        // between the script's tests and its copy (here at its private folder's making) copies
        // nothing past the cap and nothing through a link. The work folder has little room: no
        // file written there may grow past `room`.
        const std::uint64_t cap = shell::kMaxProgramFileBytes;
        // Looked up before the search path is changed, because the substitute below has to hand
        // over to the real program and not to itself.
        const QString real_mktemp = QStandardPaths::findExecutable("mktemp");
        QVERIFY(!real_mktemp.isEmpty());
        // The first three are wrong from the start and can be refused by looking at them. The last
        // two are ordinary when looked at and are changed before the copy is made.
        enum Kind { Sparse, Pipe, Link, GrowsAfterTheTests, LinkAfterTheTests };
        struct Case {
            const char* name;
            Kind kind;
            std::uint64_t size;  // of a sparse one, or what it grows to
            std::uint64_t room;
            const char* said;
        };
        const std::uint64_t small = 64ULL << 20;
        // Most cases get room for 64 MiB, far less than the files they offer. "cresce.so" gets the
        // cap plus 64 MiB, so that a copy stopping at the cap fits and the message has to be about
        // size, not about a failed write. One byte over the cap is the smallest file refused for
        // its size.
        const std::vector<Case> cases{
            {"grande.so", Sparse, 3ULL << 30, small, "maior que 256 MiB"},
            {"um-byte-a-mais.so", Sparse, cap + 1, small, "maior que 256 MiB"},
            {"pipe.so", Pipe, 0, small, "n\u00e3o \u00e9 um arquivo comum"},
            {"link.so", Link, 0, small, "n\u00e3o \u00e9 um arquivo comum"},
            {"cresce.so", GrowsAfterTheTests, 3ULL << 30, cap + small, "maior que 256 MiB"},
            {"trocado.so", LinkAfterTheTests, 0, small, "n\u00e3o p\u00f4de ser copiado"},
        };
        for (const Case& c : cases) {
            // A separate installation for each case, so that the sizes noted and the folder
            // contents belong to one case alone.
            const fs::path base = home() / "g" / c.name;
            shell::UpdatePlaces p = update_installation(base);
            // Accepts every copy, noting its size.
            const fs::path seen = base / "seen";
            put(p.program_folder / "zelta-verify-update",
                "#!/bin/sh\nwc -c < \"$1\" >> '" + QByteArray::fromStdString(seen.string()) + "'\n");
            fs::permissions(p.program_folder / "zelta-verify-update", fs::perms::owner_all);
            // `other` lies outside the staging folder. It is the target of the links, and its text
            // must never arrive among the programs.
            const fs::path staged = p.staging / c.name, other = base / "outro";
            put(other, "segredo");
            switch (c.kind) {
            case Sparse:
                put(staged, "");
                // Sets the length without writing data, so a file of 3 GiB takes almost no space
                // on the disk. A plain copy of it would write all its zeros.
                fs::resize_file(staged, c.size);
                break;
            case Pipe: QCOMPARE(::mkfifo(staged.c_str(), 0666), 0); break;
            case Link: fs::create_symlink(other, staged); break;
            case GrowsAfterTheTests:
            case LinkAfterTheTests: put(staged, "pequeno"); break;
            }
            // The good file has a name that sorts after the others, and it has to be installed in
            // every case.
            put(p.staging / "z-bom.so", "bom");  // after it: the script goes on
            // The other user, at the first private folder's making.
            const QByteArray q = "'" + QByteArray::fromStdString(staged.string()) + "'";
            // The command that plays the other user: it makes the file grow, or puts a link in its
            // place. For the other cases it is ":", which does nothing.
            const QByteArray act = c.kind == GrowsAfterTheTests  ? "truncate -s " + QByteArray::number(qulonglong(c.size)) + " " + q
                                   : c.kind == LinkAfterTheTests ? "rm -f " + q + " && ln -s '" + QByteArray::fromStdString(other.string()) + "' " + q
                                                                 : QByteArray(":");
            fs::create_directories(base / "bin");
            // The script finds this program in place of mktemp. On the first call it changes the
            // staged file and leaves a mark, so later calls don't repeat the change. The subshell
            // lifts the file size limit for that change alone, and exec then hands over to the
            // real mktemp with the same arguments.
            put(base / "bin" / "mktemp", "#!/bin/sh\n[ -e \"$0.done\" ] || ( ulimit -S -f unlimited; " + act + "; : > \"$0.done\" )\nexec '" +
                                             real_mktemp.toUtf8() + "' \"$@\"\n");
            fs::permissions(base / "bin" / "mktemp", fs::perms::owner_all);
            std::string error;
            QVERIFY(shell::write_whole(p.script, shell::update_script_text(p), &error));
            QProcess script;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The folder is put in front of the search path, so the substitute is found first and
            // the other tools are still found behind it.
            env.insert("PATH", QString::fromStdString((base / "bin").string()) + ":" + env.value("PATH"));
            script.setProcessEnvironment(env);
            const rlim_t room = c.room;
            // Runs in the child process between fork and exec. The limit therefore holds for the
            // script and what it starts, while the test program can go on writing large files.
            script.setChildProcessModifier([room] {
                rlimit rl{};
                ::getrlimit(RLIMIT_FSIZE, &rl);
                rl.rlim_cur = room;  // the other user is not held to it
                ::setrlimit(RLIMIT_FSIZE, &rl);
            });
            script.start("/bin/sh", {QString::fromStdString(p.script.string())});
            QVERIFY(script.waitForStarted());
            if (!script.waitForFinished(120000)) {  // only a watchdog: the script never waits on a file
                script.kill();
                script.waitForFinished();
                QFAIL(c.name);
            }
            QCOMPARE(script.exitCode(), 0);
            const QString said = QString::fromUtf8(script.readAllStandardError());
            QVERIFY2(said.contains(QString(c.name) + " " + QString(c.said) + u(", n\u00e3o instalado")),
                     qPrintable(QString(c.name) + ": " + said));
            // symlink_status() looks at the name itself and doesn't follow a link, so even a link
            // pointing nowhere would count as something installed.
            QVERIFY2(!fs::exists(fs::symlink_status(p.program_folder / c.name)), c.name);
            QVERIFY2(fs::exists(fs::symlink_status(staged)), c.name);
            QFile installed(QString::fromStdString((p.program_folder / "z-bom.so").string()));
            QVERIFY2(installed.open(QIODevice::ReadOnly), c.name);
            QCOMPARE(installed.readAll(), QByteArray("bom"));
            // The verifier saw the good file's copy alone; no private copy is left.
            QFile log(QString::fromStdString(seen.string()));
            QVERIFY(log.open(QIODevice::ReadOnly));
            // Three bytes are the length of "bom". A single line with 3 shows that the refused
            // file never reached the verifier, neither whole nor cut at the cap.
            QCOMPARE(log.readAll().trimmed(), QByteArray("3"));
            QCOMPARE(std::distance(fs::directory_iterator(p.script.parent_path()), fs::directory_iterator()), 0);
            std::error_code ec;
            fs::remove_all(base, ec);  // the big sparse files
        }
    }

    void update_script_installs_with_a_fixed_mode_and_owner()
    {
        // The staging folder is writable by other stations' users: whatever mode and owner the
        // staged copy has, the installed file is a new file of the installing user, 0755 for
        // programs and libraries and 0644 for the rest.
        const fs::path base = home() / "m";
        shell::UpdatePlaces p = update_installation(base);
        // Accepts every copy, noting the mode and owner of the copy it was handed.
        const fs::path seen = base / "seen";
        put(p.program_folder / "zelta-verify-update",
            "#!/bin/sh\nstat -c '%a %u' \"$1\" >> '" + QByteArray::fromStdString(seen.string()) + "'\n");
        fs::permissions(p.program_folder / "zelta-verify-update", fs::perms::owner_all);

        // Only root may give a file to another user. Without root the staged files belong to the
        // tester, and the test then shows less about the owner.
        const bool root = ::geteuid() == 0;
        const uid_t other = 65534;  // another station's user, when root can stage as one
        struct Case {
            const char* name;
            QByteArray content;
            mode_t staged_mode;
            mode_t installed_mode;
        };
        // The literal is split because the E after \x7f would be read as a hex digit. The length
        // is given because the last byte is zero, where a plain text would end.
        const QByteArray elf("\x7f" "ELF\x02\x01\x01\0", 8);
        // In these rows the installed mode goes with the content and not with the name. Files that
        // begin with the ELF mark or "#!" get 0755, and the one ending in .dll gets 0644 because
        // it holds only text. Three of the staged modes contain set-id bits that mustn't survive.
        const std::vector<Case> cases{
            {"000000-ZELTA", elf + "programa", 0777, 0755},
            {"020100-PayslipEntry.so", elf + "modulo", 06777, 0755},
            {"Suporte", "#!/bin/sh\necho suporte\n", 06755, 0755},
            {"FRECIBO.ovl", "formulario", 0777, 0644},
            {"290909-Preferences.dll", "marca", 06777, 0644},
        };
        for (const Case& c : cases) {
            put(p.staging / c.name, c.content);
            put(p.program_folder / c.name, "velho");
            // The old file is open to everyone. An install that wrote into it instead of replacing
            // it would keep this mode and be caught below.
            QCOMPARE(::chmod((p.program_folder / c.name).c_str(), 0777), 0);
            if (root)
                QCOMPARE(::chown((p.staging / c.name).c_str(), other, other), 0);
            // After the chown, which clears the set-id bits.
            QCOMPARE(::chmod((p.staging / c.name).c_str(), c.staged_mode), 0);
        }
        std::string error;
        QVERIFY(shell::write_whole(p.script, shell::update_script_text(p), &error));
        QCOMPARE(QProcess::execute("/bin/sh", {QString::fromStdString(p.script.string())}), 0);

        for (const Case& c : cases) {
            const fs::path installed = p.program_folder / c.name;
            QFile f(QString::fromStdString(installed.string()));
            QVERIFY2(f.open(QIODevice::ReadOnly), c.name);
            QCOMPARE(f.readAll(), c.content);
            struct stat st {};
            // lstat() describes the name itself, so a link in place of the file would be seen as a
            // link.
            QCOMPARE(::lstat(installed.c_str(), &st), 0);
            QVERIFY2(S_ISREG(st.st_mode), c.name);
            // The mask 07777 includes the set-id and sticky bits, which the usual 0777 would hide.
            QVERIFY2((st.st_mode & 07777) == c.installed_mode,
                     qPrintable(QString("%1: %2").arg(c.name).arg(st.st_mode & 07777, 0, 8)));
            QCOMPARE(st.st_uid, ::geteuid());
            QCOMPARE(st.st_gid, ::getegid());
            QVERIFY(!fs::exists(p.staging / c.name));
        }
        // The private copies kept neither the staged mode nor its owner; no temporary file is left.
        QFile log(QString::fromStdString(seen.string()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList copies = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(copies.size(), int(cases.size()));
        for (const QString& copy : copies) {
            const QStringList mode_owner = copy.split(' ');
            QCOMPARE(mode_owner.size(), 2);
            // 06077 covers both set-id bits and all rights of group and others. A mode of 0700
            // gives zero, while 0755 would leave 055 and fail.
            QVERIFY2((mode_owner[0].toUInt(nullptr, 8) & 06077) == 0, qPrintable(copy));
            QCOMPARE(mode_owner[1].toUInt(), uint(::geteuid()));
        }
        // The five installed files and the verifier make six. A temporary file left behind would
        // be the seventh.
        QCOMPARE(std::distance(fs::directory_iterator(p.program_folder), fs::directory_iterator()),
                 std::ptrdiff_t(cases.size() + 1));
    }

    void update_script_hands_the_key_to_the_verifier()
    {
        shell::UpdatePlaces p;
        // Only the text is examined in this test, so the path needn't exist and nothing is written
        // or run.
        p.script = "/w/Atualizar.sh";
        p.update_key = std::string(64, 'a');
        // The assignment and the export are looked for together, since without the export the
        // verifier, a separate process, wouldn't receive the key.
        QVERIFY(shell::update_script_text(p).find("ZELTA_UPDATE_KEY=" + std::string(64, 'a') + "\nexport ZELTA_UPDATE_KEY\n") !=
                std::string::npos);
        // Anything but a key is never written into the script.
        for (const std::string& bad : {std::string(64, 'g'), std::string(63, 'a'), std::string("';rm -rf ~;'")}) {
            p.update_key = bad;
            QVERIFY(shell::update_script_text(p).find("ZELTA_UPDATE_KEY") == std::string::npos);
        }
    }

    void update_script_waits_for_zelta_to_end()
    {
        const fs::path base = home() / "w";
        shell::UpdatePlaces p;
        p.script = base / "Atualizar.sh";
        p.staging = base / "Atual";
        p.program_folder = base / "programa";
        for (const fs::path& d : {p.staging, p.program_folder})
            fs::create_directories(d);
        {
            QFile f(QString::fromStdString((p.program_folder / "zelta-verify-update").string()));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\nexit 0\n");
        }
        fs::permissions(p.program_folder / "zelta-verify-update", fs::perms::owner_all);
        {
            QFile f(QString::fromStdString((p.staging / "novo.so").string()));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // A stand-in for the running Zelta.
        QProcess zelta;
        // Three seconds: long enough to see the script waiting after one second, short enough for
        // the test.
        zelta.start("/bin/sleep", {"3"});
        QVERIFY(zelta.waitForStarted());
        p.pid = zelta.processId();
        std::error_code ec;
        // The path of the running program as the system reports it. /bin/sleep may be a link to
        // some other file, and the name it was started by wouldn't then equal this path.
        p.program = fs::read_symlink("/proc/" + std::to_string(p.pid) + "/exe", ec);
        QVERIFY(!ec);
        std::string error;
        QVERIFY(shell::write_whole(p.script, shell::update_script_text(p), &error));
        QProcess script;
        script.start("/bin/sh", {QString::fromStdString(p.script.string())});
        QVERIFY(script.waitForStarted());
        // One second is well inside the three that the other program runs, so a script that didn't
        // wait would have had time to install the file.
        QTest::qWait(1000);
        QVERIFY(!fs::exists(p.program_folder / "novo.so"));  // still waiting
        QVERIFY(script.state() == QProcess::Running);
        // This also collects the ended child. Until then its entry would stay in the process
        // table, and the script could still see the number in use.
        QVERIFY(zelta.waitForFinished(10000));
        QVERIFY(script.waitForFinished(10000));
        QVERIFY(fs::exists(p.program_folder / "novo.so"));
    }

    void write_whole_replaces_a_link_instead_of_following_it()
    {
        const fs::path dir = home() / "d";
        fs::create_directories(dir);
        const fs::path victim = home() / "victim";
        {
            QFile f(QString::fromStdString(victim.string()));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The content that has to survive. Writing through the link would replace it with
            // "novo".
            f.write("keep");
        }
        fs::create_symlink(victim, dir / "Atualizar.sh");
        std::string error;
        QVERIFY(shell::write_whole(dir / "Atualizar.sh", "novo", &error));
        // The name now belongs to a regular file of its own, and the file the link pointed to is
        // left as it was.
        QVERIFY(!fs::is_symlink(dir / "Atualizar.sh"));
        QFile f(QString::fromStdString(victim.string()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep"));
        // No leftovers.
        int files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
            ++files;
        // One entry, the target itself. A temporary file left from the writing would make it two.
        QCOMPARE(files, 1);
        // A folder that is not there: false, with the reason.
        QVERIFY(!shell::write_whole(home() / "nao" / "x", "y", &error));
        QVERIFY(!error.empty());
    }

    void pay_code_defaults_alone()
    {
        // The two functions are called without form or files, so a wrong default can be told from
        // a mistake in the start-up around them.
        const EventosRec created = create_pay_codes();
        int registered = 0;
        for (int c = 1; c <= 150; ++c)
            registered += created.registered(c) ? 1 : 0;
        QCOMPARE(registered, 32);
        // The text has 28 characters, so the field of 29 ends with one blank, which the getter
        // returns as part of the value.
        QCOMPARE(created.desceve(10), std::string("GRT ADIANTAMENTO 13\xBA SAL\xC1RIO "));
        QCOMPARE(created.tipo(5), blanks(10));
        // "N" here and a blank after the reset: the flag of code 21 shows which of the two states
        // a record is in.
        QCOMPARE(created.ref(21), std::string("N"));  // before the reset
        EventosRec reset = created;
        reset_fixed_pay_codes(reset);
        // The same bytes as the first start-up leaves in the file, so creation followed by this
        // reset accounts for the whole stored record.
        QCOMPARE(reset.bytes(), expected_pay_codes());
    }
};

// The application object has to exist before any window is made and until the last is gone.
// qExec() returns the number of failed tests, so the program ends with 0 only when none has
// failed.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ShellTests tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "shell_tests.moc"
