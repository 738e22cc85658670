// Benchmark: a 100-page pay-code style listing rendered to PDF (ZELTA_PRINT_TO_PDF), then 1,000
// payslips of 20 lines on the overlay FRECIBO, one a page (targets: under 5 ms a page, and the
// 1,000 payslips under 10 s). Prints the time per page and the peak memory of the process. Not
// part of the tests.
#include "test_support.h"
#include "zelta/folders.h"
#include "zelta/print/payslip_print.h"
#include "zelta/print/print_job.h"
#include "zelta/shared_records.h"
#include "zelta/print/print_settings.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <sys/resource.h>

using namespace zelta::print;
using namespace zelta::print::testing;

namespace {

// A print run of `count` payslips, one page each.
int payslip_run(int count)
{
    // write_print_settings works from the process-wide request, so the title must be in it before
    // the call; option fields left wholly blank get their defaults there.
    auto request = zelta::LFormularios::instance();
    request.clear();
    request.set_title("Emiss\xe3o de Recibos");
    if (Status s = write_print_settings(); !s.ok()) {
        std::fprintf(stderr, "%s\n", s.text().c_str());
        return 1;
    }
    zelta::ParametRec settings;
    settings.set_obscabe(1, "NORVEX COMERCIO LTDA");
    settings.set_obsroda(1, "Obrigado");
    zelta::EventosRec codes;
    zelta::Recibos payslip;
    for (int i = 1; i <= 20; ++i) {
        codes.set_desceve(i, "EVENTO DE TESTE");
        payslip.set_codieve(i, i);
        payslip.set_referen(i, 3000);
        // Every third line is a "D": 3, 6, 9, 12, 15 and 18, so six lines of that kind and
        // fourteen "V".
        payslip.set_vencdes(i, i % 3 ? "V" : "D");
        payslip.set_valoeve(i, 12345 * i);
    }
    zelta::Funcion employee;
    employee.set_nomefun("FUNCIONARIO DE TESTE");
    employee.set_datadmi(5032007);
    // The records are built before the clock starts; the time covers opening the job, writing the
    // payslips and closing.
    const auto start = std::chrono::steady_clock::now();
    PrintJob job;
    Status s = job.open(kPayslipOverlay);
    // The first failing status ends the loop and skips close(), so the unfinished job is discarded
    // by its destructor.
    for (int n = 1; n <= count && s.ok(); ++n) {
        employee.set_codifun(n);
        // PayslipPrint holds references to the four records, which must therefore outlive the
        // call; only the employee's number changes from page to page.
        s = write_payslip(job, PayslipPrint{payslip, employee, settings, codes, "SAL\xc1RIO", 1});
    }
    if (s.ok())
        s = job.close();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!s.ok()) {
        std::fprintf(stderr, "%s\n", s.text().c_str());
        return 1;
    }
    std::printf("payslip print run: %d payslips to PDF in %.1f ms (target under 10000 ms), %.2f ms a page "
                "(target under 5 ms)\n",
                count, ms, ms / count);
    // Only the time per page decides the result: for 1,000 payslips, under 5 ms each means under
    // 5,000 ms in all, well inside the 10,000 ms target.
    return ms / count < 5.0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform when QApplication is constructed, so this must come first; a platform
    // already set in the environment is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int pages = argc > 1 ? std::atoi(argv[1]) : 100;
    constexpr int kLinesPerPage = 50;

    // The output folder set from this root overrides the preview that the default settings would
    // open, and it stays in force for payslip_run.
    DataRoot root;
    ::setenv("ZELTA_PRINT_TO_PDF", (root.path() / "out").c_str(), 1);
    auto request = zelta::LFormularios::instance();
    request.clear();
    request.set_title("F010200-Listagem de Eventos");
    if (Status s = write_print_settings(); !s.ok()) {
        std::fprintf(stderr, "%s\n", s.text().c_str());
        return 1;
    }

    const auto start = std::chrono::steady_clock::now();
    PrintJob job;
    if (Status s = job.open("F010200 "); !s.ok()) {
        std::fprintf(stderr, "%s\n", s.text().c_str());
        return 1;
    }
    PayCodeLine line{1, "SAL\xc1RIO BASE", "Vencimento", "Sal\xe1rio", "Banco", " 1.234,56", "100,00 ", "+", "S"};
    for (int p = 1; p <= pages; ++p) {
        // The first heading needs no advance because the job is still empty; each later one starts
        // a new page.
        const Advance a = p == 1 ? Advance::Line : Advance::Page;
        job.write("CABEC   ", paycode_record("Vers\xe3o 10.6  ", "22/06/2010", "14.05", p, line), a);
        for (int l = 0; l < kLinesPerPage; ++l) {
            // Codes stay within 1 to 150: page 1 runs from 2 to 51, and on page 101 the last line
            // wraps round to 1.
            line.code = 1 + (l + p) % 150;
            job.write("DET01   ", paycode_record("Vers\xe3o 10.6  ", "22/06/2010", "14.05", p, line));
        }
    }
    const Status s = job.close();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!s.ok()) {
        std::fprintf(stderr, "%s\n", s.text().c_str());
        return 1;
    }
    // On Linux ru_maxrss is in KiB, hence the division by 1024; it is read before the payslip run,
    // so that run's memory is not in the figure.
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    std::printf("pages: %d (%d lines each)\n", pages, kLinesPerPage);
    std::printf("total: %.1f ms, per page: %.2f ms (target under 5 ms)\n", ms, ms / pages);
    std::printf("peak memory: %.1f MiB\n", ru.ru_maxrss / 1024.0);
    std::printf("pdf: %d pages read back\n", pdf_pages(job.output_file()));
    const int payslips = payslip_run(1000);
    // The exit code is 0 only when the listing and the payslip run both meet their targets.
    return ms / pages < 5.0 ? payslips : 1;
}
