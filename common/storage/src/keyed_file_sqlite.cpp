// The keyed files' SQLite home.
//
// Storage: one database per file; table `records` with one BLOB column per key (k0 the primary
// key, k1.. the alternates, each the record's own bytes of that key) and `data`, the record whole.
// application_id marks our files, user_version holds the record length.
// Record locks: keyed_file_locks.h.
#include "keyed_file_home.h"
#include "keyed_file_locks.h"
#include "keyed_file_shared.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace zelta {

namespace {

// The data files this process has open, by identity, with the number of opens of each. Closing
// any descriptor of a file drops every POSIX lock the process holds on it, SQLite's included, so
// a file already open here is never opened again outside SQLite (its header is not probed then:
// the first open has found it ours).
std::mutex g_open_files_mutex;
std::map<std::pair<dev_t, ino_t>, int> g_open_files;


constexpr int kApplicationId = 0x5A454C54;  // "ZELT"
constexpr int kBusyTimeoutMs = 10000;
using detail::kMaxBatch;

// Changes made through any open in this process: a holder always sees the changes of the other
// holders of its own process at once.
std::atomic<std::uint64_t> g_changes{0};

std::string key_column(int i) { return "k" + std::to_string(i); }

// Each read tests its record's lock counter, a random place in the table: asking for a later
// record's counter now hides the wait for memory behind this read.
constexpr std::size_t kHintAhead = 8;

}  // namespace

FileStatus status_from_sqlite(int result_code, int system_errno)
{
    switch (result_code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
        return "00";
    case SQLITE_CONSTRAINT:
        // Only a key taken is a duplicate; the file's other refusals (its check of a kept split
        // key, a trigger) are not, as on the server.
        return result_code == SQLITE_CONSTRAINT || result_code == SQLITE_CONSTRAINT_PRIMARYKEY ||
                       result_code == SQLITE_CONSTRAINT_UNIQUE
                   ? "22"
                   : "30";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "99";
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return "37";
    case SQLITE_FULL:
        return "34";
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        // SQLite reports a full disk met while growing its shared-memory index or opening its
        // journal as an I/O error; the system's error number tells it from real damage.
        switch (system_errno) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return "34";
        case EACCES:
        case EPERM:
        case EROFS:
            return "37";
        default:
            return "30";
        }
    default:  // CORRUPT, NOTADB ...
        return "30";
    }
}


namespace {

// Records read ahead, with the lock byte of each, whose counter is fetched into the CPU cache
// ahead of its read.
struct SqliteEntry : detail::SlicedEntry {
    std::uint64_t lock_byte = 0;
};

class SqliteFile final : public detail::FileHome, detail::ReadAhead<SqliteEntry> {
public:
    SqliteFile(fs::path p, FileLayout l) : path(std::move(p)), layout(std::move(l)) {}
    ~SqliteFile() override { close_all(); }

    FileStatus open(OpenMode mode) override;
    FileStatus close() override;
    bool is_open() const override { return open_; }
    FileStatus read(std::string& record, int key_index, Lock lock) override;
    FileStatus start(const std::string& record, int key_index, Relation rel, std::size_t key_length) override;
    FileStatus read_next(std::string& record, Lock lock) override { return read_seq(record, lock, true); }
    FileStatus read_previous(std::string& record, Lock lock) override { return read_seq(record, lock, false); }
    FileStatus write(const std::string& record) override;
    FileStatus rewrite(const std::string& record) override;
    FileStatus remove(const std::string& record) override;
    FileStatus unlock() override;
    FileStatus unlock(const std::string& record) override;
    FileStatus status() const override { return st; }
    std::string last_error() const override { return err; }
    FileStatus begin_transaction() override;
    FileStatus commit() override;
    FileStatus rollback() override;
    bool in_transaction() const override { return in_tx; }
    FileStatus snapshot_version(std::int64_t& version) override;
    FileStatus begin_read_snapshot(std::string& moment, std::int64_t& version) override;
    FileStatus end_read_snapshot() override;
    bool in_read_snapshot() const override { return in_snapshot; }

private:
    using Entry = SqliteEntry;
    bool in_snapshot = false;  // a read transaction held for a ReadSnapshot
    std::optional<std::pair<dev_t, ino_t>> counted;  // this open in g_open_files

    void count_open()
    {
        struct stat sb {};
        if (::stat(path.c_str(), &sb) != 0)
            return;
        const std::lock_guard<std::mutex> guard(g_open_files_mutex);
        counted = std::make_pair(sb.st_dev, sb.st_ino);
        ++g_open_files[*counted];
    }

    void uncount_open()
    {
        if (!counted)
            return;
        const std::lock_guard<std::mutex> guard(g_open_files_mutex);
        if (auto it = g_open_files.find(*counted); it != g_open_files.end() && --it->second <= 0)
            g_open_files.erase(it);
        counted.reset();
    }

    static bool open_here(const fs::path& p)
    {
        struct stat sb {};
        if (::stat(p.c_str(), &sb) != 0)
            return false;
        const std::lock_guard<std::mutex> guard(g_open_files_mutex);
        return g_open_files.count(std::make_pair(sb.st_dev, sb.st_ino)) != 0;
    }

    fs::path path;
    FileLayout layout;
    sqlite3* db = nullptr;
    detail::RecordLocks locks;
    int open_errno = 0;           // the system's error number of a failed database open
    int missing_split_keys = 0;   // split keys the file has yet to get
    std::vector<bool> kept_split;  // split keys the file stores as plain columns (find_kept_split_keys)
    bool open_ = false;
    OpenMode mode = OpenMode::Input;
    FileStatus st = "00";
    std::string err;
    bool in_tx = false;
    // SQLite undid the whole transaction on a failure inside it (disk full, I/O error): the
    // scope stays open but refuses changes, which would otherwise land one by one outside it.
    bool tx_lost = false;
    FileStatus tx_lost_status;
    std::map<std::string, sqlite3_stmt*> stmts;
    // The statements of every record operation, found by number: their text is built once per
    // open, not at each call.
    enum Stmt : std::uint32_t { kReadByPk, kReadByKey, kFill, kInsert, kStoredKeys, kUpdateData, kUpdateKeys,
                                kDelete, kDataVersion, kStart };
    std::unordered_map<std::uint32_t, sqlite3_stmt*> fast;

    std::int64_t buf_version = -1;
    // The stored keys of the record last read under this holder's lock, so that its rewrite
    // need not read them again.
    std::string locked_pk, locked_keys;
    std::string found_kv, found_pk, found_data;  // the last record read by key, before it is handed over
    mutable std::vector<std::string> key_room = std::vector<std::string>(layout.keys.size());
    FileStatus fail(FileStatus s, const std::string& what = {})
    {
        st = s;
        err = what;
        return s;
    }
    FileStatus fail_sql(int rc, const char* where)
    {
        err = std::string(where) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        // Which constraint refused is in the extended code only.
        if ((rc & 0xFF) == SQLITE_CONSTRAINT && db)
            rc = sqlite3_extended_errcode(db);
        st = status_from_sqlite(rc, system_errno(rc));
        if (in_tx && !tx_lost && db && sqlite3_get_autocommit(db)) {
            tx_lost = true;
            tx_lost_status = st;
            forget_tx_view();
        }
        return st;
    }
    // The error number behind an I/O failure (SQLite keeps it only for those).
    int system_errno(int rc) const
    {
        const int primary = rc & 0xFF;
        return db && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) ? sqlite3_system_errno(db) : 0;
    }
    FileStatus refuse_in_lost_tx()
    {
        return fail(tx_lost_status, "the transaction was undone by an earlier failure; roll it back");
    }

    // What this holder saw only inside a transaction that is now undone: records read ahead,
    // and the keys of a record read under lock.
    void forget_tx_view()
    {
        drop_buffer();
        locked_pk.clear();
    }
    // The records held before the scope began whose locks its rewrites and deletes gave up. No
    // other holder can take one while the scope holds its byte: a scope that ends without
    // landing them takes them back first, so its holder holds again what it held before. Locks
    // first taken inside the scope stay given back, so a run that rolls back to wait holds no
    // more than it held at its begin, however many records it changed.
    std::unordered_set<std::uint64_t> held_before_tx;
    std::vector<std::string> given_in_tx;
    void end_tx(bool landed = false)
    {
        // A take-back refused (another holder's lock take has the record for the instant it
        // needs to see this scope and let go) leaves the record not held, in the lock file and
        // in this holder's count alike: its run reads it again under its lock. No failure, as
        // on the server.
        if (!landed)
            for (const std::string& pk : given_in_tx) {
                bool fresh = false;
                locks.take(pk, fresh);
            }
        given_in_tx.clear();
        held_before_tx.clear();
        locks.release_scope();
        in_tx = false;
        tx_lost = false;
        forget_tx_view();
    }
    // A rewrite or delete that landed gives the record's lock back.
    void give_back(const std::string& pk)
    {
        if (in_tx && locks.holds(pk) && held_before_tx.count(detail::RecordLocks::byte_of(pk)))
            given_in_tx.push_back(pk);
        locks.release(pk);
        locked_pk.clear();
    }
    // Holding the write lock of a live transaction: nobody else can change the file.
    bool writing() const { return in_tx && !tx_lost; }
    FileStatus done() { return st = "00"; }

    sqlite3_stmt* prepare(const std::string& sql)
    {
        auto it = stmts.find(sql);
        if (it != stmts.end()) {
            sqlite3_reset(it->second);
            sqlite3_clear_bindings(it->second);
            return it->second;
        }
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            return nullptr;
        stmts.emplace(sql, s);
        return s;
    }

    template <typename MakeSql>
    sqlite3_stmt* prepare(Stmt what, std::uint32_t variant, MakeSql make_sql)
    {
        const std::uint32_t id = static_cast<std::uint32_t>(what) << 16 | variant;
        if (auto it = fast.find(id); it != fast.end()) {
            sqlite3_reset(it->second);
            sqlite3_clear_bindings(it->second);
            return it->second;
        }
        sqlite3_stmt* s = nullptr;
        const std::string sql = make_sql();
        if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            return nullptr;
        fast.emplace(id, s);
        return s;
    }
    sqlite3_stmt* read_by_pk()
    {
        return prepare(kReadByPk, 0, [] { return std::string("SELECT data FROM records WHERE k0 = ?1"); });
    }

    int exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

    void finalize_all()
    {
        for (auto& [sql, s] : stmts)
            sqlite3_finalize(s);
        stmts.clear();
        for (auto& [id, s] : fast)
            sqlite3_finalize(s);
        fast.clear();
    }

    void close_all()
    {
        uncount_open();
        finalize_all();
        if (db) {
            if (in_tx && !tx_lost)
                exec("ROLLBACK");
            sqlite3_close_v2(db);
            db = nullptr;
        }
        locks.close();
        locked_pk.clear();
        given_in_tx.clear();
        in_tx = false;
        tx_lost = false;
        open_ = false;
        pos = {};
        drop_buffer();
    }

    void drop_buffer()
    {
        clear_batch();
        buf_version = -1;
    }

    std::string_view key_view(std::string_view rec, int k) const
    {
        // A split key's value is joined in a room of its own, so that the keys of one statement
        // stay bound side by side.
        return detail::key_bytes(layout.keys[static_cast<std::size_t>(k)], rec, key_room[static_cast<std::size_t>(k)]);
    }
    std::string key_of(std::string_view rec, int k) const
    {
        return std::string(key_view(rec, k));
    }

    // --- opening ------------------------------------------------------------------------

    int open_db(const fs::path& file, int flags, bool immutable = false)
    {
        std::string uri = "file:" + file.string();
        // A file name is not SQL, but '?' and '#' would be read as URI syntax.
        std::string escaped;
        for (char c : uri.substr(5)) {
            if (c == '?' || c == '#' || c == '%') {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
                escaped += hex;
            } else {
                escaped += c;
            }
        }
        uri = "file:" + escaped;
        if (immutable)
            uri += "?immutable=1";
        int rc = sqlite3_open_v2(uri.c_str(), &db, flags | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                                 nullptr);
        if (rc != SQLITE_OK) {
            err = sqlite3_errmsg(db);
            open_errno = sqlite3_system_errno(db);
            sqlite3_close_v2(db);
            db = nullptr;
        } else {
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
        }
        return rc;
    }

    // A failed open's status: a file SQLite cannot open for a reason other than a full disk
    // is one this user may not use.
    FileStatus open_failure(int rc) const
    {
        const FileStatus s = status_from_sqlite(rc, open_errno);
        return s == "30" && (rc & 0xFF) == SQLITE_CANTOPEN ? FileStatus("37") : s;
    }

    // Whether the file is a keyed file of ours, asked of its first bytes without SQLite, which
    // would turn an empty file into a database or leave another program's database in WAL.
    // A file that is not a database at all is "30", as SQLite would say; an empty one or
    // another program's database "39".
    FileStatus probe_ours(bool& ours, FileStatus& not_ours)
    {
        ours = false;
        not_ours = "39";
        if (open_here(path)) {
            ours = true;
            return done();
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            const int e = errno;
            return fail(e == ENOENT ? "35" : e == EACCES || e == EPERM ? "37" : "30", path.string() + ": " + std::strerror(e));
        }
        unsigned char h[100];
        const ssize_t n = ::pread(fd, h, sizeof h, 0);
        const int e = errno;
        ::close(fd);
        if (n < 0)
            return fail("30", path.string() + ": " + std::strerror(e));
        // The database header: "SQLite format 3" and a zero byte, the application id at 68.
        const std::uint32_t app = std::uint32_t(h[68]) << 24 | std::uint32_t(h[69]) << 16 | std::uint32_t(h[70]) << 8 | h[71];
        const bool database = n == static_cast<ssize_t>(sizeof h) && std::memcmp(h, "SQLite format 3", 16) == 0;
        ours = database && app == static_cast<std::uint32_t>(kApplicationId);
        if (!database && n > 0)
            not_ours = "30";
        return done();
    }

    int pragma_int(const char* sql, int& out)
    {
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(s);
            if (rc == SQLITE_ROW) {
                out = sqlite3_column_int(s, 0);
                rc = SQLITE_OK;
            }
        }
        sqlite3_finalize(s);
        return rc;
    }

    bool split(std::size_t k) const { return !layout.keys[k].parts.empty(); }
    // A split key SQLite computes from the record (a file that gained the key after it was
    // made); the other split keys are columns this holder fills itself, as the plain keys.
    bool computed(std::size_t k) const { return split(k) && !kept_split[k]; }

    // A split key's value made from the record in the column `data`.
    // `||` joins blobs byte for byte.
    std::string split_value(std::size_t k) const
    {
        const KeyDef& d = layout.keys[k];
        std::string e = "substr(data, " + std::to_string(d.offset + 1) + ", " + std::to_string(d.length) + ")";
        for (const KeyPart& p : d.parts)
            e += " || substr(data, " + std::to_string(p.offset + 1) + ", " + std::to_string(p.length) + ")";
        return "CAST(" + e + " AS BLOB)";
    }

    // The column a file that gains a split key gets: computed by SQLite, so that adding it
    // rewrites no record and no writer (an older program's included) can store it otherwise.
    std::string split_column(std::size_t k) const
    {
        return key_column(static_cast<int>(k)) + " BLOB GENERATED ALWAYS AS (" + split_value(k) + ") VIRTUAL";
    }

    // A new file keeps its split keys as columns this holder fills, so that a rewrite that
    // leaves them as they were touches no index of theirs (a computed one is taken out of its
    // index and put back at every change of the record). The file itself refuses a value that
    // is not the record's own, so a writer that does not fill it (an older program) changes
    // nothing rather than hide a record from the key. Such a writer leaves the column out of its
    // writes: its default names a function no program defines, so the write fails as an error,
    // not as a refused constraint, which an older program tells as a duplicate ("22").
    std::string kept_split_column(std::size_t k) const
    {
        const std::string c = key_column(static_cast<int>(k));
        return c + " BLOB DEFAULT (written_by_an_older_program()) CONSTRAINT records_" + c + "_kept CHECK (" + c +
               " IS " + split_value(k) + ")";
    }

    std::string index_sql(std::size_t k) const
    {
        const std::string c = key_column(static_cast<int>(k));
        // Duplicates are ordered by the primary key; a unique key needs no tie-break, and
        // a unique index over (key, k0) would never refuse anything.
        if (layout.keys[k].duplicates)
            return "CREATE INDEX records_" + c + " ON records(" + c + ", k0);";
        return "CREATE UNIQUE INDEX records_" + c + " ON records(" + c + ");";
    }

    std::string create_sql() const
    {
        std::string sql = "CREATE TABLE records(k0 BLOB PRIMARY KEY NOT NULL";
        for (std::size_t k = 1; k < layout.keys.size(); ++k)
            if (!split(k))
                sql += ", " + key_column(static_cast<int>(k)) + " BLOB NOT NULL";
        sql += ", data BLOB NOT NULL";
        for (std::size_t k = 1; k < layout.keys.size(); ++k)
            if (split(k))
                sql += ", " + kept_split_column(k);
        sql += ");";
        for (std::size_t k = 1; k < layout.keys.size(); ++k)
            sql += index_sql(k);
        return sql;
    }

    // A file made by this program keeps every split key as a stored column.
    void keep_split_keys() { kept_split.assign(layout.keys.size(), true); }

    // Which split keys of an existing file are stored columns rather than computed ones.
    FileStatus find_kept_split_keys()
    {
        kept_split.assign(layout.keys.size(), false);
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_xinfo('records') WHERE hidden = 0", -1, &s, nullptr);
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                const char* name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
                for (std::size_t k = 1; name && k < layout.keys.size(); ++k)
                    if (split(k) && key_column(static_cast<int>(k)) == name)
                        kept_split[k] = true;
            }
        sqlite3_finalize(s);
        return rc == SQLITE_DONE ? done() : fail_sql(rc, "open");
    }

    // The key columns the file has, from k1 on, before `data`'s place: a file made before its
    // layout gained split keys has none of them.
    int key_columns_present()
    {
        int n = 0;
        for (std::size_t k = 1; k < layout.keys.size(); ++k) {
            const std::string sql = "SELECT " + key_column(static_cast<int>(k)) + " FROM records LIMIT 0";
            sqlite3_stmt* s = nullptr;
            const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
            sqlite3_finalize(s);
            if (rc != SQLITE_OK)
                break;
            ++n;
        }
        return n;
    }

    // A file made before its layout gained split keys at its end gets them, with their
    // indexes, in one transaction (the first open of the new program; the others find them).
    FileStatus add_split_keys()
    {
        if (missing_split_keys == 0)
            return done();
        int rc = exec("BEGIN IMMEDIATE");
        if (rc != SQLITE_OK)
            return fail_sql(rc, "open: adding a key");
        const std::size_t from = static_cast<std::size_t>(key_columns_present()) + 1;
        std::string sql;
        for (std::size_t k = from; k < layout.keys.size(); ++k)
            sql += "ALTER TABLE records ADD COLUMN " + split_column(k) + "; " + index_sql(k);
        rc = sql.empty() ? SQLITE_OK : exec(sql.c_str());
        if (rc == SQLITE_OK)
            rc = exec("COMMIT");
        if (rc != SQLITE_OK) {
            const FileStatus f = fail_sql(rc, "open: adding a key");
            exec("ROLLBACK");
            return f;
        }
        missing_split_keys = 0;
        return done();
    }

    // An input open that cannot give the file its new keys (a user who may not write it, or a
    // scope of another station holding the write lock) reads the file as it is: a view of this
    // connection alone, searched before the file's own table, adds them computed from the
    // record. Without their indexes a read by them goes through the whole file, until a station
    // that may write opens it and adds them.
    FileStatus read_without_added_keys()
    {
        const std::size_t present = 1 + static_cast<std::size_t>(key_columns_present());
        std::string sql = "CREATE TEMP VIEW records AS SELECT k0";
        for (std::size_t k = 1; k < present; ++k)
            sql += ", " + key_column(static_cast<int>(k));
        sql += ", data";
        for (std::size_t k = present; k < layout.keys.size(); ++k)
            sql += ", " + split_value(k) + " AS " + key_column(static_cast<int>(k));
        sql += " FROM main.records";
        const int rc = exec(sql.c_str());
        if (rc != SQLITE_OK)
            return fail_sql(rc, "open: reading without the new keys");
        missing_split_keys = 0;
        kept_split.assign(layout.keys.size(), false);
        return done();
    }

    // The database must be ours, of this record length, with the table and key columns.
    FileStatus check_schema()
    {
        int app = 0, len = 0;
        int rc = pragma_int("PRAGMA application_id", app);
        if (rc != SQLITE_OK)
            return fail_sql(rc, "open");
        rc = pragma_int("PRAGMA user_version", len);
        if (rc != SQLITE_OK)
            return fail_sql(rc, "open");
        if (app != kApplicationId || len != static_cast<int>(layout.record_length))
            return fail("39", "not a keyed file of this layout");
        // Split keys at the end of the layout that the file lacks are added once it is open.
        std::size_t known = layout.keys.size();
        while (known > 1 && split(known - 1))
            --known;
        const std::size_t present = 1 + static_cast<std::size_t>(key_columns_present());
        missing_split_keys = present >= known ? static_cast<int>(layout.keys.size() - std::min(present, layout.keys.size())) : 0;
        std::string select = "SELECT k0";
        for (std::size_t k = 1; k < layout.keys.size() - static_cast<std::size_t>(missing_split_keys); ++k)
            select += ", " + key_column(static_cast<int>(k));
        select += ", data FROM records LIMIT 0";
        sqlite3_stmt* s = nullptr;
        rc = sqlite3_prepare_v2(db, select.c_str(), -1, &s, nullptr);
        sqlite3_finalize(s);
        if (rc != SQLITE_OK) {
            if ((rc & 0xFF) == SQLITE_ERROR)
                return fail("39", sqlite3_errmsg(db));
            return fail_sql(rc, "open");
        }
        return done();
    }

    void set_pragmas(bool writable)
    {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        if (writable)
            exec("PRAGMA journal_mode=WAL");
        // Every "00" is on disk before it is answered.
        exec("PRAGMA synchronous=FULL");
        // Pages are read through a map of the file, without a system call each; the cache then
        // holds mostly the pages a transaction changes. SQLite caps the map at its build's limit.
        exec("PRAGMA mmap_size=2147418112");
        exec("PRAGMA cache_size=-32768");
    }

    FileStatus open_existing(OpenMode m)
    {
        struct stat sb {};
        if (::stat(path.c_str(), &sb) != 0)
            return fail(errno == ENOENT ? "35" : "30", std::strerror(errno));
        if (!S_ISREG(sb.st_mode))
            return fail("30", "not a regular file");
        bool ours = false;
        FileStatus not_ours;
        if (const FileStatus s = probe_ours(ours, not_ours); !s.ok())
            return s;
        if (!ours)
            return fail(not_ours, "not a keyed file");
        // Input falls back to a read-only connection, and then to reading the file as it
        // stands when the folder cannot even hold the WAL index (a read-only folder).
        struct Attempt {
            int flags;
            bool immutable;
        };
        const Attempt rw{SQLITE_OPEN_READWRITE, false}, ro{SQLITE_OPEN_READONLY, false}, frozen{SQLITE_OPEN_READONLY, true};
        std::vector<Attempt> attempts{rw};
        if (m == OpenMode::Input) {
            attempts.push_back(ro);
            attempts.push_back(frozen);
        }
        FileStatus first = "00";
        for (std::size_t i = 0; i < attempts.size(); ++i) {
            const Attempt& a = attempts[i];
            FileStatus s;
            int rc = open_db(path, a.flags, a.immutable);
            if (rc != SQLITE_OK) {
                s = (rc & 0xFF) == SQLITE_READONLY ? FileStatus("37") : open_failure(rc);
                st = s;
            } else {
                // The layout is checked before any setting is written into the file.
                s = check_schema();
                if (s.ok()) {
                    set_pragmas(a.flags & SQLITE_OPEN_READWRITE);
                    // A file that cannot get its new keys here answers as a file it may not write;
                    // input reads it as it is, never waiting for another station's scope.
                    bool as_it_is = false;
                    if (missing_split_keys != 0) {
                        const bool writable = (a.flags & SQLITE_OPEN_READWRITE) && sqlite3_db_readonly(db, "main") == 0;
                        if (m == OpenMode::Input)
                            sqlite3_busy_timeout(db, 0);
                        s = writable ? add_split_keys() : fail("37", "the file lacks a key");
                        sqlite3_busy_timeout(db, kBusyTimeoutMs);
                        if (!s.ok() && m == OpenMode::Input && (s == "37" || s == "99")) {
                            s = read_without_added_keys();
                            as_it_is = true;
                        }
                    }
                    if (s.ok() && !as_it_is)
                        s = find_kept_split_keys();
                }
                if (!s.ok()) {
                    sqlite3_close_v2(db);
                    db = nullptr;
                }
            }
            if (s.ok())
                break;
            if (s == "39")
                return s;
            if (i == 0)
                first = s;
            if (i + 1 == attempts.size())
                return fail(first, err);
        }
        if (m == OpenMode::InputOutput) {
            // Writes must be possible now, not fail later with a half-done run.
            if (sqlite3_db_readonly(db, "main") == 1)
                return fail("37", "read-only file");
            // The WAL switch needs to write: a folder nobody may write to shows here. An open
            // never waits for another station's transaction scope: its write lock shows that
            // the file is being written, and then the files are asked whether we may too.
            sqlite3_busy_timeout(db, 0);
            int rc = exec("BEGIN IMMEDIATE");
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
            if (rc == SQLITE_OK) {
                rc = exec("COMMIT");
            } else if ((rc & 0xFF) == SQLITE_BUSY) {
                if (!may_write(path) || !may_write(path.parent_path()) || !may_write(with_suffix("-wal"), true))
                    return fail("37", "the file or its folder is not writable");
                rc = SQLITE_OK;
            }
            if (rc != SQLITE_OK) {
                const FileStatus s = status_from_sqlite(rc, system_errno(rc));
                return fail(s == "30" ? FileStatus("37") : s, sqlite3_errmsg(db));
            }
        }
        return done();
    }

    fs::path with_suffix(const char* suffix) const
    {
        fs::path p = path;
        p += suffix;
        return p;
    }

    static bool may_write(const fs::path& p, bool absent_is_fine = false)
    {
        if (absent_is_fine && ::faccessat(AT_FDCWD, p.c_str(), F_OK, AT_EACCESS) != 0)
            return true;
        return ::faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) == 0;
    }

    // Output on a file of ours empties it in place, in one transaction. Anything else (no file,
    // an empty or foreign one) is replaced by a new file built whole beside it.
    FileStatus open_output()
    {
        struct stat sb {};
        const bool exists = ::lstat(path.c_str(), &sb) == 0;
        if (exists && !S_ISREG(sb.st_mode))
            return fail("30", "not a regular file");
        bool ours = false;
        if (exists) {
            // Replacing goes by the folder's permission; a write-protected file stays as it is.
            if (!may_write(path))
                return fail(errno == EACCES || errno == EPERM || errno == EROFS ? "37" : "30",
                            path.string() + ": " + std::strerror(errno));
            FileStatus not_ours;
            if (const FileStatus s = probe_ours(ours, not_ours); !s.ok())
                return s;
        }
        if (!ours)
            if (const FileStatus s = create_aside(); !s.ok())
                return s;
        int rc = open_db(path, SQLITE_OPEN_READWRITE);
        if (rc != SQLITE_OK)
            return fail(open_failure(rc), err);
        set_pragmas(true);
        keep_split_keys();
        if (!ours)
            return done();
        const std::string sql = "BEGIN IMMEDIATE; DROP TABLE IF EXISTS records; " + create_sql() + head_sql() + "COMMIT;";
        rc = exec(sql.c_str());
        if (rc == SQLITE_OK)
            return done();
        FileStatus s = fail_sql(rc, "open output");
        exec("ROLLBACK");
        if (s == "30") {
            // Ours by its header but damaged inside: output replaces it whatever it held.
            sqlite3_close_v2(db);
            db = nullptr;
            if (s = create_aside(); !s.ok())
                return s;
            rc = open_db(path, SQLITE_OPEN_READWRITE);
            if (rc != SQLITE_OK)
                return fail(open_failure(rc), err);
            set_pragmas(true);
            return done();
        }
        return s;
    }

    std::string head_sql() const
    {
        return "PRAGMA application_id=" + std::to_string(kApplicationId) +
               "; PRAGMA user_version=" + std::to_string(layout.record_length) + "; ";
    }

    // A new file is built whole beside its final name, synced, and renamed into place: a
    // creation killed at any point leaves either the file as it was or a whole new one, never
    // a part that would open as "not ours" for ever. A leftover of a killed build keeps its
    // own name (the final one with ".novo-<process>-<n>"), is never opened, and is removed by
    // the next creation once its process is gone.
    FileStatus create_aside()
    {
        remove_leftovers();
        static std::atomic<unsigned> serial{0};
        fs::path tmp = path;
        tmp += ".novo-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
        auto discard = [&tmp] {
            std::error_code ec;
            for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
                fs::path p = tmp;
                p += suffix;
                fs::remove(p, ec);
            }
        };
        discard();  // a leftover of a killed process that had this number
        int rc = open_db(tmp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (rc != SQLITE_OK) {
            discard();
            return fail(open_failure(rc), err);
        }
        exec("PRAGMA synchronous=FULL");
        // Before the first page is written. 16 KiB pages hold about 18 payslips: fewer pages to
        // find, write and sync per load, scan and delete (docs/benchmark.md).
        exec("PRAGMA page_size=16384");
        const std::string sql = "BEGIN IMMEDIATE; " + create_sql() + head_sql() + "COMMIT;";
        rc = exec(sql.c_str());
        FileStatus s = rc == SQLITE_OK ? FileStatus("00") : fail_sql(rc, "create");
        sqlite3_close_v2(db);
        db = nullptr;
        if (s.ok() && !sync_path(tmp, O_RDONLY))
            s = fail(errno == ENOSPC || errno == EDQUOT ? "34" : "30", tmp.string() + ": " + std::strerror(errno));
        if (s.ok()) {
            // The journals of what stood here belong to another database: replayed onto the
            // new one they would damage it.
            std::error_code ec;
            for (const char* suffix : {"-journal", "-wal", "-shm"})
                fs::remove(with_suffix(suffix), ec);
            if (::rename(tmp.c_str(), path.c_str()) != 0)
                s = fail(errno == EACCES || errno == EPERM || errno == EROFS ? "37" : "30",
                         path.string() + ": " + std::strerror(errno));
        }
        if (!s.ok()) {
            discard();
            return s;
        }
        fs::path folder = path.parent_path();
        if (folder.empty())
            folder = ".";
        sync_path(folder, O_RDONLY | O_DIRECTORY);  // the new name is on disk too
        return done();
    }

    void remove_leftovers() const
    {
        const std::string prefix = path.filename().string() + ".novo-";
        fs::path folder = path.parent_path();
        if (folder.empty())
            folder = ".";
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.compare(0, prefix.size(), prefix) != 0)
                continue;
            const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
            if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
                std::error_code rm;
                fs::remove(it->path(), rm);
            }
        }
    }

    static bool sync_path(const fs::path& p, int flags)
    {
        const int fd = ::open(p.c_str(), flags | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool ok = ::fsync(fd) == 0;
        const int e = errno;
        ::close(fd);
        errno = e;
        return ok;
    }

    // --- reading ------------------------------------------------------------------------

    std::int64_t data_version()
    {
        sqlite3_stmt* s = prepare(kDataVersion, 0, [] { return std::string("PRAGMA data_version"); });
        if (!s)
            return -2;
        std::int64_t v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -2;
        sqlite3_reset(s);  // a statement left stepping would pin this connection to a snapshot
        return v;
    }

    static std::string blob(sqlite3_stmt* s, int col)
    {
        const void* p = sqlite3_column_blob(s, col);
        int n = sqlite3_column_bytes(s, col);
        return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
    }

    static void assign_blob(std::string& out, sqlite3_stmt* s, int col)
    {
        const void* p = sqlite3_column_blob(s, col);
        const int n = sqlite3_column_bytes(s, col);
        if (p)
            detail::copy_over(out, std::string_view(static_cast<const char*>(p), static_cast<std::size_t>(n)));
        else
            out.clear();
    }

    static void bind(sqlite3_stmt* s, int i, std::string_view v)
    {
        sqlite3_bind_blob(s, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
    }

    bool readable() const { return open_ && (mode == OpenMode::Input || mode == OpenMode::InputOutput); }

    // The row of a fill or a start (data, k0, the scan key's column) into `e`: only the record
    // is copied, its keys being slices of it, unless its length is wrong and they cannot be.
    void take_row(Entry& e, sqlite3_stmt* s, int key)
    {
        assign_blob(e.data, s, 0);
        if (e.data.size() == layout.record_length)
            e.slice_keys(layout, key);
        else
            e.set_keys(column_view(s, 1), column_view(s, 2));
        e.lock_byte = detail::RecordLocks::byte_of(e.pk());
    }

    static std::string_view column_view(sqlite3_stmt* s, int col)
    {
        const void* p = sqlite3_column_blob(s, col);
        const int n = sqlite3_column_bytes(s, col);
        return p ? std::string_view(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string_view();
    }

    // A statement without parameters or rows, prepared once: a fill's BEGIN and COMMIT.
    int run_prepared(const char* sql)
    {
        sqlite3_stmt* s = prepare(std::string(sql));
        if (!s)
            return sqlite3_errcode(db);
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    // The statements of a fill, on the position's key in one direction. On an alternate key the
    // batch is read in two parts, each an index range SQLite seeks to and walks with no test per
    // row: first the rest of the position's own key value (its duplicates after its primary
    // key), then the greater key values. Only the record is selected; its keys are its slices.
    enum FillPart : std::uint32_t { kSameKey, kGreaterKeys, kKeysOfRow };
    sqlite3_stmt* fill_statement(FillPart part, bool forward, bool inclusive)
    {
        const int key = pos.key;
        const std::uint32_t variant = static_cast<std::uint32_t>(key) << 4 | (forward ? 8u : 0u) | (inclusive ? 4u : 0u) | part;
        return prepare(kFill, variant, [&] {
            const std::string kc = key_column(key);
            const char* op = forward ? (inclusive ? ">=" : ">") : (inclusive ? "<=" : "<");
            const char* dir = forward ? "" : " DESC";
            switch (part) {
            case kSameKey:
                return "SELECT data FROM records WHERE " + kc + " = ?1 AND k0 " + op + " ?2 ORDER BY k0" + dir + " LIMIT ?3";
            case kGreaterKeys:
                if (key == 0)
                    return std::string("SELECT data FROM records WHERE k0 ") + op + " ?1 ORDER BY k0" + dir + " LIMIT ?3";
                return "SELECT data FROM records WHERE " + kc + (forward ? " > " : " < ") + "?1 ORDER BY " + kc + dir +
                       ", k0" + dir + " LIMIT ?3";
            case kKeysOfRow:
                break;
            }
            // The stored keys of the row after a place, for a record too damaged to slice.
            if (key == 0)
                return std::string("SELECT k0, k0 FROM records WHERE k0 ") + op + " ?1 ORDER BY k0" + dir + " LIMIT 1";
            return "SELECT k0, " + kc + " FROM records WHERE (" + kc + ", k0) " + op + " (?1, ?2) ORDER BY " + kc + dir +
                   ", k0" + dir + " LIMIT 1";
        });
    }

    // Reads up to `limit` rows of one part of a fill; SQLITE_DONE when all went well.
    int fill_part(FillPart part, bool forward, std::size_t limit)
    {
        sqlite3_stmt* s = fill_statement(part, forward, pos.inclusive);
        if (!s)
            return sqlite3_errcode(db);
        bind(s, 1, pos.kv);
        if (part == kSameKey)
            bind(s, 2, pos.pk);
        sqlite3_bind_int64(s, 3, static_cast<sqlite3_int64>(limit));
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            Entry& e = add_entry();
            assign_blob(e.data, s, 0);
            if (e.data.size() == layout.record_length) {
                e.slice_keys(layout, pos.key);
            } else if (const int k = keys_of_damaged(e, forward); k != SQLITE_ROW) {
                rc = k == SQLITE_DONE ? SQLITE_CORRUPT : k;
                break;
            }
            e.lock_byte = detail::RecordLocks::byte_of(e.pk());
        }
        sqlite3_reset(s);
        return rc;
    }

    // A record of the wrong length has its stored keys read: those of the row that follows the
    // entry before it (or the position) in the same read, which is this one.
    int keys_of_damaged(Entry& e, bool forward)
    {
        const bool first = buf_n == 1;
        const Entry* before = first ? nullptr : &buf[buf_n - 2];
        const bool inclusive = first && pos.inclusive;
        sqlite3_stmt* s = fill_statement(kKeysOfRow, forward, inclusive);
        if (!s)
            return sqlite3_errcode(db);
        const std::string_view kv = before ? before->kv() : std::string_view(pos.kv);
        const std::string_view pk = before ? before->pk() : std::string_view(pos.pk);
        bind(s, 1, pos.key == 0 ? pk : kv);
        if (pos.key != 0)
            bind(s, 2, pk);
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW)
            e.set_keys(column_view(s, 0), column_view(s, 1));
        sqlite3_reset(s);
        return rc;
    }

    // Fills the read-ahead buffer from the position in one direction.
    FileStatus fill(bool forward)
    {
        // The version is taken before the batch is read: a change committed in between then
        // shows as a newer version at a locked read, never as the batch's own.
        const std::int64_t version = writing() ? -1 : data_version();
        // The parts of a batch are read in one read transaction, so that they show one state
        // of the file.
        const bool own_read = pos.key != 0 && sqlite3_get_autocommit(db);
        if (own_read) {
            if (const int rc = run_prepared("BEGIN"); rc != SQLITE_OK)
                return fail_sql(rc, "read");
        }
        // The entries of the last batch are written over, so their strings keep their room.
        clear_batch();
        int rc = pos.key != 0 ? fill_part(kSameKey, forward, batch) : SQLITE_DONE;
        if (rc == SQLITE_DONE && buf_n < batch)
            rc = fill_part(kGreaterKeys, forward, batch - buf_n);
        if (own_read)
            run_prepared("COMMIT");  // a read only: it ends the read transaction
        if (rc != SQLITE_DONE) {
            drop_buffer();
            return fail_sql(rc, "read");
        }
        buf_forward = forward;
        buf_key = pos.key;
        buf_version = version;
        buf_age.stamp();
        buf_changes = g_changes.load(std::memory_order_relaxed);
        batch = std::min(kMaxBatch, batch * 4);
        return done();
    }

    bool buffer_usable(bool forward)
    {
        if (!batch_continues(forward))
            return false;
        if (writing())
            return true;  // nobody else can change the file while we hold the write lock
        if (buf_changes != g_changes.load(std::memory_order_relaxed))
            return false;
        return buf_age.within_window();
    }

    FileStatus read_seq(std::string& record, Lock lock, bool forward)
    {
        if (!readable())
            return fail("47");
        if (!pos.valid)
            return fail("46");
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!buffer_usable(forward)) {
                FileStatus s = fill(forward);
                if (!s.ok())
                    return s;
                if (buf_n == 0) {
                    drop_buffer();
                    return st = "10";
                }
            }
            Entry& e = buf[buf_i];
            if (buf_i + kHintAhead < buf_n)
                locks.prefetch(buf[buf_i + kHintAhead].lock_byte);
            const bool locking = lock == Lock::Yes && mode == OpenMode::InputOutput;
            bool fresh = false;
            const std::string_view pk = e.pk();
            if (locking ? !locks.take(pk, fresh) : locks.locked_by_other_at(e.lock_byte)) {
                stand_before_next();
                clear_batch();
                return fail("99");
            }
            if (locking && !writing() && buf_version != data_version()) {
                // Changed between the read-ahead and the lock: read it afresh under the lock.
                if (fresh)
                    locks.release(pk);
                drop_buffer();
                batch = 4;
                continue;
            }
            if (e.data.size() != layout.record_length) {
                if (fresh)
                    locks.release(pk);
                return fail("30", "stored record of the wrong length");
            }
            if (locking)
                remember_locked(pk, e.data);
            take_next(record);
            return done();
        }
        return fail("99", "file changing under the read");
    }

    // --- writing ------------------------------------------------------------------------

    // What rewrite and delete check first; "00" with `pk` set when the change may go on.
    FileStatus refuse_change(const std::string& record, std::string& pk)
    {
        if (!open_ || mode != OpenMode::InputOutput)
            return fail("49");
        if (record.size() != layout.record_length)
            return fail("44");
        if (tx_lost)
            return refuse_in_lost_tx();
        // Inside this holder's scope nobody else can change the file: the lock file is asked
        // once more at the commit, which lands nothing if it was lost meanwhile.
        if (!writing() && !locks.sound())
            return fail("30", locks.lost_message());
        pk = key_of(record, 0);
        if (!locks.free_to_change(pk))
            return fail("99");
        return "00";
    }

    // A change of our own: the other holders of this process drop their read-ahead; ours is
    // mended in place where it can be.
    void changed() { buf_changes = ++g_changes; }

    void own_write()
    {
        ++g_changes;
        drop_buffer();
    }

    void own_rewrite(const std::string& pk, const std::string& record, bool scan_key_changed)
    {
        const bool keep = !scan_key_changed && buf_changes == g_changes.load(std::memory_order_relaxed);
        changed();
        if (!keep) {
            drop_buffer();
            return;
        }
        if (just_read(pk))
            return;
        for (std::size_t i = buf_i; i < buf_n; ++i)
            if (buf[i].pk() == pk)
                buf[i].data = record;
    }

    void own_delete(const std::string& pk)
    {
        const bool keep = buf_changes == g_changes.load(std::memory_order_relaxed);
        changed();
        if (!keep) {
            drop_buffer();
            return;
        }
        forget(pk);
    }

    void release_all_locks()
    {
        locked_pk.clear();
        given_in_tx.clear();  // given up for good: a rollback takes none of them back
        locks.release_all();
    }

    void remember_locked(std::string_view pk, std::string_view rec)
    {
        locked_pk.assign(pk);
        locked_keys.clear();
        for (std::size_t i = 1; i < layout.keys.size(); ++i)
            locked_keys.append(key_view(rec, static_cast<int>(i)));
    }

};

}  // namespace

FileStatus SqliteFile::open(OpenMode m)
{
    if (open_)
        return fail("41");
    if (const std::string fault = detail::layout_fault(layout); !fault.empty())
        return fail("30", fault);
    err.clear();
    FileStatus s = m == OpenMode::Output ? open_output() : open_existing(m);
    if (!s.ok()) {
        close_all();
        st = s;
        return s;
    }
    s = locks.open(path, m, err);
    if (!s.ok()) {
        close_all();
        st = s;
        return s;
    }
    if (m == OpenMode::Output)
        ++g_changes;
    mode = m;
    open_ = true;
    count_open();
    pos = {};
    drop_buffer();
    return done();
}

FileStatus SqliteFile::close()
{
    if (!open_)
        return fail("42");
    close_all();
    return done();
}

FileStatus SqliteFile::read(std::string& record, int key_index, Lock lock)
{
    if (!readable())
        return fail("47");
    if (key_index < 0 || static_cast<std::size_t>(key_index) >= layout.keys.size())
        return fail("30", "no such key");
    if (record.size() != layout.record_length)
        return fail("44");
    // Read into strings kept by the file, so a run of reads allocates nothing.
    std::string& kv = found_kv;
    std::string& pk = found_pk;
    std::string& data = found_data;
    kv.assign(key_view(record, key_index));
    const bool locking = lock == Lock::Yes && mode == OpenMode::InputOutput;
    for (int attempt = 0;; ++attempt) {
        bool fresh = false;
        sqlite3_stmt* s;
        if (key_index == 0) {
            // The primary key is known before the read: a refused lock costs no query.
            if (locking ? !locks.take(kv, fresh) : locks.locked_by_other(kv)) {
                pos = Position{true, 0, kv, kv, true};
                drop_buffer();
                return fail("99");
            }
            s = read_by_pk();
        } else {
            s = prepare(kReadByKey, static_cast<std::uint32_t>(key_index), [&] {
                const std::string kc = key_column(key_index);
                return "SELECT data, k0 FROM records WHERE " + kc + " = ?1 ORDER BY " + kc + ", k0 LIMIT 1";
            });
        }
        if (!s) {
            FileStatus f = fail_sql(sqlite3_errcode(db), "read");
            if (fresh)
                locks.release(kv);
            return f;
        }
        bind(s, 1, kv);
        int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE) {
            sqlite3_reset(s);
            if (fresh)
                locks.release(kv);
            pos = {};
            drop_buffer();
            return fail("23");
        }
        if (rc != SQLITE_ROW) {
            FileStatus f = fail_sql(rc, "read");
            sqlite3_reset(s);
            if (fresh)
                locks.release(kv);
            return f;
        }
        // Only the record is copied: its primary key is the one asked for, or a slice of it
        // (asked of the row only when the record is too damaged to slice).
        assign_blob(data, s, 0);
        if (key_index == 0)
            pk.assign(kv);
        else if (data.size() == layout.record_length)
            pk.assign(key_view(data, 0));
        else
            assign_blob(pk, s, 1);
        sqlite3_reset(s);
        if (key_index != 0 && (locking ? !locks.take(pk, fresh) : locks.locked_by_other(pk))) {
            pos = Position{true, key_index, kv, pk, true};
            drop_buffer();
            return fail("99");
        }
        if (key_index != 0 && fresh) {
            // Found before it was locked: read it again under the lock, so that a change made
            // in between is what this holder gets and rewrites on top of.
            s = read_by_pk();
            if (s) {
                bind(s, 1, pk);
                rc = sqlite3_step(s);
                if (rc == SQLITE_ROW)
                    assign_blob(data, s, 0);
                sqlite3_reset(s);
            } else {
                rc = sqlite3_errcode(db);
            }
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
                FileStatus f = fail_sql(rc, "read");
                locks.release(pk);
                return f;
            }
            if (rc == SQLITE_DONE ||
                (data.size() == layout.record_length && key_view(data, key_index) != kv)) {
                // Deleted or given another key in between: look again.
                locks.release(pk);
                if (attempt < 2)
                    continue;
                return fail("99", "record changing under the read");
            }
        }
        if (data.size() != layout.record_length) {
            if (fresh)
                locks.release(pk);
            return fail("30", "stored record of the wrong length");
        }
        if (locking)
            remember_locked(pk, data);
        record.swap(data);
        stand_on(key_index, kv, pk);
        drop_buffer();
        restart_batches();
        return done();
    }
}

FileStatus SqliteFile::start(const std::string& record, int key_index, Relation rel, std::size_t key_length)
{
    if (!readable())
        return fail("47");
    if (key_index < 0 || static_cast<std::size_t>(key_index) >= layout.keys.size())
        return fail("30", "no such key");
    if (record.size() != layout.record_length)
        return fail("44");
    const KeyDef& kd = layout.keys[static_cast<std::size_t>(key_index)];
    if (key_length == 0 || key_length > kd.size())
        key_length = kd.size();
    const std::string v(key_view(record, key_index).substr(0, key_length));
    const bool partial = key_length < kd.size();
    const detail::StartRange range = detail::start_range(key_column(key_index), key_index == 0, v, partial, rel, '?');
    if (range.none)
        return fail("23");
    // The record found comes whole: the read that follows a start takes it without a query of
    // its own (a run of start-and-read, as the payslip-date list, costs one query a record).
    sqlite3_stmt* s = prepare(kStart, static_cast<std::uint32_t>(key_index) << 8 | range.shape, [&] {
        return "SELECT data, k0, " + key_column(key_index) + " FROM records WHERE " + range.where + range.order;
    });
    if (!s)
        return fail_sql(sqlite3_errcode(db), "start");
    for (std::size_t b = 0; b < range.binds.size(); ++b)
        bind(s, static_cast<int>(b + 1), range.binds[b]);
    // Taken before the query, as a fill does: a change made meanwhile in this process shows.
    const std::uint64_t changes = g_changes.load(std::memory_order_relaxed);
    int rc = sqlite3_step(s);
    drop_buffer();
    restart_batches();
    if (rc == SQLITE_DONE) {
        sqlite3_reset(s);
        pos = {};
        return fail("23");
    }
    if (rc != SQLITE_ROW) {
        FileStatus f = fail_sql(rc, "start");
        sqlite3_reset(s);
        pos = {};
        return f;
    }
    Entry& e = add_entry();
    take_row(e, s, key_index);
    sqlite3_reset(s);
    stand_on(key_index, e.kv(), e.pk());
    pos.inclusive = true;
    // A batch of this one record in the start's direction. Its version is unknown: a read with
    // lock outside a scope asks the file again, as after any read-ahead that may be stale.
    buf_forward = range.forward;
    buf_key = key_index;
    buf_version = -1;
    buf_age.stamp();
    buf_changes = changes;
    return done();
}

FileStatus SqliteFile::write(const std::string& record)
{
    if (!open_ || mode == OpenMode::Input)
        return fail("48");
    if (record.size() != layout.record_length)
        return fail("44");
    if (tx_lost)
        return refuse_in_lost_tx();
    const std::size_t nk = layout.keys.size();
    sqlite3_stmt* s = prepare(kInsert, 0, [&] {
        std::string sql = "INSERT INTO records(k0", values = "?1";
        for (std::size_t k = 1; k < nk; ++k)
            if (!computed(k)) {
                sql += ", " + key_column(static_cast<int>(k));
                values += ", ?" + std::to_string(k + 1);
            }
        return sql + ", data) VALUES(" + values + ", ?" + std::to_string(nk + 1) + ")";
    });
    if (!s)
        return fail_sql(sqlite3_errcode(db), "write");
    // Each key is bound as a slice of the record, which outlives the statement's step.
    for (std::size_t k = 0; k < nk; ++k)
        if (!computed(k))
            bind(s, static_cast<int>(k + 1), key_view(record, static_cast<int>(k)));
    bind(s, static_cast<int>(nk + 1), record);
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE)
        return fail_sql(rc, "write");
    own_write();
    return done();
}

FileStatus SqliteFile::rewrite(const std::string& record)
{
    std::string pk;
    if (const FileStatus refused = refuse_change(record, pk); !refused.ok())
        return refused;
    const std::size_t nk = layout.keys.size();
    bool alt_changed = false;
    bool scan_key_changed = false;
    if (nk > 1 && locked_pk == pk && locks.holds(pk)) {
        // Read under our own lock: nobody else can have changed its keys since.
        std::size_t at = 0;
        for (std::size_t k = 1; k < nk; ++k) {
            const std::size_t len = layout.keys[k].size();
            if (locked_keys.compare(at, len, key_view(record, static_cast<int>(k))) != 0) {
                alt_changed = true;
                if (static_cast<int>(k) == pos.key)
                    scan_key_changed = true;
            }
            at += len;
        }
    } else if (nk > 1) {
        sqlite3_stmt* s = prepare(kStoredKeys, 0, [&] {
            std::string sql = "SELECT k1";
            for (std::size_t k = 2; k < nk; ++k)
                sql += ", " + key_column(static_cast<int>(k));
            return sql + " FROM records WHERE k0 = ?1";
        });
        if (!s)
            return fail_sql(sqlite3_errcode(db), "rewrite");
        bind(s, 1, pk);
        int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE) {
            sqlite3_reset(s);
            return fail("23");
        }
        if (rc != SQLITE_ROW) {
            FileStatus f = fail_sql(rc, "rewrite");
            sqlite3_reset(s);
            return f;
        }
        for (std::size_t k = 1; k < nk; ++k) {
            if (blob(s, static_cast<int>(k - 1)) != key_view(record, static_cast<int>(k))) {
                alt_changed = true;
                if (static_cast<int>(k) == pos.key)
                    scan_key_changed = true;
            }
        }
        sqlite3_reset(s);
    }
    sqlite3_stmt* s;
    if (!alt_changed) {
        s = prepare(kUpdateData, 0, [] { return std::string("UPDATE records SET data = ?2 WHERE k0 = ?1"); });
        if (!s)
            return fail_sql(sqlite3_errcode(db), "rewrite");
        bind(s, 1, pk);
        bind(s, 2, record);
    } else {
        s = prepare(kUpdateKeys, 0, [&] {
            std::string sql = "UPDATE records SET data = ?2";
            for (std::size_t k = 1; k < nk; ++k)
                if (!computed(k))
                    sql += ", " + key_column(static_cast<int>(k)) + " = ?" + std::to_string(k + 2);
            return sql + " WHERE k0 = ?1";
        });
        if (!s)
            return fail_sql(sqlite3_errcode(db), "rewrite");
        bind(s, 1, pk);
        bind(s, 2, record);
        // Bound as slices of the record, which outlives the statement's step.
        for (std::size_t k = 1; k < nk; ++k)
            if (!computed(k))
                bind(s, static_cast<int>(k + 2), key_view(record, static_cast<int>(k)));
    }
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE)
        return fail_sql(rc, "rewrite");
    if (sqlite3_changes(db) == 0)
        return fail("23");
    own_rewrite(pk, record, scan_key_changed);
    give_back(pk);
    return done();
}

FileStatus SqliteFile::remove(const std::string& record)
{
    std::string pk;
    if (const FileStatus refused = refuse_change(record, pk); !refused.ok())
        return refused;
    sqlite3_stmt* s = prepare(kDelete, 0, [] { return std::string("DELETE FROM records WHERE k0 = ?1"); });
    if (!s)
        return fail_sql(sqlite3_errcode(db), "delete");
    bind(s, 1, pk);
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE)
        return fail_sql(rc, "delete");
    if (sqlite3_changes(db) == 0)
        return fail("23");
    own_delete(pk);
    give_back(pk);
    return done();
}

FileStatus SqliteFile::unlock()
{
    if (!open_)
        return fail("42");
    release_all_locks();
    return done();
}

FileStatus SqliteFile::unlock(const std::string& record)
{
    if (!open_)
        return fail("42");
    if (record.size() != layout.record_length)
        return fail("44");
    const std::string pk(key_view(record, 0));
    std::erase(given_in_tx, pk);  // given up for good, as by unlock()
    if (locked_pk == pk)
        locked_pk.clear();
    locks.release(pk);
    return done();
}

FileStatus SqliteFile::begin_transaction()
{
    if (!open_)
        return fail("48");
    if (in_tx)
        return fail("41", "transaction already open");
    if (!locks.sound())
        return fail("30", locks.lost_message());
    int rc = exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK)
        return fail_sql(rc, "begin");
    if (!locks.take_scope()) {
        exec("ROLLBACK");
        return fail("99", "another scope holds the file");
    }
    in_tx = true;
    held_before_tx = locks.held();
    drop_buffer();
    return done();
}

FileStatus SqliteFile::commit()
{
    if (!open_ || !in_tx)
        return fail("48", "no transaction");
    if (tx_lost) {
        end_tx();
        return fail(tx_lost_status, "the transaction was undone by an earlier failure");
    }
    if (!locks.sound()) {
        // Another station may hold locks in a new lock file unseen here: what it read with
        // lock must not be written over.
        exec("ROLLBACK");
        end_tx();
        return fail("30", locks.lost_message());
    }
    int rc = exec("COMMIT");
    if (rc != SQLITE_OK) {
        FileStatus f = fail_sql(rc, "commit");
        // Undone by SQLite: nothing is left to commit or roll back. Otherwise the scope stays
        // open for a retry or a rollback.
        if (tx_lost)
            end_tx();
        return f;
    }
    ++g_changes;
    end_tx(true);
    return done();
}

FileStatus SqliteFile::rollback()
{
    if (!open_ || !in_tx)
        return fail("48", "no transaction");
    const bool lost = tx_lost;
    int rc = lost ? SQLITE_OK : exec("ROLLBACK");
    end_tx();
    if (rc != SQLITE_OK)
        return fail_sql(rc, "rollback");
    return done();
}

// A read snapshot is a read transaction held from its begin to its end: BEGIN, then a read (the
// version) takes the WAL's state of that moment for every statement until COMMIT. What was read
// ahead before or inside it is dropped at both ends, so that nothing of it is served as current.
FileStatus SqliteFile::snapshot_version(std::int64_t& version)
{
    if (!readable())
        return fail("47");
    version = data_version();
    if (version < 0)
        return fail_sql(sqlite3_errcode(db), "read snapshot");
    return done();
}

FileStatus SqliteFile::begin_read_snapshot(std::string&, std::int64_t& version)
{
    if (!open_)
        return fail("47");
    if (mode != OpenMode::Input || in_tx || in_snapshot || !sqlite3_get_autocommit(db))
        return fail("41", "a read snapshot is for a file open for input, in no transaction");
    if (const int rc = run_prepared("BEGIN"); rc != SQLITE_OK)
        return fail_sql(rc, "read snapshot");
    version = data_version();
    if (version < 0) {
        const FileStatus f = fail_sql(sqlite3_errcode(db), "read snapshot");
        exec("ROLLBACK");
        return f;
    }
    in_snapshot = true;
    drop_buffer();
    return done();
}

FileStatus SqliteFile::end_read_snapshot()
{
    if (!in_snapshot)
        return done();
    in_snapshot = false;
    drop_buffer();
    // Nothing here ends a read transaction before its time; a file closed under it would.
    if (!db || sqlite3_get_autocommit(db))
        return fail("30", "the read snapshot ended before its end");
    if (const int rc = run_prepared("COMMIT"); rc != SQLITE_OK) {
        const FileStatus f = fail_sql(rc, "read snapshot");
        exec("ROLLBACK");
        return f;
    }
    return done();
}

namespace detail {
std::unique_ptr<FileHome> sqlite_home(fs::path path, FileLayout layout)
{
    return std::make_unique<SqliteFile>(std::move(path), std::move(layout));
}
}  // namespace detail

}  // namespace zelta
