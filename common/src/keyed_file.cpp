// Keyed record files on SQLite.
//
// Storage: one database per file; table `records` with one BLOB column per key (k0 the primary
// key, k1.. the alternates, each the record's own bytes of that key) and `data`, the record whole.
// application_id marks our files, user_version holds the record length.
//
// Record locks are OFD fcntl locks on a companion "<file>.lck", one byte per primary key (at a
// hash of the key), so they are per open file, work across processes and vanish with the process.
#include "zelta/keyed_file.h"

#include "keyed_file_shared.h"
#include "keyed_file_server.h"
#include "zelta/folders.h"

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
// How long records read ahead may be served without asking the database whether another
// process changed it. Within it a read returns the record as it stood at most this long ago,
// which no reader can tell from a change made a moment later; locked reads are always current.
constexpr auto kReadAheadFresh = std::chrono::milliseconds(10);
std::atomic<std::chrono::nanoseconds::rep> g_read_ahead_window{std::chrono::nanoseconds(kReadAheadFresh).count()};

// Changes made through any open in this process: a holder always sees the changes of the other
// holders of its own process at once.
std::atomic<std::uint64_t> g_changes{0};

std::string key_column(int i) { return "k" + std::to_string(i); }

std::uint64_t lock_offset(std::string_view pk)
{
    std::uint64_t h = 1469598103934665603ULL;  // FNV-1a
    for (unsigned char c : pk) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h & ((1ULL << 62) - 1);
}

// A table of counters, one slot per group of lock bytes: a holder counts itself in before it
// takes a lock and out after it releases it. A reader without lock whose slot reads zero takes
// the record as free without asking the kernel; a non-zero slot (a holder, or one killed while
// counted in) sends it to the real lock test. The counters are a hint only: anybody who may
// write them can zero them, so a lock, a scope or a change is never granted on a zero slot.
constexpr std::size_t kHintSlots = 65536;
constexpr std::size_t kHintBytes = kHintSlots * sizeof(std::uint32_t);

// The byte a transaction scope holds while it runs: record locks hash below it. While another
// holder's scope runs, a read with lock answers "99": the scope gives back its record locks at
// each rewrite but its changes land only at the commit, and a record read with lock meanwhile
// would be read as it was and written back over the scope's change.
constexpr std::uint64_t kScopeByte = 1ULL << 62;

// The counters live in the machine's shared memory, named after the lock file's identity, not
// in the lock file: a lock file truncated or copied over (a backup put back) then takes no
// counters away from under a holder's mapping, which would kill it with SIGBUS.
constexpr const char* kCountersFolder = "/dev/shm";

fs::path counters_path(const struct stat& lock_file)
{
    char name[80];
    std::snprintf(name, sizeof name, "%s/zelta-%llx-%llx.cnt", kCountersFolder, static_cast<unsigned long long>(lock_file.st_dev),
                  static_cast<unsigned long long>(lock_file.st_ino));
    return name;
}

// Removes a counters file nobody holds (its last holder killed, or ended without closing). One
// that opens it meanwhile finds it unlinked once it holds its shared flock, and makes another.
void drop_if_unheld(int fd, const fs::path& p)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(p.c_str());
    ::close(fd);
}

// Tables whose holders are all gone, their lock files perhaps long deleted, are cleared away
// whenever a new table is made.
void remove_orphan_counters(const fs::path& keep)
{
    std::error_code ec;
    for (fs::directory_iterator it(kCountersFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        if (p == keep || name.compare(0, 6, "zelta-") != 0 || p.extension() != ".cnt")
            continue;
        const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0)
            drop_if_unheld(fd, p);
    }
}

std::size_t hint_slot(std::uint64_t off) { return static_cast<std::size_t>((off >> 20) ^ off) % kHintSlots; }
constexpr std::size_t kHintAhead = 8;

}  // namespace

void set_read_ahead_window(std::chrono::nanoseconds window)
{
    g_read_ahead_window.store(window.count(), std::memory_order_relaxed);
}

namespace detail {
std::chrono::nanoseconds read_ahead_window()
{
    return std::chrono::nanoseconds(g_read_ahead_window.load(std::memory_order_relaxed));
}
}  // namespace detail

std::string server_setting()
{
    const char* v = std::getenv("ZELTA_DATABASE");
    return v ? std::string(v) : std::string();
}

std::string server_schema()
{
    const char* v = std::getenv("ZELTA_DATABASE_SCHEMA");
    return v && *v ? std::string(v) : std::string("zelta");
}

Home resolve_home(const fs::path& path, Home home)
{
    if (home != Home::Automatic)
        return home;
    if (server_setting().empty())
        return Home::Local;
    // The station's own work files (scratch, sorts) stay on this machine.
    std::error_code ec;
    const fs::path work = fs::weakly_canonical(folders::work_folder(), ec);
    const fs::path folder = fs::weakly_canonical(fs::absolute(path).parent_path(), ec);
    auto w = work.begin(), f = folder.begin();
    for (; w != work.end() && f != folder.end() && *w == *f; ++w, ++f) {
    }
    return w == work.end() ? Home::Local : Home::Server;
}

FileStatus status_from_sqlite(int result_code, int system_errno)
{
    switch (result_code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
        return "00";
    case SQLITE_CONSTRAINT:
        return "22";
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


// Records read ahead, with the lock byte's counter slot of each fetched into the CPU cache
// ahead of its read.
struct SqliteEntry {
    std::string pk, kv, data;
    std::size_t hint_slot = 0;
};

struct KeyedFile::Impl : detail::ReadAhead<SqliteEntry> {
    using Entry = SqliteEntry;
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
    int lock_fd = -1;
    bool scope_locked = false;  // this holder's transaction scope holds kScopeByte
    std::uint32_t* hints = nullptr;  // the counters, mapped from the lock file; null without them
    bool hints_writable = false;
    int hints_fd = -1;            // the counters' file, held shared while mapped
    fs::path hints_path;
    bool lock_writable = false;   // the lock file is open for writing: this holder takes real locks
    bool lock_lost = false;       // the lock file is no longer the one the others use
    int open_errno = 0;           // the system's error number of a failed database open
    bool open = false;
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
                                kDelete, kDataVersion };
    std::unordered_map<std::uint32_t, sqlite3_stmt*> fast;
    std::unordered_set<std::uint64_t> held;

    std::int64_t buf_version = -1;
    // The stored keys of the record last read under this holder's lock, so that its rewrite
    // need not read them again.
    std::string locked_pk, locked_keys;
    std::string found_pk, found_data;  // the last record read by key, before it is handed over
    FileStatus fail(FileStatus s, const std::string& what = {})
    {
        st = s;
        err = what;
        return s;
    }
    FileStatus fail_sql(int rc, const char* where)
    {
        err = std::string(where) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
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
    void end_tx()
    {
        release_scope_lock();
        in_tx = false;
        tx_lost = false;
        forget_tx_view();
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
        return prepare(kReadByPk, 0, [] { return std::string("SELECT k0, data FROM records WHERE k0 = ?1"); });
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
        if (lock_fd >= 0) {
            release_scope_lock();
            release_all_locks();
            ::close(lock_fd);
            lock_fd = -1;
        }
        close_counters();
        held.clear();
        lock_lost = false;
        locked_pk.clear();
        in_tx = false;
        tx_lost = false;
        open = false;
        pos = {};
        drop_buffer();
    }

    void drop_buffer()
    {
        buf.clear();
        buf_i = 0;
        buf_version = -1;
    }

    std::string_view key_view(std::string_view rec, int k) const
    {
        const KeyDef& d = layout.keys[static_cast<std::size_t>(k)];
        return rec.substr(d.offset, d.length);
    }
    std::string key_of(std::string_view rec, int k) const
    {
        const KeyDef& d = layout.keys[static_cast<std::size_t>(k)];
        return std::string(rec.substr(d.offset, d.length));
    }

    // --- record locks -------------------------------------------------------------------

    std::atomic_ref<std::uint32_t> hint(std::uint64_t off) const { return std::atomic_ref<std::uint32_t>(hints[hint_slot(off)]); }

    bool locked_by_other(std::string_view pk) const
    {
        if (lock_fd < 0)
            return false;
        const std::uint64_t off = lock_offset(pk);
        if (hints && hint(off).load(std::memory_order_acquire) == 0)
            return false;
        struct flock fl {};
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(off);
        fl.l_len = 1;
        if (::fcntl(lock_fd, F_OFD_GETLK, &fl) != 0)
            return false;
        return fl.l_type != F_UNLCK;
    }

    // Asked of the kernel, never of the counters: what a lock or a change is granted on.
    bool byte_held_by_other(std::uint64_t off) const
    {
        if (lock_fd < 0)
            return false;
        struct flock fl {};
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(off);
        fl.l_len = 1;
        return ::fcntl(lock_fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    }

    bool take_scope_lock()
    {
        if (lock_fd < 0 || !lock_writable)
            return true;
        if (hints && hints_writable)
            hint(kScopeByte).fetch_add(1, std::memory_order_acq_rel);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(kScopeByte);
        fl.l_len = 1;
        if (::fcntl(lock_fd, F_OFD_SETLK, &fl) != 0) {
            if (hints && hints_writable)
                hint(kScopeByte).fetch_sub(1, std::memory_order_acq_rel);
            return false;
        }
        scope_locked = true;
        return true;
    }

    void release_scope_lock()
    {
        if (!scope_locked)
            return;
        scope_locked = false;
        release_lock(kScopeByte);
    }

    // False when another holder has the record. `fresh` tells whether this call took the lock
    // (rather than finding it held already), so that a read that then fails gives back only
    // what it took.
    bool take_lock(std::string_view pk, bool& fresh)
    {
        fresh = false;
        if (lock_fd < 0)
            return true;
        const std::uint64_t off = lock_offset(pk);
        if (held.count(off))
            return true;
        if (!lock_writable)
            return !byte_held_by_other(off);  // a read-only lock file: this holder takes none
        // Holding the scope byte ourselves, no other holder can have it: no need to ask.
        if (!scope_locked && byte_held_by_other(kScopeByte))
            return false;
        if (hints && hints_writable)
            hint(off).fetch_add(1, std::memory_order_acq_rel);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(off);
        fl.l_len = 1;
        if (::fcntl(lock_fd, F_OFD_SETLK, &fl) != 0) {
            if (hints && hints_writable)
                hint(off).fetch_sub(1, std::memory_order_acq_rel);
            return false;
        }
        held.insert(off);
        fresh = true;
        return true;
    }

    void release_lock(std::uint64_t off)
    {
        struct flock fl {};
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(off);
        fl.l_len = 1;
        ::fcntl(lock_fd, F_OFD_SETLK, &fl);
        if (hints && hints_writable)
            hint(off).fetch_sub(1, std::memory_order_acq_rel);
    }

    void release_lock(std::string_view pk)
    {
        if (lock_fd < 0)
            return;
        const std::uint64_t off = lock_offset(pk);
        if (held.erase(off))
            release_lock(off);
    }

    void release_all_locks()
    {
        locked_pk.clear();
        if (lock_fd >= 0)
            for (std::uint64_t off : held)
                release_lock(off);
        held.clear();
    }

    // --- opening ------------------------------------------------------------------------

    // Input needs no lock file of its own: without one it only tests others' locks (or, in a
    // folder nobody can write to, there are none). Input-output must be able to take real
    // locks and count them, or its "locked" records would be open to everybody: "37" when the
    // lock file or the counters are not writable for this user, "34" / "30" when the counters
    // cannot be made.
    FileStatus open_lock_file(OpenMode m)
    {
        const bool updating = m == OpenMode::InputOutput;
        fs::path lp = path;
        lp += ".lck";
        lock_fd = ::open(lp.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        lock_writable = lock_fd >= 0;
        const int open_errno = errno;
        if (lock_fd < 0)
            lock_fd = ::open(lp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (updating && !lock_writable)
            return fail(open_errno == EACCES || open_errno == EPERM || open_errno == EROFS ? "37" : "30",
                        lp.string() + ": " + std::strerror(open_errno));
        if (lock_fd < 0)
            return done();
        struct stat sb {};
        if (::fstat(lock_fd, &sb) != 0 || !S_ISREG(sb.st_mode))
            return updating ? fail("30", lp.string() + ": not a regular file") : done();
        return open_counters(updating, sb);
    }

    // Maps the counters of the lock file `lock_sb`. Their file is held with a shared flock while
    // mapped; the last holder to leave removes it (so the counters of holders killed while
    // counted in go with it).
    FileStatus open_counters(bool updating, const struct stat& lock_sb)
    {
        const fs::path cp = counters_path(lock_sb);
        // The counters are no more writable than the data they serve: who may not change a
        // record may not make others skip the kernel's test of its lock either.
        struct stat data_sb {};
        if (::stat(path.c_str(), &data_sb) != 0)
            data_sb.st_mode = S_IRUSR | S_IWUSR;
        const mode_t counters_mode = data_sb.st_mode & 0666;
        for (int attempt = 0; attempt < 5; ++attempt) {
            int fd = ::open(cp.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, counters_mode);
            bool writable = fd >= 0;
            const int open_errno = errno;
            if (fd < 0)
                fd = ::open(cp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) {
                // Without shared memory nobody has counters: the kernel is asked every time.
                if (open_errno == ENOENT || !updating)
                    return done();
                return fail(open_errno == ENOSPC ? "34" : "37", cp.string() + ": " + std::strerror(open_errno));
            }
            struct stat sb {};
            if (::flock(fd, LOCK_SH) != 0 || ::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
                ::close(fd);
                return updating ? fail("30", cp.string() + ": not a counters file") : done();
            }
            if (writable && sb.st_uid == ::geteuid()) {
                // Its maker gives it the data's group and modes, past the umask: one table for
                // every user who may change the data, and only for them.
                if (sb.st_gid != data_sb.st_gid && ::fchown(fd, static_cast<uid_t>(-1), data_sb.st_gid) != 0) {
                    // Not of the data's group: its users get no write bit through ours.
                    ::fchmod(fd, counters_mode & ~static_cast<mode_t>(S_IWGRP));
                } else {
                    ::fchmod(fd, counters_mode);
                }
            }
            if (sb.st_nlink == 0) {
                ::close(fd);  // removed by its last holder in between: make it again
                continue;
            }
            if (writable) {
                if (sb.st_size == 0)
                    remove_orphan_counters(cp);
                // Real blocks, not a hole: the first touch of a never-written page of a mapping
                // on a full memory disk kills the process (SIGBUS). Growing zero-fills it.
                const int e = ::posix_fallocate(fd, 0, static_cast<off_t>(kHintBytes));
                if (e != 0) {
                    drop_if_unheld(fd, cp);
                    if (!updating)
                        return done();  // input goes on without counters, asking the kernel
                    return fail(e == ENOSPC || e == EDQUOT || e == EFBIG ? "34" : "30",
                                cp.string() + ": " + std::strerror(e));
                }
            } else if (updating) {
                // Its locks would not be counted, and the others would skip the kernel's test.
                drop_if_unheld(fd, cp);
                return fail("37", cp.string() + ": " + std::strerror(open_errno));
            } else if (static_cast<std::size_t>(sb.st_size) < kHintBytes ||
                       static_cast<std::size_t>(sb.st_blocks) * 512 < kHintBytes) {
                drop_if_unheld(fd, cp);
                return done();  // counters nobody made whole: ask the kernel
            }
            void* mp = ::mmap(nullptr, kHintBytes, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
            if (mp == MAP_FAILED) {
                const int e = errno;
                drop_if_unheld(fd, cp);
                return updating ? fail("30", cp.string() + ": " + std::strerror(e)) : done();
            }
            hints = static_cast<std::uint32_t*>(mp);
            hints_writable = writable;
            hints_fd = fd;
            hints_path = cp;
            return done();
        }
        return updating ? fail("30", cp.string() + ": made and removed again and again") : done();
    }

    void close_counters()
    {
        if (hints) {
            ::munmap(hints, kHintBytes);
            hints = nullptr;
        }
        if (hints_fd >= 0) {
            drop_if_unheld(hints_fd, hints_path);  // the last holder removes the table
            hints_fd = -1;
        }
        hints_writable = false;
    }

    // The lock file is still the one the other holders use: not deleted or renamed over (its
    // link count drops to zero). A new station would then lock records in a new lock file
    // that this holder does not see. Asked with one fstat before a rewrite, a delete or a
    // scope, which then never land over the new station's changes; once lost, it stays lost
    // until the file is closed.
    bool lock_file_sound()
    {
        if (lock_lost)
            return false;
        if (lock_fd < 0)
            return true;
        struct stat sb {};
        lock_lost = ::fstat(lock_fd, &sb) != 0 || sb.st_nlink == 0;
        return !lock_lost;
    }

    FileStatus lock_file_lost()
    {
        fs::path lp = path;
        lp += ".lck";
        return fail("30", lp.string() + " was deleted or replaced while the file was open; close and open the "
                                        "file again");
    }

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

    std::string create_sql() const
    {
        std::string sql = "CREATE TABLE records(k0 BLOB PRIMARY KEY NOT NULL";
        for (std::size_t k = 1; k < layout.keys.size(); ++k)
            sql += ", " + key_column(static_cast<int>(k)) + " BLOB NOT NULL";
        sql += ", data BLOB NOT NULL);";
        for (std::size_t k = 1; k < layout.keys.size(); ++k) {
            const std::string c = key_column(static_cast<int>(k));
            // Duplicates are ordered by the primary key; a unique key needs no tie-break, and
            // a unique index over (key, k0) would never refuse anything.
            if (layout.keys[k].duplicates)
                sql += "CREATE INDEX records_" + c + " ON records(" + c + ", k0);";
            else
                sql += "CREATE UNIQUE INDEX records_" + c + " ON records(" + c + ");";
        }
        return sql;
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
        std::string select = "SELECT k0";
        for (std::size_t k = 1; k < layout.keys.size(); ++k)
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
                if (s.ok())
                    set_pragmas(a.flags & SQLITE_OPEN_READWRITE);
                else {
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
            out.assign(static_cast<const char*>(p), static_cast<std::size_t>(n));
        else
            out.clear();
    }

    static void bind(sqlite3_stmt* s, int i, std::string_view v)
    {
        sqlite3_bind_blob(s, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
    }

    bool readable() const { return open && (mode == OpenMode::Input || mode == OpenMode::InputOutput); }

    // Fills the read-ahead buffer from the position in one direction.
    FileStatus fill(bool forward)
    {
        auto make_sql = [&] {
            const std::string kc = key_column(pos.key);
            const char* op = forward ? (pos.inclusive ? ">=" : ">") : (pos.inclusive ? "<=" : "<");
            const char* dir = forward ? "" : " DESC";
            if (pos.key == 0)
                return std::string("SELECT k0, k0, data FROM records WHERE k0 ") + op + " ?1 ORDER BY k0" + dir +
                       " LIMIT ?3";
            return "SELECT k0, " + kc + ", data FROM records WHERE (" + kc + ", k0) " + op + " (?1, ?2) ORDER BY " +
                   kc + dir + ", k0" + dir + " LIMIT ?3";
        };
        // The version is taken before the batch is read: a change committed in between then
        // shows as a newer version at a locked read, never as the batch's own.
        const std::int64_t version = writing() ? -1 : data_version();
        sqlite3_stmt* s = prepare(kFill, static_cast<std::uint32_t>(pos.key) << 2 | (forward ? 2 : 0) | (pos.inclusive ? 1 : 0),
                                  make_sql);
        if (!s)
            return fail_sql(sqlite3_errcode(db), "read");
        bind(s, 1, pos.kv);
        if (pos.key != 0)
            bind(s, 2, pos.pk);
        sqlite3_bind_int64(s, 3, static_cast<sqlite3_int64>(batch));
        // The entries of the last batch are written over, so their strings keep their room.
        std::size_t n = 0;
        buf_i = 0;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            if (n == buf.size())
                buf.emplace_back();
            Entry& e = buf[n++];
            assign_blob(e.pk, s, 0);
            assign_blob(e.kv, s, 1);
            assign_blob(e.data, s, 2);
            e.hint_slot = hint_slot(lock_offset(e.pk));
        }
        buf.resize(n);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) {
            drop_buffer();
            return fail_sql(rc, "read");
        }
        buf_forward = forward;
        buf_key = pos.key;
        buf_version = version;
        buf_time = std::chrono::steady_clock::now();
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
        return std::chrono::steady_clock::now() - buf_time <
               std::chrono::nanoseconds(g_read_ahead_window.load(std::memory_order_relaxed));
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
                if (buf.empty()) {
                    drop_buffer();
                    return st = "10";
                }
            }
            Entry& e = buf[buf_i];
            // Each read tests its record's lock counter, a random place in the table: asking
            // for a later record's counter now hides the wait for memory behind this read.
            if (hints && buf_i + kHintAhead < buf.size())
                __builtin_prefetch(&hints[buf[buf_i + kHintAhead].hint_slot]);
            const bool locking = lock == Lock::Yes && mode == OpenMode::InputOutput;
            bool fresh = false;
            if (locking ? !take_lock(e.pk, fresh) : locked_by_other(e.pk)) {
                stand_before_next();
                buf.clear();
                buf_i = 0;
                return fail("99");
            }
            if (locking && !writing() && buf_version != data_version()) {
                // Changed between the read-ahead and the lock: read it afresh under the lock.
                if (fresh)
                    release_lock(e.pk);
                drop_buffer();
                batch = 4;
                continue;
            }
            if (e.data.size() != layout.record_length) {
                if (fresh)
                    release_lock(e.pk);
                return fail("30", "stored record of the wrong length");
            }
            if (locking)
                remember_locked(e.pk, e.data);
            take_next(record);
            return done();
        }
        return fail("99", "file changing under the read");
    }

    // --- writing ------------------------------------------------------------------------

    // What rewrite and delete check first; "00" with `pk` set when the change may go on.
    FileStatus refuse_change(const std::string& record, std::string& pk)
    {
        if (!open || mode != OpenMode::InputOutput)
            return fail("49");
        if (record.size() != layout.record_length)
            return fail("44");
        if (tx_lost)
            return refuse_in_lost_tx();
        if (!lock_file_sound())
            return lock_file_lost();
        pk = key_of(record, 0);
        // A record under this holder's own lock is nobody else's: no need to ask the kernel.
        if (const std::uint64_t off = lock_offset(pk); !held.count(off) && byte_held_by_other(off))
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
        for (std::size_t i = buf_i; i < buf.size(); ++i)
            if (buf[i].pk == pk)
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

    void remember_locked(std::string_view pk, std::string_view rec)
    {
        locked_pk.assign(pk);
        locked_keys.clear();
        for (std::size_t i = 1; i < layout.keys.size(); ++i)
            locked_keys.append(key_view(rec, static_cast<int>(i)));
    }

};

KeyedFile::KeyedFile(fs::path path, FileLayout layout, Home home) : d(std::make_unique<Impl>())
{
    if (resolve_home(path, home) == Home::Server)
        server_ = std::make_unique<detail::ServerFile>(path, layout);
    d->path = std::move(path);
    d->layout = std::move(layout);
}

KeyedFile::~KeyedFile() { d->close_all(); }

Home KeyedFile::home() const { return server_ ? Home::Server : Home::Local; }

bool KeyedFile::is_open() const {
    if (server_)
        return server_->is_open();
    return d->open;
}
FileStatus KeyedFile::status() const {
    if (server_)
        return server_->status();
    return d->st;
}
std::string KeyedFile::last_error() const {
    if (server_)
        return server_->last_error();
    return d->err;
}
const fs::path& KeyedFile::path() const { return d->path; }
const FileLayout& KeyedFile::layout() const { return d->layout; }
bool KeyedFile::in_transaction() const {
    if (server_)
        return server_->in_transaction();
    return d->in_tx;
}

FileStatus KeyedFile::open(OpenMode mode)
{
    if (server_)
        return server_->open(mode);
    if (d->open)
        return d->fail("41");
    if (d->layout.keys.empty() || d->layout.record_length == 0)
        return d->fail("30", "file without a layout");
    for (const KeyDef& k : d->layout.keys)
        if (k.length == 0 || k.offset + k.length > d->layout.record_length)
            return d->fail("30", "key outside the record");
    d->err.clear();
    FileStatus s = mode == OpenMode::Output ? d->open_output() : d->open_existing(mode);
    if (!s.ok()) {
        d->close_all();
        d->st = s;
        return s;
    }
    s = d->open_lock_file(mode);
    if (!s.ok()) {
        d->close_all();
        d->st = s;
        return s;
    }
    if (mode == OpenMode::Output)
        ++g_changes;
    d->mode = mode;
    d->open = true;
    d->count_open();
    d->pos = {};
    d->drop_buffer();
    return d->done();
}

FileStatus KeyedFile::close()
{
    if (server_)
        return server_->close();
    if (!d->open)
        return d->fail("42");
    d->close_all();
    return d->done();
}

FileStatus KeyedFile::read(std::string& record, int key_index, Lock lock)
{
    if (server_)
        return server_->read(record, key_index, lock);
    if (!d->readable())
        return d->fail("47");
    if (key_index < 0 || static_cast<std::size_t>(key_index) >= d->layout.keys.size())
        return d->fail("30", "no such key");
    if (record.size() != d->layout.record_length)
        return d->fail("44");
    const std::string kv = d->key_of(record, key_index);
    const bool locking = lock == Lock::Yes && d->mode == OpenMode::InputOutput;
    for (int attempt = 0;; ++attempt) {
        bool fresh = false;
        sqlite3_stmt* s;
        if (key_index == 0) {
            // The primary key is known before the read: a refused lock costs no query.
            if (locking ? !d->take_lock(kv, fresh) : d->locked_by_other(kv)) {
                d->pos = Impl::Position{true, 0, kv, kv, true};
                d->drop_buffer();
                return d->fail("99");
            }
            s = d->read_by_pk();
        } else {
            s = d->prepare(Impl::kReadByKey, static_cast<std::uint32_t>(key_index), [&] {
                const std::string kc = key_column(key_index);
                return "SELECT k0, data FROM records WHERE " + kc + " = ?1 ORDER BY " + kc + ", k0 LIMIT 1";
            });
        }
        if (!s) {
            FileStatus f = d->fail_sql(sqlite3_errcode(d->db), "read");
            if (fresh)
                d->release_lock(kv);
            return f;
        }
        Impl::bind(s, 1, kv);
        int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE) {
            sqlite3_reset(s);
            if (fresh)
                d->release_lock(kv);
            d->pos = {};
            d->drop_buffer();
            return d->fail("23");
        }
        if (rc != SQLITE_ROW) {
            FileStatus f = d->fail_sql(rc, "read");
            sqlite3_reset(s);
            if (fresh)
                d->release_lock(kv);
            return f;
        }
        // Read into strings kept by the file, so a run of reads allocates nothing.
        std::string& pk = d->found_pk;
        std::string& data = d->found_data;
        Impl::assign_blob(pk, s, 0);
        Impl::assign_blob(data, s, 1);
        sqlite3_reset(s);
        if (key_index != 0 && (locking ? !d->take_lock(pk, fresh) : d->locked_by_other(pk))) {
            d->pos = Impl::Position{true, key_index, kv, pk, true};
            d->drop_buffer();
            return d->fail("99");
        }
        if (key_index != 0 && fresh) {
            // Found before it was locked: read it again under the lock, so that a change made
            // in between is what this holder gets and rewrites on top of.
            s = d->read_by_pk();
            if (s) {
                Impl::bind(s, 1, pk);
                rc = sqlite3_step(s);
                if (rc == SQLITE_ROW)
                    data = Impl::blob(s, 1);
                sqlite3_reset(s);
            } else {
                rc = sqlite3_errcode(d->db);
            }
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
                FileStatus f = d->fail_sql(rc, "read");
                d->release_lock(pk);
                return f;
            }
            if (rc == SQLITE_DONE ||
                (data.size() == d->layout.record_length && d->key_of(data, key_index) != kv)) {
                // Deleted or given another key in between: look again.
                d->release_lock(pk);
                if (attempt < 2)
                    continue;
                return d->fail("99", "record changing under the read");
            }
        }
        if (data.size() != d->layout.record_length) {
            if (fresh)
                d->release_lock(pk);
            return d->fail("30", "stored record of the wrong length");
        }
        if (locking)
            d->remember_locked(pk, data);
        record.swap(data);
        d->stand_on(key_index, kv, pk);
        d->drop_buffer();
        d->restart_batches();
        return d->done();
    }
}

FileStatus KeyedFile::start(const std::string& record, int key_index, Relation rel, std::size_t key_length)
{
    if (server_)
        return server_->start(record, key_index, rel, key_length);
    if (!d->readable())
        return d->fail("47");
    if (key_index < 0 || static_cast<std::size_t>(key_index) >= d->layout.keys.size())
        return d->fail("30", "no such key");
    if (record.size() != d->layout.record_length)
        return d->fail("44");
    const KeyDef& kd = d->layout.keys[static_cast<std::size_t>(key_index)];
    if (key_length == 0 || key_length > kd.length)
        key_length = kd.length;
    const std::string v = record.substr(kd.offset, key_length);
    const bool partial = key_length < kd.length;
    const detail::StartRange range = detail::start_range(key_column(key_index), key_index == 0, v, partial, rel, '?');
    if (range.none)
        return d->fail("23");
    sqlite3_stmt* s = d->prepare("SELECT k0, " + key_column(key_index) + " FROM records WHERE " + range.where + range.order);
    if (!s)
        return d->fail_sql(sqlite3_errcode(d->db), "start");
    for (std::size_t b = 0; b < range.binds.size(); ++b)
        Impl::bind(s, static_cast<int>(b + 1), range.binds[b]);
    int rc = sqlite3_step(s);
    d->drop_buffer();
    d->restart_batches();
    if (rc == SQLITE_DONE) {
        sqlite3_reset(s);
        d->pos = {};
        return d->fail("23");
    }
    if (rc != SQLITE_ROW) {
        FileStatus f = d->fail_sql(rc, "start");
        sqlite3_reset(s);
        d->pos = {};
        return f;
    }
    d->pos = Impl::Position{true, key_index, Impl::blob(s, 1), Impl::blob(s, 0), true};
    sqlite3_reset(s);
    return d->done();
}

FileStatus KeyedFile::read_next(std::string& record, Lock lock) {
    if (server_)
        return server_->read_next(record, lock);
    return d->read_seq(record, lock, true);
}

FileStatus KeyedFile::read_previous(std::string& record, Lock lock) {
    if (server_)
        return server_->read_previous(record, lock);
    return d->read_seq(record, lock, false);
}

FileStatus KeyedFile::write(const std::string& record)
{
    if (server_)
        return server_->write(record);
    if (!d->open || d->mode == OpenMode::Input)
        return d->fail("48");
    if (record.size() != d->layout.record_length)
        return d->fail("44");
    if (d->tx_lost)
        return d->refuse_in_lost_tx();
    const std::size_t nk = d->layout.keys.size();
    sqlite3_stmt* s = d->prepare(Impl::kInsert, 0, [&] {
        std::string sql = "INSERT INTO records(k0";
        for (std::size_t k = 1; k < nk; ++k)
            sql += ", " + key_column(static_cast<int>(k));
        sql += ", data) VALUES(?1";
        for (std::size_t k = 1; k <= nk; ++k)
            sql += ", ?" + std::to_string(k + 1);
        return sql + ")";
    });
    if (!s)
        return d->fail_sql(sqlite3_errcode(d->db), "write");
    // Each key is bound as a slice of the record, which outlives the statement's step.
    for (std::size_t k = 0; k < nk; ++k)
        Impl::bind(s, static_cast<int>(k + 1), d->key_view(record, static_cast<int>(k)));
    Impl::bind(s, static_cast<int>(nk + 1), record);
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE)
        return d->fail_sql(rc, "write");
    d->own_write();
    return d->done();
}

FileStatus KeyedFile::rewrite(const std::string& record)
{
    if (server_)
        return server_->rewrite(record);
    std::string pk;
    if (const FileStatus refused = d->refuse_change(record, pk); !refused.ok())
        return refused;
    const std::size_t nk = d->layout.keys.size();
    bool alt_changed = false;
    bool scan_key_changed = false;
    if (nk > 1 && d->locked_pk == pk && d->held.count(lock_offset(pk))) {
        // Read under our own lock: nobody else can have changed its keys since.
        std::size_t at = 0;
        for (std::size_t k = 1; k < nk; ++k) {
            const std::size_t len = d->layout.keys[k].length;
            if (d->locked_keys.compare(at, len, d->key_view(record, static_cast<int>(k))) != 0) {
                alt_changed = true;
                if (static_cast<int>(k) == d->pos.key)
                    scan_key_changed = true;
            }
            at += len;
        }
    } else if (nk > 1) {
        sqlite3_stmt* s = d->prepare(Impl::kStoredKeys, 0, [&] {
            std::string sql = "SELECT k1";
            for (std::size_t k = 2; k < nk; ++k)
                sql += ", " + key_column(static_cast<int>(k));
            return sql + " FROM records WHERE k0 = ?1";
        });
        if (!s)
            return d->fail_sql(sqlite3_errcode(d->db), "rewrite");
        Impl::bind(s, 1, pk);
        int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE) {
            sqlite3_reset(s);
            return d->fail("23");
        }
        if (rc != SQLITE_ROW) {
            FileStatus f = d->fail_sql(rc, "rewrite");
            sqlite3_reset(s);
            return f;
        }
        for (std::size_t k = 1; k < nk; ++k) {
            if (Impl::blob(s, static_cast<int>(k - 1)) != d->key_view(record, static_cast<int>(k))) {
                alt_changed = true;
                if (static_cast<int>(k) == d->pos.key)
                    scan_key_changed = true;
            }
        }
        sqlite3_reset(s);
    }
    sqlite3_stmt* s;
    if (!alt_changed) {
        s = d->prepare(Impl::kUpdateData, 0, [] { return std::string("UPDATE records SET data = ?2 WHERE k0 = ?1"); });
        if (!s)
            return d->fail_sql(sqlite3_errcode(d->db), "rewrite");
        Impl::bind(s, 1, pk);
        Impl::bind(s, 2, record);
    } else {
        s = d->prepare(Impl::kUpdateKeys, 0, [&] {
            std::string sql = "UPDATE records SET data = ?2";
            for (std::size_t k = 1; k < nk; ++k)
                sql += ", " + key_column(static_cast<int>(k)) + " = ?" + std::to_string(k + 2);
            return sql + " WHERE k0 = ?1";
        });
        if (!s)
            return d->fail_sql(sqlite3_errcode(d->db), "rewrite");
        Impl::bind(s, 1, pk);
        Impl::bind(s, 2, record);
        // Bound as slices of the record, which outlives the statement's step.
        for (std::size_t k = 1; k < nk; ++k)
            Impl::bind(s, static_cast<int>(k + 2), d->key_view(record, static_cast<int>(k)));
    }
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE)
        return d->fail_sql(rc, "rewrite");
    if (sqlite3_changes(d->db) == 0)
        return d->fail("23");
    d->own_rewrite(pk, record, scan_key_changed);
    d->release_lock(pk);
    d->locked_pk.clear();
    return d->done();
}

FileStatus KeyedFile::remove(const std::string& record)
{
    if (server_)
        return server_->remove(record);
    std::string pk;
    if (const FileStatus refused = d->refuse_change(record, pk); !refused.ok())
        return refused;
    sqlite3_stmt* s = d->prepare(Impl::kDelete, 0, [] { return std::string("DELETE FROM records WHERE k0 = ?1"); });
    if (!s)
        return d->fail_sql(sqlite3_errcode(d->db), "delete");
    Impl::bind(s, 1, pk);
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE)
        return d->fail_sql(rc, "delete");
    if (sqlite3_changes(d->db) == 0)
        return d->fail("23");
    d->own_delete(pk);
    d->release_lock(pk);
    d->locked_pk.clear();
    return d->done();
}

FileStatus KeyedFile::unlock()
{
    if (server_)
        return server_->unlock();
    if (!d->open)
        return d->fail("42");
    d->release_all_locks();
    return d->done();
}

FileStatus KeyedFile::begin_transaction()
{
    if (server_)
        return server_->begin_transaction();
    if (!d->open)
        return d->fail("48");
    if (d->in_tx)
        return d->fail("41", "transaction already open");
    if (!d->lock_file_sound())
        return d->lock_file_lost();
    int rc = d->exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK)
        return d->fail_sql(rc, "begin");
    if (!d->take_scope_lock()) {
        d->exec("ROLLBACK");
        return d->fail("99", "another scope holds the file");
    }
    d->in_tx = true;
    d->drop_buffer();
    return d->done();
}

FileStatus KeyedFile::commit()
{
    if (server_)
        return server_->commit();
    if (!d->open || !d->in_tx)
        return d->fail("48", "no transaction");
    if (d->tx_lost) {
        d->end_tx();
        return d->fail(d->tx_lost_status, "the transaction was undone by an earlier failure");
    }
    int rc = d->exec("COMMIT");
    if (rc != SQLITE_OK) {
        FileStatus f = d->fail_sql(rc, "commit");
        // Undone by SQLite: nothing is left to commit or roll back. Otherwise the scope stays
        // open for a retry or a rollback.
        if (d->tx_lost)
            d->end_tx();
        return f;
    }
    ++g_changes;
    d->end_tx();
    return d->done();
}

FileStatus KeyedFile::rollback()
{
    if (server_)
        return server_->rollback();
    if (!d->open || !d->in_tx)
        return d->fail("48", "no transaction");
    const bool lost = d->tx_lost;
    int rc = lost ? SQLITE_OK : d->exec("ROLLBACK");
    d->end_tx();
    if (rc != SQLITE_OK)
        return d->fail_sql(rc, "rollback");
    return d->done();
}

TransactionScope::TransactionScope(KeyedFile& f) : f_(f), begun_(f.begin_transaction()) {}

TransactionScope::~TransactionScope()
{
    if (begun_.ok() && !done_ && f_.in_transaction())
        f_.rollback();
}

FileStatus TransactionScope::commit()
{
    if (!begun_.ok())
        return begun_;
    const FileStatus s = f_.commit();
    // A failed commit that left the transaction open is rolled back when the scope is left.
    done_ = s.ok();
    return s;
}

}  // namespace zelta
