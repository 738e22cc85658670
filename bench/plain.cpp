// The benchmark's work done with plain SQLite: prepared statements on the same schema and with
// the same pragmas as the keyed-file layer, as a careful programmer would write it by hand.
#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "bench.h"
#include "harness.h"

namespace zelta::bench {

namespace {

class Db {
public:
    explicit Db(const std::filesystem::path& path)
    {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK)
            fail("open");
        sqlite3_busy_timeout(db_, 10000);
    }
    ~Db() { sqlite3_close_v2(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void exec(const std::string& sql)
    {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql.c_str());
    }
    [[noreturn]] void fail(const char* what) const
    {
        throw BenchError(std::string("plain: ") + what + ": " + sqlite3_errmsg(db_));
    }
    sqlite3* get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

class Stmt {
public:
    Stmt(Db& db, const char* sql) : db_(db)
    {
        if (sqlite3_prepare_v3(db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &st_, nullptr) != SQLITE_OK)
            db.fail(sql);
    }
    ~Stmt() { sqlite3_finalize(st_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    void bind(int i, const char* p, std::size_t n) { sqlite3_bind_blob(st_, i, p, static_cast<int>(n), SQLITE_STATIC); }
    void bind(int i, const std::string& s) { bind(i, s.data(), s.size()); }
    // True for a row, false when done.
    bool step()
    {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            db_.fail(sqlite3_sql(st_));
        return false;
    }
    void run()
    {
        step();
        reset();
    }
    void reset()
    {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    void column(int i, std::string& out)
    {
        out.assign(static_cast<const char*>(sqlite3_column_blob(st_, i)),
                   static_cast<std::size_t>(sqlite3_column_bytes(st_, i)));
    }

private:
    Db& db_;
    sqlite3_stmt* st_ = nullptr;
};

// One database per file, in the layer's schema: k0 the primary key, k1.. the alternate keys,
// data the whole record; each alternate key indexed with the primary key as tie-break.
// The same durability as the layer (WAL, every commit synced), with the settings that measured
// fastest here (docs/benchmark.md): 16 KiB pages for a new file, the whole file mapped (capped
// by SQLite's build), a 32 MB cache for the pages a transaction changes.
void configure(Db& db)
{
    db.exec("PRAGMA page_size=16384");
    db.exec("PRAGMA journal_mode=WAL");
    db.exec("PRAGMA synchronous=FULL");
    db.exec("PRAGMA mmap_size=2147418112");
    db.exec("PRAGMA cache_size=-32768");
}

void create(Db& db, const FileLayout& layout)
{
    configure(db);
    std::string sql = "BEGIN IMMEDIATE; CREATE TABLE records(k0 BLOB PRIMARY KEY NOT NULL";
    for (std::size_t k = 1; k < layout.keys.size(); ++k)
        sql += ", k" + std::to_string(k) + " BLOB NOT NULL";
    sql += ", data BLOB NOT NULL);";
    for (std::size_t k = 1; k < layout.keys.size(); ++k) {
        const auto n = std::to_string(k);
        if (layout.keys[k].duplicates)
            sql += "CREATE INDEX records_k" + n + " ON records(k" + n + ", k0);";
        else
            sql += "CREATE UNIQUE INDEX records_k" + n + " ON records(k" + n + ");";
    }
    sql += "PRAGMA application_id=" + std::to_string(0x5A454C54) +
           "; PRAGMA user_version=" + std::to_string(layout.record_length) + "; COMMIT;";
    db.exec(sql);
}

std::string insert_sql(const FileLayout& layout)
{
    std::string cols = "k0", vals = "?1";
    for (std::size_t k = 1; k < layout.keys.size(); ++k) {
        cols += ", k" + std::to_string(k);
        vals += ", ?" + std::to_string(k + 1);
    }
    return "INSERT INTO records(" + cols + ", data) VALUES(" + vals + ", ?" + std::to_string(layout.keys.size() + 1) + ")";
}

// Inserts `count` records made by `make(i)` in one transaction; records are made in batches
// before the clock runs, so only the storage is timed.
template <typename Make>
double load(Db& db, const FileLayout& layout, long count, Make make)
{
    Stmt insert(db, insert_sql(layout).c_str());
    const int data_param = static_cast<int>(layout.keys.size()) + 1;
    std::vector<std::string> joined(layout.keys.size());
    return timed_load(
        count, make, [&] { db.exec("BEGIN"); },
        [&](const std::string& rec) {
            for (std::size_t k = 0; k < layout.keys.size(); ++k) {
                const KeyDef& d = layout.keys[k];
                if (d.parts.empty()) {
                    insert.bind(static_cast<int>(k) + 1, rec.data() + d.offset, d.length);
                    continue;
                }
                // A split key's value is its parts end to end, the value the layer indexes.
                joined[k].assign(rec, d.offset, d.length);
                for (const KeyPart& part : d.parts)
                    joined[k].append(rec, part.offset, part.length);
                insert.bind(static_cast<int>(k) + 1, joined[k]);
            }
            insert.bind(data_param, rec);
            insert.run();
        },
        [&] { db.exec("COMMIT"); });
}

}  // namespace

SideResult run_plain(const Company& c, const Plan& p, const std::filesystem::path& folder)
{
    SideResult r;
    {
        Db db(folder / Funcion::file_name());
        create(db, Funcion::file_layout());
        r.load_employees_s = load(db, Funcion::file_layout(), c.employees(), [&](long i) { return c.employee(i + 1).bytes(); });
    }

    const FileLayout layout = Recibos::file_layout();
    const KeyDef alt = layout.keys[1];
    {
        Db db(folder / Recibos::file_name());
        create(db, layout);
        r.load_payslips_s = load(db, layout, c.payslips(), [&](long i) { return c.payslip(i).bytes(); });
    }
    // Opened again for the rest, as the layer's side does: no page read during the load is
    // still mapped or cached.
    Db db(folder / Recibos::file_name());
    configure(db);

    Stmt select(db, "SELECT data FROM records WHERE k0 = ?1");
    Stmt scan(db, "SELECT data FROM records WHERE k1 >= ?1 ORDER BY k1, k0");
    // The rewrites keep every key, so only the data changes.
    Stmt update(db, "UPDATE records SET data = ?2 WHERE k0 = ?1");
    Stmt remove(db, "DELETE FROM records WHERE k0 = ?1");

    std::string rec;
    auto read = [&](const std::string& key) {
        select.bind(1, key);
        if (!select.step())
            throw BenchError("plain: no payslip under a key that was loaded");
        select.column(0, rec);
        select.reset();
    };
    auto rewrite = [&]() {
        update.bind(1, rec.data(), Recibos::kKeyLength);
        update.bind(2, rec);
        update.run();
        if (sqlite3_changes(db.get()) != 1)
            throw BenchError("plain: rewrite found no payslip");
    };

    {
        const auto keys = random_keys(c, p.reads, 1);
        auto t0 = Clock::now();
        for (const auto& k : keys) {
            read(k);
            if (std::memcmp(rec.data(), k.data(), Recibos::kKeyLength) != 0)
                throw BenchError("plain: read by key returned another payslip");
        }
        r.reads_s = seconds_since(t0);
    }

    for (int d : p.scan_dates) {
        const std::string start = c.date_start(d).bytes();
        const std::string date = start.substr(Recibos::kRecDatarec.offset, Recibos::kRecDatarec.length);
        auto t0 = Clock::now();
        scan.bind(1, start.data() + alt.offset, alt.length);
        while (scan.step()) {
            scan.column(0, rec);
            if (rec.compare(Recibos::kRecDatarec.offset, date.size(), date) != 0)
                break;
            ++r.scanned;
        }
        scan.reset();
        r.scan_s += seconds_since(t0);
    }

    {
        const auto keys = random_keys(c, p.lock_rewrites, 2);
        auto t0 = Clock::now();
        db.exec("BEGIN");
        for (const auto& k : keys) {
            read(k);
            switch_payment(rec);
            rewrite();
        }
        db.exec("COMMIT");
        r.lock_rewrites_s = seconds_since(t0);
    }

    {
        std::vector<double> times;
        for (const auto& k : random_keys(c, p.durable_rewrites, 3)) {
            auto t0 = Clock::now();
            read(k);
            switch_payment(rec);
            rewrite();
            times.push_back(seconds_since(t0));
        }
        durable_figures(std::move(times), r);
    }

    // The rows of the date are read in order, then deleted by primary key: SQLite does not define
    // what a running SELECT sees of changes made under it, so the two do not interleave.
    std::vector<std::string> doomed;
    for (int d : p.delete_dates) {
        const std::string start = c.date_start(d).bytes();
        const std::string date = start.substr(Recibos::kRecDatarec.offset, Recibos::kRecDatarec.length);
        doomed.clear();
        auto t0 = Clock::now();
        db.exec("BEGIN");
        scan.bind(1, start.data() + alt.offset, alt.length);
        while (scan.step()) {
            scan.column(0, rec);
            if (rec.compare(Recibos::kRecDatarec.offset, date.size(), date) != 0)
                break;
            doomed.push_back(rec.substr(0, Recibos::kKeyLength));
        }
        scan.reset();
        for (const auto& k : doomed) {
            remove.bind(1, k);
            remove.run();
        }
        db.exec("COMMIT");
        r.delete_s += seconds_since(t0);
        r.deleted += static_cast<long>(doomed.size());
    }
    return r;
}

}  // namespace zelta::bench
