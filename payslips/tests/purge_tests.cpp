// 020300-PayslipPurge: the date list, the employee's name, the question, the purge of one date
// for all employees and for one, the counters, the result button, a held payslip, and a run
// given up leaving every payslip in place.
#include "boxes.h"
#include "data_root.h"
#include "forms.h"
#include "hands.h"
#include "held_at_the_end.h"
#include "station.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/form.h"
#include "zelta/ui/module_loader.h"
#include "zelta/llink.h"

#include <QPushButton>
#include <QTest>

#include <memory>
#include <set>

using namespace zelta;
using namespace zelta::ui;
using zelta::testing::Boxes;
using zelta::testing::control;
using zelta::testing::Holder;

namespace {

const char* kLib = "020300-PayslipPurge.DLL";
const char* kForm = "020300-PayslipPurge";
QString utf8(const char* s) { return QString::fromUtf8(s); }

// Builds a payslip whose one value follows from its key: code * 1000 + type, so payslip(2,
// 20100305, 6) carries 2006.
Recibos payslip(std::int64_t code, std::int64_t date, std::int64_t type)
{
    Recibos r;
    r.set_key(code, date, type);
    r.set_codieve(1, 1);
    r.set_valoeve(1, code * 1000 + type);
    return r;
}

// Every payslip key on file.
std::set<std::string> keys_on_file()
{
    // Starts at the first key not below that of a default record and reads forward until a read
    // fails. The first 21 bytes of a record are its key, which is what lets the tests compare this
    // set with key() and make_key(). When the start finds nothing, the set comes back empty.
    std::set<std::string> out;
    KeyedFile f(folders::data_file(Recibos::file_name()), Recibos::file_layout());
    f.open(OpenMode::Input);
    std::string rec = Recibos().bytes();
    if (f.start(rec, 0, Relation::GreaterOrEqual).ok())
        while (f.read_next(rec).ok())
            out.insert(rec.substr(0, 21));
    return out;
}

Funcion employee(std::int64_t code, const char* name)
{
    Funcion e;
    e.set_codifun(code);
    e.set_codifun_alt(code);
    e.set_nomefun(name);
    return e;
}

// Seven payslips on three dates: four on 05/03/2010, two on 10/03/2010 and one on 01/02/2010. The
// tests call this again after a purge to know what was there before, so changing a row changes
// their expected counts, dates and list positions.
std::vector<Recibos> fixture()
{
    return {payslip(1, 20100305, 1), payslip(1, 20100305, 2), payslip(1, 20100310, 2), payslip(2, 20100305, 6),
            payslip(2, 20100201, 2), payslip(3, 20100305, 4), payslip(3, 20100310, 1)};
}

}  // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each one and
// each data row. A test therefore begins with fresh files and no form, and opens the form itself
// once its files are as it wants them.
class PurgeTests : public QObject {
    Q_OBJECT

    std::unique_ptr<zelta::testing::DataRoot> root_;
    // Owned here, so the form can still be questioned after it has closed itself. Declared after
    // root_, so it is also destroyed before it.
    std::unique_ptr<QDialog> form_;

    // The new form is created before reset() destroys the previous one, so in a loop the two exist
    // together for a moment. Control pointers taken from the old form die with it, which is why
    // the helpers below look controls up by name on every call.
    QDialog* open()
    {
        form_.reset(zelta::testing::open_form(kLib, kForm));
        return form_.get();
    }
    MaskedEdit* field(const char* name) { return control<MaskedEdit>(form_.get(), name); }
    // ListIndex and SetListIndex count from 1, while itemText counts from 0: the newest date is
    // ListIndex 1 and itemText(0).
    ComboBox* dates() { return control<ComboBox>(form_.get(), "Cb_DATAREC"); }
    QStringList date_items()
    {
        QStringList out;
        for (int i = 0; i < dates()->count(); ++i)
            out << dates()->itemText(i);
        return out;
    }
    QPushButton* button(const char* name) { return control<QPushButton>(form_.get(), name); }
    // A code of 0 purges the chosen date for all employees.
    void purge_code(std::int64_t code)
    {
        field("Ed_CODIFUN")->SetNumeric(code);
    }

private slots:
    void init()
    {
        root_ = std::make_unique<zelta::testing::DataRoot>();
        zelta::testing::write_settings();
        // Codes 1 to 3 exist; the tests use 9 and 999 as codes without an employee.
        zelta::testing::write_records(std::vector<Funcion>{employee(1, "ANA"), employee(2, "BRUNO"), employee(3, "CARLA")});
        zelta::testing::write_records(fixture());
    }
    void cleanup()
    {
        // The form goes first, while the data directory it works on still exists.
        form_.reset();
        root_.reset();
    }

    void lists_each_date_once_newest_first()
    {
        // Set up before the form opens, so that a box shown during opening would be recorded and
        // fail the last check.
        Boxes boxes;
        QDialog* f = open();
        QCOMPARE(f->windowTitle(), utf8("Eliminação de Recibos"));
        QCOMPARE(date_items(), (QStringList{"10/03/2010", "05/03/2010", "01/02/2010"}));
        QCOMPARE(dates()->ListIndex(), 1);
        QVERIFY(!button("Bt_Dsp")->isVisible());
        QVERIFY(!control<QWidget>(f, "Frm_Bloq")->isVisible());
        QVERIFY(boxes.shown.empty());
    }

    void an_empty_file_says_so_and_closes_without_asking()
    {
        // Replaces the payslips written by init(). It has to come before open(), because the form
        // fills its date list while opening.
        zelta::testing::create_empty<Recibos>();
        open();
        QVERIFY(date_items().isEmpty());
        Boxes boxes;
        button("CmCommand1")->click();
        QCOMPARE(boxes.texts(), QStringList{utf8("Não existem recibos a serem eliminados !!!")});
        QCOMPARE(boxes.shown[0].style, 64);
        QVERIFY(static_cast<Form*>(form_.get())->form_closed());
    }

    void no_to_the_question_deletes_nothing()
    {
        open();
        // 7 is the answer that declines the question; the tests that go ahead with the purge give
        // 6.
        Boxes boxes({7});
        button("CmCommand1")->click();
        QCOMPARE(boxes.texts(), QStringList{"Deseja realmente eliminar registros ?"});
        QCOMPARE(boxes.shown[0].style, 292);
        QCOMPARE(keys_on_file().size(), fixture().size());
        // The counter is still blank, not 0: declining stops before the counters are touched.
        QCOMPARE(field("Ed_DELE")->text().trimmed(), QString());
    }

    void purges_one_date_for_all_or_for_one_employee()
    {
        // date_item is a position counted from 1, newest date first. gone lists the keys that must
        // disappear, and its size is also the value expected in both counters.
        struct Case {
            int date_item;
            std::int64_t code;
            std::vector<std::string> gone;
            const char* caption;
        };
        // The last two cases match nothing: 01/02/2010 has a payslip for employee 2 but none for
        // employee 1, and 999 has none on any date. The question is still asked, and the caption
        // then reports that there were no payslips.
        const Case cases[] = {
            {2, 0,
             {Recibos::make_key(1, 20100305, 1), Recibos::make_key(1, 20100305, 2), Recibos::make_key(2, 20100305, 6),
              Recibos::make_key(3, 20100305, 4)},
             "Eliminação já efetuada. Clique aqui para continuar !!!"},
            {2, 1, {Recibos::make_key(1, 20100305, 1), Recibos::make_key(1, 20100305, 2)},
             "Eliminação já efetuada. Clique aqui para continuar !!!"},
            {3, 1, {}, "Recibos inexistentes. Clique aqui para continuar !!!"},
            {1, 999, {}, "Recibos inexistentes. Clique aqui para continuar !!!"},
        };
        for (const Case& c : cases) {
            // The case before may have deleted payslips, so the file is written again, and before
            // open() so that the list has all three dates and the positions hold.
            zelta::testing::write_records(fixture());
            open();
            dates()->SetListIndex(c.date_item);
            purge_code(c.code);
            Boxes boxes({6});
            button("CmCommand1")->click();
            QCOMPARE(boxes.texts(), QStringList{"Deseja realmente eliminar registros ?"});
            std::set<std::string> expected;
            for (const Recibos& r : fixture())
                expected.insert(r.key());
            for (const std::string& k : c.gone)
                expected.erase(k);
            QCOMPARE(keys_on_file(), expected);
            QCOMPARE(field("Ed_DELE")->GetNumeric(), std::int64_t(c.gone.size()));
            // Payslips outside the choice are not counted as read: for employee 1 on 05/03/2010
            // the counter shows 2, not the 7 on file.
            QCOMPARE(field("Ed_LIDO")->GetNumeric(), std::int64_t(c.gone.size()));
            // The outcome is shown on the button, not in a box, and the input frame stays disabled
            // until that button is clicked.
            QVERIFY(button("Bt_Dsp")->isVisible());
            QCOMPARE(button("Bt_Dsp")->text(), utf8(c.caption));
            QVERIFY(!control<QWidget>(form_.get(), "Frm_Dados")->isEnabled());
        }
    }

    void the_result_button_resets_the_form_and_reads_the_dates_afresh()
    {
        open();
        dates()->SetListIndex(1);  // 10/03/2010, all employees
        Boxes boxes({6});
        button("CmCommand1")->click();
        button("Bt_Dsp")->click();
        // Both payslips of 10/03/2010 are gone, so the date drops out of the list and position 1
        // now means 05/03/2010.
        QCOMPARE(date_items(), (QStringList{"05/03/2010", "01/02/2010"}));
        QCOMPARE(dates()->ListIndex(), 1);
        QVERIFY(!button("Bt_Dsp")->isVisible());
        QCOMPARE(button("Bt_Dsp")->text(), QString());
        QVERIFY(control<QWidget>(form_.get(), "Frm_Dados")->isEnabled());
        for (const char* name : {"Ed_LIDO", "Ed_DELE", "Ed_CODIFUN", "Ds_FUN"})
            QCOMPARE(field(name)->text().trimmed(), QString());
    }

    void the_code_shows_the_name_or_says_why_not()
    {
        open();
        struct Case {
            std::int64_t code;
            const char* name;
            const char* message;
        };
        // Code 0 follows code 2 on the same form, so its blank name also proves that BRUNO was
        // cleared. A null message means that no box may appear.
        const Case cases[] = {{2, "BRUNO", nullptr}, {0, "", nullptr}, {9, "", "Funcionário inexistente !!!"}};
        for (const Case& c : cases) {
            Boxes boxes;
            // LERFUN takes the code from the shared LLink instance, so it must be set before the
            // run; the form's code field plays no part here.
            LLink::instance().set_days_code(c.code);
            static_cast<Form*>(form_.get())->run("LERFUN");
            QCOMPARE(field("Ds_FUN")->text().trimmed(), QString(c.name));
            QCOMPARE(boxes.texts(), c.message ? QStringList{utf8(c.message)} : QStringList{});
        }
        // Employee 3 exists but is held under its six-digit key, so the run reports the record as
        // in use instead of waiting for it.
        Holder holder("FUNCION.NVX", "000003");
        Boxes boxes;
        LLink::instance().set_days_code(3);
        static_cast<Form*>(form_.get())->run("LERFUN");
        QCOMPARE(boxes.texts(), QStringList{"Registro sendo Acessado !!!"});
    }

    void a_held_payslip_is_waited_for_and_counted_once()
    {
        open();
        dates()->SetListIndex(2);
        auto holder = std::make_unique<Holder>("RECIBOS.NVX", Recibos::make_key(2, 20100305, 6));
        QVERIFY(holder->held());
        // Must be in place before the click, which does not return until the purge has ended. The
        // callback runs inside that click, once the waiting panel is shown, and lets the payslip
        // go.
        zelta::testing::WhenShown wait(control<QWidget>(form_.get(), "Frm_Bloq"), [&] { holder->release(); });
        Boxes boxes({6});
        button("CmCommand1")->click();
        QVERIFY(wait.seen());
        // Two payslips, (1, 1) and (1, 2), come before the held one. Had they been counted again
        // after the wait, the counters would show 6 instead of 4.
        QCOMPARE(field("Ed_DELE")->GetNumeric(), 4);
        QCOMPARE(field("Ed_LIDO")->GetNumeric(), 4);
        QCOMPARE(keys_on_file().size(), std::size_t(3));
    }

    // The purge waits for a held payslip outside its scope: meanwhile the holder's Salvar and
    // another station's change of a payslip the purge has not reached land at once, while the
    // payslips it has already deleted in its round stay its own, and the counters show none
    // read or deleted (the round is undone). Then it deletes the date's payslips as saved, or
    // Esc leaves every one and nothing held.
    void a_held_payslip_is_waited_for_outside_the_scope_data()
    {
        QTest::addColumn<bool>("released");
        QTest::newRow("the holder saves and lets go") << true;
        QTest::newRow("Esc gives up") << false;
    }
    void a_held_payslip_is_waited_for_outside_the_scope()
    {
        QFETCH(bool, released);
        open();
        dates()->SetListIndex(2);  // 05/03/2010: (1, 1), (1, 2), (2, 6), (3, 4) in the purge's order
        Holder holder("RECIBOS.NVX", Recibos::make_key(2, 20100305, 6));
        QVERIFY(holder.held());
        // Position of the total within the record. The tests write ten characters there and read
        // them back with substr(total, 10).
        const std::size_t total = Recibos::kVltotal.offset;
        std::string saved, other, ahead, passed;
        bool waiting = false;
        // Starts at -1, so a callback that never ran cannot pass for counters showing 0.
        std::int64_t read_then = -1, deleted_then = -1;
        // Results are stored here and checked after the click, because a failing QCOMPARE inside
        // the lambda would leave the lambda and not the test.
        zelta::testing::WhenShown wait(control<QWidget>(form_.get(), "Frm_Bloq"), [&] {
            // The round that met the held payslip was rolled back: nothing was deleted.
            read_then = field("Ed_LIDO")->GetNumeric();
            deleted_then = field("Ed_DELE")->GetNumeric();
            saved = holder.save(total, "0000012345");
            // Three changes from another station, chosen by place: a payslip of another date, one
            // of this date beyond the held one, and one that the first round had already deleted.
            other = zelta::testing::change_elsewhere("RECIBOS.NVX", total, "0000054321",
                                                     Recibos::make_key(3, 20100310, 1));
            ahead = zelta::testing::change_elsewhere("RECIBOS.NVX", total, "0000054321",
                                                     Recibos::make_key(3, 20100305, 4));
            passed = zelta::testing::change_elsewhere("RECIBOS.NVX", total, "0000054321",
                                                      Recibos::make_key(1, 20100305, 1));
            // Read after the saves, to show that they landed while the purge was still waiting.
            waiting = control<QWidget>(form_.get(), "Frm_Bloq")->isVisible();
            if (released)
                holder.release();  // already let go by its save, unless that was refused
            else
                QTest::keyClick(form_.get(), Qt::Key_Escape);
        });
        Boxes boxes({6});
        button("CmCommand1")->click();
        QVERIFY(wait.seen());
        QVERIFY(waiting);
        QCOMPARE(read_then, std::int64_t(0));
        QCOMPARE(deleted_then, std::int64_t(0));
        QCOMPARE(saved, std::string("00"));
        QCOMPARE(other, std::string("00"));
        QCOMPARE(ahead, std::string("00"));
        QCOMPARE(passed, std::string("00"));  // deleted in the first round, and given back with it
        KeyedFile f(folders::data_file(Recibos::file_name()), Recibos::file_layout());
        QCOMPARE(f.open(OpenMode::Input).str(), std::string("00"));
        // A read by key needs just the key filled in; blanks bring the buffer up to the full
        // record length.
        std::string rec = Recibos::make_key(3, 20100310, 1) + std::string(Recibos::kLength - Recibos::kKeyLength, ' ');
        QCOMPARE(f.read(rec).str(), std::string("00"));
        QCOMPARE(rec.substr(total, 10), std::string("0000054321"));
        if (released) {
            // The second round starts from the beginning, so the count is 4 and not 6. The
            // payslips whose totals changed during the wait are deleted like the rest.
            QCOMPARE(field("Ed_DELE")->GetNumeric(), 4);
            QCOMPARE(field("Ed_LIDO")->GetNumeric(), 4);
            QCOMPARE(keys_on_file(), (std::set<std::string>{Recibos::make_key(1, 20100310, 2),
                                                            Recibos::make_key(2, 20100201, 2),
                                                            Recibos::make_key(3, 20100310, 1)}));
            return;
        }
        QCOMPARE(field("Ed_DELE")->GetNumeric(), 0);
        QCOMPARE(keys_on_file().size(), fixture().size());
        rec = Recibos::make_key(2, 20100305, 6) + std::string(Recibos::kLength - Recibos::kKeyLength, ' ');
        QCOMPARE(f.read(rec).str(), std::string("00"));
        // Giving up undoes the purge's own work, not the holder's: the total saved during the wait
        // is still there.
        QCOMPARE(rec.substr(total, 10), std::string("0000012345"));
        // The purge holds nothing once it has given up.
        QCOMPARE(zelta::testing::change_elsewhere("RECIBOS.NVX", total, "0000054321", Recibos::make_key(1, 20100305, 1)),
                 std::string("00"));
    }

    // What a purge holds while it waits does not grow with what it deleted: waiting for the last
    // payslip of the date, it holds none of the hundreds it deleted before it, so another
    // station's save of the first lands at once. Then the whole date is gone, and nothing else.
    void a_purge_waiting_at_its_last_payslip_holds_none_of_the_others()
    {
        // This date is newer than those of the fixture, so it heads the list at position 1, and
        // its 300 payslips share the file with the fixture's seven.
        constexpr std::int64_t kCompany = 300, kDate = 20100405;
        std::vector<Recibos> many = fixture();
        for (std::int64_t code = 1; code <= kCompany; ++code)
            many.push_back(payslip(code, kDate, 1));
        zelta::testing::write_records(many);
        open();
        QCOMPARE(dates()->itemText(0), QString("05/04/2010"));
        dates()->SetListIndex(1);
        // The payslip of employee 300 is the held one, and that of employee 1, deleted first, is
        // the one another station saves during the wait.
        zelta::testing::HeldAtTheEnd wait(control<QWidget>(form_.get(), "Frm_Bloq"), "RECIBOS.NVX",
                                          Recibos::make_key(kCompany, kDate, 1), Recibos::make_key(1, kDate, 1),
                                          Recibos::kVltotal.offset, "0000054321");
        QVERIFY(wait.held());
        Boxes boxes({6});
        button("CmCommand1")->click();
        QVERIFY(wait.seen());
        // With 299 payslips deleted before the held one, a purge that kept its locks would be far
        // above 2. The count is printed on failure.
        QVERIFY2(wait.locks() >= 1 && wait.locks() <= 2, qPrintable(QString::number(wait.locks())));
        QCOMPARE(wait.early_save(), std::string("00"));
        QCOMPARE(field("Ed_DELE")->GetNumeric(), kCompany);
        QCOMPARE(field("Ed_LIDO")->GetNumeric(), kCompany);
        std::set<std::string> expected;
        for (const Recibos& r : fixture())
            expected.insert(r.key());
        QCOMPARE(keys_on_file(), expected);
    }

    void esc_at_a_held_payslip_leaves_every_payslip()
    {
        open();
        dates()->SetListIndex(2);
        // The last payslip of the date in the purge's order, so three deletions come before it and
        // have to be undone.
        Holder holder("RECIBOS.NVX", Recibos::make_key(3, 20100305, 4));
        QVERIFY(holder.held());
        zelta::testing::WhenShown wait(control<QWidget>(form_.get(), "Frm_Bloq"),
                                       [&] { QTest::keyClick(form_.get(), Qt::Key_Escape); });
        Boxes boxes({6});
        button("CmCommand1")->click();
        // Released after the click has returned, so it was Esc that ended the wait and not a freed
        // payslip.
        holder.release();
        QVERIFY(wait.seen());
        QVERIFY(form_->isVisible());  // Esc gave up the wait, not the form
        QCOMPARE(keys_on_file().size(), fixture().size());
        QCOMPARE(field("Ed_DELE")->GetNumeric(), 0);
        // A purge given up is not reported as a finished one: the result button stays hidden.
        QVERIFY(!button("Bt_Dsp")->isVisible());
    }
};

// Supplies main() with the application object that widgets need. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(PurgeTests)
#include "purge_tests.moc"
