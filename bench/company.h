#pragma once
// A realistic company for the storage benchmark, generated the same way on every run: employees
// with names, salaries, bank data and standing pay codes, and one payslip per employee and date
// with its pay lines and totals. Records are derived from their index alone, so each side of the
// benchmark builds them on the fly instead of holding a million records in memory.
#include <cstdint>
#include <string>

#include "zelta/records.h"

namespace zelta::bench {

class Company {
public:
    // Payslip j (0-based, in load order) is employee j % employees + 1 on date j / employees:
    // the payslips of a date are loaded together, dates oldest first, as a company produces them.
    Company(long employees, long payslips);

    long employees() const { return employees_; }
    long payslips() const { return payslips_; }
    // Dates in use (the last may be partial) and dates holding every employee.
    int dates() const { return dates_; }
    int full_dates() const { return static_cast<int>(payslips_ / employees_); }

    // Date d (0-based) as stored, YYYYMMDD: an advance on the 20th of each month and the salary
    // on the 5th of the next, from January 2018.
    static std::int64_t date(int d);
    static int type(int d);  // 1 "Adiantamento" or 2 "Salário"

    Funcion employee(long code) const;
    Recibos payslip(long j) const;
    // REC-KEY of payslip j.
    std::string payslip_key(long j) const;
    // A payslip record whose REC-ALT-KEY is date d, employee 0, type 0: the lowest key of the date.
    Recibos date_start(int d) const;

private:
    long employees_;
    long payslips_;
    int dates_;
};

// A deterministic stream of indexes in [0, n): the same sequence on both sides of the benchmark.
class IndexStream {
public:
    IndexStream(std::uint64_t seed, long n) : state_(seed), n_(static_cast<std::uint64_t>(n)) {}
    long next();

private:
    std::uint64_t state_;
    std::uint64_t n_;
};

}  // namespace zelta::bench
