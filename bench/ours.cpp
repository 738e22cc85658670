// The benchmark's work done through our keyed-file layer, as the modules use it.
#include <algorithm>
#include <cstring>

#include "bench.h"
#include "harness.h"
#include "zelta/keyed_file.h"

namespace zelta::bench {

namespace {

// Turns any status that is not ok into a BenchError carrying the step, the file's name without its
// folder and the file's last error, so a phase that went wrong never yields a figure.
void check(const KeyedFile& f, FileStatus s, const char* what)
{
    if (!s.ok())
        throw BenchError(std::string("ours: ") + what + " of " + f.path().filename().string() + " answered \"" +
                         s.str() + "\" (" + f.last_error() + ")");
}

// Writes `count` records made by `make(i)` in one transaction scope; only the storage is timed.
template <typename Make>
double load(KeyedFile& f, long count, Make make)
{
    // The transaction opens here, before timed_load runs, and its outcome is looked at in the
    // first callback. If a write throws, the commit callback is not reached.
    TransactionScope scope(f);
    return timed_load(
        count, make, [&] { check(f, scope.status(), "begin transaction"); },
        [&](const std::string& rec) { check(f, f.write(rec), "write"); },
        [&] { check(f, scope.commit(), "commit"); });
}

}  // namespace

SideResult run_ours(const Company& c, const Plan& p, const std::filesystem::path& folder, Home home)
{
    SideResult r;
    {
        // The block ends this file's life before the payslip file is opened, so the two loads
        // never hold both files at once.
        KeyedFile f(folder / Funcion::file_name(), Funcion::file_layout(), home);
        check(f, f.open(OpenMode::Output), "open output");
        r.load_employees_s = load(f, c.employees(), [&](long i) { return c.employee(i + 1).bytes(); });
        check(f, f.close(), "close");
    }

    KeyedFile f(folder / Recibos::file_name(), Recibos::file_layout(), home);
    check(f, f.open(OpenMode::Output), "open output");
    r.load_payslips_s = load(f, c.payslips(), [&](long i) { return c.payslip(i).bytes(); });
    check(f, f.close(), "close");
    // The rest runs as the payslip modules do: the file open input-output.
    check(f, f.open(OpenMode::InputOutput), "open input-output");

    // One full-length buffer serves all the phases below. A read by key takes the key from its
    // first kKeyLength bytes and overwrites the buffer with the record found.
    std::string rec(Recibos::kLength, '0');
    {
        // The keys are drawn before the clock starts, so making them is not part of the read time.
        const auto keys = random_keys(c, p.reads, 1);
        auto t0 = Clock::now();
        for (const auto& k : keys) {
            std::memcpy(rec.data(), k.data(), Recibos::kKeyLength);
            check(f, f.read(rec), "read by key");
            // An ok status alone does not prove the right record came back, so the key in the
            // buffer is compared with the one asked for.
            if (std::memcmp(rec.data(), k.data(), Recibos::kKeyLength) != 0)
                throw BenchError("ours: read by key returned another payslip");
        }
        r.reads_s = seconds_since(t0);
    }

    for (int d : p.scan_dates) {
        rec = c.date_start(d).bytes();
        // The date is copied out now because each read_next overwrites `rec`, and the loop needs
        // it to know where the date ends.
        const std::string date = rec.substr(Recibos::kRecDatarec.offset, Recibos::kRecDatarec.length);
        auto t0 = Clock::now();
        check(f, f.start(rec, 1, Relation::GreaterOrEqual), "start on REC-ALT-KEY");
        for (;;) {
            const FileStatus s = f.read_next(rec);
            // Status 10, the end of the file, is a normal end when the date is the last one, so it
            // is tested before check can treat the status as a failure.
            if (s == "10")
                break;
            check(f, s, "read next");
            // The start only fixes the lower bound. The first record of a later date ends the
            // scan; it is read within the timed span but not counted.
            if (rec.compare(Recibos::kRecDatarec.offset, date.size(), date) != 0)
                break;
            ++r.scanned;
        }
        r.scan_s += seconds_since(t0);
    }

    {
        const auto keys = random_keys(c, p.lock_rewrites, 2);
        auto t0 = Clock::now();
        // One transaction spans all the rewrites, and both its start and its commit fall inside
        // the timed span.
        TransactionScope scope(f);
        check(f, scope.status(), "begin transaction");
        for (const auto& k : keys) {
            std::memcpy(rec.data(), k.data(), Recibos::kKeyLength);
            // Key 0 is the primary key, whose bytes were just copied in. The record is then
            // changed in place, so the rewrite sends back the whole record as read, with only the
            // payment switched.
            check(f, f.read(rec, 0, Lock::Yes), "read with lock");
            switch_payment(rec);
            check(f, f.rewrite(rec), "rewrite");
            check(f, f.unlock(), "unlock");
        }
        check(f, scope.commit(), "commit");
        r.lock_rewrites_s = seconds_since(t0);
    }

    {
        std::vector<double> times;
        // Unlike the phase above, no TransactionScope is opened here, and each read, rewrite and
        // unlock is timed on its own. The single times are kept because durable_figures works on
        // the series, not on a total.
        for (const auto& k : random_keys(c, p.durable_rewrites, 3)) {
            auto t0 = Clock::now();
            std::memcpy(rec.data(), k.data(), Recibos::kKeyLength);
            check(f, f.read(rec, 0, Lock::Yes), "read with lock");
            switch_payment(rec);
            check(f, f.rewrite(rec), "rewrite");
            check(f, f.unlock(), "unlock");
            times.push_back(seconds_since(t0));
        }
        durable_figures(std::move(times), r);
    }

    for (int d : p.delete_dates) {
        rec = c.date_start(d).bytes();
        const std::string date = rec.substr(Recibos::kRecDatarec.offset, Recibos::kRecDatarec.length);
        auto t0 = Clock::now();
        // Each date is deleted in a transaction of its own, committed before the clock is read, so
        // delete_s sums whole transactions.
        TransactionScope scope(f);
        check(f, scope.status(), "begin transaction");
        check(f, f.start(rec, 1, Relation::GreaterOrEqual), "start on REC-ALT-KEY");
        for (;;) {
            const FileStatus s = f.read_next(rec);
            if (s == "10")
                break;
            check(f, s, "read next");
            if (rec.compare(Recibos::kRecDatarec.offset, date.size(), date) != 0)
                break;
            // `rec` still holds the record just read, which names the one to delete. The loop
            // relies on read_next going on from that place after the record is gone.
            check(f, f.remove(rec), "delete");
            ++r.deleted;
        }
        check(f, scope.commit(), "commit");
        r.delete_s += seconds_since(t0);
    }

    // The close is checked too, so figures are returned only when the file also closed well.
    check(f, f.close(), "close");
    return r;
}

}  // namespace zelta::bench
