// The payslip print run on a large company: the date list of one type over the whole payslip
// file (limit 0.2 s) and a run of one date's payslips to PDF (limit 10 s, and 5 ms a page).
//
//   payslips_print_bench [employees=1000] [payslips=1000000]
//
// Runs offscreen on a private data root; prints one line per action and ends with status 1 when
// one is over its limit.
#include "company.h"
#include "boxes.h"
#include "data_root.h"
#include "forms.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/payslip_dates.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace zelta;

namespace {

template <typename Make>
void load(const std::string& file_name, const FileLayout& layout, long count, Make make)
{
    KeyedFile f(folders::data_file(file_name), layout);
    if (!f.open(OpenMode::Output).ok())
        std::exit(3);
    TransactionScope scope(f);
    for (long i = 0; i < count; ++i)
        if (!f.write(make(i)).ok())
            std::exit(3);
    if (!scope.commit().ok())
        std::exit(3);
    f.close();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const long employees = argc > 1 ? std::max(1L, std::atol(argv[1])) : 1000;
    const long payslips = argc > 2 ? std::max(employees, std::atol(argv[2])) : 1000000;
    zelta::testing::DataRoot root;
    const bench::Company company(employees, payslips);
    std::printf("payslip print, %ld employees, %ld payslips: loading ...\n", employees, payslips);
    load(ParametRec::file_name(), ParametRec::file_layout(), 1, [](long) { return ParametRec().bytes(); });
    load(EventosRec::file_name(), EventosRec::file_layout(), 1, [](long) { return EventosRec().bytes(); });
    load(Funcion::file_name(), Funcion::file_layout(), employees, [&](long i) { return company.employee(i + 1).bytes(); });
    load(Recibos::file_name(), Recibos::file_layout(), payslips, [&](long j) { return company.payslip(j).bytes(); });

    int rc = 0;
    // The date list of type 2 over the whole file.
    KeyedFile recibos(folders::data_file(Recibos::file_name()), Recibos::file_layout());
    recibos.open(OpenMode::Input);
    std::vector<std::int64_t> dates;
    QElapsedTimer t;
    t.start();
    PayslipDateOptions options;
    options.type = 2;
    const bool listed = payslip_dates(recibos, dates, options).ok() && !dates.empty();
    const double list_ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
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
    t.restart();
    form->findChild<QPushButton*>(QStringLiteral("CmCommand5"))->click();
    const double print_s = static_cast<double>(t.nsecsElapsed()) / 1e9;
    const bool printed = QDir(pdf).entryList({QStringLiteral("*.pdf")}).size() == 1 && boxes.shown.empty();
    std::printf("%-28s %10.2f s   limit 10 s    (%ld payslips)\n", "print run to PDF", print_s, employees);
    // One payslip a page.
    const double page_ms = print_s * 1000.0 / static_cast<double>(employees);
    std::printf("%-28s %10.2f ms  limit 5 ms\n", "  a page of it", page_ms);
    if (!printed || print_s > 10.0 || page_ms > 5.0)
        rc = 1;
    return rc;
}
