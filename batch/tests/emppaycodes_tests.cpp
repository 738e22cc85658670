// 010500-EmpPayCodes: the pay-code check and description, the values copied into every slot of
// the code in every employee (dismissed ones too) with the exact FUNCION bytes after it, a held
// employee, and a run given up leaving every employee as it was.
#include "batch_test_data.h"
#include "boxes.h"
#include "data_root.h"
#include "forms.h"
#include "hands.h"
#include "held_at_the_end.h"
#include "station.h"

#include "zelta/batch_rules.h"
#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/form.h"
#include "zelta/ui/module_loader.h"
#include "zelta/llink.h"

#include <QEvent>
#include <QPushButton>
#include <QTest>

#include <map>
#include <memory>

using namespace zelta;
using namespace zelta::ui;
using zelta::testing::Boxes;
using zelta::testing::stored_employees;
using zelta::testing::control;
using zelta::testing::Holder;

namespace {

const char* kLib = "010500-EmpPayCodes.DLL";
const char* kForm = "010500-EmpPayCodes";
QString utf8(const char* s) { return QString::fromUtf8(s); }

Funcion employee(std::int64_t code, const char* name) { return zelta::testing::named_employee(code, name); }

// For code 40 the run has five slots to write: slot 2 in groups 1 to 4 of ANA, and slot 5 of
// kEveAdi of CARLA. BRUNO has none, so his record must come out byte for byte the same.
std::vector<Funcion> fixture()
{
    Funcion all_groups = employee(1, "ANA");
    for (int g = 1; g <= 4; ++g) {
        all_groups.set_slot_codieve(g, 1, 9);
        all_groups.set_slot_codieve(g, 2, 40);
        // The fixed value starts at 1, so a slot the run skipped can be told from one it wrote
        // with 54321.
        all_groups.set_slot_valfixo(g, 2, 1);
    }
    Funcion none = employee(2, "BRUNO");
    // 41 is the neighbour of the code under test: a slot must match exactly to be updated.
    none.set_slot_codieve(Funcion::kEveSal, 1, 41);
    Funcion dismissed = employee(3, "CARLA");
    dismissed.set_datdemi(1012010);
    dismissed.set_slot_codieve(Funcion::kEveAdi, 5, 40);
    return {all_groups, none, dismissed};
}

// Codes 40 and 150 are given a description here and 7 is not, which is what makes 7 an
// unregistered code in the checks. Only 40 is given values to copy, both different from what the
// fixture's slots hold.
EventosRec pay_codes()
{
    EventosRec t;
    t.set_desceve(40, "GRATIFICACAO");
    t.set_desceve(150, "ULTIMO");
    t.set_valfixo(40, 54321);
    t.set_perfixo(40, 1234);
    return t;
}

// Counts the times a widget is shown (each wait of a run shows its waiting frame anew).
class ShowCount : public QObject {
public:
    // Counting starts here, so build it before the run begins. Qt drops the filter when this
    // object is destroyed, which lets a test keep it as a local.
    explicit ShowCount(QWidget* w) { w->installEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            ++shown;
        // False passes the event on, so the watched widget still gets it.
        return false;
    }
};

// Another station's read with lock of employee `code`, given back at once: its status.
std::string lock_elsewhere(std::int64_t code)
{
    // A KeyedFile of its own, apart from the form's, is what makes this read count as another
    // station's although it runs in the same process.
    KeyedFile f(folders::data_file(Funcion::file_name()), Funcion::file_layout());
    f.open(OpenMode::InputOutput);
    // The name can stay empty: the record serves to carry the key to the read, which goes by key
    // 0.
    std::string rec = employee(code, "").bytes();
    // The tests expect "99" while the run holds the employee and "00" once it is free. The lock
    // goes with `f` on return.
    return f.read(rec, 0, Lock::Yes).str();
}

}  // namespace

// A test writes any data of its own before open(), then sets up its holders, hooks and Boxes
// before confirm(), because the waits and boxes happen inside that call.
class EmpPayCodesTests : public QObject {
    Q_OBJECT

    std::unique_ptr<zelta::testing::DataRoot> root_;
    // Declared after root_, so that the form is destroyed before the data folder it works on.
    std::unique_ptr<QDialog> form_;

    QDialog* open()
    {
        // The new form is opened before reset() deletes the old one, so on a second open() in one
        // test the two exist together for a moment.
        form_.reset(zelta::testing::open_form(kLib, kForm));
        return form_.get();
    }
    MaskedEdit* field(const char* name) { return control<MaskedEdit>(form_.get(), name); }
    // click() runs the button's handler directly: confirm() returns when the run has ended, its
    // waits included, and the files can be read back at once.
    void confirm() { control<QPushButton>(form_.get(), "Bt_Salvar")->click(); }

private slots:
    void init()
    {
        // The data root comes first, as the writers below put their files in it.
        root_ = std::make_unique<zelta::testing::DataRoot>();
        zelta::testing::write_settings();
        zelta::testing::write_pay_codes(pay_codes());
        zelta::testing::write_records(fixture());
    }
    void cleanup()
    {
        form_.reset();
        // The opener is global to the process; one left set would answer the lookup button of the
        // next test.
        set_module_opener(nullptr);
        root_.reset();
    }

    void refuses_codes_out_of_range_or_unregistered()
    {
        open();
        QCOMPARE(form_->windowTitle(), utf8("Atualização de Eventos nos Funcionários"));
        const auto before = stored_employees();
        struct Case {
            std::int64_t code;
            const char* description;
        };
        // 0, 151 and 999 fall outside 1 to 150 and leave the description blank. 7 is in range but
        // has no description, so the field says so; the box is the same for the four.
        const Case cases[] = {{0, ""}, {151, ""}, {999, ""}, {7, "Evento inexistente !!!"}};
        for (const Case& c : cases) {
            field("Ed_CODIEVE")->SetNumeric(c.code);
            // Blanked after the code is set, so the text compared below was put there by this
            // confirm() and not by an earlier case.
            field("Ds_DESCEVE")->SetText(QString());
            Boxes boxes;
            confirm();
            QCOMPARE(boxes.texts(), QStringList{utf8("Código inválido !!!")});
            QCOMPARE(boxes.shown[0].style, 48);
            QCOMPARE(field("Ds_DESCEVE")->text().trimmed(), QString(c.description));
        }
        const auto after = stored_employees();
        for (const auto& [code, e] : before)
            QCOMPARE(after.at(code).bytes(), e.bytes());
    }

    void copies_the_values_into_every_slot_of_the_code()
    {
        const auto before = stored_employees();
        open();
        field("Ed_CODIEVE")->SetNumeric(40);
        Boxes boxes;
        confirm();
        QCOMPARE(boxes.texts(), QStringList{utf8("Atualizações efetuadas !!!")});
        QCOMPARE(boxes.shown[0].style, 64);
        QCOMPARE(field("Ds_DESCEVE")->text().trimmed(), QString("GRATIFICACAO"));
        const auto after = stored_employees();
        Funcion one = before.at(1);
        // The expected record is built from the one read before the run. The 4 is one slot in each
        // of groups 1 to 4; comparing whole records then shows that code 9 in slot 1 and the rest
        // of the bytes did not change.
        QCOMPARE(update_pay_code_slots(one, 40, 54321, 1234), 4);
        QCOMPARE(after.at(1).bytes(), one.bytes());
        QCOMPARE(after.at(2).bytes(), before.at(2).bytes());
        QCOMPARE(after.at(3).slot_valfixo(Funcion::kEveAdi, 5), 54321);  // dismissed too
        QCOMPARE(after.at(3).slot_perfixo(Funcion::kEveAdi, 5), 1234);
    }

    void an_empty_employee_file_says_so()
    {
        // Replaces the three employees init() wrote.
        zelta::testing::create_empty<Funcion>();
        open();
        // A registered code, and the highest one in range: the code check passes and the run gets
        // as far as the employees.
        field("Ed_CODIEVE")->SetNumeric(150);
        Boxes boxes;
        confirm();
        QCOMPARE(boxes.texts(), QStringList{utf8("Funcionários inexistentes !!!")});
    }

    void a_lookup_closed_without_a_pick_clears_the_code()
    {
        open();
        field("Ed_CODIEVE")->SetNumeric(40);
        // Reports the lookup as opened but hands no code back, as when the operator closes it
        // without choosing.
        set_module_opener([](std::string_view, std::string_view, QWidget*) { return OpenResult::Opened; });
        control<QPushButton>(form_.get(), "Bt_Pesquisar")->click();
        QCOMPARE(field("Ed_CODIEVE")->GetNumeric(), 0);
        QCOMPARE(field("Ds_DESCEVE")->text().trimmed(), QString("Evento inexistente !!!"));
        set_module_opener([](std::string_view, std::string_view, QWidget*) {
            // A pick comes back through LLink's days code, which the form reads after the opener
            // returns.
            LLink::instance().set_days_code(150);
            return OpenResult::Opened;
        });
        control<QPushButton>(form_.get(), "Bt_Pesquisar")->click();
        QCOMPARE(field("Ed_CODIEVE")->GetNumeric(), 150);
        QCOMPARE(field("Ds_DESCEVE")->text().trimmed(), QString("ULTIMO"));
    }

    // What a run holds while it waits does not grow with what it changed: waiting for the last
    // employee of its walk, it holds none of the hundreds it updated before it, so another
    // station's save of the first lands at once. Then every employee is updated, that save kept.
    void a_run_waiting_at_its_last_employee_holds_none_of_the_others()
    {
        constexpr std::int64_t kCompany = 300;
        std::vector<Funcion> company;
        for (std::int64_t code = 1; code <= kCompany; ++code) {
            Funcion e = employee(code, "FULANO");
            // Everyone has the code, so the run has a record to update at each step of its walk.
            e.set_slot_codieve(Funcion::kEveSal, 1, 40);
            company.push_back(e);
        }
        zelta::testing::write_records(company);
        open();
        // The held record is the last of the walk, and the save made during the wait goes to the
        // first, in a field the run does not write. Both the save and the run's values must
        // therefore be in employee 1 at the end.
        zelta::testing::HeldAtTheEnd wait(control<QWidget>(form_.get(), "Frm_Bloq"), "FUNCION.NVX",
                                          zelta::testing::employee_key(kCompany), zelta::testing::employee_key(1),
                                          Funcion::kNocargo.offset, "CAIXA");
        QVERIFY(wait.held());
        field("Ed_CODIEVE")->SetNumeric(40);
        Boxes boxes;
        confirm();
        QVERIFY(wait.seen());
        // A run that kept its updated employees locked would show about 300 here.
        QVERIFY2(wait.locks() >= 1 && wait.locks() <= 2, qPrintable(QString::number(wait.locks())));
        QCOMPARE(wait.early_save(), std::string("00"));
        QCOMPARE(boxes.texts(), QStringList{utf8("Atualizações efetuadas !!!")});
        const auto after = stored_employees();
        QCOMPARE(after.size(), std::size_t(kCompany));
        for (const auto& [code, e] : after) {
            QCOMPARE(e.slot_valfixo(Funcion::kEveSal, 1), 54321);
            QCOMPARE(e.slot_perfixo(Funcion::kEveSal, 1), 1234);
        }
        QCOMPARE(after.at(1).nocargo().substr(0, 5), std::string("CAIXA"));
    }

    // A run that waits for two employees in turn keeps the first while it waits for the
    // second, though its walk only looks at the first (it does not hold the code) and reads it
    // without lock: the first is never waited for twice, however often other stations take it.
    void a_run_keeps_an_employee_it_waited_for_while_it_waits_for_the_next()
    {
        const auto before = stored_employees();
        open();
        auto first_holder = std::make_unique<Holder>("FUNCION.NVX", "000002");  // BRUNO: no code 40
        Holder second_holder("FUNCION.NVX", "000003");
        QVERIFY(first_holder->held() && second_holder.held());
        QWidget* frame = control<QWidget>(form_.get(), "Frm_Bloq");
        ShowCount waits(frame);
        zelta::testing::WhenShown first(frame, [&] { first_holder->release(); });
        std::string first_then;
        // The second wait is told from the first by the count: two showings, with the frame still
        // up.
        zelta::testing::When second([&] { return waits.shown == 2 && frame->isVisible(); },
                                    [&] {
                                        // Tried before the second holder lets go: after that the
                                        // run can finish and give BRUNO back, and the answer would
                                        // prove nothing.
                                        first_then = lock_elsewhere(2);
                                        second_holder.release();
                                    });
        field("Ed_CODIEVE")->SetNumeric(40);
        Boxes boxes;
        confirm();
        QVERIFY(first.seen());
        QVERIFY(second.seen());
        QCOMPARE(first_then, std::string("99"));
        // One wait for each holder; a third would mean the run had gone back to wait for BRUNO
        // again.
        QCOMPARE(waits.shown, 2);
        QCOMPARE(boxes.texts(), QStringList{utf8("Atualizações efetuadas !!!")});
        QCOMPARE(lock_elsewhere(2), std::string("00"));  // given back once the run is done
        const auto after = stored_employees();
        QCOMPARE(after.at(2).bytes(), before.at(2).bytes());
        QCOMPARE(after.at(1).slot_valfixo(Funcion::kEveSal, 2), 54321);
        QCOMPARE(after.at(3).slot_valfixo(Funcion::kEveAdi, 5), 54321);
    }

    void a_held_employee_is_waited_for_and_esc_gives_everything_back()
    {
        {
            open();
            auto holder = std::make_unique<Holder>("FUNCION.NVX", "000003");
            zelta::testing::WhenShown wait(control<QWidget>(form_.get(), "Frm_Bloq"), [&] { holder->release(); });
            field("Ed_CODIEVE")->SetNumeric(40);
            Boxes boxes;
            confirm();
            QVERIFY(wait.seen());
            QCOMPARE(stored_employees().at(3).slot_valfixo(Funcion::kEveAdi, 5), 54321);
        }
        // The first half left 54321 in the slots. Starting again from the fixture makes an undone
        // run differ from a finished one.
        zelta::testing::write_records(fixture());
        const auto before = stored_employees();
        open();
        Holder holder("FUNCION.NVX", "000003");
        // CARLA is last in code order, so ANA's four slots come earlier in the walk; the
        // comparison at the end requires them to be as before.
        zelta::testing::WhenShown wait(control<QWidget>(form_.get(), "Frm_Bloq"),
                                       [&] { QTest::keyClick(form_.get(), Qt::Key_Escape); });
        field("Ed_CODIEVE")->SetNumeric(40);
        Boxes boxes;
        confirm();
        QVERIFY(wait.seen());
        QVERIFY(form_->isVisible());  // Esc gave up the wait, not the form
        // Giving up is silent: neither the success box nor an error.
        QVERIFY(boxes.shown.empty());
        holder.release();
        const auto after = stored_employees();
        for (const auto& [code, e] : before)
            QCOMPARE(after.at(code).bytes(), e.bytes());
    }
};

// The tests drive widgets, so the main made here has to create a QApplication. The .moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(EmpPayCodesTests)
#include "emppaycodes_tests.moc"
