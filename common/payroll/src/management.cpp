#include "zelta/management.h"

#include "zelta/employee_selection.h"
#include "zelta/posted_payslips.h"
#include "zelta/records.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace zelta::management {

Centavos provision(Centavos salary, Centavos grt)
{
    const Centavos p = (salary + grt) / 12;
    return p + p * 133 / 100;
}

Centavos earnings(const Recibos& payslip)
{
    Centavos sum = 0;
    for (int n = 1; n <= Recibos::kPayLines; ++n) {
        if (payslip.codieve(n) == 0 || payslip.vencdes(n) != Recibos::kEarning)
            continue;
        sum += payslip.valoeve(n);
    }
    return sum;
}

Period report_period(int year, int month)
{
    Period p{year, month + 1};
    if (p.month > 12) {
        p.year += 1;
        p.month = 1;
    }
    return p;
}

bool in_period(std::int64_t yyyymmdd, Period p)
{
    return yyyymmdd / 100 == static_cast<std::int64_t>(p.year) * 100 + p.month;
}

void Accumulator::take(std::int64_t employee, std::int64_t department, int type, Centavos earned, Centavos salary,
                       Centavos grt)
{
    pairs_.emplace(employee, department);
    if (department < 1 || department > kDepartments)
        return;
    Department& d = rows_[static_cast<std::size_t>(department - 1)];
    if (type == kPayrollType)
        d.payroll += earned;
    else if (type == kSeveranceType)
        d.severance += earned;
    d.provision += provision(salary, grt);
}

Centavos extra_share(Centavos extra_costs, std::int64_t total_head_count, std::int64_t department_head_count)
{
    if (total_head_count <= 0 || department_head_count <= 0)
        return 0;
    // Q in ten-thousandths of a real: centavos x 100.
    const std::int64_t q = extra_costs * 100 / total_head_count;
    return q * department_head_count / 100;
}

std::optional<Centavos> revenue_per_employee(Centavos revenue, std::int64_t head_count)
{
    if (head_count <= 0)
        return std::nullopt;
    const std::int64_t q = revenue * 100 / head_count;
    return (q + 50) / 100;
}

std::optional<Percent> general_percentage(Centavos payments, Centavos revenue)
{
    if (revenue <= 0)
        return std::nullopt;
    return payments * 10000 / revenue * 100;
}

std::optional<Percent> row_percentage(Centavos row_payments, Centavos whole)
{
    if (whole <= 0)
        return std::nullopt;
    return row_payments * 100000 / whole * 10;
}

Analysis Accumulator::finish(Centavos extra_costs, Centavos revenue, bool with_provision) const
{
    Analysis a;
    a.rows = rows_;
    a.extra_costs = extra_costs;
    a.head_count = static_cast<std::int64_t>(pairs_.size());
    for (const auto& [employee, department] : pairs_) {
        (void)employee;
        if (department >= 1 && department <= kDepartments)
            a.row(static_cast<int>(department)).head_count += 1;
    }
    for (Department& d : a.rows) {
        d.extra_share = extra_share(extra_costs, a.head_count, d.head_count);
        a.payroll += d.payroll;
        a.severance += d.severance;
        a.provision += d.provision;
    }
    a.revenue_per_employee = management::revenue_per_employee(revenue, a.head_count);
    calculate(a, revenue, with_provision);
    return a;
}

void calculate(Analysis& a, Centavos revenue, bool with_provision)
{
    a.payments = a.payroll + a.extra_costs + a.severance + (with_provision ? a.provision : 0);
    a.payments_of_revenue = general_percentage(a.payments, revenue);
    for (Department& d : a.rows) {
        d.payments = d.payroll + d.extra_share + d.severance + (with_provision ? d.provision : 0);
        d.share_of_payments = row_percentage(d.payments, a.payments);
        d.share_of_revenue = row_percentage(d.payments, revenue);
    }
}

FileStatus wait_sleeping(const std::function<FileStatus()>& read)
{
    for (;;) {
        const FileStatus s = read();
        if (!(s == "99"))
            return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

namespace {

// A payslip of the month taken, waiting for its employee.
struct MonthPayslip {
    std::int64_t code;  // the employee's code it is filed under
    int type;
    Centavos earned;
};

// The employees of the month's payslips, asked for in code order, read by a walk of FUNCION on
// its primary key inside the snapshot: a batch of records a round trip where a read by key is
// one each. A code far ahead of the walk starts it anew there rather than reading the records
// in between. A record the walk meets held by another station, or damaged, is no concern of the
// analysis unless it is an employee of the month's: the code asked for is then read by key (and
// waited for when held, or told as damaged), and the walk starts anew at the next code. A
// confirmation's copy is whose the shared rule (read_payslip_employee) says.
class EmployeeWalk {
public:
    EmployeeWalk(KeyedFile& funcion, const ReadThrough& through) : funcion_(funcion), through_(through) {}

    // "00" with the employee of payslips filed under `code` (ascending from call to call), "23"
    // when none, or the failed read's status.
    FileStatus find(std::int64_t code, Funcion& employee)
    {
        constexpr std::int64_t kReadOn = 128;  // codes ahead worth reading on to
        if (!walking_ || (read_ && code - here_.codifun() > kReadOn)) {
            Funcion from;
            from.set_codifun(code);
            const FileStatus s = funcion_.start(from.bytes(), 0, Relation::GreaterOrEqual);
            if (!s.ok())
                return stop(s);
            walking_ = true;
            read_ = false;
        }
        while (!read_ || here_.codifun() < code) {
            const FileStatus s = funcion_.read_next(here_.bytes());
            if (s == "10")
                return stop("23");
            if (!s.ok())
                return by_key(code, employee);
            read_ = true;
        }
        if (here_.codifun() != code)
            return "23";
        if (is_confirmation_copy(here_))
            return by_key(code, employee);
        employee = here_;
        return "00";
    }

private:
    FileStatus stop(FileStatus s)
    {
        walking_ = false;
        return s;
    }
    FileStatus by_key(std::int64_t code, Funcion& employee)
    {
        walking_ = false;
        return read_payslip_employee(funcion_, code, employee, through_);
    }

    KeyedFile& funcion_;
    const ReadThrough& through_;
    Funcion here_;          // the record the walk read last
    bool walking_ = false;  // the walk stands after here_ (or at its start)
    bool read_ = false;     // here_ was read since the walk's start
};

// One reading of the month, in a read snapshot of both files: every payslip is read once, with
// its employee as the same moment has him, so a hire confirmation's move (its payslips from the
// provisional code to the permanent one, then its record) is seen whole or not at all, wherever
// it lands. `waited`: a read met a record another station holds; the snapshot was ended for the
// wait, and what this reading took is to be thrown away.
ScanResult scan_once(KeyedFile& recibos, KeyedFile& funcion, Period period, std::int64_t group, Accumulator& acc,
                     const Wait& wait, bool& waited)
{
    auto damaged = [](const FileStatus& st, const char* file) {
        return ScanResult{ScanResult::Kind::Damaged, file, st};
    };
    ReadSnapshot snapshot({&funcion, &recibos});
    if (!snapshot.status().ok())
        return damaged(snapshot.status(), snapshot.failed() == &funcion ? "FUNCION" : "RECIBOS");
    // A held record is waited for outside the snapshot: what the holder saves is no part of the
    // snapshot's moment, and no wait may keep the snapshot open for as long as the operator lets it.
    const ReadThrough through = [&](const std::function<FileStatus()>& read) {
        return wait([&] {
            const FileStatus st = read();
            if (st == "99" && !waited) {
                waited = true;
                snapshot.end();
            }
            return st;
        });
    };
    // A read that ends the reading: given up at the wait ("99"), failed, or waited for.
    auto ended = [&](const FileStatus& st, const char* file) {
        if (st == "99")
            return ScanResult{ScanResult::Kind::GivenUp, file, st};
        return waited ? ScanResult{} : damaged(st, file);
    };

    // The month's payslips of types 2 and 6, then their employees in code order.
    constexpr int kAltKey = 1;
    const std::int64_t first_day = static_cast<std::int64_t>(period.year) * 10000 + period.month * 100;
    Recibos payslip;
    payslip.set_rec_datarec(first_day);
    FileStatus s = recibos.start(payslip.bytes(), kAltKey, Relation::GreaterOrEqual);
    if (s == "23")
        return {};
    if (!s.ok())
        return damaged(s, "RECIBOS");
    std::vector<MonthPayslip> month;
    for (;;) {
        s = read_posted(payslip.bytes(), [&] { return through([&] { return recibos.read_next(payslip.bytes()); }); });
        if (waited || (!s.ok() && s != "10"))
            return ended(s, "RECIBOS");
        if (s == "10")
            break;
        const std::int64_t type = payslip.tiporec();
        if (type != kPayrollType && type != kSeveranceType)
            continue;
        if (!in_period(payslip.rec_datarec(), period))
            break;
        month.push_back({payslip.rec_codifun_alt(), static_cast<int>(type), earnings(payslip)});
    }
    std::stable_sort(month.begin(), month.end(),
                     [](const MonthPayslip& a, const MonthPayslip& b) { return a.code < b.code; });

    ScanResult result;
    EmployeeWalk walk(funcion, through);
    Funcion employee;
    for (std::size_t i = 0; i < month.size();) {
        const std::int64_t code = month[i].code;
        std::size_t end = i;
        while (end < month.size() && month[end].code == code)
            ++end;
        // A payslip filed under a confirmation's permanent code before its record moved is the
        // provisional employee's: the walk answers him.
        s = walk.find(code, employee);
        if (waited || (!s.ok() && s != "23"))
            return ended(s, "FUNCION");
        const bool counts =
            s.ok() && !employee.is_reservation() && (group == 0 || employee.nrgrupo() == group);
        for (; i < end; ++i) {
            if (!counts)
                continue;
            acc.take(employee.codifun(), employee.departa(), month[i].type, month[i].earned, employee.valosal(),
                     employee.valogrt());
            result.kind = ScanResult::Kind::Taken;
        }
    }
    // A snapshot lost on the way (its connection gone and made again) may have read part of the
    // month as of another moment.
    if (const FileStatus st = snapshot.end(); !st.ok())
        return damaged(st, snapshot.failed() == &funcion ? "FUNCION" : "RECIBOS");
    return result;
}

}  // namespace

ScanResult scan_month(KeyedFile& recibos, KeyedFile& funcion, Period period, std::int64_t group, Accumulator& acc,
                      const Wait& wait)
{
    const Accumulator from = acc;
    for (;;) {
        bool waited = false;
        const ScanResult r = scan_once(recibos, funcion, period, group, acc, wait, waited);
        if (!waited || r.kind == ScanResult::Kind::GivenUp || r.kind == ScanResult::Kind::Damaged)
            return r;
        // The record waited for is free: the month is read again, whole, as of a moment after the
        // wait, with what its holder saved.
        acc = from;
    }
}

}  // namespace zelta::management
