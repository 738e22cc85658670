#pragma once
// What both storage benchmarks (local files and server) share: sides run in child processes
// whose results come back through pipes, the memory they peak at, and the table's number formats.
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "bench.h"

namespace zelta::bench {

// Samples the process's resident memory while a side runs and keeps the peaks. The kernel
// gives no peak of anonymous memory alone, so it is read every few milliseconds; what lives
// shorter than that between two samples is missed, which the page cache (the bulk) never does.
class MemoryWatch {
public:
    MemoryWatch();
    ~MemoryWatch() { stop(); }
    MemoryWatch(const MemoryWatch&) = delete;
    MemoryWatch& operator=(const MemoryWatch&) = delete;
    void stop();
    long anon_kb() const { return anon_kb_; }
    long file_kb() const { return file_kb_; }

private:
    void run();
    void sample();
    long anon_kb_ = 0, file_kb_ = 0;
    bool stopping_ = false;
    std::mutex m_;
    std::condition_variable cv_;
    std::thread thread_;
};

// A count within [1, max] from the command line.
bool parse_count(const char* s, long max, long& out);

std::string fmt(const char* format, double v);
std::string count(long n);  // 1,000,000
std::string rate(double per_second);
// A ratio to two places, cut rather than rounded: a figure shown at its goal has met it.
std::string ratio_text(double r);
std::string seconds(double s);

// The sizes from "[employees payslips]" (10,000 and 1,000,000 when none are given). Answers -1
// to go on, or the exit status: 0 after --help, 2 for bad arguments. `options` are shown before
// the sizes in the usage (the program takes them off argv itself).
int parse_sizes(const char* program, int argc, char** argv, long& employees, long& payslips,
                const char* options = "");

// The dates each side reads in order (up to 10) and deletes (up to 3), spread over the full dates.
void choose_dates(const Company& c, Plan& p);

// A side's count of payslips read and deleted against the plan; false (with the message on
// stderr) when they differ.
bool counts_agree(const char* program, const char* name, const SideResult& r, const Plan& p, long employees);

struct Row {
    std::string operation;
    std::string ours, plain;      // speeds (records or operations a second)
    std::optional<double> ratio;  // our speed over plain's; none where speed means nothing
    std::string measured;         // ours, in the unit of the target
    std::string target;
    bool target_met = true;
};

// The targets at the reference size (10,000 employees, 1,000,000 payslips); time targets of
// whole loads and whole dates scale with the run's size, so a small run is held to the same
// rate. Zero: the operation is held to the ratio only.
struct Targets {
    double load_seconds_per_million = 0;
    double reads_per_second = 0;
    double scan_seconds_per_10k = 0;
    double lock_rewrites_per_second = 0;
    double durable_seconds = 0;  // at the 99th percentile
    double delete_seconds_per_10k = 0;
};

// The rows of the workloads both sides do, ours against plain.
std::vector<Row> side_rows(const SideResult& ours, const SideResult& plain, const Plan& p, long employees,
                           long payslips, const Targets& t);

// How a row's result reads: the word for met, the word for missed, and the name of the target.
struct Verdicts {
    const char* met;
    const char* missed;
    const char* target;
};

// Prints a Markdown table: `header`, then the rows of `body` (as many cells each), every column
// as wide as its widest cell and at least its `min_widths`; `right` aligns a column to the right.
void print_grid(const std::vector<std::string>& header, const std::vector<bool>& right,
                const std::vector<std::size_t>& min_widths, const std::vector<std::vector<std::string>>& body);

// Prints the table and answers whether every row met its target and the ratio.
bool print_table(const std::vector<Row>& rows, double min_ratio, const Verdicts& v);

// Writes `count` records made by `make(i)` with `put(record)` between `begin()` and `commit()`,
// and answers the seconds it took. Records are made in batches before the clock runs, so only
// the storage is timed.
template <typename Make, typename Begin, typename Put, typename Commit>
double timed_load(long count, Make make, Begin begin, Put put, Commit commit)
{
    constexpr long kBatch = 10000;
    std::vector<std::string> batch;
    batch.reserve(kBatch);
    double seconds = 0;
    auto t0 = Clock::now();
    begin();
    for (long i = 0; i < count;) {
        seconds += seconds_since(t0);
        batch.clear();
        for (long n = 0; n < kBatch && i < count; ++n, ++i)
            batch.push_back(make(i));
        t0 = Clock::now();
        for (const auto& rec : batch)
            put(rec);
    }
    commit();
    return seconds + seconds_since(t0);
}

// True once a child has died of Ctrl-C: the run stops there (and clears up what it made).
bool interrupted();
void note_interrupted();

// A result with memory figures gets them filled from a MemoryWatch around the work.
template <typename R>
concept WithMemory = requires(R r) {
    r.peak_anon_kb;
    r.peak_file_kb;
    r.maxrss_kb;
};

// Runs `work(i, go)` for i = 0..n-1, each in a child process of its own, and brings their
// results back through pipes. A child calls go() when it is ready to be timed; go() returns
// once every child is ready, so that all of them work at once. R is plain data with `ok` and
// `error`; an exception in the work becomes its error.
template <typename R, typename Work>
std::vector<R> run_children(const char* name, int n, Work work)
{
    // A child names itself by one byte when it is ready.
    n = std::clamp(n, 1, 255);
    static_assert(std::is_trivially_copyable_v<R>);
    std::vector<R> results(static_cast<std::size_t>(n));
    std::vector<int> reads(static_cast<std::size_t>(n), -1);
    std::vector<pid_t> pids(static_cast<std::size_t>(n), -1);
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) {
        std::snprintf(results[0].error, sizeof results[0].error, "%s: pipe: %s", name, std::strerror(errno));
        return results;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    for (int i = 0; i < n; ++i) {
        R& r = results[static_cast<std::size_t>(i)];
        int fds[2];
        if (pipe(fds) != 0) {
            std::snprintf(r.error, sizeof r.error, "%s: pipe: %s", name, std::strerror(errno));
            continue;
        }
        const pid_t pid = fork();
        if (pid < 0) {
            std::snprintf(r.error, sizeof r.error, "%s: fork: %s", name, std::strerror(errno));
            close(fds[0]);
            close(fds[1]);
            continue;
        }
        if (pid == 0) {
            close(fds[0]);
            close(ready[0]);
            close(go[1]);
            for (int fd : reads)
                if (fd >= 0)
                    close(fd);
            std::signal(SIGINT, SIG_DFL);
            std::signal(SIGQUIT, SIG_DFL);
            bool waited = false;
            auto wait_go = [&] {
                if (waited)
                    return;
                waited = true;
                const unsigned char c = static_cast<unsigned char>(i);
                if (write(ready[1], &c, 1) != 1)
                    _exit(3);
                char x;
                while (read(go[0], &x, 1) < 0 && errno == EINTR) {
                }
            };
            R mine{};
            // Only a result with memory figures is watched: the sampling costs the work a little.
            std::optional<MemoryWatch> watch;
            if constexpr (WithMemory<R>)
                watch.emplace();
            try {
                mine = work(i, wait_go);
                mine.ok = true;
            } catch (const std::exception& e) {
                mine = R{};
                std::snprintf(mine.error, sizeof mine.error, "%s", e.what());
            }
            // A child that failed before it was ready still counts as ready, so the others go.
            wait_go();
            if constexpr (WithMemory<R>) {
                watch->stop();
                mine.peak_anon_kb = watch->anon_kb();
                mine.peak_file_kb = watch->file_kb();
                rusage ru{};
                getrusage(RUSAGE_SELF, &ru);
                mine.maxrss_kb = ru.ru_maxrss;
            }
            const char* at = reinterpret_cast<const char*>(&mine);
            std::size_t left = sizeof mine;
            while (left > 0) {
                const ssize_t k = write(fds[1], at, left);
                if (k <= 0 && errno != EINTR)
                    _exit(3);
                if (k > 0) {
                    at += k;
                    left -= static_cast<std::size_t>(k);
                }
            }
            _exit(0);
        }
        close(fds[1]);
        reads[static_cast<std::size_t>(i)] = fds[0];
        pids[static_cast<std::size_t>(i)] = pid;
    }
    close(ready[1]);
    // Every child says it is ready (or ends) before any is let go.
    std::vector<bool> is_ready(static_cast<std::size_t>(n), false);
    for (int i = 0; i < n; ++i)
        is_ready[static_cast<std::size_t>(i)] = pids[static_cast<std::size_t>(i)] < 0;
    while (!std::all_of(is_ready.begin(), is_ready.end(), [](bool b) { return b; })) {
        pollfd p{ready[0], POLLIN, 0};
        const int k = poll(&p, 1, 200);
        if (k > 0) {
            unsigned char c;
            const ssize_t got = read(ready[0], &c, 1);
            if (got == 1 && c < n)
                is_ready[c] = true;
            else if (got == 0)
                break;
            continue;
        }
        // A child killed before it was ready never says so.
        for (int i = 0; i < n; ++i) {
            siginfo_t info{};
            if (!is_ready[static_cast<std::size_t>(i)] &&
                waitid(P_PID, static_cast<id_t>(pids[static_cast<std::size_t>(i)]), &info,
                       WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid != 0)
                is_ready[static_cast<std::size_t>(i)] = true;
        }
    }
    close(ready[0]);
    close(go[1]);
    close(go[0]);
    for (int i = 0; i < n; ++i) {
        const int fd = reads[static_cast<std::size_t>(i)];
        if (fd < 0)
            continue;
        R& r = results[static_cast<std::size_t>(i)];
        char* at = reinterpret_cast<char*>(&r);
        std::size_t got = 0;
        while (got < sizeof r) {
            const ssize_t k = read(fd, at + got, sizeof r - got);
            if (k == 0)
                break;
            if (k < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            got += static_cast<std::size_t>(k);
        }
        close(fd);
        int wstatus = 0;
        while (waitpid(pids[static_cast<std::size_t>(i)], &wstatus, 0) < 0 && errno == EINTR) {
        }
        if (got != sizeof r) {
            r = R{};
            if (WIFSIGNALED(wstatus) && (WTERMSIG(wstatus) == SIGINT || WTERMSIG(wstatus) == SIGQUIT))
                note_interrupted();
            if (WIFSIGNALED(wstatus))
                std::snprintf(r.error, sizeof r.error, "%s: the run died of signal %d", name, WTERMSIG(wstatus));
            else
                std::snprintf(r.error, sizeof r.error, "%s: the run ended without a result", name);
        }
    }
    return results;
}

template <typename R, typename Work>
R run_child(const char* name, Work work)
{
    return run_children<R>(name, 1, [&](int, auto&&) { return work(); })[0];
}

}  // namespace zelta::bench
