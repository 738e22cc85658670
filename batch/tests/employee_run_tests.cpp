// change_employees (batch/panel), the walk the raise, the automatic pay codes and the pay-code
// update share, run directly inside a form's step on real files.
#include "batch_test_data.h"
#include "boxes.h"
#include "data_root.h"

#include "panel/batch_panel.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/form.h"

#include <QTest>

#include <functional>
#include <memory>
#include <vector>

using namespace zelta;
using namespace zelta::ui;
using zelta::testing::stored_employees;

namespace {

// A form whose procedure program runs the test's step.
class StepForm : public Form {
public:
    std::function<void()> step;

protected:
    void procedure() override
    {
        if (step)
            step();
        end_operation();
    }
};

Funcion employee(std::int64_t code)
{
    Funcion e = zelta::testing::named_employee(code, "FULANO");
    e.set_valosal(100000);
    e.set_datadmi(1012009);
    return e;
}

}  // namespace

class EmployeeRunTests : public QObject {
    Q_OBJECT

    std::unique_ptr<zelta::testing::DataRoot> root_;

private slots:
    void init() { root_ = std::make_unique<zelta::testing::DataRoot>(); }
    void cleanup() { root_.reset(); }

    // An employee the walk selected that its read under its lock no longer selects (another
    // station dismissed it between the walk's look and that read) is left as it is, and the
    // walk goes on: every later employee of the company is changed, not only those before it.
    void an_employee_no_longer_selected_at_its_lock_is_passed_and_the_walk_goes_on()
    {
        std::vector<Funcion> company;
        for (std::int64_t code = 1; code <= 5; ++code)
            company.push_back(employee(code));
        zelta::testing::write_records(company);
        StepForm form;
        Frame waiting(&form), progress(&form);
        waiting.setVisible(false);
        form.show();
        KeyedFile funcion(folders::data_file(Funcion::file_name()), Funcion::file_layout());
        QVERIFY(funcion.open(OpenMode::InputOutput).ok());
        EmployeeFilter filter;
        filter.employment = EmployeeFilter::Employment::Admitted;
        int changed = 0;
        bool landed = false;
        form.step = [&] {
            landed = batch::change_employees(
                {form, &waiting, &progress, funcion, filter, QStringLiteral("Aguarde"), [&] { changed = 0; },
                 [&](const Funcion& e) {
                     if (e.codifun() == 3) {  // dismissed as the walk reaches it
                         Funcion gone = e;
                         gone.set_datdemi(1022010);
                         return funcion.rewrite(gone.bytes()).ok();
                     }
                     return true;
                 },
                 [&](Funcion& e, bool& rewrite, QString&) {
                     e.set_valosal(e.valosal() + 100);
                     rewrite = true;
                     ++changed;
                     return FileStatus();
                 }});
        };
        zelta::testing::Boxes boxes;
        form.run("PROCESSA");
        QVERIFY(landed);
        QVERIFY(boxes.shown.empty());
        QCOMPARE(changed, 4);
        funcion.close();
        const auto after = stored_employees();
        for (std::int64_t code : {1, 2, 4, 5})
            QCOMPARE(after.at(code).valosal(), Centavos(100100));
        QCOMPARE(after.at(3).valosal(), Centavos(100000));
        QCOMPARE(after.at(3).datdemi(), std::int64_t(1022010));
    }
};

QTEST_MAIN(EmployeeRunTests)
#include "employee_run_tests.moc"
