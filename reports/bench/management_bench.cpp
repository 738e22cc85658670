// zelta-management-bench: loading one month of the management analysis from a large company, as
// "Confirma" does (the month's payslips read on REC-ALT-KEY in one read snapshot with FUNCION,
// each one's employee read by key, head counts, shares and percentages). Run by "./zelta bench
// [employees payslips]", never by the tests: on the local files, and with --server first on the
// server named by ZELTA_DATABASE, in a schema of its own ("zelta_bench_<pid>_management", refused
// when one of that name exists) dropped at the end. Exit status 0 when the target is met, 1 when
// not, 2 bad arguments, 3 a failed run.
#include "data_root.h"
#include "module_bench.h"
#include "server_home.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/management.h"
#include "zelta/records.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace zelta;

namespace {

constexpr double kTargetSeconds = 1.0;  // one month of 10,000 employees
constexpr int kRuns = 5;                // the median is told

// The run's schema on the server: claimed when none of its name is there, dropped at the end.
std::string schemas_named(const std::string& schema)
{
    return zelta::testing::server_value("SELECT count(*) FROM pg_namespace WHERE nspname = '" + schema + "'");
}
struct DroppedAtTheEnd {
    std::string schema;
    ~DroppedAtTheEnd()
    {
        if (schema.empty())
            return;
        zelta::testing::server_value("SET client_min_messages = warning; DROP SCHEMA IF EXISTS \"" + schema + "\" CASCADE");
        if (schemas_named(schema) != "0")
            std::fprintf(stderr, "zelta-management-bench: schema %s left on the server\n", schema.c_str());
    }
};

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
    const bool on_server = argc > 1 && std::strcmp(argv[1], "--server") == 0;
    if (on_server) {
        --argc;
        ++argv;
    }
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
    const std::string server = server_setting();
    if (on_server && server.empty()) {
        std::fprintf(stderr, "zelta-management-bench: --server needs ZELTA_DATABASE\n");
        return 2;
    }
    zelta::testing::DataRoot root;  // which puts the machine's server setting aside
    DroppedAtTheEnd schema;
    if (on_server) {
        ::setenv("ZELTA_DATABASE", server.c_str(), 1);
        const std::string name = "zelta_bench_" + std::to_string(::getpid()) + "_management";
        ::setenv("ZELTA_DATABASE_SCHEMA", name.c_str(), 1);
        if (schemas_named(name) != "0") {
            std::fprintf(stderr, "zelta-management-bench: the server has a schema %s already, or cannot be reached\n",
                         name.c_str());
            return 3;
        }
        schema.schema = name;
    }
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

    management::ScanResult r;
    management::Analysis a;
    std::vector<double> times;
    for (int run = 0; run < kRuns && (run == 0 || r.kind == management::ScanResult::Kind::Taken); ++run) {
        management::Accumulator acc;
        times.push_back(bench::ms_of([&] {
            r = management::scan_month(recibos, funcion, period, 0, acc);
            a = acc.finish(500000, 100000000, true);
        }));
    }
    const double s = bench::figures(times).median / 1000;
    if (r.kind != management::ScanResult::Kind::Taken)
        return fail("scan", r.status);
    if (a.head_count != employees) {
        std::fprintf(stderr, "zelta-management-bench: counted %lld employees, not %ld\n",
                     static_cast<long long>(a.head_count), employees);
        return 3;
    }
    const double target = kTargetSeconds * static_cast<double>(employees) / 10000;
    const bool met = s < target;
    std::printf("\nManagement analysis: %ld employees, %ld payslips on file, on %s\n\n", employees, payslips,
                on_server ? "the server" : "the local files");
    std::printf("| operation | measured (median of %d, best) | target | result |\n|---|---:|---:|---|\n", kRuns);
    std::printf("| load the month %02d/%d (%ld employees) | %.3f s (%.3f s) | < %.3f s | %s |\n", period.month,
                period.year, employees, s, bench::figures(times).best / 1000, target, met ? "pass" : "FAIL target");
    return met ? 0 : 1;
}
