// 010600-AutoPayCodes: the pay-code check, insertion and removal in one group of the selected
// employees with the exact FUNCION bytes after them, the full group, a held employee, a declined
// pay-code read, and a run given up leaving every employee as it was.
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

#include <QPushButton>
#include <QRadioButton>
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

const char* kLib = "010600-AutoPayCodes.DLL";
const char* kForm = "010600-AutoPayCodes";
QString utf8(const char* s) { return QString::fromUtf8(s); }

// Puts the given codes in the salary group from slot 1 on, each with its own number as fixed
// value. With {10, 40, 20}, slot 2 holds code 40 worth 40, so a removal that moved a code without
// its value would show in the bytes.
Funcion employee(std::int64_t code, const char* name, std::initializer_list<int> salary_codes)
{
    Funcion e = zelta::testing::named_employee(code, name);
    int i = 0;
    for (int c : salary_codes) {
        ++i;
        e.set_slot_codieve(Funcion::kEveSal, i, c);
        e.set_slot_valfixo(Funcion::kEveSal, i, c);
    }
    e.set_slot_codieve(Funcion::kEveAdi, 1, 40);  // another group holds the code too
    return e;
}

// One employee for each case: 1 has code 40 between two others, 2 lacks it, 3 has nothing else in
// the salary group, 4 has no empty slot there, and 5 is dismissed and expected to stay as stored.
std::vector<Funcion> fixture()
{
    std::vector<int> full;
    Funcion f = employee(4, "DANIEL", {});
    // Codes 101 to 120 fill the group's twenty slots without using 10 or 40, so inserting either
    // one finds the group full and not the code already present.
    for (int i = 1; i <= 20; ++i)
        f.set_slot_codieve(Funcion::kEveSal, i, 100 + i);
    Funcion dismissed = employee(5, "EVA", {10});
    dismissed.set_datdemi(1012010);
    return {employee(1, "ANA", {10, 40, 20}), employee(2, "BRUNO", {10}), employee(3, "CARLA", {40}), f, dismissed};
}

// Only the listed codes get a description. Code 40 also gets a value and a percentage that differ
// from what employee() stores, so a slot filled from this table can be told from one made by the
// fixture.
EventosRec pay_codes()
{
    EventosRec t;
    for (int c : {5, 6, 10, 20, 40, 121})
        t.set_desceve(c, "EVENTO");
    t.set_valfixo(40, 12345);
    t.set_perfixo(40, 250);
    return t;
}

}  // namespace

class AutoPayCodesTests : public QObject {
    Q_OBJECT

    std::unique_ptr<zelta::testing::DataRoot> root_;
    std::unique_ptr<QDialog> form_;

    QDialog* open()
    {
        // The new form is opened before reset() destroys the old one, so a second open() in the
        // same test has both alive for a moment.
        form_.reset(zelta::testing::open_form(kLib, kForm));
        return form_.get();
    }
    MaskedEdit* field(const char* name) { return control<MaskedEdit>(form_.get(), name); }
    // click() returns only when the run is over, waits included. Whatever must happen during a
    // wait has to be set up before this call.
    void confirm() { control<QPushButton>(form_.get(), "Bt_Salvar")->click(); }
    // `type_item` is the position in the type list, counted from 0: 1 is the EVE-ADI group and 2
    // is EVE-SAL.
    void set_run(int code, int type_item, bool insert)
    {
        field("Ed_CODIEVE")->SetNumeric(code);
        control<ComboBox>(form_.get(), "Cb_TIPOREC")->SetListIndex(type_item);
        control<QRadioButton>(form_.get(), insert ? "Rbt_INS" : "Rbt_ELI")->setChecked(true);
    }

private slots:
    // The files are written before any test opens the form, because the form reads the pay codes
    // while opening.
    void init()
    {
        root_ = std::make_unique<zelta::testing::DataRoot>();
        zelta::testing::write_settings();
        zelta::testing::write_pay_codes(pay_codes());
        zelta::testing::write_records(fixture());
    }
    // The form goes first, so that it does not outlive the data root its files are in.
    void cleanup()
    {
        form_.reset();
        root_.reset();
    }

    void opens_with_the_types_and_insert_chosen()
    {
        Boxes boxes;
        QDialog* f = open();
        QCOMPARE(f->windowTitle(), utf8("Eventos Automáticos"));
        auto* types = control<ComboBox>(f, "Cb_TIPOREC");
        QCOMPARE(types->ListCount(), 4);
        QCOMPARE(types->ListIndex(), 1);
        QCOMPARE(types->itemText(3), utf8("13º Salário"));
        QVERIFY(control<QRadioButton>(f, "Rbt_INS")->isChecked());
        QVERIFY(boxes.shown.empty());
    }

    void refuses_codes_that_cannot_stand_in_an_employee()
    {
        const auto before = stored_employees();
        open();
        // Codes 5 and 6 are refused although pay_codes() describes both, so a description alone
        // does not make a code acceptable.
        for (int code : {0, 151, 999, 7, 5, 6}) {  // 7 has no description
            set_run(code, 2, true);
            // A fresh recorder for each code, so exactly one message is expected each time.
            Boxes boxes;
            confirm();
            QCOMPARE(boxes.texts(), QStringList{utf8("Evento inválido !!!")});
            QCOMPARE(boxes.shown[0].style, 48);
        }
        const auto after = stored_employees();
        for (const auto& [code, e] : before)
            QCOMPARE(after.at(code).bytes(), e.bytes());
    }

    // The same run whether or not it waited: a round undone by a wait counts nothing, so a full
    // group met in it and again in the next round is told once.
    void inserts_into_the_first_empty_slot_of_the_chosen_group_data()
    {
        QTest::addColumn<bool>("waits");
        QTest::newRow("nothing held") << false;
        QTest::newRow("the last employee held, after the full group") << true;
    }
    void inserts_into_the_first_empty_slot_of_the_chosen_group()
    {
        QFETCH(bool, waits);
        const auto before = stored_employees();
        open();
        std::unique_ptr<Holder> holder;
        // Employee 5 is dismissed, yet the walk still has to wait for its record. It comes after
        // employee 4, so the full group has been counted once when the wait undoes the round, and
        // the next round meets it again. The message must still say 1, not 2.
        if (waits)
            holder = std::make_unique<Holder>("FUNCION.NVX", "000005");
        // In the row without a holder the pointer is null, so this callback must not run; the
        // check on wait.seen() below confirms that the frame stayed hidden.
        zelta::testing::WhenShown wait(control<QWidget>(form_.get(), "Frm_LIB"), [&] { holder->release(); });
        set_run(40, 2, true);  // Salário: EVE-SAL
        Boxes boxes;
        confirm();
        QCOMPARE(wait.seen(), waits);
        QCOMPARE(boxes.texts(), (QStringList{utf8("Processo já efetuados !!!"),
                                             utf8("Grupo de eventos completo em 1 funcionário(s): evento não inserido !!!")}));
        const auto after = stored_employees();
        // The expected record is built by hand: employee 2 has code 10 in slot 1, so 40 lands in
        // slot 2 with the table's 12345 and 250.
        Funcion two = before.at(2);
        two.set_slot_codieve(Funcion::kEveSal, 2, 40);
        two.set_slot_valfixo(Funcion::kEveSal, 2, 12345);
        two.set_slot_perfixo(Funcion::kEveSal, 2, 250);
        QCOMPARE(after.at(2).bytes(), two.bytes());
        for (std::int64_t unchanged : {1, 3, 4, 5})  // holds it; holds it; full; dismissed
            QCOMPARE(after.at(unchanged).bytes(), before.at(unchanged).bytes());
    }

    void a_run_that_changes_nothing_says_so()
    {
        open();
        // Code 121 has a description, so it passes the check and the run ends for lack of anything
        // to change, not by a refusal.
        set_run(121, 1, false);  // nobody holds 121 in EVE-ADI
        Boxes boxes;
        confirm();
        QCOMPARE(boxes.texts(), QStringList{"Registros inexistentes !!!"});
    }

    void removes_and_closes_the_gap_in_the_chosen_group_only()
    {
        const auto before = stored_employees();
        open();
        set_run(40, 2, false);
        Boxes boxes;
        confirm();
        QCOMPARE(boxes.texts(), QStringList{utf8("Processo já efetuados !!!")});
        const auto after = stored_employees();
        Funcion one = before.at(1);
        // The expected record comes from the same routine the rules provide, so the next line pins
        // its effect on its own: 10, 40, 20 becomes 10, 20, with 20 moved up to slot 2.
        remove_pay_code(one, Funcion::kEveSal, 40);
        QCOMPARE(one.slot_codieve(Funcion::kEveSal, 2), 20);
        QCOMPARE(after.at(1).bytes(), one.bytes());
        // Employee 3 had only code 40 in the salary group, so slot 1 goes back to 0, while the
        // same code in EVE-ADI stays.
        QCOMPARE(after.at(3).slot_codieve(Funcion::kEveSal, 1), 0);
        QCOMPARE(after.at(3).slot_codieve(Funcion::kEveAdi, 1), 40);
        QCOMPARE(after.at(2).bytes(), before.at(2).bytes());
    }

    // A removal that one employee's group holds passes every other employee without a change:
    // waiting for the last one of its walk, the run holds none of those it passed nor the one it
    // changed, so another station's save of an employee it passed lands at once. Then the code
    // is gone from the one employee, that save kept.
    void a_run_waiting_at_its_last_employee_holds_none_it_passed()
    {
        // Only employee 1 has the code in the salary group; the other 299 are passed unchanged.
        // The large number makes kept locks obvious: a run that held on to those it passed would
        // be far above the limit of 2 checked below.
        constexpr std::int64_t kCompany = 300;
        std::vector<Funcion> company{employee(1, "ANA", {10, 40, 20})};
        for (std::int64_t code = 2; code <= kCompany; ++code)
            company.push_back(employee(code, "FULANO", {10, 20}));
        zelta::testing::write_records(company);
        const auto before = stored_employees();
        open();
        const std::size_t cargo = Funcion::kNocargo.offset;
        // Set up before the run starts: employee 300 is held so that the run stops at its last
        // read, and during that wait the other station saves "CAIXA" into the record of employee
        // 2, which the walk has already passed.
        zelta::testing::HeldAtTheEnd wait(control<QWidget>(form_.get(), "Frm_LIB"), "FUNCION.NVX",
                                          zelta::testing::employee_key(kCompany), zelta::testing::employee_key(2),
                                          cargo, "CAIXA");
        QVERIFY(wait.held());
        set_run(40, 2, false);
        Boxes boxes;
        confirm();
        QVERIFY(wait.seen());
        QVERIFY2(wait.locks() >= 1 && wait.locks() <= 2, qPrintable(QString::number(wait.locks())));
        QCOMPARE(wait.early_save(), std::string("00"));
        QCOMPARE(boxes.texts(), QStringList{utf8("Processo já efetuados !!!")});
        const auto after = stored_employees();
        Funcion one = before.at(1);
        // The result is checked as well, to be sure that employee 1 is really expected to change.
        QVERIFY(remove_pay_code(one, Funcion::kEveSal, 40));
        QCOMPARE(after.at(1).bytes(), one.bytes());
        std::string two = before.at(2).bytes();
        // The same five bytes are put into the expected record, so a match proves that the run did
        // not write an older copy over the other station's save.
        two.replace(cargo, 5, "CAIXA");
        QCOMPARE(after.at(2).bytes(), two);
        for (std::int64_t code = 3; code <= kCompany; ++code)
            QCOMPARE(after.at(code).bytes(), before.at(code).bytes());
    }

    void a_declined_pay_code_read_leaves_a_form_that_does_not_run()
    {
        // Held before open(), since the pay code is read while the form opens.
        Holder holder("EVENTOS.NVX", "1");
        QVERIFY(holder.held());
        // The answer that declines the retry is supplied in advance, because the question appears
        // inside open().
        Boxes boxes({7});
        open();
        QCOMPARE(boxes.texts(), QStringList{"Registro sendo acessado. Tenta novamente ?"});
        holder.release();
        const auto before = stored_employees();
        set_run(40, 2, true);
        confirm();
        // Still only the box from the opening: confirming neither ran nor complained, although the
        // pay-code record is free again by now.
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        const auto after = stored_employees();
        for (const auto& [code, e] : before)
            QCOMPARE(after.at(code).bytes(), e.bytes());
    }

    void a_held_employee_is_waited_for_and_esc_gives_everything_back()
    {
        {
            // The first half lets the wait succeed. Its own block ends the holder, the watcher and
            // the recorder before the second half sets up new ones.
            open();
            auto holder = std::make_unique<Holder>("FUNCION.NVX", "000003");
            zelta::testing::WhenShown wait(control<QWidget>(form_.get(), "Frm_LIB"), [&] { holder->release(); });
            set_run(10, 2, true);
            Boxes boxes;
            confirm();
            QVERIFY(wait.seen());
            // Employee 3 has code 40 in slot 1, so the inserted 10 goes to slot 2.
            QCOMPARE(stored_employees().at(3).slot_codieve(Funcion::kEveSal, 2), 10);
        }
        // The first half changed the file, so the fixture is written again before the second half
        // takes its reference copy.
        zelta::testing::write_records(fixture());
        const auto before = stored_employees();
        open();
        Holder holder("FUNCION.NVX", "000003");
        // This time the record stays held and Esc is sent while the waiting frame is showing, so
        // the run can end only by giving up.
        zelta::testing::WhenShown wait(control<QWidget>(form_.get(), "Frm_LIB"),
                                       [&] { QTest::keyClick(form_.get(), Qt::Key_Escape); });
        set_run(10, 2, true);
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

QTEST_MAIN(AutoPayCodesTests)
#include "autopaycodes_tests.moc"
