/*
 * Runs the employee selection against a small keyed file and checks the codes it picks, how the
 * pass ends and how many records it reads. The fixture writes kStaff to a temporary folder; its
 * select() opens that file afresh, starts a pass and collects codes until next() returns false.
 * The first two tests need no file: they cover the refusal of a filter and the reordering of
 * dates. The last two make the pass meet a damaged record and a record locked through another
 * open.
 */
#include "zelta/employee_selection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace zelta;
namespace fs = std::filesystem;
using Employment = EmployeeFilter::Employment;
using Ending = EmployeeSelection::Ending;

namespace {

// One row of test data. Dates are integers in DDMMYYYY form, so a day below 10 loses its leading
// zero: 1012009 is 01/01/2009. A datdemi of 0 marks an employee still admitted; a nonzero one is
// what the dismissed filter picks.
struct Emp {
    int code;
    const char* name;
    int departa, codibco, situaca, grupo;
    std::int64_t datadmi, datdemi;
};

// Codes 5..80. 40 is a reservation (blank name). 15/03/2008's DDMMYYYY digits lie between
// those of 01/01/2009 and 31/12/2009.
const Emp kStaff[] = {
    {5, "ANA", 1, 2, 1, 1, 10022005, 0},
    {10, "BRUNO", 3, 2, 1, 2, 1012009, 0},
    {15, "CARLA", 3, 1, 2, 2, 31122009, 0},
    {20, "DANIEL", 0, 0, 0, 1, 1012010, 0},
    {30, "EVA", 3, 2, 1, 3, 15032008, 20052010},
    {40, "", 3, 2, 1, 2, 1012009, 0},
    {50, "FABIO", 20, 20, 20, 9, 31122008, 1012011},
    {80, "GUSTAVO", 3, 2, 2, 2, 2012009, 0},
};

class EmployeeFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the XXXXXX in place, so the template has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/zelta-sel-XXXXXX";
        dir_ = mkdtemp(tmpl);
        KeyedFile f(path(), Funcion::file_layout());
        ASSERT_EQ(f.open(OpenMode::Output), "00");
        for (const Emp& e : kStaff) {
            Funcion r;
            r.set_codifun(e.code);
            r.set_codifun_alt(e.code);
            r.set_nomefun(e.name);
            r.set_departa(e.departa);
            r.set_codibco(e.codibco);
            r.set_situaca(e.situaca);
            r.set_nrgrupo(e.grupo);
            r.set_datadmi(e.datadmi);
            r.set_datdemi(e.datdemi);
            ASSERT_EQ(f.write(r.bytes()), "00");
        }
        // The writing handle is closed here because every test opens the file again for its own
        // reading.
        f.close();
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path path() const { return dir_ / "FUNCION.NVX"; }

    // The codes a pass selects, and how it ended.
    std::vector<int> select(const EmployeeFilter& filter, Ending* ending = nullptr, long* read = nullptr)
    {
        // Each call has its own handle and pass, so no position or count is carried from one
        // filter to the next. The empty third argument supplies no question for a held record.
        KeyedFile f(path(), Funcion::file_layout());
        EXPECT_EQ(f.open(OpenMode::Input), "00");
        EmployeeSelection pass(f, filter, {});
        std::vector<int> codes;
        Funcion e;
        if (pass.start())
            while (pass.next(e))
                codes.push_back(static_cast<int>(e.codifun()));
        // Read after the loop, since only then is the ending settled. This also runs when start()
        // returned false, which is how NothingFromStart reaches the caller.
        if (ending)
            *ending = pass.ending();
        if (read)
            *read = pass.records_read();
        return codes;
    }

    fs::path dir_;
};

}  // namespace

TEST(EmployeeSelectionCheck, RefusesWithTheSystemsTextsAndFocus)
{
    // Counts the calls of op01, so that a case can show whether a refusal came before or after the
    // date check was consulted.
    int calls = 0;
    // Operation 01: valid when both dates are real and the last is not earlier.
    const DateRangeCheck op01 = [&](std::int64_t a, std::int64_t b) {
        ++calls;
        auto ok = [](std::int64_t d) {
            const int day = d / 1000000, month = d / 10000 % 100, year = d % 10000;
            static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            // The month has to be checked first, as it indexes len below. For 31042010 the split
            // gives day 31, month 4, year 2010, and 31 > 30 refuses it.
            if (month < 1 || month > 12 || day < 1)
                return false;
            return day <= len[month - 1] + (month == 2 && year % 4 == 0);
        };
        // The dates are compared reordered, because DDMMYYYY integers do not sort by time:
        // 10052010 to 9052010 becomes 20100510 to 20100509, which is refused.
        return ok(a) && ok(b) && yyyymmdd_of(a) <= yyyymmdd_of(b);
    };
    // The four bounds, the field that should get the focus, its text and the expected number of
    // op01 calls. A code error wins over a date error: 20 to 10 with the unreal date 31042010
    // reports the code and makes no call. A range with just one admission date is refused without
    // a call too.
    struct Case {
        std::int64_t codini, codfin, admini, admfin;
        SelectionField focus;
        const char* message;
        int nvxlib_calls;
    };
    const Case cases[] = {
        {0, 0, 0, 0, SelectionField::None, "", 0},
        {0, 5, 0, 0, SelectionField::None, "", 0},
        {12, 12, 0, 0, SelectionField::None, "", 0},
        {12, 0, 0, 0, SelectionField::CodeFirst, "Código inválido !!!", 0},
        {20, 10, 31042010, 0, SelectionField::CodeFirst, "Código inválido !!!", 0},
        {0, 0, 0, 1052010, SelectionField::AdmissionFirst, "Data inválida !!!", 0},
        {0, 0, 1052010, 0, SelectionField::AdmissionFirst, "Data inválida !!!", 0},
        {0, 0, 31042010, 31042010, SelectionField::AdmissionFirst, "Data inválida !!!", 1},
        {0, 0, 10052010, 9052010, SelectionField::AdmissionFirst, "Data inválida !!!", 1},
        {0, 0, 10052010, 10052010, SelectionField::None, "", 1},
        {0, 0, 29022008, 29022008, SelectionField::None, "", 1},
        {0, 0, 1010000, 1010000, SelectionField::None, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.codini) + " " + std::to_string(c.codfin) + " " + std::to_string(c.admini) +
                     " " + std::to_string(c.admfin));
        EmployeeFilter f;
        f.code_first = c.codini;
        f.code_last = c.codfin;
        f.admission_first = c.admini;
        f.admission_last = c.admfin;
        // The lambda holds this counter by reference, so it is cleared for each case.
        calls = 0;
        const SelectionCheck r = check_selection(f, op01);
        EXPECT_EQ(r.focus, c.focus);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.ok(), c.focus == SelectionField::None);
        EXPECT_EQ(calls, c.nvxlib_calls);
    }
}

TEST(EmployeeSelectionCheck, DatesReorderForTimeOrder)
{
    // The year moves to the front and the day to the end. A plain integer comparison then follows
    // the calendar, and 0, the unset date, stays 0.
    EXPECT_EQ(yyyymmdd_of(15032008), 20080315);
    EXPECT_EQ(yyyymmdd_of(1012009), 20090101);
    EXPECT_EQ(ddmmyyyy_of(20100105), 5012010);
    EXPECT_EQ(ddmmyyyy_of(0), 0);
}

TEST_F(EmployeeFile, EachFilterAloneAndCombined)
{
    struct Case {
        const char* what;
        EmployeeFilter f;
        std::vector<int> codes;
    };
    // Builds a filter from the defaults and lets the lambda change just the fields a case is
    // about, so that all other criteria stay unset.
    auto F = [](auto set) {
        EmployeeFilter f;
        set(f);
        return f;
    };
    const Case cases[] = {
        {"nothing set: every employee, the reservation left out", EmployeeFilter{}, {5, 10, 15, 20, 30, 50, 80}},
        {"first code 0: the last code is not applied", F([](auto& f) { f.code_last = 12; }), {5, 10, 15, 20, 30, 50, 80}},
        {"code range 10..30", F([](auto& f) { f.code_first = 10; f.code_last = 30; }), {10, 15, 20, 30}},
        {"one code", F([](auto& f) { f.code_first = 15; f.code_last = 15; }), {15}},
        {"a code between two", F([](auto& f) { f.code_first = 11; f.code_last = 14; }), {}},
        {"department item 4 = row 3", F([](auto& f) { f.departa_item = 4; }), {10, 15, 30, 80}},
        {"department item 21 = row 20", F([](auto& f) { f.departa_item = 21; }), {50}},
        {"department item 2: row 0 never matches", F([](auto& f) { f.departa_item = 2; }), {5}},
        {"bank item 3 = row 2", F([](auto& f) { f.codibco_item = 3; }), {5, 10, 30, 80}},
        {"situation item 3 = row 2", F([](auto& f) { f.situaca_item = 3; }), {15, 80}},
        {"group 2", F([](auto& f) { f.group = 2; }), {10, 15, 80}},
        {"admitted only", F([](auto& f) { f.employment = Employment::Admitted; }), {5, 10, 15, 20, 80}},
        {"dismissed only", F([](auto& f) { f.employment = Employment::Dismissed; }), {30, 50}},
        {"admissions in 2009, both bounds inclusive, compared in time order",
         F([](auto& f) { f.admission_first = 1012009; f.admission_last = 31122009; }), {10, 15, 80}},
        {"admissions 31/12/2008 to 02/01/2009",
         F([](auto& f) { f.admission_first = 31122008; f.admission_last = 2012009; }), {10, 50, 80}},
        {"all together",
         F([](auto& f) {
             // Each criterion has work to do here: the range drops 5, department row 3 drops 20
             // and 50, bank row 2 drops 15, situation row 1 drops 80 and group 2 drops 30. Only 10
             // is left.
             f.code_first = 10;
             f.code_last = 80;
             f.departa_item = 4;
             f.codibco_item = 3;
             f.situaca_item = 2;
             f.group = 2;
             f.employment = Employment::Admitted;
             f.admission_first = 1012009;
             f.admission_last = 31122009;
         }),
         {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(select(c.f), c.codes);
    }
}

TEST_F(EmployeeFile, TheEndOfTheRangeStopsThePassWithoutReadingTheRest)
{
    // Left unset on purpose of the call below: select() fills it in before it is read.
    Ending ending;
    long read = 0;
    EmployeeFilter f;
    f.code_first = 10;
    f.code_last = 10;
    EXPECT_EQ(select(f, &ending, &read), std::vector<int>{10});
    EXPECT_EQ(ending, Ending::PastRange);
    EXPECT_EQ(read, 2);  // 10, then 15 ends it

    // 81 lies above the highest code on file, 80, so start() already fails and no record is
    // counted as read.
    f.code_first = 81;
    f.code_last = 99;
    EXPECT_EQ(select(f, &ending, &read), std::vector<int>{});
    EXPECT_EQ(ending, Ending::NothingFromStart);
    EXPECT_EQ(read, 0);

    // Without a range nothing stops the pass early, so it runs to the end of the file.
    EXPECT_EQ(select(EmployeeFilter{}, &ending), (std::vector<int>{5, 10, 15, 20, 30, 50, 80}));
    EXPECT_EQ(ending, Ending::EndOfFile);
}

TEST_F(EmployeeFile, ADamagedRecordEndsThePassInsteadOfBeingListedOrLoopingForEver)
{
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA ignore_check_constraints=ON; UPDATE records SET data = x'3030' WHERE k0 = CAST('000020' AS BLOB)", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        // Proves that the six-digit key matched exactly one row, so that the expectations below
        // really meet a damaged record.
        ASSERT_EQ(sqlite3_changes(db), 1);
        sqlite3_close(db);
    }
    Ending ending;
    // 20 is not listed, and the intact records after it are not reached either.
    EXPECT_EQ(select(EmployeeFilter{}, &ending), (std::vector<int>{5, 10, 15}));
    EXPECT_EQ(ending, Ending::Damaged);
}

TEST_F(EmployeeFile, AHeldRecordAsksAndGivesUpOrReadsAgain)
{
    // Another holder (another open of the file) holds employee 15.
    KeyedFile other(path(), Funcion::file_layout());
    ASSERT_EQ(other.open(OpenMode::InputOutput), "00");
    Funcion held;
    held.set_codifun(15);
    std::string held_rec = held.bytes();
    // This lock stays with the other handle through the first pass below; the second pass has it
    // released halfway.
    ASSERT_EQ(other.read(held_rec, 0, Lock::Yes), "00");

    KeyedFile f(path(), Funcion::file_layout());
    ASSERT_EQ(f.open(OpenMode::Input), "00");
    {
        int asked = 0;
        // The answer is true for the first two questions, which means read again, and false for
        // the third. The pass therefore ends after 5 and 10 with asked at 3 and status "99".
        EmployeeSelection pass(f, EmployeeFilter{}, {[&] { return ++asked < 3; }});
        std::vector<int> codes;
        Funcion e;
        ASSERT_TRUE(pass.start());
        while (pass.next(e))
            codes.push_back(static_cast<int>(e.codifun()));
        EXPECT_EQ(codes, (std::vector<int>{5, 10}));
        EXPECT_EQ(asked, 3);
        EXPECT_EQ(pass.ending(), Ending::GaveUp);
        EXPECT_EQ(pass.status(), "99");
    }
    {
        int asked = 0;
        // The first answer retries while 15 is still held, so the question comes again. The second
        // releases the lock before answering, and the next read gets 15. The pass then goes on to
        // the end with nothing skipped or listed twice.
        EmployeeSelection pass(f, EmployeeFilter{}, {[&] {
                                   if (++asked == 2)
                                       other.unlock();
                                   return true;
                               }});
        std::vector<int> codes;
        Funcion e;
        ASSERT_TRUE(pass.start());
        while (pass.next(e))
            codes.push_back(static_cast<int>(e.codifun()));
        EXPECT_EQ(codes, (std::vector<int>{5, 10, 15, 20, 30, 50, 80}));
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(pass.ending(), Ending::EndOfFile);
    }
}
