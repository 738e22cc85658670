// The keyed files' server home: what only the server has (its schema, its connection, its
// statuses); the behaviour both homes share is the keyed-file suite's, run against the server too.
#include "zelta/keyed_file.h"

#include "../src/keyed_file_server.h"
#include "../src/keyed_file_server_connection.h"
#include "child_process.h"
#include "fake_server.h"
#include "keyed_file_fixture.h"
#include "pauses.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace zelta;
using namespace zelta::testing::keyed;
using zelta::testing::FakeServer;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for a test, and puts back what it was.
class EnvVar {
public:
    EnvVar(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        had_ = std::getenv(name) != nullptr;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvVar()
    {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

std::string shell_quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string run(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> b{};
        std::size_t n;
        while ((n = std::fread(b.data(), 1, b.size(), p)) > 0)
            out.append(b.data(), n);
        ::pclose(p);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// `utf8` as an SQL expression of ASCII only, whatever encoding psql's client speaks.
std::string sql_text(const std::string& utf8)
{
    static const char* hex = "0123456789abcdef";
    std::string h;
    for (unsigned char c : utf8) {
        h += hex[c >> 4];
        h += hex[c & 15];
    }
    return "convert_from('\\x" + h + "'::bytea, 'UTF8')";
}

// SQL behind the layer's back, as an administrator with psql would.
std::string psql(const std::string& conninfo, const std::string& sql)
{
    return run("psql " + shell_quote(conninfo) + " -XAtq -v ON_ERROR_STOP=1 -c " + shell_quote(sql) + " 2>&1");
}

// From the build: __FILE__ may be relative to the build folder (ccache's base_dir), which is not
// the test's working folder.
const fs::path kClusterScript = ZELTA_CLUSTER_SCRIPT;

// A cluster of the test's own, for what the shared one must not go through (a restart, a stop,
// a password asked for); its files go with the object.
class PrivateCluster {
public:
    explicit PrivateCluster(const char* flags = " --fast") : why_(command("start", flags))
    {
        std::ifstream in(state_ / "conninfo");
        std::getline(in, conninfo_);
    }
    ~PrivateCluster() { command("stop", " >/dev/null"); }
    PrivateCluster(const PrivateCluster&) = delete;
    PrivateCluster& operator=(const PrivateCluster&) = delete;

    bool ok() const { return !conninfo_.empty(); }
    const std::string& why_not() const { return why_; }
    const std::string& conninfo() const { return conninfo_; }
    // tests/pg/cluster.sh's `what` on this cluster; its output, empty when all went well.
    std::string command(const char* what, const char* more = "") const
    {
        return run(shell_quote(kClusterScript.string()) + " " + what + " " + shell_quote(state_.path().string()) + more +
                   " 2>&1");
    }
    // The script's exit status for `what` on this cluster (what it prints goes to the test's output).
    int status_of(const char* what) const
    {
        const int rc = std::system((shell_quote(kClusterScript.string()) + " " + what + " " +
                                    shell_quote(state_.path().string()))
                                       .c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    fs::path data_folder() const
    {
        std::string dir;
        std::ifstream in(state_ / "pgdir");
        std::getline(in, dir);
        return fs::path(dir) / "data";
    }

private:
    TempDir state_;
    std::string why_, conninfo_;
};

// A test with the installation's files on the given server, in a schema of its own that is
// dropped at the end.
class ServerHome : public ::testing::Test {
protected:
    void SetUp() override { start("ZELTA_TEST_DATABASE_FILE"); }
    // On the cluster whose connection string the file named by `variable` holds.
    void start(const char* variable)
    {
        const char* file = std::getenv(variable);
        if (!file || !*file)
            GTEST_SKIP() << "no server given (" << variable << ")";
        std::ifstream in(file);
        std::string conninfo;
        std::getline(in, conninfo);
        if (conninfo.empty())
            GTEST_SKIP() << "no conninfo in " << file;
        start_on(conninfo);
    }
    void start_on(const std::string& conninfo)
    {
        conninfo_ = conninfo;
        schema_ = "kfs_" + std::to_string(::getpid());
        db_ = std::make_unique<EnvVar>("ZELTA_DATABASE", conninfo_);
        schema_env_ = std::make_unique<EnvVar>("ZELTA_DATABASE_SCHEMA", schema_);
    }
    void TearDown() override
    {
        if (!schema_.empty())
            psql(conninfo_, "DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
        schema_env_.reset();
        db_.reset();
    }
    std::string sql(const std::string& s) const { return psql(conninfo_, s); }

    // A file of records pk 10, 20, ... 10*n, alternate key pk/10 % 3.
    void fill(const fs::path& p, int n)
    {
        KeyedFile f(p, layout());
        ASSERT_EQ(f.open(OpenMode::Output), "00") << f.last_error();
        ASSERT_EQ(f.home(), Home::Server);
        TransactionScope scope(f);
        for (int i = 1; i <= n; ++i)
            ASSERT_EQ(f.write(rec(10 * i, i % 3)), "00") << f.last_error();
        ASSERT_EQ(scope.commit(), "00");
    }

    // Ends the server sessions that hold advisory locks on table `name`, as a lost network does.
    void cut_holders(const std::string& name)
    {
        sql("SELECT pg_terminate_backend(l.pid) FROM pg_locks l WHERE l.locktype = 'advisory' AND l.classid::bigint = ('" +
            schema_ + "." + name + "'::regclass::oid::bigint & 4294967295) AND l.pid <> pg_backend_pid()");
    }

    std::string conninfo_, schema_;
    TempDir dir_;

private:
    std::unique_ptr<EnvVar> db_, schema_env_;
};

}  // namespace

TEST(KeyedFileServer, SqlStatesBecomeStatuses)
{
    struct Case {
        const char* sqlstate;
        bool opening;
        const char* status;
    } cases[] = {
        {"42P01", true, "35"},  {"3F000", true, "35"},  {"42P01", false, "30"}, {"42501", false, "37"},
        {"25006", false, "37"}, {"53100", false, "34"}, {"55P03", false, "99"}, {"40P01", false, "99"},
        {"40001", false, "99"}, {"23505", false, "22"}, {"08006", false, "30"}, {"08000", true, "30"},
        {"57P01", false, "30"}, {"57P02", false, "30"}, {"57P03", true, "30"},  {"", false, "30"},
        {"", true, "30"},       {"XX000", false, "30"}, {"P0001", false, "30"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(status_from_sqlstate(c.sqlstate, c.opening).str(), c.status) << c.sqlstate << " opening " << c.opening;
}

TEST(KeyedFileServer, TableNamesAreTheFileStemsSanitised)
{
    struct Case {
        const char* path;
        const char* table;
    } cases[] = {
        {"/d/NorvexTecnologias/ZELTA/Arquivos/PARAMET.NVX", "paramet"},
        {"RECIBOS.NVX", "recibos"},
        {"/x/Func-2024 Ana.nvx", "func_2024_ana"},
        {"/x/A.B.NVX", "a_b"},
        {"/x/\xc3\x87\x41IXA.NVX", "__aixa"},  // not ASCII: one '_' per byte
        {"/x/x\";DROP TABLE t;--.NVX", "x__drop_table_t___"},
        {"/x/SEMPONTO", "semponto"},
        {"/x/.NVX", "_nvx"},
        {"/x/ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ.NVX",
         "abcdefghijabcdefghijabcdefghijabcdefghijabcdefghij"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detail::server_table_name(c.path), c.table) << c.path;
}

TEST(KeyedFileServer, APasswordInTheSettingIsRefusedAndNeverRepeated)
{
    struct Case {
        const char* setting;
        const char* status;
    } cases[] = {
        {"host=db.example port=5432 user=zelta password=segredo1", "37"},
        {"postgresql://zelta:segredo1@db.example/zelta", "37"},
        {"host=127.0.0.1 dbname=zelta password='segredo1'", "37"},
        {"host=127.0.0.1 dbname=zelta passwrd=segredo1", "30"},  // not a connection string at all
        {"host=127.0.0.1 dbname='segredo1", "30"},
    };
    TempDir t;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        const detail::ServerOptions o = detail::server_options(c.setting);
        EXPECT_EQ(o.status.str(), c.status);
        EXPECT_EQ(o.error.find("segredo1"), std::string::npos) << o.error;
        EXPECT_TRUE(o.keywords.empty());
        // The same at open, before any server is asked.
        EnvVar db("ZELTA_DATABASE", c.setting);
        KeyedFile f(t / "PARAMET.NVX", layout());
        ASSERT_EQ(f.home(), Home::Server);
        EXPECT_EQ(f.open(OpenMode::Input).str(), c.status);
        EXPECT_FALSE(f.is_open());
        EXPECT_EQ(f.last_error().find("segredo1"), std::string::npos) << f.last_error();
        EXPECT_FALSE(f.last_error().empty());
    }
}

// A server that cannot be used is told apart from a damaged file: the status stays the file's,
// the failure names the server's fault, and its detail goes to standard error without the
// setting's secret. Nothing is opened.
TEST(KeyedFileServer, ServerFailuresAreToldApartFromDamagedFiles)
{
    TempDir t;
    // A socket folder where no server listens.
    const std::string nowhere = "host=" + t.path().string() + " port=5432 dbname=zelta user=zelta";
    std::string accented;
    for (int i = 0; i < 32; ++i)
        accented += "\xc3\xa7";  // 32 characters, 64 bytes
    struct Case {
        std::string setting, schema;
        const char* status;
        ServerFault fault;
    } cases[] = {
        {"host=127.0.0.1 dbname=zelta password=segredo1", "zelta", "37", ServerFault::SettingHoldsPassword},
        {"host=127.0.0.1 dbname='segredo1", "zelta", "30", ServerFault::SettingInvalid},
        {nowhere, "zelta", "30", ServerFault::Unreachable},
        {nowhere, std::string(64, 's'), "30", ServerFault::SchemaNameTooLong},
        {nowhere, accented, "30", ServerFault::SchemaNameTooLong},
        {nowhere, std::string(63, 's'), "30", ServerFault::Unreachable},  // the longest name the server keeps
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting + " / " + c.schema);
        EnvVar db("ZELTA_DATABASE", c.setting), schema("ZELTA_DATABASE_SCHEMA", c.schema);
        KeyedFile f(t / "PARAMET.NVX", layout());
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(f.open(OpenMode::Input).str(), c.status);
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(f.is_open());
        const ServerFailure failure = server_failure("PARAMET");
        EXPECT_EQ(failure.fault, c.fault);
        EXPECT_EQ(failure.status.str(), c.status);
        EXPECT_EQ(server_failure("PARAMET.NVX").fault, c.fault);
        EXPECT_EQ(server_failure("RECIBOS").fault, ServerFault::None);
        if (c.fault == ServerFault::Unreachable)
            EXPECT_EQ(failure.server, t.path().string() + ":5432");
        EXPECT_NE(told.find("PARAMET.NVX"), std::string::npos) << told;
        EXPECT_EQ(told.find("segredo1"), std::string::npos) << told;
    }
    // A file of that name damaged on this machine is the file's own fault.
    std::ofstream(t / "PARAMET.NVX") << std::string(4096, 'x');
    KeyedFile local(t / "PARAMET.NVX", layout(), Home::Local);
    EXPECT_EQ(local.open(OpenMode::Input), "30");
    EXPECT_EQ(server_failure("PARAMET").fault, ServerFault::None);
}

TEST(KeyedFileServer, AServerElsewhereHasItsCertificateChecked)
{
    struct Case {
        const char* setting;
        const char* sslmode;  // "" when the setting's own (or none) stands
    } cases[] = {
        {"host=db.example dbname=zelta", "verify-full"},
        {"host=10.0.0.5 dbname=zelta", "verify-full"},
        {"postgresql://zelta@db.example/zelta", "verify-full"},
        {"host=localhost,db.example dbname=zelta", "verify-full"},
        {"host=db.example hostaddr=10.0.0.5", "verify-full"},
        {"host=db.example sslmode=require", ""},
        {"host=127.0.0.1 port=5432", ""},
        {"host=localhost", ""},
        {"host=::1", ""},
        {"host=/var/run/postgresql", ""},
        {"host=db.example hostaddr=127.0.0.1", ""},
    };
    EnvVar no_host("PGHOST", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        const detail::ServerOptions o = detail::server_options(c.setting);
        ASSERT_EQ(o.status.str(), "00") << o.error;
        std::string mode, own;
        for (std::size_t i = 0; i < o.keywords.size(); ++i)
            if (o.keywords[i] == "sslmode")
                (mode.empty() ? mode : own) = o.values[i];
        if (*c.sslmode)
            EXPECT_EQ(mode, c.sslmode);
        else
            EXPECT_NE(mode, "verify-full");
        EXPECT_TRUE(own.empty()) << "two sslmodes";
    }
}

// A server that vanishes (its machine off, the network cut) is found out within half a minute,
// idle or in the middle of a request; the setting's own network options stand.
TEST(KeyedFileServer, AVanishedServerIsFoundOutSoon)
{
    struct Case {
        const char* setting;
        const char* idle;
        const char* user_timeout;
    } cases[] = {
        {"host=127.0.0.1 port=5432", "10", "30000"},
        {"host=127.0.0.1 keepalives_idle=60", "60", "30000"},
        {"host=127.0.0.1 tcp_user_timeout=5000", "10", "5000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        const detail::ServerOptions o = detail::server_options(c.setting);
        ASSERT_EQ(o.status.str(), "00") << o.error;
        std::vector<std::string> idle, user_timeout;
        for (std::size_t i = 0; i < o.keywords.size(); ++i) {
            if (o.keywords[i] == "keepalives_idle")
                idle.push_back(o.values[i]);
            if (o.keywords[i] == "tcp_user_timeout")
                user_timeout.push_back(o.values[i]);
        }
        EXPECT_EQ(idle, std::vector<std::string>{c.idle});
        EXPECT_EQ(user_timeout, std::vector<std::string>{c.user_timeout});
    }
}

TEST_F(ServerHome, TheSchemaIsTheDocumentedOne)
{
    const fs::path p = dir_ / "PARAMET.NVX";
    fill(p, 3);
    {
        KeyedFile u(dir_ / "Únicos.NVX", FileLayout{20, {KeyDef{0, 5}, KeyDef{5, 3, false}, KeyDef{8, 2, true}}});
        ASSERT_EQ(u.open(OpenMode::Output), "00") << u.last_error();
    }
    EXPECT_EQ(sql("SELECT name || ' ' || record_length || ' ' || keys FROM " + schema_ + ".zelta_files ORDER BY name"),
              "__nicos 20 0:5:u,5:3:u,8:2:d\nparamet 20 0:5:u,5:3:d");
    EXPECT_EQ(sql("SELECT string_agg(column_name || ' ' || data_type || ' ' || is_nullable, ', ' ORDER BY ordinal_position) "
                  "FROM information_schema.columns WHERE table_schema = '" + schema_ + "' AND table_name = 'paramet'"),
              "k0 bytea NO, k1 bytea NO, data bytea NO");
    EXPECT_EQ(sql("SELECT string_agg(indexdef, E'\\n' ORDER BY indexname) FROM pg_indexes WHERE schemaname = '" + schema_ +
                  "' AND tablename IN ('paramet', '__nicos')"),
              "CREATE UNIQUE INDEX __nicos_k1 ON " + schema_ + ".__nicos USING btree (k1)\n"
              "CREATE INDEX __nicos_k2 ON " + schema_ + ".__nicos USING btree (k2, k0)\n"
              "CREATE UNIQUE INDEX __nicos_pkey ON " + schema_ + ".__nicos USING btree (k0)\n"
              "CREATE INDEX paramet_k1 ON " + schema_ + ".paramet USING btree (k1, k0)\n"
              "CREATE UNIQUE INDEX paramet_pkey ON " + schema_ + ".paramet USING btree (k0)");
    // Records whole, keys as their own bytes, readable with psql.
    EXPECT_EQ(sql("SELECT encode(k0, 'escape') || '|' || encode(k1, 'escape') || '|' || encode(data, 'escape') FROM " +
                  schema_ + ".paramet WHERE k0 = '00020'"),
              "00020|002|" + rec(20, 2));
    // A record of another length never lands, whoever writes it.
    EXPECT_NE(sql("INSERT INTO " + schema_ + ".paramet VALUES ('00099', '001', '0009900')").find("violates check"),
              std::string::npos);
}

// The installation's schema is named by the program's own bytes, whatever client encoding the
// environment, the setting or the role's defaults would give the connection (under LATIN1 the
// server would take each byte of "ç" for a character, and cut the grown name at 63 bytes): two
// names alike but for their last letter are two schemas, each kept whole.
TEST_F(ServerHome, TwoSchemaNamesStayTwoWhateverTheClientEncoding)
{
    std::string stem;
    for (int i = 0; i < 30; ++i)
        stem += "\xc3\xa7";
    const std::string names[2] = {stem + "abc", stem + "abd"};  // 63 bytes each
    const std::string role = schema_ + "_latin1";
    auto drop_schemas = [&] {
        for (const std::string& n : names)
            sql("SET client_min_messages = warning; DO $$ BEGIN EXECUTE format('DROP SCHEMA IF EXISTS %I CASCADE', " +
                sql_text(n) + "); END $$");
    };
    ASSERT_EQ(sql("CREATE ROLE " + role + " LOGIN; GRANT CREATE ON DATABASE " + sql("SELECT current_database()") + " TO " +
                  role + "; ALTER ROLE " + role + " SET client_encoding = 'LATIN1'"),
              "");
    struct Drop {
        std::function<void()> schemas;
        std::string conninfo, role;
        ~Drop()
        {
            schemas();
            psql(conninfo, "DROP OWNED BY " + role + "; DROP ROLE " + role);
        }
    } drop{drop_schemas, conninfo_, role};
    drop_schemas();

    struct Way {
        const char* what;
        std::string setting;
        const char* environment;  // PGCLIENTENCODING, when set
    } ways[] = {
        // A setting of its own: no connection kept from the tests before is taken up again.
        {"the environment", conninfo_ + " application_name=latin1", "LATIN1"},
        {"options in the setting", conninfo_ + " options='-c client_encoding=LATIN1'", nullptr},
        {"client_encoding in the setting", conninfo_ + " client_encoding=LATIN1", nullptr},
        {"the role's default", conninfo_ + " user=" + role, nullptr},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.what);
        {
            EnvVar db("ZELTA_DATABASE", w.setting);
            std::unique_ptr<EnvVar> encoding;
            if (w.environment)
                encoding = std::make_unique<EnvVar>("PGCLIENTENCODING", w.environment);
            for (int i = 0; i < 2; ++i) {
                EnvVar schema("ZELTA_DATABASE_SCHEMA", names[i]);
                KeyedFile f(dir_ / "PARAMET.NVX", layout());
                ASSERT_EQ(f.open(OpenMode::Output), "00") << f.last_error();
                ASSERT_EQ(f.write(rec(10 + i, i)), "00") << f.last_error();
            }
            // Each installation reads its own record, and only it.
            for (int i = 0; i < 2; ++i) {
                EnvVar schema("ZELTA_DATABASE_SCHEMA", names[i]);
                KeyedFile f(dir_ / "PARAMET.NVX", layout());
                ASSERT_EQ(f.open(OpenMode::Input), "00") << f.last_error();
                std::string r = rec(0, 0);
                ASSERT_EQ(f.start(r, 0, Relation::GreaterOrEqual), "00");
                ASSERT_EQ(f.read_next(r), "00");
                EXPECT_EQ(r, rec(10 + i, i));
                EXPECT_EQ(f.read_next(r), "10");
            }
        }
        EXPECT_EQ(sql("SELECT count(*) FROM pg_namespace WHERE convert_to(nspname::text, 'UTF8') IN (convert_to(" +
                      sql_text(names[0]) + ", 'UTF8'), convert_to(" + sql_text(names[1]) + ", 'UTF8'))"),
                  "2");
        drop_schemas();
    }
}

// A name the server would not keep whole is refused before anything is written, naming the
// setting: one it would cut in its own encoding (a character of 3 bytes here is 4 in EUC_TW),
// one it cannot take at all (characters its encoding lacks, bytes that are no UTF-8).
TEST_F(ServerHome, ASchemaNameTheServerWouldNotKeepWholeIsRefused)
{
    const std::string db = schema_ + "_euc_tw";
    ASSERT_EQ(sql("CREATE DATABASE " + db + " ENCODING 'EUC_TW' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0"), "");
    struct Drop {
        std::string conninfo, db;
        ~Drop() { psql(conninfo, "DROP DATABASE IF EXISTS " + db + " WITH (FORCE)"); }
    } drop{conninfo_, db};
    const std::string euc = conninfo_ + " dbname=" + db;
    auto times = [](int n, const char* s) {
        std::string t;
        for (int i = 0; i < n; ++i)
            t += s;
        return t;
    };
    const char* wide = "\xe4\xb8\x84";  // U+4E04
    struct Case {
        const char* what;
        std::string setting, schema;
        const char* status;
        ServerFault fault;
    } cases[] = {
        {"cut in the server's encoding", euc, times(21, wide), "30", ServerFault::SchemaNameTooLong},
        {"kept whole in the server's encoding", euc, times(15, wide), "00", ServerFault::None},
        {"characters the server's encoding lacks", euc, times(30, "\xc3\xa7") + "abc", "30",
         ServerFault::SchemaNameUnencodable},
        {"no UTF-8", conninfo_, schema_ + "\xff", "30", ServerFault::SchemaNameUnencodable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnvVar setting("ZELTA_DATABASE", c.setting), schema("ZELTA_DATABASE_SCHEMA", c.schema);
        KeyedFile f(dir_ / "PARAMET.NVX", layout());
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(f.open(OpenMode::Output).str(), c.status) << f.last_error();
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(server_failure("PARAMET").fault, c.fault);
        if (c.fault != ServerFault::None) {
            EXPECT_FALSE(f.is_open());
            EXPECT_NE(told.find("PARAMET.NVX (127.0.0.1:" + sql("SHOW port") + "): the setting ZELTA_DATABASE_SCHEMA"),
                      std::string::npos)
                << told;
        }
    }
    // Nothing was made but the schema of the name kept whole.
    EXPECT_EQ(psql(euc, "SELECT string_agg(encode(convert_to(nspname::text, 'UTF8'), 'hex'), ',') FROM pg_namespace "
                        "WHERE nspname NOT LIKE 'pg\\_%' AND nspname NOT IN ('public', 'information_schema')"),
              psql(euc, "SELECT encode(convert_to(" + sql_text(times(15, wide)) + ", 'UTF8'), 'hex')"));
}

TEST_F(ServerHome, OpeningChecksTheTableAndChangesNothingItDoesNotOwn)
{
    // Nothing there: "35" and nothing created, the schema included.
    for (OpenMode m : {OpenMode::Input, OpenMode::InputOutput}) {
        KeyedFile f(dir_ / "NADA.NVX", layout());
        EXPECT_EQ(f.open(m), "35") << f.last_error();
    }
    EXPECT_EQ(sql("SELECT count(*) FROM pg_namespace WHERE nspname = '" + schema_ + "'"), "0");

    fill(dir_ / "F.NVX", 3);
    for (OpenMode m : {OpenMode::Input, OpenMode::InputOutput}) {
        KeyedFile f(dir_ / "NADA.NVX", layout());
        EXPECT_EQ(f.open(m), "35") << f.last_error();
    }
    // A table nobody registered, and ours opened with another layout: "39", untouched.
    sql("CREATE TABLE " + schema_ + ".outro (k0 bytea PRIMARY KEY, data bytea); INSERT INTO " + schema_ +
        ".outro VALUES ('a', 'b')");
    struct Case {
        const char* name;
        FileLayout layout;
    } cases[] = {
        {"OUTRO.NVX", layout()},
        {"F.NVX", FileLayout{30, {KeyDef{0, 5}, KeyDef{5, 3, true}}}},
        {"F.NVX", FileLayout{20, {KeyDef{0, 5}, KeyDef{5, 3, false}}}},
        {"F.NVX", FileLayout{20, {KeyDef{0, 5}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (OpenMode m : {OpenMode::Input, OpenMode::InputOutput}) {
            KeyedFile f(dir_ / c.name, c.layout);
            EXPECT_EQ(f.open(m), "39") << f.last_error();
            EXPECT_FALSE(f.is_open());
        }
    }
    EXPECT_EQ(sql("SELECT count(*) FROM " + schema_ + ".outro"), "1");
    EXPECT_EQ(sql("SELECT count(*) FROM " + schema_ + ".f"), "3");
    // Output makes each what it is asked to be: emptied in place, or made anew in the new layout.
    const FileLayout wide{30, {KeyDef{0, 5}}};
    for (const char* name : {"F.NVX", "OUTRO.NVX"}) {
        KeyedFile f(dir_ / name, wide);
        ASSERT_EQ(f.open(OpenMode::Output), "00") << f.last_error();
        ASSERT_EQ(f.write(std::string(30, '7')), "00");
        f.close();
        ASSERT_EQ(f.open(OpenMode::Input), "00") << f.last_error();
        std::string r(30, '7');
        EXPECT_EQ(f.read(r), "00");
    }
    KeyedFile again(dir_ / "F.NVX", wide);
    ASSERT_EQ(again.open(OpenMode::Output), "00");
    again.close();
    ASSERT_EQ(again.open(OpenMode::Input), "00");
    EXPECT_EQ(again.start(std::string(30, '0'), 0, Relation::GreaterOrEqual), "23");  // emptied
}

TEST_F(ServerHome, TwoStationsOverTcpAndAStationKilledHoldingALock)
{
    fill(dir_ / "F.NVX", 3);
    Child child({"lock", (dir_ / "F.NVX").string(), "20"});
    ASSERT_EQ(child.line(), "00");
    ASSERT_EQ(child.line(), "locked 00");
    KeyedFile f(dir_ / "F.NVX", layout());
    ASSERT_EQ(f.open(OpenMode::InputOutput), "00");
    std::string r = rec(20, 0);
    EXPECT_EQ(f.read(r, 0, Lock::Yes), "99");
    EXPECT_EQ(f.read(r), "99");
    EXPECT_EQ(f.rewrite(rec(20, 2, 'm')), "99");
    EXPECT_EQ(f.remove(rec(20, 0)), "99");
    r = rec(0, 2);
    EXPECT_EQ(f.read(r, 1, Lock::Yes), "99");  // found by its alternate key, still refused
    // The holder's rewrite lands and lets go only once it has.
    child.send("rewrite");
    ASSERT_EQ(child.line(), "rewritten 00");
    r = rec(20, 0);
    ASSERT_EQ(f.read(r, 0, Lock::Yes), "00");
    EXPECT_EQ(r, rec(20, 2));
    // Now this station holds it, and the killed one's next lock is gone with it.
    Child other({"lock", (dir_ / "F.NVX").string(), "30"});
    ASSERT_EQ(other.line(), "00");
    ASSERT_EQ(other.line(), "locked 00");
    r = rec(30, 0);
    EXPECT_EQ(f.read(r, 0, Lock::Yes), "99");
    other.kill9();
    EXPECT_EQ(f.read(r, 0, Lock::Yes), "00");
    EXPECT_EQ(f.rewrite(rec(30, 0, 'k')), "00");
    EXPECT_EQ(f.read(r), "00");
    EXPECT_EQ(r, rec(30, 0, 'k'));
}

TEST_F(ServerHome, AScopeKilledHalfWayLandsNothing)
{
    const fs::path p = dir_ / "F.NVX";
    {
        KeyedFile f(p, layout());
        ASSERT_EQ(f.open(OpenMode::Output), "00");
        ASSERT_EQ(f.write(rec(1, 0, 'o')), "00");
    }
    {
        Child child({"tx", p.string(), "300"});
        ASSERT_EQ(child.line(), "inside");
        KeyedFile f(p, layout());
        ASSERT_EQ(f.open(OpenMode::InputOutput), "00");
        std::string r = rec(1001, 0);
        EXPECT_EQ(f.read(r), "23");  // not yet landed for the others
        r = rec(1, 0);
        EXPECT_EQ(f.read(r, 0, Lock::Yes), "99");  // the scope keeps lockers out
        child.kill9();
    }
    EXPECT_EQ(sql("SELECT count(*) FROM " + schema_ + ".f"), "1");
    KeyedFile f(p, layout());
    ASSERT_EQ(f.open(OpenMode::InputOutput), "00");
    std::string r = rec(1, 0);
    ASSERT_EQ(f.read(r, 0, Lock::Yes), "00");
    EXPECT_EQ(r, rec(1, 0, 'o'));
    EXPECT_EQ(f.rewrite(rec(1, 0, 'n')), "00");
    EXPECT_EQ(f.write(rec(1001, 0)), "00");  // the killed scope's records were never there
}

// A change the server refuses with an error of its own, outside a scope: "30", nothing changed,
// the lock still held, and the station goes on.
TEST_F(ServerHome, AFailedChangeOutsideAScopeLeavesTheStationWorking)
{
    fill(dir_ / "F.NVX", 3);
    sql("CREATE FUNCTION " + schema_ + ".refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "IF OLD.k0 = '00020' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$; "
        "CREATE TRIGGER refuse BEFORE UPDATE OR DELETE ON " + schema_ + ".f FOR EACH ROW EXECUTE FUNCTION " + schema_ +
        ".refuse()");
    KeyedFile a(dir_ / "F.NVX", layout()), b(dir_ / "F.NVX", layout());
    ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(b.open(OpenMode::InputOutput), "00");
    for (bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "held" : "not held");
        std::string r = rec(20, 0);
        ASSERT_EQ(a.read(r, 0, locked ? Lock::Yes : Lock::No), "00");
        EXPECT_EQ(a.rewrite(rec(20, 2, 'a')), "30");
        EXPECT_EQ(a.remove(rec(20, 0)), "30");
        std::string rb = rec(20, 0);
        EXPECT_EQ(b.read(rb, 0, Lock::Yes), locked ? "99" : "00");  // the failed change let nothing go
        EXPECT_EQ(b.unlock(), "00");
        r = rec(10, 0);
        ASSERT_EQ(a.read(r, 0, Lock::Yes), "00");
        EXPECT_EQ(a.rewrite(rec(10, 1, 'a')), "00");
        EXPECT_EQ(a.unlock(), "00");
    }
    EXPECT_EQ(sql("SELECT string_agg(encode(data, 'escape'), ',' ORDER BY k0) FROM " + schema_ + ".f"),
              rec(10, 1, 'a') + "," + rec(20, 2) + "," + rec(30, 0));
}

// A station waiting to begin its scope stands in nobody's way but its own: the running scope
// goes on locking its records and ends, and then the waiting one begins.
TEST_F(ServerHome, AScopeGoesOnWhileAnotherWaitsToBegin)
{
    fill(dir_ / "F.NVX", 3);
    KeyedFile a(dir_ / "F.NVX", layout());
    ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(a.begin_transaction(), "00");
    Child waiting({"tx", (dir_ / "F.NVX").string(), "2"});
    std::string waits;
    for (int i = 0; i < 100 && waits != "1"; ++i)
        waits = sql("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted AND objsubid = 1 AND "
                    "objid = '" + schema_ + ".f'::regclass::oid");
    ASSERT_EQ(waits, "1") << "the other station never waited for the scope";
    for (int pk : {10, 20}) {
        std::string r = rec(pk, 0);
        ASSERT_EQ(a.read(r, 0, Lock::Yes), "00");
        r[19] = 'a';
        ASSERT_EQ(a.rewrite(r), "00");
    }
    ASSERT_EQ(a.commit(), "00");
    EXPECT_EQ(waiting.line(), "inside");
}

// A unique alternate key refused inside a scope is a status, not an error that would undo the
// scope's earlier changes; an error the layer did not foresee undoes the scope whole.
TEST_F(ServerHome, AScopeKeepsItsWorkAcrossRefusalsAndLosesItWholeOnAnError)
{
    const fs::path p = dir_ / "U.NVX";
    const FileLayout unique{20, {KeyDef{0, 5}, KeyDef{5, 3, false}}};
    KeyedFile f(p, unique);
    ASSERT_EQ(f.open(OpenMode::Output), "00");
    ASSERT_EQ(f.write(rec(1, 7)), "00");
    ASSERT_EQ(f.close(), "00");
    ASSERT_EQ(f.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(f.begin_transaction(), "00");
    ASSERT_EQ(f.write(rec(2, 8)), "00");
    EXPECT_EQ(f.write(rec(3, 7)), "22");
    EXPECT_EQ(f.write(rec(1, 9)), "22");
    EXPECT_EQ(f.rewrite(rec(2, 7, 'd')), "22");
    EXPECT_EQ(f.rewrite(rec(4, 5)), "23");
    EXPECT_EQ(f.remove(rec(4, 0)), "23");
    ASSERT_EQ(f.write(rec(5, 5)), "00");
    ASSERT_EQ(f.commit(), "00");
    EXPECT_EQ(sql("SELECT string_agg(encode(k0, 'escape') || encode(k1, 'escape'), ',' ORDER BY k0) FROM " + schema_ + ".u"),
              "00001007,00002008,00005005");

    // The server refuses record 66666 with an error of its own.
    sql("CREATE FUNCTION " + schema_ + ".refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "IF NEW.k0 = '66666' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$; "
        "CREATE TRIGGER refuse BEFORE INSERT ON " + schema_ + ".u FOR EACH ROW EXECUTE FUNCTION " + schema_ + ".refuse()");
    ASSERT_EQ(f.begin_transaction(), "00");
    ASSERT_EQ(f.write(rec(6, 6)), "00");
    ASSERT_EQ(f.remove(rec(1, 0)), "00");
    EXPECT_EQ(f.write(rec(66666, 1)), "30");
    EXPECT_EQ(f.write(rec(7, 1)), "30");  // nothing after it lands on its own
    EXPECT_EQ(f.rewrite(rec(2, 2)), "30");
    std::string r = rec(1, 0);
    EXPECT_EQ(f.read(r), "00");  // reads go on, and see the file as it was
    EXPECT_TRUE(f.in_transaction());
    EXPECT_EQ(f.commit(), "30");
    EXPECT_FALSE(f.in_transaction());
    EXPECT_EQ(sql("SELECT string_agg(encode(k0, 'escape'), ',' ORDER BY k0) FROM " + schema_ + ".u"),
              "00001,00002,00005");
    // And the file takes a new scope.
    ASSERT_EQ(f.begin_transaction(), "00");
    EXPECT_EQ(f.write(rec(8, 1)), "00");
    EXPECT_EQ(f.commit(), "00");
}

// A refused rewrite or delete changes nothing, the holder's lock included, in a scope or not.
TEST_F(ServerHome, ARefusedChangeKeepsTheHoldersLock)
{
    const FileLayout unique{20, {KeyDef{0, 5}, KeyDef{5, 3, false}}};
    {
        KeyedFile f(dir_ / "U.NVX", unique);
        ASSERT_EQ(f.open(OpenMode::Output), "00");
        ASSERT_EQ(f.write(rec(1, 7)), "00");
        ASSERT_EQ(f.write(rec(2, 8)), "00");
    }
    for (bool scope : {false, true}) {
        SCOPED_TRACE(scope ? "in a scope" : "outside a scope");
        KeyedFile a(dir_ / "U.NVX", unique), b(dir_ / "U.NVX", unique);
        ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
        ASSERT_EQ(b.open(OpenMode::InputOutput), "00");
        if (scope) {
            ASSERT_EQ(a.begin_transaction(), "00");
        }
        std::string r = rec(2, 0);
        ASSERT_EQ(a.read(r, 0, Lock::Yes), "00");
        EXPECT_EQ(a.rewrite(rec(2, 7, 'd')), "22");  // 7 is record 1's
        if (!scope) {
            std::string rb = rec(2, 0);
            EXPECT_EQ(b.read(rb, 0, Lock::Yes), "99");
            EXPECT_EQ(b.remove(rec(2, 0)), "99");
        }
        EXPECT_EQ(a.rewrite(rec(2, 9, 'a')), "00");
        if (scope) {
            ASSERT_EQ(a.commit(), "00");
        }
        std::string rb = rec(2, 0);
        ASSERT_EQ(b.read(rb, 0, Lock::Yes), "00");
        EXPECT_EQ(rb, rec(2, 9, 'a'));
        ASSERT_EQ(b.rewrite(rec(2, 8)), "00");
    }
}

// A read with lock whose read fails after its lock was taken (the table taken away by an
// administrator in between) gives the lock back, as on this machine's files.
TEST_F(ServerHome, ALockedReadThatFailsGivesItsLockBack)
{
    fill(dir_ / "F.NVX", 3);
    const std::string table = schema_ + ".f";
    const std::string oid = sql("SELECT '" + table + "'::regclass::oid");
    const std::string held = "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objsubid = 2 AND "
                             "classid::bigint = (" + oid + "::bigint & 4294967295)";
    KeyedFile a(dir_ / "F.NVX", layout());
    ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
    std::string r = rec(10, 0);
    ASSERT_EQ(a.read(r, 0, Lock::Yes), "00");
    ASSERT_EQ(sql(held), "1");
    ASSERT_EQ(a.unlock(), "00");
    ASSERT_EQ(sql("ALTER TABLE " + table + " RENAME TO f_away"), "");
    r = rec(20, 0);
    EXPECT_EQ(a.read(r, 0, Lock::Yes), "30");
    EXPECT_EQ(sql(held), "0");
    ASSERT_EQ(sql("ALTER TABLE " + schema_ + ".f_away RENAME TO f"), "");
    // The open goes on: the failure was the table's, not the connection's.
    r = rec(20, 0);
    EXPECT_EQ(a.read(r, 0, Lock::Yes), "00");
    EXPECT_EQ(sql(held), "1");
}

TEST_F(ServerHome, ALockedReadIsCurrentAndTheReadAheadAgesOut)
{
    fill(dir_ / "F.NVX", 6);
    auto change = [&](int pk, char fill) {
        char key[8];
        std::snprintf(key, sizeof key, "%05d", pk);
        sql("UPDATE " + schema_ + ".f SET data = '" + rec(pk, pk / 10 % 3, fill) + "'::bytea WHERE k0 = '" + key + "'");
    };
    struct Case {
        std::chrono::nanoseconds window;
        Lock lock;
        char seen;  // what read next returns of the record changed behind its back
    } cases[] = {
        {std::chrono::hours(1), Lock::No, 'x'},         // served from the read-ahead: allowed
        {std::chrono::hours(1), Lock::Yes, 'C'},        // about to be rewritten: read as it stands
        {std::chrono::nanoseconds(0), Lock::No, 'C'},  // the window has passed
    };
    for (const auto& c : cases) {
        set_read_ahead_window(c.window);
        KeyedFile a(dir_ / "F.NVX", layout());
        ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
        ASSERT_EQ(a.start(rec(0, 0), 0, Relation::GreaterOrEqual), "00");
        std::string r(20, ' ');
        ASSERT_EQ(a.read_next(r), "00");  // 10, with the next ones read ahead
        change(20, 'C');
        ASSERT_EQ(a.read_next(r, c.lock), "00");
        EXPECT_EQ(r, rec(20, 2, c.seen));
        change(20, 'x');
    }
    set_read_ahead_window(std::chrono::milliseconds(10));
}

// The server restarted under a running station: an open that held nothing goes on with a new
// connection, whatever its next operation is; one that held locks or a scope answers "30", told
// as the lost connection (its locks are gone), until it opens the file again; nothing of the
// scope lands.
TEST_F(ServerHome, TheServerRestartedUnderARunningStation)
{
    PrivateCluster cluster;
    if (!cluster.ok())
        GTEST_SKIP() << "no private cluster: " << cluster.why_not();
    EnvVar db("ZELTA_DATABASE", cluster.conninfo());

    fill(dir_ / "F.NVX", 9);
    KeyedFile holder(dir_ / "F.NVX", layout()), reader(dir_ / "F.NVX", layout()), scope(dir_ / "F.NVX", layout());
    ASSERT_EQ(holder.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(reader.open(OpenMode::Input), "00");
    ASSERT_EQ(scope.open(OpenMode::InputOutput), "00");
    std::string r = rec(10, 0);
    ASSERT_EQ(holder.read(r, 0, Lock::Yes), "00");
    ASSERT_EQ(scope.begin_transaction(), "00");
    ASSERT_EQ(scope.write(rec(500, 1)), "00");
    ASSERT_EQ(scope.rewrite(rec(20, 2, 's')), "00");

    // Opens that hold nothing, each to make one kind of operation first after the restart.
    struct Idle {
        const char* what;
        std::function<FileStatus(KeyedFile&)> op;
    };
    const Idle idle[] = {
        {"read", [](KeyedFile& f) { std::string x = rec(30, 0); return f.read(x); }},
        {"read by an alternate key", [](KeyedFile& f) { std::string x = rec(0, 1); return f.read(x, 1); }},
        {"read with lock", [](KeyedFile& f) { std::string x = rec(40, 0); return f.read(x, 0, Lock::Yes); }},
        {"start", [](KeyedFile& f) { return f.start(rec(50, 0), 0, Relation::GreaterOrEqual); }},
        {"read next", [](KeyedFile& f) { std::string x = rec(0, 0); return f.read_next(x); }},
        {"write", [](KeyedFile& f) { return f.write(rec(600, 1)); }},
        {"rewrite", [](KeyedFile& f) { return f.rewrite(rec(70, 1, 'w')); }},
        {"delete", [](KeyedFile& f) { return f.remove(rec(80, 2)); }},
        {"scope", [](KeyedFile& f) {
             const FileStatus b = f.begin_transaction();
             return b.ok() ? f.commit() : b;
         }},
    };
    std::vector<std::unique_ptr<KeyedFile>> idles;
    for (const Idle& i : idle) {
        idles.push_back(std::make_unique<KeyedFile>(dir_ / "F.NVX", layout()));
        ASSERT_EQ(idles.back()->open(OpenMode::InputOutput), "00") << i.what;
        if (std::string(i.what) == "read next")
            ASSERT_EQ(idles.back()->start(rec(60, 0), 0, Relation::GreaterOrEqual), "00");
    }

    // The restart succeeded: the script ended well and the server answers a new connection.
    ASSERT_EQ(cluster.status_of("restart"), 0);
    ASSERT_EQ(psql(cluster.conninfo(), "SELECT 1"), "1");

    for (std::size_t i = 0; i < idles.size(); ++i)
        EXPECT_EQ(idle[i].op(*idles[i]), "00") << idle[i].what << ": " << idles[i]->last_error();
    std::string x = rec(70, 0);
    ASSERT_EQ(reader.read(x), "00");
    EXPECT_EQ(x, rec(70, 1, 'w'));
    x = rec(80, 0);
    EXPECT_EQ(reader.read(x), "23");

    EXPECT_EQ(holder.rewrite(rec(10, 1, 'h')), "30");
    EXPECT_EQ(server_failure("F.NVX").fault, ServerFault::Lost);
    EXPECT_EQ(holder.read(r), "30");  // its lock is gone: it does not go on as if it held it
    EXPECT_EQ(server_failure("F").fault, ServerFault::Lost);
    EXPECT_EQ(scope.write(rec(501, 1)), "30");
    EXPECT_EQ(server_failure("F").fault, ServerFault::Lost);
    EXPECT_EQ(scope.commit(), "30");
    EXPECT_FALSE(scope.in_transaction());
    r = rec(20, 0);
    EXPECT_EQ(reader.read(r), "00");
    EXPECT_EQ(r, rec(20, 2));  // the scope landed nothing
    EXPECT_EQ(reader.start(rec(500, 0), 0, Relation::Equal), "23");

    ASSERT_EQ(holder.close(), "00");
    ASSERT_EQ(holder.open(OpenMode::InputOutput), "00");
    r = rec(10, 0);
    ASSERT_EQ(holder.read(r, 0, Lock::Yes), "00");
    EXPECT_EQ(r, rec(10, 1));
    EXPECT_EQ(holder.rewrite(rec(10, 1, 'h')), "00");
    EXPECT_EQ(scope.write(rec(501, 1)), "30");  // held a scope: "30" until opened again
    ASSERT_EQ(scope.close(), "00");
    ASSERT_EQ(scope.open(OpenMode::InputOutput), "00");
    EXPECT_EQ(scope.write(rec(501, 1)), "00");
}

// A missing right is the server's, and so is a schema gone under a running station; a missing
// table, a table of another layout, the file's own, and they replace the server's failure of
// that name. No schema at open is a missing file, as before the first start made it.
TEST_F(ServerHome, AMissingSchemaOrRightIsTheServersAndAFileFaultTheFiles)
{
    fill(dir_ / "F.NVX", 3);
    const std::string role = schema_ + "_leitor";
    sql("CREATE ROLE " + role + " LOGIN; GRANT USAGE ON SCHEMA " + schema_ + " TO " + role);
    struct Drop {
        std::string conninfo, role;
        ~Drop() { psql(conninfo, "DROP OWNED BY " + role + "; DROP ROLE " + role); }
    } drop{conninfo_, role};
    const FileLayout other{20, {KeyDef{0, 5}}};
    const std::string read_only = conninfo_ + " options='-c default_transaction_read_only=on'";
    struct Case {
        const char* what;
        std::string setting, schema;
        const char* file;
        FileLayout layout;
        const char* status;
        ServerFault fault;
        OpenMode mode = OpenMode::Input;
    } cases[] = {
        {"no schema", conninfo_, schema_ + "_outro", "F.NVX", layout(), "35", ServerFault::None},
        {"another layout", conninfo_, schema_, "F.NVX", other, "39", ServerFault::None},
        {"no right", conninfo_ + " user=" + role, schema_, "F.NVX", layout(), "37", ServerFault::Permission},
        {"no right", conninfo_ + " user=" + role, schema_, "G.NVX", layout(), "37", ServerFault::Permission},
        // The server answers 25006 to the output open's first change.
        {"read-only server", read_only, schema_, "F.NVX", layout(), "37", ServerFault::Permission, OpenMode::Output},
        {"read-only server", read_only, schema_, "F.NVX", layout(), "37", ServerFault::Permission, OpenMode::InputOutput},
        {"no table", conninfo_, schema_, "G.NVX", layout(), "35", ServerFault::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EnvVar db("ZELTA_DATABASE", c.setting), schema("ZELTA_DATABASE_SCHEMA", c.schema);
        KeyedFile f(dir_ / c.file, c.layout);
        EXPECT_EQ(f.open(c.mode).str(), c.status) << f.last_error();
        EXPECT_EQ(server_failure(c.file).fault, c.fault);
        if (c.fault != ServerFault::None)
            EXPECT_EQ(server_failure(c.file).server, "127.0.0.1:" + sql("SHOW port"));
    }
    EXPECT_EQ(sql("SELECT count(*) FROM " + schema_ + ".f"), "3");  // the read-only server emptied nothing

    // Under a running station: its table dropped is the file's, its whole schema the server's.
    fill(dir_ / "H.NVX", 3);
    KeyedFile f(dir_ / "F.NVX", layout()), h(dir_ / "H.NVX", layout());
    ASSERT_EQ(f.open(OpenMode::Input), "00");
    ASSERT_EQ(h.open(OpenMode::Input), "00");
    std::string r = rec(10, 0);
    ASSERT_EQ(h.read(r), "00");
    ASSERT_EQ(sql("DROP TABLE " + schema_ + ".h"), "");
    r = rec(10, 0);
    EXPECT_EQ(h.read(r), "30");
    EXPECT_EQ(server_failure("H").fault, ServerFault::None);
    ASSERT_EQ(sql("SET client_min_messages = warning; DROP SCHEMA " + schema_ + " CASCADE"), "");
    r = rec(10, 0);
    EXPECT_EQ(f.read(r), "30");
    EXPECT_EQ(server_failure("F").fault, ServerFault::SchemaMissing);
}

// The server refused the password (a wrong one, or none where one is asked for), or it is not
// running: the server's failure, never a damaged file. After the right password, a refusal of
// another kind (no such database, no free connection for the role) is told as what it is.
TEST_F(ServerHome, APasswordRefusedOrAServerStoppedIsTheServers)
{
    PrivateCluster cluster;
    if (!cluster.ok())
        GTEST_SKIP() << "no private cluster: " << cluster.why_not();
    ASSERT_EQ(psql(cluster.conninfo(), "CREATE ROLE senha_zelta LOGIN PASSWORD 'certa1'; "
                                       "CREATE ROLE senha_cheia LOGIN PASSWORD 'certa1' CONNECTION LIMIT 0; "
                                       "GRANT CREATE ON DATABASE zelta TO senha_zelta"),
              "");
    {
        // Those roles, and only they, give their password over TCP; the others stay trusted.
        const fs::path hba = cluster.data_folder() / "pg_hba.conf";
        std::stringstream rest;
        rest << std::ifstream(hba).rdbuf();
        std::ofstream(hba) << "host all senha_zelta,senha_cheia 127.0.0.1/32 scram-sha-256\n" << rest.str();
    }
    ASSERT_EQ(cluster.status_of("restart"), 0);
    const std::string port = psql(cluster.conninfo(), "SHOW port");
    struct Case {
        const char* password;  // in the password file; none: no file
        const char* setting;   // after the cluster's, with user=senha_zelta
        const char* status;
        ServerFault fault;
        const char* told;
    } cases[] = {
        {"errada1", "", "30", ServerFault::Authentication, "the server refused the login"},
        {nullptr, "", "30", ServerFault::Authentication, "the server refused the login"},
        {"certa1", " dbname=nada", "30", ServerFault::DatabaseMissing, "the server has no such database"},
        {"certa1", " user=senha_cheia", "30", ServerFault::NoFreeConnections, "no free connection"},
        {"certa1", "", "00", ServerFault::None, ""},  // the role itself is sound
    };
    TempDir home;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.password ? c.password : "no password") + c.setting);
        EnvVar db("ZELTA_DATABASE", cluster.conninfo() + " user=senha_zelta" + c.setting);
        const fs::path file = home / "pgpass";
        fs::remove(file);
        if (c.password) {
            std::ofstream(file) << "127.0.0.1:*:*:*:" << c.password << "\n";
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        }
        EnvVar pass("PGPASSFILE", file.string());
        KeyedFile f(dir_ / "F.NVX", layout());
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(f.open(OpenMode::Output).str(), c.status) << f.last_error();
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(told.find("errada1"), std::string::npos) << told;
        EXPECT_EQ(told.find("certa1"), std::string::npos) << told;
        EXPECT_EQ(server_failure("F").fault, c.fault);
        if (c.fault != ServerFault::None) {
            EXPECT_EQ(server_failure("F").server, "127.0.0.1:" + port);
            EXPECT_NE(told.find("F.NVX (127.0.0.1:" + port + "): " + c.told), std::string::npos) << told;
            EXPECT_EQ(told.find("cannot be reached"), std::string::npos) << told;
        }
    }

    EnvVar db("ZELTA_DATABASE", cluster.conninfo());
    ASSERT_EQ(cluster.status_of("kill"), 0);
    KeyedFile f(dir_ / "F.NVX", layout());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(f.open(OpenMode::Input), "30");
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("F.NVX (127.0.0.1:" + port + "): the server cannot be reached"), std::string::npos) << told;
    const ServerFailure stopped = server_failure("F");
    EXPECT_EQ(stopped.fault, ServerFault::Unreachable);
    EXPECT_EQ(stopped.server, "127.0.0.1:" + port);
}

// A server that refuses a connection says why, and each reason is told as what it is (a missing
// database, a role without the right to connect or without a free connection), never as a
// refused login or a server that cannot be reached. A client encoding the database cannot be
// converted to never reaches the server: the connection speaks UTF-8 from its first message.
TEST_F(ServerHome, ARefusedConnectionIsToldForWhatItIs)
{
    const std::string db = schema_ + "_latin1", no_right = schema_ + "_sem_direito", full = schema_ + "_cheio";
    ASSERT_EQ(sql("CREATE DATABASE " + db + " ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0"), "");
    struct Drop {
        std::string conninfo, db, roles;
        ~Drop()
        {
            psql(conninfo, "DROP DATABASE IF EXISTS " + db + " WITH (FORCE)");
            psql(conninfo, "DROP ROLE IF EXISTS " + roles);
        }
    } drop{conninfo_, db, no_right + ", " + full};
    ASSERT_EQ(sql("REVOKE CONNECT ON DATABASE " + db + " FROM PUBLIC; CREATE ROLE " + no_right +
                  " LOGIN; CREATE ROLE " + full + " LOGIN CONNECTION LIMIT 0"),
              "");
    const std::string port = sql("SHOW port");
    // An encoding the LATIN1 database cannot be converted to; the refusals come before it.
    EnvVar encoding("PGCLIENTENCODING", "WIN1252");
    struct Case {
        const char* what;
        std::string setting;
        const char* status;
        ServerFault fault;
        const char* told;
    } cases[] = {
        {"no such database", conninfo_ + " dbname=" + schema_ + "_nada", "30", ServerFault::DatabaseMissing,
         "the server has no such database"},
        {"no right to connect", conninfo_ + " dbname=" + db + " user=" + no_right, "30", ServerFault::NoConnectRight,
         "the role has no right to connect to the database"},
        {"no free connection for the role", conninfo_ + " user=" + full, "30", ServerFault::NoFreeConnections,
         "no free connection"},
        {"WIN1252 against a LATIN1 database", conninfo_ + " dbname=" + db, "00", ServerFault::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnvVar setting("ZELTA_DATABASE", c.setting);
        KeyedFile f(dir_ / "F.NVX", layout());
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(f.open(OpenMode::Output).str(), c.status) << f.last_error();
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(server_failure("F").fault, c.fault);
        if (c.fault != ServerFault::None) {
            EXPECT_EQ(server_failure("F").server, "127.0.0.1:" + port);
            EXPECT_NE(told.find("F.NVX (127.0.0.1:" + port + "): " + c.told), std::string::npos) << told;
            EXPECT_EQ(told.find("refused the login"), std::string::npos) << told;
            EXPECT_EQ(told.find("cannot be reached"), std::string::npos) << told;
        } else {
            ASSERT_EQ(f.write(rec(10, 1, '\xe7')), "00") << f.last_error();
            ASSERT_EQ(f.close(), "00");
            ASSERT_EQ(f.open(OpenMode::Input), "00") << f.last_error();
            std::string r = rec(10, 0);
            ASSERT_EQ(f.read(r), "00");
            EXPECT_EQ(r, rec(10, 1, '\xe7'));
        }
    }
}

// Whatever a server answers a connection with is told by its SQLSTATE: here the answers a real
// server gives only in states no test can put it in (out of room for locks, starting up).
TEST(KeyedFileServer, ARefusedConnectionIsToldByTheServersSqlstate)
{
    struct Case {
        FakeServer::Answer answer;
        const char* sqlstate;
        ServerFault fault;
    } cases[] = {
        {FakeServer::Answer::Refuse, "28P01", ServerFault::Authentication},
        {FakeServer::Answer::Refuse, "28000", ServerFault::Authentication},
        {FakeServer::Answer::Password, "", ServerFault::Authentication},  // asked, and none there
        {FakeServer::Answer::Refuse, "3D000", ServerFault::DatabaseMissing},
        {FakeServer::Answer::Refuse, "42501", ServerFault::NoConnectRight},
        {FakeServer::Answer::Refuse, "53300", ServerFault::NoFreeConnections},
        {FakeServer::Answer::Refuse, "53200", ServerFault::OutOfLocks},
        {FakeServer::Answer::Refuse, "57P03", ServerFault::Unreachable},
        {FakeServer::Answer::Refuse, "22023", ServerFault::SessionRefused},
        {FakeServer::Answer::Refuse, "XX000", ServerFault::ConnectionRefused},
    };
    TempDir t;
    EnvVar no_password("PGPASSFILE", (t / "none").string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sqlstate);
        FakeServer fake(c.answer, c.sqlstate);
        ASSERT_TRUE(fake.listening());
        const std::string port = std::to_string(fake.port());
        EnvVar db("ZELTA_DATABASE", "host=127.0.0.1 port=" + port + " dbname=zelta user=zelta connect_timeout=10");
        KeyedFile f(t / "F.NVX", layout());
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(f.open(OpenMode::Input), "30");
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(server_failure("F").fault, c.fault);
        EXPECT_EQ(server_failure("F").server, "127.0.0.1:" + port);
        EXPECT_NE(told.find("F.NVX (127.0.0.1:" + port + "): "), std::string::npos) << told;
    }
}

// A server that does not answer within connect_timeout is passed over for the next one the
// setting names, as libpq passes it over; one starting or stopping (57P03) at once. When none
// answers, the server cannot be reached.
TEST_F(ServerHome, AServerThatDoesNotAnswerIsPassedOverForTheNext)
{
    const std::string port = sql("SHOW port");
    for (FakeServer::Answer answer : {FakeServer::Answer::Silence, FakeServer::Answer::Refuse}) {
        SCOPED_TRACE(answer == FakeServer::Answer::Silence ? "silent" : "starting up");
        FakeServer first(answer, "57P03");
        ASSERT_TRUE(first.listening());
        EnvVar db("ZELTA_DATABASE", conninfo_ + " host=127.0.0.1,127.0.0.1 port=" + std::to_string(first.port()) + "," +
                                        port + " connect_timeout=2");
        const auto began = std::chrono::steady_clock::now();
        KeyedFile f(dir_ / "F.NVX", layout());
        EXPECT_EQ(f.open(OpenMode::Output), "00") << f.last_error();
        if (answer == FakeServer::Answer::Silence) {
            EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
        }
    }
    FakeServer silent(FakeServer::Answer::Silence);
    ASSERT_TRUE(silent.listening());
    const std::string silent_port = std::to_string(silent.port());
    EnvVar db("ZELTA_DATABASE", conninfo_ + " port=" + silent_port + " connect_timeout=2");
    KeyedFile f(dir_ / "F.NVX", layout());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(f.open(OpenMode::Input), "30");
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(server_failure("F").fault, ServerFault::Unreachable);
    EXPECT_NE(told.find("F.NVX (127.0.0.1:" + silent_port + "): the server cannot be reached"), std::string::npos)
        << told;
}

TEST_F(ServerHome, AConnectionLostWhileHoldingALock)
{
    fill(dir_ / "F.NVX", 3);
    KeyedFile a(dir_ / "F.NVX", layout()), b(dir_ / "F.NVX", layout());
    ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(b.open(OpenMode::InputOutput), "00");
    std::string r = rec(20, 0);
    ASSERT_EQ(a.read(r, 0, Lock::Yes), "00");
    std::string rb = rec(20, 0);
    ASSERT_EQ(b.read(rb, 0, Lock::Yes), "99");
    cut_holders("f");
    // The lock went with the connection: another station may take the record.
    ASSERT_EQ(b.read(rb, 0, Lock::Yes), "00") << b.last_error();
    ASSERT_EQ(b.rewrite(rec(20, 2, 'b')), "00");
    // And the first one finds out, and never writes its copy over the other's change.
    EXPECT_EQ(a.rewrite(rec(20, 2, 'a')), "30");
    EXPECT_EQ(a.rewrite(rec(20, 2, 'a')), "30");
    EXPECT_EQ(a.unlock(), "30");
    EXPECT_EQ(a.read(r), "30");
    EXPECT_EQ(a.last_error().find(conninfo_), std::string::npos);
    EXPECT_EQ(server_failure("F").fault, ServerFault::Lost);
    EXPECT_EQ(a.close(), "00");
    ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
    // Connected again: the loss is over, and a later "30" of the file is not told as it.
    EXPECT_EQ(server_failure("F").fault, ServerFault::None);
    r = rec(20, 0);
    EXPECT_EQ(a.read(r), "00");
    EXPECT_EQ(r, rec(20, 2, 'b'));
}

// A connection lost while the layer waits out a refused lock (the moment a killed holder takes
// to leave) takes this open's other locks with it too: it must not quietly connect again and
// write over what another station changed meanwhile.
TEST_F(ServerHome, AConnectionLostWhileARefusedLockIsAskedAgain)
{
    fill(dir_ / "F.NVX", 3);
    KeyedFile a(dir_ / "F.NVX", layout()), b(dir_ / "F.NVX", layout());
    ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(b.open(OpenMode::InputOutput), "00");
    std::string r = rec(20, 0);
    ASSERT_EQ(a.read(r, 0, Lock::Yes), "00");
    std::string rb = rec(30, 0);
    ASSERT_EQ(b.read(rb, 0, Lock::Yes), "00");

    // Ends a's session the moment it asks again whether record 30's holder is gone.
    const std::string asking = "SELECT CASE WHEN pg_try_advisory_lock_shared(' || '" + schema_ +
                               ".f'::regclass::oid || '::bigint) THEN % AND CASE WHEN %";
    std::atomic<bool> cut{false};
    std::thread cutter([&] {
        sql("DO $$ DECLARE p int; BEGIN FOR i IN 1..8000 LOOP PERFORM pg_stat_clear_snapshot(); "
            "SELECT pid INTO p FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND query LIKE '" +
            asking + "' LIMIT 1; IF p IS NOT NULL THEN PERFORM pg_terminate_backend(p); RETURN; END IF; "
                     "PERFORM pg_sleep(0.001); END LOOP; END $$");
        cut = true;
    });
    std::string ra = rec(30, 0);
    for (int i = 0; i < 400 && !cut; ++i)
        EXPECT_NE(a.read(ra, 0, Lock::Yes), "00");
    cutter.join();

    rb = rec(20, 0);
    ASSERT_EQ(b.read(rb, 0, Lock::Yes), "00") << b.last_error();
    ASSERT_EQ(b.rewrite(rec(20, 2, 'b')), "00");
    EXPECT_EQ(a.rewrite(rec(20, 2, 'a')), "30");
    ASSERT_EQ(b.read(rb), "00");
    EXPECT_EQ(rb, rec(20, 2, 'b'));
}

// A change the file refuses keeps the holder's lock: not given back for a moment, where another
// station could take the record from under it.
TEST_F(ServerHome, ARefusedChangeNeverLetsTheLockGoEvenForAMoment)
{
    const FileLayout unique{20, {KeyDef{0, 5}, KeyDef{5, 3, false}}};
    {
        KeyedFile f(dir_ / "U.NVX", unique);
        ASSERT_EQ(f.open(OpenMode::Output), "00");
        ASSERT_EQ(f.write(rec(1, 7)), "00");
        ASSERT_EQ(f.write(rec(2, 8)), "00");
    }
    KeyedFile a(dir_ / "U.NVX", unique);
    ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
    std::string r = rec(2, 0);
    ASSERT_EQ(a.read(r, 0, Lock::Yes), "00");

    // Another station asking for record 2's lock as fast as it can, for a while.
    std::atomic<bool> done{false};
    std::string taken;
    std::thread other([&] {
        taken = sql("DO $$ DECLARE t0 timestamptz := clock_timestamp(); BEGIN "
                    "WHILE clock_timestamp() < t0 + interval '700 ms' LOOP "
                    "IF pg_try_advisory_lock('" + schema_ + ".u'::regclass::oid::bigint::int4, "
                    "hashtext(encode('00002'::bytea, 'hex'))) THEN RAISE EXCEPTION 'taken'; END IF; "
                    "END LOOP; END $$");
        done = true;
    });
    FileStatus refused = "22";
    while (!done && refused == "22")
        refused = a.rewrite(rec(2, 7, 'd'));  // 7 is record 1's
    other.join();
    EXPECT_EQ(refused, "22");
    EXPECT_EQ(taken.find("taken"), std::string::npos) << taken;
    EXPECT_EQ(a.rewrite(rec(2, 9, 'a')), "00");
}

// A delete of a record the holder has locked, refused because the record went behind the
// layer's back ("23"), gives the lock back with the statement that ends it and takes it again at
// once: the holder still holds the key, as the refusal never happened. When that retake fails
// (the connection lost between the lock statement's two steps) the delete answers the failure,
// told as the server's, never the refusal as though the lock were still held.
TEST_F(ServerHome, ARefusedDeleteTakesItsLockAgainOrTellsWhyItCouldNot)
{
    fill(dir_ / "F.NVX", 3);
    const std::int64_t key =
        detail::pause_between_lock_steps_key(std::stoll(sql("SELECT '" + schema_ + ".f'::regclass::oid::int8")));
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "the connection lost as the lock is taken again" : "the lock taken again");
        const int pk = cut ? 30 : 20;
        KeyedFile a(dir_ / "F.NVX", layout()), b(dir_ / "F.NVX", layout());
        ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
        ASSERT_EQ(b.open(OpenMode::InputOutput), "00");
        std::string r = rec(pk, 0);
        ASSERT_EQ(a.read(r, 0, Lock::Yes), "00");
        char k0[8];
        std::snprintf(k0, sizeof k0, "%05d", pk);
        ASSERT_EQ(sql("DELETE FROM " + schema_ + ".f WHERE k0 = '" + k0 + "'::bytea"), "");
        if (!cut) {
            EXPECT_EQ(a.remove(rec(pk, 0)), "23");
            std::string rb = rec(pk, 0);
            EXPECT_EQ(b.read(rb, 0, Lock::Yes), "99");  // still a's
            ASSERT_EQ(a.unlock(), "00");
            EXPECT_EQ(b.read(rb, 0, Lock::Yes), "23");
            continue;
        }
        FileStatus removed;
        std::string ended;  // the sessions the pause ended
        {
            // The retake waits between its steps; the station's session ends there. What the
            // pause ran is read once the pause is over (its thread joined).
            zelta::testing::PauseBetweenLockSteps pause(dir_ / "F.NVX", [&] {
                ended = sql("SELECT count(*) FROM (SELECT pg_terminate_backend(pid) FROM pg_locks WHERE locktype = "
                            "'advisory' AND NOT granted AND objsubid = 1 AND classid::int8 * 4294967296 + "
                            "objid::int8 = " + std::to_string(key) + ") t");
            });
            ASSERT_TRUE(pause.ok()) << pause.why_not();
            removed = a.remove(rec(pk, 0));
        }
        ASSERT_EQ(ended, "1");
        EXPECT_EQ(removed, "30");
        EXPECT_EQ(server_failure("F").fault, ServerFault::Lost);
        // Nothing holds the key once the lost session has ended on the server (the station did
        // not take it again on a new connection), and the station goes on.
        EXPECT_TRUE(zelta::testing::wait_until([&] {
            return sql("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objsubid = 2 AND classid = '" +
                       schema_ + ".f'::regclass::oid") == "0";
        }));
        std::string rb = rec(pk, 0);
        EXPECT_EQ(b.read(rb, 0, Lock::Yes), "23");
        r = rec(10, 0);
        EXPECT_EQ(a.read(r, 0, Lock::Yes), "00") << a.last_error();
        EXPECT_EQ(a.rewrite(rec(10, 1, 'a')), "00");
    }
}

// One text with other parameter types is another statement: a connection keeps its prepared
// statements by both (a split key's value is bound though the text leaves it to the server, so
// an older layout's write has the text of a newer one's with a parameter less).
TEST_F(ServerHome, StatementsOfOneTextWithOtherParameterTypesAreTwoStatements)
{
    detail::Conn c;
    c.pg = PQconnectdb(conninfo_.c_str());
    ASSERT_TRUE(c.ok());
    const std::string text = "SELECT pg_typeof($1)::text || ' ' || octet_length($1::text)";
    const detail::Stmt one(text, {detail::kTextOid}), two(text, {detail::kTextOid, detail::kTextOid}),
        other_type(text, {detail::kByteaOid});
    for (int round = 0; round < 2; ++round) {  // prepared, then found again
        SCOPED_TRACE(round);
        detail::Exchange ex(c);
        const int q1 = ex.query(one, {"abc"});
        const int q2 = ex.query(two, {"abcd", "x"});
        const int q3 = ex.query(other_type, {"\x01"});
        ASSERT_TRUE(ex.run());
        ASSERT_TRUE(ex.all_ok()) << PQresultErrorMessage(ex.failed());
        EXPECT_EQ(std::string(PQgetvalue(ex.result(q1), 0, 0)), "text 3");
        EXPECT_EQ(std::string(PQgetvalue(ex.result(q2), 0, 0)), "text 4");
        EXPECT_EQ(std::string(PQgetvalue(ex.result(q3), 0, 0)).substr(0, 6), "bytea ");
    }
}

// A connection has a limit of its own: the setting's connect_timeout (else PGCONNECT_TIMEOUT),
// never under 2 s, and without one, or 0 (libpq's "for ever"), the layer's: a server that takes
// the connection and never answers does not freeze the station at its start.
TEST(KeyedFileServer, AConnectionIsGivenALimitOfItsOwn)
{
    const char* kept = std::getenv("PGCONNECT_TIMEOUT");
    const std::string was = kept ? kept : "";
    ::unsetenv("PGCONNECT_TIMEOUT");
    struct Case {
        const char* setting;
        const char* environment;  // PGCONNECT_TIMEOUT, or null
        bool whole;
        int seconds;
    } cases[] = {
        {"host=127.0.0.1 dbname=zelta", nullptr, true, detail::kDefaultConnectTimeout},
        {"host=127.0.0.1 dbname=zelta connect_timeout=0", nullptr, true, detail::kDefaultConnectTimeout},
        {"host=127.0.0.1 dbname=zelta connect_timeout=-5", nullptr, true, detail::kDefaultConnectTimeout},
        {"host=127.0.0.1 dbname=zelta connect_timeout=4", nullptr, true, 4},
        {"host=127.0.0.1 dbname=zelta connect_timeout=1", nullptr, true, 2},
        {"host=127.0.0.1 dbname=zelta", "6", true, 6},
        {"host=127.0.0.1 dbname=zelta connect_timeout=3", "6", true, 3},
        {"host=127.0.0.1 dbname=zelta connect_timeout=soon", nullptr, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + (c.environment ? std::string(" PGCONNECT_TIMEOUT=") + c.environment : ""));
        if (c.environment)
            ::setenv("PGCONNECT_TIMEOUT", c.environment, 1);
        int seconds = -1;
        EXPECT_EQ(detail::connect_timeout(detail::server_options(c.setting), seconds), c.whole);
        if (c.whole) {
            EXPECT_EQ(seconds, c.seconds);
        }
        ::unsetenv("PGCONNECT_TIMEOUT");
    }
    if (kept)
        ::setenv("PGCONNECT_TIMEOUT", was.c_str(), 1);

    // The limit is the connection's: a silent server is given up after it, not waited for.
    TempDir t;
    FakeServer silent(FakeServer::Answer::Silence);
    ASSERT_TRUE(silent.listening());
    EnvVar db("ZELTA_DATABASE", "host=127.0.0.1 port=" + std::to_string(silent.port()) +
                                    " dbname=zelta user=zelta connect_timeout=2");
    KeyedFile f(t / "F.NVX", layout());
    ::testing::internal::CaptureStderr();
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(f.open(OpenMode::Input), "30");
    const auto took = std::chrono::steady_clock::now() - began;
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(server_failure("F").fault, ServerFault::Unreachable);
    EXPECT_GE(took, std::chrono::seconds(2));
}

// The end of a scope asks the server whether it gave the scope's lock back. When its locks went
// behind its back meanwhile (a trigger running pg_advisory_unlock_all(), an administrator, a
// pooler), the scope's lock answers false: the open's record locks, held or being taken back,
// went too, and another station may have taken them. The connection is ended and the open
// answers "30" until closed, never "00".
TEST_F(ServerHome, AScopeWhoseLocksWentBehindItsBackIsNotEndedAsIfItHeldThem)
{
    struct Case {
        const char* file;
        bool rewrites_held;  // the record held before the scope is rewritten in it (and given up)
    } cases[] = {{"A.NVX", false}, {"B.NVX", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fill(dir_ / c.file, 3);
        const std::string table = schema_ + "." + detail::server_table_name(c.file);
        ASSERT_EQ(sql("CREATE FUNCTION " + schema_ + ".let_go_" + detail::server_table_name(c.file) +
                      "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN PERFORM pg_advisory_unlock_all(); RETURN NEW; "
                      "END $$; CREATE TRIGGER let_go BEFORE UPDATE ON " + table + " FOR EACH ROW EXECUTE FUNCTION " +
                      schema_ + ".let_go_" + detail::server_table_name(c.file) + "()"),
                  "");
        KeyedFile holder(dir_ / c.file, layout()), other(dir_ / c.file, layout());
        ASSERT_EQ(holder.open(OpenMode::InputOutput), "00");
        ASSERT_EQ(other.open(OpenMode::InputOutput), "00");
        std::string r = rec(20, 0);
        ASSERT_EQ(holder.read(r, 0, Lock::Yes), "00");
        ASSERT_EQ(holder.begin_transaction(), "00");
        ASSERT_EQ(holder.rewrite(c.rewrites_held ? rec(20, 2, 'h') : rec(30, 0, 'h')), "00");
        // Nothing holds the record any more: another station takes it.
        r = rec(20, 0);
        ASSERT_EQ(other.read(r, 0, Lock::Yes), "00");
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(holder.rollback(), "30");
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(server_failure(c.file).fault, ServerFault::Lost);
        EXPECT_FALSE(holder.in_transaction());
        EXPECT_EQ(holder.rewrite(rec(20, 2, 'h')), "30");
        r = rec(20, 0);
        EXPECT_EQ(holder.read(r, 0, Lock::Yes), "30");
        ASSERT_EQ(other.rewrite(rec(20, 2, 'o')), "00");
        EXPECT_EQ(holder.close(), "00");
        EXPECT_EQ(sql("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND classid::bigint = ('" + table +
                      "'::regclass::oid::bigint & 4294967295)"),
                  "0");
    }
}

// More opens closed at once than the closed opens' connections kept for the next ones: each
// close beyond them ends its connection, and the station goes on.
TEST_F(ServerHome, MoreFilesClosedThanConnectionsKept)
{
    fill(dir_ / "F.NVX", 3);
    std::vector<std::unique_ptr<KeyedFile>> files;
    for (int i = 0; i < 40; ++i) {
        files.push_back(std::make_unique<KeyedFile>(dir_ / "F.NVX", layout()));
        ASSERT_EQ(files.back()->open(OpenMode::Input), "00") << files.back()->last_error();
    }
    for (auto& f : files)
        EXPECT_EQ(f->close(), "00");
    for (auto& f : files) {
        ASSERT_EQ(f->open(OpenMode::Input), "00") << f->last_error();
        std::string r = rec(20, 0);
        EXPECT_EQ(f->read(r), "00");
        EXPECT_EQ(r, rec(20, 2));
    }
}

namespace {

// The server home on the cluster whose lock table is small (ZELTA_TEST_LOCK_TABLE_FILE): a
// session of its own fills it to the last lock when asked.
class ServerLockTable : public ServerHome {
protected:
    void SetUp() override { start("ZELTA_TEST_LOCK_TABLE_FILE"); }
    void TearDown() override
    {
        empty_lock_table();
        ServerHome::TearDown();
    }

    // Takes locks until the server has room for none ("53200" then).
    std::string fill_lock_table()
    {
        if (!filler_)
            filler_ = PQconnectdb(conninfo_.c_str());
        PGresult* r = PQexec(filler_, "SELECT pg_advisory_lock(-1, i) FROM generate_series(1, 10000000) i");
        const char* code = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        const std::string sqlstate = code ? code : "";
        PQclear(r);
        return sqlstate;
    }
    // Room for one lock again, once the table is full.
    bool make_room_for_one_lock()
    {
        if (!filler_)
            return false;
        PGresult* r = PQexec(filler_, "SELECT pg_advisory_unlock(-1, 1)");
        const bool given = PQresultStatus(r) == PGRES_TUPLES_OK && std::string(PQgetvalue(r, 0, 0)) == "t";
        PQclear(r);
        return given;
    }
    // Fills the table so that no new lock has room but one more holder of a lock already there
    // has (the server keeps a lock and each of its holders apart): asking for a lock another
    // station holds is refused as held, asking for any other fails with 53200. "" when so.
    std::string fill_lock_table_but_for_one_more_holder()
    {
        if (!filler_)
            filler_ = PQconnectdb(conninfo_.c_str());
        sharer_ = PQconnectdb(conninfo_.c_str());
        const auto ask = [](PGconn* c, const std::string& q) {
            PGresult* r = PQexec(c, q.c_str());
            const char* code = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            const std::string sqlstate = PQresultStatus(r) == PGRES_TUPLES_OK ? "00000" : code ? code : "?";
            PQclear(r);
            return sqlstate;
        };
        // Locks of two holders each, until there is no room for one more of either.
        std::vector<int> shared;
        std::string s;
        for (int i = 1; s.empty(); ++i) {
            const std::string k = "(-1, " + std::to_string(i) + ")";
            if ((s = ask(filler_, "SELECT pg_advisory_lock_shared" + k)) == "00000" &&
                (s = ask(sharer_, "SELECT pg_advisory_lock_shared" + k)) == "00000") {
                shared.push_back(i);
                s.clear();
            }
        }
        if (s != "53200")
            return s;
        // A holder's place given back, a new lock taken in it, until a new lock finds no room
        // with a holder's place free.
        for (int j = 1;; ++j) {
            if (shared.empty())
                return "no holder's place to give back";
            if (ask(sharer_, "SELECT pg_advisory_unlock_shared(-1, " + std::to_string(shared.back()) + ")") != "00000")
                return "a holder's place not given back";
            shared.pop_back();
            if ((s = ask(filler_, "SELECT pg_advisory_lock(-3, " + std::to_string(j) + ")")) != "00000")
                return s == "53200" ? "" : s;
        }
    }
    // Gives them back before it answers (a session's end would give them back only a moment later).
    void empty_lock_table()
    {
        for (PGconn** c : {&sharer_, &filler_}) {
            if (!*c)
                continue;
            PQclear(PQexec(*c, "SELECT pg_advisory_unlock_all()"));
            PQfinish(*c);
            *c = nullptr;
        }
    }

    // Another station finds nothing holding the file: it locks record `pk` and runs a scope.
    static void expect_free(KeyedFile& other, int pk)
    {
        std::string r = rec(pk, 0);
        EXPECT_EQ(other.read(r, 0, Lock::Yes), "00") << other.last_error();
        ASSERT_EQ(other.unlock(), "00");
        ASSERT_EQ(other.begin_transaction(), "00") << other.last_error();
        ASSERT_EQ(other.commit(), "00");
    }

private:
    PGconn* filler_ = nullptr;
    PGconn* sharer_ = nullptr;
};

}  // namespace

// A rollback that cannot take back the records its scope gave up (the lock table full) still
// gives the scope's lock back: the other stations lock the file's records and begin their scopes
// as soon as there is room again. The holder no longer holds the records it could not take back,
// and the rollback says why, as the server's.
TEST_F(ServerLockTable, ARollbackWhoseTakeBacksAreRefusedStillGivesTheScopeBack)
{
    fill(dir_ / "F.NVX", 9);
    const std::string port = sql("SHOW port");
    KeyedFile a(dir_ / "F.NVX", layout()), b(dir_ / "F.NVX", layout());
    ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(b.open(OpenMode::InputOutput), "00");
    // Records 10 to 80 held, and given up by their rewrites until the scope ends. The rollback
    // itself frees what the scope's transaction held (its own id's lock): a take-back or two may
    // find room there, not all eight.
    for (int pk = 10; pk <= 80; pk += 10) {
        std::string r = rec(pk, 0);
        ASSERT_EQ(a.read(r, 0, Lock::Yes), "00");
    }
    ASSERT_EQ(a.begin_transaction(), "00");
    for (int pk = 10; pk <= 80; pk += 10)
        ASSERT_EQ(a.rewrite(rec(pk, pk / 10 % 3, 'a')), "00");

    ASSERT_EQ(fill_lock_table(), "53200");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(a.rollback(), "30");
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(a.in_transaction());
    EXPECT_EQ(server_failure("F").fault, ServerFault::OutOfLocks);
    EXPECT_EQ(server_failure("F").server, "127.0.0.1:" + port);
    EXPECT_NE(told.find("F.NVX (127.0.0.1:" + port + "): "), std::string::npos) << told;
    empty_lock_table();

    // Nothing of the scope landed, and nothing of it holds the file.
    expect_free(b, 90);
    int not_held = 0;
    for (int pk = 10; pk <= 80; pk += 10) {
        std::string rb = rec(pk, 0);
        const FileStatus s = b.read(rb, 0, Lock::Yes);
        EXPECT_TRUE(s == "00" || s == "99") << s.str();
        if (s == "00") {
            ++not_held;
            EXPECT_EQ(rb, rec(pk, pk / 10 % 3));
        }
    }
    EXPECT_GT(not_held, 0);
    ASSERT_EQ(b.unlock(), "00");
    // And the holder goes on, on its connection.
    std::string r = rec(90, 0);
    EXPECT_EQ(a.read(r, 0, Lock::Yes), "00") << a.last_error();
    EXPECT_EQ(a.rewrite(rec(90, 0, 'a')), "00");
}

// With the lock table full, every statement that takes a lock is refused with 53200: a record's
// lock outside a scope, a scope's begin, a record's lock inside one. Each answers "30" told as the
// server's, and none leaves a lock behind that holds the file once there is room again.
TEST_F(ServerLockTable, AFullLockTableIsToldAtEveryStatementThatTakesALock)
{
    fill(dir_ / "F.NVX", 3);
    KeyedFile a(dir_ / "F.NVX", layout()), b(dir_ / "F.NVX", layout());
    ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(b.open(OpenMode::InputOutput), "00");
    struct Case {
        const char* what;
        bool in_scope;  // begun before the table is full
        std::function<FileStatus(KeyedFile&)> op;
    } cases[] = {
        {"a record's lock", false, [](KeyedFile& f) { std::string x = rec(20, 0); return f.read(x, 0, Lock::Yes); }},
        {"a scope's begin", false, [](KeyedFile& f) { return f.begin_transaction(); }},
        {"a record's lock in a scope", true,
         [](KeyedFile& f) { std::string x = rec(20, 0); return f.read(x, 0, Lock::Yes); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.in_scope) {
            ASSERT_EQ(a.begin_transaction(), "00");
        }
        ASSERT_EQ(fill_lock_table(), "53200");
        EXPECT_EQ(c.op(a), "30");
        EXPECT_EQ(server_failure("F").fault, ServerFault::OutOfLocks);
        if (c.in_scope) {
            EXPECT_EQ(a.write(rec(40, 1)), "30");  // the scope was undone: nothing more lands in it
            EXPECT_EQ(a.commit(), "30");
            EXPECT_EQ(server_failure("F").fault, ServerFault::OutOfLocks);
        }
        EXPECT_FALSE(a.in_transaction());
        empty_lock_table();
        expect_free(b, 20);
    }
    EXPECT_EQ(sql("SELECT count(*) FROM " + schema_ + ".f"), "3");
}

// The record's lock takes the last free place and the scope test after it in the same statement
// finds none (53200): the read answers "30", told as the server's, and the record's lock the
// statement took is given back at once, never left behind holding the record for every station.
TEST_F(ServerLockTable, ALockStatementThatFailsAfterTakingTheRecordLeavesNoLockBehind)
{
    fill(dir_ / "F.NVX", 3);
    KeyedFile a(dir_ / "F.NVX", layout()), b(dir_ / "F.NVX", layout());
    ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(b.open(OpenMode::InputOutput), "00");
    std::string r = rec(10, 0);
    ASSERT_EQ(a.read(r, 0, Lock::Yes), "00");  // its statements ready before the table fills
    ASSERT_EQ(a.unlock(), "00");

    ASSERT_EQ(fill_lock_table(), "53200");
    ASSERT_TRUE(make_room_for_one_lock());
    r = rec(20, 0);
    EXPECT_EQ(a.read(r, 0, Lock::Yes), "30");
    EXPECT_EQ(server_failure("F").fault, ServerFault::OutOfLocks);
    empty_lock_table();

    EXPECT_EQ(sql("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objsubid = 2 AND classid = '" + schema_ +
                  ".f'::regclass::oid"),
              "0");
    expect_free(b, 20);
    ASSERT_EQ(b.unlock(), "00");
    // And the station goes on.
    r = rec(20, 0);
    EXPECT_EQ(a.read(r, 0, Lock::Yes), "00") << a.last_error();
    EXPECT_EQ(a.rewrite(rec(20, 2, 'a')), "00");
}

// A full lock table that undoes a read snapshot's transaction is told at the snapshot's end by
// its cause, the server's, never as the file damaged.
TEST_F(ServerLockTable, AReadSnapshotUndoneByAFullLockTableIsToldByItsCause)
{
    fill(dir_ / "F.NVX", 3);
    KeyedFile f(dir_ / "F.NVX", layout());
    ASSERT_EQ(f.open(OpenMode::Input), "00");
    ReadSnapshot snapshot({&f});
    ASSERT_EQ(snapshot.status(), "00");
    std::string r = rec(10, 0);
    ASSERT_EQ(f.read(r), "00");  // its statements ready before the table fills

    ASSERT_EQ(fill_lock_table(), "53200");
    r = rec(20, 0);
    EXPECT_EQ(f.read(r), "30");
    empty_lock_table();
    EXPECT_EQ(snapshot.end(), "30");
    EXPECT_EQ(server_failure("F").fault, ServerFault::OutOfLocks);
    EXPECT_FALSE(f.in_read_snapshot());
    r = rec(20, 0);
    EXPECT_EQ(f.read(r), "00");  // and the station goes on
}

namespace {

// The small lock table of a cluster of the test's own: what the server keeps for locks and for
// their holders, apart, is as the server starts it, not as the other tests' fills left it.
class ServerLockTableOfItsOwn : public ServerLockTable {
protected:
    void SetUp() override
    {
        if (!std::getenv("ZELTA_TEST_LOCK_TABLE_FILE"))
            GTEST_SKIP() << "no server given (ZELTA_TEST_LOCK_TABLE_FILE)";
        cluster_ = std::make_unique<PrivateCluster>(" --fast --small-lock-table");
        ASSERT_TRUE(cluster_->ok()) << cluster_->why_not();
        start_on(cluster_->conninfo());
    }
    void TearDown() override
    {
        ServerLockTable::TearDown();
        cluster_.reset();
    }

private:
    std::unique_ptr<PrivateCluster> cluster_;
};

}  // namespace

// A lock refused because another station holds the record is asked again a few times (a holder
// killed a moment ago); a full lock table meeting that probe is told as it is ("30", the
// server's), not as the record held ("99").
TEST_F(ServerLockTableOfItsOwn, AFullLockTableMetByTheHolderGoneProbeIsNotARecordHeld)
{
    fill(dir_ / "F.NVX", 3);
    KeyedFile a(dir_ / "F.NVX", layout()), b(dir_ / "F.NVX", layout());
    ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(b.open(OpenMode::InputOutput), "00");
    std::string r = rec(20, 0);
    ASSERT_EQ(b.read(r, 0, Lock::Yes), "00");
    r = rec(20, 0);
    ASSERT_EQ(a.read(r, 0, Lock::Yes), "99");  // its statements ready before the table fills

    ASSERT_EQ(fill_lock_table_but_for_one_more_holder(), "");
    r = rec(20, 0);
    EXPECT_EQ(a.read(r, 0, Lock::Yes), "30");
    EXPECT_EQ(server_failure("F").fault, ServerFault::OutOfLocks);
    empty_lock_table();

    r = rec(20, 0);
    EXPECT_EQ(a.read(r, 0, Lock::Yes), "99");
    ASSERT_EQ(b.unlock(), "00");
    EXPECT_EQ(a.read(r, 0, Lock::Yes), "00") << a.last_error();
}
