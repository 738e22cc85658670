// zelta-move-files run as the installer runs it, against the test server.
#include "child_process.h"
#include "data_root.h"
#include "server_home.h"

#include <gtest/gtest.h>

#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/wait.h>

using namespace zelta;
using namespace zelta::testing;
namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string output;  // what it said, on stdout and stderr
};

Outcome move_files(const std::string& args)
{
    Outcome r;
    FILE* p = ::popen(("'" ZELTA_MOVE_FILES "' " + args + " 2>&1").c_str(), "r");
    if (p == nullptr)
        return r;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr)
        r.output += buf;
    const int ws = ::pclose(p);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    return r;
}

// Every record of a data file in key order, from the home given; "35" alone when it is missing.
std::vector<std::string> records_of(const std::string& name, const FileLayout& layout, Home home)
{
    KeyedFile f(data_path(name), layout, home);
    const FileStatus s = f.open(OpenMode::Input);
    if (!s.ok())
        return {s.str()};
    std::vector<std::string> out;
    std::string rec(layout.record_length, '\0');
    if (f.start(rec, 0, Relation::GreaterOrEqual).ok())
        while (f.read_next(rec).ok())
            out.push_back(rec);
    return out;
}

Funcion employee(int code, const std::string& name)
{
    Funcion f;
    f.set_codifun(code);
    f.set_nomefun(name);
    return f;
}

// The data files written while it lives go to this machine's SQLite files, the installation's
// server setting put aside.
class OnThisMachine {
public:
    OnThisMachine() : server_(server_setting()) { ::unsetenv("ZELTA_DATABASE"); }
    ~OnThisMachine() { ::setenv("ZELTA_DATABASE", server_.c_str(), 1); }

private:
    std::string server_;
};

// The installation's four data files, as the tests fill them.
struct Installation {
    std::vector<std::string> paramet, eventos, funcion, recibos;
    bool operator==(const Installation&) const = default;
};

Installation installation_at(Home home)
{
    return {records_of(ParametRec::file_name(), ParametRec::file_layout(), home),
            records_of(EventosRec::file_name(), EventosRec::file_layout(), home),
            records_of(Funcion::file_name(), Funcion::file_layout(), home),
            records_of(Recibos::file_name(), Recibos::file_layout(), home)};
}

// All four files with records, RECIBOS with `payslips` of them, where the data files' home is now.
void fill_installation(int payslips)
{
    write_settings();
    write_pay_codes(EventosRec());
    write_records(std::vector<Funcion>{employee(7, "ANA"), employee(12, "JO\xC3O"), employee(300, "ZULEICA")});
    std::vector<Recibos> rs;
    for (int i = 0; i < payslips; ++i) {
        Recibos r;
        r.set_key(i % 300 + 1, 20100101 + i / 300, 1 + i % 2);
        r.set_valoeve(1, 100 * i + 99);
        rs.push_back(r);
    }
    write_records(rs);
}

// The four files made missing on the server, or everything in the data folder removed.
void clear_server()
{
    for (const char* name : {"PARAMET.NVX", "EVENTOS.NVX", "FUNCION.NVX", "RECIBOS.NVX"})
        remove_file(data_path(name));
}

void clear_local()
{
    for (const auto& e : fs::directory_iterator(folders::data_folder()))
        fs::remove(e.path());
}

class MoveFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (test_server().empty())
            GTEST_SKIP() << "no test server (ZELTA_TEST_DATABASE_FILE)";
    }
    DataRoot root_;
};

}  // namespace

TEST(MoveFilesUse, WithoutAServerOrADirectionItSaysSoAndEndsWithStatus2)
{
    DataRoot root;
    write_settings();
    ::unsetenv("ZELTA_DATABASE");
    struct Case {
        const char* args;
        const char* says;
    } cases[] = {{"to-server", "ZELTA_DATABASE"}, {"to-local", "ZELTA_DATABASE"}, {"", "uso"}, {"sideways", "uso"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome r = move_files(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
    EXPECT_EQ(read_settings().bytes(), ParametRec().bytes());
}

TEST_F(MoveFiles, ThereAndBackAgainEveryRecordIsByteIdentical)
{
    {
        OnThisMachine local;
        ParametRec settings;
        settings.set_nomecra("EMPRESA \xC9XITO LTDA");  // Windows-1252 bytes cross as they are
        write_settings(settings);
        write_records(std::vector<Funcion>{employee(7, "ANA"), employee(12, "JO\xC3O"), employee(300, "ZULEICA")});
        // More payslips than one read-ahead batch holds.
        std::vector<Recibos> payslips;
        for (int i = 0; i < 1500; ++i) {
            Recibos r;
            r.set_key(i % 300 + 1, 20100101 + i / 300, 1);
            r.set_valoeve(1, 100 * i + 99);
            payslips.push_back(r);
        }
        write_records(payslips);
    }
    const auto paramet = records_of(ParametRec::file_name(), ParametRec::file_layout(), Home::Local);
    const auto funcion = records_of(Funcion::file_name(), Funcion::file_layout(), Home::Local);
    const auto recibos = records_of(Recibos::file_name(), Recibos::file_layout(), Home::Local);
    ASSERT_EQ(funcion.size(), 3u);
    ASSERT_EQ(recibos.size(), 1500u);

    const std::string server = "servidor (esquema " + server_schema() + ")";
    const std::string folder = folders::data_folder().string();
    Outcome r = move_files("to-server");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.rfind("de " + folder + " para o " + server + "\n", 0), 0u) << r.output;
    EXPECT_NE(r.output.find("EVENTOS.NVX: inexistente na origem; não copiado"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("FUNCION.NVX: 3 registros copiados"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("RECIBOS.NVX: 1500 registros copiados"), std::string::npos) << r.output;
    EXPECT_EQ(records_of(ParametRec::file_name(), ParametRec::file_layout(), Home::Server), paramet);
    EXPECT_EQ(records_of(Funcion::file_name(), Funcion::file_layout(), Home::Server), funcion);
    EXPECT_EQ(records_of(Recibos::file_name(), Recibos::file_layout(), Home::Server), recibos);
    EXPECT_EQ(records_of(EventosRec::file_name(), EventosRec::file_layout(), Home::Server), std::vector<std::string>{"35"});

    // The local files are still there, holding the same records: moving back finds them copied.
    r = move_files("to-local");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.rfind("do " + server + " para " + folder + "\n", 0), 0u) << r.output;
    EXPECT_NE(r.output.find("PARAMET.NVX: já copiado (1 registro, igual ao da origem)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("RECIBOS.NVX: já copiado (1500 registros, iguais aos da origem)"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("copiados\n"), std::string::npos) << r.output;

    clear_local();
    r = move_files("to-local");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(records_of(ParametRec::file_name(), ParametRec::file_layout(), Home::Local), paramet);
    EXPECT_EQ(records_of(Funcion::file_name(), Funcion::file_layout(), Home::Local), funcion);
    EXPECT_EQ(records_of(Recibos::file_name(), Recibos::file_layout(), Home::Local), recibos);
    EXPECT_FALSE(fs::exists(data_path(EventosRec::file_name())));  // still nothing to move
}

// A source without any of the four files (the wrong data root, the wrong schema) is no move.
TEST_F(MoveFiles, NothingAtTheSourceIsAFailure)
{
    for (const char* direction : {"to-server", "to-local"}) {
        SCOPED_TRACE(direction);
        const Outcome r = move_files(direction);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("nenhum arquivo de dados na origem"), std::string::npos) << r.output;
    }
}

// One target file with records stops the whole move before any file is copied; an empty one
// does not count as holding anything.
TEST_F(MoveFiles, ATargetWithRecordsRefusesTheWholeMove)
{
    {
        OnThisMachine local;
        write_settings();
        write_records(std::vector<Funcion>{employee(1, "LOCAL")});
    }
    {
        KeyedFile on_server(data_path(Funcion::file_name()), Funcion::file_layout(), Home::Server);
        ASSERT_EQ(on_server.open(OpenMode::Output).str(), "00");
        ASSERT_EQ(on_server.write(employee(2, "NO SERVIDOR").bytes()).str(), "00");
        KeyedFile empty(data_path(EventosRec::file_name()), EventosRec::file_layout(), Home::Server);
        ASSERT_EQ(empty.open(OpenMode::Output).str(), "00");
    }
    const Outcome r = move_files("to-server");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("FUNCION.NVX"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("1 registro"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("EVENTOS.NVX no servidor"), std::string::npos) << r.output;
    // PARAMET, checked before FUNCION, was not copied either.
    EXPECT_EQ(records_of(ParametRec::file_name(), ParametRec::file_layout(), Home::Server), std::vector<std::string>{"35"});
    EXPECT_EQ(records_of(Funcion::file_name(), Funcion::file_layout(), Home::Server),
              std::vector<std::string>{employee(2, "NO SERVIDOR").bytes()});
    EXPECT_EQ(records_of(Funcion::file_name(), Funcion::file_layout(), Home::Local),
              std::vector<std::string>{employee(1, "LOCAL").bytes()});
}

// A target file already holding exactly its source's records (a run that did not get to its end
// copied it) is left as it is and the rest is copied; one holding anything else still refuses
// the whole move. PARAMET is always copied already.
TEST_F(MoveFiles, ATargetFileIsTakenAsCopiedOnlyWhenItHoldsExactlyItsSourcesRecords)
{
    Installation source;
    {
        OnThisMachine local;
        fill_installation(50);
        source = installation_at(Home::Local);
    }
    Funcion changed = employee(12, "JO\xC3O");
    changed.set_nomecra("OUTRA");
    struct Case {
        const char* funcion_there;
        std::vector<Funcion> funcion;  // what FUNCION holds on the server beforehand
        bool made;                     // FUNCION is there at all
        int status;
        const char* refused;           // what a refusal says FUNCION holds there
    } cases[] = {
        {"missing", {}, false, 0, ""},
        {"empty", {}, true, 0, ""},
        {"the same records", {employee(7, "ANA"), employee(12, "JO\xC3O"), employee(300, "ZULEICA")}, true, 0, ""},
        {"some of them", {employee(7, "ANA"), employee(12, "JO\xC3O")}, true, 1, "2 registros"},
        {"one more", {employee(7, "ANA"), employee(12, "JO\xC3O"), employee(300, "ZULEICA"), employee(301, "RUI")}, true, 1,
         "4 registros"},
        {"one of them changed", {employee(7, "ANA"), changed, employee(300, "ZULEICA")}, true, 1, "3 registros"},
        // Every record counted, past the first that differs.
        {"others from the first", {employee(1, "RUI"), employee(2, "EVA"), employee(3, "LIA"), employee(4, "UGO")}, true, 1,
         "4 registros"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.funcion_there);
        clear_server();
        {
            KeyedFile paramet(data_path(ParametRec::file_name()), ParametRec::file_layout(), Home::Server);
            ASSERT_EQ(paramet.open(OpenMode::Output).str(), "00");
            ASSERT_EQ(paramet.write(source.paramet.at(0)).str(), "00");
        }
        if (c.made) {
            KeyedFile funcion(data_path(Funcion::file_name()), Funcion::file_layout(), Home::Server);
            ASSERT_EQ(funcion.open(OpenMode::Output).str(), "00");
            for (const Funcion& f : c.funcion)
                ASSERT_EQ(funcion.write(f.bytes()).str(), "00");
        }
        const Installation before = installation_at(Home::Server);

        const Outcome r = move_files("to-server");
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find("PARAMET.NVX: já copiado (1 registro, igual ao da origem)"), std::string::npos) << r.output;
        if (c.status == 0) {
            EXPECT_EQ(installation_at(Home::Server), source);
            EXPECT_NE(r.output.find("4 arquivos movidos para o servidor"), std::string::npos) << r.output;
        } else {
            EXPECT_NE(r.output.find(std::string("FUNCION.NVX no servidor (esquema ") + server_schema() + ") já tem " +
                                    c.refused + ": não é sobrescrito"),
                      std::string::npos)
                << r.output;
            EXPECT_NE(r.output.find("nada foi copiado"), std::string::npos) << r.output;
            EXPECT_EQ(installation_at(Home::Server), before);
        }
        OnThisMachine local;
        EXPECT_EQ(installation_at(Home::Local), source);
    }
}

namespace {

// The move run as another process, its output and complaints read line by line as they come.
std::vector<std::string> move_command(const char* direction)
{
    return {"/bin/sh", "-c", std::string("exec '" ZELTA_MOVE_FILES "' ") + direction + " 2>&1"};
}

// Reads what the move says until a line that starts with `prefix`; false when it ended first.
bool said(ChildProcess& move, const std::string& prefix, std::string& heard)
{
    for (std::string l; !(l = move.line(120000)).empty();) {
        heard += l + "\n";
        if (l.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

// Waits until the move's transaction scope on RECIBOS at `to` runs: a read with lock there answers
// "99" meanwhile. False when the move went past it first (it has said what became of RECIBOS) or
// ended, or when two minutes went by with neither (a move that hangs).
bool copying_recibos(ChildProcess& move, Home to, std::string& heard)
{
    KeyedFile target(data_path(Recibos::file_name()), Recibos::file_layout(), to);
    std::string rec = Recibos().bytes();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (;;) {
        if (std::chrono::steady_clock::now() > deadline) {
            heard += "(no scope on RECIBOS and nothing said within two minutes)\n";
            return false;
        }
        if (target.is_open() || target.open(OpenMode::InputOutput).ok()) {
            if (target.read(rec, 0, Lock::Yes) == "99")
                return true;
            target.unlock();
        }
        // Anything said now comes after the copy or ends the run.
        const std::string l = move.line(0);
        if (!l.empty()) {
            heard += l + "\n";
            return false;
        }
    }
}

}  // namespace

// Killed at any moment, a move leaves each target file whole or empty and the source as it was;
// the next run completes it.
TEST_F(MoveFiles, KilledAtAnyMomentTheNextRunCompletesTheMove)
{
    struct Moment {
        const char* name;
        const char* after;  // what the move has said when it is killed (null: where to)
        bool copying;       // and RECIBOS is being written
    } moments[] = {
        {"having said where to", nullptr, false},  // "de" the folder, or "do" servidor
        {"PARAMET landed", "PARAMET.NVX: 1 registro copiado", false},
        {"writing RECIBOS", "FUNCION.NVX: 3 registros copiados", true},
        {"RECIBOS landed", "RECIBOS.NVX: ", false},
    };
    for (const char* direction : {"to-server", "to-local"}) {
        SCOPED_TRACE(direction);
        const bool to_server = std::string(direction) == "to-server";
        const Home from = to_server ? Home::Local : Home::Server, to = to_server ? Home::Server : Home::Local;
        Installation source;
        {
            std::optional<OnThisMachine> local;
            if (to_server)
                local.emplace();
            fill_installation(3000);
        }
        source = installation_at(from);
        ASSERT_EQ(source.recibos.size(), 3000u);
        auto clear_target = [&] { to_server ? clear_server() : clear_local(); };
        for (const Moment& m : moments) {
            SCOPED_TRACE(m.name);
            std::string heard;
            // A move too quick for the moment is run again.
            for (bool killed = false; !killed;) {
                clear_target();
                heard.clear();
                ChildProcess move(move_command(direction));
                ASSERT_TRUE(move.started());
                ASSERT_TRUE(said(move, m.after ? m.after : to_server ? "de " : "do ", heard)) << heard;
                killed = !m.copying || copying_recibos(move, to, heard);
                move.kill9();
            }
            // Whole or nothing, file by file.
            const Installation left = installation_at(to);
            const std::vector<std::string> missing{"35"}, none;
            for (const auto& [there, whole] : {std::pair{left.paramet, source.paramet}, std::pair{left.eventos, source.eventos},
                                               std::pair{left.funcion, source.funcion}, std::pair{left.recibos, source.recibos}})
                EXPECT_TRUE(there == missing || there == none || there == whole) << heard << there.size() << " records";
            EXPECT_EQ(installation_at(from), source);

            const Outcome again = move_files(direction);
            EXPECT_EQ(again.status, 0) << heard << again.output;
            EXPECT_EQ(installation_at(to), source) << heard << again.output;
            EXPECT_EQ(installation_at(from), source);
            if (!to_server) {
                // Nor a killed creation's leftover.
                for (const auto& e : fs::directory_iterator(folders::data_folder()))
                    EXPECT_EQ(e.path().filename().string().find(".novo-"), std::string::npos) << e.path();
            }
        }
        clear_server();
        clear_local();
    }
}
