// zelta-bench [employees payslips]: the storage benchmark. Our keyed-file layer and plain SQLite
// do the same work on the same company, each in its own child process, and a table compares
// them with the targets. Exit status: 0 every target met, 1 a target missed, 2 bad arguments,
// 3 a run failed.
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "bench.h"

namespace zelta::bench {

std::vector<std::string> random_keys(const Company& c, long count, std::uint64_t seed)
{
    IndexStream pick(seed, c.payslips());
    std::vector<std::string> keys;
    keys.reserve(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i)
        keys.push_back(c.payslip_key(pick.next()));
    return keys;
}

void switch_payment(std::string& record)
{
    Recibos r(std::move(record));
    const Centavos bank = r.vlbanco();
    const bool moved = r.set_vlbanco(r.vlcaixa()) && r.set_vlcaixa(bank);
    record = std::move(r.bytes());
    if (!moved)
        throw BenchError("a payslip read back has totals that do not fit their fields");
}

void durable_figures(std::vector<double> times, SideResult& r)
{
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    r.durable_s = 0;
    for (double t : times)
        r.durable_s += t;
    // The nearest-rank percentile: with 200 rewrites the 99th is the 198th, the third slowest.
    const std::size_t rank = (times.size() * 99 + 99) / 100;
    r.durable_p99_s = times[std::min(times.size(), std::max<std::size_t>(rank, 1)) - 1];
    r.durable_max_s = times.back();
}

}  // namespace zelta::bench

namespace {

using namespace zelta::bench;
namespace fs = std::filesystem;

// The targets at the reference size (10,000 employees, 1,000,000 payslips); time targets of
// whole loads and whole dates scale with the run's size, so a small run is held to the same rate.
constexpr double kMinRatio = 0.8;
constexpr double kLoadSecondsPerMillion = 12;
constexpr double kReadsPerSecond = 80000;
constexpr double kScanSecondsPer10k = 0.02;
constexpr double kLockRewritesPerSecond = 30000;
constexpr double kDurableSeconds = 0.005;  // at the 99th percentile
constexpr double kDeleteSecondsPer10k = 0.25;
constexpr double kPeakMegabytes = 200;  // private anonymous memory

// Samples the process's resident memory while a side runs and keeps the peaks. The kernel
// gives no peak of anonymous memory alone, so it is read every few milliseconds; what lives
// shorter than that between two samples is missed, which the page cache (the bulk) never does.
class MemoryWatch {
public:
    MemoryWatch() : thread_([this] { run(); }) {}
    ~MemoryWatch() { stop(); }
    void stop()
    {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard<std::mutex> l(m_);
            stopping_ = true;
        }
        cv_.notify_all();
        thread_.join();
        sample();
    }
    long anon_kb() const { return anon_kb_; }
    long file_kb() const { return file_kb_; }

private:
    void run()
    {
        std::unique_lock<std::mutex> l(m_);
        while (!stopping_) {
            sample();
            cv_.wait_for(l, std::chrono::milliseconds(5));
        }
    }
    void sample()
    {
        std::FILE* f = std::fopen("/proc/self/status", "r");
        if (!f)
            return;
        char line[256];
        long v = 0;
        while (std::fgets(line, sizeof line, f)) {
            if (std::sscanf(line, "RssAnon: %ld", &v) == 1)
                anon_kb_ = std::max(anon_kb_, v);
            else if (std::sscanf(line, "RssFile: %ld", &v) == 1)
                file_kb_ = std::max(file_kb_, v);
        }
        std::fclose(f);
    }
    long anon_kb_ = 0, file_kb_ = 0;
    bool stopping_ = false;
    std::mutex m_;
    std::condition_variable cv_;
    std::thread thread_;
};

bool parse_count(const char* s, long max, long& out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    if (errno != 0 || end == s || *end != '\0' || v < 1 || v > max)
        return false;
    out = v;
    return true;
}

// Runs one side in a child process and brings its result back through a pipe.
SideResult run_child(const char* name, SideResult (*side)(const Company&, const Plan&, const fs::path&),
                     const Company& c, const Plan& p, const fs::path& folder)
{
    SideResult r;
    int fds[2];
    if (pipe(fds) != 0) {
        std::snprintf(r.error, sizeof r.error, "%s: pipe: %s", name, std::strerror(errno));
        return r;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::snprintf(r.error, sizeof r.error, "%s: fork: %s", name, std::strerror(errno));
        close(fds[0]);
        close(fds[1]);
        return r;
    }
    if (pid == 0) {
        close(fds[0]);
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGQUIT, SIG_DFL);
        SideResult mine;
        MemoryWatch watch;
        try {
            fs::create_directory(folder);
            mine = side(c, p, folder);
            mine.ok = true;
        } catch (const std::exception& e) {
            mine = SideResult{};
            std::snprintf(mine.error, sizeof mine.error, "%s", e.what());
        }
        watch.stop();
        mine.peak_anon_kb = watch.anon_kb();
        mine.peak_file_kb = watch.file_kb();
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        mine.maxrss_kb = ru.ru_maxrss;
        const char* at = reinterpret_cast<const char*>(&mine);
        std::size_t left = sizeof mine;
        while (left > 0) {
            const ssize_t n = write(fds[1], at, left);
            if (n <= 0 && errno != EINTR)
                _exit(3);
            if (n > 0) {
                at += n;
                left -= static_cast<std::size_t>(n);
            }
        }
        _exit(0);
    }
    close(fds[1]);
    char* at = reinterpret_cast<char*>(&r);
    std::size_t got = 0;
    while (got < sizeof r) {
        const ssize_t n = read(fds[0], at + got, sizeof r - got);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    close(fds[0]);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (got != sizeof r) {
        r = SideResult{};
        if (WIFSIGNALED(wstatus))
            std::snprintf(r.error, sizeof r.error, "%s: the run died of signal %d", name, WTERMSIG(wstatus));
        else
            std::snprintf(r.error, sizeof r.error, "%s: the run ended without a result", name);
    }
    return r;
}

struct Row {
    std::string operation;
    std::string ours, plain;      // speeds (records or operations a second)
    std::optional<double> ratio;  // our speed over plain's; none where speed means nothing
    std::string measured;         // ours, in the unit of the target
    std::string target;
    bool target_met = true;
};

std::string fmt(const char* format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string count(long n)
{
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::string rate(double per_second) { return count(std::lround(per_second)) + "/s"; }

std::string seconds(double s)
{
    if (s < 0.01)
        return fmt("%.2f ms", s * 1000);
    if (s < 1)
        return fmt("%.4f s", s);
    return fmt("%.2f s", s);
}

int usage()
{
    std::fprintf(stderr,
                 "usage: zelta-bench [employees payslips]\n"
                 "  employees 1 to 999999 (default 10000), payslips at least one date's worth\n"
                 "  (default 1000000: 100 dates of 10000 employees)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    long employees = 10000, payslips = 1000000;
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        usage();
        return 0;
    }
    if (argc != 1 && argc != 3)
        return usage();
    if (argc == 3) {
        if (!parse_count(argv[1], 999999, employees) || !parse_count(argv[2], 100000000, payslips) ||
            payslips < employees) {
            std::fprintf(stderr, "zelta-bench: bad sizes \"%s\" \"%s\"\n", argv[1], argv[2]);
            return usage();
        }
        if ((payslips + employees - 1) / employees > 100000) {
            std::fprintf(stderr, "zelta-bench: more than 100000 payslip dates\n");
            return usage();
        }
    }

    const Company company(employees, payslips);
    Plan plan;
    // Enough operations even in a small run for the clock to mean something.
    plan.reads = std::clamp(payslips / 5, 50000L, 200000L);
    plan.lock_rewrites = std::clamp(payslips / 10, 20000L, 100000L);
    plan.durable_rewrites = std::clamp(payslips / 5000, 100L, 200L);
    const int full = company.full_dates();
    const int scans = std::min(full, 10), deletes = std::min(full, 3);
    for (int i = 0; i < scans; ++i)
        plan.scan_dates.push_back(static_cast<int>(static_cast<long>(i) * full / scans));
    for (int i = 0; i < deletes; ++i)
        plan.delete_dates.push_back(static_cast<int>(static_cast<long>(2 * i + 1) * full / (2 * deletes)));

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
    SideResult ours = run_child("ours", run_ours, company, plan, root / "ours");
    std::error_code ec;
    fs::remove_all(root / "ours", ec);
    SideResult plain;
    if (ours.ok) {
        std::fprintf(stderr, "zelta-bench: plain SQLite...\n");
        plain = run_child("plain", run_plain, company, plan, root / "plain");
    }
    fs::remove_all(root, ec);

    for (const SideResult* r : {&ours, &plain}) {
        if (!r->ok) {
            std::fprintf(stderr, "zelta-bench: %s\n", r->error[0] ? r->error : "plain: not run");
            return 3;
        }
    }
    const long per_scan = employees * static_cast<long>(plan.scan_dates.size());
    const long per_delete = employees * static_cast<long>(plan.delete_dates.size());
    for (const auto& [name, r] : {std::pair{"ours", &ours}, std::pair{"plain", &plain}}) {
        if (r->scanned != per_scan || r->deleted != per_delete) {
            std::fprintf(stderr, "zelta-bench: %s read %ld and deleted %ld payslips of the dates, not %ld and %ld\n",
                         name, r->scanned, r->deleted, per_scan, per_delete);
            return 3;
        }
    }

    const double scale = static_cast<double>(employees) / 10000;
    const double nscan = static_cast<double>(per_scan), ndelete = static_cast<double>(per_delete);
    const double ndates_scan = static_cast<double>(plan.scan_dates.size());
    const double ndates_delete = static_cast<double>(plan.delete_dates.size());
    const double ndurable = static_cast<double>(plan.durable_rewrites);
    std::vector<Row> rows;
    // `n` records or operations took `ours_s` and `plain_s` seconds; the target is a rate.
    auto by_rate = [&](std::string op, double n, double ours_s, double plain_s, double target) {
        rows.push_back({std::move(op), rate(n / ours_s), rate(n / plain_s), plain_s / ours_s, rate(n / ours_s),
                        target > 0 ? ">= " + rate(target) : "ratio only", n / ours_s >= target});
    };
    // The same, with a target on the time of one unit of `per` (a load, a date, an operation).
    auto by_time = [&](std::string op, double n, double per, double ours_s, double plain_s, double target) {
        rows.push_back({std::move(op), rate(n / ours_s), rate(n / plain_s), plain_s / ours_s, seconds(ours_s / per),
                        "< " + seconds(target), ours_s / per < target});
    };
    by_rate("load employees, one scope (" + count(employees) + ")", static_cast<double>(employees),
            ours.load_employees_s, plain.load_employees_s, 0);
    by_time("load payslips, one scope (" + count(payslips) + ")", static_cast<double>(payslips), 1,
            ours.load_payslips_s, plain.load_payslips_s, kLoadSecondsPerMillion * static_cast<double>(payslips) / 1e6);
    by_rate("random read by REC-KEY (" + count(plan.reads) + ")", static_cast<double>(plan.reads), ours.reads_s,
            plain.reads_s, kReadsPerSecond);
    by_time("start + read next, one date on REC-ALT-KEY (" + count(employees) + ")", nscan, ndates_scan, ours.scan_s,
            plain.scan_s, kScanSecondsPer10k * scale);
    by_rate("read lock + rewrite + unlock, one scope (" + count(plan.lock_rewrites) + ")",
            static_cast<double>(plan.lock_rewrites), ours.lock_rewrites_s, plain.lock_rewrites_s,
            kLockRewritesPerSecond);
    rows.push_back({"read lock + durable rewrite + unlock, no scope (99th percentile)",
                    rate(ndurable / ours.durable_s), rate(ndurable / plain.durable_s), plain.durable_s / ours.durable_s,
                    seconds(ours.durable_p99_s), "< " + seconds(kDurableSeconds),
                    ours.durable_p99_s < kDurableSeconds});
    by_time("delete one date on REC-ALT-KEY, one scope (" + count(employees) + ")", ndelete, ndates_delete,
            ours.delete_s, plain.delete_s, kDeleteSecondsPer10k * scale);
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
    std::size_t w = 9;
    for (const auto& row : rows)
        w = std::max(w, row.operation.size());
    const int wi = static_cast<int>(w);
    std::printf("| %-*s | %12s | %12s | %10s | %10s | %12s | %-11s |\n", wi, "operation", "ours", "plain",
                "ours/plain", "measured", "target", "result");
    std::printf("|%s|", std::string(w + 2, '-').c_str());
    for (int width : {12, 12, 10, 10, 12})
        std::printf("%s:|", std::string(static_cast<std::size_t>(width) + 1, '-').c_str());
    std::printf("%s|\n", std::string(13, '-').c_str());
    bool all = true;
    for (const auto& row : rows) {
        const bool ratio_met = !row.ratio || *row.ratio >= kMinRatio;
        const char* result = row.target_met && ratio_met ? "pass"
                             : !row.target_met && !ratio_met ? "FAIL both"
                             : !row.target_met             ? "FAIL target"
                                                           : "FAIL ratio";
        all = all && row.target_met && ratio_met;
        std::printf("| %-*s | %12s | %12s | %10s | %10s | %12s | %-11s |\n", wi, row.operation.c_str(),
                    row.ours.c_str(), row.plain.c_str(), row.ratio ? fmt("%.2f", *row.ratio).c_str() : "-",
                    row.measured.c_str(), row.target.c_str(), result);
    }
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
