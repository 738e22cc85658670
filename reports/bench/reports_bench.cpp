// The list reports on a large company: the date list of the report forms, the general report of
// one date and the report by pay code over 12 dates, each from the press of "Imprimir" to the
// PDF on disk, against the limits of 0.2 s, 3 s and 3 s, and the time a page of each report
// (the run's median over its pages) against 5 ms.
//
//   reports_bench [employees=10000] [payslips=1000000] [rounds=3]
//
// Runs offscreen on a private data root with ZELTA_PRINT_TO_PDF; the company is the storage
// benchmark's (bench/company.h). Prints the best and median times and ends with status 1 when a
// median is over its limit (the limits scale with the payslips of a date and of 12 dates).
// ZELTA_BENCH_KEEP=1 keeps the data root with the PDFs of every run.
#include "general_report.h"
#include "paycode_report.h"

#include "data_root.h"
#include "module_bench.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/payslip_dates.h"
#include "zelta/print/print_setup.h"
#include "zelta/records.h"

#include <QApplication>
#include <QDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace zelta;
using namespace zelta::reports;

namespace {

// Seconds; a run that failed makes both figures -1.
bench::Figures measure(int rounds, const std::function<bool()>& once)
{
    std::vector<double> s;
    for (int i = 0; i < rounds; ++i) {
        bool done = false;
        s.push_back(bench::ms_of([&] { done = once(); }) / 1000);
        if (!done)
            return {-1, -1};
    }
    return bench::figures(s);
}

bool report(const char* what, const bench::Figures& f, double limit)
{
    const bool ok = f.median >= 0 && f.median <= limit;
    std::printf("%-44s best %7.3f s  median %7.3f s  limit %6.2f s  %s\n", what, f.best, f.median, limit,
                ok ? "ok" : "MISSED");
    return ok;
}

// The median run over the pages it printed: the whole run, data reading included.
bool per_page(const char* what, const bench::Figures& f, int pages)
{
    constexpr double kLimitMs = 5.0;
    const double ms = pages > 0 ? f.median * 1000.0 / pages : -1;
    const bool ok = ms >= 0 && ms <= kLimitMs;
    std::printf("%-44s %5d pages  %7.2f ms a page           limit %6.2f ms %s\n", what, pages, ms, kLimitMs,
                ok ? "ok" : "MISSED");
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::offscreen_by_default();
    QApplication app(argc, argv);
    const long employees = bench::argument(argc, argv, 1, 10000);
    const long payslips = bench::argument(argc, argv, 2, 1000000, employees);
    const int rounds = static_cast<int>(bench::argument(argc, argv, 3, 3));

    zelta::testing::DataRoot root;
    // ZELTA_BENCH_KEEP=1 keeps the data root and the last PDFs for a look.
    if (qEnvironmentVariableIsSet("ZELTA_BENCH_KEEP")) {
        root.keep();
        std::printf("data root kept: %s\n", root.path().c_str());
    }
    const std::string pdf = (root.path() / "pdf").string();
    setenv("ZELTA_PRINT_TO_PDF", pdf.c_str(), 1);

    const bench::Company company(employees, payslips);
    std::printf("reports: %ld employees, %ld payslips, %d dates\n", employees, payslips, company.dates());
    bench::load_company(company);
    ParametRec settings;
    settings.set_dtsis(15062010);
    KeyedFile funcion(folders::data_file(Funcion::file_name()), Funcion::file_layout());
    KeyedFile recibos(folders::data_file(Recibos::file_name()), Recibos::file_layout());
    if (!funcion.open(OpenMode::Input).ok() || !recibos.open(OpenMode::Input).ok())
        return 3;
    const std::string version = "ZELTA 10.06f ";
    bool ok = true;

    // The date list, as each report form fills it when it opens.
    std::vector<std::int64_t> dates;
    ok &= report("date list", measure(rounds, [&] {
                     dates.clear();
                     return payslip_dates(recibos, dates).ok() && !dates.empty();
                 }),
                 0.2);

    // The general report of the newest full date.
    const int full = std::max(1, company.full_dates());
    const std::int64_t date = bench::Company::date(full - 1);
    auto clean = [&] {
        if (!qEnvironmentVariableIsSet("ZELTA_BENCH_KEEP"))
            QDir(QString::fromStdString(pdf)).removeRecursively();
    };
    if (!print::print_setup_call(kGeneralTitle).ok())
        return 3;
    GeneralReport general(settings, version);
    int pages = 0;
    const bench::Figures general_time = measure(rounds, [&] {
        clean();
        const RunResult r = general.run(funcion, recibos, {date, Order::Name, 0});
        pages = r.pages;
        return r.kind == RunResult::Kind::Printed;
    });
    ok &= report("general report, one date, to PDF", general_time, std::max(0.2, 3.0 * employees / 10000.0));
    ok &= per_page("  a page of it", general_time, pages);

    // The report by pay code over the 12 newest dates, for a code the payslips hold.
    const Recibos sample = company.payslip(0);
    PayCodeReport::Choice c;
    c.code = sample.codieve(1);
    c.description = "SALARIO";
    const int first = std::max(0, company.dates() - 12);
    c.first_date = bench::Company::date(first);
    c.last_date = bench::Company::date(company.dates() - 1);
    const long in_period = std::min<long>(payslips, 12L * employees);
    if (!print::print_setup_call(kPayCodeTitle).ok())
        return 3;
    PayCodeReport paycode(settings, version);
    const bench::Figures paycode_time = measure(rounds, [&] {
        clean();
        const RunResult r = paycode.run(funcion, recibos, c);
        pages = r.pages;
        return r.kind == RunResult::Kind::Printed;
    });
    ok &= report("pay-code report, 12 dates, to PDF", paycode_time, std::max(0.2, 3.0 * in_period / 120000.0));
    ok &= per_page("  a page of it", paycode_time, pages);
    return ok ? 0 : 1;
}
