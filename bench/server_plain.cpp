// The benchmark's work done by hand with libpq on the layer's table layout, as a careful
// programmer would write it: statements prepared once, keys and records as binary bytea, every
// commit synced (synchronous_commit on), and the layer's advisory locks where the work locks:
// a record lock (table, hash of the key), and the table's scope lock held through a transaction.
// Statements that need no answer in between share a round trip (libpq's pipeline); each
// operation still waits for its own answer before the next, as the modules' operations do.
#include <cstring>

#include "harness.h"
#include "pg.h"
#include "server.h"

namespace zelta::bench {

namespace {

std::string table_name(const std::string& file_name)
{
    std::string t;
    for (char ch : file_name.substr(0, file_name.find('.'))) {
        const char c = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
        t += (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ? c : '_';
    }
    return t;
}

// The table of a file, as the layer makes it: k0 the primary key, k1.. the alternates (a split
// key's computed by the server from the record), data the whole record of its length; an
// alternate key with duplicates indexed with k0 as tie-break.
void create_table(Pg& pg, const std::string& schema, const std::string& name, const FileLayout& layout)
{
    const std::string t = schema + "." + pg.quote(name);
    std::string sql = "CREATE TABLE " + t + " (k0 bytea PRIMARY KEY";
    for (std::size_t k = 1; k < layout.keys.size(); ++k) {
        const KeyDef& d = layout.keys[k];
        sql += ", k" + std::to_string(k) + " bytea ";
        if (d.parts.empty()) {
            sql += "NOT NULL";
            continue;
        }
        std::string e = "substring(data from " + std::to_string(d.offset + 1) + " for " + std::to_string(d.length) + ")";
        for (const KeyPart& part : d.parts)
            e += " || substring(data from " + std::to_string(part.offset + 1) + " for " + std::to_string(part.length) + ")";
        sql += "GENERATED ALWAYS AS (" + e + ") STORED";
    }
    sql += ", data bytea NOT NULL CHECK (octet_length(data) = " + std::to_string(layout.record_length) + "))";
    pg.exec(sql);
    for (std::size_t k = 1; k < layout.keys.size(); ++k) {
        const auto n = std::to_string(k);
        const std::string index = pg.quote(name + "_k" + n);
        if (layout.keys[k].duplicates)
            pg.exec("CREATE INDEX " + index + " ON " + t + " (k" + n + ", k0)");
        else
            pg.exec("CREATE UNIQUE INDEX " + index + " ON " + t + " (k" + n + ")");
    }
}

// The insert gives the keys the server does not compute, then the record.
void prepare_insert(Pg& pg, const std::string& table, const FileLayout& layout)
{
    std::string cols = "k0", vals = "$1";
    int n = 1;
    for (std::size_t k = 1; k < layout.keys.size(); ++k) {
        if (!layout.keys[k].parts.empty())
            continue;
        cols += ", k" + std::to_string(k);
        vals += ", $" + std::to_string(++n);
    }
    pg.prepare("insert", "INSERT INTO " + table + " (" + cols + ", data) VALUES (" + vals + ", $" +
                             std::to_string(n + 1) + ")");
}

// Inserts `count` records made by `make(i)` in one transaction, one statement each; only the
// storage is timed.
template <typename Make>
double load(Pg& pg, const FileLayout& layout, long count, Make make)
{
    return timed_load(
        count, make, [&] { pg.command("BEGIN"); },
        [&](const std::string& rec) {
            const std::string_view r(rec);
            std::vector<Arg> args;
            for (const KeyDef& d : layout.keys)
                if (d.parts.empty())
                    args.push_back(r.substr(d.offset, d.length));
            args.push_back(r);
            pg.send("insert", args);
            pg.sync();
            if (pg.take().affected() != 1)
                throw BenchError("plain: an insert added no row");
            pg.take_sync();
        },
        [&] { pg.command("COMMIT"); });
}

// A connection with the payslip statements prepared.
struct Session {
    Pg pg;
    std::int64_t oid = 0;  // the table's: the scope lock's key and the record locks' first number
    std::int32_t oid32 = 0;

    Session(const std::string& conninfo, const std::string& table) : pg(conninfo, "zelta-bench plain")
    {
        oid = pg.query("SELECT to_regclass($1::text)::oid::int8", {Arg(table)}).int8(0, 0);
        oid32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(oid));
        pg.prepare("read", "SELECT data FROM " + table + " WHERE k0 = $1");
        pg.prepare("scan", "SELECT data FROM " + table + " WHERE k1 >= $1 AND k1 < $2 ORDER BY k1, k0");
        // A record lock is taken only while no other holder's scope runs; this holder's own
        // scope lock does not stand in its way.
        pg.prepare("lock",
                   "SELECT CASE WHEN pg_try_advisory_lock_shared($1::int8) THEN pg_advisory_unlock_shared($1::int8) "
                   "AND pg_try_advisory_lock($2::int4, $3::int4) ELSE false END");
        pg.prepare("unlock", "SELECT pg_advisory_unlock($1::int4, $2::int4)");
        pg.prepare("update", "UPDATE " + table + " SET data = $2 WHERE k0 = $1");
        pg.prepare("delete", "DELETE FROM " + table +
                                 " WHERE k0 = $1 AND CASE WHEN pg_try_advisory_lock_shared($2::int4, $3::int4) "
                                 "THEN pg_advisory_unlock_shared($2::int4, $3::int4) ELSE false END");
        pg.prepare("insert", "INSERT INTO " + table + " (k0, k1, data) VALUES ($1, $2, $3)");
        pg.prepare("scope", "SELECT pg_advisory_lock($1::int8)");
        pg.prepare("unscope", "SELECT pg_advisory_unlock($1::int8)");
        pg.enter_pipeline();
    }

    // BEGIN and the scope lock in one round trip; COMMIT and its release in another.
    void begin()
    {
        pg.send_sql("BEGIN");
        pg.send("scope", {Arg::int8(oid)});
        pg.sync();
        pg.take();
        pg.take();
        pg.take_sync();
    }
    void commit()
    {
        pg.send_sql("COMMIT");
        pg.sync();
        pg.send("unscope", {Arg::int8(oid)});
        pg.sync();
        pg.take();
        pg.take_sync();
        pg.take();
        pg.take_sync();
    }

    void read(std::string_view key, std::string& rec)
    {
        pg.send("read", {key});
        pg.sync();
        Result r = pg.take();
        pg.take_sync();
        if (r.rows() != 1)
            throw BenchError("plain: no payslip under a key that was loaded");
        rec.assign(r.value(0, 0));
    }

    // The lock first, then the read in a statement of its own, so the record read is the one
    // as it stands under the lock; one round trip. False when another holder has the lock.
    bool try_read_locked(std::string_view key, std::string& rec)
    {
        const std::int32_t h = lock_hash(key);
        pg.send("lock", {Arg::int8(oid), Arg::int4(oid32), Arg::int4(h)});
        pg.sync();
        pg.send("read", {key});
        pg.sync();
        const bool locked = pg.take().boolean(0, 0);
        pg.take_sync();
        Result r = pg.take();
        pg.take_sync();
        if (!locked)
            return false;
        if (r.rows() != 1)
            throw BenchError("plain: no payslip under a key that was loaded");
        rec.assign(r.value(0, 0));
        return true;
    }
    void read_locked(std::string_view key, std::string& rec)
    {
        if (!try_read_locked(key, rec))
            throw BenchError("plain: a payslip locked by nobody else refused its lock");
    }

    // A record added on its own, durably.
    void write(const std::string& rec)
    {
        const std::string_view r(rec);
        pg.send("insert", {r.substr(0, Recibos::kKeyLength), r.substr(Recibos::kAltKeyOffset, Recibos::kAltKeyLength), r});
        pg.sync();
        const long added = pg.take().affected();
        pg.take_sync();
        if (added != 1)
            throw BenchError("plain: an insert added no row");
    }

    // The rewrite commits on its own (outside a transaction) before the lock is given back.
    void rewrite_unlock(const std::string& rec)
    {
        const std::string_view key(rec.data(), Recibos::kKeyLength);
        pg.send("update", {key, rec});
        pg.sync();
        pg.send("unlock", {Arg::int4(oid32), Arg::int4(lock_hash(key))});
        pg.sync();
        const long changed = pg.take().affected();
        pg.take_sync();
        pg.take();
        pg.take_sync();
        if (changed != 1)
            throw BenchError("plain: rewrite found no payslip");
    }
};

class PlainStation : public StationFile {
public:
    PlainStation(const std::string& conninfo, const std::string& table) : s_(conninfo, table) {}
    void write(const std::string& record) override { s_.write(record); }
    void read(const std::string& key, std::string& record) override { s_.read(key, record); }
    bool read_locked(const std::string& key, std::string& record) override { return s_.try_read_locked(key, record); }
    void rewrite_unlock(const std::string& record) override { s_.rewrite_unlock(record); }

private:
    Session s_;
};

}  // namespace

std::unique_ptr<StationFile> plain_station_file(const std::string& conninfo, const std::string& schema)
{
    Pg pg(conninfo, "zelta-bench plain");
    return std::make_unique<PlainStation>(conninfo, pg.quote(schema) + "." + pg.quote(table_name(Recibos::file_name())));
}

std::pair<std::string, std::string> date_range(const Company& c, int d)
{
    const std::string from = c.date_start(d).alt_key();
    std::string to = from.substr(0, Recibos::kRecDatarec.length);
    // The smallest key above every key of the date: its digits are never 0xFF.
    to.back() = static_cast<char>(to.back() + 1);
    return {from, to};
}

SideResult run_server_plain(const Company& c, const Plan& p, const std::string& conninfo, const std::string& schema)
{
    SideResult r;
    const FileLayout layout = Recibos::file_layout();
    std::string table;
    {
        Pg pg(conninfo, "zelta-bench plain");
        const std::string s = pg.quote(schema);
        table = s + "." + pg.quote(table_name(Recibos::file_name()));
        pg.exec("CREATE SCHEMA " + s);
        create_table(pg, s, table_name(Funcion::file_name()), Funcion::file_layout());
        create_table(pg, s, table_name(Recibos::file_name()), layout);
        prepare_insert(pg, s + "." + pg.quote(table_name(Funcion::file_name())), Funcion::file_layout());
        pg.enter_pipeline();
        r.load_employees_s =
            load(pg, Funcion::file_layout(), c.employees(), [&](long i) { return c.employee(i + 1).bytes(); });
    }
    {
        Pg pg(conninfo, "zelta-bench plain");
        prepare_insert(pg, table, layout);
        pg.enter_pipeline();
        r.load_payslips_s = load(pg, layout, c.payslips(), [&](long i) { return c.payslip(i).bytes(); });
    }
    // A session of its own for the rest, as the layer's side opens the file again.
    Session s(conninfo, table);

    std::string rec;
    {
        const auto keys = random_keys(c, p.reads, 1);
        auto t0 = Clock::now();
        for (const auto& k : keys) {
            s.read(k, rec);
            if (std::memcmp(rec.data(), k.data(), Recibos::kKeyLength) != 0)
                throw BenchError("plain: read by key returned another payslip");
        }
        r.reads_s = seconds_since(t0);
    }

    // The date's rows in one query, bounded by the date: a query left open past the date would
    // send the rest of the file.
    auto date_rows = [&](int d) {
        const auto [from, to] = date_range(c, d);
        s.pg.send("scan", {from, to});
        s.pg.sync();
        Result rows = s.pg.take();
        s.pg.take_sync();
        return rows;
    };
    for (int d : p.scan_dates) {
        const std::string date = c.date_start(d).bytes().substr(Recibos::kRecDatarec.offset, Recibos::kRecDatarec.length);
        auto t0 = Clock::now();
        const Result rows = date_rows(d);
        for (int i = 0; i < rows.rows(); ++i) {
            rec.assign(rows.value(i, 0));
            if (rec.size() != Recibos::kLength || rec.compare(Recibos::kRecDatarec.offset, date.size(), date) != 0)
                break;
            ++r.scanned;
        }
        r.scan_s += seconds_since(t0);
    }

    {
        const auto keys = random_keys(c, p.lock_rewrites, 2);
        auto t0 = Clock::now();
        s.begin();
        for (const auto& k : keys) {
            s.read_locked(k, rec);
            switch_payment(rec);
            s.rewrite_unlock(rec);
        }
        s.commit();
        r.lock_rewrites_s = seconds_since(t0);
    }

    {
        std::vector<double> times;
        for (const auto& k : random_keys(c, p.durable_rewrites, 3)) {
            auto t0 = Clock::now();
            s.read_locked(k, rec);
            switch_payment(rec);
            s.rewrite_unlock(rec);
            times.push_back(seconds_since(t0));
        }
        durable_figures(std::move(times), r);
    }

    // The date's rows read in order, then deleted one by one by primary key, each only when no
    // other holder has it locked.
    for (int d : p.delete_dates) {
        auto t0 = Clock::now();
        s.begin();
        const Result rows = date_rows(d);
        for (int i = 0; i < rows.rows(); ++i) {
            const std::string_view key = rows.value(i, 0).substr(0, Recibos::kKeyLength);
            s.pg.send("delete", {key, Arg::int4(s.oid32), Arg::int4(lock_hash(key))});
            s.pg.sync();
            const long gone = s.pg.take().affected();
            s.pg.take_sync();
            if (gone != 1)
                throw BenchError("plain: delete found no payslip");
            ++r.deleted;
        }
        s.commit();
        r.delete_s += seconds_since(t0);
    }
    return r;
}

}  // namespace zelta::bench
