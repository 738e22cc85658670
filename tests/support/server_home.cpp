#include "server_home.h"

#include "keyed_file_server.h"
#include "zelta/folders.h"
#include "zelta/keyed_file.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zelta::testing {

std::string test_server()
{
    const char* file = std::getenv("ZELTA_TEST_DATABASE_FILE");
    if (file == nullptr || *file == '\0')
        return {};
    std::ifstream in(file);
    std::string conninfo;
    std::getline(in, conninfo);
    if (conninfo.empty()) {
        // A server test without its cluster would quietly test the SQLite files instead.
        std::fprintf(stderr, "ZELTA_TEST_DATABASE_FILE %s holds no connection string\n", file);
        std::abort();
    }
    return conninfo;
}

namespace {

std::atomic<int> g_schemas{0};

// The test process whose schema the settings name: a test program started by a test (another
// station) works in its parent's schema and leaves it to the parent.
constexpr const char* kSchemaOwner = "ZELTA_TEST_SCHEMA_OWNER";

void keep(const char* name, bool& had, std::string& value)
{
    const char* v = std::getenv(name);
    had = v != nullptr;
    value = had ? v : "";
}

void give_back(const char* name, bool had, const std::string& value)
{
    if (had)
        ::setenv(name, value.c_str(), 1);
    else
        ::unsetenv(name);
}

struct Connection {
    PGconn* c;
    explicit Connection(const std::string& conninfo) : c(PQconnectdb(conninfo.c_str())) {}
    ~Connection() { PQfinish(c); }
    bool ok() const { return PQstatus(c) == CONNECTION_OK; }
    std::string ident(const std::string& name) const
    {
        char* q = PQescapeIdentifier(c, name.data(), name.size());
        std::string s = q ? q : "";
        PQfreemem(q);
        return s;
    }
};

bool command_ok(PGresult* r)
{
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
    return ok;
}

}  // namespace

ServerSchema::ServerSchema()
{
    keep("ZELTA_DATABASE", had_database_, database_);
    keep("ZELTA_DATABASE_SCHEMA", had_schema_, schema_);
    const std::string server = test_server();
    if (server.empty()) {
        // The tests of the SQLite files never reach the server of the machine they run on.
        ::unsetenv("ZELTA_DATABASE");
        return;
    }
    name_ = "t_" + std::to_string(::getpid()) + "_" + std::to_string(g_schemas++);
    ::setenv("ZELTA_DATABASE", server.c_str(), 1);
    ::setenv("ZELTA_DATABASE_SCHEMA", name_.c_str(), 1);
    ::setenv(kSchemaOwner, std::to_string(::getpid()).c_str(), 1);
}

ServerSchema::~ServerSchema()
{
    if (!name_.empty()) {
        Connection db(test_server());
        // A station killed in a scope may still hold a table until the server notices: wait for
        // it a while, never for ever (the cluster goes at the end anyway).
        if (!db.ok() || !command_ok(PQexec(db.c, "SET lock_timeout = '10s'; SET client_min_messages = warning")) ||
            !command_ok(PQexec(db.c, ("DROP SCHEMA IF EXISTS " + db.ident(name_) + " CASCADE").c_str())))
            std::fprintf(stderr, "schema %s left on the test server: %s", name_.c_str(), PQerrorMessage(db.c));
    }
    give_back("ZELTA_DATABASE", had_database_, database_);
    give_back("ZELTA_DATABASE_SCHEMA", had_schema_, schema_);
}

namespace {
// A plain pointer: the Qt Test programs start and stop it from static objects of their own,
// whose order against this file's statics is not known.
ServerSchema* g_process_schema = nullptr;
}  // namespace

void start_server_home()
{
    const char* owner = std::getenv(kSchemaOwner);
    if (g_process_schema == nullptr && (owner == nullptr || std::to_string(::getpid()) == owner))
        g_process_schema = new ServerSchema;
}

void stop_server_home()
{
    delete g_process_schema;
    g_process_schema = nullptr;
}

namespace {

long store_in_sqlite(const fs::path& file, const std::string& primary_key, const std::string& data)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    const char* sql = primary_key.empty() ? "UPDATE records SET data = ?1 WHERE ?2 IS NULL"
                                          : "UPDATE records SET data = ?1 WHERE k0 = ?2";
    const bool done =
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        // Damage, as a failing disk makes it, passes the file's own checks.
        sqlite3_exec(db, "PRAGMA ignore_check_constraints=ON", nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_bind_blob(st, 1, data.data(), int(data.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
        (primary_key.empty() ? sqlite3_bind_null(st, 2)
                             : sqlite3_bind_blob(st, 2, primary_key.data(), int(primary_key.size()), SQLITE_TRANSIENT)) ==
            SQLITE_OK &&
        sqlite3_step(st) == SQLITE_DONE;
    const long changed = done ? sqlite3_changes(db) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return changed;
}

std::string table_of(const Connection& db, const fs::path& file)
{
    return db.ident(server_schema()) + "." + db.ident(detail::server_table_name(file));
}

long update_on_server(const Connection& db, const std::string& sql, const std::string& primary_key,
                      const std::string& data, std::string* sqlstate)
{
    const char* values[] = {data.data(), primary_key.data()};
    const int lengths[] = {int(data.size()), int(primary_key.size())};
    const int binary[] = {1, 1};
    PGresult* r = PQexecParams(db.c, sql.c_str(), primary_key.empty() ? 1 : 2, nullptr, values, lengths, binary, 0);
    const long changed = PQresultStatus(r) == PGRES_COMMAND_OK ? std::atol(PQcmdTuples(r)) : -1;
    if (const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE))
        *sqlstate = state;
    PQclear(r);
    return changed;
}

long store_on_server(const fs::path& file, const std::string& primary_key, const std::string& data)
{
    Connection db(server_setting());
    if (!db.ok())
        return -1;
    const std::string table = table_of(db, file);
    const std::string sql = "UPDATE " + table + " SET data = $1" + (primary_key.empty() ? "" : " WHERE k0 = $2");
    std::string sqlstate;
    const long changed = update_on_server(db, sql, primary_key, data, &sqlstate);
    if (sqlstate != "23514")
        return changed;
    // The table checks the records' length: bytes of another length are what someone with the
    // rights to drop that check would leave, so drop it, as they would have.
    PGresult* r = PQexec(db.c, ("SET lock_timeout = '10s'; DO $$DECLARE c text; BEGIN FOR c IN SELECT conname FROM "
                                "pg_constraint WHERE contype = 'c' AND conrelid = '" +
                                table + "'::regclass LOOP EXECUTE format('ALTER TABLE " + table +
                                " DROP CONSTRAINT %I', c); END LOOP; END$$")
                                   .c_str());
    const bool dropped = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    return dropped ? update_on_server(db, sql, primary_key, data, &sqlstate) : -1;
}

}  // namespace

bool data_on_server() { return resolve_home(folders::data_file("PARAMET.NVX"), Home::Automatic) == Home::Server; }

bool remove_file(const fs::path& file)
{
    if (resolve_home(file, Home::Automatic) != Home::Server) {
        std::error_code ec;
        return fs::remove(file, ec);
    }
    Connection db(server_setting());
    const std::string name = detail::server_table_name(file);
    const char* values[] = {name.c_str()};
    PGresult* r = PQexec(db.c, ("BEGIN; DROP TABLE " + table_of(db, file) + ";").c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    r = PQexecParams(db.c, ("DELETE FROM " + db.ident(server_schema()) + ".zelta_files WHERE name = $1").c_str(), 1,
                     nullptr, values, nullptr, nullptr, 0);
    ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    return command_ok(PQexec(db.c, ok ? "COMMIT" : "ROLLBACK")) && ok;
}

std::string server_table(const fs::path& file)
{
    Connection db(server_setting());
    return table_of(db, file);
}

std::string server_value(const std::string& sql)
{
    Connection db(server_setting());
    PGresult* r = PQexec(db.c, sql.c_str());
    std::string v;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0)
        v = PQgetvalue(r, 0, 0);
    PQclear(r);
    return v;
}

long record_locks_held(const fs::path& file)
{
    if (resolve_home(file, Home::Automatic) == Home::Server) {
        const std::string n = server_value("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objsubid = 2 "
                                           "AND granted AND classid = '" + server_table(file) + "'::regclass::oid");
        return n.empty() ? -1 : std::stol(n);
    }
    // The kernel's list of file locks: "1: OFDLCK ADVISORY WRITE -1 08:01:1234 0 0". A record's
    // byte lies below the scope's (2^62) and is locked for writing.
    struct stat sb {};
    if (::stat((file.string() + ".lck").c_str(), &sb) != 0)
        return -1;
    std::ifstream locks("/proc/locks");
    if (!locks)
        return -1;
    const std::string inode = ":" + std::to_string(sb.st_ino);
    long n = 0;
    for (std::string line; std::getline(locks, line);) {
        std::istringstream in(line);
        std::string id, kind, advisory, mode, pid, where;
        unsigned long long start = 0;
        if (!(in >> id))
            continue;
        if (id == "->")  // a waiter, not a holder
            continue;
        if (!(in >> kind >> advisory >> mode >> pid >> where >> start))
            continue;
        if (kind == "OFDLCK" && mode == "WRITE" && where.size() > inode.size() &&
            where.compare(where.size() - inode.size(), inode.size(), inode) == 0 && start < (1ULL << 62))
            ++n;
    }
    return n;
}

long store_directly(const fs::path& file, const std::string& primary_key, const std::string& data)
{
    return resolve_home(file, Home::Automatic) == Home::Server ? store_on_server(file, primary_key, data)
                                                               : store_in_sqlite(file, primary_key, data);
}

namespace {

bool exec_sqlite(const fs::path& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// One per file, so that two files can refuse at once.
std::string refusing_function(const Connection& db, const fs::path& file)
{
    std::string stem;
    for (char c : file.stem().string())
        stem += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : '_';
    return db.ident(server_schema()) + ".zelta_test_refuse_" + stem;
}

}  // namespace

WritesRefused::WritesRefused(const fs::path& file, const std::string& what) : file_(file), what_(what)
{
    const bool insert = what == "INSERT";
    const std::string when = what == "WRITE" ? "INSERT" : what;
    if (resolve_home(file, Home::Automatic) != Home::Server) {
        // The inserting trigger inserts the row itself first, with every column SQLite does not
        // compute (a kept split key's included).
        std::string columns, values;
        sqlite3* db = nullptr;
        sqlite3_stmt* st = nullptr;
        if (insert && sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_xinfo('records') WHERE hidden = 0", -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW) {
                const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                columns += (columns.empty() ? "" : ", ") + name;
                values += (values.empty() ? "NEW." : ", NEW.") + name;
            }
        sqlite3_finalize(st);
        sqlite3_close(db);
        // A write into no table fails as on a damaged file.
        const std::string body = insert            ? "INSERT INTO records(" + columns + ") VALUES (" + values + ");"
                                 : what == "WRITE" ? "INSERT INTO refused_writes VALUES (1);"
                                                   : "SELECT RAISE(ABORT, 'refused');";
        ok_ = exec_sqlite(file, "CREATE TRIGGER refuse BEFORE " + when + " ON records BEGIN " + body + " END");
        return;
    }
    Connection db(server_setting());
    const std::string table = table_of(db, file);
    // The inserting trigger inserts the row itself first, once (not from its own insert), with
    // the columns the server does not compute (a split key's is).
    std::string columns = "k0, k1, data", values = "NEW.k0, NEW.k1, NEW.data";
    if (insert && db.ok()) {
        PGresult* r = PQexec(db.c, ("SELECT string_agg(quote_ident(attname), ', ' ORDER BY attnum), "
                                    "string_agg('NEW.' || quote_ident(attname), ', ' ORDER BY attnum) FROM pg_attribute "
                                    "WHERE attrelid = '" + table + "'::regclass AND attnum > 0 AND NOT attisdropped AND "
                                    "attgenerated = ''")
                                       .c_str());
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && !PQgetisnull(r, 0, 0)) {
            columns = PQgetvalue(r, 0, 0);
            values = PQgetvalue(r, 0, 1);
        }
        PQclear(r);
    }
    const std::string body = insert ? "IF pg_trigger_depth() = 1 THEN INSERT INTO " + table + " (" + columns +
                                          ") VALUES (" + values + "); END IF; RETURN NEW;"
                                    : "RAISE EXCEPTION 'refused';";
    ok_ = db.ok() && command_ok(PQexec(db.c, ("SET lock_timeout = '10s'; CREATE FUNCTION " + refusing_function(db, file_) +
                                              "() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN " + body +
                                              " END$$; CREATE TRIGGER refuse BEFORE " + when + " ON " + table +
                                              " FOR EACH ROW EXECUTE FUNCTION " + refusing_function(db, file_) + "()")
                                                 .c_str()));
}

WritesRefused::~WritesRefused()
{
    if (resolve_home(file_, Home::Automatic) != Home::Server) {
        exec_sqlite(file_, "DROP TRIGGER IF EXISTS refuse");
        return;
    }
    Connection db(server_setting());
    command_ok(PQexec(db.c, ("SET lock_timeout = '10s'; DROP TRIGGER IF EXISTS refuse ON " + table_of(db, file_) +
                             "; DROP FUNCTION IF EXISTS " + refusing_function(db, file_) + "()")
                                .c_str()));
}

}  // namespace zelta::testing
