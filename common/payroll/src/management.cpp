#include "zelta/management.h"

#include "zelta/employee_selection.h"
#include "zelta/posted_payslips.h"
#include "zelta/records.h"

#include <chrono>
#include <map>
#include <set>
#include <thread>
#include <tuple>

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

ScanResult scan_month(KeyedFile& recibos, KeyedFile& funcion, Period period, std::int64_t group, Accumulator& acc,
                      const Wait& wait)
{
    constexpr int kAltKey = 1;
    const std::int64_t first_day = static_cast<std::int64_t>(period.year) * 10000 + period.month * 100;
    Recibos from;
    from.set_rec_datarec(first_day);
    FileStatus s = recibos.start(from.bytes(), kAltKey, Relation::GreaterOrEqual);
    if (s == "23")
        return {};
    if (!s.ok())
        return {ScanResult::Kind::Damaged, "RECIBOS", s};

    ScanResult result;
    Recibos payslip;
    Funcion employee;
    // A hire confirmation under way or completing during the scan: the employee met under its
    // provisional code and under its permanent one is one employee, the provisional one.
    std::map<std::int64_t, std::int64_t> moving;  // permanent code -> provisional code
    // Its payslips move in one scope from the provisional code to the permanent one, keeping
    // date and type: a move that lands during the scan puts a payslip already taken ahead of the
    // scan's position again, or one not read yet behind it. So each payslip is taken once, by
    // (employee, date, type), and the first time the scan meets an employee that moves it takes
    // all of his payslips of the month, under both codes.
    std::set<std::tuple<std::int64_t, std::int64_t, std::int64_t>> taken;
    std::set<std::int64_t> swept;
    auto take = [&](std::int64_t who, const Recibos& p) {
        if (taken.emplace(who, p.rec_datarec(), p.tiporec()).second)
            acc.take(who, employee.departa(), static_cast<int>(p.tiporec()), earnings(p), employee.valosal(),
                     employee.valogrt());
    };
    // Under the provisional code first: wherever the move lands, each payslip is read under one
    // of the two. Then the walk stands after the payslip it had read ("23": none follows).
    auto sweep = [&](std::int64_t provisional, std::int64_t permanent) {
        for (const std::int64_t code : {provisional, permanent}) {
            Recibos rec;
            rec.set_key(code, first_day, 0);
            FileStatus st = recibos.start(rec.bytes(), 0, Relation::GreaterOrEqual);
            if (st == "23")
                continue;
            if (!st.ok())
                return st;
            for (;;) {
                st = read_posted(rec.bytes(), [&] { return wait([&] { return recibos.read_next(rec.bytes()); }); });
                if (st == "10" || (st.ok() && (rec.rec_codifun() != code || !in_period(rec.rec_datarec(), period))))
                    break;
                if (!st.ok())
                    return st;
                if (rec.tiporec() == kPayrollType || rec.tiporec() == kSeveranceType)
                    take(provisional, rec);
            }
        }
        return recibos.start(payslip.bytes(), kAltKey, Relation::Greater);
    };
    // A read that ends the scan: given up at the wait ("99"), or failed.
    auto ended = [](const FileStatus& st, const char* file) {
        return ScanResult{st == "99" ? ScanResult::Kind::GivenUp : ScanResult::Kind::Damaged, file, st};
    };
    for (;;) {
        s = read_posted(payslip.bytes(), [&] { return wait([&] { return recibos.read_next(payslip.bytes()); }); });
        if (s == "10")
            break;
        if (!s.ok())
            return ended(s, "RECIBOS");
        const std::int64_t type = payslip.tiporec();
        if (type != kPayrollType && type != kSeveranceType)
            continue;
        if (!in_period(payslip.rec_datarec(), period))
            break;

        s = read_payslip_employee(funcion, payslip.rec_codifun_alt(), employee, wait);
        if (s == "23")
            continue;
        if (!s.ok())
            return ended(s, "FUNCION");
        if (employee.is_reservation())
            continue;
        if (group != 0 && employee.nrgrupo() != group)
            continue;

        std::int64_t code = employee.codifun();
        std::int64_t into = employee.confirming_into();
        if (into != 0) {
            moving.try_emplace(into, code);
        } else if (const auto met = moving.find(code); met != moving.end()) {
            into = code;
            code = met->second;
        }
        take(code, payslip);
        result.kind = ScanResult::Kind::Taken;
        if (into == 0 || !swept.insert(code).second)
            continue;
        s = sweep(code, into);
        if (s == "23")
            break;
        if (!s.ok())
            return ended(s, "RECIBOS");
    }
    return result;
}

}  // namespace zelta::management
