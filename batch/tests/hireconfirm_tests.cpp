// 010800-HireConfirm: the checks, the employee and its payslips re-keyed with the exact bytes
// after it (permanent code lower and higher, other employees untouched), the photo renamed, a
// held payslip, a taken or held permanent code, and a stopped run completed by the next one;
// a run killed half way, and postings at another station meanwhile, never show the employee
// twice nor pay it twice; a second confirmation waits for the first from the first's start; a run
// that took up a stopped run's marks leaves them when it gives up; the employee picked with the
// lookup's keys, and the name shown from its first letter.
#include "batch_test_data.h"
#include "boxes.h"
#include "child_process.h"
#include "data_root.h"
#include "forms.h"
#include "hands.h"
#include "server_home.h"
#include "station.h"

#include "zelta/batch_rules.h"
#include "zelta/folders.h"
#include "zelta/hire_confirmation.h"
#include "zelta/keyed_file.h"
#include "zelta/llink.h"
#include "zelta/pay_code_defaults.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/form.h"
#include "zelta/ui/lookup_call.h"
#include "zelta/ui/module_loader.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

using namespace zelta;
using namespace zelta::ui;
using zelta::testing::Boxes;
using zelta::testing::control;
using zelta::testing::Holder;

namespace {

const char* kLib = "010800-HireConfirm.DLL";
const char* kForm = "010800-HireConfirm";
QString utf8(const char* s) { return QString::fromUtf8(s); }

Funcion employee(std::int64_t code, const char* name)
{
    Funcion e = zelta::testing::named_employee(code, name);
    e.set_valosal(code * 100);
    e.set_slot_codieve(Funcion::kEveSal, 1, 10);
    return e;
}

Recibos payslip(std::int64_t code, std::int64_t date, std::int64_t type)
{
    Recibos r;
    r.set_key(code, date, type);
    r.set_codieve(1, 1);
    r.set_valoeve(1, date % 10000 + type);
    return r;
}

template <class Rec>
std::map<std::string, std::string> stored()
{
    std::map<std::string, std::string> out;
    KeyedFile f(folders::data_file(Rec::file_name()), Rec::file_layout());
    f.open(OpenMode::Input);
    std::string rec = Rec().bytes();
    if (f.start(rec, 0, Relation::GreaterOrEqual).ok())
        while (f.read_next(rec).ok())
            out.emplace(Rec(rec).key(), rec);
    return out;
}

std::vector<Recibos> payslips()
{
    return {payslip(50, 20100101, 1), payslip(50, 20100101, 2), payslip(50, 20100305, 4),
            payslip(60, 20100101, 2), payslip(10, 20100101, 2)};
}

std::string moved_bytes(std::string bytes, std::int64_t to, bool employee)
{
    if (employee) {
        Funcion e(bytes);
        e.set_codifun(to);
        e.set_codifun_alt(to);
        return e.bytes();
    }
    Recibos r(bytes);
    r.set_rec_codifun(to);
    r.set_rec_codifun_alt(to);
    return r.bytes();
}

void touch(const std::filesystem::path& p)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "BM";
}

// The 13th-salary case: BRUNO (50), alone in group 2, earns his 13th salary (pay code 7, all of
// his salary) and took a 13th-salary advance of 20,00 on 15/11/2010, after his 13th payslip of
// 05/03/2010; the 13th run of 20/12/2010 must deduct it.
void write_thirteenth_data()
{
    zelta::testing::write_pay_codes(create_pay_codes());
    Funcion bruno = employee(50, "BRUNO");
    bruno.set_nrgrupo(2);
    bruno.set_datadmi(1042009);
    bruno.set_slot_codieve(Funcion::kEve13o, 1, 7);
    bruno.set_slot_perfixo(Funcion::kEve13o, 1, 10000);
    zelta::testing::write_records(std::vector<Funcion>{employee(10, "ANA"), bruno, employee(60, "CARLA")});
    Recibos advance;
    advance.set_key(50, 20101115, 3);
    advance.set_codieve(1, 9);
    advance.set_valoeve(1, 2000);
    std::vector<Recibos> all = payslips();
    all.push_back(advance);
    zelta::testing::write_records(all);
}

QString unfinished_into_70() { return QString::fromStdString(unfinished_confirmation_message(70)); }

// The run's payslip of `code` as stored; none when it is not on file.
std::optional<Recibos> thirteenth_of(std::int64_t code)
{
    const auto recs = stored<Recibos>();
    const auto it = recs.find(Recibos::make_key(code, 20101220, 4));
    if (it == recs.end())
        return std::nullopt;
    return Recibos(it->second);
}

ToolBar* toolbar(QWidget* f) { return control<ToolBar>(f, "ToolBar"); }

// The boxes of a payslip entry form at work while another station's scope may run on RECIBOS:
// its opening asks whether to read the newest payslip again, and is answered No.
class EntryBoxes : public Boxes {
public:
    EntryBoxes() : Boxes([](const QString&, int style) { return style == 36 || style == 292 ? 7 : 1; }) {}
    QStringList said() const
    {
        QStringList out;
        for (const QString& text : texts())
            if (!text.startsWith("Registro sendo acessado"))
                out << text;
        return out;
    }
};

// Runs `then` each time the frame it watches is shown (each wait of a waiting frame).
class OnShow : public QObject {
public:
    OnShow(QWidget* frame, std::function<void()> then) : then_(std::move(then)) { frame->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            then_();
        return false;
    }

private:
    std::function<void()> then_;
};

// Says "waiting" each time the frame it watches is shown.
class SayWhenShown : public OnShow {
public:
    explicit SayWhenShown(QWidget* frame)
        : OnShow(frame, [] {
              std::printf("waiting\n");
              std::fflush(stdout);
          })
    {
    }
};

// The automatic 13th-salary run of 20/12/2010 for group 2 at a payslip entry form; a payslip it
// reserves is saved. Answers the boxes it showed.
QStringList pay_thirteenth_automatically()
{
    EntryBoxes boxes;
    std::unique_ptr<QDialog> f(zelta::testing::open_form("020100-PayslipEntry.DLL", "020100-PayslipEntry"));
    toolbar(f.get())->click(2);
    control<MaskedEdit>(f.get(), "Ed_CODIFUNA")->SetText("1");
    control<MaskedEdit>(f.get(), "Ed_DATARECA")->SetText("20/12/2010");
    control<ComboBox>(f.get(), "Ed_TIPORECA")->SetListIndex(4);
    control<MaskedEdit>(f.get(), "Ed_NRGRUPO")->SetText("2");
    control<QCheckBox>(f.get(), "Chk_ALFA")->setChecked(false);
    control<QPushButton>(f.get(), "Bt_Confirma1")->click();
    if (toolbar(f.get())->button_enabled(9))
        toolbar(f.get())->click(9);  // Salvar, and the run goes on
    return boxes.said();
}

// A manual posting of BRUNO's 13th salary of 20/12/2010 at a payslip entry form, given up if it
// is reserved. Answers the boxes it showed.
QStringList post_thirteenth_by_hand(bool say_waits = false)
{
    EntryBoxes boxes;
    std::unique_ptr<QDialog> f(zelta::testing::open_form("020100-PayslipEntry.DLL", "020100-PayslipEntry"));
    std::optional<SayWhenShown> say;
    if (say_waits)
        say.emplace(control<QWidget>(f.get(), "Frm_Bloq"));
    toolbar(f.get())->click(1);
    MaskedEdit* code = control<MaskedEdit>(f.get(), "Ed_CODIFUN");
    code->setFocus();
    code->SetText("50");
    control<MaskedEdit>(f.get(), "Ed_DATAREC")->setFocus();
    control<MaskedEdit>(f.get(), "Ed_DATAREC")->SetText("20/12/2010");
    control<ComboBox>(f.get(), "Ed_TIPOREC")->SetListIndex(4);
    control<QPushButton>(f.get(), "Bt_KEY")->setFocus();
    control<QPushButton>(f.get(), "Bt_KEY")->click();
    return boxes.said();
}

// The codes the employee lookup lists for the name `name`. Driven through the controls
// themselves: while a run waits for a record, its window lets no key or click through.
QList<std::int64_t> looked_up(const char* name)
{
    set_module_opener(nullptr);
    QList<std::int64_t> codes;
    zelta::testing::Watchdog dog;
    zelta::testing::when_open("99-Pes_Funcionarios", [&](Form& f) {
        control<MaskedEdit>(f, "Ed_Trecho")->setFocus();
        control<MaskedEdit>(f, "Ed_Trecho")->SetText(QString::fromLatin1(name));
        control<QPushButton>(f, "Bt_Ok")->click();
        for (const QString& c : zelta::testing::column(control<ListView>(f, "Lv_Consulta"), 4))
            codes << c.toLongLong();
        control<QPushButton>(f, "Bt_Sair")->click();
    });
    lookup_call(Lookup::Employees, nullptr);
    return codes;
}

// Another station confirming 50 into 70 on the caller's data root: "waiting" each time it waits
// for a record, "box <text>" for each box it shows, "done" at the end (unless the test kills it).
// With `on_cue`, it says "picked" once the employee and the code are in, and confirms when the
// test sends a line.
int confirming_child(bool on_cue)
{
    Boxes boxes;
    boxes.on_box = [](const zelta::testing::Box& b) {
        std::printf("box %s\n", b.text.trimmed().toUtf8().constData());
        std::fflush(stdout);
    };
    std::unique_ptr<QDialog> f(zelta::testing::open_form(kLib, kForm));
    set_module_opener([](std::string_view, std::string_view, QWidget*) {
        LLink::instance().set_days_code(50);
        return OpenResult::Opened;
    });
    control<QPushButton>(f.get(), "Bt_Codaut1")->click();
    control<MaskedEdit>(f.get(), "Ed_CODIEFE")->SetNumeric(70);
    if (on_cue) {
        std::printf("picked\n");
        std::fflush(stdout);
        char cue[64];
        if (!std::fgets(cue, sizeof cue, stdin))
            return 1;
    }
    SayWhenShown say(control<QWidget>(f.get(), "Frm_Bloq"));
    control<QPushButton>(f.get(), "CmCommand4")->click();
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}

}  // namespace

class HireConfirmTests : public QObject {
    Q_OBJECT

    std::unique_ptr<zelta::testing::DataRoot> root_;
    std::unique_ptr<QDialog> form_;

    QDialog* open()
    {
        form_.reset(zelta::testing::open_form(kLib, kForm));
        return form_.get();
    }
    MaskedEdit* field(const char* name) { return control<MaskedEdit>(form_.get(), name); }
    void pick(std::int64_t code)
    {
        set_module_opener([code](std::string_view, std::string_view, QWidget*) {
            LLink::instance().set_days_code(code);
            return OpenResult::Opened;
        });
        control<QPushButton>(form_.get(), "Bt_Codaut1")->click();
    }
    void confirm() { control<QPushButton>(form_.get(), "CmCommand4")->click(); }

    // The files as a completed move from `from` to `to` leaves them.
    void expect_moved(const std::map<std::string, std::string>& emps, const std::map<std::string, std::string>& recs,
                      std::int64_t to, std::int64_t from = 50)
    {
        std::map<std::string, std::string> want_emps;
        for (const auto& [k, v] : emps)
            if (Funcion(v).codifun() == from)
                want_emps.emplace(Funcion(moved_bytes(v, to, true)).key(), moved_bytes(v, to, true));
            else
                want_emps.emplace(k, v);
        std::map<std::string, std::string> want_recs;
        for (const auto& [k, v] : recs)
            if (Recibos(v).rec_codifun() == from)
                want_recs.emplace(Recibos(moved_bytes(v, to, false)).key(), moved_bytes(v, to, false));
            else
                want_recs.emplace(k, v);
        QCOMPARE(stored<Funcion>(), want_emps);
        QCOMPARE(stored<Recibos>(), want_recs);
    }

private slots:
    void init()
    {
        root_ = std::make_unique<zelta::testing::DataRoot>();
        zelta::testing::write_settings();
        zelta::testing::write_records(std::vector<Funcion>{employee(10, "ANA"), employee(50, "BRUNO"), employee(60, "CARLA")});
        zelta::testing::write_records(payslips());
    }
    void cleanup()
    {
        form_.reset();
        set_module_opener(nullptr);
        root_.reset();
    }

    void the_checks_refuse_and_change_nothing()
    {
        const auto emps = stored<Funcion>();
        const auto recs = stored<Recibos>();
        open();
        QCOMPARE(form_->windowTitle(), utf8("Efetiva Funcionário"));
        {
            Boxes boxes;
            confirm();
            QCOMPARE(boxes.texts(), QStringList{utf8("Funcionário inválido !!!")});
            QCOMPARE(boxes.shown[0].style, 48);
        }
        pick(50);
        QCOMPARE(field("Ds_FUN")->text().trimmed(), QString("BRUNO"));
        struct Case {
            std::int64_t permanent;
            const char* message;
        };
        for (const Case& c : {Case{0, "Código efetivo inválido !!!"}, Case{50, "Código efetivo já existente !!!"},
                              Case{60, "Código efetivo já existente !!!"}}) {
            field("Ed_CODIEFE")->SetNumeric(c.permanent);
            Boxes boxes;
            confirm();
            QCOMPARE(boxes.texts(), QStringList{utf8(c.message)});
        }
        QCOMPARE(stored<Funcion>(), emps);
        QCOMPARE(stored<Recibos>(), recs);
    }

    // A payslip of the employee that cannot be read stops the move before anything of it is
    // sent: the operator is told, and the run takes its own copy and marks back.
    void a_payslip_that_cannot_be_read_is_told_and_nothing_moves()
    {
        const auto emps = stored<Funcion>();
        zelta::testing::damage_record("RECIBOS.NVX", "short", Recibos::make_key(50, 20100101, 2));
        open();
        pick(50);
        field("Ed_CODIEFE")->SetNumeric(70);
        Boxes boxes;
        confirm();
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY2(boxes.texts()[0].startsWith("Erro 30 leitura RECIBOS.NVX"), qPrintable(boxes.texts()[0]));
        QCOMPARE(boxes.shown[0].style, 16);
        QCOMPARE(stored<Funcion>(), emps);
    }

    void moves_the_employee_its_payslips_and_its_photo()
    {
        for (std::int64_t to : {5, 55, 900}) {  // below another's code, between, above all
            zelta::testing::write_records(std::vector<Funcion>{employee(10, "ANA"), employee(50, "BRUNO"), employee(60, "CARLA")});
            zelta::testing::write_records(payslips());
            touch(folders::photo_folder() / "000050.bmp");
            const auto emps = stored<Funcion>();
            const auto recs = stored<Recibos>();
            open();
            pick(50);
            field("Ed_CODIEFE")->SetNumeric(to);
            Boxes boxes;
            confirm();
            QCOMPARE(boxes.texts(), QStringList{"Processo efetuado !!!"});
            QCOMPARE(boxes.shown[0].style, 64);
            expect_moved(emps, recs, to);
            const QString photo = QStringLiteral("%1.bmp").arg(to, 6, 10, QLatin1Char('0'));
            QVERIFY(std::filesystem::exists(folders::photo_folder() / photo.toStdString()));
            QVERIFY(!std::filesystem::exists(folders::photo_folder() / "000050.bmp"));
            // A second Confirmar, the form unchanged, finds the code taken before any run: only
            // a run that has begun tells a move completed meanwhile (two_confirmations_of_one_employee).
            const auto moved_emps = stored<Funcion>();
            Boxes again;
            confirm();
            QCOMPARE(again.texts(), QStringList{utf8("Código efetivo já existente !!!")});
            QCOMPARE(again.shown[0].style, 48);
            QCOMPARE(stored<Funcion>(), moved_emps);
            std::filesystem::remove_all(folders::photo_folder());
        }
    }

    void a_held_permanent_code_refuses_the_run_data()
    {
        QTest::addColumn<QString>("held");
        QTest::newRow("the permanent code") << "000060";
        // Taken by another employee, or an older build's whole copy of this one: the check
        // needs the provisional record to tell.
        QTest::newRow("the provisional code") << "000050";
    }
    void a_held_permanent_code_refuses_the_run()
    {
        QFETCH(QString, held);
        auto emps = stored<Funcion>();
        open();
        pick(50);
        field("Ed_CODIEFE")->SetNumeric(60);
        Holder holder("FUNCION.NVX", held.toStdString());
        Boxes boxes;
        confirm();
        QCOMPARE(boxes.texts(), QStringList{"Registro sendo Acessado !!!"});
        holder.release();
        QCOMPARE(stored<Funcion>(), emps);
    }

    void a_held_payslip_is_waited_for_and_esc_moves_nothing()
    {
        const auto emps = stored<Funcion>();
        const auto recs = stored<Recibos>();
        {
            open();
            pick(50);
            field("Ed_CODIEFE")->SetNumeric(70);
            Holder holder("RECIBOS.NVX", Recibos::make_key(50, 20100305, 4));
            zelta::testing::WhenShown wait(control<QWidget>(form_.get(), "Frm_Bloq"),
                                           [&] { QTest::keyClick(form_.get(), Qt::Key_Escape); });
            Boxes boxes;
            confirm();
            QVERIFY(wait.seen());
            QVERIFY(form_->isVisible());  // Esc gave up the wait, not the form
            QVERIFY(boxes.shown.empty());
            holder.release();
            QCOMPARE(stored<Recibos>(), recs);  // nothing moved
            QCOMPARE(stored<Funcion>(), emps);
        }
        // An older program's killed run left the employee whole under both codes: the next run
        // takes the copy for its own and completes the move.
        zelta::testing::write_records(std::vector<Funcion>{employee(10, "ANA"), employee(50, "BRUNO"), employee(60, "CARLA"),
                                                           Funcion(moved_bytes(employee(50, "BRUNO").bytes(), 70, true))});
        open();
        pick(50);
        field("Ed_CODIEFE")->SetNumeric(70);
        auto holder = std::make_unique<Holder>("RECIBOS.NVX", Recibos::make_key(50, 20100305, 4));
        zelta::testing::WhenShown wait(control<QWidget>(form_.get(), "Frm_Bloq"), [&] { holder->release(); });
        Boxes boxes;
        confirm();
        QVERIFY(wait.seen());
        QCOMPARE(boxes.texts(), QStringList{"Processo efetuado !!!"});
        expect_moved(emps, recs, 70);
    }

    void a_run_stopped_half_way_says_so_and_the_next_one_completes_it()
    {
        const auto emps = stored<Funcion>();
        const auto recs = stored<Recibos>();
        open();
        pick(50);
        field("Ed_CODIEFE")->SetNumeric(70);
        {
            // The payslips cannot move, and the copy under 70 cannot go again.
            zelta::testing::WritesRefused payslips(folders::data_file(Recibos::file_name()), "DELETE");
            zelta::testing::WritesRefused employees(folders::data_file(Funcion::file_name()), "DELETE");
            QVERIFY(payslips.ok() && employees.ok());
            Boxes boxes;
            confirm();
            QCOMPARE(boxes.shown.size(), std::size_t(2));
            QVERIFY2(boxes.texts()[0].endsWith(utf8(" exclusão RECIBOS.NVX")), qPrintable(boxes.texts()[0]));
            QCOMPARE(boxes.texts()[1], unfinished_into_70());
            QCOMPARE(stored<Recibos>(), recs);
            // The employee once: the copy under 70 is no employee yet, 50 is moving into it.
            const auto after = zelta::testing::stored_employees();
            QCOMPARE(after.size(), emps.size() + 1);
            QVERIFY(after.at(70).is_reservation());
            QCOMPARE(after.at(70).confirming_from(), 50);
            QVERIFY(!after.at(50).is_reservation());
            QCOMPARE(after.at(50).confirming_into(), 70);
        }
        Boxes boxes;
        confirm();
        QCOMPARE(boxes.texts(), QStringList{"Processo efetuado !!!"});
        expect_moved(emps, recs, 70);
    }

    void the_lookup_picks_one_employee_and_closes_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("picked");
        QTest::addColumn<QString>("name");
        // "R" lists 50 BRUNO and 60 CARLA; the search is run with Enter on Confirmar.
        QTest::newRow("a click on a row, Enter") << "click" << 60 << "CARLA";
        QTest::newRow("Down from Confirmar, Enter") << "down" << 50 << "BRUNO";
        QTest::newRow("a double click") << "double click" << 60 << "CARLA";
    }
    // Enter in the lookup takes the row it is on once and closes the lookup, as a double click
    // does: the form shows that employee, and no other lookup opens after it.
    void the_lookup_picks_one_employee_and_closes()
    {
        QFETCH(QString, keys);
        QFETCH(int, picked);
        QFETCH(QString, name);
        open();
        zelta::testing::FormsOpened opened;
        zelta::testing::Watchdog dog;
        Boxes boxes;
        bool closed = false;
        zelta::testing::when_open("99-Pes_Funcionarios", [&](Form& lookup) {
            auto* trecho = control<MaskedEdit>(&lookup, "Ed_Trecho");
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(trecho));
            zelta::testing::type_text(trecho, "R");
            zelta::testing::press_enter(trecho);
            zelta::testing::press_enter(QApplication::focusWidget());
            auto* list = control<ListView>(&lookup, "Lv_Consulta");
            QCOMPARE(list->ListCount(), 2);
            if (keys == "click") {
                zelta::testing::click_row(list, 2);
                zelta::testing::press_enter(QApplication::focusWidget());
            } else if (keys == "down") {
                QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(control<QPushButton>(&lookup, "Bt_Ok")));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
                zelta::testing::press_enter(QApplication::focusWidget());
            } else {
                zelta::testing::double_click_row(list, 2);
            }
            closed = lookup.form_closed();
        });
        control<QPushButton>(form_.get(), "Bt_Codaut1")->click();
        QVERIFY(closed);
        QCOMPARE(opened.names(), QStringList{"99-Pes_Funcionarios"});
        QCOMPARE(LLink::instance().days_code(), picked);
        QCOMPARE(field("Ds_CODIPRO")->GetNumeric(), picked);
        QCOMPARE(field("Ds_FUN")->text().trimmed(), name);
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join('|')));
    }

    // A name wider than its field is shown from its first letter, picked once or again; the
    // provisional code keeps its mask.
    void the_name_is_shown_from_its_first_letter()
    {
        const char* longest = "PEDRO DE ALCANTARA FRANCISCO ANTONIO JOAO CAR";
        zelta::testing::write_records(std::vector<Funcion>{employee(10, "ANA"), employee(900001, longest)});
        open();
        MaskedEdit* name = field("Ds_FUN");
        for (int time = 1; time <= 2; ++time) {
            pick(900001);
            QCOMPARE(name->text(), QString(longest));
            QVERIFY(name->fontMetrics().horizontalAdvance(name->text()) > name->width());  // it does not fit
            QCOMPARE(name->cursorPosition(), 0);
        }
        QCOMPARE(field("Ds_CODIPRO")->text().trimmed(), QString("900.001"));
    }

    void a_copy_of_another_employee_under_the_code_is_not_taken_for_a_stopped_run()
    {
        Funcion copy = employee(70, "BRUNO");
        copy.set_valosal(1);  // not the same record
        zelta::testing::write_records(std::vector<Funcion>{employee(10, "ANA"), employee(50, "BRUNO"), employee(60, "CARLA"), copy});
        const auto emps = stored<Funcion>();
        const auto recs = stored<Recibos>();
        open();
        pick(50);
        field("Ed_CODIEFE")->SetNumeric(70);
        Boxes boxes;
        confirm();
        QCOMPARE(boxes.texts(), QStringList{utf8("Código efetivo já existente !!!")});
        QCOMPARE(stored<Funcion>(), emps);
        QCOMPARE(stored<Recibos>(), recs);
    }

    // A confirmation killed after the copy (waiting for a payslip held elsewhere) or after the
    // payslips' move (waiting for the copy under 70): every station sees the employee once and pays
    // it once, with its advance deducted, before and after the next confirmation completes it.
    void a_killed_confirmation_never_shows_nor_pays_the_employee_twice_data()
    {
        QTest::addColumn<bool>("payslips_moved");
        QTest::newRow("killed after the copy") << false;
        QTest::newRow("killed after the payslips' move") << true;
    }
    void a_killed_confirmation_never_shows_nor_pays_the_employee_twice()
    {
        QFETCH(bool, payslips_moved);
        write_thirteenth_data();
        const auto emps = stored<Funcion>();
        const auto recs = stored<Recibos>();
        {
            auto held_payslip = std::make_unique<Holder>("RECIBOS.NVX", Recibos::make_key(50, 20100305, 4));
            QVERIFY(held_payslip->held());
            std::unique_ptr<Holder> held_employee;
            zelta::testing::ChildProcess station({QCoreApplication::applicationFilePath().toStdString(), "--confirming-child"});
            QCOMPARE(station.line(), std::string("waiting"));
            if (payslips_moved) {
                // The run holds 50 itself; its last step waits for the copy under 70.
                held_employee = std::make_unique<Holder>("FUNCION.NVX", "000070");
                QVERIFY(held_employee->held());
                QVERIFY(held_payslip->release());
                QCOMPARE(station.line(), std::string("waiting"));
            }
            station.kill9();
        }
        // All of BRUNO's payslips under one code, none lost.
        const std::int64_t bruno = payslips_moved ? 70 : 50;
        QCOMPARE(stored<Recibos>().size(), recs.size());
        for (const auto& [key, bytes] : stored<Recibos>()) {
            const std::int64_t code = Recibos(bytes).rec_codifun();
            QVERIFY2(code == 10 || code == 60 || code == bruno, key.c_str());
        }

        QCOMPARE(looked_up("BRUNO"), QList<std::int64_t>{50});
        QStringList boxes = pay_thirteenth_automatically();
        QVERIFY2(!boxes.isEmpty() && boxes[0] == unfinished_into_70(), qPrintable(boxes.join('|')));
        QVERIFY(!thirteenth_of(50) && !thirteenth_of(70));

        open();
        pick(50);
        field("Ed_CODIEFE")->SetNumeric(70);
        {
            Boxes done;
            confirm();
            QCOMPARE(done.texts(), QStringList{"Processo efetuado !!!"});
        }
        form_.reset();
        expect_moved(emps, recs, 70);

        QCOMPARE(looked_up("BRUNO"), QList<std::int64_t>{70});
        boxes = pay_thirteenth_automatically();
        QVERIFY2(!boxes.join('|').contains(utf8("Efetivação")), qPrintable(boxes.join('|')));
        QVERIFY(!thirteenth_of(50));
        const std::optional<Recibos> paid = thirteenth_of(70);
        QVERIFY(paid.has_value());
        std::map<std::int64_t, std::pair<std::string, Centavos>> lines;
        for (int i = 1; i <= Recibos::kPayLines; ++i)
            if (paid->codieve(i) != 0)
                lines[paid->codieve(i)] = {paid->vencdes(i), paid->valoeve(i)};
        QCOMPARE(lines[7], std::make_pair(std::string(Recibos::kEarning), Centavos(5000)));
        // The advance of 15/11/2010, deducted.
        QCOMPARE(lines[9], std::make_pair(std::string(Recibos::kDeduction), Centavos(2000)));
    }

    // While the confirmation waits for a payslip held by another station it holds the employee:
    // a third station's posting for it is told the employee is busy and posts nothing; once the
    // move is done the employee is listed once, under 70.
    void postings_elsewhere_during_the_wait_are_refused()
    {
        write_thirteenth_data();
        open();
        pick(50);
        field("Ed_CODIEFE")->SetNumeric(70);
        auto holder = std::make_unique<Holder>("RECIBOS.NVX", Recibos::make_key(50, 20100305, 4));
        QVERIFY(holder->held());
        QStringList by_hand;
        zelta::testing::WhenShown wait(control<QWidget>(form_.get(), "Frm_Bloq"), [&] {
            by_hand = post_thirteenth_by_hand();
            QVERIFY(holder->release());
        });
        Boxes boxes;
        confirm();
        QVERIFY(wait.seen());
        QCOMPARE(boxes.texts(), QStringList{"Processo efetuado !!!"});
        QVERIFY(!by_hand.isEmpty());
        for (const QString& text : by_hand)
            QCOMPARE(text, QString("Registro sendo Acessado !!!"));
        QVERIFY(!thirteenth_of(50) && !thirteenth_of(70));
        QCOMPARE(zelta::testing::stored_employees().count(50), std::size_t(0));
        form_.reset();
        QCOMPARE(looked_up("BRUNO"), QList<std::int64_t>{70});
    }

    void two_confirmations_of_one_employee_data()
    {
        QTest::addColumn<bool>("first_gives_up");
        QTest::newRow("the first gives up at the wait") << true;
        QTest::newRow("the first completes") << false;
    }
    // Station A confirms 50 into 70 and waits for a payslip held elsewhere; station B, which
    // picked the employee before, confirms the same meanwhile. B waits for A's hold on the
    // employee, then completes the move A gave up (A's undo leaves nothing B relies on), or is
    // told A completed it. Every payslip ends under 70, with employee 70.
    void two_confirmations_of_one_employee()
    {
        QFETCH(bool, first_gives_up);
        const auto emps = stored<Funcion>();
        const auto recs = stored<Recibos>();
        zelta::testing::ChildProcess b({QCoreApplication::applicationFilePath().toStdString(), "--confirming-child", "cue"});
        QCOMPARE(b.line(), std::string("picked"));
        open();
        pick(50);
        field("Ed_CODIEFE")->SetNumeric(70);
        auto holder = std::make_unique<Holder>("RECIBOS.NVX", Recibos::make_key(50, 20100305, 4));
        QVERIFY(holder->held());
        std::string b_waits;
        zelta::testing::WhenShown wait(control<QWidget>(form_.get(), "Frm_Bloq"), [&] {
            QVERIFY(b.send("confirm"));
            b_waits = b.line();
            if (first_gives_up)
                QTest::keyClick(form_.get(), Qt::Key_Escape);
            else
                QVERIFY(holder->release());
        });
        Boxes boxes;
        confirm();
        QVERIFY(wait.seen());
        QCOMPARE(b_waits, std::string("waiting"));  // for A's hold on the employee
        if (first_gives_up) {
            QVERIFY(boxes.shown.empty());
            QCOMPARE(b.line(), std::string("waiting"));  // B marked afresh and waits for the payslip
            QVERIFY(holder->release());
            QCOMPARE(b.line(), std::string("box Processo efetuado !!!"));
        } else {
            QCOMPARE(boxes.texts(), QStringList{"Processo efetuado !!!"});
            QCOMPARE(b.line(), "box " + already_confirmed_message(70));
        }
        QCOMPARE(b.line(), std::string("done"));
        QCOMPARE(b.wait_exit(), 0);
        expect_moved(emps, recs, 70);
    }

    // The run holds the employee from its start, before it has written any mark: a second
    // confirmation at another station, confirming then, waits for it rather than marking and
    // moving the employee itself, and is told once the first has completed the move. The moment
    // is when the first run shows the name it has just read with the employee's lock (another
    // station renamed the employee after it was picked): it has taken the employee, written
    // nothing yet.
    void a_second_confirmation_waits_for_the_employee_before_the_first_writes_its_marks()
    {
        const auto recs = stored<Recibos>();
        open();
        pick(50);
        field("Ed_CODIEFE")->SetNumeric(70);
        const Funcion renamed = employee(50, "BRUNO SOUZA");
        const std::size_t at = Funcion::kNomefun.offset;
        QCOMPARE(zelta::testing::change_elsewhere("FUNCION.NVX", at, renamed.bytes().substr(at, Funcion::kNomefun.length),
                                                  "000050"),
                 std::string("00"));
        const auto emps = stored<Funcion>();
        zelta::testing::ChildProcess b({QCoreApplication::applicationFilePath().toStdString(), "--confirming-child", "cue"});
        QCOMPARE(b.line(60000), std::string("picked"));
        int shown = 0;
        std::string b_says;
        FileStatus copy;
        QObject watching;  // the connection ends with the test
        QObject::connect(field("Ds_FUN"), &QLineEdit::textChanged, &watching, [&] {
            if (shown++ > 0)
                return;
            QVERIFY(b.send("confirm"));
            b_says = b.line(60000);
            // The copy under 70 and the mark on 50 land in one scope: no copy, no marks.
            zelta::testing::read_record(zelta::testing::named_employee(70, ""), &copy);
        });
        Boxes boxes;
        confirm();
        QCOMPARE(shown, 1);
        QCOMPARE(b_says, std::string("waiting"));  // for the employee the first run holds
        QCOMPARE(copy.str(), std::string("23"));
        QCOMPARE(boxes.texts(), QStringList{"Processo efetuado !!!"});
        QCOMPARE(b.line(60000), "box " + already_confirmed_message(70));
        QCOMPARE(b.line(60000), std::string("done"));
        QCOMPARE(b.wait_exit(), 0);
        expect_moved(emps, recs, 70);
    }

    // A posting at another station over the employee's unposted payslip (a posting that never
    // ended) has read the employee free when the confirmation takes it, and waits for it: it lets
    // the payslip go meanwhile, so the confirmation, which then waits for another payslip held
    // elsewhere and meets this one after it, moves it with the rest and completes; the posting
    // finds the employee gone.
    void a_posting_over_an_unposted_payslip_lets_it_go_while_it_waits_for_the_employee()
    {
        write_thirteenth_data();
        Recibos unposted;
        unposted.set_key(50, 20101220, 4);
        unposted.set_unposted(true);
        QCOMPARE(zelta::testing::write_elsewhere("RECIBOS.NVX", unposted.bytes()), std::string("00"));
        const auto recs = stored<Recibos>();
        auto held = std::make_unique<Holder>("RECIBOS.NVX", Recibos::make_key(50, 20100305, 4));
        QVERIFY(held->held());
        // The posting is stopped between its read of the employee and its hold by another
        // station's scope on RECIBOS, which the confirmation waits for too.
        auto scope = std::make_unique<Holder>(Holder::Scope{}, "RECIBOS.NVX");
        QVERIFY(scope->held());
        zelta::testing::ChildProcess posting({QCoreApplication::applicationFilePath().toStdString(), "--posting-child"});
        QCOMPARE(posting.line(60000), std::string("waiting"));
        open();
        pick(50);
        field("Ed_CODIEFE")->SetNumeric(70);
        // A second wait of the confirmation is one for the payslip the posting holds: given up,
        // so that the test ends instead of the two stations waiting for each other.
        QWidget* frame = control<QWidget>(form_.get(), "Frm_Bloq");
        int waits = 0;
        OnShow count(frame, [&] {
            if (++waits == 2)
                QTimer::singleShot(0, form_.get(), [this] { QTest::keyClick(form_.get(), Qt::Key_Escape); });
        });
        std::string posting_waits;
        bool released = false;
        zelta::testing::WhenShown wait(frame, [&] {
            released = scope->release();
            posting_waits = posting.line(60000);  // for the employee the confirmation holds
            released = held->release() && released;
        });
        Boxes boxes;
        confirm();
        QVERIFY(wait.seen());
        QVERIFY(released);
        QCOMPARE(posting_waits, std::string("waiting"));
        QCOMPARE(waits, 1);
        QCOMPARE(boxes.texts(), QStringList{"Processo efetuado !!!"});
        QCOMPARE(posting.line(60000), "done " + std::string("Funcionário inexistente !!!"));
        QCOMPARE(posting.wait_exit(), 0);
        QCOMPARE(zelta::testing::stored_employees().count(50), std::size_t(0));
        QCOMPARE(stored<Recibos>().size(), recs.size());
        for (const auto& [key, bytes] : stored<Recibos>())
            QVERIFY2(Recibos(bytes).rec_codifun() != 50, key.c_str());
        const std::optional<Recibos> moved = thirteenth_of(70);
        QVERIFY(moved.has_value() && moved->unposted());
    }

    void a_failed_move_leaves_the_marks_for_the_next_run_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("a delete refused") << "delete";
        QTest::newRow("the commit refused") << "commit";
    }
    // The payslips' move fails after its changes went to RECIBOS (a refused delete; a commit the
    // server refuses, as one whose connection is lost may have landed or not): the run leaves
    // its marks and says so, nothing moved, and the next run completes the move.
    void a_failed_move_leaves_the_marks_for_the_next_run()
    {
        QFETCH(QString, failure);
        if (failure == "commit" && !zelta::testing::data_on_server())
            QSKIP("a commit that fails: the server's deferred check; SQLite's commit fails only with its disk");
        const auto emps = stored<Funcion>();
        const auto recs = stored<Recibos>();
        open();
        pick(50);
        field("Ed_CODIEFE")->SetNumeric(70);
        {
            const std::string table = zelta::testing::server_table(folders::data_file(Recibos::file_name()));
            const std::string schema = table.substr(0, table.find('.'));
            std::unique_ptr<zelta::testing::WritesRefused> refused;
            if (failure == "delete") {
                refused = std::make_unique<zelta::testing::WritesRefused>(folders::data_file(Recibos::file_name()), "DELETE");
                QVERIFY(refused->ok());
            } else {
                QCOMPARE(zelta::testing::server_value(
                             "CREATE FUNCTION " + schema + ".refuse_commit() RETURNS trigger LANGUAGE plpgsql AS "
                             "$$BEGIN RAISE EXCEPTION 'refused at commit'; END$$; CREATE CONSTRAINT TRIGGER "
                             "refuse_commit AFTER INSERT ON " + table + " DEFERRABLE INITIALLY DEFERRED FOR EACH "
                             "ROW EXECUTE FUNCTION " + schema + ".refuse_commit(); SELECT 'ok'"),
                         std::string("ok"));
            }
            Boxes boxes;
            confirm();
            if (failure == "commit")
                QCOMPARE(zelta::testing::server_value("DROP TRIGGER refuse_commit ON " + table + "; DROP FUNCTION " +
                                                      schema + ".refuse_commit(); SELECT 'ok'"),
                         std::string("ok"));
            QCOMPARE(boxes.shown.size(), std::size_t(2));
            QCOMPARE(boxes.texts()[1], unfinished_into_70());
            QCOMPARE(stored<Recibos>(), recs);
            const auto after = zelta::testing::stored_employees();
            QCOMPARE(after.size(), emps.size() + 1);
            QCOMPARE(after.at(70).confirming_from(), 50);
            QCOMPARE(after.at(50).confirming_into(), 70);
        }
        Boxes boxes;
        confirm();
        QCOMPARE(boxes.texts(), QStringList{"Processo efetuado !!!"});
        expect_moved(emps, recs, 70);
    }

    void a_run_that_took_up_the_marks_leaves_them_when_it_gives_up_data()
    {
        QTest::addColumn<bool>("payslips_moved");
        QTest::newRow("the stopped run had moved the payslips") << true;
        QTest::newRow("the stopped run had moved nothing") << false;
    }
    // A run stops half way with its marks left (its last step refused after the payslips'
    // move, or the move refused). The next run takes the marks up and gives up at a wait (Esc at
    // another station's scope on RECIBOS, before anything of it went there): the marks are not
    // its own, so it leaves them and says the move is unfinished, rather than deleting the copy
    // the moved payslips stand under. The run after it completes the move.
    void a_run_that_took_up_the_marks_leaves_them_when_it_gives_up()
    {
        QFETCH(bool, payslips_moved);
        const auto emps = stored<Funcion>();
        const auto recs = stored<Recibos>();
        open();
        pick(50);
        field("Ed_CODIEFE")->SetNumeric(70);
        {
            zelta::testing::WritesRefused refused(
                folders::data_file(payslips_moved ? Funcion::file_name() : Recibos::file_name()), "DELETE");
            QVERIFY(refused.ok());
            Boxes boxes;
            confirm();
            QCOMPARE(boxes.shown.size(), std::size_t(2));
            QCOMPARE(boxes.texts()[1], unfinished_into_70());
        }
        const auto stopped_emps = stored<Funcion>();
        const auto stopped_recs = stored<Recibos>();
        QCOMPARE(stopped_emps.size(), emps.size() + 1);
        QCOMPARE(stopped_recs.count(Recibos::make_key(70, 20100305, 4)), std::size_t(payslips_moved ? 1 : 0));
        {
            Holder scope(Holder::Scope{}, "RECIBOS.NVX");
            QVERIFY(scope.held());
            zelta::testing::WhenShown wait(control<QWidget>(form_.get(), "Frm_Bloq"),
                                           [&] { QTest::keyClick(form_.get(), Qt::Key_Escape); });
            Boxes boxes;
            confirm();
            QVERIFY(wait.seen());
            QCOMPARE(boxes.texts(), QStringList{unfinished_into_70()});
            QVERIFY(scope.release());
        }
        QCOMPARE(stored<Funcion>(), stopped_emps);
        QCOMPARE(stored<Recibos>(), stopped_recs);
        Boxes boxes;
        confirm();
        QCOMPARE(boxes.texts(), QStringList{"Processo efetuado !!!"});
        expect_moved(emps, recs, 70);
    }

    void a_held_record_is_waited_for_outside_any_scope_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("key");
        QTest::newRow("a payslip held") << "RECIBOS.NVX" << QString::fromStdString(Recibos::make_key(50, 20100305, 4));
        QTest::newRow("the employee held") << "FUNCION.NVX" << "000050";
    }
    // Another station holds a payslip of the employee, or the employee itself (the employee
    // form's Alterar): the confirmation waits for it outside any scope, so the holder's Salvar
    // lands at once, and so does a posting of another employee (its payslip written in RECIBOS,
    // its employee locked in FUNCION); then the confirmation goes on, with the save in what moved.
    void a_held_record_is_waited_for_outside_any_scope()
    {
        QFETCH(QString, file);
        QFETCH(QString, key);
        const bool employee_held = file == "FUNCION.NVX";
        open();
        pick(50);
        field("Ed_CODIEFE")->SetNumeric(70);
        const std::size_t at = employee_held ? Funcion::kValosal.offset : Recibos::kRecReserved.offset + 50;
        const std::string saved_bytes = employee_held ? "0012345" : "Z";
        auto holder = std::make_unique<Holder>(file.toStdString(), key.toStdString());
        QVERIFY(holder->held());
        std::string saved;
        std::string posted;
        bool other_held = false;
        zelta::testing::WhenShown wait(control<QWidget>(form_.get(), "Frm_Bloq"), [&] {
            saved = holder->save(at, saved_bytes);
            if (saved != "00")
                holder->release();  // refused: let the run go on, so the test ends
            posted = zelta::testing::write_elsewhere("RECIBOS.NVX", payslip(60, 20110101, 2).bytes());
            Holder other("FUNCION.NVX", "000060");
            other_held = other.held();
        });
        Boxes boxes;
        confirm();
        QVERIFY(wait.seen());
        QCOMPARE(saved, std::string("00"));
        QCOMPARE(posted, std::string("00"));
        QVERIFY(other_held);
        QCOMPARE(boxes.texts(), QStringList{"Processo efetuado !!!"});
        if (employee_held) {
            QCOMPARE(zelta::testing::stored_employees().at(70).valosal(), Centavos(12345));
        } else {
            const auto recs = stored<Recibos>();
            const auto moved = recs.find(Recibos::make_key(70, 20100305, 4));
            QVERIFY(moved != recs.end());
            QCOMPARE(moved->second.substr(at, 1), saved_bytes);
        }
        QCOMPARE(zelta::testing::stored_employees().count(50), std::size_t(0));
    }

    void the_progress_caption_is_gone_before_every_box_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QStringList>("said");  // the ends of the boxes' texts
        QTest::newRow("the move done") << "none" << QStringList{"Processo efetuado !!!"};
        QTest::newRow("a payslip that cannot be read") << "damaged" << QStringList{" leitura RECIBOS.NVX"};
        QTest::newRow("a delete refused") << "delete" << QStringList{utf8(" exclusão RECIBOS.NVX"), unfinished_into_70()};
        // The box of the shared routine that waited, not the form's own.
        QTest::newRow("a payslip damaged while the run waits for it")
            << "damaged at the wait" << QStringList{"Arquivo RECIBOS Danificado !!! Erro.: 30"};
        QTest::newRow("the move completed at another station meanwhile")
            << "done elsewhere" << QStringList{QString::fromStdString(already_confirmed_message(70))};
    }
    // "Aguarde, efetivando funcionário ..." stands while the run works (it is there while the
    // run waits) and is gone when any box shows, whichever step's or routine's box it is.
    void the_progress_caption_is_gone_before_every_box()
    {
        QFETCH(QString, stop);
        QFETCH(QStringList, said);
        const QString working = utf8("Aguarde, efetivando funcionário ...");
        open();
        pick(50);
        field("Ed_CODIEFE")->SetNumeric(70);
        QGroupBox* caption = control<QGroupBox>(form_.get(), "Frm_Dsp");
        const std::string last = Recibos::make_key(50, 20100305, 4);
        std::unique_ptr<Holder> held;
        std::unique_ptr<zelta::testing::WritesRefused> refused;
        std::unique_ptr<zelta::testing::ChildProcess> other;
        QString at_the_wait;
        std::function<void()> at_wait = [] {};
        if (stop == "damaged") {
            zelta::testing::damage_record("RECIBOS.NVX", "short", Recibos::make_key(50, 20100101, 2));
        } else if (stop == "delete") {
            refused = std::make_unique<zelta::testing::WritesRefused>(folders::data_file(Recibos::file_name()), "DELETE");
            QVERIFY(refused->ok());
        } else if (stop == "damaged at the wait") {
            held = std::make_unique<Holder>("RECIBOS.NVX", last);
            QVERIFY(held->held());
            at_wait = [&] {
                zelta::testing::damage_record("RECIBOS.NVX", "short", last);
                QVERIFY(held->release());
            };
        } else if (stop == "done elsewhere") {
            // Another station's confirmation, begun after this one picked the employee, holds
            // it and waits for a payslip held elsewhere; this run waits for the employee, and
            // the other completes once the payslip is let go.
            held = std::make_unique<Holder>("RECIBOS.NVX", last);
            QVERIFY(held->held());
            other = std::make_unique<zelta::testing::ChildProcess>(
                std::vector<std::string>{QCoreApplication::applicationFilePath().toStdString(), "--confirming-child"});
            QCOMPARE(other->line(60000), std::string("waiting"));
            at_wait = [&] { QVERIFY(held->release()); };
        }
        zelta::testing::WhenShown wait(control<QWidget>(form_.get(), "Frm_Bloq"), [&] {
            at_the_wait = caption->title();
            at_wait();
        });
        QStringList captions;
        Boxes boxes;
        boxes.on_box = [&](const zelta::testing::Box&) { captions << caption->title(); };
        confirm();
        QCOMPARE(boxes.texts().size(), said.size());
        for (int i = 0; i < said.size(); ++i)
            QVERIFY2(boxes.texts()[i].endsWith(said[i]), qPrintable(boxes.texts()[i]));
        QCOMPARE(captions, QStringList(said.size(), QString()));
        if (held)
            QCOMPARE(at_the_wait, working);
        if (other) {
            QCOMPARE(other->line(60000), std::string("box Processo efetuado !!!"));
            QCOMPARE(other->line(60000), std::string("done"));
            QCOMPARE(other->wait_exit(), 0);
        }
        QCOMPARE(caption->title(), QString());
    }

    void another_employees_held_payslip_is_never_waited_for_data()
    {
        QTest::addColumn<int>("provisional");
        QTest::addColumn<int>("permanent");
        QTest::addColumn<bool>("own_held");
        QTest::newRow("the next employee's first payslip held") << 50 << 70 << false;
        QTest::newRow("the same, the permanent code between the two") << 50 << 55 << false;
        QTest::newRow("the same, the permanent code below both") << 50 << 5 << false;
        QTest::newRow("an employee without payslips, the next one's first held") << 40 << 70 << false;
        QTest::newRow("the employee's own last payslip held too") << 50 << 70 << true;
    }
    // Another station holds the first payslip of the employee after the one confirmed (and,
    // in one case, the employee's own last payslip, which the run waits for). The run looks at
    // the record past the employee's payslips without locking it: it waits only for the
    // employee's own, holds only those while it waits, completes, and holds nothing of RECIBOS at
    // its end; the other station still holds its payslip and saves it.
    void another_employees_held_payslip_is_never_waited_for()
    {
        QFETCH(int, provisional);
        QFETCH(int, permanent);
        QFETCH(bool, own_held);
        zelta::testing::write_records(
            std::vector<Funcion>{employee(10, "ANA"), employee(40, "DORA"), employee(50, "BRUNO"), employee(60, "CARLA")});
        const auto emps = stored<Funcion>();
        auto recs = stored<Recibos>();
        const std::filesystem::path recibos = folders::data_file(Recibos::file_name());
        open();
        pick(provisional);
        field("Ed_CODIEFE")->SetNumeric(permanent);
        const std::string next_first =
            provisional == 40 ? Recibos::make_key(50, 20100101, 1) : Recibos::make_key(60, 20100101, 2);
        Holder next(Recibos::file_name(), next_first);
        QVERIFY(next.held());
        std::unique_ptr<Holder> own;
        if (own_held) {
            own = std::make_unique<Holder>(Recibos::file_name(), Recibos::make_key(50, 20100305, 4));
            QVERIFY(own->held());
        }
        int waits = 0;
        long locks_at_the_wait = -1;
        OnShow count(control<QWidget>(form_.get(), "Frm_Bloq"), [&] {
            if (++waits == 1 && own) {
                locks_at_the_wait = zelta::testing::record_locks_held(recibos);
                QVERIFY(own->release());
            } else {  // a wait for another employee's payslip: given up, so the test ends
                QTimer::singleShot(0, form_.get(), [this] { QTest::keyClick(form_.get(), Qt::Key_Escape); });
            }
        });
        long locks_at_the_end = -1;
        Boxes boxes;
        boxes.on_box = [&](const zelta::testing::Box&) { locks_at_the_end = zelta::testing::record_locks_held(recibos); };
        confirm();
        QCOMPARE(waits, own_held ? 1 : 0);
        if (own_held)  // the employee's two payslips before the one waited for, and the two holders'
            QCOMPARE(locks_at_the_wait, 4L);
        QCOMPARE(boxes.texts(), QStringList{"Processo efetuado !!!"});
        QCOMPARE(locks_at_the_end, 1L);  // the other station's
        const std::size_t at = Recibos::kRecReserved.offset + 50;
        QCOMPARE(next.save(at, "Z"), std::string("00"));
        recs.at(next_first).replace(at, 1, "Z");
        expect_moved(emps, recs, permanent, provisional);
    }

    void a_lower_permanent_code_is_never_waited_for_while_the_run_holds_the_employee_data()
    {
        QTest::addColumn<bool>("stopped_run");
        QTest::newRow("the copy a stopped run left below the employee") << true;
        QTest::newRow("a new copy below the employee") << false;
    }
    // Every walk of the employees goes by code and keeps what it waited for while it waits for
    // the next record: with the permanent code (5) below the employee's (50), a walk keeps the
    // copy while it waits for the employee. The run never holds the employee while it waits for
    // the copy: it takes the copy before the employee (a stopped run's copy; the run waits for
    // the employee, held by another station) or holds it from the moment it wrote it (the run
    // waits for a payslip). Another station that takes the two in code order, the copy at the
    // run's wait and then the employee, never finds the run waiting for it in turn.
    void a_lower_permanent_code_is_never_waited_for_while_the_run_holds_the_employee()
    {
        QFETCH(bool, stopped_run);
        const auto emps = stored<Funcion>();
        const auto recs = stored<Recibos>();
        open();
        pick(50);
        field("Ed_CODIEFE")->SetNumeric(5);
        if (stopped_run) {
            zelta::testing::WritesRefused refused(folders::data_file(Recibos::file_name()), "DELETE");
            QVERIFY(refused.ok());
            Boxes boxes;
            confirm();
            QCOMPARE(boxes.texts().size(), 2);
            QCOMPARE(zelta::testing::stored_employees().at(5).confirming_from(), 50);
        }
        auto first = stopped_run ? std::make_unique<Holder>("FUNCION.NVX", "000050")
                                 : std::make_unique<Holder>(Recibos::file_name(), Recibos::make_key(50, 20100305, 4));
        QVERIFY(first->held());
        std::unique_ptr<Holder> walk;
        bool walk_took_the_copy = false;
        bool circle = false;
        int waits = 0;
        OnShow count(control<QWidget>(form_.get(), "Frm_Bloq"), [&] {
            if (++waits == 1) {
                walk = std::make_unique<Holder>("FUNCION.NVX", "000005");
                walk_took_the_copy = walk->held();
                QVERIFY(first->release());
                return;
            }
            // The run waits again: for the copy the walk holds, while it holds the employee the
            // walk would take next.
            circle = walk->held() && !Holder("FUNCION.NVX", "000050").held();
            walk->release();
        });
        Boxes boxes;
        confirm();
        QVERIFY(!walk_took_the_copy);
        QVERIFY(!circle);
        QCOMPARE(waits, 1);
        QCOMPARE(boxes.texts(), QStringList{"Processo efetuado !!!"});
        expect_moved(emps, recs, 5);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--confirming-child") == 0)
        return confirming_child(argc > 2 && std::strcmp(argv[2], "cue") == 0);
    if (argc > 1 && std::strcmp(argv[1], "--posting-child") == 0) {
        // Another station's posting of BRUNO's 13th salary: "waiting" at each wait, then its boxes.
        std::printf("done %s\n", post_thirteenth_by_hand(true).join('|').trimmed().toUtf8().constData());
        std::fflush(stdout);
        return 0;
    }
    HireConfirmTests tests;
    return QTest::qExec(&tests, argc, argv);
}
#include "hireconfirm_tests.moc"
