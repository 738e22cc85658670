/*
 * Fills the indexed data files a module benchmark works on and times what runs against them.
 * Records are made from a Company on the fly and written one file at a time, each file in a single
 * transaction. A bad status on open, write or commit ends the process at once, so callers get no
 * error to handle. Timing is separate: an action gives milliseconds, and a series of those gives
 * its best and median.
 */
#include "module_bench.h"

#include "zelta/folders.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace zelta::bench {

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& file_name, FileStatus s)
{
    std::fprintf(stderr, "benchmark set-up: %s %s: status %s\n", what.c_str(), file_name.c_str(), s.str().c_str());
    std::exit(3);
}

}  // namespace

void offscreen_by_default()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // An empty value counts as unset, so setenv has to be told to overwrite.
    if (platform == nullptr || *platform == '\0')
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

long argument(int argc, char** argv, int index, long fallback, long least)
{
    // `least` bounds only a given argument; `fallback` is returned as it is. Text that is no
    // number reads as 0, so "abc" with a `least` of 1 gives 1.
    return index < argc ? std::max(least, std::atol(argv[index])) : fallback;
}

void load_records(const std::string& file_name, const FileLayout& layout, long count,
                  const std::function<std::string(long)>& make, OpenMode mode)
{
    KeyedFile f(folders::data_file(file_name), layout);
    if (const FileStatus s = f.open(mode); !s.ok())
        fail("open", file_name, s);
    TransactionScope scope(f);
    for (long i = 0; i < count; ++i)
        if (const FileStatus s = f.write(make(i)); !s.ok())
            fail("write", file_name, s);
    if (const FileStatus s = scope.commit(); !s.ok())
        fail("commit", file_name, s);
    f.close();
}

void load_company(const Company& company, const std::function<void(Funcion&)>& adjust)
{
    load_records(Funcion::file_name(), Funcion::file_layout(), company.employees(), [&](long i) {
        // The loop counts from 0 but employee codes start at 1; payslips below are numbered from
        // 0.
        Funcion e = company.employee(i + 1);
        if (adjust)
            adjust(e);
        return e.bytes();
    });
    load_records(Recibos::file_name(), Recibos::file_layout(), company.payslips(),
                 [&](long j) { return company.payslip(j).bytes(); });
}

double ms_of(const std::function<void()>& action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

Figures figures(std::vector<double> times)
{
    if (times.empty())
        return {};
    std::sort(times.begin(), times.end());
    // With an even count this is the upper of the two middle times: 1, 2, 3, 4 gives 3.
    return {times.front(), times[times.size() / 2]};
}

}  // namespace zelta::bench
