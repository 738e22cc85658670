// The shared test support itself: a data root that leaves nothing behind, and another station
// that really holds and changes records.
#include "data_root.h"
#include "station.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace zelta;
using namespace zelta::testing;
namespace fs = std::filesystem;

TEST(DataRoot, IsPrivateAndGivesTheEnvironmentBack)
{
    ::setenv("ZELTA_ROOT", "/somewhere", 1);
    ::setenv("ZELTA_PRINT_TO_PDF", "/pdf", 1);
    ::unsetenv("ZELTA_ACCESS_WORD");
    fs::path inside;
    {
        DataRoot root;
        inside = root.path();
        EXPECT_EQ(std::string(std::getenv("ZELTA_ROOT")), inside.string());
        EXPECT_EQ(std::string(std::getenv("HOME")), inside.string());
        EXPECT_EQ(std::getenv("ZELTA_PRINT_TO_PDF"), nullptr);
        EXPECT_TRUE(fs::is_directory(folders::data_folder()));
        EXPECT_EQ(folders::data_folder().string().rfind(inside.string(), 0), 0u);
        ::setenv("ZELTA_ACCESS_WORD", "X", 1);  // a test's own setting does not outlive it
    }
    EXPECT_FALSE(fs::exists(inside));
    EXPECT_EQ(std::string(std::getenv("ZELTA_ROOT")), "/somewhere");
    EXPECT_EQ(std::string(std::getenv("ZELTA_PRINT_TO_PDF")), "/pdf");
    EXPECT_EQ(std::getenv("ZELTA_ACCESS_WORD"), nullptr);
}

TEST(DataRoot, RecordsWrittenAreReadBackWhole)
{
    DataRoot root;
    EventosRec t;
    t.set_desceve(150, "ULTIMO");
    write_pay_codes(t);
    EXPECT_EQ(read_pay_codes().bytes(), t.bytes());
    damage_record(EventosRec::file_name(), "1short");
    KeyedFile f(data_path(EventosRec::file_name()), EventosRec::file_layout());
    std::string rec = EventosRec().bytes();
    ASSERT_TRUE(f.open(OpenMode::Input).ok());
    EXPECT_EQ(f.read(rec).str().substr(0, 1), "3");  // damaged, never a short record
}

TEST(Station, HoldsARecordUntilItLetsGo)
{
    DataRoot root;
    write_settings();
    KeyedFile f(data_path(ParametRec::file_name()), ParametRec::file_layout());
    ASSERT_TRUE(f.open(OpenMode::InputOutput).ok());
    std::string rec = ParametRec().bytes();
    Holder other(ParametRec::file_name());
    ASSERT_TRUE(other.held());
    EXPECT_EQ(f.read(rec, 0, Lock::Yes).str(), "99");
    ASSERT_TRUE(other.release());
    EXPECT_FALSE(other.held());
    EXPECT_EQ(f.read(rec, 0, Lock::Yes).str(), "00");
    // Now this station holds it: the other one's save waits its turn and is refused.
    EXPECT_EQ(change_elsewhere(ParametRec::file_name(), ParametRec::kParNomecra.offset, "NOVA"), "99");
}

TEST(Station, ChangesOnlyTheBytesItIsGiven)
{
    DataRoot root;
    const ParametRec before;
    write_settings(before);
    EXPECT_EQ(change_elsewhere(ParametRec::file_name(), ParametRec::kParNomecra.offset, "NOVA \xC9"), "00");
    ParametRec expected = before;
    expected.set_nomecra("NOVA \xC9");
    EXPECT_EQ(read_settings().bytes(), expected.bytes());
    // Bytes past the record's end are refused, the record left as it was.
    EXPECT_NE(change_elsewhere(ParametRec::file_name(), ParametRec::kLength - 1, "XY"), "00");
    EXPECT_EQ(read_settings().bytes(), expected.bytes());
}

TEST(Station, HoldsARecordOfAnyDataFileByItsKey)
{
    DataRoot root;
    Funcion a, b;
    a.set_codifun(1234);
    a.set_codifun_alt(1234);
    b.set_codifun(5000);
    b.set_codifun_alt(5000);
    write_records(std::vector<Funcion>{a, b});
    Holder other(Funcion::file_name(), "001234");
    ASSERT_TRUE(other.held());
    KeyedFile f(data_path(Funcion::file_name()), Funcion::file_layout());
    ASSERT_TRUE(f.open(OpenMode::Input).ok());
    std::string rec = b.bytes();
    EXPECT_EQ(f.read(rec).str(), "00");  // another employee is free
    rec = a.bytes();
    EXPECT_EQ(f.read(rec).str(), "99");
}

TEST(Station, WritesChangesAndDeletesARecordByItsKey)
{
    DataRoot root;
    Funcion a;
    a.set_codifun(7);
    write_records(std::vector<Funcion>{a});
    Funcion b;
    b.set_codifun(121);
    EXPECT_EQ(write_elsewhere(Funcion::file_name(), b.bytes()), "00");
    EXPECT_EQ(write_elsewhere(Funcion::file_name(), b.bytes()), "22");  // the code is taken
    EXPECT_NE(write_elsewhere(Funcion::file_name(), "short"), "00");
    EXPECT_EQ(change_elsewhere(Funcion::file_name(), Funcion::kNomefun.offset, "ANA", "000121"), "00");
    b.set_nomefun("ANA");
    EXPECT_EQ(read_record(b).bytes(), b.bytes());
    EXPECT_EQ(read_record(a).bytes(), a.bytes()) << "only the keyed record changes";
    {
        Holder other(Funcion::file_name(), "000007");
        ASSERT_TRUE(other.held());
        EXPECT_EQ(delete_elsewhere(Funcion::file_name(), "000007"), "99");
    }
    EXPECT_EQ(delete_elsewhere(Funcion::file_name(), "000007"), "00");
    EXPECT_EQ(delete_elsewhere(Funcion::file_name(), "000007"), "23");
    EXPECT_EQ(read_record(b).bytes(), b.bytes());
}

// On the test server each data root gets a schema of its own, gone with it, so that the files a
// test makes are as fresh as its folder and nothing of one test meets the next.
TEST(ServerSchema, EachDataRootHasItsOwnSchemaGoneWithIt)
{
    if (test_server().empty())
        GTEST_SKIP() << "no test server (ZELTA_TEST_DATABASE_FILE)";
    const std::string process_schema = server_schema();
    std::string inner;
    {
        DataRoot root;
        inner = server_schema();
        EXPECT_NE(inner, process_schema);
        EXPECT_EQ(resolve_home(data_path(ParametRec::file_name()), Home::Automatic), Home::Server);
        write_settings();
        EXPECT_EQ(server_value("SELECT count(*) FROM pg_namespace WHERE nspname = '" + inner + "'"), "1");
        EXPECT_EQ(server_value("SELECT count(*) FROM " + server_table(data_path(ParametRec::file_name()))), "1");
        {
            DataRoot next;
            EXPECT_NE(server_schema(), inner);
            FileStatus s;
            read_record<ParametRec>(ParametRec(), &s);
            EXPECT_EQ(s.str(), "35");  // the other root's file is not there
        }
        EXPECT_EQ(server_schema(), inner);
    }
    EXPECT_EQ(server_schema(), process_schema);
    EXPECT_EQ(server_value("SELECT count(*) FROM pg_namespace WHERE nspname = '" + inner + "'"), "0");
}

// A data file made missing behind the layer's back is missing for it, on either home, and is
// made anew by the next output open without a trace of what it held.
TEST(DataRoot, ARemovedFileIsMissingAndMadeAnewWhole)
{
    DataRoot root;
    Funcion ana;
    ana.set_codifun(7);
    write_records(std::vector<Funcion>{ana});
    ASSERT_TRUE(remove_file(data_path(Funcion::file_name())));
    FileStatus s;
    read_record(ana, &s);
    EXPECT_EQ(s.str(), "35");
    create_empty<Funcion>();
    read_record(ana, &s);
    EXPECT_EQ(s.str(), "23");
}
