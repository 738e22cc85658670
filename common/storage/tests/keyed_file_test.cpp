#include "zelta/keyed_file.h"

#include "child_process.h"
#include "data_root.h"
#include "keyed_file_fixture.h"
#include "pauses.h"
#include "../src/keyed_file_shared.h"
#include "server_home.h"
#include "station.h"
#include "zelta/folders.h"
#include "zelta/records.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <iterator>
#include <unistd.h>
#include <vector>

using namespace zelta;
using namespace zelta::testing::keyed;
namespace fs = std::filesystem;

namespace {

// A file with records pk 10, 20, ... 10*n; alternate key = pk % 3 for pk/10.
void fill_file(const fs::path& p, int n)
{
    KeyedFile f(p, layout());
    ASSERT_TRUE(f.open(OpenMode::Output).ok()) << f.last_error();
    {
        TransactionScope scope(f);  // one sync for the lot
        for (int i = 1; i <= n; ++i)
            ASSERT_TRUE(f.write(rec(10 * i, i % 3)).ok());
        ASSERT_TRUE(scope.commit().ok());
    }
    ASSERT_TRUE(f.close().ok());
}

}  // namespace

namespace {

// Holds the read-ahead for as long as a test needs (or drops it at once), instead of racing
// the 10 ms a batch is served without asking the file.
class ReadAheadWindow {
public:
    explicit ReadAheadWindow(std::chrono::nanoseconds w) { set_read_ahead_window(w); }
    ~ReadAheadWindow() { set_read_ahead_window(std::chrono::milliseconds(10)); }
};

constexpr auto kHeld = std::chrono::hours(1);

std::string file_bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Changes a record behind the layer's back, from this process, as another station would.
void change_directly(const fs::path& p, int pk, const std::string& data)
{
    char key[8];
    std::snprintf(key, sizeof key, "%05d", pk);
    EXPECT_EQ(zelta::testing::store_directly(p, key, data), 1);
}

// The files of these tests live on the installation's server (the same tests run on both homes).
bool on_server() { return resolve_home(fs::temp_directory_path() / "F.NVX", Home::Automatic) == Home::Server; }

}  // namespace

// The page size the storage benchmark chose (docs/benchmark.md) is the one a new file gets,
// whichever way output makes it: a file that is not there, and one that is not ours.
TEST(KeyedFile, ANewFileHasSixteenKibPagesAndIsInWal)
{
    if (on_server())
        GTEST_SKIP() << "SQLite pages and journal: the server has its own storage";
    TempDir t;
    std::ofstream(t / "OUTRO.NVX") << "not a keyed file";
    for (const char* name : {"F.NVX", "OUTRO.NVX"}) {
        SCOPED_TRACE(name);
        KeyedFile f(t / name, layout());
        ASSERT_EQ(f.open(OpenMode::Output), "00") << f.last_error();
        ASSERT_EQ(f.write(rec(10, 1)), "00");
        ASSERT_EQ(f.close(), "00");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2((t / name).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        auto pragma = [&](const char* sql) {
            sqlite3_stmt* s = nullptr;
            std::string v;
            if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
                v = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            sqlite3_finalize(s);
            return v;
        };
        EXPECT_EQ(pragma("PRAGMA page_size"), "16384");
        EXPECT_EQ(pragma("PRAGMA journal_mode"), "wal");
        sqlite3_close(db);
    }
}

TEST(KeyedFile, MissingFileAnswers35AndIsNeverCreated)
{
    TempDir t;
    for (OpenMode m : {OpenMode::Input, OpenMode::InputOutput}) {
        KeyedFile f(t / "NADA.NVX", layout());
        EXPECT_EQ(f.open(m), "35");
        EXPECT_FALSE(f.is_open());
    }
    EXPECT_FALSE(fs::exists(t / "NADA.NVX"));
}

TEST(KeyedFile, WriteReadRewriteDelete)
{
    TempDir t;
    KeyedFile f(t / "F.NVX", layout());
    ASSERT_EQ(f.open(OpenMode::Output), "00");
    EXPECT_EQ(f.write(rec(1, 5, 'a')), "00");
    EXPECT_EQ(f.write(rec(1, 6, 'b')), "22");  // duplicate primary key: nothing changes
    EXPECT_EQ(f.write(rec(2, 5, 'c')), "00");  // duplicate alternate key is allowed
    EXPECT_EQ(f.close(), "00");

    ASSERT_EQ(f.open(OpenMode::InputOutput), "00");
    std::string r = rec(1, 0);
    EXPECT_EQ(f.read(r), "00");
    EXPECT_EQ(r, rec(1, 5, 'a'));
    r = rec(3, 0);
    EXPECT_EQ(f.read(r), "23");
    EXPECT_EQ(r, rec(3, 0));  // the record area is untouched on "23"

    EXPECT_EQ(f.rewrite(rec(1, 9, 'z')), "00");
    EXPECT_EQ(f.rewrite(rec(7, 9, 'z')), "23");
    r = rec(0, 9);
    EXPECT_EQ(f.read(r, 1), "00");  // by the changed alternate key
    EXPECT_EQ(r, rec(1, 9, 'z'));

    EXPECT_EQ(f.remove(rec(2, 0)), "00");
    EXPECT_EQ(f.remove(rec(2, 0)), "23");
    r = rec(2, 0);
    EXPECT_EQ(f.read(r), "23");
    EXPECT_EQ(f.close(), "00");

    // Output empties an existing file.
    ASSERT_EQ(f.open(OpenMode::Output), "00");
    EXPECT_EQ(f.close(), "00");
    ASSERT_EQ(f.open(OpenMode::Input), "00");
    r = rec(1, 0);
    EXPECT_EQ(f.read(r), "23");
}

TEST(KeyedFile, UniqueAlternateKeyRefusesDuplicates)
{
    TempDir t;
    KeyedFile f(t / "U.NVX", FileLayout{20, {KeyDef{0, 5, false}, KeyDef{5, 3, false}}});
    ASSERT_EQ(f.open(OpenMode::Output), "00");
    ASSERT_EQ(f.close(), "00");
    ASSERT_EQ(f.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(f.write(rec(1, 7, 'a')), "00");
    ASSERT_EQ(f.write(rec(2, 8, 'b')), "00");
    EXPECT_EQ(f.write(rec(3, 7, 'c')), "22");
    EXPECT_EQ(f.rewrite(rec(2, 7, 'd')), "22");
    std::string r = rec(2, 0);
    ASSERT_EQ(f.read(r), "00");
    EXPECT_EQ(r, rec(2, 8, 'b'));  // the refused rewrite changed nothing
    r = rec(3, 0);
    EXPECT_EQ(f.read(r), "23");
    ASSERT_EQ(f.start(rec(0, 0), 1, Relation::GreaterOrEqual), "00");
    ASSERT_EQ(f.read_next(r), "00");
    EXPECT_EQ(pk_of(r), 1);
    ASSERT_EQ(f.read_next(r), "00");
    EXPECT_EQ(pk_of(r), 2);
}

// A change to a record that is not there is "23", whatever its new keys would clash with.
TEST(KeyedFile, ARewriteOfAMissingRecordAnswers23WhateverItsAlternateKey)
{
    TempDir t;
    KeyedFile f(t / "U.NVX", FileLayout{20, {KeyDef{0, 5, false}, KeyDef{5, 3, false}}});
    ASSERT_EQ(f.open(OpenMode::Output), "00");
    ASSERT_EQ(f.close(), "00");
    ASSERT_EQ(f.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(f.write(rec(1, 7, 'a')), "00");
    for (const std::string& missing : {rec(5, 7, 'z'), rec(5, 9, 'z')}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(f.rewrite(missing), "23");
        EXPECT_EQ(f.remove(missing), "23");
    }
    std::string r = rec(0, 7);
    ASSERT_EQ(f.read(r, 1), "00");
    EXPECT_EQ(r, rec(1, 7, 'a'));
}

TEST(KeyedFile, StartRelationsOnThePrimaryKey)
{
    TempDir t;
    fill_file(t / "F.NVX", 3);  // 10, 20, 30
    KeyedFile f(t / "F.NVX", layout());
    ASSERT_EQ(f.open(OpenMode::Input), "00");
    struct Case {
        Relation rel;
        int key;
        const char* status;
        int first;  // record returned by the next read (next and previous alike)
        int after_next;  // then read next (0 = end)
    } cases[] = {
        {Relation::Equal, 20, "00", 20, 30},       {Relation::Equal, 25, "23", 0, 0},
        {Relation::GreaterOrEqual, 20, "00", 20, 30}, {Relation::GreaterOrEqual, 21, "00", 30, 0},
        {Relation::Greater, 20, "00", 30, 0},      {Relation::Greater, 30, "23", 0, 0},
        {Relation::Less, 20, "00", 10, 20},        {Relation::Less, 10, "23", 0, 0},
        {Relation::LessOrEqual, 20, "00", 20, 30}, {Relation::LessOrEqual, 99999, "00", 30, 0},
        {Relation::GreaterOrEqual, 0, "00", 10, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.rel)) + " " + std::to_string(c.key));
        ASSERT_EQ(f.start(rec(c.key, 0), 0, c.rel), c.status);
        if (c.first == 0)
            continue;
        std::string r(20, ' ');
        ASSERT_EQ(f.read_next(r), "00");
        EXPECT_EQ(pk_of(r), c.first);
        if (c.after_next) {
            ASSERT_EQ(f.read_next(r), "00");
            EXPECT_EQ(pk_of(r), c.after_next);
        } else {
            EXPECT_EQ(f.read_next(r), "10");
        }
        // The same start read backwards returns the same record first.
        ASSERT_EQ(f.start(rec(c.key, 0), 0, c.rel), "00");
        ASSERT_EQ(f.read_previous(r), "00");
        EXPECT_EQ(pk_of(r), c.first);
    }
}

TEST(KeyedFile, AlternateKeyWithDuplicatesReadsInKeyThenPrimaryOrder)
{
    TempDir t;
    fill_file(t / "F.NVX", 9);  // alternate keys: 10:1 20:2 30:0 40:1 50:2 60:0 70:1 80:2 90:0
    KeyedFile f(t / "F.NVX", layout());
    ASSERT_EQ(f.open(OpenMode::Input), "00");
    ASSERT_EQ(f.start(rec(0, 1), 1, Relation::GreaterOrEqual), "00");
    std::vector<int> got;
    std::string r(20, ' ');
    while (f.read_next(r) == "00")
        got.push_back(pk_of(r));
    EXPECT_EQ(f.status(), "10");
    EXPECT_EQ(got, (std::vector<int>{10, 40, 70, 20, 50, 80}));

    // Less than alternate key 2 stands at the greatest key below: the last duplicate of 1.
    ASSERT_EQ(f.start(rec(0, 2), 1, Relation::Less), "00");
    got.clear();
    while (f.read_previous(r) == "00")
        got.push_back(pk_of(r));
    EXPECT_EQ(got, (std::vector<int>{70, 40, 10, 90, 60, 30}));

    // Random read on the alternate key finds the first duplicate; read next goes on from it.
    r = rec(0, 2);
    ASSERT_EQ(f.read(r, 1), "00");
    EXPECT_EQ(pk_of(r), 20);
    ASSERT_EQ(f.read_next(r), "00");
    EXPECT_EQ(pk_of(r), 50);
}

TEST(KeyedFile, StartOnTheLeadingPartOfAKey)
{
    TempDir t;
    KeyedFile f(t / "F.NVX", layout());
    ASSERT_EQ(f.open(OpenMode::Output), "00");
    for (int pk : {12001, 12002, 12099, 13000, 11999})
        ASSERT_EQ(f.write(rec(pk, 0)), "00");
    std::string r(20, ' ');
    struct Case {
        Relation rel;
        int first;
    } cases[] = {{Relation::Equal, 12001},  {Relation::GreaterOrEqual, 12001}, {Relation::Greater, 13000},
                 {Relation::Less, 11999}, {Relation::LessOrEqual, 12099}};
    ASSERT_EQ(f.close(), "00");
    ASSERT_EQ(f.open(OpenMode::Input), "00");
    for (const auto& c : cases) {
        ASSERT_EQ(f.start(rec(12000, 0), 0, c.rel, 2), "00");  // "12"
        ASSERT_EQ(f.read_next(r), "00");
        EXPECT_EQ(pk_of(r), c.first) << static_cast<int>(c.rel);
    }
    EXPECT_EQ(f.start(rec(14000, 0), 0, Relation::Equal, 2), "23");
    // No key starts "125", though larger keys exist: the leading bytes bound the start.
    EXPECT_EQ(f.start(rec(12500, 0), 0, Relation::Equal, 3), "23");
    ASSERT_EQ(f.start(rec(13000, 0), 0, Relation::Equal, 2), "00");
    ASSERT_EQ(f.read_next(r), "00");
    EXPECT_EQ(pk_of(r), 13000);
}

TEST(KeyedFile, CallsOutOfOrderAnswer4x)
{
    TempDir t;
    fill_file(t / "F.NVX", 2);
    KeyedFile f(t / "F.NVX", layout());
    std::string r = rec(10, 0);
    EXPECT_EQ(f.close(), "42");
    EXPECT_EQ(f.read(r), "47");
    ASSERT_EQ(f.open(OpenMode::Input), "00");
    EXPECT_EQ(f.open(OpenMode::Input), "41");
    EXPECT_EQ(f.read_next(r), "46");
    EXPECT_EQ(f.write(rec(5, 0)), "48");
    EXPECT_EQ(f.rewrite(r), "49");
    EXPECT_EQ(f.remove(r), "49");
    std::string shortrec = "00010";
    EXPECT_EQ(f.read(shortrec), "44");
    ASSERT_EQ(f.close(), "00");
    ASSERT_EQ(f.open(OpenMode::InputOutput), "00");
    EXPECT_EQ(f.write(std::string(19, '0')), "44");
    EXPECT_EQ(f.write(std::string(21, '0')), "44");
    ASSERT_EQ(f.close(), "00");
    ASSERT_EQ(f.open(OpenMode::Output), "00");
    EXPECT_EQ(f.read(r), "47");
}

TEST(KeyedFile, LockHeldByAnotherOpenInTheSameProcess)
{
    TempDir t;
    fill_file(t / "F.NVX", 3);
    KeyedFile a(t / "F.NVX", layout()), b(t / "F.NVX", layout());
    ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(b.open(OpenMode::InputOutput), "00");
    std::string ra = rec(20, 0), rb = rec(20, 0);
    ASSERT_EQ(a.read(ra, 0, Lock::Yes), "00");
    EXPECT_EQ(a.read(ra, 0, Lock::Yes), "00");  // the holder may read its own record again
    EXPECT_EQ(b.read(rb, 0, Lock::Yes), "99");
    EXPECT_EQ(b.read(rb), "99");
    EXPECT_EQ(b.rewrite(rec(20, 0, 'q')), "99");
    EXPECT_EQ(b.remove(rec(20, 0)), "99");
    ASSERT_EQ(a.rewrite(rec(20, 2, 'n')), "00");  // rewrite releases the lock
    ASSERT_EQ(b.read(rb, 0, Lock::Yes), "00");
    EXPECT_EQ(rb, rec(20, 2, 'n'));
    EXPECT_EQ(a.read(ra), "99");
    ASSERT_EQ(b.close(), "00");  // close releases every lock
    EXPECT_EQ(a.read(ra), "00");
}

TEST(KeyedFile, LockAcrossProcessesAndTheRefusedReadKeepsThePosition)
{
    TempDir t;
    fill_file(t / "F.NVX", 3);
    Child child({"lock", (t / "F.NVX").string(), "20"});
    ASSERT_EQ(child.line(), "00");
    ASSERT_EQ(child.line(), "locked 00");

    for (OpenMode m : {OpenMode::Input, OpenMode::InputOutput}) {
        KeyedFile f(t / "F.NVX", layout());
        ASSERT_EQ(f.open(m), "00");
        std::string r = rec(20, 0);
        EXPECT_EQ(f.read(r), "99");
        EXPECT_EQ(f.read(r, 0, Lock::Yes), "99");
        r = rec(0, 2);
        EXPECT_EQ(f.read(r, 1), "99");  // found by the alternate key, still refused
        ASSERT_EQ(f.start(rec(0, 0), 0, Relation::GreaterOrEqual), "00");
        ASSERT_EQ(f.read_next(r), "00");
        EXPECT_EQ(pk_of(r), 10);
        EXPECT_EQ(f.read_next(r), "99");
        EXPECT_EQ(pk_of(r), 10);  // the record area keeps the last record read
        EXPECT_EQ(f.read_next(r), "99");  // and the position stays on the locked record
    }

    KeyedFile f(t / "F.NVX", layout());
    ASSERT_EQ(f.open(OpenMode::InputOutput), "00");
    std::string r(20, ' ');
    ASSERT_EQ(f.start(rec(30, 0), 0, Relation::Equal), "00");
    ASSERT_EQ(f.read_previous(r), "00");
    ASSERT_EQ(f.read_previous(r), "99");
    child.send("release");
    ASSERT_EQ(child.line(), "released 00");
    ASSERT_EQ(f.read_previous(r, Lock::Yes), "00");
    EXPECT_EQ(pk_of(r), 20);  // the refused record, not the one after it
    ASSERT_EQ(f.read_previous(r), "00");
    EXPECT_EQ(pk_of(r), 10);
    child.kill9();  // before this open closes, so that the last holder leaves nothing behind
}

TEST(KeyedFile, LockOfAKilledProcessVanishes)
{
    TempDir t;
    fill_file(t / "F.NVX", 3);
    Child child({"lock", (t / "F.NVX").string(), "10"});
    ASSERT_EQ(child.line(), "00");
    ASSERT_EQ(child.line(), "locked 00");
    KeyedFile f(t / "F.NVX", layout());
    ASSERT_EQ(f.open(OpenMode::InputOutput), "00");
    std::string r = rec(10, 0);
    ASSERT_EQ(f.read(r, 0, Lock::Yes), "99");
    child.kill9();
    EXPECT_EQ(f.read(r, 0, Lock::Yes), "00");
}

TEST(KeyedFile, EveryAcknowledgedWriteSurvivesAKill)
{
    TempDir t;
    fill_file(t / "F.NVX", 0);
    int acknowledged = 0;
    {
        Child child({"write", (t / "F.NVX").string(), "100000"});
        // Kill it in the middle of its run.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until) {
            std::string l = child.line();
            ASSERT_EQ(l.rfind("ok ", 0), 0u) << l;
            acknowledged = std::stoi(l.substr(3));
        }
        child.kill9();
    }
    ASSERT_GT(acknowledged, 0);
    KeyedFile f(t / "F.NVX", layout());
    ASSERT_EQ(f.open(OpenMode::Input), "00");
    for (int i = 1; i <= acknowledged; ++i) {
        std::string r = rec(i, 0);
        ASSERT_EQ(f.read(r), "00") << "record " << i << " of " << acknowledged;
        EXPECT_EQ(r, rec(i, i % 7, 'w'));
    }
}

TEST(KeyedFile, AKilledTransactionLeavesNothingHalfWritten)
{
    TempDir t;
    {
        KeyedFile f(t / "F.NVX", layout());
        ASSERT_EQ(f.open(OpenMode::Output), "00");
        ASSERT_EQ(f.write(rec(1, 0, 'o')), "00");
    }
    {
        Child child({"tx", (t / "F.NVX").string(), "500"});
        ASSERT_EQ(child.line(), "inside");
        // While the scope is open, the others still see the file as it was.
        KeyedFile f(t / "F.NVX", layout());
        ASSERT_EQ(f.open(OpenMode::Input), "00");
        std::string r = rec(1001, 0);
        EXPECT_EQ(f.read(r), "23");
        child.kill9();
    }
    KeyedFile f(t / "F.NVX", layout());
    ASSERT_EQ(f.open(OpenMode::InputOutput), "00");
    std::string r = rec(1001, 0);
    EXPECT_EQ(f.read(r), "23");
    r = rec(1, 0);
    ASSERT_EQ(f.read(r), "00");
    EXPECT_EQ(r, rec(1, 0, 'o'));  // the rewrite inside the scope is gone too
    EXPECT_EQ(f.write(rec(2, 0)), "00");  // and the file is writable again
}

TEST(KeyedFile, WhileAnotherScopeRunsAReadWithLockAnswers99)
{
    // The scope has rewritten record 1 and given back its lock, but its change lands only at
    // the commit: a station that could lock record 1 now would read the old bytes and later
    // write them back over the scope's change.
    TempDir t;
    {
        KeyedFile f(t / "F.NVX", layout());
        ASSERT_EQ(f.open(OpenMode::Output), "00");
        ASSERT_EQ(f.write(rec(1, 0, 'o')), "00");
        ASSERT_EQ(f.write(rec(2, 0, 'o')), "00");
    }
    KeyedFile f(t / "F.NVX", layout());
    ASSERT_EQ(f.open(OpenMode::InputOutput), "00");
    {
        Child child({"tx", (t / "F.NVX").string(), "5"});
        ASSERT_EQ(child.line(), "inside");
        std::string r = rec(1, 0);
        EXPECT_EQ(f.read(r, 0, Lock::Yes), "99");
        r = rec(2, 0);
        EXPECT_EQ(f.read(r, 0, Lock::Yes), "99");  // every record: the scope may touch any
        EXPECT_EQ(f.read(r), "00");                // reading without a lock goes on
        EXPECT_EQ(r, rec(2, 0, 'o'));
        child.kill9();
    }
    std::string r = rec(1, 0);
    ASSERT_EQ(f.read(r, 0, Lock::Yes), "00");
    EXPECT_EQ(r, rec(1, 0, 'o'));
    // Our own scope does not stand in our own way, and ends with its commit.
    ASSERT_EQ(f.unlock(), "00");
    {
        TransactionScope scope(f);
        ASSERT_EQ(scope.status(), "00");
        r = rec(1, 0);
        ASSERT_EQ(f.read(r, 0, Lock::Yes), "00");
        ASSERT_EQ(f.rewrite(rec(1, 0, 'n')), "00");
        ASSERT_EQ(scope.commit(), "00");
    }
    KeyedFile other(t / "F.NVX", layout());
    ASSERT_EQ(other.open(OpenMode::InputOutput), "00");
    r = rec(1, 0);
    EXPECT_EQ(other.read(r, 0, Lock::Yes), "00");
    EXPECT_EQ(r, rec(1, 0, 'n'));
}

// Inside its own scope a holder scans with lock and unlocks as it goes (a raise, a re-key):
// its scope stands in nobody's way but its own, and an unlock gives back the records, never the
// scope, which keeps every other holder's read with lock out until the commit. Outside a scope,
// a record unlocked is another holder's to take at once.
TEST(KeyedFile, AnUnlockInsideAScopeKeepsTheScopeAndOutsideLetsTheRecordGo)
{
    TempDir t;
    fill_file(t / "F.NVX", 4);
    KeyedFile a(t / "F.NVX", layout()), other(t / "F.NVX", layout());
    ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(other.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(a.begin_transaction(), "00");
    ASSERT_EQ(a.start(rec(0, 0), 1, Relation::GreaterOrEqual), "00");
    std::vector<int> got;
    std::string r(20, ' ');
    while (a.read_next(r, Lock::Yes) == "00") {
        got.push_back(pk_of(r));
        std::string o = rec(pk_of(r), 0);
        EXPECT_EQ(other.read(o, 0, Lock::Yes), "99") << pk_of(r);
        if (pk_of(r) % 20 == 0) {
            r[19] = 's';
            ASSERT_EQ(a.rewrite(r), "00");  // gives the record back, as an unlock does
        } else {
            ASSERT_EQ(a.unlock(), "00");
        }
        EXPECT_EQ(other.read(o, 0, Lock::Yes), "99") << pk_of(r);  // the scope holds on
    }
    EXPECT_EQ(a.status(), "10");
    EXPECT_EQ(got, (std::vector<int>{30, 10, 40, 20}));
    ASSERT_EQ(a.commit(), "00");
    r = rec(20, 0);
    ASSERT_EQ(other.read(r, 0, Lock::Yes), "00");
    EXPECT_EQ(r[19], 's');
    ASSERT_EQ(other.unlock(), "00");
    for (const int pk : {10, 20}) {
        std::string mine = rec(pk, 0), theirs = rec(pk, 0);
        ASSERT_EQ(a.read(mine, 0, Lock::Yes), "00") << pk;
        EXPECT_EQ(other.read(theirs, 0, Lock::Yes), "99") << pk;
        ASSERT_EQ(a.unlock(), "00");
        EXPECT_EQ(other.read(theirs, 0, Lock::Yes), "00") << pk;
        EXPECT_EQ(a.read(mine, 0, Lock::Yes), "99") << pk;
        ASSERT_EQ(other.unlock(), "00");
    }
}

// A run that meets a record held elsewhere rolls its scope back and waits outside it: a rollback
// leaves the records as they were and the holder's locks as they were at the begin, so the locks
// of records held before it that its rewrites and deletes gave up are held again (once, whatever
// happened to them inside), while one first taken inside the scope and given up by its change
// stays given up: what a run holds never grows with what it changed. A commit lets them go with
// the changes; an unlock meanwhile gives them up for good.
TEST(KeyedFile, ARollbackTakesBackTheLocksHeldAtItsBegin)
{
    enum class End { Commit, Rollback, UnlockThenRollback, UnlockOneThenRollback };
    struct Case {
        const char* name;
        bool locked_before;  // the lock was taken before the scope began
        bool remove;         // delete rather than rewrite
        End end;
        bool still_held;     // after the scope, by the run's holder
        bool changed;
        bool twice = false;   // read with lock and rewritten again in the scope
        bool reread = false;  // read with lock again after its change, and left so
    };
    const Case cases[] = {
        {"taken before, rewritten, rolled back", true, false, End::Rollback, true, false},
        {"taken before, deleted, rolled back", true, true, End::Rollback, true, false},
        {"taken before, rewritten twice, rolled back", true, false, End::Rollback, true, false, true},
        {"taken before, rewritten, read again, rolled back", true, false, End::Rollback, true, false, false, true},
        {"taken inside, rewritten, rolled back", false, false, End::Rollback, false, false},
        {"taken inside, deleted, rolled back", false, true, End::Rollback, false, false},
        {"taken inside, rewritten twice, rolled back", false, false, End::Rollback, false, false, true},
        {"taken inside, rewritten, read again, rolled back", false, false, End::Rollback, true, false, false, true},
        {"taken before, rewritten, committed", true, false, End::Commit, false, true},
        {"taken inside, deleted, committed", false, true, End::Commit, false, true},
        {"taken before, rewritten, unlocked, rolled back", true, false, End::UnlockThenRollback, false, false},
        {"taken before, rewritten, let go alone, rolled back", true, false, End::UnlockOneThenRollback, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        fill_file(t / "F.NVX", 3);
        KeyedFile a(t / "F.NVX", layout()), other(t / "F.NVX", layout());
        ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
        ASSERT_EQ(other.open(OpenMode::InputOutput), "00");
        std::string r = rec(20, 0);
        if (c.locked_before) {
            ASSERT_EQ(a.read(r, 0, Lock::Yes), "00");
        }
        {
            TransactionScope scope(a);
            ASSERT_EQ(scope.status(), "00");
            r = rec(20, 0);
            ASSERT_EQ(a.read(r, 0, Lock::Yes), "00");
            ASSERT_EQ(c.remove ? a.remove(r) : a.rewrite(rec(20, 2, 'n')), "00");
            if (c.twice || c.reread) {
                r = rec(20, 0);
                ASSERT_EQ(a.read(r, 0, Lock::Yes), "00");
            }
            if (c.twice) {
                ASSERT_EQ(a.rewrite(rec(20, 2, 'n')), "00");
            }
            if (c.end == End::Commit) {
                ASSERT_EQ(scope.commit(), "00");
            }
            if (c.end == End::UnlockThenRollback) {
                ASSERT_EQ(a.unlock(), "00");
            }
            if (c.end == End::UnlockOneThenRollback) {
                ASSERT_EQ(a.unlock(rec(20, 0)), "00");
            }
        }
        r = rec(20, 0);
        const FileStatus theirs = other.read(r, 0, Lock::Yes);
        if (c.still_held) {
            EXPECT_EQ(theirs, "99");
            // The holder goes on with the record as stored, under its lock, and its rewrite
            // gives the lock back whole (held once, never twice).
            ASSERT_EQ(a.read(r, 0, Lock::Yes), "00");
            EXPECT_EQ(r, rec(20, 2));
            ASSERT_EQ(a.rewrite(rec(20, 2, 'm')), "00");
            r = rec(20, 0);
            EXPECT_EQ(other.read(r, 0, Lock::Yes), "00");
            EXPECT_EQ(r, rec(20, 2, 'm'));
        } else if (c.changed && c.remove) {
            EXPECT_EQ(theirs, "23");
        } else {
            ASSERT_EQ(theirs, "00");
            EXPECT_EQ(r, c.changed ? rec(20, 2, 'n') : rec(20, 2));
        }
        // The others are free whatever happened.
        r = rec(30, 0);
        EXPECT_EQ(other.read(r, 0, Lock::Yes), "00");
    }
}

// What a scope takes back is its own: a second scope after a rollback takes back nothing the
// first one listed.
TEST(KeyedFile, ASecondScopeAfterARollbackTakesBackOnlyItsOwn)
{
    TempDir t;
    fill_file(t / "F.NVX", 3);
    KeyedFile a(t / "F.NVX", layout()), other(t / "F.NVX", layout());
    ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(other.open(OpenMode::InputOutput), "00");
    std::string r = rec(20, 0);
    ASSERT_EQ(a.read(r, 0, Lock::Yes), "00");
    ASSERT_EQ(a.begin_transaction(), "00");
    ASSERT_EQ(a.rewrite(rec(20, 2, 'n')), "00");
    ASSERT_EQ(a.rollback(), "00");  // 20 held again
    ASSERT_EQ(a.rewrite(rec(20, 2, 'o')), "00");  // and given back with a change that lands
    ASSERT_EQ(a.begin_transaction(), "00");
    r = rec(30, 0);
    ASSERT_EQ(a.read(r, 0, Lock::Yes), "00");
    ASSERT_EQ(a.rewrite(rec(30, 0, 'n')), "00");
    ASSERT_EQ(a.rollback(), "00");
    for (const int pk : {20, 30}) {
        r = rec(pk, 0);
        EXPECT_EQ(other.read(r, 0, Lock::Yes), "00") << pk;
    }
    r = rec(20, 0);
    ASSERT_EQ(a.read(r, 0, Lock::Yes), "99");
    EXPECT_EQ(r, rec(20, 0));
}

// One record let go, the others kept: a run walks many and holds only those it still needs.
TEST(KeyedFile, AnUnlockOfOneRecordLetsOnlyThatOneGo)
{
    TempDir t;
    fill_file(t / "F.NVX", 4);
    KeyedFile a(t / "F.NVX", layout()), other(t / "F.NVX", layout());
    ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(other.open(OpenMode::InputOutput), "00");
    for (const int pk : {10, 20, 30}) {
        std::string r = rec(pk, 0);
        ASSERT_EQ(a.read(r, 0, Lock::Yes), "00");
    }
    EXPECT_EQ(a.unlock(rec(20, 0)), "00");
    EXPECT_EQ(a.unlock(rec(40, 0)), "00");  // not held: nothing to do
    EXPECT_EQ(a.unlock(std::string(7, ' ')), "44");
    for (const auto& [pk, theirs] : std::vector<std::pair<int, const char*>>{{10, "99"}, {20, "00"}, {30, "99"}, {40, "00"}}) {
        std::string r = rec(pk, 0);
        EXPECT_EQ(other.read(r, 0, Lock::Yes), theirs) << pk;
    }
    ASSERT_EQ(other.unlock(), "00");
    // The rest still goes with a rewrite, or all at once.
    EXPECT_EQ(a.rewrite(rec(10, 0, 'r')), "00");
    std::string r = rec(10, 0);
    EXPECT_EQ(other.read(r, 0, Lock::Yes), "00");
    ASSERT_EQ(a.unlock(), "00");
    r = rec(30, 0);
    EXPECT_EQ(other.read(r, 0, Lock::Yes), "00");
    KeyedFile closed(t / "F.NVX", layout());
    EXPECT_EQ(closed.unlock(rec(10, 0)), "42");
}

// A record's lock and the test for another holder's scope are two steps. Whatever a scope does
// between them, the record is never taken while the scope runs, so it is never read as it stood
// before the scope and written back over the scope's change. On the server the pause is inside
// the one statement the station always sends.
TEST(KeyedFile, NoRecordIsLockedWhileAnotherHoldersScopeRuns)
{
    TempDir t;
    fill_file(t / "F.NVX", 3);
    KeyedFile station(t / "F.NVX", layout()), run(t / "F.NVX", layout());
    ASSERT_EQ(station.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(run.open(OpenMode::InputOutput), "00");
    // Between the station's two steps a scope begins and tries to raise the record.
    FileStatus run_read, station_read;
    bool paused = false;
    {
        zelta::testing::PauseBetweenLockSteps pause(t / "F.NVX", [&] {
            ASSERT_EQ(run.begin_transaction(), "00");
            std::string r = rec(20, 0);
            run_read = run.read(r, 0, Lock::Yes);
            if (run_read.ok()) {
                ASSERT_EQ(run.rewrite(rec(20, 2, 'R')), "00");
            }
        });
        ASSERT_TRUE(pause.ok()) << pause.why_not();
        std::string mine = rec(20, 0);
        station_read = station.read(mine, 0, Lock::Yes);
        paused = pause.paused();
    }
    ASSERT_TRUE(paused);
    // The station took the record first: the scope's read meets it held, and the station, once
    // it sees the scope, lets the record go. Both answer "99"; neither writes over the other.
    EXPECT_EQ(run_read, "99");
    EXPECT_EQ(station_read, "99");
    ASSERT_EQ(run.rollback(), "00");
    std::string mine = rec(20, 0);
    ASSERT_EQ(run.read(mine, 0, Lock::Yes), "00");  // the station holds nothing
    ASSERT_EQ(run.unlock(), "00");
    ASSERT_EQ(station.read(mine, 0, Lock::Yes), "00");
    EXPECT_EQ(mine, rec(20, 2));
}

// A rollback takes back the records its scope's rewrites gave up. Another station's lock take
// may hold one of them for the instant it needs to see the scope and let go: the take-back is
// then refused, and the record is simply not held (the run reads it again under its lock). The
// rollback answers "00" and the holder keeps what it could take back.
TEST(KeyedFile, ATakeBackMetByAnotherStationsMomentaryHoldLeavesTheRecordNotHeld)
{
    TempDir t;
    fill_file(t / "F.NVX", 3);
    KeyedFile holder(t / "F.NVX", layout()), other(t / "F.NVX", layout());
    ASSERT_EQ(holder.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(other.open(OpenMode::InputOutput), "00");
    for (const int pk : {10, 20}) {
        std::string r = rec(pk, 0);
        ASSERT_EQ(holder.read(r, 0, Lock::Yes), "00");
    }
    ASSERT_EQ(holder.begin_transaction(), "00");
    ASSERT_EQ(holder.rewrite(rec(10, 1, 'h')), "00");
    ASSERT_EQ(holder.rewrite(rec(20, 2, 'h')), "00");
    // The other station has taken record 20's lock and not yet seen the scope: the rollback.
    FileStatus rolled_back = "  ", other_read;
    bool paused = false;
    {
        zelta::testing::PauseBetweenLockSteps pause(t / "F.NVX", [&] { rolled_back = holder.rollback(); });
        ASSERT_TRUE(pause.ok()) << pause.why_not();
        std::string r = rec(20, 0);
        other_read = other.read(r, 0, Lock::Yes);
        paused = pause.paused();
        EXPECT_EQ(r, rec(20, 2));  // as before the scope
    }
    ASSERT_TRUE(paused);
    EXPECT_EQ(rolled_back, "00");
    EXPECT_FALSE(holder.in_transaction());
    // No scope ran by the time the other station asked: it keeps the record.
    EXPECT_EQ(other_read, "00");
    // The holder holds record 10 again, not record 20, and says so at its next read with lock.
    std::string r = rec(10, 0);
    EXPECT_EQ(other.read(r, 0, Lock::Yes), "99");
    r = rec(20, 0);
    EXPECT_EQ(holder.read(r, 0, Lock::Yes), "99");
    ASSERT_EQ(other.unlock(), "00");
    r = rec(20, 0);
    EXPECT_EQ(holder.read(r, 0, Lock::Yes), "00");
    EXPECT_EQ(r, rec(20, 2));
    EXPECT_EQ(holder.rewrite(rec(20, 2, 'h')), "00");
    r = rec(10, 0);
    EXPECT_EQ(holder.read(r, 0, Lock::Yes), "00");  // still its own
    ASSERT_EQ(holder.unlock(), "00");
    r = rec(10, 0);
    EXPECT_EQ(other.read(r, 0, Lock::Yes), "00");
    EXPECT_EQ(r, rec(10, 1));
}

TEST(KeyedFile, TransactionScopeRollsBackWhenLeftWithoutCommit)
{
    TempDir t;
    fill_file(t / "F.NVX", 1);
    KeyedFile f(t / "F.NVX", layout());
    ASSERT_EQ(f.open(OpenMode::InputOutput), "00");
    {
        TransactionScope scope(f);
        ASSERT_TRUE(scope.status().ok());
        ASSERT_EQ(f.write(rec(99, 0)), "00");
        ASSERT_EQ(f.remove(rec(10, 0)), "00");
    }
    std::string r = rec(99, 0);
    EXPECT_EQ(f.read(r), "23");
    r = rec(10, 0);
    EXPECT_EQ(f.read(r), "00");
    {
        TransactionScope scope(f);
        ASSERT_EQ(f.write(rec(99, 0)), "00");
        EXPECT_EQ(scope.commit(), "00");
    }
    r = rec(99, 0);
    EXPECT_EQ(f.read(r), "00");
}

TEST(KeyedFile, ReadAheadSeesChangesOfOtherHolders)
{
    TempDir t;
    fill_file(t / "F.NVX", 50);
    KeyedFile a(t / "F.NVX", layout()), b(t / "F.NVX", layout());
    ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(b.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(a.start(rec(0, 0), 0, Relation::GreaterOrEqual), "00");
    std::string r(20, ' ');
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(a.read_next(r), "00");  // the reader is now reading ahead
    ASSERT_EQ(b.rewrite(rec(40, 1, 'B')), "00");
    ASSERT_EQ(b.remove(rec(50, 0)), "00");
    ASSERT_EQ(b.write(rec(45, 0, 'N')), "00");
    std::vector<std::string> got;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(a.read_next(r), "00");
        got.push_back(r);
    }
    EXPECT_EQ(got, (std::vector<std::string>{rec(40, 1, 'B'), rec(45, 0, 'N'), rec(60, 0)}));

    // Own deletes while scanning, as a purge does.
    ASSERT_EQ(a.start(rec(0, 0), 0, Relation::GreaterOrEqual), "00");
    int seen = 0;
    while (a.read_next(r) == "00") {
        ++seen;
        ASSERT_EQ(a.remove(r), "00");
    }
    EXPECT_EQ(a.status(), "10");
    EXPECT_EQ(seen, 50);
    ASSERT_EQ(a.start(rec(0, 0), 0, Relation::GreaterOrEqual), "23");
}

// A scan longer than every read-ahead batch, in both directions, while the holder changes the
// record it just read and records the batch already holds: the batch is mended, nothing is lost
// or returned twice.
TEST(KeyedFile, OwnChangesDuringALongScanMendTheReadAhead)
{
    TempDir t;
    constexpr int n = 1500;  // past 4 + 16 + 64 + 256 + 1024 records
    struct Case {
        bool forward;
        int first;          // the record read first
        int ahead_deleted;  // already in the batch when deleted
        int ahead_changed;  // already in the batch when rewritten
    };
    for (const Case& c : {Case{true, 10, 30, 40}, Case{false, 10 * n, 10 * n - 20, 10 * n - 30}}) {
        SCOPED_TRACE(c.forward ? "read next" : "read previous");
        fill_file(t / "F.NVX", n);
        KeyedFile a(t / "F.NVX", layout());
        ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
        auto step = [&](std::string& r) { return c.forward ? a.read_next(r) : a.read_previous(r); };
        // Inside a scope the batch is never too old to serve, so only the mending is tried.
        TransactionScope scope(a);
        ASSERT_EQ(scope.status(), "00");
        ASSERT_EQ(a.start(rec(c.first, 0), 0, c.forward ? Relation::GreaterOrEqual : Relation::LessOrEqual), "00");
        std::string r(20, ' ');
        ASSERT_EQ(step(r), "00");
        ASSERT_EQ(pk_of(r), c.first);
        ASSERT_EQ(step(r), "00");  // the batch holds the next two records now
        const int second = pk_of(r);
        ASSERT_EQ(a.remove(rec(c.ahead_deleted, 0)), "00");
        ASSERT_EQ(a.rewrite(rec(c.ahead_changed, c.ahead_changed / 10 % 3, 'R')), "00");
        ASSERT_EQ(a.rewrite(rec(second, second / 10 % 3, 'S')), "00");  // the record just read
        ASSERT_EQ(a.remove(rec(c.first, 0)), "00");                     // one read before it
        std::vector<int> got;
        std::string changed;
        while (step(r) == "00") {
            got.push_back(pk_of(r));
            if (pk_of(r) == c.ahead_changed)
                changed = r;
            if (pk_of(r) == second)
                ADD_FAILURE() << "the record just read came again";
        }
        EXPECT_EQ(a.status(), "10");
        std::vector<int> want;
        for (int i = 3; i <= n; ++i) {
            const int pk = c.forward ? 10 * i : 10 * (n + 1 - i);
            if (pk != c.ahead_deleted)
                want.push_back(pk);
        }
        EXPECT_EQ(got, want);
        EXPECT_EQ(changed, rec(c.ahead_changed, c.ahead_changed / 10 % 3, 'R'));
        ASSERT_EQ(scope.commit(), "00");
        r = rec(second, 0);
        ASSERT_EQ(a.read(r), "00");
        EXPECT_EQ(r, rec(second, second / 10 % 3, 'S'));
        for (int gone : {c.first, c.ahead_deleted}) {
            r = rec(gone, 0);
            EXPECT_EQ(a.read(r), "23") << gone;
        }
    }
}

TEST(KeyedFile, ReadAheadSeesChangesOfOtherProcesses)
{
    ReadAheadWindow none(std::chrono::nanoseconds(0));
    TempDir t;
    fill_file(t / "F.NVX", 50);
    KeyedFile a(t / "F.NVX", layout());
    ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(a.start(rec(0, 0), 0, Relation::GreaterOrEqual), "00");
    std::string r(20, ' ');
    ASSERT_EQ(a.read_next(r), "00");  // 10, with 20.. read ahead
    {
        Child other({"rewrite", (t / "F.NVX").string(), "20", "2", "C"});
        ASSERT_EQ(other.line(), "rewritten 00");
        EXPECT_EQ(other.wait_exit(), 0);
    }
    ASSERT_EQ(a.read_next(r), "00");
    EXPECT_EQ(r, rec(20, 2, 'C'));
    // A locked read is current at once, read ahead or not.
    {
        Child other({"rewrite", (t / "F.NVX").string(), "30", "0", "D"});
        ASSERT_EQ(other.line(), "rewritten 00");
    }
    ASSERT_EQ(a.read_next(r, Lock::Yes), "00");
    EXPECT_EQ(r, rec(30, 0, 'D'));
}

TEST(KeyedFile, DamagedFilesGetAStatusNotACrash)
{
    TempDir t;
    {
        // A file of another layout.
        KeyedFile other(t / "OUTRO.NVX", FileLayout{30, {KeyDef{0, 5}}});
        ASSERT_EQ(other.open(OpenMode::Output), "00");
        other.close();
        KeyedFile f(t / "OUTRO.NVX", layout());
        EXPECT_EQ(f.open(OpenMode::Input), "39");
    }
    if (on_server())
        return;  // the rest are files at the file's path, which the server never looks at
    {
        std::ofstream(t / "TEXTO.NVX") << "this is not a database at all, just text\n";
        KeyedFile f(t / "TEXTO.NVX", layout());
        FileStatus s = f.open(OpenMode::InputOutput);
        EXPECT_EQ(s.code[0], '3') << s.str();
        EXPECT_FALSE(f.is_open());
    }
    {
        // A truncated file: whatever it answers, it answers with a status.
        fill_file(t / "CORTADO.NVX", 3000);
        fs::resize_file(t / "CORTADO.NVX", fs::file_size(t / "CORTADO.NVX") / 3);
        KeyedFile f(t / "CORTADO.NVX", layout());
        FileStatus s = f.open(OpenMode::Input);
        if (s.ok()) {
            std::string r(20, ' ');
            int ok = 0;
            ASSERT_EQ(f.start(rec(0, 0), 0, Relation::GreaterOrEqual).ok(), true);
            while ((s = f.read_next(r)).ok())
                ++ok;
            EXPECT_LT(ok, 3000);
            EXPECT_EQ(s.code[0], '3') << s.str();
        } else {
            EXPECT_EQ(s.code[0], '3') << s.str();
        }
    }
    {
        // A folder where the file should be.
        fs::create_directory(t / "PASTA.NVX");
        KeyedFile f(t / "PASTA.NVX", layout());
        EXPECT_EQ(f.open(OpenMode::Input).code[0], '3');
        EXPECT_EQ(f.open(OpenMode::Output).code[0], '3');
    }
}

TEST(KeyedFile, ReadOnlyFolder)
{
    if (on_server())
        GTEST_SKIP() << "folder and file modes: on the server the rights are the database's";
    TempDir t;
    fs::path dir = t.path() / "ro";
    fs::create_directory(dir);
    fill_file(dir / "F.NVX", 3);
    // Another user who may read but not write the folder (the child drops to "nobody" when root).
    chmod(t.path().c_str(), 0755);
    chmod(dir.c_str(), 0755);
    chmod((dir / "F.NVX").c_str(), 0644);
    chmod((dir / "F.NVX.lck").c_str(), 0644);
    if (geteuid() != 0)
        chmod(dir.c_str(), 0555);
    Child child({"readonly", (dir / "F.NVX").string()});
    EXPECT_EQ(child.line(), "output 37");
    EXPECT_EQ(child.line(), "io 37");
    EXPECT_EQ(child.line(), "input 00");
    EXPECT_EQ(child.line(), "read 00");
    EXPECT_EQ(child.line(), "next 00");
    EXPECT_EQ(child.wait_exit(), 0);
    chmod(dir.c_str(), 0755);
}

// The file's own consistency check, behind the layer's back: SQLite's integrity check; on the
// server, that every row's alternate key is the one its record holds.
static std::string integrity(const fs::path& p)
{
    if (on_server())
        return zelta::testing::server_value("SELECT CASE count(*) WHEN 0 THEN 'ok' ELSE count(*)::text END FROM " +
                                            zelta::testing::server_table(p) +
                                            " WHERE k1 <> substring(data FROM 6 FOR 3)");
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                out += reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

TEST(KeyedFile, RewritesThatChangeAnAlternateKeyKeepItsIndexWhole)
{
    TempDir t;
    fill_file(t / "F.NVX", 3);  // 10:1 20:2 30:0
    KeyedFile f(t / "F.NVX", layout());
    ASSERT_EQ(f.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(f.begin_transaction(), "00");
    ASSERT_EQ(f.rewrite(rec(10, 5)), "00");
    ASSERT_EQ(f.rollback(), "00");
    ASSERT_EQ(f.rewrite(rec(10, 5, 'y')), "00");
    ASSERT_EQ(f.rewrite(rec(20, 7, 'z')), "00");
    std::string r = rec(0, 5);
    ASSERT_EQ(f.read(r, 1), "00");
    EXPECT_EQ(r, rec(10, 5, 'y'));
    r = rec(0, 7);
    ASSERT_EQ(f.read(r, 1), "00");
    EXPECT_EQ(r, rec(20, 7, 'z'));
    r = rec(0, 1);
    EXPECT_EQ(f.read(r, 1), "23");
    ASSERT_EQ(f.close(), "00");
    EXPECT_EQ(integrity(t / "F.NVX"), "ok");
}

TEST(KeyedFile, ARewriteAfterRollbackComparesWithTheKeysAsStored)
{
    TempDir t;
    fill_file(t / "F.NVX", 3);  // 10:1 20:2 30:0
    KeyedFile f(t / "F.NVX", layout());
    ASSERT_EQ(f.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(f.begin_transaction(), "00");
    ASSERT_EQ(f.rewrite(rec(10, 5)), "00");
    std::string r = rec(10, 0);
    ASSERT_EQ(f.read(r, 0, Lock::Yes), "00");  // read under lock as it stands in the scope
    EXPECT_EQ(r, rec(10, 5));
    ASSERT_EQ(f.rollback(), "00");  // the record is back to alternate key 1, still locked
    ASSERT_EQ(f.rewrite(rec(10, 5, 'y')), "00");
    r = rec(0, 5);
    ASSERT_EQ(f.read(r, 1), "00");
    EXPECT_EQ(r, rec(10, 5, 'y'));
    r = rec(0, 1);
    EXPECT_EQ(f.read(r, 1), "23");
    ASSERT_EQ(f.close(), "00");
    EXPECT_EQ(integrity(t / "F.NVX"), "ok");
}

TEST(KeyedFile, ALockedReadNextThatFindsADamagedRecordReleasesItsLock)
{
    TempDir t;
    fill_file(t / "F.NVX", 3);
    // Cut record 20 short behind the layer's back.
    ASSERT_EQ(zelta::testing::store_directly(t / "F.NVX", "00020", "00"), 1);
    KeyedFile a(t / "F.NVX", layout()), b(t / "F.NVX", layout());
    ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(b.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(a.start(rec(0, 0), 0, Relation::GreaterOrEqual), "00");
    std::string r(20, ' ');
    ASSERT_EQ(a.read_next(r, Lock::Yes), "00");
    EXPECT_EQ(pk_of(r), 10);
    EXPECT_EQ(a.read_next(r, Lock::Yes), "30");
    // The failed read holds nothing: the other holder meets the damage, not a lock.
    r = rec(20, 0);
    EXPECT_EQ(b.read(r, 0, Lock::Yes), "30");
    r = rec(10, 0);
    EXPECT_EQ(b.read(r), "99");  // the record read before is still held
    // Nor does the other holder's failed read keep the damaged record from its mending.
    ASSERT_EQ(a.rewrite(rec(10, 1)), "00");
    EXPECT_EQ(a.rewrite(rec(20, 2)), "00");
}

// A record too damaged to slice its keys from, met by a scan on an alternate key with duplicates
// wherever it falls in a batch: it is lock-tested as itself ("99" while another holder has it),
// then answers "30" at every read, and the records before it are served in order.
TEST(KeyedFile, AScanOnAnAlternateKeyMeetsADamagedRecordAsItself)
{
    if (on_server())
        GTEST_SKIP() << "the server's read-ahead stops before a damaged record instead";
    // Alternate keys: 10:1 20:2 30:0 40:1 50:2 60:0 70:1 80:2 90:0.
    struct Case {
        bool forward;
        int damaged;
        std::vector<int> before;  // served before it
    } cases[] = {
        {true, 40, {10}},                // first of the first batch, right after the start's record
        {true, 70, {10, 40}},            // among the duplicates of the position's value
        {true, 20, {10, 40, 70}},        // first of the greater values
        {true, 80, {10, 40, 70, 20, 50}},  // the rest of a value, in the batch after
        {false, 90, {70, 40, 10}},       // reading back, first of the smaller values
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damaged);
        TempDir t;
        fill_file(t / "F.NVX", 9);
        KeyedFile a(t / "F.NVX", layout()), b(t / "F.NVX", layout());
        ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
        ASSERT_EQ(b.open(OpenMode::InputOutput), "00");
        std::string r = rec(c.damaged, 0);
        ASSERT_EQ(b.read(r, 0, Lock::Yes), "00");
        ASSERT_EQ(zelta::testing::store_directly(t / "F.NVX", r.substr(0, 5), "00"), 1);
        if (c.forward)
            ASSERT_EQ(a.start(rec(0, 1), 1, Relation::GreaterOrEqual), "00");
        else
            ASSERT_EQ(a.start(rec(0, 2), 1, Relation::Less), "00");
        auto next = [&] { return c.forward ? a.read_next(r) : a.read_previous(r); };
        std::vector<int> got;
        FileStatus s;
        while ((s = next()) == "00")
            got.push_back(pk_of(r));
        EXPECT_EQ(got, c.before);
        EXPECT_EQ(s, "99");
        ASSERT_EQ(b.unlock(), "00");
        EXPECT_EQ(next(), "30");
        EXPECT_EQ(next(), "30");
    }
}

// A change the file itself refuses (another program's hand on it) leaves the record with its
// holder: the operator's edit is kept, and nobody else may save over it meanwhile.
TEST(KeyedFile, AChangeTheFileRefusesKeepsTheHoldersLock)
{
    TempDir t;
    fill_file(t / "F.NVX", 3);
    KeyedFile a(t / "F.NVX", layout()), b(t / "F.NVX", layout());
    ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(b.open(OpenMode::InputOutput), "00");
    for (const char* what : {"UPDATE", "DELETE"}) {
        SCOPED_TRACE(what);
        std::string r = rec(20, 0);
        ASSERT_EQ(a.read(r, 0, Lock::Yes), "00");
        {
            zelta::testing::WritesRefused refusal(t / "F.NVX", what);
            ASSERT_TRUE(refusal.ok());
            EXPECT_NE(std::string(what) == "UPDATE" ? a.rewrite(rec(20, 2, 'n')) : a.remove(rec(20, 0)), "00");
        }
        r = rec(20, 0);
        EXPECT_EQ(b.read(r, 0, Lock::Yes), "99");
        ASSERT_EQ(a.read(r, 0, Lock::Yes), "00") << a.last_error();
        EXPECT_EQ(r, rec(20, 2));  // nothing of the refused change landed
    }
    EXPECT_EQ(a.rewrite(rec(20, 2, 'n')), "00");
    std::string r = rec(20, 0);
    ASSERT_EQ(b.read(r, 0, Lock::Yes), "00");
    EXPECT_EQ(r, rec(20, 2, 'n'));
}

TEST(KeyedFile, AFailedCommitEndsTheScopeAndLandsNothing)
{
    if (on_server())
        GTEST_SKIP() << "a full disk under SQLite's commit: the server's disk is not ours to fill";
    TempDir t;
    fill_file(t / "F.NVX", 3);
    Child child({"commitfail", (t / "F.NVX").string()});
    const std::string failed = child.line();
    ASSERT_EQ(failed.rfind("commit 3", 0), 0u) << failed;  // disk full or unwritable, never "00"
    EXPECT_EQ(child.line(), "in transaction 0");
    EXPECT_EQ(child.line(), "begin 00");  // the file takes a new scope
    EXPECT_EQ(child.line(), "write 00");
    EXPECT_EQ(child.line(), "commit 00");
    EXPECT_EQ(child.wait_exit(), 0);

    KeyedFile f(t / "F.NVX", layout());
    ASSERT_EQ(f.open(OpenMode::InputOutput), "00");
    std::string r = rec(2001, 0);
    EXPECT_EQ(f.read(r), "23");
    r = rec(3000, 0);
    EXPECT_EQ(f.read(r), "00");
    EXPECT_EQ(f.write(rec(4000, 0)), "00");  // nobody holds the file
}

TEST(KeyedFile, AScopeThatFailsHalfwayLandsNothingOfItsRun)
{
    if (on_server())
        GTEST_SKIP() << "a disk filling up under SQLite mid-scope: the server's disk is not ours to fill";
    TempDir t;
    Child child({"spill", (t / "B.NVX").string()});
    const std::string failed = child.line();
    ASSERT_EQ(failed.rfind("failed 3", 0), 0u) << failed;
    const std::string after = child.line();
    EXPECT_NE(after, "write 00");  // a change after the failure may not land on its own
    const std::string commit = child.line();
    EXPECT_NE(commit, "commit 00");
    EXPECT_EQ(child.wait_exit(), 0);

    const FileLayout big{4000, {KeyDef{0, 5, false}}};
    KeyedFile f(t / "B.NVX", big);
    ASSERT_EQ(f.open(OpenMode::Input), "00");
    EXPECT_EQ(f.start(std::string(4000, '0'), 0, Relation::GreaterOrEqual), "23");  // the file is empty
}

TEST(KeyedFile, ALockTakenByAUserWhoMayNotWriteTheLockFileHolds)
{
    if (on_server())
        GTEST_SKIP() << "lock files: the server keeps its locks itself";
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    TempDir t;
    fs::path dir = t.path() / "shared";
    fs::create_directory(dir);
    fill_file(dir / "F.NVX", 3);
    // The data may be changed by everybody, the lock file only by the user who made it.
    chmod(t.path().c_str(), 0755);
    chmod(dir.c_str(), 0777);
    chmod((dir / "F.NVX").c_str(), 0666);
    chmod((dir / "F.NVX.lck").c_str(), 0644);
    Child child({"lock-nobody", (dir / "F.NVX").string(), "20"});
    const std::string opened = child.line();
    if (opened == "00") {
        // Then the record it says it holds must be held.
        ASSERT_EQ(child.line(), "locked 00");
        KeyedFile f(dir / "F.NVX", layout());
        ASSERT_EQ(f.open(OpenMode::InputOutput), "00");
        std::string r = rec(20, 0);
        EXPECT_EQ(f.read(r, 0, Lock::Yes), "99");
    } else {
        EXPECT_EQ(opened, "37");  // or it may not update the file at all
    }
}


TEST(KeyedFile, SQLiteResultsBecomeStatuses)
{
    struct Case {
        int rc;
        int sys_errno;
        const char* status;
    } cases[] = {
        {SQLITE_OK, 0, "00"},          {SQLITE_DONE, 0, "00"},
        {SQLITE_CONSTRAINT_UNIQUE, 0, "22"}, {SQLITE_CONSTRAINT_PRIMARYKEY, 0, "22"},
        {SQLITE_CONSTRAINT_CHECK, 0, "30"}, {SQLITE_CONSTRAINT_TRIGGER, 0, "30"},
        {SQLITE_CONSTRAINT_NOTNULL, 0, "30"},
        {SQLITE_BUSY, 0, "99"},        {SQLITE_LOCKED, 0, "99"},
        {SQLITE_READONLY, 0, "37"},    {SQLITE_READONLY_DBMOVED, 0, "37"},
        {SQLITE_PERM, 0, "37"},        {SQLITE_CANTOPEN, EACCES, "37"},
        {SQLITE_IOERR_WRITE, EROFS, "37"},
        {SQLITE_FULL, 0, "34"},        {SQLITE_IOERR_WRITE, ENOSPC, "34"},
        {SQLITE_IOERR_SHMSIZE, ENOSPC, "34"}, {SQLITE_IOERR_FSYNC, EDQUOT, "34"},
        {SQLITE_CANTOPEN, ENOSPC, "34"},
        {SQLITE_IOERR_READ, EIO, "30"}, {SQLITE_IOERR, 0, "30"},
        {SQLITE_CORRUPT, 0, "30"},     {SQLITE_NOTADB, 0, "30"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(status_from_sqlite(c.rc, c.sys_errno).str(), c.status) << c.rc << " errno " << c.sys_errno;
}

TEST(KeyedFile, AWriteProtectedFileInAWritableFolderAnswers37AndIsKept)
{
    if (on_server())
        GTEST_SKIP() << "file modes: on the server the rights are the database's";
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    TempDir t;
    fs::path dir = t.path() / "shared";
    fs::create_directory(dir);
    fill_file(dir / "F.NVX", 3);
    chmod(t.path().c_str(), 0755);
    chmod(dir.c_str(), 0777);  // everybody may make and replace files here
    chmod((dir / "F.NVX").c_str(), 0444);
    chmod((dir / "F.NVX.lck").c_str(), 0666);
    const std::string before = file_bytes(dir / "F.NVX");
    Child child({"readonly", (dir / "F.NVX").string()});
    EXPECT_EQ(child.line(), "output 37");  // not replaced by a new file either
    EXPECT_EQ(child.line(), "io 37");
    EXPECT_EQ(child.line(), "input 00");
    EXPECT_EQ(child.line(), "read 00");
    EXPECT_EQ(child.wait_exit(), 0);
    EXPECT_EQ(file_bytes(dir / "F.NVX"), before);
}

TEST(KeyedFile, AFullDiskAnswers34AtOpenNeverACrash)
{
    if (on_server())
        GTEST_SKIP() << "small disks mounted under SQLite files and /dev/shm: nothing of them is on the server";
    // Disks of its own, mounted by the child for itself only (needs root).
    TempDir t;
    struct Case {
        const char* what;
        const char* open;  // the open's status
    } cases[] = {
        {"lock", "open 00"},    // the lock file needs no room of its own
        {"db", "open 34"},      // the database's shared index cannot be made
        {"memory", "open 00"},  // the lock counters cannot get their blocks: a hint, gone without
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path dir = t.path() / c.what;
        fs::create_directory(dir);
        Child child({"full-disk", dir.string(), c.what});
        const std::string first = child.line();
        if (first.rfind("no disk", 0) == 0)
            GTEST_SKIP() << "cannot mount a small disk here: " << first;
        EXPECT_EQ(first, c.open);
        if (first == "open 00") {
            EXPECT_EQ(child.line(), "locked 00");
        }
        EXPECT_EQ(child.line(), "ended");  // and the station ended by itself, not by a signal
        EXPECT_EQ(child.wait_exit(), 0);
    }
}

TEST(KeyedFile, ACreationKilledAtAnySyncLeavesNoFileOrAWholeOne)
{
    if (on_server())
        GTEST_SKIP() << "SQLite's file creation and its syncs: a table is made in one server transaction";
    TempDir t;
    const fs::path p = t / "NOVO.NVX";
    bool finished = false;
    for (int n = 1; n <= 40 && !finished; ++n) {
        SCOPED_TRACE("killed at sync " + std::to_string(n));
        {
            Child child({"create-killed", p.string(), std::to_string(n)});
            const std::string l = child.line();
            finished = l == "created 00";
            EXPECT_TRUE(finished || l.empty()) << l;
            child.wait_exit();
        }
        KeyedFile f(p, layout());
        const FileStatus s = f.open(OpenMode::Input);
        if (finished) {
            ASSERT_EQ(s, "00");
        }
        if (s == "35")
            continue;  // nothing there: the start-up offers to create it
        ASSERT_EQ(s, "00") << f.last_error();
        EXPECT_EQ(f.start(rec(0, 0), 0, Relation::GreaterOrEqual), "23");  // whole, and empty
        f.close();
        ASSERT_EQ(f.open(OpenMode::InputOutput), "00");
        EXPECT_EQ(f.write(rec(1, 0)), "00");
        f.close();
        fs::remove(p);
        fs::remove(fs::path(p.string() + ".lck"));
    }
    EXPECT_TRUE(finished);
    // What the killed creations left beside it went with the creation that finished.
    for (const auto& e : fs::directory_iterator(t.path()))
        EXPECT_EQ(e.path().filename().string().find(".novo-"), std::string::npos) << e.path();
}

TEST(KeyedFile, OpeningAFileThatIsNotOursChangesNothingInIt)
{
    if (on_server())
        GTEST_SKIP() << "other programs' SQLite files at the file's path";
    TempDir t;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((t / "OUTRO.NVX").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE records(k0 BLOB, data BLOB); INSERT INTO records VALUES(x'00', x'01');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    std::ofstream(t / "VAZIO.NVX").close();
    std::ofstream(t / "TEXTO.NVX") << "linha de texto\n";
    struct Case {
        const char* name;
        const char* status;
    } cases[] = {{"VAZIO.NVX", "39"}, {"TEXTO.NVX", "30"}, {"OUTRO.NVX", "39"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = t / c.name;
        const std::string before = file_bytes(p);
        for (OpenMode m : {OpenMode::InputOutput, OpenMode::Input}) {
            KeyedFile f(p, layout());
            EXPECT_EQ(f.open(m), c.status);
            EXPECT_FALSE(f.is_open());
        }
        EXPECT_EQ(file_bytes(p), before);  // not made a database, not switched to WAL
        EXPECT_FALSE(fs::exists(p.string() + "-wal"));
        // Output replaces it whatever it held.
        KeyedFile f(p, layout());
        ASSERT_EQ(f.open(OpenMode::Output), "00");
        ASSERT_EQ(f.write(rec(1, 0)), "00");
        f.close();
        ASSERT_EQ(f.open(OpenMode::Input), "00");
        std::string r = rec(1, 0);
        EXPECT_EQ(f.read(r), "00");
    }
}

TEST(KeyedFile, AnOpenNeverWaitsForAnotherStationsScope)
{
    TempDir t;
    fill_file(t / "F.NVX", 3);
    Child child({"tx", (t / "F.NVX").string(), "5"});
    ASSERT_EQ(child.line(), "inside");
    KeyedFile f(t / "F.NVX", layout());
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(f.open(OpenMode::InputOutput), "00");
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
    std::string r = rec(10, 0);
    EXPECT_EQ(f.read(r, 0, Lock::Yes), "99");  // the scope answers later, where a retry is asked
    EXPECT_EQ(f.read(r), "00");
    child.kill9();
    EXPECT_EQ(f.read(r, 0, Lock::Yes), "00");
    EXPECT_EQ(f.rewrite(rec(10, 1, 'n')), "00");
}

TEST(KeyedFile, ALockFileTruncatedOrReplacedWhileOpenNeverCrashesNorLosesAnUpdate)
{
    if (on_server())
        GTEST_SKIP() << "lock files: the server keeps its locks itself";
    struct Case {
        const char* what;
        void (*harm)(const fs::path& lck, const fs::path& data);
        bool same_file;  // the holders still share it: its locks hold on
    } cases[] = {
        {"emptied", [](const fs::path& lck, const fs::path&) { fs::resize_file(lck, 0); }, true},
        {"emptied, then opened by a new station",
         [](const fs::path& lck, const fs::path& data) {
             fs::resize_file(lck, 0);
             KeyedFile n(data, layout());
             ASSERT_EQ(n.open(OpenMode::InputOutput), "00");
         },
         true},
        {"copied over",
         [](const fs::path& lck, const fs::path&) {
             std::ofstream(lck, std::ios::binary | std::ios::trunc) << std::string(300000, 'c');
         },
         true},
        {"deleted", [](const fs::path& lck, const fs::path&) { fs::remove(lck); }, false},
        {"renamed over",
         [](const fs::path& lck, const fs::path&) {
             const fs::path other = lck.string() + ".outro";
             std::ofstream(other, std::ios::binary) << std::string(300000, '\0');
             fs::rename(other, lck);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        const fs::path data = t / "F.NVX", lck = t / "F.NVX.lck";
        fill_file(data, 3);
        KeyedFile a(data, layout()), reader(data, layout());
        ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
        ASSERT_EQ(reader.open(OpenMode::Input), "00");
        std::string r = rec(20, 0);
        ASSERT_EQ(a.read(r, 0, Lock::Yes), "00");
        c.harm(lck, data);
        // Every holder goes on reading; none crashes.
        r = rec(10, 0);
        EXPECT_EQ(a.read(r), "00");
        EXPECT_EQ(reader.read(r), "00");
        r = rec(20, 0);
        EXPECT_EQ(reader.read(r), "99");  // the two opened before share the first station's lock
        KeyedFile b(data, layout());
        ASSERT_EQ(b.open(OpenMode::InputOutput), "00");
        std::string rb = rec(20, 0);
        if (c.same_file) {
            EXPECT_EQ(b.read(rb, 0, Lock::Yes), "99");  // still held by the first station
            EXPECT_EQ(a.rewrite(rec(20, 2, 'a')), "00");
            EXPECT_EQ(b.read(rb, 0, Lock::Yes), "00");
            EXPECT_EQ(rb, rec(20, 2, 'a'));
        } else {
            // A station that opens now locks record 20 in a new lock file: the first one must
            // not then write its copy over the new station's change.
            ASSERT_EQ(b.read(rb, 0, Lock::Yes), "00");
            ASSERT_EQ(b.rewrite(rec(20, 2, 'b')), "00");
            EXPECT_EQ(a.rewrite(rec(20, 2, 'a')), "30");
            EXPECT_EQ(a.remove(rec(20, 0)), "30");
            EXPECT_EQ(a.begin_transaction(), "30");
            r = rec(30, 0);
            ASSERT_EQ(a.read(r, 0, Lock::Yes), "00");
            EXPECT_EQ(a.rewrite(rec(30, 0, 'a')), "30");  // nor any other record
            std::string got = rec(20, 0);
            EXPECT_EQ(b.read(got), "00");
            EXPECT_EQ(got, rec(20, 2, 'b'));
        }
        EXPECT_EQ(a.unlock(), "00");
        EXPECT_EQ(a.close(), "00");
        EXPECT_EQ(reader.close(), "00");
        b.close();
        KeyedFile again(data, layout());
        ASSERT_EQ(again.open(OpenMode::InputOutput), "00");  // opened again, it works again
        r = rec(10, 0);
        EXPECT_EQ(again.read(r, 0, Lock::Yes), "00");
        EXPECT_EQ(again.rewrite(rec(10, 1, 'z')), "00");
    }
}

// A scope asks the lock file once more at its commit: lost meanwhile (deleted or renamed over),
// the scope lands nothing, since a station that opened since locks its records in a new lock file.
TEST(KeyedFile, AScopeWhoseLockFileIsLostLandsNothing)
{
    if (on_server())
        GTEST_SKIP() << "lock files: the server keeps its locks itself";
    for (const bool renamed_over : {false, true}) {
        SCOPED_TRACE(renamed_over ? "renamed over" : "deleted");
        TempDir t;
        const fs::path data = t / "F.NVX", lck = t / "F.NVX.lck";
        fill_file(data, 3);
        KeyedFile a(data, layout());
        ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
        ASSERT_EQ(a.begin_transaction(), "00");
        std::string r = rec(20, 0);
        ASSERT_EQ(a.read(r, 0, Lock::Yes), "00");
        if (renamed_over) {
            std::ofstream(lck.string() + ".outro", std::ios::binary) << std::string(100, '\0');
            fs::rename(lck.string() + ".outro", lck);
        } else {
            fs::remove(lck);
        }
        EXPECT_EQ(a.rewrite(rec(20, 2, 'a')), "00");
        EXPECT_EQ(a.remove(rec(30, 0)), "00");
        EXPECT_EQ(a.commit(), "30");
        EXPECT_FALSE(a.in_transaction());
        KeyedFile b(data, layout());
        ASSERT_EQ(b.open(OpenMode::Input), "00");
        for (const int pk : {20, 30}) {
            r = rec(pk, 0);
            EXPECT_EQ(b.read(r), "00") << pk;
            EXPECT_EQ(r, rec(pk, pk / 10 % 3)) << pk;  // as the file was made
        }
    }
}

TEST(KeyedFile, ARecordDeletedAheadOfTheReadAheadIsNotReturned)
{
    ReadAheadWindow held(kHeld);
    struct Case {
        int deleted;
        std::vector<int> rest;  // read next after 10, once the record is deleted
    } cases[] = {{20, {30, 40, 50, 60}}, {30, {20, 40, 50, 60}}, {40, {20, 30, 50, 60}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deleted);
        TempDir t;
        fill_file(t / "F.NVX", 6);
        KeyedFile a(t / "F.NVX", layout());
        ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
        ASSERT_EQ(a.start(rec(0, 0), 0, Relation::GreaterOrEqual), "00");
        std::string r(20, ' ');
        ASSERT_EQ(a.read_next(r), "00");  // 10, with the next ones read ahead
        ASSERT_EQ(a.remove(rec(c.deleted, 0)), "00");
        std::vector<int> got;
        while (a.read_next(r) == "00")
            got.push_back(pk_of(r));
        EXPECT_EQ(got, c.rest);
    }
}

// A file of records 10 to 60 read in order by `a` up to 20, with 30 and 40 read ahead on either home.
namespace {
void read_up_to_20(const fs::path& file, KeyedFile& a, OpenMode mode, std::string& r)
{
    fill_file(file, 6);
    ASSERT_EQ(a.open(mode), "00");
    ASSERT_EQ(a.start(rec(0, 0), 0, Relation::GreaterOrEqual), "00");
    r.assign(20, ' ');
    ASSERT_EQ(a.read_next(r), "00");  // 10, found by the start
    ASSERT_EQ(a.read_next(r), "00");  // 20; 30 and 40 read ahead
}
}  // namespace

TEST(KeyedFile, ALockedReadIsCurrentEvenWhileTheReadAheadIsFresh)
{
    ReadAheadWindow held(kHeld);
    TempDir t;
    KeyedFile a(t / "F.NVX", layout());
    std::string r;
    ASSERT_NO_FATAL_FAILURE(read_up_to_20(t / "F.NVX", a, OpenMode::InputOutput, r));
    change_directly(t / "F.NVX", 30, rec(30, 0, 'X'));
    change_directly(t / "F.NVX", 40, rec(40, 1, 'Y'));
    ASSERT_EQ(a.read_next(r), "00");
    EXPECT_EQ(r, rec(30, 0));  // served from the read-ahead: that much staleness is allowed
    ASSERT_EQ(a.read_next(r, Lock::Yes), "00");
    EXPECT_EQ(r, rec(40, 1, 'Y'));  // but a record about to be rewritten is read as it stands
}

TEST(KeyedFile, ReadAheadSeesAnotherProcessesChangeOnceItsWindowHasPassed)
{
    ReadAheadWindow none(std::chrono::nanoseconds(0));
    TempDir t;
    fill_file(t / "F.NVX", 6);
    KeyedFile a(t / "F.NVX", layout());
    ASSERT_EQ(a.open(OpenMode::Input), "00");
    ASSERT_EQ(a.start(rec(0, 0), 0, Relation::GreaterOrEqual), "00");
    std::string r(20, ' ');
    ASSERT_EQ(a.read_next(r), "00");
    change_directly(t / "F.NVX", 20, rec(20, 2, 'X'));
    ASSERT_EQ(a.read_next(r), "00");
    EXPECT_EQ(r, rec(20, 2, 'X'));
}

// A batch read ahead is dropped once the window has passed since it was read, whether the window
// is shorter than the coarse clock's tick or long enough for that clock to answer alone.
TEST(KeyedFile, ABatchOlderThanItsWindowIsReadAgain)
{
    for (const auto window : {std::chrono::nanoseconds(0), std::chrono::nanoseconds(std::chrono::milliseconds(50))}) {
        SCOPED_TRACE(window.count());
        ReadAheadWindow w(window);
        TempDir t;
        KeyedFile a(t / "F.NVX", layout());
        std::string r;
        ASSERT_NO_FATAL_FAILURE(read_up_to_20(t / "F.NVX", a, OpenMode::Input, r));
        const auto read_at = std::chrono::steady_clock::now();
        change_directly(t / "F.NVX", 30, rec(30, 0, 'X'));
        while (std::chrono::steady_clock::now() - read_at <= window)
            std::this_thread::sleep_for(window / 10);
        ASSERT_EQ(a.read_next(r), "00");
        EXPECT_EQ(r, rec(30, 0, 'X'));
    }
}

TEST(KeyedFile, RewritingTheScanKeyMeetsTheRecordAgainAtItsNewPlace)
{
    ReadAheadWindow held(kHeld);
    for (Lock lock : {Lock::Yes, Lock::No}) {
        SCOPED_TRACE(lock == Lock::Yes ? "read with lock" : "read without lock");
        TempDir t;
        KeyedFile f(t / "F.NVX", layout());
        ASSERT_EQ(f.open(OpenMode::Output), "00");
        for (int pk = 1; pk <= 6; ++pk)
            ASSERT_EQ(f.write(rec(pk, pk)), "00");  // alternate key = primary key
        f.close();
        ASSERT_EQ(f.open(OpenMode::InputOutput), "00");
        ASSERT_EQ(f.start(rec(0, 0), 1, Relation::GreaterOrEqual), "00");
        std::string r(20, ' ');
        ASSERT_EQ(f.read_next(r, lock), "00");
        ASSERT_EQ(pk_of(r), 1);
        ASSERT_EQ(f.rewrite(rec(1, 3, 'm')), "00");  // now between 2 and 3 on the alternate key
        std::vector<int> got;
        while (f.read_next(r, lock) == "00")
            got.push_back(pk_of(r));
        EXPECT_EQ(got, (std::vector<int>{2, 1, 3, 4, 5, 6}));
    }
}

// Another open may lock a record written again under a deleted one's key, in a scope or not.
TEST(KeyedFile, ADeleteGivesTheRecordsLockBack)
{
    TempDir t;
    fill_file(t / "F.NVX", 3);
    KeyedFile a(t / "F.NVX", layout()), b(t / "F.NVX", layout());
    for (KeyedFile* f : {&a, &b})
        ASSERT_EQ(f->open(OpenMode::InputOutput), "00");
    for (bool scoped : {false, true}) {
        SCOPED_TRACE(scoped ? "in a scope" : "outside a scope");
        const int pk = scoped ? 30 : 20;
        std::string r = rec(pk, 0);
        if (scoped) {
            ASSERT_EQ(a.begin_transaction(), "00");
        }
        ASSERT_EQ(a.read(r, 0, Lock::Yes), "00");
        ASSERT_EQ(a.remove(r), "00");
        ASSERT_EQ(a.write(rec(pk, 1, 'w')), "00");
        if (scoped) {
            ASSERT_EQ(a.commit(), "00");
        }
        std::string rb = rec(pk, 0);
        EXPECT_EQ(b.read(rb, 0, Lock::Yes), "00");
        EXPECT_EQ(rb, rec(pk, 1, 'w'));
    }
}

// A batch read ahead while another open of this process ran a scope holds the records as they
// were before it; the commit makes it stale at once, as a change outside a scope does.
TEST(KeyedFile, ACommitIsSeenByAnotherOpenThatReadAheadDuringTheScope)
{
    ReadAheadWindow held(kHeld);
    // Read before the commit: the record the start found, or one more, from a batch read ahead.
    for (const int read_before : {1, 2}) {
        SCOPED_TRACE(read_before);
        TempDir t;
        fill_file(t / "F.NVX", 6);
        KeyedFile a(t / "F.NVX", layout()), b(t / "F.NVX", layout());
        ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
        ASSERT_EQ(b.open(OpenMode::Input), "00");
        ASSERT_EQ(a.begin_transaction(), "00");
        ASSERT_EQ(a.rewrite(rec(30, 0, 'c')), "00");
        ASSERT_EQ(b.start(rec(0, 0), 0, Relation::GreaterOrEqual), "00");
        std::string r(20, ' ');
        for (int i = 1; i <= read_before; ++i)
            ASSERT_EQ(b.read_next(r), "00");  // 10, 20; what follows read ahead as it was
        ASSERT_EQ(a.commit(), "00");
        for (int pk = 10 * read_before + 10; pk <= 30; pk += 10) {
            ASSERT_EQ(b.read_next(r), "00");
            EXPECT_EQ(r, pk == 30 ? rec(30, 0, 'c') : rec(pk, pk / 10 % 3));
        }
    }
}

// Another station moves a record along the scan key after this one read it ahead: the locked
// read finds it moved and meets it again at its new place.
TEST(KeyedFile, ARecordMovedAfterTheReadAheadComesBackAtItsNewPlace)
{
    ReadAheadWindow held(kHeld);
    TempDir t;
    fill_file(t / "F.NVX", 6);  // by the alternate key: 30 60 | 10 40 | 20 50
    KeyedFile f(t / "F.NVX", layout());
    ASSERT_EQ(f.open(OpenMode::InputOutput), "00");
    ASSERT_EQ(f.start(rec(0, 0), 1, Relation::GreaterOrEqual), "00");
    std::string r(20, ' ');
    ASSERT_EQ(f.read_next(r, Lock::Yes), "00");  // 30; 60, 10, 40 read ahead
    ASSERT_EQ(pk_of(r), 30);
    ASSERT_EQ(f.unlock(), "00");
    Child other({"rewrite", (t / "F.NVX").string(), "10", "2", "m"});  // now just before 20
    ASSERT_EQ(other.line(), "rewritten 00");
    std::vector<int> got;
    while (f.read_next(r, Lock::Yes) == "00") {
        got.push_back(pk_of(r));
        if (pk_of(r) == 10) {
            EXPECT_EQ(r, rec(10, 2, 'm'));
        }
        ASSERT_EQ(f.unlock(), "00");
    }
    EXPECT_EQ(f.status(), "10");
    EXPECT_EQ(got, (std::vector<int>{60, 40, 10, 20, 50}));
}

// The lock counters' table of a lock file (docs/ARCHITECTURE.md, record locks).
static fs::path counters_of(const fs::path& lock_file)
{
    struct stat sb {};
    if (::stat(lock_file.c_str(), &sb) != 0)
        return {};
    char name[80];
    std::snprintf(name, sizeof name, "/dev/shm/zelta-%llx-%llx.cnt", static_cast<unsigned long long>(sb.st_dev),
                  static_cast<unsigned long long>(sb.st_ino));
    return name;
}

// The lock counters in /dev/shm belong to the SQLite home, and only where the machine has them.
#define SKIP_WITHOUT_LOCK_COUNTERS()                                                      \
    do {                                                                                  \
        if (on_server())                                                                  \
            GTEST_SKIP() << "the lock counters in /dev/shm belong to the SQLite home";   \
        if (!fs::is_directory("/dev/shm"))                                                \
            GTEST_SKIP() << "no shared memory folder: nobody has counters";               \
    } while (false)

// A file the test put in /dev/shm, removed at its end.
struct Unplant {
    fs::path p;
    ~Unplant()
    {
        std::error_code ec;
        fs::remove(p, ec);
    }
};

TEST(KeyedFile, LockCountersGoWithTheirLastHolderKilledOrNot)
{
    SKIP_WITHOUT_LOCK_COUNTERS();
    TempDir t;
    fill_file(t / "F.NVX", 3);
    const fs::path table = counters_of(t / "F.NVX.lck");
    {
        Child child({"lock", (t / "F.NVX").string(), "20"});
        ASSERT_EQ(child.line(), "00");
        ASSERT_EQ(child.line(), "locked 00");
        EXPECT_TRUE(fs::exists(table));
        child.kill9();  // the last holder, killed while counted in
    }
    // Not checked here that the orphan is still there: any test running beside this one that
    // makes a table clears it away at once, as it should.
    KeyedFile g(t / "G.NVX", layout());
    ASSERT_EQ(g.open(OpenMode::Output), "00");  // a new table clears away the orphans
    EXPECT_FALSE(fs::exists(table));
    const fs::path own = counters_of(t / "G.NVX.lck");
    EXPECT_TRUE(fs::exists(own));
    ASSERT_EQ(g.close(), "00");
    EXPECT_FALSE(fs::exists(own));  // and a close by the last holder takes its own
}

// Closing any descriptor of a file drops the POSIX locks the process holds on it, SQLite's too:
// a second open of a file this process has open (a lookup over a form, a check of what was
// stored) must leave the first open's connection whole, so another station's open and close
// cannot take the file's WAL from under it.
TEST(KeyedFileSecondOpen, LeavesTheFirstOpenWhole)
{
    zelta::testing::DataRoot root;
    Funcion a;
    a.set_codifun(120);
    a.set_nomefun("ANA");
    zelta::testing::write_records(std::vector<Funcion>{a});
    const auto path = folders::data_file(Funcion::file_name());
    KeyedFile io(path, Funcion::file_layout());
    ASSERT_EQ(io.open(OpenMode::InputOutput).str(), "00");
    Funcion r;
    r.set_codifun(121);
    ASSERT_EQ(io.write(r.bytes()).str(), "00");
    auto read_121 = [&] {
        KeyedFile in(path, Funcion::file_layout());
        EXPECT_EQ(in.open(OpenMode::Input).str(), "00");
        std::string b = r.bytes();
        return in.read(b).str();
    };
    EXPECT_EQ(read_121(), "00");  // a second open, closed again
    EXPECT_EQ(zelta::testing::write_elsewhere(Funcion::file_name(), r.bytes()), "22");
    EXPECT_EQ(io.remove(r.bytes()).str(), "00");
    EXPECT_EQ(read_121(), "23");
    std::string b = a.bytes();
    EXPECT_EQ(io.read(b).str(), "00");
    io.close();
    EXPECT_EQ(read_121(), "23");
}

// Anybody who may write the lock counters can zero them; they must never let a lock, a scope's
// byte or a change through: a station that took record 1 while another's scope had rewritten it,
// or rewrote record 2 under another's lock, would have its update lost or lose the other's.
TEST(KeyedFile, ZeroedLockCountersGrantNoLockAndNoChange)
{
    SKIP_WITHOUT_LOCK_COUNTERS();
    struct Case {
        std::vector<std::string> child;  // the other station, holding what it holds
        const char* ready;
        int pk;
        bool rewrite;  // or a read with lock
    };
    for (const Case& c : {Case{{"tx", "", "2"}, "inside", 1, false}, Case{{"lock", "", "2"}, "locked 00", 2, true}}) {
        SCOPED_TRACE(c.child[0] + " " + std::to_string(c.pk) + (c.rewrite ? " rewrite" : " read"));
        TempDir t;
        KeyedFile f(t / "F.NVX", layout());
        ASSERT_EQ(f.open(OpenMode::Output), "00");
        ASSERT_EQ(f.write(rec(1, 0, 'o')), "00");
        ASSERT_EQ(f.write(rec(2, 0, 'o')), "00");
        ASSERT_EQ(f.close(), "00");
        ASSERT_EQ(f.open(OpenMode::InputOutput), "00");
        std::vector<std::string> args = c.child;
        args[1] = (t / "F.NVX").string();
        Child child(args);
        if (c.child[0] == "lock") {
            ASSERT_EQ(child.line(), "00");
        }
        ASSERT_EQ(child.line(), c.ready);
        {
            const fs::path table = counters_of(t / "F.NVX.lck");
            std::ofstream zero(table, std::ios::binary | std::ios::in | std::ios::out);
            ASSERT_TRUE(zero.good()) << table;
            const std::string zeros(256 * 1024, '\0');
            zero.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
        }
        std::string r = rec(c.pk, 0);
        EXPECT_EQ(c.rewrite ? f.rewrite(rec(c.pk, 0, 'n')) : f.read(r, 0, Lock::Yes), "99");
        child.kill9();
    }
}

// The lock counters are no more writable than the data file: a user who may not change the
// records may not zero them either.
TEST(KeyedFile, LockCountersAreNoMoreWritableThanTheData)
{
    SKIP_WITHOUT_LOCK_COUNTERS();
    for (const fs::perms data : {fs::perms(0600), fs::perms(0640), fs::perms(0664), fs::perms(0666)}) {
        SCOPED_TRACE(static_cast<int>(data));
        TempDir t;
        fill_file(t / "F.NVX", 1);
        fs::permissions(t / "F.NVX", data);
        KeyedFile f(t / "F.NVX", layout());
        ASSERT_EQ(f.open(OpenMode::InputOutput), "00");
        const fs::perms counters = fs::status(counters_of(t / "F.NVX.lck")).permissions();
        EXPECT_EQ(counters & (fs::perms::group_write | fs::perms::others_write),
                  data & (fs::perms::group_write | fs::perms::others_write));
    }
}

// A split key: the storage keeps (last byte, primary key) beside the record's own keys. A file
// made before the layout had it gets it at its next open, its records included, and an open with
// the old layout (an older program) keeps working: what it writes and rewrites is found by the
// new key where it belongs. A file made with the key keeps it as a column of its own; an older
// program cannot fill it, so its changes are refused there rather than hidden from the key, and
// never as a duplicate: an older program's own table made every refused constraint one ("22").
TEST(KeyedFile, ASplitKeyIsKeptByTheStorageAndAddedToAnOlderFile)
{
    const FileLayout split = split_layout();
    for (const bool made_with_the_key : {false, true}) {
        SCOPED_TRACE(made_with_the_key ? "file made with the split key" : "file made before it");
        TempDir t;
        {
            KeyedFile maker(t / "F.NVX", made_with_the_key ? split : layout());
            ASSERT_EQ(maker.open(OpenMode::Output), "00");
            ASSERT_EQ(maker.write(rec(1, 0, 'b')), "00");
            ASSERT_EQ(maker.write(rec(2, 0, 'a')), "00");
        }
        KeyedFile f(t / "F.NVX", split);
        ASSERT_EQ(f.open(OpenMode::InputOutput), "00") << f.last_error();
        KeyedFile old(t / "F.NVX", layout());
        ASSERT_EQ(old.open(OpenMode::InputOutput), "00") << old.last_error();
        const bool old_may_change = !made_with_the_key || on_server();
        const char* refused = old_may_change ? "00" : "30";
        EXPECT_EQ(old.write(rec(3, 0, 'b')).str(), refused);
        if (!old_may_change) {
            // An older program's write, as it makes it: every column but the kept key.
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open_v2((t / "F.NVX").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            const int rc = sqlite3_exec(db, "INSERT INTO records(k0, k1, data) SELECT k0 || x'00', k1, data FROM records LIMIT 1",
                                        nullptr, nullptr, nullptr);
            sqlite3_close(db);
            EXPECT_NE(rc, SQLITE_OK);
            EXPECT_NE(rc & 0xFF, SQLITE_CONSTRAINT) << rc;
        }
        ASSERT_EQ(f.write(rec(4, 0, 'a')), "00") << f.last_error();
        const std::string three = old_may_change ? "3b" : "";
        auto order = [&](char from, Relation rel, std::size_t length) {
            std::string r = rec(0, 0, from);
            std::string got;
            if (f.start(r, 2, rel, length) != "00")
                return got;
            const bool back = rel == Relation::Less || rel == Relation::LessOrEqual;
            while ((back ? f.read_previous(r) : f.read_next(r)) == "00")
                got += std::to_string(pk_of(r)) + r[19];
            return got;
        };
        EXPECT_EQ(order('a', Relation::GreaterOrEqual, 1), "2a4a1b" + three);
        EXPECT_EQ(order('b', Relation::Equal, 1), "1b" + three);
        EXPECT_EQ(order('a', Relation::LessOrEqual, 1), "4a2a");
        // A rewrite that changes a part of the split key moves the record within it; one that
        // keeps the key leaves it where it was.
        std::string r = rec(2, 0);
        ASSERT_EQ(f.read(r, 0, Lock::Yes), "00");
        ASSERT_EQ(f.rewrite(rec(2, 0, 'c')), "00");
        EXPECT_EQ(old.rewrite(rec(4, 0, 'c')).str(), refused);
        r = rec(1, 0, 'b');
        r[10] = 'x';
        ASSERT_EQ(f.rewrite(r), "00");
        EXPECT_EQ(order('a', Relation::GreaterOrEqual, 1), old_may_change ? "1b3b2c4c" : "4a1b2c");
        // A random read by the whole split key.
        r = rec(1, 0, 'b');
        EXPECT_EQ(f.read(r, 2), "00");
        EXPECT_EQ(pk_of(r), 1);
        EXPECT_EQ(r[10], 'x');
        // Deleted by either, gone from the key.
        ASSERT_EQ(old.remove(rec(1, 0, 'b')), "00");
        ASSERT_EQ(f.remove(rec(2, 0, 'c')), "00");
        EXPECT_EQ(order('a', Relation::GreaterOrEqual, 1), old_may_change ? "3b4c" : "4a");
    }
}

// The counters' name in /dev/shm can be read off the data folder by anybody: another user may
// put something there before the first station comes. Whatever it is, the stations (here users
// who own the data) open "00", never wait on it, and lose no update; the counters were only a
// hint. A pipe under another table's name must not stop a new table's clearing of orphans.
TEST(KeyedFile, APlantedLockCountersFileIsNeverFollowed)
{
    SKIP_WITHOUT_LOCK_COUNTERS();
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    constexpr uid_t kNobody = 65534;
    struct Case {
        const char* what;
        void (*plant)(const fs::path& table, const fs::path& bait);
    } cases[] = {
        {"a link to a file anybody may write",
         [](const fs::path& table, const fs::path& bait) {
             std::ofstream(bait, std::ios::binary) << std::string(256 * 1024, '\0');
             ::chmod(bait.c_str(), 0666);
             fs::create_symlink(bait, table);
         }},
        {"a pipe", [](const fs::path& table, const fs::path&) { ASSERT_EQ(::mkfifo(table.c_str(), 0644), 0); }},
        {"a folder", [](const fs::path& table, const fs::path&) { fs::create_directory(table); }},
        {"a read-only file", [](const fs::path& table, const fs::path&) {
             std::ofstream(table, std::ios::binary) << std::string(256 * 1024, '\0');
             ::chmod(table.c_str(), 0644);
         }},
        {"a file of its own that anybody may write", [](const fs::path& table, const fs::path&) {
             std::ofstream(table, std::ios::binary) << std::string(256 * 1024, '\0');
             ::chmod(table.c_str(), 0666);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        const fs::path dir = t.path() / "shared", data = dir / "F.NVX";
        fs::create_directory(dir);
        fill_file(data, 3);
        ::chmod(t.path().c_str(), 0755);
        for (const auto& e : fs::directory_iterator(dir))
            ASSERT_EQ(::chown(e.path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
        const fs::path table = counters_of(dir / "F.NVX.lck"), bait = t.path() / "bait";
        ASSERT_FALSE(fs::exists(fs::symlink_status(table)));
        // Under another table's name, a pipe the stations may read.
        const fs::path other = "/dev/shm/zelta-0-" + std::to_string(::getpid()) + ".cnt";
        ASSERT_EQ(::mkfifo(other.c_str(), 0666), 0);
        c.plant(table, bait);
        Unplant unplant_table{table}, unplant_other{other};
        Child a({"lock-nobody", data.string(), "10"}), b({"lock-nobody", data.string(), "20"});
        const std::string opened[] = {a.line(), a.line(), b.line(), b.line()};
        EXPECT_EQ(opened[0] + ", " + opened[1], "00, locked 00");
        EXPECT_EQ(opened[2] + ", " + opened[3], "00, locked 00");
        if (opened[1] != "locked 00" || opened[3] != "locked 00")
            continue;
        // Its maker cuts it short under them.
        std::error_code ec;
        fs::resize_file(fs::is_symlink(table) ? bait : table, 0, ec);
        ASSERT_TRUE(a.send("rewrite a"));
        EXPECT_EQ(a.line(), "rewritten 00");
        ASSERT_TRUE(b.send("rewrite b"));
        EXPECT_EQ(b.line(), "rewritten 00");
        // A new table elsewhere clears away orphans without waiting on the pipe.
        Child maker({"create-killed", (dir / "G.NVX").string(), "0"});
        EXPECT_EQ(maker.line(), "created 00");
        a.kill9();
        b.kill9();
        KeyedFile f(data, layout());
        ASSERT_EQ(f.open(OpenMode::Input), "00");
        for (const auto& [pk, last] : {std::pair{10, 'a'}, std::pair{20, 'b'}}) {
            std::string r = rec(pk, 0);
            ASSERT_EQ(f.read(r), "00");
            EXPECT_EQ(r[19], last) << pk;
        }
    }
}

// Anybody who may write the counters may cut them short, which would kill with SIGBUS every
// holder that has them mapped at its next count or look. The holders go on without them.
TEST(KeyedFile, LockCountersCutShortUnderTheirHoldersKillNobodyNorLoseAnUpdate)
{
    SKIP_WITHOUT_LOCK_COUNTERS();
    TempDir t;
    const fs::path data = t / "F.NVX";
    fill_file(data, 3);
    Child other({"lock", data.string(), "20"});
    ASSERT_EQ(other.line(), "00");
    ASSERT_EQ(other.line(), "locked 00");
    KeyedFile a(data, layout());
    ASSERT_EQ(a.open(OpenMode::InputOutput), "00");
    std::string r = rec(10, 0);
    ASSERT_EQ(a.read(r, 0, Lock::Yes), "00");
    const fs::path table = counters_of(t / "F.NVX.lck");
    ASSERT_TRUE(fs::exists(table));
    fs::resize_file(table, 0);
    r = rec(20, 0);
    EXPECT_EQ(a.read(r), "99");  // the other's lock, asked of the kernel
    ASSERT_TRUE(other.send("rewrite o"));
    EXPECT_EQ(other.line(), "rewritten 00");
    EXPECT_EQ(a.rewrite(rec(10, 1, 'a')), "00");
    r = rec(30, 0);
    ASSERT_EQ(a.read(r, 0, Lock::Yes), "00");
    {
        KeyedFile n(data, layout());
        ASSERT_EQ(n.open(OpenMode::InputOutput), "00");
        EXPECT_EQ(n.read(r), "99");
        r = rec(20, 0);
        ASSERT_EQ(n.read(r, 0, Lock::Yes), "00");
        EXPECT_EQ(r[19], 'o');
        r = rec(10, 0);
        ASSERT_EQ(n.read(r), "00");
        EXPECT_EQ(r, rec(10, 1, 'a'));
    }
    other.kill9();
    ASSERT_EQ(a.close(), "00");
    // Its last holder gone, the table cut short goes too; the next one is whole.
    KeyedFile z(data, layout());
    ASSERT_EQ(z.open(OpenMode::InputOutput), "00");
    EXPECT_EQ(fs::file_size(counters_of(t / "F.NVX.lck")), 256u * 1024);
}

// The guard against a table cut short is for the touch of a mapped table only: a SIGBUS sent to
// a station (kill -BUS) still ends it, as it would any process.
TEST(KeyedFileDeathTest, ABusSignalSentToAStationWithLockCountersStillEndsIt)
{
    SKIP_WITHOUT_LOCK_COUNTERS();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir t;
    const fs::path data = t / "F.NVX";
    fill_file(data, 3);
    EXPECT_EXIT(
        {
            KeyedFile f(data, layout());
            if (f.open(OpenMode::InputOutput) != "00" || !fs::exists(counters_of(t / "F.NVX.lck")))
                std::_Exit(2);
            std::raise(SIGBUS);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGBUS), "");
}

// A new table is made aside before it is put under its name, and a station's process id is no
// secret: names planted ahead for it must not make an input-output open fail.
TEST(KeyedFile, NamesPlantedForANewLockCountersTableFailNoOpen)
{
    SKIP_WITHOUT_LOCK_COUNTERS();
    TempDir t;
    const fs::path data = t / "F.NVX";
    fill_file(data, 3);
    const fs::path table = counters_of(t / "F.NVX.lck");
    ASSERT_FALSE(table.empty());
    ASSERT_FALSE(fs::exists(table));
    struct Planted {
        std::vector<fs::path> names;
        ~Planted()
        {
            std::error_code ec;
            for (const auto& p : names)
                fs::remove(p, ec);
        }
    } planted;
    const std::string stem = table.string().substr(0, table.string().size() - 4) + "-" + std::to_string(::getpid()) + "-";
    for (int n = 0; n < 256; ++n) {
        planted.names.push_back(stem + std::to_string(n) + ".cnt");
        std::ofstream(planted.names.back()) << "";
    }
    KeyedFile f(data, layout());
    ASSERT_EQ(f.open(OpenMode::InputOutput), "00");
    EXPECT_TRUE(fs::exists(table));
    std::string r = rec(20, 0);
    EXPECT_EQ(f.read(r, 0, Lock::Yes), "00");
    EXPECT_EQ(f.close(), "00");
}

// A station that cannot make the lock counters (the shared memory filled by anybody) goes on
// without them, its locks uncounted; a station that makes them afterwards, and one that opens
// input beside it, must still see its lock rather than take a zero counter for "not locked".
TEST(KeyedFile, AFullSharedMemoryStopsNoOpenAndFoolsNoReader)
{
    SKIP_WITHOUT_LOCK_COUNTERS();
    TempDir t;
    const fs::path dir = t.path() / "d";
    fs::create_directory(dir);
    Child child({"full-memory", dir.string()});
    const std::string first = child.line();
    if (first.rfind("no disk", 0) == 0)
        GTEST_SKIP() << "cannot mount a private shared memory here (needs unshare and mount): " << first;
    EXPECT_EQ(first, "a open 00, locked 00, tables 0");
    EXPECT_EQ(child.line(), "b open 00, tables 1");
    EXPECT_EQ(child.line(), "b reads 1: 99");
    EXPECT_EQ(child.line(), "b locks 2: 00");
    EXPECT_EQ(child.line(), "a reads 2: 99");
    EXPECT_EQ(child.line(), "c open 00, reads 1: 99");
    EXPECT_EQ(child.line(), "a unlocked, b reads 1: 00");
    EXPECT_EQ(child.wait_exit(), 0);
}

// Puts under the name `table` a whole table of counters of the data's owner, with the data's
// modes or `mode`, held (`how`): exclusively, as anybody who may read it may hold it, or shared,
// as a station that counts in it; the descriptor that holds it, or -1. Held before it is put
// under its name, so that no new table clears it away first.
static int plant_held_table(const fs::path& table, const fs::path& data, int how, int mode = -1)
{
    const fs::path aside = "/dev/shm/left-" + std::to_string(::getpid()) + ".tmp";
    std::ofstream(aside, std::ios::binary) << std::string(256 * 1024, '\0');
    struct stat dsb {};
    ::stat(data.c_str(), &dsb);
    const int held = ::open(aside.c_str(), O_RDONLY | O_CLOEXEC);
    if (held >= 0 && dsb.st_uid != ::geteuid())
        (void)::fchown(held, dsb.st_uid, dsb.st_gid);  // root may give it away
    if (held >= 0 && (::fchmod(held, mode >= 0 ? mode : dsb.st_mode & 0666) != 0 || ::flock(held, how) != 0 ||
                      ::link(aside.c_str(), table.c_str()) != 0)) {
        ::close(held);
        ::unlink(aside.c_str());
        return -1;
    }
    ::unlink(aside.c_str());
    return held;
}

// Anybody who may read a table a killed station left may hold it exclusively: a new station
// must neither wait for it nor count in it, and once it is let go, the station that maps it
// must still see the first one's lock.
TEST(KeyedFile, ALockCountersTableHeldExclusivelyStopsNoOpenAndFoolsNoReader)
{
    SKIP_WITHOUT_LOCK_COUNTERS();
    TempDir t;
    const fs::path data = t / "F.NVX";
    fill_file(data, 3);
    const fs::path table = counters_of(t / "F.NVX.lck");
    ASSERT_FALSE(table.empty());
    ASSERT_FALSE(fs::exists(fs::symlink_status(table)));
    Unplant unplant{table};
    const int held = plant_held_table(table, data, LOCK_EX);
    ASSERT_GE(held, 0);

    Child a({"lock", data.string(), "10"});
    ASSERT_EQ(a.line(), "00");  // at once: a station waiting for the table would say nothing
    ASSERT_EQ(a.line(), "locked 00");
    ::close(held);  // let go
    KeyedFile b(data, layout());
    ASSERT_EQ(b.open(OpenMode::InputOutput), "00");
    EXPECT_TRUE(fs::exists(table));
    std::string r = rec(10, 0);
    EXPECT_EQ(b.read(r), "99");
    r = rec(20, 0);
    EXPECT_EQ(b.read(r, 0, Lock::Yes), "00");
    ASSERT_TRUE(a.send("release"));
    ASSERT_EQ(a.line(), "released 00");
    r = rec(10, 0);
    EXPECT_EQ(b.read(r), "00");
}

// Anybody may put a link under the counters' name, to one of the data owner's own files that
// the stations would trust as a table: they must never count in it.
TEST(KeyedFile, ALinkAtTheLockCountersNameNeverGetsTheCounts)
{
    SKIP_WITHOUT_LOCK_COUNTERS();
    TempDir t;
    const fs::path data = t / "F.NVX", victim = t / "G.NVX";
    fill_file(data, 3);
    const std::string kept(256 * 1024, 'v');
    std::ofstream(victim, std::ios::binary) << kept;
    ::chmod(victim.c_str(), 0600);
    const fs::path table = counters_of(t / "F.NVX.lck");
    ASSERT_FALSE(table.empty());
    fs::create_symlink(victim, table);
    Unplant unplant{table};
    Child a({"lock", data.string(), "10"});
    ASSERT_EQ(a.line(), "00");
    ASSERT_EQ(a.line(), "locked 00");
    KeyedFile b(data, layout());
    ASSERT_EQ(b.open(OpenMode::InputOutput), "00");
    std::string r = rec(10, 0);
    EXPECT_EQ(b.read(r), "99");
    r = rec(20, 0);
    ASSERT_EQ(b.read(r, 0, Lock::Yes), "00");
    a.kill9();  // counted in, had it counted
    EXPECT_TRUE(file_bytes(victim) == kept);
    EXPECT_TRUE(fs::is_symlink(table));
}

static ino_t inode_of(const fs::path& p)
{
    struct stat sb {};
    return ::stat(p.c_str(), &sb) == 0 ? sb.st_ino : 0;
}

// How many of `n` reads without lock of record `pk` answered "99".
static int refused_of(KeyedFile& f, int pk, int n)
{
    int refused = 0;
    for (int i = 0; i < n; ++i) {
        std::string r = rec(pk, 0);
        refused += f.read(r) == "99";
    }
    return refused;
}

// The system removes a user's shared memory when that user's last session ends (logind's
// RemoveIPC), lock counters that other users' stations still count in included. The next station
// makes a new table: its zero counters must not answer "not locked" for a record the first
// holder holds, however long that one stays idle; and the first holder's close must leave the new
// table under the name, the one its own last holder removes.
TEST(KeyedFile, ALockCountersTableRemovedUnderItsHolderFoolsNoNewStationAndKeepsTheNewOne)
{
    SKIP_WITHOUT_LOCK_COUNTERS();
    TempDir t;
    const fs::path data = t / "F.NVX";
    fill_file(data, 3);
    Child first({"lock", data.string(), "20"});
    ASSERT_EQ(first.line(), "00");
    ASSERT_EQ(first.line(), "locked 00");
    const fs::path table = counters_of(t / "F.NVX.lck");
    ASSERT_TRUE(fs::exists(table));
    fs::remove(table);
    KeyedFile next(data, layout()), reader(data, layout());
    ASSERT_EQ(next.open(OpenMode::InputOutput), "00");
    const ino_t made = inode_of(table);
    ASSERT_NE(made, 0u);
    ASSERT_EQ(reader.open(OpenMode::Input), "00");
    for (KeyedFile* f : {&next, &reader}) {
        EXPECT_EQ(refused_of(*f, 20, 2000), 2000) << (f == &next ? "the new table's maker" : "a reader beside it");
        std::string r = rec(0, 0);
        ASSERT_EQ(f->start(r, 0, Relation::GreaterOrEqual), "00");
        ASSERT_EQ(f->read_next(r), "00");
        EXPECT_EQ(f->read_next(r), "99");
    }
    ASSERT_TRUE(first.send("close"));
    ASSERT_EQ(first.line(), "closed 00");
    EXPECT_EQ(inode_of(table), made);
    std::string r = rec(20, 0);
    EXPECT_EQ(next.read(r), "00");
    ASSERT_EQ(reader.close(), "00");
    ASSERT_EQ(next.close(), "00");
    EXPECT_FALSE(fs::exists(fs::symlink_status(table)));
}

// Whether this process still maps the file of inode `ino` (a table made under a name of its own
// is mapped under that name).
static bool maps_inode(ino_t ino)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string range, perms, offset, dev, rest; maps >> range >> perms >> offset >> dev;) {
        unsigned long long at = 0;
        maps >> at;
        std::getline(maps, rest);
        if (at == ino)
            return true;
    }
    return false;
}

// A holder whose table was removed from under it notices, reading on or after a while idle, that
// a new station counts elsewhere: it asks the kernel from then on, lets the table go, and tells
// the stations counting in the new table that its locks go uncounted.
TEST(KeyedFile, AHolderWhoseLockCountersTableWasRemovedGoesOnWithoutIt)
{
    SKIP_WITHOUT_LOCK_COUNTERS();
    struct Case {
        const char* what;
        bool idle;      // a while before it reads again
        bool scanning;  // or reads by key
        int missed;     // reads that may still miss the new holder's lock, at most
    };
    // A look every 1,024 reads that would trust a zero, and once 100 ms have passed: a read by
    // key reads the clock every time, a scan every 16 records.
    for (const Case& c : {Case{"reading on", false, false, 1023}, Case{"after a while, by key", true, false, 0},
                          Case{"after a while, scanning", true, true, 15}}) {
        SCOPED_TRACE(c.what);
        TempDir t;
        const fs::path data = t / "F.NVX";
        fill_file(data, 3);
        KeyedFile first(data, layout());
        ASSERT_EQ(first.open(OpenMode::InputOutput), "00");
        std::string r = rec(10, 0);
        ASSERT_EQ(first.read(r, 0, Lock::Yes), "00");
        r = rec(30, 0);
        ASSERT_EQ(first.read(r), "00");  // trusting zero counters from here
        const fs::path table = counters_of(t / "F.NVX.lck");
        const ino_t removed = inode_of(table);
        ASSERT_NE(removed, 0u);
        ASSERT_TRUE(maps_inode(removed));
        fs::remove(table);
        KeyedFile next(data, layout());
        ASSERT_EQ(next.open(OpenMode::InputOutput), "00");
        const ino_t made = inode_of(table);
        r = rec(20, 0);
        ASSERT_EQ(next.read(r, 0, Lock::Yes), "00");
        // Idle is the event itself: the holder looks again once 100 ms have passed, so what
        // counts is that at least that much time has gone by, which a busy machine only lengthens.
        const auto from = std::chrono::steady_clock::now();
        while (c.idle && std::chrono::steady_clock::now() - from < std::chrono::milliseconds(300))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto read_20 = [&] {
            r = rec(20, 0);
            if (!c.scanning)
                return first.read(r).str();
            const std::string started = first.start(r, 0, Relation::Equal).str();
            return started == "00" ? first.read_next(r).str() : started;
        };
        int missed = 0;
        for (std::string said; missed < 2000 && (said = read_20()) != "99"; ++missed)
            ASSERT_EQ(said, "00");
        EXPECT_LE(missed, c.missed);
        EXPECT_EQ(refused_of(first, 20, 2000), 2000);
        EXPECT_FALSE(maps_inode(removed));
        r = rec(30, 0);
        ASSERT_EQ(first.read(r, 0, Lock::Yes), "00");  // uncounted
        KeyedFile third(data, layout());
        ASSERT_EQ(third.open(OpenMode::Input), "00");
        for (int pk : {10, 30}) {
            r = rec(pk, 0);
            EXPECT_EQ(third.read(r), "99") << pk;
        }
        ASSERT_EQ(first.close(), "00");
        EXPECT_EQ(inode_of(table), made);
        r = rec(30, 0);
        EXPECT_EQ(third.read(r), "00");
    }
}

// A station without lock counters (here the table is held exclusively by somebody when it opens)
// holds the lock file's byte that says so until it closes, apart from the scope's byte: scopes,
// its own and another's, neither stop on it nor take it away. A station that maps a table lets
// that byte go, or every reader beside it would ask the kernel at every read without lock.
TEST(KeyedFile, TheByteOfStationsWithoutLockCountersIsHeldApartFromTheScopesAndLetGoByCounters)
{
    SKIP_WITHOUT_LOCK_COUNTERS();
    TempDir t;
    const fs::path data = t / "F.NVX";
    fill_file(data, 3);
    const fs::path table = counters_of(t / "F.NVX.lck");
    Unplant unplant{table};
    const int held = plant_held_table(table, data, LOCK_EX);
    ASSERT_GE(held, 0);
    KeyedFile without(data, layout());
    ASSERT_EQ(without.open(OpenMode::InputOutput), "00");
    ::close(held);
    KeyedFile counted(data, layout());
    ASSERT_EQ(counted.open(OpenMode::InputOutput), "00");
    for (KeyedFile* f : {&counted, &without}) {
        TransactionScope scope(*f);
        ASSERT_EQ(scope.status(), "00") << (f == &counted ? "beside it" : "its own");
        ASSERT_EQ(scope.commit(), "00");
    }
    std::string r = rec(10, 0);
    ASSERT_EQ(without.read(r, 0, Lock::Yes), "00");
    r = rec(10, 0);
    EXPECT_EQ(counted.read(r), "99");
    auto asks = [&] {
        Child reader({"count-asks", data.string(), "20", "2000"});
        EXPECT_EQ(reader.line(), "open 00");
        const std::string said = reader.line();
        EXPECT_EQ(said.substr(0, 13), "read 00 asks ") << said;
        return said.size() > 13 ? std::atol(said.c_str() + 13) : -1L;
    };
    EXPECT_GE(asks(), 2000);  // beside the station without counters, every read asks
    ASSERT_EQ(without.close(), "00");
    EXPECT_LT(asks(), 200);  // beside stations that count, only now and then
    r = rec(10, 0);
    EXPECT_EQ(counted.read(r), "00");
}

// Stations in separate containers that share the data folder but not the shared memory each
// count in a table of their own. Nothing says so, but neither takes a zero counter of its own
// table for "not locked" while the other is open: it sees the other's table's mark.
TEST(KeyedFile, StationsWithSharedMemoriesOfTheirOwnFoolNoReader)
{
    SKIP_WITHOUT_LOCK_COUNTERS();
    TempDir t;
    const fs::path data = t / "F.NVX";
    fill_file(data, 3);
    Child other({"lock-own-shm", data.string(), "20"});
    const std::string first = other.line();
    if (first.rfind("no disk", 0) == 0)
        GTEST_SKIP() << "cannot mount a private shared memory here (needs unshare and mount): " << first;
    ASSERT_EQ(first, "00");
    ASSERT_EQ(other.line(), "locked 00");
    KeyedFile here(data, layout());
    ASSERT_EQ(here.open(OpenMode::InputOutput), "00");
    EXPECT_TRUE(fs::exists(counters_of(t / "F.NVX.lck")));  // its own
    std::string r = rec(10, 0);
    ASSERT_EQ(here.read(r, 0, Lock::Yes), "00");
    EXPECT_EQ(refused_of(here, 20, 2000), 2000);
    ASSERT_TRUE(other.send("rewrite o"));
    EXPECT_EQ(other.line(), "rewritten 00");
    r = rec(20, 0);
    ASSERT_EQ(here.read(r), "00");
    EXPECT_EQ(r[19], 'o');
}

// A station that cannot take the mark of the table it counts in (somebody holds that byte of the
// lock file exclusively) keeps the byte of stations without counters until it closes: should the
// table be removed from under it, a station counting in a new one still sees its locks.
TEST(KeyedFile, AStationThatCouldNotMarkItsTableKeepsTheByteOfStationsWithoutCounters)
{
    SKIP_WITHOUT_LOCK_COUNTERS();
    TempDir t;
    const fs::path data = t / "F.NVX";
    fill_file(data, 3);
    const fs::path table = counters_of(t / "F.NVX.lck");
    ASSERT_FALSE(table.empty());
    Unplant unplant{table};
    const int counting = plant_held_table(table, data, LOCK_SH);  // as a station counting in it
    ASSERT_GE(counting, 0);
    // Every mark held exclusively: each byte above that of stations without counters.
    const int marks = ::open((t / "F.NVX.lck").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(marks, 0);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>((1ULL << 62) + 2);
    fl.l_len = 0;
    ASSERT_EQ(::fcntl(marks, F_OFD_SETLK, &fl), 0);
    KeyedFile first(data, layout());
    ASSERT_EQ(first.open(OpenMode::InputOutput), "00");
    ::close(marks);  // let go
    std::string r = rec(10, 0);
    ASSERT_EQ(first.read(r, 0, Lock::Yes), "00");
    fs::remove(table);
    ::close(counting);
    KeyedFile next(data, layout());
    ASSERT_EQ(next.open(OpenMode::InputOutput), "00");
    ASSERT_TRUE(fs::exists(table));  // a new one
    r = rec(10, 0);
    EXPECT_EQ(next.read(r), "99");
    r = rec(20, 0);
    ASSERT_EQ(next.read(r, 0, Lock::Yes), "00");
    r = rec(20, 0);
    EXPECT_EQ(first.read(r), "99");
    ASSERT_EQ(first.close(), "00");
    r = rec(10, 0);
    EXPECT_EQ(next.read(r), "00");
}

// A table the others follow (trusted: of the data's owner and modes, whole) that this user may
// neither write nor read: input-output is refused ("37"), since its locks would go uncounted under
// the others' zeros; input, which takes no locks, asks the kernel.
TEST(KeyedFile, ATrustedLockCountersTableThisUserMayNotReadRefusesInputOutput)
{
    SKIP_WITHOUT_LOCK_COUNTERS();
    TempDir t;
    const fs::path dir = t.path() / "shared", data = dir / "F.NVX";
    fs::create_directory(dir);
    fill_file(data, 3);
    // As root, the stations are another user, who owns the data and the table: root reads anything.
    const bool root = geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    if (root) {
        ::chmod(t.path().c_str(), 0755);
        for (const fs::path& p : {dir, data, dir / "F.NVX.lck"})
            ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0) << p;
    }
    const fs::path table = counters_of(dir / "F.NVX.lck");
    Unplant unplant{table};
    const int held = plant_held_table(table, data, LOCK_SH, 0);  // and counted in by a station
    ASSERT_GE(held, 0);
    Child station({root ? "lock-nobody" : "lock", data.string(), "10"});
    EXPECT_EQ(station.line(), "37");
    station.kill9();
    if (!root) {
        KeyedFile f(data, layout());
        ASSERT_EQ(f.open(OpenMode::Input), "00");
        std::string r = rec(10, 0);
        EXPECT_EQ(f.read(r), "00");
    }
    ::close(held);
}

// A file made before its layout gained a split key gets it at the first open that may write it.
// An input open that may not (a user without the right to write it, or a file held by another
// station's scope: an older program's, which knows nothing of the key) reads the file as it is,
// at once, by the new key too; an open by a station that may write adds the key afterwards.
TEST(KeyedFile, AnInputOpenThatCannotAddTheNewKeysReadsTheFileAsItIs)
{
    if (on_server())
        GTEST_SKIP() << "the local file's own columns and write lock";
    for (const bool read_only_user : {true, false}) {
        SCOPED_TRACE(read_only_user ? "a user who may not write it" : "behind an older station's scope");
        if (read_only_user && geteuid() != 0)
            continue;  // needs root to act as a second user
        TempDir t;
        const fs::path dir = t.path() / "shared", data = dir / "F.NVX";
        fs::create_directory(dir);
        {
            KeyedFile older(data, layout());
            ASSERT_EQ(older.open(OpenMode::Output), "00");
            for (const auto& [pk, last] : {std::pair{1, 'b'}, std::pair{2, 'a'}, std::pair{3, 'c'}})
                ASSERT_EQ(older.write(rec(pk, 0, last)), "00");
        }
        std::string order;
        if (read_only_user) {
            ::chmod(t.path().c_str(), 0755);
            ::chmod(dir.c_str(), 0755);
            Child reader({"read-split", data.string()});
            EXPECT_EQ(reader.line(), "input 00");
            order = reader.line();
        } else {
            Child scope({"tx", data.string(), "2"});  // an older station, inside its scope
            ASSERT_EQ(scope.line(), "inside");
            KeyedFile f(data, split_layout());
            const auto began = std::chrono::steady_clock::now();
            EXPECT_EQ(f.open(OpenMode::Input), "00") << f.last_error();
            EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
            std::string r = rec(0, 0, 'a');
            order = "order ";
            if (f.start(r, 2, Relation::GreaterOrEqual, 1) == "00")
                while (f.read_next(r) == "00")
                    order += std::to_string(pk_of(r)) + r[19];
            r = rec(2, 0, 'a');
            EXPECT_EQ(f.read(r, 2), "00");
            EXPECT_EQ(pk_of(r), 2);
        }
        EXPECT_EQ(order, "order 2a1b3c");  // the scope's changes not yet there
        KeyedFile writer(data, split_layout());
        ASSERT_EQ(writer.open(OpenMode::InputOutput), "00") << writer.last_error();
        ASSERT_EQ(writer.write(rec(4, 0, 'a')), "00");
        std::string r = rec(0, 0, 'a');
        order.clear();
        ASSERT_EQ(writer.start(r, 2, Relation::GreaterOrEqual, 1), "00");
        while (writer.read_next(r) == "00")
            order += std::to_string(pk_of(r)) + r[19];
        EXPECT_EQ(order, "2a4a1b3c");
    }
}

// Another station moves a record from one file to the other (two commits, as a hire
// confirmation moves payslips and then the employee) and changes one in place while a reader
// holds a snapshot of both: the reader sees neither until the snapshot ends, by key and by walk.
TEST(KeyedFile, AReadSnapshotReadsTwoFilesAsOfOneMoment)
{
    TempDir t;
    fill_file(t / "F.NVX", 3);
    fill_file(t / "G.NVX", 1);
    KeyedFile f(t / "F.NVX", layout()), g(t / "G.NVX", layout());
    KeyedFile wf(t / "F.NVX", layout()), wg(t / "G.NVX", layout());
    for (KeyedFile* k : {&f, &g})
        ASSERT_EQ(k->open(OpenMode::Input), "00");
    for (KeyedFile* k : {&wf, &wg})
        ASSERT_EQ(k->open(OpenMode::InputOutput), "00");
    ASSERT_EQ(wf.rewrite(rec(10, 1, 'b')), "00");  // before the snapshot: seen in it

    auto walk = [](KeyedFile& k) {
        std::string r = rec(0, 0), seen;
        EXPECT_EQ(k.start(r, 0, Relation::GreaterOrEqual), "00");
        FileStatus s;
        while ((s = k.read_next(r)) == "00")
            seen += r.substr(0, 5) + r.substr(19, 1) + " ";
        EXPECT_EQ(s, "10");
        return seen;
    };
    {
        ReadSnapshot snapshot({&f, &g});
        ASSERT_EQ(snapshot.status(), "00");
        EXPECT_TRUE(f.in_read_snapshot());
        EXPECT_EQ(walk(f), "00010b 00020x 00030x ");  // its read-ahead is read again at the end
        ASSERT_EQ(wg.write(rec(20, 2, 'm')), "00");
        ASSERT_EQ(wf.remove(rec(20, 2)), "00");
        ASSERT_EQ(wf.rewrite(rec(30, 0, 'c')), "00");
        std::string r = rec(20, 0);
        EXPECT_EQ(f.read(r), "00");
        EXPECT_EQ(r, rec(20, 2));
        r = rec(20, 0);
        EXPECT_EQ(g.read(r), "23");
        EXPECT_EQ(walk(f), "00010b 00020x 00030x ");
        EXPECT_EQ(walk(g), "00010x ");
        EXPECT_EQ(snapshot.end(), "00");
        EXPECT_FALSE(f.in_read_snapshot());
        EXPECT_FALSE(g.in_read_snapshot());
    }
    EXPECT_EQ(walk(f), "00010b 00030c ");
    EXPECT_EQ(walk(g), "00010x 00020m ");
}

// Locks are no part of a snapshot: a held record answers "99" inside it, and once let go it
// is read as the snapshot's moment had it, not as its holder saved it. A snapshot is for files
// open for input, one at a time, with no scope inside; close and the snapshot's end end it.
TEST(KeyedFile, AReadSnapshotTestsLocksNowAndEndsOnEveryPath)
{
    TempDir t;
    fill_file(t / "F.NVX", 2);
    fill_file(t / "G.NVX", 2);
    KeyedFile f(t / "F.NVX", layout()), g(t / "G.NVX", layout()), holder(t / "F.NVX", layout());
    ASSERT_EQ(f.open(OpenMode::Input), "00");
    ASSERT_EQ(g.open(OpenMode::Input), "00");
    ASSERT_EQ(holder.open(OpenMode::InputOutput), "00");
    {
        ReadSnapshot snapshot({&f, &g});
        ASSERT_EQ(snapshot.status(), "00");
        std::string h = rec(10, 0), r = rec(10, 0);
        ASSERT_EQ(holder.read(h, 0, Lock::Yes), "00");
        EXPECT_EQ(f.read(r), "99");
        ASSERT_EQ(holder.rewrite(rec(10, 1, 's')), "00");  // saved and let go
        EXPECT_EQ(f.read(r), "00");
        EXPECT_EQ(r, rec(10, 1));

        EXPECT_EQ(ReadSnapshot({&g}).status(), "41");  // one at a time
        EXPECT_TRUE(g.in_read_snapshot());
        EXPECT_EQ(g.begin_transaction(), "41");
        EXPECT_EQ(f.close(), "00");  // ends its part
        EXPECT_FALSE(f.in_read_snapshot());
        EXPECT_EQ(snapshot.end(), "00");
    }
    EXPECT_FALSE(g.in_read_snapshot());
    std::string r = rec(10, 0);
    EXPECT_EQ(g.read(r), "00");

    // Only input opens; on a failed begin no file is left held.
    ReadSnapshot of_a_writer({&g, &holder});
    EXPECT_EQ(of_a_writer.status(), "41");
    EXPECT_EQ(of_a_writer.failed(), &holder);
    EXPECT_FALSE(g.in_read_snapshot());
    ReadSnapshot of_a_closed({&g, &f});
    EXPECT_EQ(of_a_closed.status(), "47");
    EXPECT_EQ(of_a_closed.failed(), &f);
    EXPECT_FALSE(g.in_read_snapshot());
    {
        ReadSnapshot left({&g});  // left without end()
        ASSERT_EQ(left.status(), "00");
    }
    EXPECT_FALSE(g.in_read_snapshot());
    EXPECT_EQ(ReadSnapshot({&g}).status(), "00");
}
