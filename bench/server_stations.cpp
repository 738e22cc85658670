// Stations working on the server at once: each a process with its own open of the payslip file.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "server.h"
#include "zelta/keyed_file.h"

namespace zelta::bench {

namespace {

// The count lives in the first digits of the payslip's reserved area, blank until a station
// rewrites it.
constexpr std::size_t kCountOffset = Recibos::kRecReserved.offset;
// Both functions below depend on this width: the reader scans exactly these ten bytes, and the
// writer's format and upper limit of 9999999999 must change along with it.
constexpr std::size_t kCountLength = 10;

// Turns a status that is not ok into a BenchError carrying the file's own last error. Stations
// count from 0 in the code and from 1 in the message.
void check(const KeyedFile& f, FileStatus s, const char* what, int station)
{
    if (!s.ok())
        throw BenchError("station " + std::to_string(station + 1) + ": " + what + " answered \"" + s.str() + "\" (" +
                         f.last_error() + ")");
}

}  // namespace

// Blanks are skipped wherever they stand, so a field never rewritten gives 0 and "0000000042"
// gives 42.
long rewrite_count(const std::string& record)
{
    long n = 0;
    for (std::size_t i = 0; i < kCountLength; ++i) {
        const char ch = record[kCountOffset + i];
        if (ch == ' ')
            continue;
        if (ch < '0' || ch > '9')
            throw BenchError("a payslip's rewrite count is not a number");
        n = n * 10 + (ch - '0');
    }
    return n;
}

// The record must already reach past the count's ten bytes, since they are overwritten in place.
// The range check keeps the formatted text at exactly ten characters; 42 is stored as
// "0000000042", without the terminator, so the byte after the field is untouched.
void set_rewrite_count(std::string& record, long n)
{
    if (n < 0 || n > 9999999999L)
        throw BenchError("a payslip's rewrite count does not fit its digits");
    char buf[24];
    std::snprintf(buf, sizeof buf, "%010ld", n);
    std::memcpy(record.data() + kCountOffset, buf, kCountLength);
}

namespace {

class OursStation : public StationFile {
public:
    explicit OursStation(int station)
        : f_(std::filesystem::path(Recibos::file_name()), Recibos::file_layout(), Home::Server), station_(station)
    {
        check(f_, f_.open(OpenMode::InputOutput), "open input-output", station_);
    }
    ~OursStation() override { f_.close(); }
    void write(const std::string& record) override { check(f_, f_.write(record), "write", station_); }
    void read(const std::string& key, std::string& record) override
    {
        // The buffer serves both ways: the key goes in at the front, and the read replaces it with
        // the whole record.
        record.resize(Recibos::kLength, '0');
        std::memcpy(record.data(), key.data(), key.size());
        check(f_, f_.read(record), "read by key", station_);
    }
    bool read_locked(const std::string& key, std::string& record) override
    {
        record.resize(Recibos::kLength, '0');
        std::memcpy(record.data(), key.data(), key.size());
        // Status "99" is the one refusal passed back as false, so the caller can go on to another
        // payslip; any other failure throws.
        const FileStatus s = f_.read(record, 0, Lock::Yes);
        if (s == "99")
            return false;
        check(f_, s, "read with lock", station_);
        return true;
    }
    void rewrite_unlock(const std::string& record) override
    {
        // The rewrite comes before the unlock, so the next holder of the lock finds the new count.
        check(f_, f_.rewrite(record), "rewrite", station_);
        check(f_, f_.unlock(), "unlock", station_);
    }

private:
    KeyedFile f_;
    int station_;
};

}  // namespace

std::unique_ptr<StationFile> ours_station_file(int station) { return std::make_unique<OursStation>(station); }

// Keys are drawn and the file is opened before go() is called, and the clock starts only after it
// returns, so none of that preparation is timed.
StationResult run_station(const Company& c, const StationPlan& p, int station,
                          const std::function<std::unique_ptr<StationFile>()>& open, const std::function<void()>& go)
{
    StationResult r;
    const std::unordered_set<int> gone(p.gone_dates.begin(), p.gone_dates.end());
    const long e = c.employees();
    // Drawn before the clock: the payslips read, and the pool's payslips rewritten.
    std::vector<std::string> reads, pool;
    IndexStream pick(1000 + static_cast<std::uint64_t>(station), c.payslips());
    // Payslips are numbered date by date, so j / e is the date: with 3000 employees, payslip 7500
    // belongs to date 2. Draws on gone dates are dropped and repeated, which needs at least one
    // date outside that list.
    while (static_cast<long>(reads.size()) < p.cycles * p.reads) {
        const long j = pick.next();
        if (!gone.count(static_cast<int>(j / e)))
            reads.push_back(c.payslip_key(j));
    }
    const long pool_first = static_cast<long>(p.pool_date) * e;
    // The last date may be incomplete, so the pool stops at the final payslip.
    const long pool_size = std::min(e, c.payslips() - pool_first);
    IndexStream pick_pool(2000 + static_cast<std::uint64_t>(station), pool_size);
    // Two keys a cycle leave spares for refused locks.
    for (long i = 0; i < p.cycles * 2; ++i)
        pool.push_back(c.payslip_key(pool_first + pick_pool.next()));

    const std::unique_ptr<StationFile> f = open();
    std::string rec(Recibos::kLength, '0');
    go();

    auto cpu = [] {
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
               static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    };
    const double cpu0 = cpu();
    const auto t0 = Clock::now();
    std::size_t next_read = 0, next_pool = 0;
    for (long i = 0; i < p.cycles; ++i) {
        // Stations take employees in turn: of three, station 1 writes 1, 4, 7 and so on, so no two
        // write the same payslip. Once the employees run out, cycles go on without a write.
        const long employee = station + i * p.stations;
        if (employee < e) {
            f->write(c.payslip(static_cast<long>(p.write_date) * e + employee).bytes());
            ++r.writes;
        }
        for (int k = 0; k < p.reads; ++k) {
            const std::string& key = reads[next_read++];
            f->read(key, rec);
            if (rec.size() != Recibos::kLength || std::memcmp(rec.data(), key.data(), key.size()) != 0)
                throw BenchError("station " + std::to_string(station + 1) + ": read by key returned another payslip");
        }
        // A refused payslip is not waited for: the next key is tried, wrapping round the pool,
        // until one rewrite succeeds.
        for (;;) {
            const std::string& key = pool[next_pool++ % pool.size()];
            if (!f->read_locked(key, rec)) {
                ++r.refused;
                continue;
            }
            // The count is read and raised under the lock, so stations sharing a payslip lose no
            // increment.
            set_rewrite_count(rec, rewrite_count(rec) + 1);
            f->rewrite_unlock(rec);
            ++r.rewrites;
            break;
        }
        ++r.cycles;
    }
    r.seconds = seconds_since(t0);
    r.cpu_s = cpu() - cpu0;
    return r;
}

}  // namespace zelta::bench
