// zelta-management-bench: loading one month of the management analysis from a large company, as
// "Confirma" does (the month's payslips read on REC-ALT-KEY, each one's employee read by key,
// head counts, shares and percentages). Run by "./zelta bench [employees payslips]", never by
// the tests. Exit status 0 when the target is met, 1 when not, 2 bad arguments, 3 a failed run.
#include "data_root.h"
#include "module_bench.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/management.h"
#include "zelta/records.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace zelta;

namespace {

constexpr double kTargetSeconds = 1.0;  // one month of 10,000 employees

bool parse(const char* s, long max, long& out)
{
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (end == s || *end != '\0' || v < 1 || v > max)
        return false;
    out = v;
    return true;
}

int fail(const char* what, FileStatus s)
{
    std::fprintf(stderr, "zelta-management-bench: %s: status %s\n", what, s.str().c_str());
    return 3;
}

}  // namespace

int main(int argc, char** argv)
{
    long employees = 10000, payslips = 1000000;
    if (argc == 3 && (!parse(argv[1], 999999, employees) || !parse(argv[2], 100000000, payslips) ||
                      payslips < 2 * employees)) {
        std::fprintf(stderr, "usage: zelta-management-bench [employees payslips (two dates at least)]\n");
        return 2;
    }
    if (argc != 1 && argc != 3) {
        std::fprintf(stderr, "usage: zelta-management-bench [employees payslips]\n");
        return 2;
    }
    const bench::Company company(employees, payslips);
    zelta::testing::DataRoot root;
    std::fprintf(stderr, "zelta-management-bench: writing %ld employees and %ld payslips in %s...\n", employees,
                 payslips, root.path().c_str());
    bench::load_company(company);
    KeyedFile funcion(folders::data_file(Funcion::file_name()), Funcion::file_layout());
    KeyedFile recibos(folders::data_file(Recibos::file_name()), Recibos::file_layout());
    if (FileStatus s = funcion.open(OpenMode::Input); !s.ok())
        return fail("open FUNCION", s);
    if (FileStatus s = recibos.open(OpenMode::Input); !s.ok())
        return fail("open RECIBOS", s);

    // The month of a salary date in the middle of the file: its advances and salaries are read.
    int d = company.full_dates() / 2;
    if (d % 2 == 0)
        d += 1;
    const std::int64_t date = bench::Company::date(d);
    const management::Period period{static_cast<int>(date / 10000), static_cast<int>(date / 100 % 100)};

    management::Accumulator acc;
    management::ScanResult r;
    management::Analysis a;
    const double ms = bench::ms_of([&] {
        r = management::scan_month(recibos, funcion, period, 0, acc);
        a = acc.finish(500000, 100000000, true);
    });
    const double s = ms / 1000;
    if (r.kind != management::ScanResult::Kind::Taken)
        return fail("scan", r.status);
    if (a.head_count != employees) {
        std::fprintf(stderr, "zelta-management-bench: counted %lld employees, not %ld\n",
                     static_cast<long long>(a.head_count), employees);
        return 3;
    }
    const double target = kTargetSeconds * static_cast<double>(employees) / 10000;
    const bool met = s < target;
    std::printf("\nManagement analysis: %ld employees, %ld payslips on file\n\n", employees, payslips);
    std::printf("| operation | measured | target | result |\n|---|---:|---:|---|\n");
    std::printf("| load the month %02d/%d (%ld employees) | %.3f s | < %.3f s | %s |\n", period.month, period.year,
                employees, s, target, met ? "pass" : "FAIL target");
    return met ? 0 : 1;
}
