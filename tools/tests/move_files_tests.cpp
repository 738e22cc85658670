// zelta-move-files run as the installer runs it, against the test server.
#include "data_root.h"
#include "server_home.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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
    } cases[] = {{"to-server", "ZELTA_DATABASE"}, {"to-local", "ZELTA_DATABASE"}, {"", "usage"}, {"sideways", "usage"}};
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

    Outcome r = move_files("to-server");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("EVENTOS.NVX: not at the source; skipped"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("FUNCION.NVX: 3 records copied"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("RECIBOS.NVX: 1500 records copied"), std::string::npos) << r.output;
    EXPECT_EQ(records_of(ParametRec::file_name(), ParametRec::file_layout(), Home::Server), paramet);
    EXPECT_EQ(records_of(Funcion::file_name(), Funcion::file_layout(), Home::Server), funcion);
    EXPECT_EQ(records_of(Recibos::file_name(), Recibos::file_layout(), Home::Server), recibos);
    EXPECT_EQ(records_of(EventosRec::file_name(), EventosRec::file_layout(), Home::Server), std::vector<std::string>{"35"});

    // The local files are still there and hold records: moving back is refused, nothing changes.
    r = move_files("to-local");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("PARAMET.NVX"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("FUNCION.NVX"), std::string::npos) << r.output;

    for (const auto& e : fs::directory_iterator(folders::data_folder()))
        fs::remove(e.path());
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
        EXPECT_NE(r.output.find("no data file at the source"), std::string::npos) << r.output;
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
    EXPECT_NE(r.output.find("1 record"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("EVENTOS.NVX on the server"), std::string::npos) << r.output;
    // PARAMET, checked before FUNCION, was not copied either.
    EXPECT_EQ(records_of(ParametRec::file_name(), ParametRec::file_layout(), Home::Server), std::vector<std::string>{"35"});
    EXPECT_EQ(records_of(Funcion::file_name(), Funcion::file_layout(), Home::Server),
              std::vector<std::string>{employee(2, "NO SERVIDOR").bytes()});
    EXPECT_EQ(records_of(Funcion::file_name(), Funcion::file_layout(), Home::Local),
              std::vector<std::string>{employee(1, "LOCAL").bytes()});
}
