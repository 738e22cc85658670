#pragma once
// Keyed record files: fixed-length records with one primary key and alternate keys, on SQLite
// (one database per file, on this machine) or on a PostgreSQL server shared by the stations
// (a table per file; installation setting ZELTA_DATABASE).
// Every operation answers a two-character file status; statuses are values, never exceptions.
//
//   "00" done                      "10" end of file (read next / previous)
//   "22" duplicate key             "23" not found (read, rewrite, delete, failed start)
//   "30" damaged or unreadable (also a rewrite, delete or scope whose lock file was deleted
//        or replaced while the file was open, and a record the file itself refuses)
//   "34" disk full                 "35" file missing at open input / input-output
//   "37" no permission (read-only folder or file for output / input-output)
//   "39" the file exists but is not a keyed file of this layout (nothing in it is changed)
//   "41" open while open           "42" close while not open (nothing else happens)
//   "44" record of the wrong length
//   "46" read next / previous without a valid position
//   "47" read while not open for input / input-output
//   "48" write while not open for output / input-output
//   "49" rewrite / delete while not open for input-output
//   "99" record locked by another holder (another process, or another open of the same file)
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelta {

namespace detail {
class FileHome;
}
class ReadSnapshot;

struct FileStatus {
    char code[2] = {'0', '0'};

    constexpr FileStatus() = default;
    constexpr FileStatus(const char* s) : code{s[0], s[1]} {}
    bool operator==(const char* s) const { return code[0] == s[0] && code[1] == s[1]; }
    bool operator==(const FileStatus& o) const { return code[0] == o.code[0] && code[1] == o.code[1]; }
    bool ok() const { return *this == "00"; }
    std::string str() const { return std::string(code, 2); }
};

// A further part of a split key: bytes of the record joined after the key's first part.
struct KeyPart {
    std::size_t offset;
    std::size_t length;
};

struct KeyDef {
    std::size_t offset;
    std::size_t length;
    bool duplicates = false;  // alternate keys may allow duplicates; the primary never does
    // A split alternate key: these parts follow (offset, length), the key's value being the parts
    // end to end. The storage keeps it from the record itself; a start's `key_length` counts over
    // the whole value.
    std::vector<KeyPart> parts = {};

    // The length of the key's value, every part counted.
    std::size_t size() const
    {
        std::size_t n = length;
        for (const KeyPart& p : parts)
            n += p.length;
        return n;
    }
};

// keys[0] is the primary key; the rest are alternate keys in the order the callers number them.
struct FileLayout {
    std::size_t record_length;
    std::vector<KeyDef> keys;
};

// Where a file's records live. Automatic: on the server when the installation names one
// (ZELTA_DATABASE, a libpq connection string), unless the file lies in the station's own work
// folder; otherwise in a SQLite database at the file's path.
enum class Home { Automatic, Local, Server };

// The installation's server (ZELTA_DATABASE; empty when unset) and its schema
// (ZELTA_DATABASE_SCHEMA, default "zelta").
std::string server_setting();
std::string server_schema();
// The home a file at `path` gets with `home` (Automatic resolved by the settings above).
Home resolve_home(const std::filesystem::path& path, Home home);

// The server home failed, not the file: the statuses stay the file statuses above ("30", "35",
// "37"), and this tells why, so that nobody is told a file is damaged when the server is away.
enum class ServerFault {
    None,                  // the file's own fault, or no failure
    SettingHoldsPassword,  // ZELTA_DATABASE holds a password ("37")
    SettingInvalid,        // ZELTA_DATABASE is no connection string
    SchemaNameTooLong,     // ZELTA_DATABASE_SCHEMA longer than the 63 bytes the server keeps (of its encoding)
    SchemaNameUnencodable, // ZELTA_DATABASE_SCHEMA not text the connection can carry to the server
    Unreachable,           // no server answers (none said why it would not take the connection)
    Authentication,        // the server refused the login (28P01, 28000), or asked for a password and none was there
    DatabaseMissing,       // the setting's database is not on the server (3D000)
    NoConnectRight,        // the role may not connect to the database (42501)
    NoFreeConnections,     // every connection the server, the database or the role allows is taken (53300)
    ConnectionRefused,     // the server refused the connection for a reason of its own not named above
    SessionRefused,        // the server refused the connection's own settings
    OutOfLocks,            // the server ran out of room for locks (53200, max_locks_per_transaction): "30"
    Lost,                  // the connection went in the middle of the work
    SchemaMissing,         // no such schema on the server ("35" at open)
    Permission,            // the server's rights, or a read-only server ("37")
};
struct ServerFailure {
    ServerFault fault = ServerFault::None;
    FileStatus status;   // the status it was answered with
    std::string server;  // host:port as the connection names it; empty before one was tried
};
// Why the last failure of a file of this name on the server (the name with or without its
// extension: "RECIBOS") happened, when the server was at fault; fault None otherwise. One per
// name in the process; the layer also writes the detail to standard error when it happens.
ServerFailure server_failure(std::string_view file_name);

enum class OpenMode { Input, Output, InputOutput };
enum class Relation { Equal, GreaterOrEqual, Greater, Less, LessOrEqual };
enum class Lock { No, Yes };

// The table from SQLite's result codes (with the system's error number SQLite saw, for I/O
// errors) to statuses: a full disk "34", a write-protected file or folder "37", damage "30".
FileStatus status_from_sqlite(int result_code, int system_errno = 0);
// The same for the server's SQLSTATE codes ("" when the connection is gone). `opening`: a missing
// schema or table means a missing file ("35") only when a file is being opened.
FileStatus status_from_sqlstate(std::string_view sqlstate, bool opening = false);

// How long records read ahead are served before the file is asked again whether another
// process changed it (10 ms). Tests set it to hold or drop the read-ahead at will.
void set_read_ahead_window(std::chrono::nanoseconds window);

class KeyedFile {
public:
    KeyedFile(std::filesystem::path path, FileLayout layout, Home home = Home::Automatic);
    ~KeyedFile();
    KeyedFile(const KeyedFile&) = delete;
    KeyedFile& operator=(const KeyedFile&) = delete;

    // Input and input-output need the file ("35" when missing; it is never created then).
    // Output creates it, or empties it and gives it this layout.
    FileStatus open(OpenMode mode);
    // Releases every lock; harmless (status "42") when not open.
    FileStatus close();
    bool is_open() const;

    // Random read: the key `key_index` is taken from `record` (which must be record_length
    // long); on "00" `record` receives the record found (the first in primary-key order among
    // duplicates) and the position is set on it.
    FileStatus read(std::string& record, int key_index = 0, Lock lock = Lock::No);

    // Positions on key `key_index` by the key value in `record`. `key_length` compares only the
    // leading bytes of the key (0 = the whole key). After Less / LessOrEqual the file stands at
    // the greatest key that satisfies the relation, after the others at the smallest; the next
    // read next or read previous returns the record positioned on. "23" when none satisfies.
    FileStatus start(const std::string& record, int key_index, Relation rel, std::size_t key_length = 0);

    // Sequential reads in the order of the key of the last start or random read.
    // "10" at the end. "99" leaves the position where it was, so a repeated read returns the
    // same record.
    FileStatus read_next(std::string& record, Lock lock = Lock::No);
    FileStatus read_previous(std::string& record, Lock lock = Lock::No);

    // Adds a record: "22" when its primary key (or a unique alternate key) is present; nothing
    // changes then.
    FileStatus write(const std::string& record);
    // Replaces the record with the primary key in `record` ("23" when absent). Releases this
    // holder's lock on it.
    FileStatus rewrite(const std::string& record);
    // Deletes the record with the primary key in `record`. Releases this holder's lock on it.
    FileStatus remove(const std::string& record);
    // Releases every record lock this holder has on the file.
    FileStatus unlock();
    // Releases this holder's lock on the one record with the primary key in `record` ("00"
    // whether it was held or not), so that a run holds only the records it still needs. Inside
    // a scope a change of that record is then left to the scope: a rollback does not take the
    // lock back.
    FileStatus unlock(const std::string& record);

    // The status of the last operation.
    FileStatus status() const;
    // Detail of the last failure (SQLite's words), for diagnostics.
    std::string last_error() const;
    const std::filesystem::path& path() const;
    const FileLayout& layout() const;
    Home home() const;  // Local or Server

    // Transaction scope: everything between begin and commit lands together or not at all
    // (a killed process, or rollback(), leaves the file as it was before begin). A rewrite or
    // delete inside it gives the record's lock back, but no other holder can take it before the
    // scope ends; a scope that ends without landing (rollback, a failed commit) takes back the
    // locks of the records its holder held before begin, so the holder holds them as it did
    // (an unlock meanwhile gave them up for good). One that another holder's read with lock has
    // at that instant (taken, the scope not yet seen) is not held afterwards, and the rollback
    // answers "00" all the same; a take-back that fails otherwise (a full lock table, a lost
    // connection) is the rollback's failure. A lock first taken inside the scope and given
    // back by its change stays given back: what a scope holds after a rollback never grows with
    // what it changed.
    FileStatus begin_transaction();
    FileStatus commit();
    FileStatus rollback();
    bool in_transaction() const;

    // Whether a ReadSnapshot (below) holds this open. close() ends it first.
    bool in_read_snapshot() const;

private:
    friend class ReadSnapshot;
    std::filesystem::path path_;
    FileLayout layout_;
    Home home_;
    std::unique_ptr<detail::FileHome> file_;  // the home that does the work
};

// RAII scope over one file: commits on commit(), rolls back when left without it.
class TransactionScope {
public:
    explicit TransactionScope(KeyedFile& f);
    ~TransactionScope();
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;
    FileStatus status() const { return begun_; }
    FileStatus commit();

private:
    KeyedFile& f_;
    FileStatus begun_;
    bool done_ = false;
};

// A read snapshot: several files open for input read as of one moment, whatever other stations
// commit meanwhile, until it ends, so that a walk over them sees no change land half way (a
// move from one file to the other, or within one file, behind or ahead of the walk). Record
// locks are no part of it: a read still answers "99" for a record another holder holds now, and
// what the snapshot reads of that record is as it stood at the moment, not what its holder saves.
// So nobody waits for a record inside one: end it, wait, and read in a new one.
// On the local files each file's read transaction (the files begun after one another, then
// taken again until no file changed between the first begin and the last); on the server one
// REPEATABLE READ transaction per file's connection, all sharing the first one's snapshot. Other
// stations' writes never wait for it; on the local files a checkpoint cannot pass it while it
// lasts (the WAL grows with what others write meanwhile), so it is held for a walk, not for an
// operator. Ends at end() or when left, on every path; the files must outlive it.
class ReadSnapshot {
public:
    // Begins it over `files`, each open for input and in no scope or other snapshot ("41"; not
    // open "47"). status() tells the begin: on a failure none of the files is held.
    explicit ReadSnapshot(std::initializer_list<KeyedFile*> files);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

    FileStatus status() const { return status_; }
    // The file whose begin or end failed (null when none did).
    const KeyedFile* failed() const { return failed_; }
    // Ends it on every file: "00", or the first failure, when some read since the begin may not
    // have been of the snapshot (its transaction lost with the connection or undone by an
    // error): whatever was read through it is then to be thrown away. Harmless when ended.
    FileStatus end();

private:
    std::vector<KeyedFile*> files_;
    std::size_t begun_ = 0;
    FileStatus status_;
    const KeyedFile* failed_ = nullptr;
};

}  // namespace zelta
