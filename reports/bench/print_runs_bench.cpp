// The print runs of a whole company, each in a process of its own so that its peak memory is its
// own: the badge run of 200 and of 4,000 employees with photos (010900-Badges, code 0 on: every
// employee), and the payslip print run of 1,000 and of 20,000 employees (020200-PayslipPrint, one
// date's salaries), all to the PDF folder through the forms the operator uses. Goals: the peak
// of 4,000 badges within 150 MB of the peak of 200, the payslip run's peak at 20,000 within
// 100 MB of its peak at 1,000, and the seconds a page the same at both sizes (within half again,
// the machine being shared).
//
//   print_runs_bench                       all four runs, a line each; status 1 when a goal is missed
//   print_runs_bench badges|payslips N     one run in this process (what the runs above start)
//
// Photos: one camera-like JPEG (1600 x 1200) under every employee's name (hard links), decoded
// for each badge as in use.
#include "boxes.h"
#include "data_root.h"
#include "forms.h"
#include "module_bench.h"

#include "zelta/folders.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelta;
namespace fs = std::filesystem;

namespace {

constexpr double kBadgesOverMb = 150;
constexpr double kPayslipsOverMb = 100;
constexpr double kPageTimeRatio = 1.5;

void choose_type(QDialog* form, int type)
{
    auto* combo = form->findChild<ui::ComboBox*>(QStringLiteral("Cb_TIPOREC"));
    combo->SetListIndex(type);
    emit combo->activated(type - 1);
}

int pdf_count(const QString& folder) { return QDir(folder).entryList({QStringLiteral("*.pdf")}).size(); }

// One run in this process, on the data root the parent made: prints "<seconds> <pages>".
int run_here(int argc, char** argv, const std::string& what, long employees)
{
    QApplication app(argc, argv);
    const QString pdf = QString::fromStdString((folders::data_root() / "pdf").string());
    QDir().mkpath(pdf);
    qputenv("ZELTA_PRINT_TO_PDF", pdf.toUtf8());
    zelta::testing::Boxes boxes;
    std::unique_ptr<QDialog> form;
    QPushButton* go = nullptr;
    if (what == "badges") {
        form.reset(zelta::testing::open_form("010900-Badges.DLL", "010900-Badges"));
        if (!form)
            return 3;
        form->findChild<QRadioButton*>(QStringLiteral("Rbt_HOR"))->setChecked(true);
        go = form->findChild<QPushButton*>(QStringLiteral("Bt_impressora"));
    } else {
        form.reset(zelta::testing::open_form("020200-PayslipPrint.DLL", "020200-PayslipPrint"));
        if (!form)
            return 3;
        choose_type(form.get(), 2);
        go = form->findChild<QPushButton*>(QStringLiteral("CmCommand5"));
    }
    const double seconds = bench::ms_of([&] { go->click(); }) / 1000;
    // The badge run ends with its "done" message; the payslip run says nothing when all went.
    const QStringList told = boxes.texts();
    const bool done = pdf_count(pdf) == 1 &&
                      (what == "badges" ? told == QStringList{QString::fromUtf8("Crachás já emitidos !!!")} : told.isEmpty());
    if (!done) {
        std::fprintf(stderr, "%s %ld: the run told: %s\n", what.c_str(), employees, qPrintable(told.join(" | ")));
        return 3;
    }
    const long pages = what == "badges" ? (employees + 2) / 3 : employees;
    std::printf("%.3f %ld\n", seconds, pages);
    return 0;
}

// The data of a run: the company's employees (and for the badges their photos), and the
// payslips of two dates for the payslip run.
void load(const std::string& what, long employees)
{
    fs::remove_all(folders::data_folder());
    fs::remove_all(folders::photo_folder());
    fs::remove_all(folders::data_root() / "pdf");
    folders::make_folder(folders::data_folder());
    ParametRec settings;
    settings.set_nomecra("METALURGICA ZELTA LTDA");
    for (int r = 1; r <= 3; ++r)
        settings.set_tab_departa(r, "DEPARTAMENTO " + std::to_string(r));
    zelta::testing::write_settings(settings);
    zelta::testing::write_pay_codes(EventosRec());
    const bench::Company company(employees, what == "badges" ? employees : 2 * employees);
    bench::load_company(company);
    if (what != "badges")
        return;
    fs::create_directories(folders::photo_folder());
    QImage photo(1600, 1200, QImage::Format_RGB32);
    photo.fill(QColor(90, 140, 200));
    {
        QPainter p(&photo);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 40; ++i)
            p.fillRect(QRectF(i * 40, (i * 97) % 1100, 120, 100), QColor((i * 37) % 256, (i * 71) % 256, (i * 13) % 256));
        p.setBrush(QColor(230, 190, 160));
        p.drawEllipse(QPointF(800, 560), 330, 420);
    }
    const fs::path first = folders::photo_folder() / folders::photo_name(1);
    photo.save(QString::fromStdString(first.string()), "JPG", 90);
    for (long code = 2; code <= employees; ++code)
        fs::create_hard_link(first, folders::photo_folder() / folders::photo_name(code));
}

struct Figures {
    bool ok = false;
    double peak_mb = 0, seconds = 0;
    long pages = 0;
};

// Loads the data here, then runs the print in a child and reads its peak (ru_maxrss).
Figures measure(const char* self, const std::string& what, long employees)
{
    Figures f;
    load(what, employees);
    int out[2];
    if (::pipe(out) != 0)
        return f;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        const std::string n = std::to_string(employees);
        ::execl(self, self, what.c_str(), n.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return f;
    f.ok = std::sscanf(text.c_str(), "%lf %ld", &f.seconds, &f.pages) == 2;
    f.peak_mb = usage.ru_maxrss / 1024.0;
    return f;
}

bool pair(const char* self, const char* title, const std::string& what, long small, long big, double over_mb)
{
    const Figures a = measure(self, what, small);
    const Figures b = measure(self, what, big);
    if (!a.ok || !b.ok) {
        std::printf("%-22s could not run\n", title);
        return false;
    }
    for (const auto& [n, f] : {std::pair{small, a}, std::pair{big, b}})
        std::printf("%-22s %6ld employees: %6ld pages  peak %7.1f MB  %7.2f s  %6.2f ms a page\n", title, n, f.pages,
                    f.peak_mb, f.seconds, f.seconds * 1000 / static_cast<double>(f.pages));
    const double over = b.peak_mb - a.peak_mb;
    const double ratio = (b.seconds / static_cast<double>(b.pages)) / (a.seconds / static_cast<double>(a.pages));
    const bool met = over <= over_mb && ratio <= kPageTimeRatio;
    std::printf("%-22s peak at %ld over the peak at %ld: %.1f MB (goal %.0f MB); a page at %ld takes %.2fx a page at %ld%s\n",
                title, big, small, over, over_mb, big, ratio, small, met ? "" : "  MISSED");
    std::fflush(stdout);
    return met;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::offscreen_by_default();
    if (argc == 3)
        return run_here(argc, argv, argv[1], bench::argument(argc, argv, 2, 200));
    zelta::testing::DataRoot root;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::printf("print runs, each in a process of its own (peak: its largest resident memory)\n");
    std::fflush(stdout);
    bool met = pair(self.c_str(), "badge run", "badges", 200, 4000, kBadgesOverMb);
    met = pair(self.c_str(), "payslip print run", "payslips", 1000, 20000, kPayslipsOverMb) && met;
    return met ? 0 : 1;
}
