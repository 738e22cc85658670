// The payslip print run on a large company: the date list of one type over the whole payslip
// file (limit 0.2 s) and a run of one date's payslips to PDF (limit 10 s, and 5 ms a page).
//
//   payslips_print_bench [employees=1000] [payslips=1000000]
//
// Runs offscreen on a private data root; prints one line per action and ends with status 1 when
// one is over its limit.
#include "boxes.h"
#include "data_root.h"
#include "forms.h"
#include "module_bench.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/payslip_dates.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPushButton>

#include <cstdio>
#include <memory>
#include <vector>

using namespace zelta;

int main(int argc, char** argv)
{
    bench::offscreen_by_default();
    QApplication app(argc, argv);
    const long employees = bench::argument(argc, argv, 1, 1000);
    const long payslips = bench::argument(argc, argv, 2, 1000000, employees);
    zelta::testing::DataRoot root;
    const bench::Company company(employees, payslips);
    std::printf("payslip print, %ld employees, %ld payslips: loading ...\n", employees, payslips);
    zelta::testing::write_settings(ParametRec());
    zelta::testing::write_pay_codes(EventosRec());
    bench::load_company(company);

    int rc = 0;
    // The date list of type 2 over the whole file.
    KeyedFile recibos(folders::data_file(Recibos::file_name()), Recibos::file_layout());
    recibos.open(OpenMode::Input);
    std::vector<std::int64_t> dates;
    PayslipDateOptions options;
    options.type = 2;
    bool listed = false;
    const double list_ms = bench::ms_of([&] { listed = payslip_dates(recibos, dates, options).ok() && !dates.empty(); });
    recibos.close();
    std::printf("%-28s %10.1f ms  limit 200 ms  (%zu dates)\n", "date list of one type", list_ms, dates.size());
    if (!listed || list_ms > 200.0)
        rc = 1;

    // One date's payslips to PDF through the form, the newest full date of type 2.
    const QString pdf = QString::fromStdString((root.path() / "pdf").string());
    QDir().mkpath(pdf);
    qputenv("ZELTA_PRINT_TO_PDF", pdf.toUtf8());
    zelta::testing::Boxes boxes;
    std::unique_ptr<QDialog> form(zelta::testing::open_form("020200-PayslipPrint.DLL", "020200-PayslipPrint"));
    if (!form)
        return 3;
    auto* type = form->findChild<ui::ComboBox*>(QStringLiteral("Cb_TIPOREC"));
    type->SetListIndex(2);
    emit type->activated(1);
    const double print_s =
        bench::ms_of([&] { form->findChild<QPushButton*>(QStringLiteral("CmCommand5"))->click(); }) / 1000;
    const bool printed = QDir(pdf).entryList({QStringLiteral("*.pdf")}).size() == 1 && boxes.shown.empty();
    std::printf("%-28s %10.2f s   limit 10 s    (%ld payslips)\n", "print run to PDF", print_s, employees);
    // One payslip a page.
    const double page_ms = print_s * 1000.0 / static_cast<double>(employees);
    std::printf("%-28s %10.2f ms  limit 5 ms\n", "  a page of it", page_ms);
    if (!printed || print_s > 10.0 || page_ms > 5.0)
        rc = 1;
    return rc;
}
