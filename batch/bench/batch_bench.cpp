// The batch runs on a large company: a raise over every employee, the purge of one date's
// payslips for all employees, and the hire confirmation of an employee with 1,000 payslips, each
// against its limit (2 s, 2 s, 1 s).
//
//   batch_bench [employees=10000] [payslips=1000000]
//
// Runs offscreen on a private data root; prints one line per run and ends with status 1 when a
// run is over its limit or did not report success.
#include "boxes.h"
#include "data_root.h"
#include "forms.h"
#include "hands.h"
#include "module_bench.h"

#include "zelta/llink.h"
#include "zelta/picture.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/module_loader.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace zelta;
using zelta::testing::control;

namespace {

constexpr std::int64_t kHired = 999000;  // the provisional code of the employee with 1,000 payslips

bool report(const char* run, double ms, double limit_ms, bool done, const QString& said)
{
    std::printf("%-44s %9.1f ms  limit %5.0f ms  %3.0f%%  %s\n", run, ms, limit_ms, 100.0 * ms / limit_ms,
                qPrintable(said.trimmed()));
    return done && ms <= limit_ms;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::offscreen_by_default();
    QApplication app(argc, argv);
    const long employees = bench::argument(argc, argv, 1, 10000);
    const long payslips = bench::argument(argc, argv, 2, 1000000);

    zelta::testing::DataRoot root;
    zelta::testing::write_settings(ParametRec());
    const bench::Company company(employees, payslips);
    std::printf("batch runs, %ld employees, %ld payslips: loading ...\n", employees, payslips);
    std::fflush(stdout);
    bench::load_company(company, [](Funcion& e) {
        e.set_valosal(std::min<Centavos>(e.valosal(), 5000000));  // room for the raise
        e.set_valogrt(std::min<Centavos>(e.valogrt(), 5000000));
    });
    Funcion hired = company.employee(1);
    hired.set_codifun(kHired);
    hired.set_codifun_alt(kHired);
    bench::load_records(Funcion::file_name(), Funcion::file_layout(), 1, [&](long) { return hired.bytes(); },
                        OpenMode::InputOutput);
    bench::load_records(
        Recibos::file_name(), Recibos::file_layout(), 1000,
        [&](long i) {
            Recibos r = company.payslip(0);
            r.set_key(kHired, 19000101 + i / 6 * 10000, i % 6 + 1);  // one date a year, six types
            return r.bytes();
        },
        OpenMode::InputOutput);

    bool ok = true;
    zelta::testing::Boxes boxes;  // the question answered Yes, every notice OK
    {
        std::unique_ptr<QDialog> f(zelta::testing::open_form("010700-SalaryRaise.DLL", "010700-SalaryRaise"));
        control<ui::MaskedEdit>(f.get(), "Ed_REAJ")->SetNumeric(500);
        control<QCheckBox>(f.get(), "Chk_SAL")->setChecked(true);
        control<QCheckBox>(f.get(), "Chk_GRT")->setChecked(true);
        boxes.shown.clear();
        const double ms = bench::ms_of([&] { control<QPushButton>(f.get(), "Bt_Salvar")->click(); });
        ok &= report("raise over every employee", ms, 2000, boxes.last_text() == QString::fromUtf8("Reajustes já efetuados !!!"),
                     boxes.last_text());
    }
    {
        std::unique_ptr<QDialog> f(zelta::testing::open_form("020300-PayslipPurge.DLL", "020300-PayslipPurge"));
        auto* dates = control<ui::ComboBox>(f.get(), "Cb_DATAREC");
        // The oldest date, which holds every employee's payslip.
        dates->SetListIndex(dates->findText(QString::fromStdString(edit("99/99/9999", Recibos::screen_date(bench::Company::date(0))))) + 1);
        boxes.shown.clear();
        const double ms = bench::ms_of([&] { control<QPushButton>(f.get(), "CmCommand1")->click(); });
        const std::int64_t deleted = control<ui::MaskedEdit>(f.get(), "Ed_DELE")->GetNumeric();
        ok &= report(qPrintable(QStringLiteral("purge of one date (%1 payslips)").arg(deleted)), ms, 2000,
                     deleted == employees, control<QPushButton>(f.get(), "Bt_Dsp")->text());
    }
    {
        std::unique_ptr<QDialog> f(zelta::testing::open_form("010800-HireConfirm.DLL", "010800-HireConfirm"));
        ui::set_module_opener([](std::string_view, std::string_view, QWidget*) {
            LLink::instance().set_days_code(kHired);
            return ui::OpenResult::Opened;
        });
        control<QPushButton>(f.get(), "Bt_Codaut1")->click();
        ui::set_module_opener(nullptr);
        control<ui::MaskedEdit>(f.get(), "Ed_CODIEFE")->SetNumeric(kHired + 1);
        boxes.shown.clear();
        const double ms = bench::ms_of([&] { control<QPushButton>(f.get(), "CmCommand4")->click(); });
        ok &= report("hire confirmation with 1,000 payslips", ms, 1000,
                     boxes.last_text() == QStringLiteral("Processo efetuado !!!"), boxes.last_text());
    }
    return ok ? 0 : 1;
}
