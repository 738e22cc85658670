/*
 * Gives both sides of the benchmark the same inputs and turns their raw timings into a judged
 * table. Sizes parsed from the command line and the dates chosen from them set the plan; once the
 * sides have run, their counts are checked against it, and only then do rows of rates, ratios and
 * targets mean anything. Rows carry finished text along with the unrounded ratio and verdict, so
 * printing decides nothing from rounded figures. A sampling thread records memory peaks, and a
 * process-wide flag remembers an interrupted child.
 */
#include "harness.h"

#include <cmath>
#include <cstdlib>

namespace zelta::bench {


// Both sides get the same keys in the same order when they pass the same seed and company, so
// their reads are comparable.
std::vector<std::string> random_keys(const Company& c, long count, std::uint64_t seed)
{
    IndexStream pick(seed, c.payslips());
    std::vector<std::string> keys;
    keys.reserve(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i)
        keys.push_back(c.payslip_key(pick.next()));
    return keys;
}

// Exchanges the bank and cash totals in place, so the rewrite stores changed data of the same
// kind. The bank value is saved first because the first setter overwrites it.
void switch_payment(std::string& record)
{
    Recibos r(std::move(record));
    const Centavos bank = r.vlbanco();
    const bool moved = r.set_vlbanco(r.vlcaixa()) && r.set_vlcaixa(bank);
    // The bytes go back before the throw: the move above emptied the caller's string, which would
    // otherwise lose the record when a setter refuses.
    record = std::move(r.bytes());
    if (!moved)
        throw BenchError("a payslip read back has totals that do not fit their fields");
}

// Takes the times by value because it sorts them. With no times, the result keeps whatever figures
// it had.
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
    // The rank counts from 1, hence the final minus one: 100 times give rank 99 and index 98, a
    // single time gives rank 1 and index 0. The clamp keeps the index inside the vector.
    r.durable_p99_s = times[std::min(times.size(), std::max<std::size_t>(rank, 1)) - 1];
    r.durable_max_s = times.back();
}


namespace {
// Set in the parent when a child dies of SIGINT or SIGQUIT, and not cleared again.
bool g_interrupted = false;
}

bool interrupted() { return g_interrupted; }
void note_interrupted() { g_interrupted = true; }

// The thread starts running at once, which works because thread_ is the last member declared: the
// mutex, the condition variable and the flag already exist by then.
MemoryWatch::MemoryWatch() : thread_([this] { run(); }) {}

// May be called more than once: after the first join the thread is no longer joinable, so the
// destructor's call returns at once. Read the peaks after this, as the getters take no lock.
void MemoryWatch::stop()
{
    if (!thread_.joinable())
        return;
    {
        // Setting the flag under the lock keeps the notification from falling between the loop's
        // test of it and its wait.
        std::lock_guard<std::mutex> l(m_);
        stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
    // One last sample, taken after the join so that nothing else writes the peaks. It covers
    // growth since the thread's last look.
    sample();
}

void MemoryWatch::run()
{
    std::unique_lock<std::mutex> l(m_);
    while (!stopping_) {
        sample();
        // The wait releases the mutex, which lets stop() in. A spurious wake-up costs only an
        // extra sample.
        cv_.wait_for(l, std::chrono::milliseconds(5));
    }
}

// Raises the peaks from the kernel's current figures, in kB. If the file cannot be opened, the
// peaks stay as they are.
void MemoryWatch::sample()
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

bool parse_count(const char* s, long max, long& out)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would look
    // like a failure here.
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    // Rejects text with no digits (end == s) and trailing characters, as in "12x". `out` is
    // written only on success.
    if (errno != 0 || end == s || *end != '\0' || v < 1 || v > max)
        return false;
    out = v;
    return true;
}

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
        // A comma goes in wherever the digits left are a multiple of three: for 1234567, before
        // the 2 (six left) and the 5 (three left).
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::string rate(double per_second) { return count(std::lround(per_second)) + "/s"; }

// The small addend makes up for binary products just under a whole number: 0.29 * 100 comes to
// 28.999999999999996 and still shows 0.29, while 0.799 shows 0.79.
std::string ratio_text(double r) { return fmt("%.2f", std::floor(r * 100.0 + 1e-9) / 100.0); }

std::string seconds(double s)
{
    if (s < 0.01)
        return fmt("%.2f ms", s * 1000);
    if (s < 1)
        return fmt("%.4f s", s);
    return fmt("%.2f s", s);
}

int parse_sizes(const char* program, int argc, char** argv, long& employees, long& payslips, const char* options)
{
    auto usage = [program, options] {
        std::fprintf(stderr,
                     "usage: %s %s[employees payslips]\n"
                     "  employees 1 to 999999 (default 10000), payslips at least one date's worth\n"
                     "  (default 1000000: 100 dates of 10000 employees)\n",
                     program, options);
        return 2;
    };
    employees = 10000;
    payslips = 1000000;
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        usage();
        return 0;
    }
    if (argc != 1 && argc != 3)
        return usage();
    if (argc == 3) {
        // Requiring one payslip per employee ensures at least one full date, so side_rows never
        // divides by a count of zero dates.
        if (!parse_count(argv[1], 999999, employees) || !parse_count(argv[2], 100000000, payslips) ||
            payslips < employees) {
            std::fprintf(stderr, "%s: bad sizes \"%s\" \"%s\"\n", program, argv[1], argv[2]);
            return usage();
        }
        // Rounds up so that a partial last date counts too: 25 payslips of 10 employees are 3
        // dates.
        if ((payslips + employees - 1) / employees > 100000) {
            std::fprintf(stderr, "%s: more than 100000 payslip dates\n", program);
            return usage();
        }
    }
    return -1;
}

// Picks from full dates only, since counts_agree expects every employee on each. With 100 full
// dates the scans take 0, 10, ... 90 and the deletes 16, 50 and 83, the middles of three equal
// parts. The dates are appended, so the plan's lists must start empty.
void choose_dates(const Company& c, Plan& p)
{
    const int full = c.full_dates();
    const int scans = std::min(full, 10), deletes = std::min(full, 3);
    for (int i = 0; i < scans; ++i)
        p.scan_dates.push_back(static_cast<int>(static_cast<long>(i) * full / scans));
    for (int i = 0; i < deletes; ++i)
        p.delete_dates.push_back(static_cast<int>(static_cast<long>(2 * i + 1) * full / (2 * deletes)));
}

bool counts_agree(const char* program, const char* name, const SideResult& r, const Plan& p, long employees)
{
    const long per_scan = employees * static_cast<long>(p.scan_dates.size());
    const long per_delete = employees * static_cast<long>(p.delete_dates.size());
    if (r.scanned == per_scan && r.deleted == per_delete)
        return true;
    std::fprintf(stderr, "%s: %s read %ld and deleted %ld payslips of the dates, not %ld and %ld\n", program, name,
                 r.scanned, r.deleted, per_scan, per_delete);
    return false;
}

std::vector<Row> side_rows(const SideResult& ours, const SideResult& plain, const Plan& p, long employees,
                           long payslips, const Targets& t)
{
    // Targets per date are set for 10,000 employees: at 20,000, a target of 0.02 s becomes 0.04 s.
    const double scale = static_cast<double>(employees) / 10000;
    const double ndates_scan = static_cast<double>(p.scan_dates.size());
    const double ndates_delete = static_cast<double>(p.delete_dates.size());
    const double nscan = static_cast<double>(employees) * ndates_scan;
    const double ndelete = static_cast<double>(employees) * ndates_delete;
    const double ndurable = static_cast<double>(p.durable_rewrites);
    std::vector<Row> rows;
    // `n` records or operations took `ours_s` and `plain_s` seconds; the target is a rate.
    auto by_rate = [&](std::string op, double n, double ours_s, double plain_s, double target) {
        // Both sides did the same n, so the ratio of speeds is the inverse ratio of times. A zero
        // target is met by any rate.
        rows.push_back({std::move(op), rate(n / ours_s), rate(n / plain_s), plain_s / ours_s, rate(n / ours_s),
                        target > 0 ? ">= " + rate(target) : "ratio only", n / ours_s >= target});
    };
    // The same, with a target on the time of one unit of `per` (a load, a date, an operation).
    auto by_time = [&](std::string op, double n, double per, double ours_s, double plain_s, double target) {
        // `per` affects only the measured time and its verdict; the rates still count all n
        // records.
        rows.push_back({std::move(op), rate(n / ours_s), rate(n / plain_s), plain_s / ours_s, seconds(ours_s / per),
                        target > 0 ? "< " + seconds(target) : "ratio only", target <= 0 || ours_s / per < target});
    };
    by_rate("load employees, one scope (" + count(employees) + ")", static_cast<double>(employees),
            ours.load_employees_s, plain.load_employees_s, 0);
    by_time("load payslips, one scope (" + count(payslips) + ")", static_cast<double>(payslips), 1,
            ours.load_payslips_s, plain.load_payslips_s,
            t.load_seconds_per_million * static_cast<double>(payslips) / 1e6);
    by_rate("random read by REC-KEY (" + count(p.reads) + ")", static_cast<double>(p.reads), ours.reads_s,
            plain.reads_s, t.reads_per_second);
    by_time("start + read next, one date on REC-ALT-KEY (" + count(employees) + ")", nscan, ndates_scan, ours.scan_s,
            plain.scan_s, t.scan_seconds_per_10k * scale);
    by_rate("read lock + rewrite + unlock, one scope (" + count(p.lock_rewrites) + ")",
            static_cast<double>(p.lock_rewrites), ours.lock_rewrites_s, plain.lock_rewrites_s,
            t.lock_rewrites_per_second);
    // Judged by the 99th percentile, while the speeds and ratio come from the total time of all
    // the rewrites.
    rows.push_back({"read lock + durable rewrite + unlock, no scope (99th percentile)",
                    rate(ndurable / ours.durable_s), rate(ndurable / plain.durable_s), plain.durable_s / ours.durable_s,
                    seconds(ours.durable_p99_s), t.durable_seconds > 0 ? "< " + seconds(t.durable_seconds) : "ratio only",
                    t.durable_seconds <= 0 || ours.durable_p99_s < t.durable_seconds});
    by_time("delete one date on REC-ALT-KEY, one scope (" + count(employees) + ")", ndelete, ndates_delete,
            ours.delete_s, plain.delete_s, t.delete_seconds_per_10k * scale);
    return rows;
}

void print_grid(const std::vector<std::string>& header, const std::vector<bool>& right,
                const std::vector<std::size_t>& min_widths, const std::vector<std::vector<std::string>>& body)
{
    std::vector<std::size_t> w(header.size());
    for (std::size_t c = 0; c < w.size(); ++c) {
        w[c] = std::max(header[c].size(), c < min_widths.size() ? min_widths[c] : 0);
        for (const auto& row : body)
            w[c] = std::max(w[c], row[c].size());
    }
    auto line = [&](const std::vector<std::string>& cells) {
        for (std::size_t c = 0; c < w.size(); ++c)
            std::printf(right[c] ? "| %*s " : "| %-*s ", static_cast<int>(w[c]), cells[c].c_str());
        std::printf("|\n");
    };
    line(header);
    // Both forms are w + 2 characters wide, matching a cell with its two spaces; the trailing
    // colon is Markdown's mark for right alignment.
    for (std::size_t c = 0; c < w.size(); ++c)
        std::printf("|%s", right[c] ? (std::string(w[c] + 1, '-') + ":").c_str() : std::string(w[c] + 2, '-').c_str());
    std::printf("|\n");
    for (const auto& row : body)
        line(row);
}

bool print_table(const std::vector<Row>& rows, double min_ratio, const Verdicts& v)
{
    std::vector<std::string> ratios, results;
    bool all = true;
    for (const auto& row : rows) {
        // Compares the unrounded ratio; a row without one, such as memory, is judged by its target
        // alone.
        const bool ratio_met = !row.ratio || *row.ratio >= min_ratio;
        std::string result = v.met;
        if (!row.target_met || !ratio_met)
            result = std::string(v.missed) + (!row.target_met && !ratio_met ? " both"
                                              : !row.target_met             ? std::string(" ") + v.target
                                                                            : std::string(" ratio"));
        all = all && row.target_met && ratio_met;
        ratios.push_back(row.ratio ? ratio_text(*row.ratio) : "-");
        results.push_back(std::move(result));
    }
    std::vector<std::vector<std::string>> body;
    for (std::size_t i = 0; i < rows.size(); ++i)
        body.push_back({rows[i].operation, rows[i].ours, rows[i].plain, ratios[i], rows[i].measured, rows[i].target,
                        results[i]});
    // At least as wide as the old fixed table.
    print_grid({"operation", "ours", "plain", "ours/plain", "measured", v.target, "result"},
               {false, true, true, true, true, true, false}, {9, 12, 12, 10, 10, 12, 11}, body);
    return all;
}

}  // namespace zelta::bench
