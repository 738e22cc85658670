// The employee lookup on a large register: how long "Confirmar" takes to list the employees
// for a fragment, from the click to the filled list, against the limit of 0.3 s.
//
//   lookups_bench [employees=10000] [rounds=7]
//
// Runs offscreen on a private data root; prints one line per fragment (rows listed, best and
// median time, share of the limit) and ends with status 1 when a median is over the limit.
#include "lookup_fixture.h"
#include "module_bench.h"

#include "zelta/ui/lookup_call.h"

#include <QApplication>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace lookups::testing;

int main(int argc, char** argv)
{
    zelta::bench::offscreen_by_default();
    QApplication app(argc, argv);
    const int employees = static_cast<int>(zelta::bench::argument(argc, argv, 1, 10000, 0));
    const int rounds = static_cast<int>(zelta::bench::argument(argc, argv, 2, 7));
    constexpr double kLimitMs = 300.0;

    DataRoot root;
    write_settings();
    std::vector<Employee> register_;
    register_.reserve(static_cast<std::size_t>(employees));
    const char* surnames[] = {"SILVA", "SOUZA", "Concei\xE7\xE3o", "OLIVEIRA", "PEREIRA", "Jos\xE9"};
    for (int i = 1; i <= employees; ++i)
        register_.push_back({i * 37 % 999999 + 1,
                             "FUNCIONARIO " + std::to_string(i) + " " + surnames[i % 6] + " DA COSTA", i % 9});
    std::sort(register_.begin(), register_.end(), [](const Employee& a, const Employee& b) { return a.code < b.code; });
    register_.erase(std::unique(register_.begin(), register_.end(),
                                [](const Employee& a, const Employee& b) { return a.code == b.code; }),
                    register_.end());
    write_employees(register_);

    struct Result {
        QString fragment;
        int rows = 0;
        double best = 0, median = 0;
    };
    std::vector<Result> results;
    when_open("99-Pes_Funcionarios", [&](zelta::ui::Form& f) {
        for (const QString& fragment : {QString(), QStringLiteral("SILVA"), QString::fromUtf8("CONCEIÇÃO"),
                                       QStringLiteral("12"), QStringLiteral("NINGUEM")}) {
            std::vector<double> ms;
            Result r{fragment};
            for (int i = 0; i < rounds; ++i) {
                auto* ed = control<zelta::ui::MaskedEdit>(f, "Ed_Trecho");
                click(ed);
                type_text(ed, fragment);
                ms.push_back(zelta::bench::ms_of([&] { click(control<QPushButton>(f, "Bt_Ok")); }));
                r.rows = control<zelta::ui::ListView>(f, "Lv_Consulta")->ListCount();
            }
            const zelta::bench::Figures figures = zelta::bench::figures(ms);
            r.best = figures.best;
            r.median = figures.median;
            results.push_back(r);
        }
        click(control<QPushButton>(f, "Bt_Sair"));
    });
    zelta::ui::lookup_call(zelta::ui::Lookup::Employees, nullptr);

    std::printf("employee lookup, %zu employees, %d rounds; limit %.0f ms\n", register_.size(), rounds, kLimitMs);
    std::printf("%-12s %7s %10s %10s %8s\n", "fragment", "rows", "best ms", "median ms", "limit");
    bool within = true;
    for (const Result& r : results) {
        std::printf("%-12s %7d %10.1f %10.1f %7.0f%%\n",
                    r.fragment.isEmpty() ? "(blank)" : r.fragment.toLocal8Bit().constData(), r.rows, r.best,
                    r.median, 100.0 * r.median / kLimitMs);
        within = within && r.median < kLimitMs;
    }
    return within && !results.empty() ? 0 : 1;
}
