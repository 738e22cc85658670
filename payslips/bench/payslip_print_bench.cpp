// The payslip print run on a large company: the date list of one type over the whole payslip
// file (limit 0.2 s), the form's opening and its change of type (each within 0.2 s of the same
// over a file of 10,000 payslips of as many employees) and a run of one date's payslips to PDF
// (limit 10 s, and 5 ms a page).
//
//   payslips_print_bench [employees=1000] [payslips=1000000] [rounds=5]
//
// Runs offscreen on a private data root; prints one line per action and ends with status 1 when
// one is over its limit.
#include "boxes.h"
#include "data_root.h"
#include "forms.h"
#include "module_bench.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/payslip_dates.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace zelta;

namespace {

constexpr long kSmallFile = 10000;
constexpr double kListLimitMs = 200.0;
constexpr double kOverSmallLimitMs = 200.0;

// The form's steps, one time per round: the opening (which lists the dates of the first type,
// "Adiantamento"), the change to "Salário" and the change back.
struct FormTimes {
    std::vector<double> opening, to_salary, back;
    int salary_dates = -1;
};

void choose_type(QDialog* form, int type)
{
    auto* combo = form->findChild<ui::ComboBox*>(QStringLiteral("Cb_TIPOREC"));
    combo->SetListIndex(type);
    emit combo->activated(type - 1);
}

bool time_form(int rounds, FormTimes& t)
{
    for (int r = 0; r < rounds; ++r) {
        std::unique_ptr<QDialog> form;
        t.opening.push_back(bench::ms_of([&] { form.reset(zelta::testing::open_form("020200-PayslipPrint.DLL", "020200-PayslipPrint")); }));
        if (!form || !form->isVisible())
            return false;
        auto* dates = form->findChild<ui::ComboBox*>(QStringLiteral("Cb_DATAREC"));
        t.to_salary.push_back(bench::ms_of([&] { choose_type(form.get(), 2); }));
        t.salary_dates = dates->ListCount();
        t.back.push_back(bench::ms_of([&] { choose_type(form.get(), 1); }));
        if (dates->ListCount() == 0)
            return false;
    }
    return true;
}

// One step beside its target: the median within 0.2 s of the small file's median.
bool report(const char* action, const std::vector<double>& big, const std::vector<double>& small)
{
    const bench::Figures b = bench::figures(big);
    const bench::Figures s = bench::figures(small);
    const double over = b.median - s.median;
    std::printf("%-28s %10.1f ms  (first %.1f, best %.1f; 10,000 payslips %.1f)  over it %.1f ms, limit %.0f ms\n",
                action, b.median, big.front(), b.best, s.median, over, kOverSmallLimitMs);
    return over <= kOverSmallLimitMs;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::offscreen_by_default();
    QApplication app(argc, argv);
    const long employees = bench::argument(argc, argv, 1, 1000);
    const long payslips = bench::argument(argc, argv, 2, 1000000, employees);
    const int rounds = static_cast<int>(bench::argument(argc, argv, 3, 5));
    zelta::testing::DataRoot root;
    const bench::Company company(employees, payslips);
    std::printf("payslip print, %ld employees, %ld payslips: loading ...\n", employees, payslips);
    std::fflush(stdout);
    zelta::testing::write_settings(ParametRec());
    zelta::testing::write_pay_codes(EventosRec());
    bench::load_company(company);

    int rc = 0;
    // The date list of type 2 over the whole file.
    KeyedFile recibos(folders::data_file(Recibos::file_name()), Recibos::file_layout());
    recibos.open(OpenMode::Input);
    std::vector<std::int64_t> dates;
    PayslipDateOptions options;
    options.type = 2;
    bool listed = false;
    const double list_ms = bench::ms_of([&] { listed = payslip_dates(recibos, dates, options).ok() && !dates.empty(); });
    recibos.close();
    std::printf("%-28s %10.1f ms  limit 200 ms  (%zu dates)\n", "date list of one type", list_ms, dates.size());
    if (!listed || list_ms > kListLimitMs)
        rc = 1;
    std::fflush(stdout);

    // One date's payslips to PDF through the form, the newest full date of type 2.
    const QString pdf = QString::fromStdString((root.path() / "pdf").string());
    QDir().mkpath(pdf);
    qputenv("ZELTA_PRINT_TO_PDF", pdf.toUtf8());
    zelta::testing::Boxes boxes;
    std::unique_ptr<QDialog> form(zelta::testing::open_form("020200-PayslipPrint.DLL", "020200-PayslipPrint"));
    if (!form)
        return 3;
    choose_type(form.get(), 2);
    const double print_s =
        bench::ms_of([&] { form->findChild<QPushButton*>(QStringLiteral("CmCommand5"))->click(); }) / 1000;
    const bool printed = QDir(pdf).entryList({QStringLiteral("*.pdf")}).size() == 1 && boxes.shown.empty();
    std::printf("%-28s %10.2f s   limit 10 s    (%ld payslips)\n", "print run to PDF", print_s, employees);
    // One payslip a page.
    const double page_ms = print_s * 1000.0 / static_cast<double>(employees);
    std::printf("%-28s %10.2f ms  limit 5 ms\n", "  a page of it", page_ms);
    if (!printed || print_s > 10.0 || page_ms > 5.0)
        rc = 1;
    form.reset();
    qunsetenv("ZELTA_PRINT_TO_PDF");
    std::fflush(stdout);

    // The form's opening and change of type, medians of `rounds`, on this file and then on a file
    // of 10,000 payslips of the same employees: the size of the file may add at most 0.2 s.
    FormTimes big;
    FormTimes small;
    if (!time_form(rounds, big))
        return 3;
    const bench::Company small_company(employees, std::max(kSmallFile, employees));
    bench::load_company(small_company);
    if (!time_form(rounds, small))
        return 3;
    if (!boxes.shown.empty()) {
        std::printf("the form told: %s\n", qPrintable(boxes.texts().join(" | ")));
        return 3;
    }
    std::printf("form steps, medians of %d (%d dates of \"Salário\" here, %d on 10,000 payslips):\n", rounds,
                big.salary_dates, small.salary_dates);
    bool within = report("  opening", big.opening, small.opening);
    within = report("  change to Salário", big.to_salary, small.to_salary) && within;
    within = report("  change back", big.back, small.back) && within;
    if (!within)
        rc = 1;
    return rc;
}
