// zelta-management-bench: loading one month of the management analysis from a large company, as
// "Confirma" does (the month's payslips read on REC-ALT-KEY, each one's employee read by key,
// head counts, shares and percentages). Run by "./zelta bench [employees payslips]", never by
// the tests. Exit status 0 when the target is met, 1 when not, 2 bad arguments, 3 a failed run.
#include "company.h"

#include "zelta/keyed_file.h"
#include "zelta/management.h"
#include "zelta/records.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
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
    std::string templ = (fs::temp_directory_path() / "zelta-management-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr)
        return 3;
    const fs::path root = templ;
    struct Cleanup {
        fs::path p;
        ~Cleanup()
        {
            std::error_code ec;
            fs::remove_all(p, ec);
        }
    } cleanup{root};

    std::fprintf(stderr, "zelta-management-bench: writing %ld employees and %ld payslips in %s...\n", employees,
                 payslips, root.c_str());
    KeyedFile funcion(root / "FUNCION.NVX", Funcion::file_layout());
    KeyedFile recibos(root / "RECIBOS.NVX", Recibos::file_layout());
    {
        if (FileStatus s = funcion.open(OpenMode::Output); !s.ok())
            return fail("open FUNCION", s);
        TransactionScope scope(funcion);
        for (long code = 1; code <= employees; ++code)
            if (FileStatus s = funcion.write(company.employee(code).bytes()); !s.ok())
                return fail("write FUNCION", s);
        if (FileStatus s = scope.commit(); !s.ok())
            return fail("commit FUNCION", s);
        funcion.close();
    }
    {
        if (FileStatus s = recibos.open(OpenMode::Output); !s.ok())
            return fail("open RECIBOS", s);
        TransactionScope scope(recibos);
        for (long j = 0; j < payslips; ++j)
            if (FileStatus s = recibos.write(company.payslip(j).bytes()); !s.ok())
                return fail("write RECIBOS", s);
        if (FileStatus s = scope.commit(); !s.ok())
            return fail("commit RECIBOS", s);
        recibos.close();
    }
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

    const auto t0 = std::chrono::steady_clock::now();
    management::Accumulator acc;
    const management::ScanResult r = management::scan_month(recibos, funcion, period, 0, acc);
    const management::Analysis a = acc.finish(500000, 100000000, true);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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
