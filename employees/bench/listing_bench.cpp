// The employee listing of a large register: from the press of "Imprimir" to the PDF on disk
// (selection over FUNCION, name order, the print job rendered), against the limits of 3 s and of
// 5 ms a page.
//
//   employees_listing_bench [employees=10000] [rounds=3]
//
// Runs offscreen on a private data root with ZELTA_PRINT_TO_PDF; prints the best and median
// time and ends with status 1 when the median is over the limit.
#include "data_root.h"
#include "listing_print.h"
#include "module_bench.h"

#include "zelta/employee_selection.h"
#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/print/print_setup.h"
#include "zelta/records.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace zelta;

namespace {

// The pages of the last PDF written into `folder` (each run adds one): its page objects counted.
int pdf_pages(const QByteArray& folder)
{
    const QFileInfoList pdfs = QDir(QString::fromUtf8(folder)).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    if (pdfs.isEmpty())
        return 0;
    QFile f(pdfs.last().filePath());
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return static_cast<int>(f.readAll().count("/Type /Page\n"));
}

}  // namespace

int main(int argc, char** argv)
{
    bench::offscreen_by_default();
    QApplication app(argc, argv);
    const int employees = static_cast<int>(bench::argument(argc, argv, 1, 10000));
    const int rounds = static_cast<int>(bench::argument(argc, argv, 2, 3));
    constexpr double kLimitS = 3.0;

    zelta::testing::DataRoot root;
    setenv("ZELTA_PRINT_TO_PDF", (root.path() / "pdf").c_str(), 1);

    ParametRec settings;
    settings.set_dtsis(15062010);
    const char* departments[] = {"VENDAS", "FINANCEIRO", "PRODU\xC7\xC3O", "LOG\xCDSTICA", "DIRETORIA"};
    for (int r = 1; r <= 5; ++r)
        settings.set_tab_departa(r, departments[r - 1]);
    const char* surnames[] = {"SILVA", "SOUZA", "CONCEI\xC7\xC3O", "OLIVEIRA", "PEREIRA", "JOS\xC9"};
    bench::load_records(Funcion::file_name(), Funcion::file_layout(), employees, [&](long i) {
        const int c = static_cast<int>(i + 1);
        Funcion e;
        e.set_codifun(c);
        e.set_codifun_alt(c);
        e.set_nomefun(std::string(surnames[c % 6]) + " FUNCIONARIO " + std::to_string(c * 7919 % employees));
        e.set_nocargo("ANALISTA");
        e.set_departa(c % 6);
        e.set_valosal(100000 + c);
        e.set_valogrt(c % 500);
        e.set_valocxa(c % 70);
        e.set_datadmi(1012009);
        return e.bytes();
    });
    if (!print::print_setup_call(std::string(employees::kListingTitle)).ok()) {
        std::fprintf(stderr, "the print settings could not be written\n");
        return 3;
    }

    std::vector<double> seconds;
    KeyedFile funcion(folders::data_file(Funcion::file_name()), Funcion::file_layout());
    if (!funcion.open(OpenMode::Input).ok())
        return 3;
    employees::EmployeeListing listing(settings, "ZELTA 10.06f ");
    for (int i = 0; i < rounds; ++i) {
        print::Status s;
        const double ms = bench::ms_of([&] {
            EmployeeSelection pass(funcion, EmployeeFilter{}, {});
            listing.start(employees::EmployeeListing::Order::Name);
            Funcion e;
            if (pass.start())
                while (pass.next(e))
                    listing.add(e);
            s = listing.print();
        });
        seconds.push_back(ms / 1000);
        if (!s.ok() || listing.size() != static_cast<std::size_t>(employees)) {
            std::fprintf(stderr, "listing failed: %s\n", s.detail.c_str());
            return 3;
        }
    }
    const bench::Figures f = bench::figures(seconds);
    const double page_ms = f.median * 1000.0 / pdf_pages(QByteArray::fromStdString((root.path() / "pdf").string()));
    constexpr double kPageLimitMs = 5.0;
    std::printf("employee listing, %d employees in name order to PDF, %d rounds; limit %.1f s\n", employees,
                rounds, kLimitS);
    std::printf("best %.3f s, median %.3f s (%.0f%% of the limit), %.2f ms a page (limit %.0f ms)\n", f.best,
                f.median, 100.0 * f.median / kLimitS, page_ms, kPageLimitMs);
    return f.median <= kLimitS && page_ms <= kPageLimitMs ? 0 : 1;
}
