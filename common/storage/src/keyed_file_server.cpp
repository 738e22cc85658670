// Keyed record files on a PostgreSQL server.
//
// Storage: schema server_schema(); catalog <schema>.zelta_files(name, record_length, keys) with one
// row per file ("0:5:u,5:3:d": offset:length:unique|duplicates per key); table <schema>.<name>
// with k0 bytea PRIMARY KEY, k1.. bytea NOT NULL (the record's own bytes of each key) and data, the
// record whole, its length checked by the table. Keys compare as bytes. The connection speaks
// UTF-8, the program's own encoding, whatever its environment or the server's defaults say, and
// the schema's name is refused at open unless the server keeps it whole.
//
// Locks are session-level advisory locks, not row locks: a row lock lasts only as long as its
// transaction, and keeping one open across the operator's edit would hold back every "00" from
// being durable. A session's locks go with it when the station dies or loses its connection.
//   record lock: the two-int lock (table oid as int4, hashtext(encode(k0, 'hex'))), computed by
//                the server, so that a batch of rows tests each row's lock in the same query;
//   scope lock:  the one-bigint lock (table oid), held by a running transaction scope.
// One connection per open: two opens in one process are two holders.
//
// An open's state (Impl::state), and what a lost connection does to its locks and scope:
//
//                open                 begin                 an error inside the scope
//     Closed ──────────► Open ──────────────► Scope ─────────────────────► ScopeUndone
//                        │ ▲ ▲  commit/rollback │                              │
//                        │ │ └──────────────────┘                              │
//                        │ └───────────── commit/rollback ("00" or its error) ─┘
//     connection lost    │                      │ connection lost              │ connection lost
//     holding record     │                      ▼                              │
//     locks              │                 ScopeLost ◄─────────────────────────┘
//                        ▼                      │ commit/rollback ("30")
//                      Lost ◄───────────────────┘
//
//   Open, connection lost holding no lock: stays Open; its next operation, whatever it is,
//        connects anew (the server restarted under an idle form).
//   Lost, ScopeLost: the server dropped the locks (another station may have taken the records)
//        and undid the scope; every operation answers "30" (ServerFault::Lost) until close,
//        rather than write over what others did meanwhile. close from any state: Closed.
//   A scope's end whose lock the server did not give back ends the connection itself: Lost
//        when the open held record locks (or was taking some back), else Open.
#include "keyed_file_server.h"

#include "keyed_file_server_connection.h"
#include "keyed_file_shared.h"

#include <libpq-fe.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace zelta {

FileStatus status_from_sqlstate(std::string_view s, bool opening)
{
    if (s.size() != 5)
        return "30";  // no answer at all: the connection is gone
    if (s == "42P01" || s == "3F000")
        return opening ? "35" : "30";
    if (s == "42501" || s == "25006")
        return "37";
    if (s == "53100")
        return "34";
    if (s == "55P03" || s == "40P01" || s == "40001")
        return "99";
    if (s == "23505")
        return "22";
    return "30";  // class 08, 57P01-57P03 (server shut down) and anything unforeseen
}

namespace {

// The last failure of each file name (its table name) when it was the server's.
std::mutex g_failures_mutex;
std::unordered_map<std::string, ServerFailure> g_failures;

}  // namespace

void detail::forget_server_failure(const fs::path& file)
{
    const std::lock_guard<std::mutex> guard(g_failures_mutex);
    g_failures.erase(detail::server_table_name(file));
}

ServerFailure server_failure(std::string_view file_name)
{
    const std::string name = detail::server_table_name(std::string(file_name));
    const std::lock_guard<std::mutex> guard(g_failures_mutex);
    const auto it = g_failures.find(name);
    return it == g_failures.end() ? ServerFailure{} : it->second;
}

namespace detail {

namespace {

// The server's fault behind an SQLSTATE, if any; "" when no answer came at all.
ServerFault fault_from_sqlstate(std::string_view s)
{
    if (s.size() != 5 || s.substr(0, 2) == "08" || s == "57P01" || s == "57P02" || s == "57P03")
        return ServerFault::Lost;
    if (s == "42501" || s == "25006")
        return ServerFault::Permission;
    if (s == "3F000")
        return ServerFault::SchemaMissing;
    if (s.substr(0, 2) == "28")
        return ServerFault::Authentication;
    // Any statement that takes a lock (a record's, a scope's, a table's) may meet it.
    if (s == "53200")
        return ServerFault::OutOfLocks;
    return ServerFault::None;
}

// Why the server refused a connection, by its SQLSTATE ("" when no server said why). The words
// of each go to standard error with the server's message.
struct Refusal {
    ServerFault fault;
    const char* why;
};
Refusal connection_refusal(std::string_view s, bool asked_password)
{
    if (s == "28P01" || s == "28000")
        return {ServerFault::Authentication, "the server refused the login"};
    if (s.empty() && asked_password)
        return {ServerFault::Authentication,
                "the server refused the login (it asks for a password, and none was there)"};
    if (s.empty() || s.substr(0, 2) == "57")  // nobody answered, or the server is starting or stopping
        return {ServerFault::Unreachable, "the server cannot be reached"};
    if (s == "3D000")
        return {ServerFault::DatabaseMissing, "the server has no such database"};
    if (s == "42501")
        return {ServerFault::NoConnectRight, "the role has no right to connect to the database"};
    if (s == "53300")
        return {ServerFault::NoFreeConnections,
                "no free connection (the server's, the database's or the role's limit)"};
    if (s == "53200")
        return {ServerFault::OutOfLocks, "the server ran out of room for locks (max_locks_per_transaction)"};
    if (s.substr(0, 2) == "22" || s == "42704" || s == "0A000")
        return {ServerFault::SessionRefused, "the server refused the connection's settings"};
    return {ServerFault::ConnectionRefused, "the server refused the connection"};
}

// The server's SQLSTATE in a refused connection's verbose message ("...: FATAL:  3D000: database
// ... does not exist"): the first after a severity on each line, of the last line that has one
// (the last server tried); "" when no server said why.
std::string refusal_sqlstate(std::string_view message)
{
    std::string found;
    while (!message.empty()) {
        const std::size_t end = std::min(message.find('\n'), message.size());
        const std::string_view line = message.substr(0, end);
        message.remove_prefix(std::min(end + 1, message.size()));
        for (std::size_t at = line.find(":  "); at != std::string_view::npos; at = line.find(":  ", at + 1)) {
            const std::string_view code = line.substr(at + 3, 6);
            const auto coded = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); };
            if (code.size() == 6 && code[5] == ':' && std::all_of(code.begin(), code.end() - 1, coded)) {
                found = code.substr(0, 5);
                break;
            }
        }
    }
    return found;
}

constexpr std::size_t kMaxIdentifier = 63;  // NAMEDATALEN - 1: the server cuts longer names
constexpr std::size_t kMaxTableName = 50;  // the server cuts identifiers at 63 bytes; "_k9" must fit
constexpr std::size_t kMaxKeys = 15;  // a record, its primary key and each alternate: 16 parameters

// Changes made through any open in this process: a holder always sees the changes of the other
// holders of its own process at once.
std::atomic<std::uint64_t> g_changes{0};

std::string key_column(std::size_t i) { return "k" + std::to_string(i); }

bool loopback(std::string_view h)
{
    if (h.empty() || h.front() == '/' || h.front() == '@' || h == "localhost" || h == "::1")
        return true;
    if (h.rfind("127.", 0) != 0)
        return false;
    return h.find_first_not_of("0123456789.") == std::string_view::npos;
}

std::vector<std::string> split_hosts(const std::string& v)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = v.find(',', at);
        out.push_back(v.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos)
            return out;
        at = comma + 1;
    }
}

// The value of option `k`, or of the environment variable libpq would take it from.
std::string option_value(const ServerOptions& o, std::string_view k, const char* environment)
{
    for (std::size_t i = 0; i < o.keywords.size(); ++i)
        if (o.keywords[i] == k)
            return o.values[i];
    const char* e = std::getenv(environment);
    return e ? e : "";
}

// What each attempt at a connection adds to the options: one attempt per server when they name
// several (its own host, hostaddr and port), so that one that does not answer within
// connect_timeout is passed over as libpq passes it over; else one attempt with the options as
// they are (libpq reads, or refuses, them itself).
std::vector<std::vector<std::pair<const char*, std::string>>> connection_attempts(const ServerOptions& o)
{
    const std::string host = option_value(o, "host", "PGHOST"), hostaddr = option_value(o, "hostaddr", "PGHOSTADDR");
    const std::string port = option_value(o, "port", "PGPORT");
    const std::vector<std::string> hosts = host.empty() ? std::vector<std::string>{} : split_hosts(host);
    const std::vector<std::string> addrs = hostaddr.empty() ? std::vector<std::string>{} : split_hosts(hostaddr);
    const std::vector<std::string> ports = port.empty() ? std::vector<std::string>{} : split_hosts(port);
    const std::size_t n = std::max(hosts.size(), addrs.size());
    const auto blank = [](const std::vector<std::string>& l) {
        return std::any_of(l.begin(), l.end(), [](const std::string& e) { return e.empty(); });
    };
    if (n <= 1 || (!hosts.empty() && !addrs.empty() && hosts.size() != addrs.size()) ||
        (ports.size() > 1 && ports.size() != n) || blank(hosts) || blank(addrs) || blank(ports))
        return {{}};
    std::vector<std::vector<std::pair<const char*, std::string>>> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!hosts.empty())
            out[i].emplace_back("host", hosts[i]);
        if (!addrs.empty())
            out[i].emplace_back("hostaddr", addrs[i]);
        if (ports.size() == n)
            out[i].emplace_back("port", ports[i]);
    }
    return out;
}

}  // namespace

bool connect_timeout(const ServerOptions& o, int& seconds)
{
    seconds = kDefaultConnectTimeout;
    const std::string t = option_value(o, "connect_timeout", "PGCONNECT_TIMEOUT");
    if (t.empty())
        return true;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(t.c_str(), &end, 10);
    while (end && std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (end == t.c_str() || *end != '\0' || errno == ERANGE || v > INT_MAX || v < INT_MIN)
        return false;
    seconds = v <= 0 ? kDefaultConnectTimeout : std::max<int>(2, static_cast<int>(v));
    return true;
}

std::int64_t pause_between_lock_steps_key(std::int64_t table_oid) { return table_oid + (std::int64_t{1} << 32); }

namespace {

// One attempt at a connection, driven as libpq's own connect drives it, `timeout` seconds from
// each address it tries, but with the server's SQLSTATE in its message: the only way
// to tell a refused login from a missing database, a missing right or a full server. The
// connection made or failed (null: no memory); `timed_out` when the time ran out, which ends
// the attempt (libpq offers no way to send it on to the name's next address: the next server).
PGconn* start_connection(const char* const* keywords, const char* const* values, int timeout, bool& timed_out)
{
    timed_out = false;
    PGconn* pg = PQconnectStartParams(keywords, values, 0);
    if (!pg || PQstatus(pg) == CONNECTION_BAD)
        return pg;
    PQsetErrorVerbosity(pg, PQERRORS_VERBOSE);
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline;
    std::string address;
    PostgresPollingStatusType step = PGRES_POLLING_WRITING;
    while (step != PGRES_POLLING_OK && step != PGRES_POLLING_FAILED) {
        // libpq restarts the time for each address it moves on to.
        const auto text = [](const char* t) { return std::string(t ? t : ""); };
        const std::string now_at = text(PQhost(pg)) + '\x1f' + text(PQport(pg)) + '\x1f' + text(PQhostaddr(pg));
        if (now_at != address) {
            address = now_at;
            deadline = Clock::now() + std::chrono::seconds(timeout);
        }
        pollfd p{PQsocket(pg), static_cast<short>(step == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        if (p.fd >= 0) {
            const int wait_ms = static_cast<int>(std::max<std::int64_t>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
            const int ready = ::poll(&p, 1, wait_ms);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0) {
                timed_out = true;
                break;
            }
        }
        step = PQconnectPoll(pg);
    }
    PQsetErrorVerbosity(pg, PQERRORS_DEFAULT);
    return pg;
}

}  // namespace

std::string server_table_name(const fs::path& path)
{
    std::string stem = path.filename().string();
    if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0)
        stem.resize(dot);
    std::string out;
    for (char ch : stem) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 'A' && c <= 'Z')
            out += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')
            out += static_cast<char>(c);
        else
            out += '_';
    }
    if (out.empty())
        out = "_";
    if (out.size() > kMaxTableName)
        out.resize(kMaxTableName);
    return out;
}

ServerOptions server_options(const std::string& setting)
{
    ServerOptions o;
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(setting.c_str(), &err);
    if (!opts) {
        // libpq's words would quote the setting, and with it whatever it holds.
        if (err)
            PQfreemem(err);
        o.status = "30";
        o.error = "the server setting ZELTA_DATABASE is not a valid connection string";
        return o;
    }
    std::string host, hostaddr;
    bool sslmode = false;
    for (PQconninfoOption* p = opts; p->keyword; ++p) {
        if (!p->val)
            continue;
        const std::string k = p->keyword;
        if (k == "password" && *p->val) {
            o.status = "37";
            o.error = "the server setting ZELTA_DATABASE holds a password: put it in a password file (PGPASSFILE or "
                      "~/.pgpass, mode 0600) instead";
        }
        if (k == "host")
            host = p->val;
        if (k == "hostaddr")
            hostaddr = p->val;
        if (k == "sslmode" || k == "requiressl")
            sslmode = true;
        o.keywords.push_back(k);
        o.values.push_back(p->val);
    }
    PQconninfoFree(opts);
    if (!o.status.ok()) {
        o.keywords.clear();
        o.values.clear();
        return o;
    }
    // Unnamed, libpq takes the server from its environment.
    if (host.empty() && hostaddr.empty()) {
        const char* h = std::getenv("PGHOST");
        const char* a = std::getenv("PGHOSTADDR");
        host = h ? h : "";
        hostaddr = a ? a : "";
    }
    const std::vector<std::string> hosts = split_hosts(host), addrs = split_hosts(hostaddr);
    bool remote = false;
    for (std::size_t i = 0; i < std::max(hosts.size(), addrs.size()); ++i) {
        const std::string& a = i < addrs.size() ? addrs[i] : std::string();
        const std::string& h = i < hosts.size() ? hosts[i] : std::string();
        if (!loopback(a.empty() ? h : a))
            remote = true;
    }
    // A station whose server went away without a word finds out within half a minute, not
    // the system's two hours: idle, by keepalives; in the middle of a request (what it sent never
    // acknowledged), by the user timeout.
    static const std::pair<const char*, const char*> kNetwork[] = {
        {"keepalives_idle", "10"}, {"keepalives_interval", "5"}, {"keepalives_count", "3"}, {"tcp_user_timeout", "30000"}};
    for (const auto& [k, v] : kNetwork) {
        if (std::find(o.keywords.begin(), o.keywords.end(), k) != o.keywords.end())
            continue;
        o.keywords.push_back(k);
        o.values.push_back(v);
    }
    if (remote && !sslmode) {
        o.keywords.push_back("sslmode");
        o.values.push_back("verify-full");
    }
    return o;
}

// A record read ahead, with whether nobody else held it when the batch was read.
struct ServerEntry : SlicedEntry {
    bool free = true;
};

struct ServerFile::Impl : ReadAhead<ServerEntry> {
    using Entry = ServerEntry;
    fs::path path;
    FileLayout layout;
    FileStatus st = "00";
    std::string err;
    std::unique_ptr<Conn> conn;
    std::string conn_key;
    ServerOptions options;
    OpenMode mode = OpenMode::Input;
    std::string server;  // host:port of the last connection made or tried

    // The file head draws the states and their transitions.
    enum class State { Closed, Open, Scope, ScopeUndone, ScopeLost, Lost };
    State state = State::Closed;
    // ScopeUndone: the failure that undid the scope, answered again by its changes and commit.
    FileStatus undone_status;
    ServerFault undone_fault = ServerFault::None;

    bool is_open() const { return state != State::Closed; }
    bool in_scope() const { return state == State::Scope || state == State::ScopeUndone || state == State::ScopeLost; }
    bool scope_held() const { return state == State::Scope || state == State::ScopeUndone; }  // its lock, on the server
    bool lost() const { return state == State::Lost || state == State::ScopeLost; }

    std::string name;       // the table's name, sanitised
    std::string schema_q;   // quoted identifiers
    std::string table_q;    // "schema"."table"
    std::string catalog_q;  // "schema".zelta_files
    std::int64_t oid = 0;
    std::string lock_a;     // the table's oid as the record locks' first int, as SQL text
    std::string scope_key;  // the table's oid as the scope lock's bigint, as SQL text

    std::unordered_set<std::string> held;  // primary keys this open holds locked
    // The records held before the scope began whose locks its rewrites and deletes gave up. No
    // other holder takes one while the scope's lock is held: a scope that ends without landing
    // them takes them back before its lock goes, so its holder holds again what it held before.
    // Locks first taken inside the scope stay given back: a run that rolls back to wait holds no
    // more than it held at its begin, and its take-backs never grow with what it changed.
    std::unordered_set<std::string> held_before_scope;
    std::vector<std::string> given_in_scope;

    Stmt read_pk, read_held, lock, lock_in_scope, probe, probe_record, unlock_one, unlock_rewritten, unlock_deleted, insert, scope_lock, scope_unlock, begin_stmt, commit_stmt;
    // [1]: the change gives back this holder's lock on the record itself, for use in a scope,
    // whose own lock keeps the others out until its commit.
    Stmt rewrite[2], rewrite_data[2], del[2];
    std::vector<Stmt> read_alt;
    std::vector<Stmt> fills;  // by key, direction and inclusiveness
    std::unordered_map<std::string, Stmt> starts;
    bool unique_alternates = false;

    std::string locked_pk, locked_data;  // the record last read under this open's lock

    // A read snapshot's transaction: the connection's server process that holds it (0: none).
    // Any other connection, or none in a transaction, at its end means the snapshot was lost
    // on the way (an error undid it, or the connection went and a new one was made).
    int snapshot_backend = 0;
    // The failure that undid the snapshot's transaction, for its end to tell by its cause.
    FileStatus snapshot_undone_status = "00";
    ServerFault snapshot_undone_fault = ServerFault::None;
    std::string snapshot_undone_why;

    // --- statuses -----------------------------------------------------------------------

    // A failure of the file itself, or an outcome the caller expected ("23", "99"...).
    FileStatus fail(FileStatus s, const std::string& what = {}) { return server_fail(s, ServerFault::None, what, false); }

    // A failure, with the server's fault behind it (None: the file's own) kept for the
    // messages; `tell` writes its detail to standard error, where it first happens. The detail
    // never holds the setting.
    FileStatus server_fail(FileStatus s, ServerFault fault, const std::string& what, bool tell = true)
    {
        st = s;
        err = what;
        {
            const std::lock_guard<std::mutex> guard(g_failures_mutex);
            if (fault == ServerFault::None)
                g_failures.erase(name);
            else
                g_failures[name] = ServerFailure{fault, s, server};
        }
        if (fault != ServerFault::None && tell)
            say(what);
        return s;
    }
    void say(const std::string& what) const
    {
        std::fprintf(stderr, "zelta: %s (%s): %s\n", path.filename().string().c_str(),
                     server.empty() ? "ZELTA_DATABASE" : server.c_str(), what.c_str());
    }
    FileStatus done() { return st = "00"; }

    // The status of a failed exchange; a lost connection takes this open's locks with it, an
    // error inside a scope its transaction.
    FileStatus fail_pg(const Exchange& ex, const char* where, bool opening = false)
    {
        PGresult* r = ex.failed();
        if (!conn || !conn->ok() || ex.broken()) {
            std::string why = std::string(where) + ": the connection to the server was lost";
            if (conn && conn->pg && *PQerrorMessage(conn->pg))
                why += " (" + trimmed(PQerrorMessage(conn->pg)) + ")";
            lose_connection();
            conn.reset();  // never used again, whatever libpq thinks of it
            return server_fail("30", ServerFault::Lost, why);
        }
        std::string sqlstate, why;
        if (r) {
            const char* code = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            sqlstate = code ? code : "";
            why = std::string(where) + ": " + trimmed(PQresultErrorMessage(r));
        } else {
            why = std::string(where) + ": no answer from the server";
        }
        const FileStatus s = status_from_sqlstate(sqlstate, opening);
        const bool undone = state == State::Scope;
        if (!in_scope()) {
            // A change's own transaction (begun to give its lock back after the commit) stays
            // open on the server once it has failed.
            rollback_quietly();
        } else if (undone) {
            // The server has undone the whole transaction; leave its aborted state so that
            // reads go on, and keep the scope (and its lock) until commit or rollback.
            state = State::ScopeUndone;
            forget_tx_view();
            bool left = false;
            {
                Exchange rb(*conn);
                rb.text("ROLLBACK");
                left = rb.run() && rb.all_ok();
            }
            if (!left) {
                // Still in the aborted transaction, or nobody knows: the connection goes, and
                // the scope's lock with it.
                lose_connection();
                conn.reset();
            }
        }
        ServerFault fault = fault_from_sqlstate(sqlstate);
        // A table gone with its whole schema under a running station (dropped, renamed): the
        // server's, not the file's.
        if (!opening && (sqlstate == "42P01" || sqlstate == "3F000"))
            fault = schema_exists() ? ServerFault::None : ServerFault::SchemaMissing;
        if (undone) {
            undone_status = s;
            undone_fault = fault;
        }
        if (!in_scope() && snapshot_backend != 0 && snapshot_undone_status.ok()) {
            snapshot_undone_status = s;
            snapshot_undone_fault = fault;
            snapshot_undone_why = why;
        }
        return server_fail(s, fault, why);
    }

    // The connection is gone, and with it every lock and the scope's transaction on the server.
    // An open that held none goes on with a new connection; one that held any is Lost.
    void lose_connection()
    {
        if (state == State::Scope || state == State::ScopeUndone)
            state = State::ScopeLost;
        else if (state == State::Open && !held.empty())
            state = State::Lost;
        held.clear();
        given_in_scope.clear();
        held_before_scope.clear();
        forget_tx_view();
        if (conn)
            conn->forget_prepared();
    }

    FileStatus refuse_when_lost()
    {
        return server_fail("30", ServerFault::Lost,
                           "the connection to the server was lost while this open held locks or a scope; they are "
                           "gone: close the file and open it again",
                           false);
    }

    // A scope undone on the server (or lost with its connection) refuses changes, which would
    // otherwise land one by one outside it.
    FileStatus refuse_in_undone_scope()
    {
        if (state == State::ScopeLost)
            return refuse_when_lost();
        return server_fail(undone_status, undone_fault,
                           "the transaction was undone by an earlier failure; roll it back", false);
    }

    // Leaves the scope: its transaction has ended on the server (`landed`: committed). Unless it
    // landed, the records its changes gave up are taken back; then its lock is given back. Each
    // statement has a sync of its own, since a failed one makes the server skip all up to the
    // next: a refused take-back never keeps the scope's lock from going. A scope lock not given
    // back ends the connection, and with it every lock of the session: no scope outlives its
    // end, freezing the file for every other station. "00", or what the holder must hear: a
    // take-back that failed (53200 when the server's lock table is full), or its locks gone with
    // the connection. A take-back refused because another holder has the record at that instant
    // is no failure: the record is not held, as on this machine's files.
    FileStatus end_scope(bool landed = false)
    {
        if (!scope_held()) {
            given_in_scope.clear();
            held_before_scope.clear();
            state = lost() ? State::Lost : State::Open;
            forget_tx_view();
            return "00";
        }
        // Each once, and none held again meanwhile: the server counts a lock taken twice,
        // and one unlock would then leave it held.
        std::vector<std::string> retake;
        std::unordered_set<std::string> once;
        if (!landed)
            for (const std::string& pk : given_in_scope)
                if (!held.count(pk) && once.insert(pk).second)
                    retake.push_back(pk);
        given_in_scope.clear();
        held_before_scope.clear();
        bool unlocked = false;
        FileStatus refused = "00";  // the first take-back that failed
        ServerFault refused_fault = ServerFault::None;
        std::string refused_why, lost_why;
        if (conn && conn->ok()) {
            Exchange ex(*conn);
            std::vector<int> taken;
            for (const std::string& pk : retake) {
                taken.push_back(ex.query(lock_in_scope, {pk}));
                ex.sync();
            }
            const int qu = ex.query(scope_unlock, {});
            const bool ran = ex.run();
            PGresult* u = ran ? ex.result(qu) : nullptr;
            unlocked = ran && ex.ok(qu) && bool_value(u, 0, 0);
            for (std::size_t i = 0; ran && i < taken.size(); ++i) {
                PGresult* r = ex.result(taken[i]);
                if (ex.ok(taken[i]) && bool_value(r, 0, 0)) {
                    held.insert(retake[i]);
                } else if (refused.ok() && !ex.ok(taken[i])) {
                    const char* code = PQresultErrorField(r, PG_DIAG_SQLSTATE);
                    refused = status_from_sqlstate(code ? code : "");
                    refused_fault = fault_from_sqlstate(code ? code : "");
                    refused_why = "a record given up in the scope could not be locked again: " +
                                  trimmed(PQresultErrorMessage(r));
                }
                // Answered false: another station's lock take holds the record for the instant
                // it needs to see the scope and let go. The record is simply not held; its
                // holder reads it again under its lock, as any record it does not hold.
            }
            if (!unlocked)
                lost_why = ran && ex.ok(qu) ? "the server says the scope's lock was not held"
                                            : "the scope's lock could not be given back (" +
                                                  trimmed(u ? PQresultErrorMessage(u) : PQerrorMessage(conn->pg)) + ")";
        } else {
            lost_why = "the connection to the server was lost";
        }
        // The scope is over on the server: its transaction ended before.
        state = State::Open;
        forget_tx_view();
        if (!unlocked) {
            // The records held, taken back or not, go with it: the holder thinks it holds them.
            const bool held_any = !held.empty() || !retake.empty();
            lose_connection();
            conn.reset();
            if (held_any) {
                state = State::Lost;
                return server_fail("30", ServerFault::Lost,
                                   lost_why + "; the connection was ended, and this open's locks with it");
            }
            say(lost_why + "; the connection was ended");
        }
        if (!refused.ok())
            return server_fail(refused, refused_fault, refused_why);
        return "00";
    }

    void forget_tx_view()
    {
        drop_buffer();
        locked_pk.clear();
    }

    // --- connection ---------------------------------------------------------------------

    FileStatus connect(bool pooled = true)
    {
        if (std::unique_ptr<Conn> c = pooled ? take_from_pool(conn_key) : nullptr) {
            conn = std::move(c);
            server = conn->server();
            forget_failure();
            return done();
        }
        int timeout = 0;
        if (!connect_timeout(options, timeout))
            return server_fail("30", ServerFault::SettingInvalid, "connect_timeout is not a whole number of seconds");
        std::vector<const char*> k, v;
        for (std::size_t i = 0; i < options.keywords.size(); ++i) {
            k.push_back(options.keywords[i].c_str());
            v.push_back(options.values[i].c_str());
        }
        k.push_back("fallback_application_name");
        v.push_back("zelta");
        // The names it sends (the schema's) are the program's own bytes, UTF-8, from the first
        // message on, whatever client encoding the environment or the setting would give it:
        // under another one the server would convert them (and keep more or other bytes than
        // asked), or refuse the connection when it cannot convert the database's. The server
        // ranks it above the role's and the database's defaults.
        k.push_back("client_encoding");
        v.push_back("UTF8");
        const std::size_t common = k.size();
        std::unique_ptr<Conn> c;
        Refusal refusal{ServerFault::Unreachable, ""};
        std::string said;  // every attempt's failure, for standard error
        for (const auto& attempt : connection_attempts(options)) {
            k.resize(common);
            v.resize(common);
            for (const auto& [key, value] : attempt) {
                k.push_back(key);
                v.push_back(value.c_str());
            }
            k.push_back(nullptr);
            v.push_back(nullptr);
            c = std::make_unique<Conn>();
            c->key = conn_key;
            bool timed_out = false;
            c->pg = start_connection(k.data(), v.data(), timeout, timed_out);
            server = c->server();
            if (!c->pg)
                return server_fail("30", ServerFault::Unreachable, "the server cannot be reached: out of memory");
            if (c->ok())
                break;
            const std::string message =
                timed_out ? server + ": no answer within connect_timeout" : trimmed(PQerrorMessage(c->pg));
            said += (said.empty() ? "" : "; ") + message;
            refusal = connection_refusal(timed_out ? "" : refusal_sqlstate(message),
                                         !timed_out && PQconnectionNeedsPassword(c->pg));
            // As libpq: a server that said why it refuses the connection is the answer; one that
            // did not answer, or is starting or stopping, passes it to the next.
            if (refusal.fault != ServerFault::Unreachable)
                break;
        }
        if (!c->ok())
            return server_fail("30", refusal.fault, std::string(refusal.why) + ": " + said);
        PQsetNoticeProcessor(c->pg, ignore_notice, nullptr);
        // Every "00" on the server's disk before it is answered; a lock waited for no longer
        // than the local home's busy timeout; a station gone without a word found out soon.
        PGresult* r = PQexec(c->pg,
                             "SET synchronous_commit = on; SET lock_timeout = '10s'; "
                             "SET tcp_keepalives_idle = 10; SET tcp_keepalives_interval = 5; "
                             "SET tcp_keepalives_count = 3; SET tcp_user_timeout = 30000");
        const bool set = r && PQresultStatus(r) == PGRES_COMMAND_OK;
        const std::string why = r ? trimmed(PQresultErrorMessage(r)) : std::string();
        PQclear(r);
        if (!set)
            return server_fail("30", ServerFault::SessionRefused, "the server refused the session settings: " + why);
        conn = std::move(c);
        forget_failure();
        return done();
    }

    // The server answers again: a failure it caused before is over, and a later "30" of the
    // file (or of the caller's own checks) is not told in its words.
    void forget_failure()
    {
        const std::lock_guard<std::mutex> guard(g_failures_mutex);
        g_failures.erase(name);
    }

    // The installation's schema name as the server would keep it: the whole name, or it is
    // refused before anything is written, since two names alike in what the server keeps would
    // be one schema. Asked once per connection and name.
    FileStatus keep_schema_name()
    {
        const std::string schema = server_schema();
        if (conn->schema_kept == schema)
            return done();
        Exchange ex(*conn);
        const int q = ex.text("SELECT $1::name::text = $1", {schema});
        if (!ex.run())
            return fail_pg(ex, "open");
        if (PGresult* r = ex.failed()) {
            const char* code = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            // Class 22: bytes that are no UTF-8, or characters the server's encoding lacks.
            if (code && std::string_view(code).substr(0, 2) == "22")
                return server_fail("30", ServerFault::SchemaNameUnencodable,
                                   "the setting ZELTA_DATABASE_SCHEMA is no name the server can take: " +
                                       trimmed(PQresultErrorMessage(r)));
            return fail_pg(ex, "open", true);
        }
        if (std::string_view(PQgetvalue(ex.result(q), 0, 0)) != "t")
            return server_fail("30", ServerFault::SchemaNameTooLong,
                               "the setting ZELTA_DATABASE_SCHEMA is longer than the " + std::to_string(kMaxIdentifier) +
                                   " bytes the server keeps of a name, in the server's encoding");
        conn->schema_kept = schema;
        return done();
    }

    // Before each operation: a Lost open answers "30"; one that held nothing when its
    // connection went makes a new one.
    FileStatus ensure()
    {
        // Let go by the server while idle (a restart), or lost where nobody asked for its
        // answer (waiting out a refused lock, giving one back): whatever it held went with it.
        if (conn && !conn->alive()) {
            const std::string why =
                "the connection to the server was lost (" + trimmed(conn->pg ? PQerrorMessage(conn->pg) : "") + ")";
            const bool was_lost = lost();
            lose_connection();
            conn.reset();
            if (lost() && !was_lost)
                return server_fail("30", ServerFault::Lost, why + "; this open's locks or scope went with it");
        }
        if (lost())
            return refuse_when_lost();
        if (conn)
            return done();
        return connect();
    }

    // --- statements ---------------------------------------------------------------------

    // True when no other holder has the record of primary key `k` (an SQL expression); takes
    // nothing. This holder's own locks do not count.
    std::string free_sql(const std::string& k) const
    {
        const std::string tag = lock_a + ", hashtext(encode(" + k + ", 'hex'))";
        return "CASE WHEN pg_try_advisory_lock_shared(" + tag + ") THEN pg_advisory_unlock_shared(" + tag +
               ") ELSE false END";
    }

    void build_statements()
    {
        const std::size_t nk = layout.keys.size();
        const std::vector<Oid> one{kByteaOid};
        read_pk = {"SELECT data, " + free_sql("k0") + " FROM " + table_q + " WHERE k0 = $1", one};
        read_held = {"SELECT data FROM " + table_q + " WHERE k0 = $1", one};
        read_alt.assign(nk, Stmt{});
        for (std::size_t k = 1; k < nk; ++k) {
            const std::string kc = key_column(k);
            read_alt[k] = {"SELECT data, " + free_sql("k0") + " FROM " + table_q + " WHERE " + kc + " = $1 ORDER BY " + kc +
                               ", k0 LIMIT 1",
                           one};
        }
        // Taken only while no other holder's scope runs: its changes land at its commit, and a
        // record locked and read meanwhile would be written back over them.
        // The record's lock first, the scope test after (and the record let go when a scope
        // runs): tested first, a scope could begin, change the record and give it up between
        // the test and the take. Between the two, a server whose tests set
        // zelta.pause_between_lock_steps waits for the pause lock a test may hold
        // (pause_between_lock_steps_key): the tests run this very statement with a scope begun
        // in that gap. Unset, as on every installation, the step does nothing.
        const std::string record_tag = lock_a + ", hashtext(encode($1, 'hex'))";
        lock = {"SELECT CASE WHEN NOT pg_try_advisory_lock(" + record_tag + ") THEN false"
                " WHEN CASE WHEN current_setting('zelta.pause_between_lock_steps', true) = 'on' THEN"
                " pg_advisory_xact_lock_shared(" + std::to_string(pause_between_lock_steps_key(oid)) +
                    ")::text IS NULL ELSE false END THEN false"
                " WHEN pg_try_advisory_lock_shared(" + scope_key + ") THEN pg_advisory_unlock_shared(" + scope_key + ")"
                " ELSE NOT pg_advisory_unlock(" + record_tag + ") END",
                one};
        probe = {"SELECT CASE WHEN pg_try_advisory_lock_shared(" + scope_key + ") THEN pg_advisory_unlock_shared(" +
                     scope_key + ") ELSE false END AND " + free_sql("$1"),
                 one};
        probe_record = {"SELECT " + free_sql("$1"), one};
        lock_in_scope = {"SELECT pg_try_advisory_lock(" + lock_a + ", hashtext(encode($1, 'hex')))", one};
        unlock_one = {"SELECT pg_advisory_unlock(" + lock_a + ", hashtext(encode($1, 'hex')))", one};
        // After a change's commit, only if it landed (its holder's lock kept anyone else from
        // changing the record since): a refused one keeps the lock without a moment's gap.
        unlock_rewritten = {"SELECT pg_advisory_unlock(" + lock_a + ", hashtext(encode($1, 'hex'))) FROM " + table_q +
                                " WHERE k0 = $1 AND data = $2",
                            {kByteaOid, kByteaOid}};
        unlock_deleted = {"SELECT pg_advisory_unlock(" + lock_a + ", hashtext(encode($1, 'hex'))) WHERE NOT EXISTS "
                          "(SELECT 1 FROM " + table_q + " WHERE k0 = $1)",
                          one};
        begin_stmt = {"BEGIN", {}};
        commit_stmt = {"COMMIT", {}};
        scope_lock = {"SELECT pg_advisory_lock(" + scope_key + ")", {}};
        scope_unlock = {"SELECT pg_advisory_unlock(" + scope_key + ")", {}};

        std::string cols = "k0", vals = "$1";
        std::vector<Oid> types{kByteaOid};
        // A split key's value is bound too (each parameter has its type) but the server computes it.
        for (std::size_t k = 1; k <= nk; ++k) {
            if (k == nk || layout.keys[k].parts.empty()) {
                cols += ", " + (k < nk ? key_column(k) : std::string("data"));
                vals += ", $" + std::to_string(k + 1);
            }
            types.push_back(kByteaOid);
        }
        insert = {"INSERT INTO " + table_q + " (" + cols + ") VALUES (" + vals + ") ON CONFLICT DO NOTHING", types};

        // $1 the primary key, $2 the record, $3.. the alternate keys. A unique alternate key
        // taken by another record is asked first: the refused update would abort a scope.
        std::string dup = "false";
        unique_alternates = false;
        for (std::size_t k = 1; k < nk; ++k) {
            if (layout.keys[k].duplicates)
                continue;
            if (!unique_alternates)
                dup.clear();
            else
                dup += " OR ";
            unique_alternates = true;
            dup += "EXISTS (SELECT 1 FROM " + table_q + " WHERE " + key_column(k) + " = $" + std::to_string(k + 2) +
                   " AND k0 <> $1)";
        }
        // A record that is not there is "23", whatever its new keys would clash with.
        if (unique_alternates)
            dup = "(" + dup + ") AND EXISTS (SELECT 1 FROM " + table_q + " WHERE k0 = $1)";
        std::string set = "data = $2";
        for (std::size_t k = 1; k < nk; ++k)
            if (layout.keys[k].parts.empty())
                set += ", " + key_column(k) + " = $" + std::to_string(k + 2);
        std::vector<Oid> rtypes(nk + 1, kByteaOid);
        for (int fold = 0; fold < 2; ++fold) {
            const std::string unlock_cte =
                fold ? ", x AS (SELECT pg_advisory_unlock(" + lock_a + ", hashtext(encode($1, 'hex'))) FROM u) " : " ";
            const std::string changed = fold ? "(SELECT count(*) FROM x)" : "(SELECT count(*) FROM u)";
            rewrite[fold] = {"WITH f AS (SELECT " + free_sql("$1") + " AS free, " + dup + " AS dup), u AS (UPDATE " +
                                 table_q + " SET " + set + " WHERE k0 = $1 AND (SELECT free AND NOT dup FROM f) RETURNING 1)" +
                                 unlock_cte + "SELECT (SELECT free FROM f), (SELECT dup FROM f), " + changed,
                             rtypes};
            // The keys as they stand: the server need not compare them (nor may they clash).
            rewrite_data[fold] = {"WITH f AS (SELECT " + free_sql("$1") + " AS free), u AS (UPDATE " + table_q +
                                      " SET data = $2 WHERE k0 = $1 AND (SELECT free FROM f) RETURNING 1)" + unlock_cte +
                                      "SELECT (SELECT free FROM f), false, " + changed,
                                  rtypes};
            del[fold] = {"WITH f AS (SELECT " + free_sql("$1") + " AS free), u AS (DELETE FROM " + table_q +
                             " WHERE k0 = $1 AND (SELECT free FROM f) RETURNING 1)" + unlock_cte +
                             "SELECT (SELECT free FROM f), " + changed,
                         one};
        }

        fills.assign(nk * 4, Stmt{});
        for (std::size_t k = 0; k < nk; ++k)
            for (int forward = 0; forward < 2; ++forward)
                for (int inclusive = 0; inclusive < 2; ++inclusive) {
                    const char* op = forward ? (inclusive ? ">=" : ">") : (inclusive ? "<=" : "<");
                    const char* dir = forward ? "" : " DESC";
                    Stmt& s = fills[k * 4 + static_cast<std::size_t>(forward * 2 + inclusive)];
                    const std::string head = "SELECT data, " + free_sql("k0") + " FROM " + table_q + " WHERE ";
                    if (k == 0) {
                        s = {head + "k0 " + op + " $1 ORDER BY k0" + dir + " LIMIT $2", {kByteaOid, kInt8Oid}};
                    } else {
                        const std::string kc = key_column(k);
                        s = {head + "(" + kc + ", k0) " + op + " ($1, $2) ORDER BY " + kc + dir + ", k0" + dir + " LIMIT $3",
                             {kByteaOid, kByteaOid, kInt8Oid}};
                    }
                }
    }

    std::string layout_text() const
    {
        std::string t;
        for (std::size_t k = 0; k < layout.keys.size(); ++k) {
            const KeyDef& kd = layout.keys[k];
            if (!kd.parts.empty())
                continue;  // the storage's own key: see add_split_keys
            if (k)
                t += ',';
            t += std::to_string(kd.offset) + ":" + std::to_string(kd.length) + ":" + (k > 0 && kd.duplicates ? "d" : "u");
        }
        return t;
    }

    std::string quote(const std::string& ident) const
    {
        char* q = PQescapeIdentifier(conn->pg, ident.c_str(), ident.size());
        std::string s = q ? q : "\"\"";
        PQfreemem(q);
        return s;
    }

    void set_table(std::int64_t table_oid)
    {
        oid = table_oid;
        lock_a = std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(table_oid)));
        scope_key = std::to_string(table_oid) + "::bigint";
        build_statements();
    }

    // --- opening ------------------------------------------------------------------------

    // A split key's column: computed by the server from the record itself, so that no writer
    // (an older program's included) can store it otherwise.
    std::string split_column(std::size_t k) const
    {
        const KeyDef& d = layout.keys[k];
        std::string e = "substring(data from " + std::to_string(d.offset + 1) + " for " + std::to_string(d.length) + ")";
        for (const KeyPart& p : d.parts)
            e += " || substring(data from " + std::to_string(p.offset + 1) + " for " + std::to_string(p.length) + ")";
        return key_column(k) + " bytea GENERATED ALWAYS AS (" + e + ") STORED";
    }

    std::string index_sql(std::size_t k) const
    {
        const std::string c = key_column(k);
        // Duplicates are ordered by the primary key; a unique key needs no tie-break.
        if (layout.keys[k].duplicates)
            return "CREATE INDEX " + quote(name + "_" + c) + " ON " + table_q + " (" + c + ", k0)";
        return "CREATE UNIQUE INDEX " + quote(name + "_" + c) + " ON " + table_q + " (" + c + ")";
    }

    std::string create_sql() const
    {
        std::string sql = "CREATE TABLE " + table_q + " (k0 bytea PRIMARY KEY";
        for (std::size_t k = 1; k < layout.keys.size(); ++k)
            sql += ", " + (layout.keys[k].parts.empty() ? key_column(k) + " bytea NOT NULL" : split_column(k));
        sql += ", data bytea NOT NULL CHECK (octet_length(data) = " + std::to_string(layout.record_length) + "))";
        return sql;
    }

    std::vector<std::string> index_sql() const
    {
        std::vector<std::string> out;
        for (std::size_t k = 1; k < layout.keys.size(); ++k)
            out.push_back(index_sql(k));
        return out;
    }

    // Output: the schema and catalog made when missing; a table of ours emptied, one of another
    // layout (or not in the catalog) dropped and made again, with its catalog row, together.
    FileStatus open_output()
    {
        const std::string qualified = table_q;
        auto step = [&](auto&& add) -> FileStatus {
            Exchange ex(*conn);
            add(ex);
            if (!ex.run() || !ex.all_ok())
                return fail_pg(ex, "open output");
            return done();
        };
        std::int64_t found_oid = 0;
        bool schema = false, catalog = false, ours = false;
        {
            Exchange ex(*conn);
            ex.text("BEGIN");
            // Two stations making the schema at once would collide on its name.
            ex.text("SELECT pg_advisory_xact_lock(0, 0)");
            const int q = ex.text("SELECT EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = $1), to_regclass($2) IS NOT NULL, "
                                  "to_regclass($3)::oid::int8",
                                  {server_schema(), catalog_q, qualified});
            if (!ex.run() || !ex.all_ok()) {
                const FileStatus s = fail_pg(ex, "open output");
                rollback_quietly();
                return s;
            }
            PGresult* r = ex.result(q);
            schema = std::string(PQgetvalue(r, 0, 0)) == "t";
            catalog = std::string(PQgetvalue(r, 0, 1)) == "t";
            found_oid = PQgetisnull(r, 0, 2) ? 0 : std::stoll(PQgetvalue(r, 0, 2));
        }
        FileStatus s = "00";
        if (!schema)
            s = step([&](Exchange& ex) { ex.text("CREATE SCHEMA " + schema_q); });
        if (s.ok() && !catalog)
            s = step([&](Exchange& ex) {
                ex.text("CREATE TABLE " + catalog_q +
                        " (name text PRIMARY KEY, record_length integer NOT NULL, keys text NOT NULL)");
            });
        if (s.ok() && found_oid) {
            Exchange ex(*conn);
            const int q = ex.text("SELECT record_length = $2::integer AND keys = $3 FROM " + catalog_q + " WHERE name = $1",
                                  {name, std::to_string(layout.record_length), layout_text()});
            if (!ex.run() || !ex.all_ok())
                s = fail_pg(ex, "open output");
            else
                ours = PQntuples(ex.result(q)) == 1 && std::string(PQgetvalue(ex.result(q), 0, 0)) == "t";
        }
        if (s.ok() && ours) {
            s = step([&](Exchange& ex) { ex.text("TRUNCATE " + table_q); });
        } else if (s.ok()) {
            s = step([&](Exchange& ex) {
                if (found_oid)
                    ex.text("DROP TABLE " + table_q);
                ex.text(create_sql());
                for (const std::string& i : index_sql())
                    ex.text(i);
                ex.text("INSERT INTO " + catalog_q + " (name, record_length, keys) VALUES ($1, $2::integer, $3) "
                        "ON CONFLICT (name) DO UPDATE SET record_length = EXCLUDED.record_length, keys = EXCLUDED.keys",
                        {name, std::to_string(layout.record_length), layout_text()});
            });
            if (s.ok()) {
                Exchange ex(*conn);
                const int q = ex.text("SELECT to_regclass($1)::oid::int8", {qualified});
                if (!ex.run() || !ex.all_ok())
                    s = fail_pg(ex, "open output");
                else
                    found_oid = std::stoll(PQgetvalue(ex.result(q), 0, 0));
            }
        }
        if (s.ok())
            s = step([&](Exchange& ex) { ex.text("COMMIT"); });
        if (!s.ok()) {
            rollback_quietly();
            return s;
        }
        set_table(found_oid);
        return done();
    }

    // A table made before its layout gained split keys at its end gets them, with their indexes,
    // in one transaction (the first open of the new program; the others find them). The catalog
    // names the keys the records carry, not the split keys: an older program's layout still
    // matches. Anything else is left for the layout check.
    FileStatus add_split_keys()
    {
        std::size_t known = layout.keys.size();
        while (known > 1 && !layout.keys[known - 1].parts.empty())
            --known;
        if (known == layout.keys.size())
            return done();
        Exchange ex(*conn);
        ex.text("BEGIN");
        ex.text("SELECT pg_advisory_xact_lock(0, 0)");
        const int q = ex.text("SELECT count(*) FROM pg_attribute WHERE attrelid = to_regclass($1) AND attnum > 0 AND "
                              "NOT attisdropped AND attname ~ '^k[0-9]+$'",
                              {table_q});
        if (!ex.run() || !ex.all_ok()) {
            rollback_quietly();
            return done();
        }
        const std::size_t present = static_cast<std::size_t>(std::stoll(PQgetvalue(ex.result(q), 0, 0)));
        if (present < known || present >= layout.keys.size()) {
            rollback_quietly();
            return done();
        }
        Exchange up(*conn);
        for (std::size_t k = present; k < layout.keys.size(); ++k) {
            up.text("ALTER TABLE " + table_q + " ADD COLUMN " + split_column(k));
            up.text(index_sql(k));
        }
        up.text("COMMIT");
        if (!up.run() || !up.all_ok()) {
            const FileStatus f = fail_pg(up, "open: adding a key", true);
            rollback_quietly();
            return f;
        }
        return done();
    }

    void rollback_quietly()
    {
        if (!conn || !conn->ok() || PQtransactionStatus(conn->pg) == PQTRANS_IDLE)
            return;
        Exchange ex(*conn);
        ex.text("ROLLBACK");
        ex.run();
    }

    // False only when the server says the schema is not there.
    bool schema_exists()
    {
        if (!conn || !conn->ok() || lost())
            return true;
        Exchange ex(*conn);
        const int q = ex.text("SELECT EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = $1)", {server_schema()});
        return !ex.run() || !ex.all_ok() || std::string(PQgetvalue(ex.result(q), 0, 0)) == "t";
    }

    // Input and input-output: the table must be there ("35") and ours, of this layout ("39");
    // input-output must be allowed to change it ("37").
    FileStatus open_existing(OpenMode m)
    {
        if (const FileStatus s = add_split_keys(); !s.ok())
            return s;
        Exchange ex(*conn);
        const int q = ex.text(
            "WITH t AS (SELECT to_regclass($2) AS r) SELECT (SELECT record_length = $3::integer AND keys = $4 FROM " +
                catalog_q +
                " WHERE name = $1), r::oid::int8, has_table_privilege(r, 'SELECT'), has_table_privilege(r, 'INSERT') AND "
                "has_table_privilege(r, 'UPDATE') AND has_table_privilege(r, 'DELETE') AND NOT pg_is_in_recovery() AND "
                "current_setting('transaction_read_only') = 'off' FROM t",
            {name, table_q, std::to_string(layout.record_length), layout_text()});
        // No schema yet is a missing file ("35"), as before the first start made it.
        if (!ex.run() || !ex.all_ok())
            return fail_pg(ex, "open", true);
        PGresult* r = ex.result(q);
        if (PQgetisnull(r, 0, 1))
            return fail("35", "no table " + name + " in schema " + server_schema());
        if (PQgetisnull(r, 0, 0) || std::string(PQgetvalue(r, 0, 0)) != "t")
            return fail("39", "table " + name + " is not a keyed file of this layout");
        if (std::string(PQgetvalue(r, 0, 2)) != "t")
            return server_fail("37", ServerFault::Permission, "no permission to read table " + name);
        if (m == OpenMode::InputOutput && std::string(PQgetvalue(r, 0, 3)) != "t")
            return server_fail("37", ServerFault::Permission, "no permission to change table " + name + " (or a read-only server)");
        set_table(std::stoll(PQgetvalue(r, 0, 1)));
        return done();
    }

    void close_all()
    {
        if (conn && conn->ok() && !lost()) {
            // Back to the pool holding nothing. The exchange ends first: a full pool finishes
            // the connection, which the exchange's end would use.
            bool clean = false;
            {
                Exchange ex(*conn);
                if (PQtransactionStatus(conn->pg) != PQTRANS_IDLE)
                    ex.text("ROLLBACK");
                ex.text("SELECT pg_advisory_unlock_all()");
                clean = ex.run() && ex.all_ok();
            }
            if (clean)
                give_to_pool(std::move(conn));
        }
        conn.reset();
        state = State::Closed;
        held.clear();
        given_in_scope.clear();
        pos = {};
        locked_pk.clear();
        drop_buffer();
        starts.clear();
    }

    // --- reading ------------------------------------------------------------------------

    void drop_buffer() { clear_batch(); }

    std::string key_of(std::string_view rec, int k) const
    {
        if (!layout.keys[static_cast<std::size_t>(k)].parts.empty()) {
            std::string room;
            return std::string(key_bytes(layout.keys[static_cast<std::size_t>(k)], rec, room));
        }
        const KeyDef& kd = layout.keys[static_cast<std::size_t>(k)];
        return std::string(rec.substr(kd.offset, kd.length));
    }

    bool readable() const { return is_open() && (mode == OpenMode::Input || mode == OpenMode::InputOutput); }

    FileStatus fill(bool forward)
    {
        const Stmt& s = fills[static_cast<std::size_t>(pos.key) * 4 + (forward ? 2 : 0) + (pos.inclusive ? 1 : 0)];
        const std::string limit = be64(static_cast<std::int64_t>(batch));
        Exchange ex(*conn);
        const int q = pos.key == 0 ? ex.query(s, {pos.kv, limit}) : ex.query(s, {pos.kv, pos.pk, limit});
        if (!ex.run() || !ex.all_ok()) {
            drop_buffer();
            return fail_pg(ex, "read");
        }
        PGresult* r = ex.result(q);
        const int n = PQntuples(r);
        clear_batch();
        for (int i = 0; i < n; ++i) {
            Entry& e = add_entry();
            e.data.assign(PQgetvalue(r, i, 0), static_cast<std::size_t>(PQgetlength(r, i, 0)));
            if (e.data.size() != layout.record_length) {
                if (i == 0) {
                    drop_buffer();
                    return fail("30", "stored record of the wrong length");
                }
                // The records before the damaged one are served; the next batch starts at it
                // and answers "30" there, as a read of it alone would.
                --buf_n;
                break;
            }
            e.slice_keys(layout, pos.key);
            e.free = bool_value(r, i, 1);
        }
        buf_forward = forward;
        buf_key = pos.key;
        buf_age.stamp();
        buf_changes = g_changes.load(std::memory_order_relaxed);
        batch = std::min(kMaxBatch, batch * 4);
        return done();
    }

    bool buffer_usable(bool forward) const
    {
        if (!batch_continues(forward))
            return false;
        if (buf_changes != g_changes.load(std::memory_order_relaxed))
            return false;
        return buf_age.within_window();
    }

    // The statement that takes a record lock. A scope's holder never asks after its own scope:
    // a station waiting to begin one queues on it, and the server refuses a shared lock that
    // would pass a waiter, even to the holder.
    const Stmt& taking() const { return scope_held() ? lock_in_scope : lock; }

    // Locks `pk` (unless held) and reads it afresh in the next statement, whose snapshot then
    // shows whatever the last holder committed before it let go. "00" with `found` telling
    // whether the record is there; "99" when another holder has it.
    FileStatus lock_and_read(const std::string& pk, std::string& data, bool& found, bool& fresh, bool again = false)
    {
        fresh = false;
        found = false;
        const bool have = held.count(pk) != 0;
        Exchange ex(*conn);
        const int ql = have ? -1 : ex.query(taking(), {pk});
        const int qr = ex.query(read_held, {pk});
        if (!ex.run() || !ex.all_ok())
            return lock_failed(ex, ql, pk, "read");
        if (ql >= 0) {
            if (!bool_value(ex.result(ql), 0, 0)) {
                bool gone = false;
                if (!again)
                    if (const FileStatus asked = holder_gone(pk, !scope_held(), gone); !asked.ok())
                        return asked;
                return gone ? lock_and_read(pk, data, found, fresh, true) : fail("99");
            }
            held.insert(pk);
            fresh = true;
        }
        PGresult* r = ex.result(qr);
        if (PQntuples(r) == 1) {
            found = true;
            data = value(r, 0, 0);
        }
        return done();
    }

    // A failed exchange that sent a record's lock statement `ql` (-1: none). The lock it took,
    // or may have taken before it failed (outside a scope the statement takes the record's lock
    // first and may fail after it, at the scope test, on a full lock table), is given back, as a
    // failed read does on this machine's files, and stays counted while the server has not
    // taken it back, so that unlock gives it back. Inside a scope the failure has undone the
    // scope and the server takes no unlock until it is rolled back: the lock goes at unlock or
    // close. The exchange's failure is answered.
    FileStatus lock_failed(const Exchange& ex, int ql, const std::string& pk, const char* where)
    {
        const bool took =
            ql >= 0 && (ex.ok(ql) ? bool_value(ex.result(ql), 0, 0) : !ex.broken() && ex.result(ql) && !scope_held());
        if (took)
            held.insert(pk);
        const FileStatus f = fail_pg(ex, where);
        const std::string why = err;
        if (took && state == State::Open)
            release(pk);
        st = f;
        err = why;
        return f;
    }

    // A holder killed a moment ago keeps its locks until its server process has seen the
    // connection close, a few milliseconds later: a refused lock is asked again for that long
    // before "99" is answered. "00" with `gone` telling whether it went; the failure of a probe
    // that could not ask (a full lock table: the probe takes a shared lock) as it is.
    FileStatus holder_gone(const std::string& pk, bool scope_too, bool& gone)
    {
        gone = false;
        for (int wait_ms : {2, 5, 10, 25}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
            Exchange ex(*conn);
            const int q = ex.query(scope_too ? probe : probe_record, {pk});
            if (!ex.run() || !ex.all_ok())
                return fail_pg(ex, "read");
            if (bool_value(ex.result(q), 0, 0)) {
                gone = true;
                break;
            }
        }
        return done();
    }

    // Gives back this open's lock on `pk`; counted still when the server did not answer the
    // unlock, so that unlock() gives it back.
    void release(const std::string& pk)
    {
        if (!held.count(pk))
            return;
        Exchange ex(*conn);
        const int q = ex.query(unlock_one, {pk});
        if (!ex.run()) {
            lose_connection();
            return;
        }
        if (ex.ok(q))
            held.erase(pk);
    }

    FileStatus read_seq(std::string& record, Lock lock_mode, bool forward)
    {
        if (!readable())
            return fail("47");
        if (!pos.valid)
            return fail("46");
        if (const FileStatus s = ensure(); !s.ok())
            return s;
        const bool locking = lock_mode == Lock::Yes && mode == OpenMode::InputOutput;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!buffer_usable(forward)) {
                // A batch that aged before it was half read was too long for this reader's pace
                // (a locked scan reads each record again): the next is twice what it served.
                if (batch_continues(forward))
                    batch = std::clamp(buf_i * 2, std::size_t{4}, kMaxBatch);
                const FileStatus s = fill(forward);
                if (!s.ok())
                    return s;
                if (buf_n == 0) {
                    drop_buffer();
                    return st = "10";
                }
            }
            Entry& e = buf[buf_i];
            if (locking) {
                bool found = false, fresh = false;
                std::string data;
                const std::string pk(e.pk());
                const FileStatus s = lock_and_read(pk, data, found, fresh);
                if (s == "99") {
                    stand_before_next();
                    drop_buffer();
                    return s;
                }
                if (!s.ok())
                    return s;
                if (!found || data.size() != layout.record_length || key_of(data, pos.key) != e.kv()) {
                    // Deleted or moved between the read-ahead and the lock: look again.
                    if (fresh)
                        release(pk);
                    drop_buffer();
                    batch = 4;
                    continue;
                }
                e.data.swap(data);
                remember_locked(pk, e.data);
            } else if (!e.free) {
                stand_before_next();
                drop_buffer();
                return fail("99");
            }
            take_next(record);
            return done();
        }
        return fail("99", "file changing under the read");
    }

    // --- writing ------------------------------------------------------------------------

    void changed() { buf_changes = ++g_changes; }

    void own_write()
    {
        ++g_changes;
        drop_buffer();
    }

    // Mends the read-ahead after this open's rewrite; `old_kv` is the record's scan key before
    // it, when known.
    void own_rewrite(const std::string& pk, const std::string& record, const std::string* old_kv)
    {
        const bool keep = buf_changes == g_changes.load(std::memory_order_relaxed);
        changed();
        if (!keep)
            return drop_buffer();
        const std::string new_kv = key_of(record, pos.key);
        if (just_read(pk)) {
            if (new_kv != pos.kv)
                drop_buffer();  // it moves along the scan and may be met again
            return;
        }
        for (std::size_t i = buf_i; i < buf_n; ++i)
            if (buf[i].pk() == pk) {
                if (buf[i].kv() == new_kv)
                    buf[i].data = record;
                else
                    drop_buffer();
                return;
            }
        // Not in the batch: it may come into it only by a new scan key.
        if (pos.key != 0 && (!old_kv || *old_kv != new_kv))
            drop_buffer();
    }

    void own_delete(const std::string& pk)
    {
        const bool keep = buf_changes == g_changes.load(std::memory_order_relaxed);
        changed();
        if (!keep)
            return drop_buffer();
        forget(pk);
    }

    void remember_locked(std::string_view pk, std::string_view rec)
    {
        locked_pk.assign(pk);
        locked_data.assign(rec);
    }


    FileStatus refuse_change(const std::string& record)
    {
        if (!is_open() || mode != OpenMode::InputOutput)
            return fail("49");
        if (record.size() != layout.record_length)
            return fail("44");
        if (state == State::ScopeUndone || state == State::ScopeLost)
            return refuse_in_undone_scope();
        return ensure();
    }

    // Sends a rewrite or delete (`s[1]` gives back the lock itself). This holder's lock on the
    // record goes with the change, given back only once the change has committed: in a scope
    // at once (the scope's own lock keeps the others out until its commit), outside one after
    // its own transaction, in the same round trip, by `unlock` (of the change's first
    // `unlock_params`). `qu`, `qc`: the unlock and commit, if sent.
    int send_change(Exchange& ex, const Stmt (&s)[2], const std::string_view* params, std::size_t n,
                    const Stmt& unlock, std::size_t unlock_params, const std::string& pk, int& qu, int& qc)
    {
        qu = qc = -1;
        if (!held.count(pk))
            return ex.query(s[0], params, n);
        if (in_scope())
            return ex.query(s[1], params, n);
        ex.query(begin_stmt, {});
        const int q = ex.query(s[0], params, n);
        qc = ex.query(commit_stmt, {});
        qu = ex.query(unlock, params, unlock_params);
        return q;
    }

    // The change's answer: "00" with `row` its result row, or the failure. A refused change
    // leaves this holder's lock as it was.
    FileStatus settle_change(Exchange& ex, int q, int qu, int qc, const std::string& pk, bool& free, bool& dup,
                             std::int64_t& changed, const char* where)
    {
        const bool had = held.count(pk) != 0;
        const bool ran = ex.run();
        if (qu >= 0 && ran && ex.ok(qu) && PQntuples(ex.result(qu)) == 1)
            held.erase(pk);
        if (!ran || !ex.ok(q) || (qc >= 0 && !ex.ok(qc)))
            return fail_pg(ex, where);
        if (qc >= 0 && std::strcmp(PQcmdStatus(ex.result(qc)), "COMMIT") != 0)
            return fail("30", std::string(where) + ": the change was undone by the server");
        PGresult* r = ex.result(q);
        const int cols = PQnfields(r);
        free = bool_value(r, 0, 0);
        dup = cols == 3 && bool_value(r, 0, 1);
        changed = int_value(r, 0, cols - 1);
        if (!free || dup || changed == 0) {
            if (had && !held.count(pk))
                if (const FileStatus back = relock(pk, where); !back.ok())
                    return back;
            return fail(!free ? "99" : dup ? "22" : "23");
        }
        // Given back with the change in a scope: taken back if the scope does not land, when it
        // was held before the scope.
        if (had && held.erase(pk) && in_scope() && held_before_scope.count(pk))
            given_in_scope.push_back(pk);
        return done();
    }

    // A rewrite or delete refused after this open's lock was given back with it: the lock is
    // taken again, as the change never happened. "00" whether or not it was (`held` tells); a
    // statement that failed answers its failure, its lock given back as a failed read's.
    FileStatus relock(const std::string& pk, const char* where)
    {
        Exchange ex(*conn);
        const int q = ex.query(taking(), {pk});
        if (!ex.run() || !ex.all_ok())
            return lock_failed(ex, q, pk, where);
        if (bool_value(ex.result(q), 0, 0))
            held.insert(pk);
        return done();
    }
};

ServerFile::ServerFile(fs::path path, FileLayout layout) : d(std::make_unique<Impl>())
{
    d->path = std::move(path);
    d->layout = std::move(layout);
    d->name = server_table_name(d->path);
}

ServerFile::~ServerFile() { d->close_all(); }

FileStatus ServerFile::open(OpenMode mode)
{
    if (d->is_open())
        return d->fail("41");
    if (const std::string fault = layout_fault(d->layout); !fault.empty())
        return d->fail("30", fault);
    if (d->layout.keys.size() > kMaxKeys)
        return d->fail("30", "more keys than a statement binds");
    d->err.clear();
    d->server.clear();
    d->options = server_options(server_setting());
    if (!d->options.status.ok())
        return d->server_fail(d->options.status,
                              d->options.status == "37" ? ServerFault::SettingHoldsPassword : ServerFault::SettingInvalid,
                              d->options.error);
    // Two installations whose names differ only past what the server keeps would share one schema.
    if (server_schema().size() > kMaxIdentifier)
        return d->server_fail("30", ServerFault::SchemaNameTooLong,
                              "the setting ZELTA_DATABASE_SCHEMA is longer than the " + std::to_string(kMaxIdentifier) +
                                  " bytes the server keeps of a name");
    d->conn_key.clear();
    for (std::size_t i = 0; i < d->options.keywords.size(); ++i)
        d->conn_key += d->options.keywords[i] + '\x1f' + d->options.values[i] + '\x1e';
    if (const FileStatus s = d->connect(); !s.ok())
        return s;
    d->schema_q = d->quote(server_schema());
    d->table_q = d->schema_q + "." + d->quote(d->name);
    d->catalog_q = d->schema_q + ".zelta_files";
    auto open_table = [&] {
        const FileStatus kept = d->keep_schema_name();
        if (!kept.ok())
            return kept;
        return mode == OpenMode::Output ? d->open_output() : d->open_existing(mode);
    };
    FileStatus s = open_table();
    if (!d->conn && s == "30") {
        // A kept connection the server had already let go: once more on a new one.
        if (s = d->connect(false); s.ok())
            s = open_table();
    }
    if (!s.ok()) {
        const std::string e = d->err;
        d->close_all();
        d->err = e;
        return d->st = s;
    }
    if (mode == OpenMode::Output)
        ++g_changes;
    d->mode = mode;
    d->state = Impl::State::Open;
    d->pos = {};
    d->drop_buffer();
    return d->done();
}

FileStatus ServerFile::close()
{
    if (!d->is_open())
        return d->fail("42");
    d->close_all();
    return d->done();
}

bool ServerFile::is_open() const { return d->is_open(); }

FileStatus ServerFile::read(std::string& record, int key_index, Lock lock)
{
    if (!d->readable())
        return d->fail("47");
    if (key_index < 0 || static_cast<std::size_t>(key_index) >= d->layout.keys.size())
        return d->fail("30", "no such key");
    if (record.size() != d->layout.record_length)
        return d->fail("44");
    if (const FileStatus s = d->ensure(); !s.ok())
        return s;
    const std::string kv = d->key_of(record, key_index);
    const bool locking = lock == Lock::Yes && d->mode == OpenMode::InputOutput;
    std::string data, pk;
    bool took = false;  // this read took the lock it holds now
    for (int attempt = 0;; ++attempt) {
        if (key_index == 0 && locking) {
            bool found = false, fresh = false;
            const FileStatus s = d->lock_and_read(kv, data, found, fresh);
            if (s == "99") {
                d->pos = Impl::Position{true, 0, kv, kv, true};
                d->drop_buffer();
                return s;
            }
            if (!s.ok())
                return s;
            if (!found) {
                if (fresh)
                    d->release(kv);
                d->pos = {};
                d->drop_buffer();
                return d->fail("23");
            }
            pk = kv;
            took = fresh;
            break;
        }
        Exchange ex(*d->conn);
        const int q = ex.query(key_index == 0 ? d->read_pk : d->read_alt[static_cast<std::size_t>(key_index)], {kv});
        if (!ex.run() || !ex.all_ok())
            return d->fail_pg(ex, "read");
        PGresult* r = ex.result(q);
        if (PQntuples(r) == 0) {
            d->pos = {};
            d->drop_buffer();
            return d->fail("23");
        }
        data = value(r, 0, 0);
        if (data.size() != d->layout.record_length)
            return d->fail("30", "stored record of the wrong length");
        pk = d->key_of(data, 0);
        if (!locking) {
            if (!bool_value(r, 0, 1)) {
                bool gone = false;
                if (attempt < 2)
                    if (const FileStatus asked = d->holder_gone(pk, false, gone); !asked.ok())
                        return asked;
                if (gone)
                    continue;
                d->pos = Impl::Position{true, key_index, kv, pk, true};
                d->drop_buffer();
                return d->fail("99");
            }
            break;
        }
        // Found by an alternate key before it was locked: read again under the lock, so that a
        // change made in between is what this holder gets and rewrites on top of.
        bool found = false, fresh = false;
        const FileStatus s = d->lock_and_read(pk, data, found, fresh);
        if (s == "99") {
            d->pos = Impl::Position{true, key_index, kv, pk, true};
            d->drop_buffer();
            return s;
        }
        if (!s.ok())
            return s;
        if (found && data.size() == d->layout.record_length && d->key_of(data, key_index) == kv) {
            took = fresh;
            break;
        }
        if (fresh)
            d->release(pk);
        if (attempt >= 2)
            return d->fail("99", "record changing under the read");
    }
    if (data.size() != d->layout.record_length) {
        if (took)
            d->release(pk);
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

FileStatus ServerFile::start(const std::string& record, int key_index, Relation rel, std::size_t key_length)
{
    if (!d->readable())
        return d->fail("47");
    if (key_index < 0 || static_cast<std::size_t>(key_index) >= d->layout.keys.size())
        return d->fail("30", "no such key");
    if (record.size() != d->layout.record_length)
        return d->fail("44");
    if (const FileStatus s = d->ensure(); !s.ok())
        return s;
    const KeyDef& kd = d->layout.keys[static_cast<std::size_t>(key_index)];
    if (key_length == 0 || key_length > kd.size())
        key_length = kd.size();
    const std::string v = d->key_of(record, key_index).substr(0, key_length);
    const bool partial = key_length < kd.size();
    const detail::StartRange range =
        detail::start_range(key_column(static_cast<std::size_t>(key_index)), key_index == 0, v, partial, rel, '$');
    if (range.none)
        return d->fail("23");
    const std::vector<std::string>& binds = range.binds;
    const std::string sql = "SELECT k0, " + key_column(static_cast<std::size_t>(key_index)) + " FROM " + d->table_q +
                            " WHERE " + range.where + range.order;
    auto it = d->starts.find(sql);
    if (it == d->starts.end())
        it = d->starts.emplace(sql, Stmt{sql, std::vector<Oid>(binds.size(), kByteaOid)}).first;
    std::vector<std::string_view> params(binds.begin(), binds.end());
    Exchange ex(*d->conn);
    const int q = ex.query(it->second, params.data(), params.size());
    d->drop_buffer();
    d->restart_batches();
    if (!ex.run() || !ex.all_ok()) {
        d->pos = {};
        return d->fail_pg(ex, "start");
    }
    PGresult* r = ex.result(q);
    if (PQntuples(r) == 0) {
        d->pos = {};
        return d->fail("23");
    }
    d->pos = Impl::Position{true, key_index, value(r, 0, 1), value(r, 0, 0), true};
    return d->done();
}

FileStatus ServerFile::read_next(std::string& record, Lock lock) { return d->read_seq(record, lock, true); }

FileStatus ServerFile::read_previous(std::string& record, Lock lock) { return d->read_seq(record, lock, false); }

FileStatus ServerFile::write(const std::string& record)
{
    if (!d->is_open() || d->mode == OpenMode::Input)
        return d->fail("48");
    if (record.size() != d->layout.record_length)
        return d->fail("44");
    if (d->state == Impl::State::ScopeUndone || d->state == Impl::State::ScopeLost)
        return d->refuse_in_undone_scope();
    if (const FileStatus s = d->ensure(); !s.ok())
        return s;
    const std::size_t nk = d->layout.keys.size();
    std::string_view params[16];
    std::string rooms[16];
    for (std::size_t k = 0; k < nk; ++k)
        params[k] = key_bytes(d->layout.keys[k], record, rooms[k]);
    params[nk] = record;
    Exchange ex(*d->conn);
    const int q = ex.query(d->insert, params, nk + 1);
    if (!ex.run() || !ex.all_ok())
        return d->fail_pg(ex, "write");
    if (std::strcmp(PQcmdTuples(ex.result(q)), "0") == 0)
        return d->fail("22");
    d->own_write();
    return d->done();
}

FileStatus ServerFile::rewrite(const std::string& record)
{
    if (const FileStatus refused = d->refuse_change(record); !refused.ok())
        return refused;
    const std::string pk = d->key_of(record, 0);
    const std::size_t nk = d->layout.keys.size();
    std::string_view params[17];
    params[0] = std::string_view(record).substr(d->layout.keys[0].offset, d->layout.keys[0].length);
    params[1] = record;
    std::string rooms[16];
    for (std::size_t k = 1; k < nk; ++k)
        params[k + 1] = key_bytes(d->layout.keys[k], record, rooms[k]);
    const bool had = d->held.count(pk) != 0;
    // Read under this holder's lock: nobody can have changed its keys since.
    const bool known = had && d->locked_pk == pk && d->locked_data.size() == d->layout.record_length;
    bool keys_kept = known;
    for (std::size_t k = 1; keys_kept && k < nk; ++k)
        keys_kept = d->key_of(d->locked_data, static_cast<int>(k)) == params[k + 1];
    Exchange ex(*d->conn);
    int qu, qc;
    const int q = d->send_change(ex, keys_kept ? d->rewrite_data : d->rewrite, params, nk + 1, d->unlock_rewritten, 2, pk, qu, qc);
    bool free = false, dup = false;
    std::int64_t n = 0;
    if (const FileStatus s = d->settle_change(ex, q, qu, qc, pk, free, dup, n, "rewrite"); !s.ok())
        return s;
    std::string old_kv;
    if (known)
        old_kv = d->key_of(d->locked_data, d->pos.key);
    d->own_rewrite(pk, record, known ? &old_kv : nullptr);
    d->locked_pk.clear();
    return d->done();
}

FileStatus ServerFile::remove(const std::string& record)
{
    if (const FileStatus refused = d->refuse_change(record); !refused.ok())
        return refused;
    const std::string pk = d->key_of(record, 0);
    Exchange ex(*d->conn);
    int qu, qc;
    const std::string_view params[1] = {pk};
    const int q = d->send_change(ex, d->del, params, 1, d->unlock_deleted, 1, pk, qu, qc);
    bool free = false, dup = false;
    std::int64_t n = 0;
    if (const FileStatus s = d->settle_change(ex, q, qu, qc, pk, free, dup, n, "delete"); !s.ok())
        return s;
    d->own_delete(pk);
    d->locked_pk.clear();
    return d->done();
}

FileStatus ServerFile::unlock()
{
    if (!d->is_open())
        return d->fail("42");
    d->locked_pk.clear();
    d->given_in_scope.clear();  // given up for good: a rollback takes none of them back
    if (d->lost())
        return d->ensure();
    if (d->held.empty())
        return d->done();
    if (const FileStatus s = d->ensure(); !s.ok())
        return s;
    Exchange ex(*d->conn);
    std::vector<std::string> keys(d->held.begin(), d->held.end());
    if (!d->scope_held())
        ex.text("SELECT pg_advisory_unlock_all()");
    else
        for (const std::string& pk : keys)
            ex.query(d->unlock_one, {pk});
    if (!ex.run() || !ex.all_ok())
        return d->fail_pg(ex, "unlock");
    d->held.clear();
    return d->done();
}

FileStatus ServerFile::status() const { return d->st; }

std::string ServerFile::last_error() const { return d->err; }

FileStatus ServerFile::unlock(const std::string& record)
{
    if (!d->is_open())
        return d->fail("42");
    if (record.size() != d->layout.record_length)
        return d->fail("44");
    const std::string pk = d->key_of(record, 0);
    std::erase(d->given_in_scope, pk);  // given up for good, as by unlock()
    if (d->locked_pk == pk)
        d->locked_pk.clear();
    if (d->lost())
        return d->ensure();
    if (!d->held.count(pk))
        return d->done();
    if (const FileStatus s = d->ensure(); !s.ok())
        return s;
    Exchange ex(*d->conn);
    ex.query(d->unlock_one, {pk});
    if (!ex.run() || !ex.all_ok())
        return d->fail_pg(ex, "unlock");
    d->held.erase(pk);
    return d->done();
}

FileStatus ServerFile::begin_transaction()
{
    if (!d->is_open())
        return d->fail("48");
    if (d->in_scope())
        return d->fail("41", "transaction already open");
    if (const FileStatus s = d->ensure(); !s.ok())
        return s;
    {
        // Waits for another holder's scope as long as any lock is waited for.
        Exchange ex(*d->conn);
        ex.query(d->scope_lock, {});
        if (!ex.run() || !ex.all_ok()) {
            const FileStatus s = d->fail_pg(ex, "begin");
            if (s == "99")
                d->err = "another scope holds the file";
            return s;
        }
    }
    // The scope's lock is held from here: a connection lost now takes it.
    d->state = Impl::State::Scope;
    d->held_before_scope = d->held;
    FileStatus s = "00";
    {
        Exchange ex(*d->conn);
        ex.text("BEGIN");
        if (!ex.run() || !ex.all_ok())
            s = d->fail_pg(ex, "begin");
    }
    if (!s.ok()) {
        const FileStatus ended = d->end_scope();
        return ended.ok() ? s : ended;
    }
    d->drop_buffer();
    return d->done();
}

// Each ends the scope once its statement has answered (the exchange is over: the end may end the
// connection too), and answers the end's failure, if any, before its own.
FileStatus ServerFile::commit()
{
    if (!d->in_scope())
        return d->fail("48", "no transaction");
    if (!d->conn)
        d->lose_connection();
    FileStatus s = "00";
    if (d->state != Impl::State::Scope) {
        s = d->refuse_in_undone_scope();
    } else {
        Exchange ex(*d->conn);
        const int q = ex.text("COMMIT");
        if (!ex.run() || !ex.ok(q))
            s = d->fail_pg(ex, "commit");  // a failed commit ends the transaction on the server
        else if (std::strcmp(PQcmdStatus(ex.result(q)), "COMMIT") != 0)  // an aborted one answers ROLLBACK
            s = d->fail("30", "the transaction was undone by the server");
    }
    if (s.ok()) {
        ++g_changes;
        // Landed: "00", whatever the end meets (a lost connection is told by the next operation
        // of an open that held locks).
        d->end_scope(true);
        return d->done();
    }
    const FileStatus ended = d->end_scope();
    return ended.ok() ? s : ended;
}

FileStatus ServerFile::rollback()
{
    if (!d->in_scope())
        return d->fail("48", "no transaction");
    if (!d->conn)
        d->lose_connection();
    if (d->state == Impl::State::ScopeLost) {
        d->end_scope();
        return d->refuse_when_lost();
    }
    FileStatus s = "00";
    if (d->state == Impl::State::Scope) {
        Exchange ex(*d->conn);
        ex.text("ROLLBACK");
        if (!ex.run() || !ex.all_ok())
            s = d->fail_pg(ex, "rollback");
    }
    const FileStatus ended = d->end_scope();
    if (!ended.ok())
        return ended;
    return s.ok() ? d->done() : s;
}

bool ServerFile::in_transaction() const { return d->in_scope(); }

// A read snapshot is a REPEATABLE READ transaction on the open's connection: the first file's
// exports its snapshot, the others' take that one, so that all read the same moment. Reads test
// each record's advisory lock as ever; nothing is written inside it.
FileStatus ServerFile::snapshot_version(std::int64_t& version)
{
    version = 0;
    return d->readable() ? d->done() : d->fail("47");
}

FileStatus ServerFile::begin_read_snapshot(std::string& moment, std::int64_t& version)
{
    version = 0;
    if (!d->is_open())
        return d->fail("47");
    if (d->mode != OpenMode::Input || d->in_scope() || d->snapshot_backend != 0)
        return d->fail("41", "a read snapshot is for a file open for input, in no transaction");
    // The moment's name is the server's own, but goes into the statement as text: only the
    // characters of its names pass.
    if (moment.find_first_not_of("0123456789ABCDEF-") != std::string::npos)
        return d->fail("30", "not a snapshot name");
    if (const FileStatus s = d->ensure(); !s.ok())
        return s;
    Exchange ex(*d->conn);
    ex.text("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    const int q = moment.empty() ? ex.text("SELECT pg_export_snapshot()")
                                 : ex.text("SET TRANSACTION SNAPSHOT '" + moment + "'");
    if (!ex.run() || !ex.all_ok())
        return d->fail_pg(ex, "read snapshot");  // outside a scope: the transaction is rolled back
    if (moment.empty())
        moment = PQgetvalue(ex.result(q), 0, 0);
    d->snapshot_backend = PQbackendPID(d->conn->pg);
    d->snapshot_undone_status = "00";
    d->drop_buffer();
    return d->done();
}

FileStatus ServerFile::end_read_snapshot()
{
    if (d->snapshot_backend == 0)
        return d->done();
    const bool same = d->conn && d->conn->ok() && PQbackendPID(d->conn->pg) == d->snapshot_backend;
    const bool held = same && PQtransactionStatus(d->conn->pg) == PQTRANS_INTRANS;
    d->snapshot_backend = 0;
    d->drop_buffer();
    const FileStatus undone_by = d->snapshot_undone_status;
    d->snapshot_undone_status = "00";
    if (!held) {
        // Undone by a failure the reader was told of (told again by its cause: the server's,
        // such as a full lock table, is never the file's), or gone with the connection.
        d->rollback_quietly();
        if (same && !undone_by.ok() && d->snapshot_undone_fault != ServerFault::None)
            return d->server_fail(undone_by, d->snapshot_undone_fault, d->snapshot_undone_why, false);
        return d->server_fail("30", same ? ServerFault::None : ServerFault::Lost,
                              "the read snapshot was lost before its end", !same);
    }
    Exchange ex(*d->conn);
    ex.text("COMMIT");
    if (!ex.run() || !ex.all_ok())
        return d->fail_pg(ex, "read snapshot");
    return d->done();
}

bool ServerFile::in_read_snapshot() const { return d->snapshot_backend != 0; }

std::unique_ptr<FileHome> server_home(fs::path path, FileLayout layout)
{
    return std::make_unique<ServerFile>(std::move(path), std::move(layout));
}

}  // namespace detail
}  // namespace zelta
