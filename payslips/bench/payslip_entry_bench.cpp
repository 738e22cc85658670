// Payslip entry on a large company: how long the clerk waits for the opening on the newest
// payslip, a browse step, a payslip picked in the lookup and a save, against the limit of 0.1 s.
//
//   payslips_bench [employees=10000] [payslips=1000000] [rounds=21]
//
// Runs offscreen on a private data root; prints one line per action (best and median time, share
// of the limit) and ends with status 1 when a median is over the limit.
#include "company.h"
#include "boxes.h"
#include "data_root.h"
#include "forms.h"
#include "hands.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/pay_code_defaults.h"
#include "zelta/payroll.h"
#include "zelta/records.h"
#include "zelta/shared_records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/module_loader.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace zelta;

namespace {

constexpr double kLimitMs = 100.0;

template <typename Make>
void load(const std::string& file_name, const FileLayout& layout, long count, Make make)
{
    KeyedFile f(folders::data_file(file_name), layout);
    if (!f.open(OpenMode::Output).ok())
        std::exit(3);
    TransactionScope scope(f);
    for (long i = 0; i < count; ++i)
        if (!f.write(make(i)).ok())
            std::exit(3);
    if (!scope.commit().ok())
        std::exit(3);
    f.close();
}

double ms_of(const std::function<void()>& action)
{
    QElapsedTimer t;
    t.start();
    action();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

struct Result {
    const char* action;
    std::vector<double> ms;
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long employees = argc > 1 ? std::max(1L, std::atol(argv[1])) : 10000;
    const long payslips = argc > 2 ? std::max(1L, std::atol(argv[2])) : 1000000;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 21;

    zelta::testing::DataRoot root;
    zelta::testing::write_settings(ParametRec());
    zelta::testing::write_pay_codes(create_pay_codes());
    const bench::Company company(employees, payslips);
    std::printf("payslip entry, %ld employees, %ld payslips: loading ...\n", employees, payslips);
    std::fflush(stdout);
    load(Funcion::file_name(), Funcion::file_layout(), employees, [&](long i) { return company.employee(i + 1).bytes(); });
    load(Recibos::file_name(), Recibos::file_layout(), payslips, [&](long j) { return company.payslip(j).bytes(); });

    zelta::testing::Boxes boxes;  // answers any box, so that none waits for a hand
    std::vector<Result> results{{"opening", {}}, {"browse step", {}}, {"lookup pick", {}}, {"save", {}}};
    bench::IndexStream pick(7, payslips);
    for (int r = 0; r < rounds; ++r) {
        std::unique_ptr<QDialog> form;
        results[0].ms.push_back(ms_of([&] { form.reset(zelta::testing::open_form("020100-PayslipEntry.DLL", "020100-PayslipEntry")); }));
        if (!form)
            return 3;
        auto* bar = zelta::testing::control<ui::ToolBar>(form.get(), "ToolBar");
        results[1].ms.push_back(ms_of([&] { bar->click(5); }));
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
        results[2].ms.push_back(ms_of([&] { bar->click(8); }));
        ui::set_module_opener({});
        bar->click(3);
        if (!bar->button_enabled(9)) {
            std::printf("Alterar did not hold the payslip: %s\n", qPrintable(boxes.texts().join(" | ")));
            return 3;
        }
        results[3].ms.push_back(ms_of([&] { bar->click(9); }));
        if (!bar->button_enabled(1)) {
            std::printf("the save did not end in the browse state: %s\n", qPrintable(boxes.texts().join(" | ")));
            return 3;
        }
    }

    std::printf("%-12s %10s %10s %8s\n", "action", "best ms", "median ms", "limit");
    bool within = true;
    for (Result& r : results) {
        std::sort(r.ms.begin(), r.ms.end());
        const double median = r.ms[r.ms.size() / 2];
        std::printf("%-12s %10.2f %10.2f %7.0f%%\n", r.action, r.ms.front(), median, 100.0 * median / kLimitMs);
        within = within && median < kLimitMs;
    }
    return within ? 0 : 1;
}
