// Payslip entry on a large company: how long the clerk waits for the opening on the newest
// payslip, a browse step, a payslip picked in the lookup and a save, against the limit of 0.1 s.
//
//   payslips_bench [employees=10000] [payslips=1000000] [rounds=21]
//
// Runs offscreen on a private data root; prints one line per action (best and median time, share
// of the limit) and ends with status 1 when a median is over the limit.
#include "boxes.h"
#include "data_root.h"
#include "forms.h"
#include "hands.h"
#include "module_bench.h"

#include "zelta/pay_code_defaults.h"
#include "zelta/payroll.h"
#include "zelta/records.h"
#include "zelta/shared_records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/module_loader.h"

#include <QApplication>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace zelta;

namespace {

constexpr double kLimitMs = 100.0;

struct Result {
    const char* action;
    std::vector<double> ms;
};

}  // namespace

int main(int argc, char** argv)
{
    bench::offscreen_by_default();
    QApplication app(argc, argv);
    const long employees = bench::argument(argc, argv, 1, 10000);
    const long payslips = bench::argument(argc, argv, 2, 1000000);
    const int rounds = static_cast<int>(bench::argument(argc, argv, 3, 21));

    zelta::testing::DataRoot root;
    zelta::testing::write_settings(ParametRec());
    zelta::testing::write_pay_codes(create_pay_codes());
    const bench::Company company(employees, payslips);
    std::printf("payslip entry, %ld employees, %ld payslips: loading ...\n", employees, payslips);
    std::fflush(stdout);
    bench::load_company(company);

    zelta::testing::Boxes boxes;  // answers any box, so that none waits for a hand
    std::vector<Result> results{{"opening", {}}, {"browse step", {}}, {"lookup pick", {}}, {"save", {}}};
    bench::IndexStream pick(7, payslips);
    for (int r = 0; r < rounds; ++r) {
        std::unique_ptr<QDialog> form;
        results[0].ms.push_back(bench::ms_of([&] { form.reset(zelta::testing::open_form("020100-PayslipEntry.DLL", "020100-PayslipEntry")); }));
        if (!form)
            return 3;
        auto* bar = zelta::testing::control<ui::ToolBar>(form.get(), "ToolBar");
        results[1].ms.push_back(bench::ms_of([&] { bar->click(5); }));
        // A payslip the clerk can store as it is (some of the company's have a cash part below
        // zero, which a save refuses).
        const EventosRec codes = create_pay_codes();
        long j = pick.next();
        while (!payroll::storable(payroll::compute_totals(company.payslip(j), codes, {})))
            j = pick.next();
        const std::string key = company.payslip_key(j);
        ui::set_module_opener([&](std::string_view, std::string_view, QWidget*) {
            WRecKey::instance().set_key(key);
            return ui::OpenResult::Opened;
        });
        results[2].ms.push_back(bench::ms_of([&] { bar->click(8); }));
        ui::set_module_opener({});
        bar->click(3);
        if (!bar->button_enabled(9)) {
            std::printf("Alterar did not hold the payslip: %s\n", qPrintable(boxes.texts().join(" | ")));
            return 3;
        }
        results[3].ms.push_back(bench::ms_of([&] { bar->click(9); }));
        if (!bar->button_enabled(1)) {
            std::printf("the save did not end in the browse state: %s\n", qPrintable(boxes.texts().join(" | ")));
            return 3;
        }
    }

    std::printf("%-12s %10s %10s %8s\n", "action", "best ms", "median ms", "limit");
    bool within = true;
    for (const Result& r : results) {
        const bench::Figures f = bench::figures(r.ms);
        std::printf("%-12s %10.2f %10.2f %7.0f%%\n", r.action, f.best, f.median, 100.0 * f.median / kLimitMs);
        within = within && f.median < kLimitMs;
    }
    return within ? 0 : 1;
}
