#pragma once
// The storage benchmark: the same work done by our keyed-file layer and by plain SQLite with the
// same schema and pragmas, each side in its own child process so that their peak memory stays
// apart.
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "company.h"
#include "zelta/keyed_file.h"

namespace zelta::bench {

// What each side does, fixed before either runs.
struct Plan {
    long reads = 0;             // random reads by REC-KEY
    long lock_rewrites = 0;     // read with lock + rewrite + unlock, inside one transaction scope
    long durable_rewrites = 0;  // the same, one at a time outside any scope
    std::vector<int> scan_dates;    // dates read in REC-ALT-KEY order
    std::vector<int> delete_dates;  // dates deleted, each inside its own scope
};

// Filled by a side in its child process and passed back through a pipe, hence plain data.
struct SideResult {
    double load_employees_s = 0;
    double load_payslips_s = 0;
    double reads_s = 0;
    double scan_s = 0;         // all scan dates together
    long scanned = 0;          // records read by the scans
    double lock_rewrites_s = 0;
    double durable_s = 0;      // all durable rewrites together
    double durable_p99_s = 0;  // the 99th percentile of one
    double durable_max_s = 0;  // the slowest one
    double delete_s = 0;       // all deleted dates together
    long deleted = 0;
    long maxrss_kb = 0;
    // Peaks sampled while the side runs: private anonymous memory (heap, page cache) and the
    // file pages mapped into the process, which the kernel may drop and read again at will.
    long peak_anon_kb = 0;
    long peak_file_kb = 0;
    bool ok = false;
    char error[512] = {};
};

// A failed operation: the side stops and the run reports the message.
struct BenchError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using Clock = std::chrono::steady_clock;
inline double seconds_since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// REC-KEYs of random payslips, drawn before the clock starts; a seed gives the same keys on
// both sides.
std::vector<std::string> random_keys(const Company& c, long count, std::uint64_t seed);

// The change every rewrite makes: the payslip's net moves between bank and cash (the totals stay
// consistent, so a record rewritten twice is still a sound payslip).
void switch_payment(std::string& record);

// The durations of the durable rewrites: their total, 99th percentile and slowest into `r`.
void durable_figures(std::vector<double> times, SideResult& r);

// Each side works in its own folder, which exists and is empty. Ours keeps its files in `home`:
// the folder's files, or the server's tables named after them.
SideResult run_ours(const Company& c, const Plan& p, const std::filesystem::path& folder, Home home);
SideResult run_plain(const Company& c, const Plan& p, const std::filesystem::path& folder);

}  // namespace zelta::bench
