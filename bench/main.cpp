// zelta-bench [employees payslips]: the storage benchmark. Our keyed-file layer and plain SQLite
// do the same work on the same company, each in its own child process, and a table compares
// them with the targets. Exit status: 0 every target met, 1 a target missed, 2 bad arguments,
// 3 a run failed.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "bench.h"
#include "harness.h"

namespace {

using namespace zelta::bench;
namespace fs = std::filesystem;

constexpr double kMinRatio = 0.8;
constexpr Targets kTargets{
    .load_seconds_per_million = 12,
    .reads_per_second = 80000,
    .scan_seconds_per_10k = 0.02,
    .lock_rewrites_per_second = 30000,
    .durable_seconds = 0.005,
    .delete_seconds_per_10k = 0.25,
};
constexpr double kPeakMegabytes = 200;  // private anonymous memory

}  // namespace

int main(int argc, char** argv)
{
    long employees = 0, payslips = 0;
    if (const int rc = parse_sizes("zelta-bench", argc, argv, employees, payslips); rc >= 0)
        return rc;

    const Company company(employees, payslips);
    Plan plan;
    // Enough operations even in a small run for the clock to mean something.
    plan.reads = std::clamp(payslips / 5, 50000L, 200000L);
    plan.lock_rewrites = std::clamp(payslips / 10, 20000L, 100000L);
    plan.durable_rewrites = std::clamp(payslips / 5000, 100L, 200L);
    choose_dates(company, plan);

    std::string templ = (fs::temp_directory_path() / "zelta-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
        std::fprintf(stderr, "zelta-bench: cannot make a temporary folder in %s: %s\n",
                     fs::temp_directory_path().c_str(), std::strerror(errno));
        return 3;
    }
    const fs::path root = templ;

    // Ctrl-C stops the child that is running; this process stays to remove the data.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);

    std::fprintf(stderr, "zelta-bench: %s employees, %s payslips in %s\n", count(employees).c_str(),
                 count(payslips).c_str(), root.c_str());
    std::fprintf(stderr, "zelta-bench: keyed-file layer...\n");
    SideResult ours = run_child<SideResult>("ours", [&] {
        fs::create_directory(root / "ours");
        return run_ours(company, plan, root / "ours", zelta::Home::Local);
    });
    std::error_code ec;
    fs::remove_all(root / "ours", ec);
    SideResult plain;
    if (ours.ok) {
        std::fprintf(stderr, "zelta-bench: plain SQLite...\n");
        plain = run_child<SideResult>("plain", [&] {
            fs::create_directory(root / "plain");
            return run_plain(company, plan, root / "plain");
        });
    }
    fs::remove_all(root, ec);

    for (const SideResult* r : {&ours, &plain}) {
        if (!r->ok) {
            std::fprintf(stderr, "zelta-bench: %s\n", r->error[0] ? r->error : "plain: not run");
            return 3;
        }
    }
    if (!counts_agree("zelta-bench", "ours", ours, plan, employees) ||
        !counts_agree("zelta-bench", "plain", plain, plan, employees))
        return 3;

    std::vector<Row> rows = side_rows(ours, plain, plan, employees, payslips, kTargets);
    auto mb = [](long kb) { return fmt("%.1f MB", static_cast<double>(kb) / 1024); };
    rows.push_back({"peak private memory (anonymous)", mb(ours.peak_anon_kb), mb(plain.peak_anon_kb), std::nullopt,
                    mb(ours.peak_anon_kb), fmt("< %.0f MB", kPeakMegabytes),
                    static_cast<double>(ours.peak_anon_kb) / 1024 < kPeakMegabytes});
    rows.push_back({"peak file pages mapped (not counted)", mb(ours.peak_file_kb), mb(plain.peak_file_kb),
                    std::nullopt, mb(ours.peak_file_kb), "-", true});
    rows.push_back({"peak resident, both kinds (maxrss)", mb(ours.maxrss_kb), mb(plain.maxrss_kb), std::nullopt,
                    mb(ours.maxrss_kb), "-", true});

    std::printf("Storage benchmark: %s employees, %s payslips (%d dates), SQLite %s\n\n", count(employees).c_str(),
                count(payslips).c_str(), company.dates(), sqlite3_libversion());
    const bool all = print_table(rows, kMinRatio, Verdicts{"pass", "FAIL", "target"});
    std::printf("\nours, plain: records (or operations) a second; ours/plain: our speed over plain SQLite's, at "
                "least %.1f\non every operation; measured: ours, in the unit of the target (time per load, date or "
                "operation).\n",
                kMinRatio);
    std::printf("Means of %zu dates read, %zu deleted; %ld durable rewrites (99th percentile: ours %s, plain %s;\n"
                "slowest: ours %s, plain %s).\n",
                plan.scan_dates.size(), plan.delete_dates.size(), plan.durable_rewrites,
                seconds(ours.durable_p99_s).c_str(), seconds(plain.durable_p99_s).c_str(),
                seconds(ours.durable_max_s).c_str(), seconds(plain.durable_max_s).c_str());
    if (employees != 10000 || payslips != 1000000)
        std::printf("Time targets of loads and dates are scaled from 1,000,000 payslips and 10,000 per date.\n");
    return all ? 0 : 1;
}
