// zelta-bench [--peer RUN] [employees payslips]: the storage benchmark. Our keyed-file layer and
// plain SQLite do the same work on the same company, each in its own child process, and a table
// compares them with the targets. With --peer, the indexed-file peer's script RUN is run after
// them with the same employees, and a second table holds ours against its rates. Exit status:
// 0 every target and goal met, 1 one missed, 2 bad arguments, 3 a run of ours failed (a peer
// that cannot run is reported and leaves the status to the rest).
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "bench.h"
#include "harness.h"
#include "peer.h"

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
constexpr double kPeerRatio = 1.0;      // our speed over the peer's, on every operation it does

// Ours against the peer on the operations it does; answers whether every goal was met.
bool print_peer_table(const SideResult& ours, const Plan& plan, long employees, long payslips, const PeerRates& peer)
{
    const double scanned = static_cast<double>(employees) * static_cast<double>(plan.scan_dates.size());
    const double deleted = static_cast<double>(employees) * static_cast<double>(plan.delete_dates.size());
    const struct {
        const char* operation;
        double ours, peer;
    } figures[] = {
        {"load payslips", static_cast<double>(payslips) / ours.load_payslips_s, peer.load},
        {"random read by REC-KEY", static_cast<double>(plan.reads) / ours.reads_s, peer.reads},
        {"start + read next, one date on REC-ALT-KEY", scanned / ours.scan_s, peer.scan},
        {"read lock + rewrite + unlock", static_cast<double>(plan.lock_rewrites) / ours.lock_rewrites_s,
         peer.lock_rewrites},
        {"delete one date on REC-ALT-KEY", deleted / ours.delete_s, peer.deletes},
    };
    bool all = true;
    std::vector<std::vector<std::string>> body;
    for (const auto& f : figures) {
        const bool met = f.ours >= kPeerRatio * f.peer;
        all = all && met;
        body.push_back({f.operation, rate(f.ours), rate(f.peer), ratio_text(f.ours / f.peer),
                        fmt(">= %.2f", kPeerRatio), met ? "pass" : "FAIL"});
    }
    std::printf("\nAgainst the indexed-file peer (GnuCOBOL indexed files), %s employees with %ld dates each, in "
                "this run:\n\n",
                count(employees).c_str(), kPeerDates);
    print_grid({"operation", "ours", "peer", "ours/peer", "goal", "result"}, {false, true, true, true, true, false},
               {}, body);
    std::printf("\nours, peer: records (or operations) a second, each side at its own counts; ours/peer: our speed "
                "over\nthe peer's. The peer does not sync and takes no transaction scope, and its times include "
                "OPEN\nand CLOSE; ours keeps every commit on disk and loads, rewrites and deletes inside a scope.\n");
    return all;
}

}  // namespace

int main(int argc, char** argv)
{
    // --peer RUN comes first; the sizes follow as they do alone.
    std::string peer_script;
    if (argc >= 3 && std::strcmp(argv[1], "--peer") == 0) {
        peer_script = argv[2];
        argc -= 2;
        argv += 2;
    }
    long employees = 0, payslips = 0;
    if (const int rc = parse_sizes("zelta-bench", argc, argv, employees, payslips, "[--peer RUN] "); rc >= 0)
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

    // The peer runs after both sides, so that its rates come from the same run.
    std::optional<PeerRates> peer;
    std::string peer_note;
    if (!peer_script.empty() && payslips != employees * kPeerDates) {
        peer_note = "skipped: it runs " + std::to_string(kPeerDates) + " dates of every employee, and " +
                    count(payslips) + " payslips are not " + std::to_string(kPeerDates) + " dates of " +
                    count(employees) + " employees";
    } else if (!peer_script.empty()) {
        std::fprintf(stderr, "zelta-bench: indexed-file peer (%s %ld)...\n", peer_script.c_str(), employees);
        peer = run_peer(peer_script, employees, peer_note);
        if (!peer)
            peer_note = "not run: " + peer_note;
    }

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
    bool all = print_table(rows, kMinRatio, Verdicts{"pass", "FAIL", "target"});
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
    if (peer)
        all = print_peer_table(ours, plan, employees, payslips, *peer) && all;
    else if (!peer_note.empty())
        std::printf("\nIndexed-file peer %s.\n", peer_note.c_str());
    return all ? 0 : 1;
}
