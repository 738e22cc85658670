/*
 * Checks the list of distinct payslip dates, newest first, against real keyed files in a temporary
 * directory made for each test. The fixture writes a set of payslips and closes the file, and
 * payslip_dates then reads it through a separate handle. A second open handle plays another
 * station that holds a payslip, and a callback that counts its calls shows whether the list had to
 * wait. The remaining cases cover an empty file, a record damaged through SQLite and the
 * restriction to one type.
 */
#include "zelta/payslip_dates.h"

#include "zelta/records.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace zelta;
namespace fs = std::filesystem;

namespace {

struct Slip {
    int code;
    std::int64_t date;  // YYYYMMDD
    int type;
    bool unposted = false;
};

class PayslipDates : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so the template has to be a
        // writable array and not a pointer to a literal.
        char tmpl[] = "/tmp/zelta-dates-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path path() const { return dir_ / "RECIBOS.NVX"; }

    static std::string slip(const Slip& s)
    {
        Recibos r;
        // The employee code is stored twice, here and in the alternate key's own field below. Both
        // must agree, or the payslip would sort under another employee on the alternate key, which
        // runs by date, code and type.
        r.set_rec_codifun(s.code);
        r.set_rec_datarec(s.date);
        r.set_rec_codifun_alt(s.code);
        r.set_tiporec(s.type);
        r.set_unposted(s.unposted);
        return r.bytes();
    }

    void fill(const std::vector<Slip>& slips)
    {
        KeyedFile f(path(), Recibos::file_layout());
        // Opening for output comes before any write, so an empty list of payslips still leaves a
        // file that can be opened for reading.
        ASSERT_EQ(f.open(OpenMode::Output), "00");
        for (const Slip& s : slips)
            ASSERT_EQ(f.write(slip(s)), "00");
        f.close();
    }

    std::vector<std::int64_t> dates(int type, FileStatus* status = nullptr)
    {
        KeyedFile f(path(), Recibos::file_layout());
        // The checks here are EXPECT because a fatal ASSERT works just in functions that return
        // void. A caller that passes no status has 00 checked for it.
        EXPECT_EQ(f.open(OpenMode::Input), "00");
        std::vector<std::int64_t> out;
        const FileStatus s = payslip_dates(f, out, {type, {}});
        if (status)
            *status = s;
        else
            EXPECT_EQ(s, "00");
        return out;
    }

    fs::path dir_;
};

// The unposted payslips give no date: the newest of all, the first one read of a date that has
// posted ones too, one older than its type's oldest posted one, the only one of type 4.
const std::vector<Slip> kSlips = {
    {1, 20100105, 1}, {1, 20100105, 2}, {2, 20100105, 2}, {3, 20100105, 1},
    {9, 20091231, 2}, {1, 20090505, 5}, {4, 20100520, 6}, {2, 20081010, 1}, {7, 0, 3},
    {5, 20100601, 2, true}, {8, 20100105, 2, true}, {6, 20080101, 2, true}, {3, 20090101, 4, true},
};

}  // namespace

TEST_F(PayslipDates, DistinctDatesNewestFirstOfAllTypesOrOne)
{
    fill(kSlips);
    struct Case {
        int type;
        std::vector<std::int64_t> dates;
    };
    // Type 0 asks for payslips of all types. 20100105 belongs to posted payslips of types 1 and 2
    // and still appears once, and the zero date is listed like another, at the end.
    const Case cases[] = {
        {0, {20100520, 20100105, 20091231, 20090505, 20081010, 0}},
        {1, {20100105, 20081010}},
        {2, {20100105, 20091231}},
        {3, {0}},
        {4, {}},
        {5, {20090505}},
        {6, {20100520}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        EXPECT_EQ(dates(c.type), c.dates);
    }
}

TEST_F(PayslipDates, AnEmptyFileGivesAnEmptyList)
{
    fill({});
    EXPECT_EQ(dates(0), std::vector<std::int64_t>{});
}

TEST_F(PayslipDates, OnePayslipIsReadPerDateSoAHeldOneInsideADateIsNeverWaitedFor)
{
    fill(kSlips);
    KeyedFile other(path(), Recibos::file_layout());
    ASSERT_EQ(other.open(OpenMode::InputOutput), "00");
    // Employee 2's payslip of 05/01/2010 lies below employee 3's on the alternate key.
    std::string held = slip({2, 20100105, 2});
    // Reading with a lock makes this handle the holder of the payslip until it lets go.
    ASSERT_EQ(other.read(held, 0, Lock::Yes), "00");

    KeyedFile f(path(), Recibos::file_layout());
    ASSERT_EQ(f.open(OpenMode::Input), "00");
    int asked = 0;
    std::vector<std::int64_t> out;
    // The callback runs when a payslip is held elsewhere. Returning false gives up and true tries
    // again, so a count of 0 proves that no held payslip was met.
    EXPECT_EQ(payslip_dates(f, out, {0, [&] { return ++asked, false; }}), "00");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(out.size(), 6u);

    // The newest payslip itself held: the list waits for it, or gives up.
    std::string newest = slip({4, 20100520, 6});
    ASSERT_EQ(other.read(newest, 0, Lock::Yes), "00");
    // Giving up empties the list that the earlier call had filled, so a caller is not left with
    // old dates.
    EXPECT_EQ(payslip_dates(f, out, {0, [&] { return ++asked, false; }}), "99");
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(out.empty());
    asked = 0;
    // Everything runs in one thread, so the callback itself has to release the lock. It does so on
    // its third call, and the next attempt succeeds.
    EXPECT_EQ(payslip_dates(f, out, {0, [&] {
                                         if (++asked == 3)
                                             other.unlock();
                                         return true;
                                     }}),
              "00");
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(out.front(), 20100520);
    EXPECT_EQ(out.size(), 6u);
}

TEST_F(PayslipDates, ADamagedPayslipEndsTheListWithItsStatus)
{
    fill(kSlips);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
        // The update shortens one record to two bytes, which needs the check constraints switched
        // off. SQLite does not treat text and blob as equal, hence the cast of the key: date
        // 20091231, employee 000009, type 2.
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA ignore_check_constraints=ON; UPDATE records SET data = x'3030' WHERE k1 = CAST('200912310000092' AS BLOB)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_changes(db), 1);
        sqlite3_close(db);
    }
    FileStatus s;
    // The dates found before the damaged record stay in the list, unlike after a refused wait,
    // which empties it. The caller has to look at the status to know that the list is incomplete.
    EXPECT_EQ(dates(0, &s), (std::vector<std::int64_t>{20100520, 20100105}));
    EXPECT_EQ(s, "30");
}

// The list of one type reads that type's payslips only, one per date: a payslip of another type
// held by another station (the newest of all, or inside a date of both types) is never waited for.
TEST_F(PayslipDates, TheListOfOneTypeNeverReadsAnotherTypesPayslips)
{
    fill(kSlips);
    KeyedFile other(path(), Recibos::file_layout());
    ASSERT_EQ(other.open(OpenMode::InputOutput), "00");
    for (const Slip& held : {Slip{4, 20100520, 6}, Slip{3, 20100105, 1}}) {
        std::string r = slip(held);
        ASSERT_EQ(other.read(r, 0, Lock::Yes), "00");
    }
    KeyedFile f(path(), Recibos::file_layout());
    ASSERT_EQ(f.open(OpenMode::Input), "00");
    int asked = 0;
    std::vector<std::int64_t> out;
    // One attempt to read either held payslip would call the callback, and its false would end the
    // list with 99.
    EXPECT_EQ(payslip_dates(f, out, {2, [&] { return ++asked, false; }}), "00");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(out, (std::vector<std::int64_t>{20100105, 20091231}));
}
