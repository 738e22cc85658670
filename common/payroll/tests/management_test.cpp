#include "zelta/management.h"

#include "data_root.h"
#include "pauses.h"
#include "server_home.h"
#include "zelta/hire_confirmation.h"
#include "zelta/keyed_file.h"
#include "zelta/picture.h"
#include "zelta/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace zelta;
using namespace zelta::management;
namespace fs = std::filesystem;

namespace {

TEST(Management, ProvisionPerPayslip)
{
    struct Case {
        Centavos salary, grt, want;
    };
    const Case cases[] = {
        {100000, 0, 19415},        // 83,33 + 110,82 (110,8289 cut)
        {50000, 50000, 19415},     // salary and GRT add before the twelfth
        {0, 0, 0},
        {1200, 0, 233},            // 1,00 + 1,33
        {11, 0, 0},                // the twelfth of 0,11 cuts to nothing
        {999999, 0, 194165},       // 833,33 + 1.108,32 (1.108,3289 cut)
        {9999999, 9999999, 3883331},  // the widest salary and GRT: 16.666,66 + 22.166,65
    };
    for (const Case& c : cases)
        EXPECT_EQ(provision(c.salary, c.grt), c.want) << c.salary << " + " << c.grt;
}

TEST(Management, TheMonthAfterTheChosenOne)
{
    struct Case {
        int year, month;
        Period want;
    };
    const Case cases[] = {{2009, 12, {2010, 1}}, {2010, 5, {2010, 6}}, {2000, 1, {2000, 2}}, {2010, 11, {2010, 12}}};
    for (const Case& c : cases)
        EXPECT_EQ(report_period(c.year, c.month), c.want) << c.month << "/" << c.year;

    EXPECT_TRUE(in_period(20100101, {2010, 1}));
    EXPECT_TRUE(in_period(20100131, {2010, 1}));
    EXPECT_FALSE(in_period(20100201, {2010, 1}));
    EXPECT_FALSE(in_period(20091231, {2010, 1}));
    EXPECT_FALSE(in_period(20110115, {2010, 1}));
}

TEST(Management, EarningsAreTheEarningLinesWithAPayCode)
{
    Recibos r;
    r.set_codieve(1, 1);
    r.set_vencdes(1, "V");
    r.set_valoeve(1, 100000);
    r.clear_line(2);  // an empty line in the middle: the lines after it still count
    r.set_vencdes(2, "V");
    r.set_valoeve(2, 55555);  // value without a pay code: not counted
    r.set_codieve(3, 5);
    r.set_vencdes(3, "V");
    r.set_valoeve(3, 2550);
    r.set_codieve(4, 50);
    r.set_vencdes(4, "D");
    r.set_valoeve(4, 30000);  // deductions never count
    r.set_codieve(40, 99);
    r.set_vencdes(40, "V");
    r.set_valoeve(40, 1);  // the last line counts too
    EXPECT_EQ(earnings(r), 100000 + 2550 + 1);
    EXPECT_EQ(earnings(Recibos()), 0);
}

TEST(Management, SharesOfTheAdditionalCostsAreCut)
{
    struct Case {
        Centavos extra;
        std::int64_t total, department, want;
    };
    const Case cases[] = {
        {100000, 3, 2, 66666},  // Q = 333,3333; 666,6666 cut
        {100000, 3, 1, 33333},
        {100000, 3, 3, 99999},  // the shares never add up to more than the costs
        {0, 3, 2, 0},
        {100000, 0, 0, 0},      // no head count: no share, no division
        {100000, 3, 0, 0},
        {99999999900, 7, 3, 42857142814},  // Q cut to 4 decimals before the product
    };
    for (const Case& c : cases)
        EXPECT_EQ(extra_share(c.extra, c.total, c.department), c.want)
            << c.extra << " over " << c.total << " for " << c.department;
}

TEST(Management, RevenuePerEmployeeIsRoundedHalfUp)
{
    EXPECT_EQ(revenue_per_employee(200000, 3), 66667);  // 666,6666 -> 666,67
    EXPECT_EQ(revenue_per_employee(100000, 3), 33333);  // 333,3333 -> 333,33
    EXPECT_EQ(revenue_per_employee(1, 2), 1);           // 0,005 -> 0,01
    EXPECT_EQ(revenue_per_employee(1, 3), 0);           // 0,0033 -> 0,00
    EXPECT_EQ(revenue_per_employee(100000, 0), std::nullopt);
}

TEST(Management, PercentagesAreCut)
{
    struct Case {
        Centavos part, whole;
        std::optional<Percent> general, row;
    };
    const Case cases[] = {
        {800000, 4500000, 177700, 177770},     // 17,7777...: 17,7700 overall, 17,7770 for a row
        {526666, 800000, 658300, 658330},      // 65,83325
        {526666, 4500000, 117000, 117030},     // 11,70368...
        {460000, 700000, 657100, 657140},
        {460000, 4500000, 102200, 102220},
        {4500000, 4500000, 1000000, 1000000},  // 100,0000
        {1, 20000000, 0, 0},                   // too small for the decimals kept
        {123456700, 10000000, 12345600, 12345670},  // 1.234,56 %: kept whole, shown as overflow
        {0, 4500000, 0, 0},
        {800000, 0, std::nullopt, std::nullopt},  // no divisor: no figure
    };
    for (const Case& c : cases) {
        EXPECT_EQ(general_percentage(c.part, c.whole), c.general) << c.part << " / " << c.whole;
        EXPECT_EQ(row_percentage(c.part, c.whole), c.row) << c.part << " / " << c.whole;
    }
    EXPECT_EQ(edit(kPercentPicture, 12345600), "********");
    EXPECT_EQ(edit(kPercentPicture, 1000000), "100,0000");
}

// The figures of the worked example: only row 1 has figures, revenue 45.000,00.
Analysis worked_example()
{
    Analysis a;
    a.payroll = 600000;
    a.extra_costs = 90000;
    a.severance = 10000;
    a.provision = 100000;
    a.row(1).payroll = 400000;
    a.row(1).extra_share = 60000;
    a.row(1).provision = 66666;
    return a;
}

TEST(Management, PaymentsAndPercentagesWithAndWithoutTheProvision)
{
    struct Case {
        bool with_provision;
        Centavos total;
        Percent general;
        Centavos row1;
        Percent of_payments, of_revenue;
    };
    const Case cases[] = {
        {true, 800000, 177700, 526666, 658330, 117030},
        {false, 700000, 155500, 460000, 657140, 102220},
    };
    for (const Case& c : cases) {
        Analysis a = worked_example();
        calculate(a, 4500000, c.with_provision);
        EXPECT_EQ(a.payments, c.total);
        EXPECT_EQ(a.payments_of_revenue, c.general);
        EXPECT_EQ(a.row(1).payments, c.row1);
        EXPECT_EQ(a.row(1).share_of_payments, c.of_payments);
        EXPECT_EQ(a.row(1).share_of_revenue, c.of_revenue);
        for (int i = 2; i <= kDepartments; ++i) {
            EXPECT_EQ(a.row(i).payments, 0);
            EXPECT_EQ(a.row(i).share_of_payments, 0) << "row " << i;
            EXPECT_EQ(a.row(i).share_of_revenue, 0) << "row " << i;
        }
    }
    // Recomputing either way any number of times gives the same two sets of figures.
    Analysis a = worked_example();
    calculate(a, 4500000, false);
    calculate(a, 4500000, true);
    EXPECT_EQ(a.row(1).payments, 526666);
    EXPECT_EQ(a.payments, 800000);
}

TEST(Management, NothingLoadedDividesByNothing)
{
    Analysis a;
    calculate(a, 0, true);
    EXPECT_EQ(a.payments, 0);
    EXPECT_EQ(a.payments_of_revenue, std::nullopt);
    for (const Department& d : a.rows) {
        EXPECT_EQ(d.share_of_payments, std::nullopt);
        EXPECT_EQ(d.share_of_revenue, std::nullopt);
    }
    const Analysis none = Accumulator().finish(100000, 4500000, true);
    EXPECT_EQ(none.head_count, 0);
    EXPECT_EQ(none.revenue_per_employee, std::nullopt);
    EXPECT_EQ(none.row(1).share_of_revenue, 0);  // the revenue is there: 0 % of it
}

TEST(Management, LoadSharesTheCostsByHeadCount)
{
    // Three employees, two in department 1 and one in department 2.
    Accumulator acc;
    acc.take(1, 1, kPayrollType, 300000, 100000, 0);
    acc.take(2, 1, kPayrollType, 200000, 100000, 0);
    acc.take(3, 2, kPayrollType, 150000, 0, 120000);
    const Analysis a = acc.finish(100000, 200000, true);
    EXPECT_EQ(a.head_count, 3);
    EXPECT_EQ(a.row(1).head_count, 2);
    EXPECT_EQ(a.row(2).head_count, 1);
    EXPECT_EQ(a.row(1).extra_share, 66666);
    EXPECT_EQ(a.row(2).extra_share, 33333);
    EXPECT_EQ(a.extra_costs, 100000);  // the whole costs count in the total, the lost cent too
    EXPECT_EQ(a.revenue_per_employee, 66667);
    EXPECT_EQ(a.row(1).payroll, 500000);
    EXPECT_EQ(a.row(1).provision, 2 * 19415);
    EXPECT_EQ(a.row(2).provision, 23300);  // 100,00 + 133,00
    EXPECT_EQ(a.payroll, 650000);
    EXPECT_EQ(a.provision, 2 * 19415 + 23300);
    EXPECT_EQ(a.payments, 650000 + 100000 + 2 * 19415 + 23300);
}

TEST(Management, AnEmployeeCountsOncePerDepartmentHoweverManyPayslips)
{
    Accumulator acc;
    acc.take(7, 3, kPayrollType, 100000, 120000, 0);   // salary
    acc.take(7, 3, kSeveranceType, 50000, 120000, 0);  // and termination in the same month
    acc.take(7, 3, kPayrollType, 10000, 120000, 0);    // a second salary payslip on another date
    acc.take(8, 3, kPayrollType, 0, 120000, 0);        // no earning line: still counted, provision added
    const Analysis a = acc.finish(0, 100000, true);
    EXPECT_EQ(a.head_count, 2);
    EXPECT_EQ(a.row(3).head_count, 2);
    EXPECT_EQ(a.row(3).payroll, 110000);
    EXPECT_EQ(a.row(3).severance, 50000);
    EXPECT_EQ(a.row(3).provision, 4 * provision(120000, 0));
    EXPECT_EQ(a.row(3).extra_share, 0);  // no additional costs: no share
    EXPECT_EQ(a.severance, 50000);
}

TEST(Management, TheLastDepartmentHasItsRow)
{
    Accumulator acc;
    acc.take(1, 15, kPayrollType, 100000, 100000, 0);
    const Analysis a = acc.finish(0, 100000, true);
    EXPECT_EQ(a.row(15).head_count, 1);
    EXPECT_EQ(a.row(15).payroll, 100000);
    EXPECT_EQ(a.payroll, 100000);
}

TEST(Management, DepartmentsOutsideTheRowsCountInTheHeadCountOnly)
{
    Accumulator acc;
    acc.take(1, 1, kPayrollType, 100000, 100000, 0);
    for (std::int64_t dept : {0, 16, 17, 20, 99})
        acc.take(100 + dept, dept, kPayrollType, 500000, 100000, 0);
    const Analysis a = acc.finish(600000, 600000, true);
    EXPECT_EQ(a.head_count, 6);
    EXPECT_EQ(a.row(1).head_count, 1);
    std::int64_t counted = 0;
    for (const Department& d : a.rows)
        counted += d.head_count;
    EXPECT_EQ(counted, 1);
    // Their earnings and provision reach no row and no total.
    EXPECT_EQ(a.payroll, 100000);
    EXPECT_EQ(a.provision, 19415);
    // They enlarge the divisor of the shares and of the revenue per employee.
    EXPECT_EQ(a.row(1).extra_share, 100000);
    EXPECT_EQ(a.revenue_per_employee, 100000);
}

TEST(Management, SumsWiderThanTheirPicturesAreKeptWholeAndShownAsOverflow)
{
    Accumulator acc;
    acc.take(1, 4, kPayrollType, 999999999, 0, 0);  // 9.999.999,99
    acc.take(2, 4, kPayrollType, 1, 0, 0);
    const Analysis a = acc.finish(1, 100000000, false);
    EXPECT_EQ(a.row(4).payroll, 1000000000);
    EXPECT_EQ(edit(kAmountPicture, a.row(4).payroll), "************");
    EXPECT_EQ(edit(kAmountPicture, a.row(4).payroll - 1), "9.999.999,99");
    // The shares are taken of the true total, not of its low digits.
    EXPECT_EQ(a.payments, 1000000001);
    EXPECT_EQ(a.row(4).share_of_payments, 1000000);
    for (int i = 0; i < 10001; ++i)
        acc.take(1000 + i, 5, kPayrollType, 0, 0, 0);
    EXPECT_EQ(acc.finish(0, 1, false).row(5).head_count, 10001);
    EXPECT_EQ(edit(kCountPicture, 10001), "*****");
}

// --- The scan over the files -------------------------------------------------------------------

class ScanFixture : public ::testing::Test {
protected:
    // A data root of its own each time (on the test server, a schema of its own too).
    void SetUp() override
    {
        root_ = std::make_unique<zelta::testing::DataRoot>();
        recibos_ = std::make_unique<KeyedFile>(path(Recibos::file_name()), Recibos::file_layout());
        funcion_ = std::make_unique<KeyedFile>(path(Funcion::file_name()), Funcion::file_layout());
        ASSERT_TRUE(recibos_->open(OpenMode::Output).ok());
        ASSERT_TRUE(funcion_->open(OpenMode::Output).ok());
    }
    void TearDown() override
    {
        recibos_.reset();
        funcion_.reset();
        root_.reset();
    }
    static fs::path path(const std::string& file_name) { return zelta::testing::data_path(file_name); }

    void employee(std::int64_t code, const char* name, std::int64_t dept, std::int64_t group, Centavos salary)
    {
        Funcion f;
        f.set_codifun(code);
        f.set_codifun_alt(code);
        f.set_nomefun(name);
        f.set_departa(dept);
        f.set_nrgrupo(group);
        f.set_valosal(salary);
        ASSERT_TRUE(funcion_->write(f.bytes()).ok());
    }
    void payslip(std::int64_t code, std::int64_t yyyymmdd, int type, Centavos earned, bool unposted = false)
    {
        Recibos r;
        r.set_key(code, yyyymmdd, type);
        r.set_unposted(unposted);
        r.set_codieve(1, 1);
        r.set_vencdes(1, "V");
        r.set_valoeve(1, earned);
        ASSERT_TRUE(recibos_->write(r.bytes()).ok());
    }
    void reopen_for_input()
    {
        recibos_->close();
        funcion_->close();
        ASSERT_TRUE(recibos_->open(OpenMode::Input).ok());
        ASSERT_TRUE(funcion_->open(OpenMode::Input).ok());
    }

    std::unique_ptr<zelta::testing::DataRoot> root_;
    std::unique_ptr<KeyedFile> recibos_;
    std::unique_ptr<KeyedFile> funcion_;
};

TEST_F(ScanFixture, TakesTypesTwoAndSixOfTheMonthOnly)
{
    employee(1, "ANA", 1, 1, 100000);
    employee(2, "BRUNO", 1, 2, 100000);
    employee(3, "CARLA", 2, 1, 100000);
    employee(4, "", 2, 1, 100000);  // a reservation
    employee(5, "DORA", 3, 1, 100000);
    payslip(1, 20091231, 2, 1);     // the chosen month itself: not taken
    payslip(1, 20100101, 2, 300000);
    payslip(1, 20100115, 1, 7000);  // an advance: passed over
    payslip(2, 20100110, 6, 200000);
    for (int t : {3, 4, 5})
        payslip(3, 20100105, t, 9000);
    payslip(3, 20100131, 2, 150000);
    payslip(4, 20100120, 2, 80000);  // the reservation's payslip counts for nothing
    payslip(9, 20100120, 2, 40000);  // no such employee
    payslip(2, 20100125, 6, 70000, true);  // unposted payslips count for nothing, nor does
    payslip(5, 20100112, 2, 50000, true);  // DORA, whose only payslip is one
    payslip(1, 20100201, 1, 5000);   // an advance of the next month does not end the scan
    payslip(2, 20100201, 2, 60000);  // the first payslip after the month ends it
    reopen_for_input();

    Accumulator acc;
    const ScanResult r = scan_month(*recibos_, *funcion_, report_period(2009, 12), 0, acc);
    ASSERT_EQ(r.kind, ScanResult::Kind::Taken);
    const Analysis a = acc.finish(0, 100000, true);
    EXPECT_EQ(a.head_count, 3);
    EXPECT_EQ(a.row(1).payroll, 300000);
    EXPECT_EQ(a.row(1).severance, 200000);
    EXPECT_EQ(a.row(2).payroll, 150000);
    EXPECT_EQ(a.row(2).head_count, 1);

    // The group filter: group 2 takes only BRUNO.
    Accumulator g2;
    ASSERT_EQ(scan_month(*recibos_, *funcion_, report_period(2009, 12), 2, g2).kind, ScanResult::Kind::Taken);
    const Analysis b = g2.finish(0, 100000, true);
    EXPECT_EQ(b.head_count, 1);
    EXPECT_EQ(b.row(1).payroll, 0);
    EXPECT_EQ(b.row(1).severance, 200000);

    // A month without payslips of types 2 and 6.
    Accumulator none;
    EXPECT_EQ(scan_month(*recibos_, *funcion_, report_period(2010, 6), 0, none).kind, ScanResult::Kind::NoPayslips);
    EXPECT_TRUE(none.empty());
    // A group nobody belongs to.
    Accumulator g5;
    EXPECT_EQ(scan_month(*recibos_, *funcion_, report_period(2009, 12), 5, g5).kind, ScanResult::Kind::NoPayslips);
}

TEST_F(ScanFixture, AnUnreadableEmployeeFileEndsTheRunAsDamaged)
{
    employee(1, "ANA", 1, 1, 100000);
    payslip(1, 20100301, 2, 100);
    reopen_for_input();
    funcion_->close();  // a read now fails with a status that is neither a record nor "not found"
    Accumulator acc;
    const ScanResult r = scan_month(*recibos_, *funcion_, {2010, 3}, 0, acc);
    EXPECT_EQ(r.kind, ScanResult::Kind::Damaged);
    EXPECT_EQ(r.file, "FUNCION");
    EXPECT_FALSE(r.status.ok());
    EXPECT_TRUE(acc.empty());
}

// A payslip damaged on disk half way through the month ends the scan as a damaged file, and its
// snapshot with it.
TEST_F(ScanFixture, ADamagedPayslipEndsTheScanAndItsSnapshot)
{
    employee(1, "ANA", 1, 1, 100000);
    employee(2, "BRUNO", 1, 1, 100000);
    payslip(1, 20100301, 2, 100);
    payslip(2, 20100302, 2, 100);
    reopen_for_input();
    ASSERT_EQ(zelta::testing::store_directly(path(Recibos::file_name()), Recibos::make_key(2, 20100302, 2), "short"), 1);
    Accumulator acc;
    const ScanResult r = scan_month(*recibos_, *funcion_, {2010, 3}, 0, acc);
    EXPECT_EQ(r.kind, ScanResult::Kind::Damaged);
    EXPECT_EQ(r.file, "RECIBOS");
    EXPECT_EQ(r.status, "30");
    EXPECT_FALSE(recibos_->in_read_snapshot());
    EXPECT_FALSE(funcion_->in_read_snapshot());
}

// The employees are read by a walk of FUNCION: one between two of the month's, with no payslip
// in it, held by another station or damaged on disk, is passed over, never waited for nor told.
TEST_F(ScanFixture, AnEmployeeWithoutPayslipsInTheMonthIsNoConcernHeldOrDamaged)
{
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "held");
        TearDown();
        SetUp();
        employee(1, "ANA", 1, 1, 100000);
        employee(2, "BRUNO", 1, 1, 100000);
        employee(3, "CARLA", 2, 1, 100000);
        payslip(1, 20100301, 2, 100);
        payslip(2, 20100201, 2, 100);  // the month before
        payslip(3, 20100301, 2, 200);
        reopen_for_input();
        Funcion bruno;
        bruno.set_codifun(2);
        KeyedFile holder(path(Funcion::file_name()), Funcion::file_layout());
        ASSERT_TRUE(holder.open(OpenMode::InputOutput).ok());
        if (damaged) {
            const KeyDef key = Funcion::file_layout().keys[0];
            ASSERT_EQ(zelta::testing::store_directly(path(Funcion::file_name()),
                                                     bruno.bytes().substr(key.offset, key.length), "short"),
                      1);
        } else {
            ASSERT_TRUE(holder.read(bruno.bytes(), 0, Lock::Yes).ok());
        }
        int refused = 0;
        const Wait give_up = [&](const std::function<FileStatus()>& read) {
            const FileStatus s = read();
            refused += s == "99";
            return s;
        };
        Accumulator acc;
        const ScanResult r = scan_month(*recibos_, *funcion_, {2010, 3}, 0, acc, give_up);
        EXPECT_EQ(r.kind, ScanResult::Kind::Taken) << r.status.str();
        EXPECT_EQ(refused, 0);
        const Analysis a = acc.finish(0, 1, true);
        EXPECT_EQ(a.head_count, 2);
        EXPECT_EQ(a.payroll, 300);
    }
}

// The employee is held by another station, which saves a new salary and lets go while the
// scan waits: the scan waits outside its snapshot and reads the month again, so the figures are
// the saved ones, not those of the moment the scan began.
TEST_F(ScanFixture, ALockedEmployeeIsWaitedForThenTakenAsSaved)
{
    employee(1, "ANA", 1, 1, 100000);
    payslip(1, 20100301, 2, 100);
    reopen_for_input();
    // Another holder (another open of the file) keeps the employee locked.
    KeyedFile holder(path(Funcion::file_name()), Funcion::file_layout());
    ASSERT_TRUE(holder.open(OpenMode::InputOutput).ok());
    Funcion held;
    held.set_codifun(1);
    ASSERT_TRUE(holder.read(held.bytes(), 0, Lock::Yes).ok());

    int refused = 0;
    const Wait wait = [&](const std::function<FileStatus()>& read) {
        for (;;) {
            const FileStatus s = read();
            if (!(s == "99"))
                return s;
            EXPECT_FALSE(funcion_->in_read_snapshot());  // nobody waits inside the snapshot
            EXPECT_FALSE(recibos_->in_read_snapshot());
            if (++refused == 3) {  // the other station saves and lets go
                held.set_valosal(120000);
                EXPECT_TRUE(holder.rewrite(held.bytes()).ok());
            }
            if (refused == 1000) {  // still held long after the release: the scan would wait for ever
                ADD_FAILURE() << "the record is still refused after its holder let go";
                return s;
            }
        }
    };
    Accumulator acc;
    EXPECT_EQ(scan_month(*recibos_, *funcion_, {2010, 3}, 0, acc, wait).kind, ScanResult::Kind::Taken);
    EXPECT_EQ(refused, 3);
    EXPECT_FALSE(funcion_->in_read_snapshot());
    const Analysis a = acc.finish(0, 1, true);
    EXPECT_EQ(a.head_count, 1);
    EXPECT_EQ(a.row(1).payroll, 100);
    EXPECT_EQ(a.row(1).provision, provision(120000, 0));  // the employee's figures as saved
}

// Five employees, the third held by another station. The scan takes the first two, meets the
// third and waits; meanwhile the holder saves a new salary for him and another station moves the
// first to another department. The month read again after the wait counts every employee once,
// with his figures as saved: nothing of the reading before the wait stays in the figures.
TEST_F(ScanFixture, AWaitAfterSeveralEmployeesCountsEachOnceWithHisSavedFigures)
{
    struct Person {
        std::int64_t code;
        const char* name;
        std::int64_t dept;
        Centavos salary;
    };
    const Person people[] = {
        {1, "ANA", 1, 100000}, {2, "BRUNO", 2, 200000}, {3, "CARLA", 1, 300000},
        {4, "DORA", 3, 400000}, {5, "EDU", 2, 500000},
    };
    for (const Person& p : people)
        employee(p.code, p.name, p.dept, 1, p.salary);
    for (const Person& p : people)
        payslip(p.code, 20100305, 2, 1000 * p.code);
    payslip(2, 20100320, 6, 7000);  // BRUNO's severance, before the held one
    payslip(5, 20100320, 6, 9000);  // EDU's, after it
    reopen_for_input();

    KeyedFile holder(path(Funcion::file_name()), Funcion::file_layout());
    ASSERT_TRUE(holder.open(OpenMode::InputOutput).ok());
    Funcion carla;
    carla.set_codifun(3);
    ASSERT_TRUE(holder.read(carla.bytes(), 0, Lock::Yes).ok());

    int waits = 0, refused = 0;
    const Wait wait = [&](const std::function<FileStatus()>& read) {
        FileStatus s = read();
        if (s == "99") {
            ++waits;
            EXPECT_FALSE(funcion_->in_read_snapshot());  // nobody waits inside the snapshot
            // ANA moves to department 3 (another station's save), and CARLA's holder saves
            // her new salary and lets go.
            KeyedFile other(path(Funcion::file_name()), Funcion::file_layout());
            EXPECT_TRUE(other.open(OpenMode::InputOutput).ok());
            Funcion ana;
            ana.set_codifun(1);
            EXPECT_TRUE(other.read(ana.bytes(), 0, Lock::Yes).ok());
            ana.set_departa(3);
            EXPECT_TRUE(other.rewrite(ana.bytes()).ok());
            carla.set_valosal(360000);
            EXPECT_TRUE(holder.rewrite(carla.bytes()).ok());
        }
        while (s == "99" && ++refused < 1000)
            s = read();
        return s;
    };
    Accumulator acc;
    ASSERT_EQ(scan_month(*recibos_, *funcion_, {2010, 3}, 0, acc, wait).kind, ScanResult::Kind::Taken);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(refused, 1);  // free at its first read after the wait
    const Analysis a = acc.finish(0, 1, true);
    EXPECT_EQ(a.head_count, 5);
    EXPECT_EQ(a.payroll, 1000 + 2000 + 3000 + 4000 + 5000);
    EXPECT_EQ(a.severance, 7000 + 9000);
    EXPECT_EQ(a.provision, provision(100000, 0) + 2 * provision(200000, 0) + provision(360000, 0) +
                               provision(400000, 0) + 2 * provision(500000, 0));
    struct Row {
        int dept;
        std::int64_t head_count;
        Centavos payroll, severance, provision;
    };
    const Row rows[] = {
        {1, 1, 3000, 0, provision(360000, 0)},                                      // CARLA as saved
        {2, 2, 2000 + 5000, 7000 + 9000, 2 * provision(200000, 0) + 2 * provision(500000, 0)},  // BRUNO, EDU
        {3, 2, 1000 + 4000, 0, provision(100000, 0) + provision(400000, 0)},       // ANA moved, DORA
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("department " + std::to_string(r.dept));
        EXPECT_EQ(a.row(r.dept).head_count, r.head_count);
        EXPECT_EQ(a.row(r.dept).payroll, r.payroll);
        EXPECT_EQ(a.row(r.dept).severance, r.severance);
        EXPECT_EQ(a.row(r.dept).provision, r.provision);
    }
}

// A snapshot that does not last to its end (its connection lost during the scan: what was read
// need not be one moment) ends the scan as a damaged file, even when every read went well: no
// figures are taken from it.
TEST_F(ScanFixture, ASnapshotLostDuringTheScanEndsItWithoutFigures)
{
    if (!zelta::testing::data_on_server())
        GTEST_SKIP() << "only a server's connection can be lost under a read snapshot; this machine's files keep theirs";
    for (int p = 1; p <= 6; ++p) {
        employee(p, "FUNCIONARIO", 1, 1, 100000);
        payslip(p, 20100301 + p, 2, 1000);
    }
    reopen_for_input();
    const std::string table = zelta::testing::server_table(path(Recibos::file_name()));
    // The server sessions that have read the payslips in a transaction still open: the scan's.
    const std::string readers = "FROM pg_locks WHERE locktype = 'relation' AND relation = '" + table +
                                "'::regclass AND pid <> pg_backend_pid()";
    // Cut once the last payslip has been read: every read went well, only the end can tell.
    bool cut = false;
    const Wait cut_after_the_payslips = [&](const std::function<FileStatus()>& read) {
        const FileStatus s = read();
        if (s == "10" && !cut) {
            cut = zelta::testing::server_value("SELECT count(*) FROM (SELECT pg_terminate_backend(pid) " + readers +
                                               ") t") == "1";
            EXPECT_TRUE(zelta::testing::wait_until(
                [&] { return zelta::testing::server_value("SELECT count(*) " + readers) == "0"; }));
        }
        return s;
    };
    Accumulator acc;
    const ScanResult r = scan_month(*recibos_, *funcion_, {2010, 3}, 0, acc, cut_after_the_payslips);
    ASSERT_TRUE(cut);
    EXPECT_EQ(r.kind, ScanResult::Kind::Damaged);
    EXPECT_EQ(r.file, "RECIBOS");
    EXPECT_EQ(r.status, "30");
    EXPECT_EQ(server_failure("RECIBOS").fault, ServerFault::Lost);
    EXPECT_FALSE(recibos_->in_read_snapshot());
    EXPECT_FALSE(funcion_->in_read_snapshot());

    // And the next scan, in a snapshot that lasts, takes the month whole.
    Accumulator again;
    ASSERT_EQ(scan_month(*recibos_, *funcion_, {2010, 3}, 0, again).kind, ScanResult::Kind::Taken);
    EXPECT_EQ(again.finish(0, 1, true).payroll, 6000);
}

TEST_F(ScanFixture, GivingUpTheWaitEndsTheScanWithNothingTaken)
{
    employee(1, "ANA", 1, 1, 100000);
    payslip(1, 20100301, 2, 100);
    reopen_for_input();
    KeyedFile holder(path(Funcion::file_name()), Funcion::file_layout());
    ASSERT_TRUE(holder.open(OpenMode::InputOutput).ok());
    Funcion held;
    held.set_codifun(1);
    ASSERT_TRUE(holder.read(held.bytes(), 0, Lock::Yes).ok());
    // The operator's Esc: the wait answers the "99" it saw.
    const Wait give_up = [](const std::function<FileStatus()>& read) { return read(); };
    Accumulator acc;
    const ScanResult r = scan_month(*recibos_, *funcion_, {2010, 3}, 0, acc, give_up);
    EXPECT_EQ(r.kind, ScanResult::Kind::GivenUp);
    EXPECT_FALSE(funcion_->in_read_snapshot());
    EXPECT_FALSE(recibos_->in_read_snapshot());
    EXPECT_EQ(r.file, "FUNCION");
    EXPECT_TRUE(acc.empty());
}

// A hire confirmation of 20 into 70 stopped between its steps: 20 marked "P", the copy under 70
// marked "E", written before 20 moved to department 2 and had its raise. The payslips are
// filed under 20 (not moved yet) or 70 (moved); either way they are 20's, counted once with
// its figures. A copy whose provisional record names no confirmation into it is no employee.
TEST_F(ScanFixture, AStoppedHireConfirmationCountsItsPayslipsOnceAsTheProvisionalEmployee)
{
    struct Case {
        const char* name;
        std::int64_t filed_under;
        bool marked;  // 20 names 70
        std::int64_t head_count;
        Centavos payroll, severance;
    };
    const Case cases[] = {
        {"not moved", 20, true, 2, 100000 + 300000, 50000},
        {"moved", 70, true, 2, 100000 + 300000, 50000},
        {"copy not named back", 70, false, 1, 100000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        employee(1, "ANA", 1, 1, 100000);
        payslip(1, 20100110, 2, 100000);
        Funcion live;
        live.set_codifun(20);
        live.set_codifun_alt(20);
        live.set_nomefun("DIRCEU");
        live.set_departa(2);
        live.set_nrgrupo(1);
        live.set_valosal(240000);
        Funcion copy = live;
        copy.set_codifun(70);
        copy.set_codifun_alt(70);
        copy.set_departa(3);
        copy.set_valosal(120000);
        copy.set_confirming_from(20);
        if (c.marked)
            live.set_confirming_into(70);
        ASSERT_TRUE(funcion_->write(live.bytes()).ok());
        ASSERT_TRUE(funcion_->write(copy.bytes()).ok());
        payslip(c.filed_under, 20100105, 2, 300000);
        payslip(c.filed_under, 20100131, 6, 50000);
        reopen_for_input();

        Accumulator acc;
        ASSERT_EQ(scan_month(*recibos_, *funcion_, {2010, 1}, 0, acc).kind, ScanResult::Kind::Taken);
        const Analysis a = acc.finish(0, 1, true);
        EXPECT_EQ(a.head_count, c.head_count);
        EXPECT_EQ(a.payroll, c.payroll);
        EXPECT_EQ(a.severance, c.severance);
        EXPECT_EQ(a.row(3).head_count, 0);
        EXPECT_EQ(a.row(3).payroll + a.row(3).severance + a.row(3).provision, 0);
        if (c.head_count == 2) {
            EXPECT_EQ(a.row(2).head_count, 1);
            EXPECT_EQ(a.row(2).payroll, 300000);
            EXPECT_EQ(a.row(2).severance, 50000);
            EXPECT_EQ(a.row(2).provision, 2 * provision(240000, 0));
        }
    }
}

}  // namespace

// DIRCEU's confirmation lands while the scan runs: the move of his payslips (each written anew
// under the permanent code before its old key goes) before one of the scan's reads, and the
// move of his record (the copy rewritten as him, the provisional record deleted) before the same
// read or a later one, or not during the scan; or only the move of his record, his payslips
// filed under the permanent code already. Whenever each lands, his payslips count once, as his:
// the scan reads the month as of its start. The permanent code higher moves them ahead of the
// scan's position, lower behind it.
TEST_F(ScanFixture, AConfirmationLandingDuringTheScanCountsEachPayslipOnce)
{
    constexpr int kBefore = 0;  // landed before the scan
    constexpr int kNever = -1;  // not during the scan
    struct Way {
        std::int64_t provisional, permanent;
    };
    for (const Way& way : {Way{20, 70}, Way{70, 20}}) {
        // Named copies, not structured bindings: the lambdas below capture them.
        const std::int64_t provisional = way.provisional;
        const std::int64_t permanent = way.permanent;
        Funcion live;
        live.set_codifun(provisional);
        live.set_codifun_alt(provisional);
        live.set_nomefun("DIRCEU");
        live.set_departa(2);
        live.set_nrgrupo(1);
        live.set_valosal(240000);
        live.set_confirming_into(permanent);
        const Funcion copy = confirmation_copy(live, permanent);

        // The payslips move before read `payslips_at`, the record before read `record_at`.
        struct Landed {
            bool payslips = false;
            bool record = false;
        };
        auto scan = [&](int payslips_at, int record_at, Landed& landed) {
            TearDown();
            SetUp();
            employee(1, "ANA", 1, 1, 100000);
            payslip(1, 20100110, 2, 100000);
            EXPECT_TRUE(funcion_->write(live.bytes()).ok());
            EXPECT_TRUE(funcion_->write(copy.bytes()).ok());
            const std::int64_t filed_under = payslips_at == kBefore ? permanent : provisional;
            payslip(filed_under, 20100105, 2, 300000);
            payslip(filed_under, 20100131, 6, 50000);
            reopen_for_input();

            auto move_payslips = [&] {
                KeyedFile other(path(Recibos::file_name()), Recibos::file_layout());
                EXPECT_TRUE(other.open(OpenMode::InputOutput).ok());
                for (const auto& [date, type] : {std::pair<std::int64_t, std::int64_t>{20100105, 2}, {20100131, 6}}) {
                    Recibos r;
                    r.set_key(provisional, date, type);
                    EXPECT_TRUE(other.read(r.bytes()).ok());
                    Recibos moved = r;
                    moved.set_rec_codifun(permanent);
                    moved.set_rec_codifun_alt(permanent);
                    EXPECT_TRUE(other.write(moved.bytes()).ok());
                    EXPECT_TRUE(other.remove(r.bytes()).ok());
                }
            };
            auto move_record = [&] {
                KeyedFile other(path(Funcion::file_name()), Funcion::file_layout());
                EXPECT_TRUE(other.open(OpenMode::InputOutput).ok());
                EXPECT_TRUE(other.rewrite(confirmed_employee(live, permanent).bytes()).ok());
                EXPECT_TRUE(other.remove(live.bytes()).ok());
            };
            int reads = 0;
            landed = Landed();
            const Wait land = [&](const std::function<FileStatus()>& read) {
                ++reads;
                if (reads == payslips_at) {
                    move_payslips();
                    landed.payslips = true;
                }
                if (reads == record_at) {
                    move_record();
                    landed.record = true;
                }
                return read();
            };
            Accumulator acc;
            EXPECT_EQ(scan_month(*recibos_, *funcion_, {2010, 1}, 0, acc, land).kind, ScanResult::Kind::Taken);
            return acc.finish(0, 1, true);
        };

        auto expect_once = [](const Analysis& a) {
            EXPECT_EQ(a.head_count, 2);
            EXPECT_EQ(a.payroll, 100000 + 300000);
            EXPECT_EQ(a.severance, 50000);
            EXPECT_EQ(a.row(2).head_count, 1);
            EXPECT_EQ(a.row(2).payroll, 300000);
            EXPECT_EQ(a.row(2).severance, 50000);
            EXPECT_EQ(a.row(2).provision, 2 * provision(240000, 0));
        };

        // Every moment is tried: each loop ends where its move would land past the scan's last read.
        for (int payslips_at = kBefore;; ++payslips_at) {
            SCOPED_TRACE("payslips of " + std::to_string(provisional) + " moved before read " +
                         std::to_string(payslips_at));
            Landed landed;
            const Analysis record_not_moved = scan(payslips_at, kNever, landed);
            if (payslips_at != kBefore && !landed.payslips)
                break;
            expect_once(record_not_moved);
            for (int record_at = std::max(payslips_at, 1);; ++record_at) {
                SCOPED_TRACE("record moved before read " + std::to_string(record_at));
                const Analysis a = scan(payslips_at, record_at, landed);
                if (!landed.record)
                    break;
                expect_once(a);
            }
        }
    }
}

// The clerk's order of events: DIRCEU's confirmation has marked him (its first step) and waits
// for his payslip, which another station holds; the scan meets the same payslip and waits too.
// The holder lets go, and the confirmation lands whole (his payslips moved to the permanent
// code, then his record) before the scan reads again. The month is then read again, whole: each
// payslip once, under the permanent code, in his department. The permanent code below the
// provisional one and above it; one payslip or two, the held one read first or after the other.
TEST_F(ScanFixture, AConfirmationLandingWhileTheScanWaitsCountsEachPayslipOnce)
{
    struct Case {
        std::int64_t provisional, permanent;
        int payslips;
        std::int64_t held_date;
    };
    const Case cases[] = {
        {70, 20, 1, 20100105}, {70, 20, 2, 20100105}, {70, 20, 2, 20100131},
        {20, 70, 1, 20100105}, {20, 70, 2, 20100105}, {20, 70, 2, 20100131},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.provisional) + " into " + std::to_string(c.permanent) + ", " +
                     std::to_string(c.payslips) + " payslip(s), held " + std::to_string(c.held_date));
        TearDown();
        SetUp();
        employee(1, "ANA", 1, 1, 100000);
        payslip(1, 20100110, 2, 100000);
        Funcion live;
        live.set_codifun(c.provisional);
        live.set_codifun_alt(c.provisional);
        live.set_nomefun("DIRCEU");
        live.set_departa(2);
        live.set_nrgrupo(1);
        live.set_valosal(240000);
        live.set_confirming_into(c.permanent);
        ASSERT_TRUE(funcion_->write(live.bytes()).ok());
        ASSERT_TRUE(funcion_->write(confirmation_copy(live, c.permanent).bytes()).ok());
        std::vector<std::pair<std::int64_t, int>> his{{20100105, 2}};
        if (c.payslips == 2)
            his.emplace_back(20100131, 6);
        for (const auto& [date, type] : his)
            payslip(c.provisional, date, type, type == 2 ? 300000 : 50000);
        reopen_for_input();

        KeyedFile holder(path(Recibos::file_name()), Recibos::file_layout());
        ASSERT_TRUE(holder.open(OpenMode::InputOutput).ok());
        Recibos held;
        held.set_key(c.provisional, c.held_date, c.held_date == 20100105 ? 2 : 6);
        ASSERT_TRUE(holder.read(held.bytes(), 0, Lock::Yes).ok());

        // The confirmation's last two steps, each one scope, as its run lands them.
        auto confirm = [&] {
            KeyedFile recibos(path(Recibos::file_name()), Recibos::file_layout());
            ASSERT_TRUE(recibos.open(OpenMode::InputOutput).ok());
            {
                TransactionScope scope(recibos);
                ASSERT_TRUE(scope.status().ok());
                for (const auto& [date, type] : his) {
                    Recibos r;
                    r.set_key(c.provisional, date, type);
                    ASSERT_TRUE(recibos.read(r.bytes(), 0, Lock::Yes).ok());
                    Recibos moved = r;
                    moved.set_rec_codifun(c.permanent);
                    moved.set_rec_codifun_alt(c.permanent);
                    ASSERT_TRUE(recibos.write(moved.bytes()).ok());
                    ASSERT_TRUE(recibos.remove(r.bytes()).ok());
                }
                ASSERT_TRUE(scope.commit().ok());
            }
            KeyedFile funcion(path(Funcion::file_name()), Funcion::file_layout());
            ASSERT_TRUE(funcion.open(OpenMode::InputOutput).ok());
            TransactionScope scope(funcion);
            ASSERT_TRUE(scope.status().ok());
            ASSERT_TRUE(funcion.rewrite(confirmed_employee(live, c.permanent).bytes()).ok());
            ASSERT_TRUE(funcion.remove(live.bytes()).ok());
            ASSERT_TRUE(scope.commit().ok());
        };
        int waits = 0, refused = 0;
        const Wait wait = [&](const std::function<FileStatus()>& read) {
            FileStatus s = read();
            if (s == "99") {
                ++waits;
                EXPECT_FALSE(recibos_->in_read_snapshot());  // nobody waits inside the snapshot
                // While the scan waits: the holder lets go and the confirmation lands.
                holder.unlock();
                confirm();
            }
            while (s == "99" && ++refused < 1000)
                s = read();
            return s;
        };
        Accumulator acc;
        ASSERT_EQ(scan_month(*recibos_, *funcion_, {2010, 1}, 0, acc, wait).kind, ScanResult::Kind::Taken);
        EXPECT_EQ(waits, 1);
        EXPECT_EQ(refused, 1);  // free at its first read after the wait
        const Analysis a = acc.finish(0, 1, true);
        EXPECT_EQ(a.head_count, 2);
        EXPECT_EQ(a.payroll, 100000 + 300000);
        EXPECT_EQ(a.severance, c.payslips == 2 ? 50000 : 0);
        EXPECT_EQ(a.row(2).head_count, 1);
        EXPECT_EQ(a.row(2).payroll, 300000);
        EXPECT_EQ(a.row(2).provision, c.payslips * provision(240000, 0));
        EXPECT_EQ(a.row(1).head_count, 1);  // ANA alone

        // It did land: his payslips are under the permanent code now.
        Recibos moved;
        moved.set_key(c.permanent, 20100105, 2);
        EXPECT_TRUE(recibos_->read(moved.bytes()).ok());
    }
}
