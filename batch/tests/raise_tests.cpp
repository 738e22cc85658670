// 010700-SalaryRaise: the checks and their messages, the raise over a selection with the exact
// FUNCION bytes after it, a second station holding an employee, and the all-or-nothing run.
#include "batch_test_data.h"
#include "boxes.h"
#include "data_root.h"
#include "forms.h"
#include "hands.h"
#include "held_at_the_end.h"
#include "child_process.h"
#include "server_home.h"
#include "station.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/form.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

using namespace zelta;
using namespace zelta::ui;
using zelta::testing::Boxes;
using zelta::testing::stored_employees;
using zelta::testing::control;
using zelta::testing::Holder;

namespace {

// The test data below is built from a few rules: amounts are in centavos, percentages in
// hundredths of a percent (1055 is 10,55 %), and dates are numbers read as day, month, year, so
// 1012009 is 1 January 2009.
const char* kLib = "010700-SalaryRaise.DLL";
const char* kForm = "010700-SalaryRaise";
QString utf8(const char* s) { return QString::fromUtf8(s); }

// The admission date is the same for all of them, so a test that leaves the date range empty picks
// employees by code and by dismissal alone. Both amounts go in separately, which lets a test tell
// a raise of one from a raise of the other.
Funcion employee(std::int64_t code, const char* name, Centavos salary, Centavos grt)
{
    Funcion e = zelta::testing::named_employee(code, name);
    e.set_valosal(salary);
    e.set_valogrt(grt);
    e.set_datadmi(1012009);
    return e;
}

// Codes 1 to 5 are active employees whose amounts probe the rounding, with 3 at zero. Codes 6 and
// 7 are records that a run must pass over. Tests refer to these by code and to their amounts by
// number, so a change here moves the expected values further down.
std::vector<Funcion> fixture()
{
    std::vector<Funcion> v{
        employee(1, "ANA", 123456, 123456),     // 5,00 %: 1.296,00
        employee(2, "BRUNO", 100000, 100000),   // 10,55 %: 1.105,00
        employee(3, "CARLA", 0, 0),
        employee(4, "DANIEL", 4545, 4545),
        employee(5, "EVA", 123449, 123449),
    };
    // The salary of 1.000,00 would visibly become 1.100,00 under a 10 % raise, so an unchanged
    // record proves that the dismissal date kept the run away.
    Funcion dismissed = employee(6, "FABIO", 100000, 100000);
    dismissed.set_datdemi(1022010);
    v.push_back(dismissed);
    Funcion reservation;  // a code taken, no employee yet
    reservation.set_codifun(7);
    reservation.set_codifun_alt(7);
    reservation.set_valosal(100000);
    v.push_back(reservation);
    return v;
}

// The killed station: raises every employee on the caller's data root and says "waiting" once
// the run waits at a held employee, the earlier ones already raised inside the run.
int killed_run_child()
{
    Boxes boxes;
    std::unique_ptr<QDialog> f(zelta::testing::open_form(kLib, kForm));
    control<MaskedEdit>(f.get(), "Ed_REAJ")->SetNumeric(1000);
    control<QCheckBox>(f.get(), "Chk_SAL")->setChecked(true);
    QTimer poll;
    // The click below does not return while the run waits, so only a timer served by the event
    // loop during that wait can notice the panel.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (control<QWidget>(f.get(), "Frm_LIB")->isVisible()) {
            std::printf("waiting\n");
            // Output to a pipe is buffered in full, so without the flush the parent would go on
            // waiting for a line that is still inside this process.
            std::fflush(stdout);
            poll.stop();
        }
    });
    poll.start(20);
    // The timer has to be running before this click, because the run starts inside it. In the test
    // the process is killed here, while the run still waits.
    control<QPushButton>(f.get(), "Bt_Salvar")->click();
    return 0;
}

}  // namespace

// Each test works on its own data root holding the fixture, with at most one form open at a time.
// The usual course is to snapshot the stored records, open the form, fill it, confirm, and compare
// what is stored afterwards. Waits are scripted beforehand, since confirming blocks until the run
// has ended.
class RaiseTests : public QObject {
    Q_OBJECT

    std::unique_ptr<zelta::testing::DataRoot> root_;
    // Declared after the data root, so it is destroyed first even without cleanup(), and the form
    // does not outlive the data it works on.
    std::unique_ptr<QDialog> form_;

    // The new form is built before the previous one is deleted, so a test that calls this in a
    // loop has both alive for a moment. Pointers to controls of the earlier form are dead after
    // the call.
    QDialog* open()
    {
        form_.reset(zelta::testing::open_form(kLib, kForm));
        return form_.get();
    }
    MaskedEdit* field(const char* name) { return control<MaskedEdit>(form_.get(), name); }
    // The click runs the whole raise synchronously, including any wait for another station.
    // Results can therefore be read on the next line, but whatever should happen during a wait
    // must be set up before this call.
    void confirm() { control<QPushButton>(form_.get(), "Bt_Salvar")->click(); }
    // Only the percentage and the two ticks are set here; the code and date ranges keep what the
    // test put in them, or their initial state. A percent of 500 means 5 %, and 9 means 0,09 %.
    void set_run(std::int64_t percent, bool salary, bool grt)
    {
        field("Ed_REAJ")->SetNumeric(percent);
        control<QCheckBox>(form_.get(), "Chk_SAL")->setChecked(salary);
        control<QCheckBox>(form_.get(), "Chk_GRT")->setChecked(grt);
    }

private slots:
    // The order matters: the data root comes first, because the settings and the fixture are
    // written into it. Tests that need other employees write their own records over these.
    void init()
    {
        root_ = std::make_unique<zelta::testing::DataRoot>();
        zelta::testing::write_settings();
        zelta::testing::write_records(fixture());
    }
    // The form goes before the data root, so nothing of it is left working on data that is being
    // removed.
    void cleanup()
    {
        form_.reset();
        root_.reset();
    }

    void opens_with_the_panel_lists_on_todos()
    {
        Boxes boxes;
        QDialog* f = open();
        QCOMPARE(f->windowTitle(), utf8("Reajuste Salarial"));
        for (const char* name : {"Cb_DEPARTA", "Cb_CODIBCO", "Cb_SITUACA"}) {
            QCOMPARE(control<ComboBox>(f, name)->ListCount(), 21);
            QCOMPARE(control<ComboBox>(f, name)->ListIndex(), 1);
            QCOMPARE(control<ComboBox>(f, name)->currentText(), QString("Todos"));
        }
        QVERIFY(!control<QWidget>(f, "Frm_LIB")->isVisible());
        QVERIFY(boxes.shown.empty());
    }

    // The boxes are collected from before the form opens, since the message comes while it is
    // opening and not from the confirm button. Its style is 16, as with the other errors here,
    // while refused input shows 48.
    void a_missing_employee_file_closes_the_form()
    {
        zelta::testing::remove_file(folders::data_file(Funcion::file_name()));
        Boxes boxes;
        open();
        QCOMPARE(boxes.texts(), QStringList{"Arquivo FUNCION Inexistente !!!"});
        QCOMPARE(boxes.shown[0].style, 16);
    }

    void the_checks_refuse_in_their_order_and_change_nothing()
    {
        struct Case {
            std::int64_t codini, codfin, admini, admfin, percent;
            bool sal, grt;
            const char* message;
            const char* focus;
        };
        // The first row breaks several rules at once and still expects the code message, which
        // fixes that check as the first. The second and third rows give a start without an end,
        // and the fourth has 10 May 2009 before 1 May 2009. The later rows are valid up to the one
        // check they name.
        const Case cases[] = {
            {7, 3, 0, 0, 0, false, false, "Código inválido !!!", "Ed_CODINI"},
            {7, 0, 0, 0, 500, true, false, "Código inválido !!!", "Ed_CODINI"},
            {0, 0, 1022009, 0, 500, true, false, "Data inválida !!!", "Ed_ADMINI"},
            {0, 0, 10052009, 1052009, 500, true, false, "Data inválida !!!", "Ed_ADMINI"},
            {0, 0, 0, 0, 0, true, false, "Percentual de reajuste inválido !!!", "Ed_REAJ"},
            {0, 0, 0, 0, 500, false, false, "Valor para reajuste não selecionado !!!", "Chk_SAL"},
        };
        const auto before = stored_employees();
        open();
        // Qt reports a focus widget only for the active window, so without this the focus
        // comparison below could see an empty name.
        form_->activateWindow();
        for (const Case& c : cases) {
            field("Ed_CODINI")->SetNumeric(c.codini);
            // The last code must be set after the first one, because entering the first fills the
            // last with the same code. In the other order the row with 7 and 0 would become 7 to
            // 7, a valid range.
            field("Ed_CODFIN")->SetNumeric(c.codfin);
            field("Ed_ADMINI")->SetNumeric(c.admini);
            field("Ed_ADMFIN")->SetNumeric(c.admfin);
            set_run(c.percent, c.sal, c.grt);
            // A fresh collector per case means that exactly one message is expected each time,
            // without those of the earlier cases.
            Boxes boxes;
            confirm();
            QCOMPARE(boxes.texts(), QStringList{utf8(c.message)});
            QCOMPARE(boxes.shown[0].style, 48);
            QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
                     QString(c.focus));
        }
        // One comparison after all the cases is enough: a write made by any of them would still
        // show in the bytes.
        const auto after = stored_employees();
        for (const auto& [code, e] : before)
            QCOMPARE(after.at(code).bytes(), e.bytes());
    }

    void raises_by_the_truncated_factor_to_whole_reais()
    {
        struct Case {
            std::int64_t code, percent;
            Centavos after;
        };
        // The factor keeps three decimals: 10,55 % gives 1,105, and 0,09 % gives 1,000, so
        // 1.234,49 becomes 1.234,00 where the full factor would give more than 1.235. Employee 4
        // shows that the product is not simply cut to whole reais: 45,45 * 1,1 = 49,995 must end
        // as 50,00.
        const Case cases[] = {{1, 500, 129600}, {2, 1055, 110500}, {3, 500, 0}, {4, 1000, 5000}, {5, 9, 123400}};
        for (const Case& c : cases) {
            // Read again in each turn, because the earlier turns have already raised other
            // employees and those new amounts are now the ones to be kept.
            const auto before = stored_employees();
            open();
            field("Ed_CODINI")->SetNumeric(c.code);  // the last code follows
            QCOMPARE(field("Ed_CODFIN")->GetNumeric(), c.code);
            set_run(c.percent, true, true);
            Boxes boxes;
            confirm();
            QCOMPARE(boxes.texts(), QStringList{utf8("Reajustes já efetuados !!!")});
            const auto after = stored_employees();
            // The expectation is the old record with just the two amounts replaced, so comparing
            // bytes also catches a run that disturbs any other field.
            Funcion expected = before.at(c.code);
            expected.set_valosal(c.after);
            expected.set_valogrt(c.after);
            QCOMPARE(after.at(c.code).bytes(), expected.bytes());
            for (const auto& [code, e] : before)
                if (code != c.code)
                    QCOMPARE(after.at(code).bytes(), e.bytes());
        }
    }

    // The same form confirms twice without being filled again, and the second run starts from the
    // stored result of the first: 100000 becomes 110000 and then 121000. The unticked salary stays
    // at 100000 through both.
    void only_the_ticked_amount_is_raised_and_runs_compound()
    {
        open();
        field("Ed_CODINI")->SetNumeric(2);
        set_run(1000, false, true);
        Boxes boxes;
        confirm();
        confirm();
        QCOMPARE(stored_employees().at(2).valogrt(), 121000);
        QCOMPARE(stored_employees().at(2).valosal(), 100000);
    }

    // Real clicks and keystrokes are used instead of SetNumeric, because the case depends on how
    // the field treats typing over digits it was filled with. If the old 000001 survived in part,
    // the range would be wrong and some of the twenty would keep 100000.
    void the_last_code_clicked_and_typed_over_reaches_every_employee()
    {
        std::vector<Funcion> twenty;
        for (std::int64_t code = 1; code <= 20; ++code)
            twenty.push_back(employee(code, "FULANO", 100000, 100000));
        zelta::testing::write_records(twenty);
        open();
        // The first code typed fills the last one with six digits; the clerk clicks into it and
        // types the last code over them.
        zelta::testing::click(field("Ed_CODINI"));
        zelta::testing::type_text(field("Ed_CODINI"), "1");
        QCOMPARE(field("Ed_CODFIN")->text(), QString("000001"));
        zelta::testing::click(field("Ed_CODFIN"));
        zelta::testing::type_text(field("Ed_CODFIN"), "20");
        QCOMPARE(field("Ed_CODFIN")->GetNumeric(), 20);
        set_run(1000, true, false);
        Boxes boxes;
        zelta::testing::click(control<QPushButton>(form_.get(), "Bt_Salvar"));
        QCOMPARE(boxes.texts(), QStringList{utf8("Reajustes já efetuados !!!")});
        for (const auto& [code, e] : stored_employees())
            QCOMPARE(e.valosal(), 110000);
    }

    // No codes are entered, so the range does not exclude 6 and 7; only their own state can.
    // Employee 1 is checked as well, which rules out passing because the run did nothing.
    void dismissed_employees_and_reservations_are_not_touched()
    {
        const auto before = stored_employees();
        open();
        set_run(1000, true, true);
        Boxes boxes;
        confirm();
        QCOMPARE(boxes.texts(), QStringList{utf8("Reajustes já efetuados !!!")});
        const auto after = stored_employees();
        QCOMPARE(after.at(6).bytes(), before.at(6).bytes());
        QCOMPARE(after.at(7).bytes(), before.at(7).bytes());
        QCOMPARE(after.at(1).valosal(), 135800);  // 1.234,56 * 1,1 = 1.358,016
    }

    // Code 500 also fills the last code, and the fixture ends at 7, so no record matches. The run
    // must say so instead of reporting success, and leave the title of Frm_Dsp empty.
    void an_empty_selection_says_so()
    {
        open();
        field("Ed_CODINI")->SetNumeric(500);
        set_run(500, true, false);
        Boxes boxes;
        confirm();
        QCOMPARE(boxes.texts(), QStringList{"Registros inexistentes !!!"});
        QCOMPARE(boxes.shown[0].style, 48);
        QCOMPARE(control<Frame>(form_.get(), "Frm_Dsp")->title(), QString());
    }

    void an_amount_that_would_not_fit_refuses_the_whole_run()
    {
        // 99.999,99 raised by 5 % comes to about 105.000,00, one digit more than the stored amount
        // has. The code 9 puts this employee behind the others, so the run meets the problem after
        // raising them and has to take those raises back. The message must name the employee as
        // 000009.
        Funcion big = employee(9, "GUSTAVO", 9999999, 0);
        auto all = fixture();
        all.push_back(big);
        zelta::testing::write_records(all);
        const auto before = stored_employees();
        open();
        set_run(500, true, false);
        Boxes boxes;
        confirm();
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QVERIFY(boxes.last_text().contains("000009"));
        QCOMPARE(boxes.shown[0].style, 16);
        const auto after = stored_employees();
        for (const auto& [code, e] : before)  // employees 1..5 came first: none of them landed
            QCOMPARE(after.at(code).bytes(), e.bytes());
    }

    // A commit the server refuses (a check of another program's that runs at the commit) lands
    // nothing, and the run says so as the write error it is, never "done" nor nothing.
    void a_refused_commit_lands_nothing_and_says_so()
    {
        // The refusal is produced with a database trigger, so the test can run only when the data
        // lives on the server.
        if (!zelta::testing::data_on_server())
            QSKIP("the local files refuse a commit only on a failing disk");
        const char* schema = std::getenv("ZELTA_DATABASE_SCHEMA");
        QVERIFY(schema != nullptr);
        const std::string function = std::string("\"") + schema + "\".refuse_at_commit";
        // A constraint trigger that is initially deferred fires at COMMIT and not at the UPDATE.
        // Each rewrite of the run therefore succeeds, and the failure arrives at the last moment,
        // when the run might already believe it is done.
        zelta::testing::server_value(
            "CREATE FUNCTION " + function + "() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION "
            "'refused at commit'; END$$; CREATE CONSTRAINT TRIGGER refuse_at_commit AFTER UPDATE ON " +
            zelta::testing::server_table(folders::data_file(Funcion::file_name())) +
            " DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION " + function + "()");
        // This proves that the trigger sits on the very table the form will write. Otherwise a
        // failure further down could not be told apart from a trigger that was never in place.
        QCOMPARE(zelta::testing::server_value("SELECT count(*) FROM pg_trigger WHERE tgname = 'refuse_at_commit' AND "
                                              "tgrelid = '" +
                                              zelta::testing::server_table(folders::data_file(Funcion::file_name())) +
                                              "'::regclass"),
                 std::string("1"));
        const auto before = stored_employees();
        open();
        set_run(1000, true, true);
        Boxes boxes;
        confirm();
        QCOMPARE(boxes.texts(), QStringList{utf8("Erro gravação FUNCION.NVX ! Erro: 30")});
        QCOMPARE(boxes.shown[0].style, 16);
        const auto after = stored_employees();
        for (const auto& [code, e] : before)
            QCOMPARE(after.at(code).bytes(), e.bytes());
    }

    void a_held_employee_is_waited_for_then_raised()
    {
        open();
        auto holder = std::make_unique<Holder>("FUNCION.NVX", "000003");
        QVERIFY(holder->held());
        // The callback runs while confirm() is still blocked, which is the only time the holder
        // can let go. Without it the run would keep waiting at employee 3.
        zelta::testing::WhenShown wait(control<QWidget>(form_.get(), "Frm_LIB"), [&] { holder->release(); });
        set_run(1000, true, false);
        Boxes boxes;
        confirm();
        QVERIFY(wait.seen());
        QVERIFY(!control<QWidget>(form_.get(), "Frm_LIB")->isVisible());
        QCOMPARE(boxes.texts(), QStringList{utf8("Reajustes já efetuados !!!")});
        // Employee 3 earns zero, so its own amount cannot show a raise. Employee 4 comes after it
        // in the walk and proves that the run went on; employee 1 comes before it and proves that
        // the earlier work was kept.
        QCOMPARE(stored_employees().at(4).valosal(), 5000);
        QCOMPARE(stored_employees().at(1).valosal(), 135800);
    }

    // The run waits for a held employee outside its scope: meanwhile the holder's Salvar and
    // another station's change of an employee the run has not reached land at once, while the
    // employees the run has already passed stay its own. Then the run goes on over the saved
    // records, or Esc leaves nothing of it and nothing held.
    void a_held_employee_is_waited_for_outside_the_scope_data()
    {
        QTest::addColumn<bool>("released");
        QTest::newRow("the holder saves and lets go") << true;
        QTest::newRow("Esc gives up") << false;
    }
    void a_held_employee_is_waited_for_outside_the_scope()
    {
        QFETCH(bool, released);
        const auto before = stored_employees();
        open();
        // Holding code 2 splits the walk: employee 1 has been raised when the wait begins, and
        // employee 5 has not been reached. The callback then writes to one record on either side
        // of the wait and to the held one.
        Holder holder("FUNCION.NVX", "000002");
        QVERIFY(holder.held());
        // The other stations change the post and not an amount, so their writes and the raise can
        // both be recognised in the same record afterwards.
        const std::size_t cargo = Funcion::kNocargo.offset;
        // The outcomes are stored and checked after confirm(), because a failing check inside the
        // callback would leave only the callback and the test would carry on.
        std::string saved, other, passed;
        bool waiting = false;
        zelta::testing::WhenShown wait(control<QWidget>(form_.get(), "Frm_LIB"), [&] {
            saved = holder.save(cargo, "GERENTE");
            other = zelta::testing::change_elsewhere("FUNCION.NVX", cargo, "CAIXA", "000005");
            passed = zelta::testing::change_elsewhere("FUNCION.NVX", cargo, "CAIXA", "000001");
            waiting = control<QWidget>(form_.get(), "Frm_LIB")->isVisible();
            if (released)
                holder.release();  // already let go by its save, unless that was refused
            else
                QTest::keyClick(form_.get(), Qt::Key_Escape);
        });
        set_run(1000, true, false);
        Boxes boxes;
        confirm();
        QVERIFY(wait.seen());
        QVERIFY(waiting);
        QCOMPARE(saved, std::string("00"));
        QCOMPARE(other, std::string("00"));
        QCOMPARE(passed, std::string("00"));  // raised in the first round, and given back with its change
        const auto after = stored_employees();
        QCOMPARE(after.at(2).nocargo().substr(0, 7), std::string("GERENTE"));
        QCOMPARE(after.at(5).nocargo().substr(0, 5), std::string("CAIXA"));
        if (released) {
            QCOMPARE(boxes.texts(), QStringList{utf8("Reajustes já efetuados !!!")});
            // Employee 1 was given back during the wait and changed by another station, so the run
            // has to raise it again from the saved record. 135800 shows exactly one raise in the
            // end, neither none nor two.
            QCOMPARE(after.at(1).valosal(), 135800);
            QCOMPARE(after.at(2).valosal(), 110000);
            QCOMPARE(after.at(5).valosal(), 135800);
        } else {
            QVERIFY(boxes.shown.empty());
            // Only the salary is compared here, since the posts of employees 1, 2 and 5 were
            // changed by the other stations and must stay changed.
            for (const auto& [code, e] : before)
                QCOMPARE(after.at(code).valosal(), e.valosal());
        }
        // The run holds nothing once it has ended.
        QCOMPARE(zelta::testing::change_elsewhere("FUNCION.NVX", cargo, "CAIXA", "000001"), std::string("00"));
    }

    // What a run holds while it waits does not grow with the company: waiting for the last
    // employee of its walk, it holds none of the hundreds it raised before it, so another
    // station's save of the first lands at once. Then every employee is raised, that save kept.
    void a_run_waiting_at_its_last_employee_holds_none_of_the_others()
    {
        constexpr std::int64_t kCompany = 300;
        std::vector<Funcion> company;
        for (std::int64_t code = 1; code <= kCompany; ++code)
            company.push_back(employee(code, "FULANO", 100000, 100000));
        zelta::testing::write_records(company);
        open();
        // This holds employee 300, the last in the walk, and while the run waits there it saves a
        // post into employee 1. Both outcomes are kept for the checks after the run.
        zelta::testing::HeldAtTheEnd wait(control<QWidget>(form_.get(), "Frm_LIB"), "FUNCION.NVX",
                                          zelta::testing::employee_key(kCompany), zelta::testing::employee_key(1),
                                          Funcion::kNocargo.offset, "CAIXA");
        QVERIFY(wait.held());
        set_run(1000, true, false);
        Boxes boxes;
        confirm();
        QVERIFY(wait.seen());
        // The limit is a small constant although 299 employees come before the held one, so a run
        // that kept a lock on each of them would fail here.
        QVERIFY2(wait.locks() >= 1 && wait.locks() <= 2, qPrintable(QString::number(wait.locks())));
        QCOMPARE(wait.early_save(), std::string("00"));
        QCOMPARE(boxes.texts(), QStringList{utf8("Reajustes já efetuados !!!")});
        const auto after = stored_employees();
        QCOMPARE(after.size(), std::size_t(kCompany));
        // 110000 also rules out a second raise: an employee given back and then raised twice would
        // stand at 121000.
        for (const auto& [code, e] : after)
            QCOMPARE(e.valosal(), 110000);
        QCOMPARE(after.at(1).nocargo().substr(0, 5), std::string("CAIXA"));
    }

    void a_killed_run_leaves_every_amount_as_it_was()
    {
        const auto before = stored_employees();
        Holder holder("FUNCION.NVX", "000003");
        QVERIFY(holder.held());
        // The station is this same program started with a switch that main() handles, so a real
        // second process can be killed without ending the tests.
        zelta::testing::ChildProcess station(
            {QCoreApplication::applicationFilePath().toStdString(), "--killed-run-child"});
        QCOMPARE(station.line(), std::string("waiting"));  // employees 1 and 2 raised in the run
        // The kill must come before the holder lets go. In the other order the child could get
        // employee 3, finish its run and store the raises.
        station.kill9();
        holder.release();
        const auto after = stored_employees();
        for (const auto& [code, e] : before)
            QCOMPARE(after.at(code).bytes(), e.bytes());
    }

    void a_run_waits_for_another_stations_scope_data()
    {
        QTest::addColumn<bool>("released");
        QTest::newRow("the scope ends") << true;
        QTest::newRow("Esc gives up") << false;
    }
    void a_run_waits_for_another_stations_scope()
    {
        QFETCH(bool, released);
        const auto before = stored_employees();
        open();
        // Here the other station holds a whole transaction scope on the file and no single
        // employee, so the run is kept waiting by the scope itself. The same panel must appear,
        // and the same two ways out must work.
        auto scope = std::make_unique<Holder>(Holder::Scope{}, "FUNCION.NVX");
        QVERIFY(scope->held());
        zelta::testing::WhenShown wait(control<QWidget>(form_.get(), "Frm_LIB"), [&] {
            if (released)
                QVERIFY(scope->release());
            else
                QTest::keyClick(form_.get(), Qt::Key_Escape);
        });
        set_run(1000, true, false);
        Boxes boxes;
        confirm();
        QVERIFY(wait.seen());
        QVERIFY(!control<QWidget>(form_.get(), "Frm_LIB")->isVisible());
        if (released) {
            QCOMPARE(boxes.texts(), QStringList{utf8("Reajustes já efetuados !!!")});
            QCOMPARE(stored_employees().at(1).valosal(), 135800);
            return;
        }
        QVERIFY(boxes.shown.empty());
        // After Esc the other station still has its scope, because the callback left it alone. It
        // is ended before the records are read back for the comparison.
        QVERIFY(scope->release());
        const auto after = stored_employees();
        for (const auto& [code, e] : before)
            QCOMPARE(after.at(code).bytes(), e.bytes());
    }

    void esc_at_a_held_employee_leaves_every_amount_as_it_was()
    {
        const auto before = stored_employees();
        open();
        Holder holder("FUNCION.NVX", "000003");
        QVERIFY(holder.held());
        // The key goes to the form and not to the panel. Esc normally closes a dialog, so the form
        // has to use it up for the wait.
        zelta::testing::WhenShown wait(control<QWidget>(form_.get(), "Frm_LIB"),
                                       [&] { QTest::keyClick(form_.get(), Qt::Key_Escape); });
        set_run(1000, true, false);
        Boxes boxes;
        confirm();
        QVERIFY(wait.seen());
        QVERIFY(form_->isVisible());  // Esc gave up the wait, not the form
        QVERIFY(boxes.shown.empty());
        holder.release();
        const auto after = stored_employees();
        for (const auto& [code, e] : before)
            QCOMPARE(after.at(code).bytes(), e.bytes());
    }
};

int main(int argc, char** argv)
{
    // The switch is handled before the test runner sees the arguments, since the runner would not
    // know it. The child needs its own QApplication, because it opens the real form.
    if (argc > 1 && std::strcmp(argv[1], "--killed-run-child") == 0) {
        QApplication app(argc, argv);
        return killed_run_child();
    }
    QApplication app(argc, argv);
    RaiseTests tests;
    return QTest::qExec(&tests, argc, argv);
}
#include "raise_tests.moc"
