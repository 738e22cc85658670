#pragma once
// The management analysis ("Análise Gerencial"): the payroll and termination payslips of one
// month totalled by department, the 13th-salary and vacation provision, the additional monthly
// costs shared by head count, the payments and their percentages. Qt-free, so the form, its
// print and the benchmark share one arithmetic.
//
// Amounts are centavos. Percentages are ten-thousandths of a percent (17,7700 % is 177700), the
// scale of the "ZZ9,9999" picture. Quotients are cut as the system cuts them (no rounding but
// the revenue per employee's), and sums are kept whole: a figure wider than its picture is
// shown with the overflow mark, never by its low digits. A figure whose divisor is zero has
// no value (std::nullopt) and shows blank.
#include "zelta/fields.h"
#include "zelta/keyed_file.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace zelta {
class Recibos;
}

namespace zelta::management {

using Percent = std::int64_t;

// The form's fifteen department rows; an employee's department 0 (none) or 16 to 20 has none.
constexpr int kDepartments = 15;
// The payslip types the analysis takes.
constexpr int kPayrollType = 2;
constexpr int kSeveranceType = 6;

// The pictures the analysis shows and prints its figures with.
inline constexpr const char* kAmountPicture = "Z.ZZZ.ZZ9,99";
inline constexpr const char* kCountPicture = "Z.ZZ9";
inline constexpr const char* kPercentPicture = "ZZ9,9999";

// One payslip's provision for the 13th salary and vacation: P = (salary + GRT) / 12 cut to the
// cent, plus P x 133 / 100 cut to the cent (1.000,00 gives 83,33 + 110,82 = 194,15).
Centavos provision(Centavos salary, Centavos grt);

// The sum of a payslip's earning lines: "V" lines of a pay code other than 0, all 40 lines.
Centavos earnings(const Recibos& payslip);

// The month whose payslips are analysed: the one after the chosen month (12/2009 -> 01/2010).
struct Period {
    int year = 0;
    int month = 0;
    bool operator==(const Period&) const = default;
};
Period report_period(int year, int month);
// Whether a stored payslip date (YYYYMMDD) lies in `p`.
bool in_period(std::int64_t yyyymmdd, Period p);

// The figures of one department row.
struct Department {
    std::int64_t head_count = 0;
    Centavos payroll = 0;      // earnings of type-2 payslips
    Centavos extra_share = 0;  // share of the additional costs
    Centavos severance = 0;    // earnings of type-6 payslips
    Centavos provision = 0;
    Centavos payments = 0;
    std::optional<Percent> share_of_payments;  // % of the total payments
    std::optional<Percent> share_of_revenue;   // % of the month's revenue
};

struct Analysis {
    std::array<Department, kDepartments> rows{};
    // Every employee counted, those of no department row included.
    std::int64_t head_count = 0;
    Centavos payroll = 0;
    Centavos extra_costs = 0;  // the whole of the additional costs, not the sum of the shares
    Centavos severance = 0;
    Centavos provision = 0;
    Centavos payments = 0;
    std::optional<Percent> payments_of_revenue;
    std::optional<Centavos> revenue_per_employee;

    Department& row(int department) { return rows.at(static_cast<std::size_t>(department - 1)); }
    const Department& row(int department) const { return rows.at(static_cast<std::size_t>(department - 1)); }
};

// The load: payslips taken one by one, each employee counted once per department.
class Accumulator {
public:
    // A taken payslip of type 2 or 6 whose employee has `department` (any value; only 1 to 15
    // has a row) and the current `salary` and `grt`.
    void take(std::int64_t employee, std::int64_t department, int type, Centavos earnings, Centavos salary,
              Centavos grt);
    bool empty() const { return pairs_.empty(); }

    // Head counts, shares of `extra_costs` and the column totals, then calculate().
    Analysis finish(Centavos extra_costs, Centavos revenue, bool with_provision) const;

private:
    std::array<Department, kDepartments> rows_{};
    std::set<std::pair<std::int64_t, std::int64_t>> pairs_;  // (employee, department)
};

// A department's share of the additional costs: Q = extra / total head count cut to four
// decimals, times the department's head count, cut to the cent (1.000,00 over 3: 666,66 for 2,
// 333,33 for 1). No share without a head count.
Centavos extra_share(Centavos extra_costs, std::int64_t total_head_count, std::int64_t department_head_count);
// The revenue per employee: cut to four decimals, then rounded half up to the cent.
std::optional<Centavos> revenue_per_employee(Centavos revenue, std::int64_t head_count);
// The total payments against the revenue: the quotient cut to four decimals, times 100.
std::optional<Percent> general_percentage(Centavos payments, Centavos revenue);
// A row's payments against a whole (the total payments or the revenue): cut to five decimals,
// times 100.
std::optional<Percent> row_percentage(Centavos row_payments, Centavos whole);

// The payments and percentages, with or without the provision, from the figures the load left.
void calculate(Analysis& a, Centavos revenue, bool with_provision);

// Reads the month's payslips into `acc` (a reading thrown away after a wait leaves nothing of it
// there). `wait` performs one read again while it answers "99" (another station holds the
// record) and answers the first other status, or "99" when the operator gave up waiting.
struct ScanResult {
    enum class Kind { Taken, NoPayslips, Damaged, GivenUp };
    Kind kind = Kind::NoPayslips;
    std::string file;  // "RECIBOS" or "FUNCION" when damaged or given up
    FileStatus status;
};
using Wait = std::function<FileStatus(const std::function<FileStatus()>& read)>;
// A wait that reads again after a short sleep, for callers without a form.
FileStatus wait_sleeping(const std::function<FileStatus()>& read);

// `group` 0 takes every group. Reservations and payslips of employees not on file are passed
// over. RECIBOS is read on its alternate key from the first day of the period up to the first
// type-2 or type-6 payslip after it (each kept as code, type and earnings), then their employees
// by a walk of FUNCION in code order, both files in one read snapshot (ReadSnapshot): the month
// as of one moment, so a hire confirmation that moves an employee's payslips and record
// meanwhile is seen whole or not at all, and each payslip counts once, as the employee's it was
// at that moment. A record another station holds is waited for through `wait` outside the
// snapshot; once it is free the month is read again, whole, in a new one (what the holder saved
// is then in it).
ScanResult scan_month(KeyedFile& recibos, KeyedFile& funcion, Period period, std::int64_t group, Accumulator& acc,
                      const Wait& wait = wait_sleeping);

}  // namespace zelta::management
