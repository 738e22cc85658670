// The batch runs on a large company: a raise over every employee, the purge of one date's
// payslips for all employees, and the hire confirmation of an employee with 1,000 payslips, each
// against its limit (2 s, 2 s, 1 s). Then the runs that meet a record another station holds, on
// a company of 20,000 employees of their own: the raise, the removal of a pay code that one
// employee holds (the run passes every other employee without a change) and the purge of a
// date's 20,000 payslips, each with the last record of its walk held until the run waits for
// it. Each of these is timed and the most record locks held on its file while it runs are told
// (sampled by a thread of their own, and at the wait): what a run holds while it waits must not
// grow with the company. They have no limit.
//
//   batch_bench [employees=10000] [payslips=1000000]   both, on the local files
//   batch_bench --held                                 the held runs alone: on the server named
//                                                      by ZELTA_DATABASE when set, in a schema
//                                                      of their own, else on the local files
//
// Runs offscreen on a private data root; prints one line per run and ends with status 1 when a
// run is over its limit or did not report success.
#include "boxes.h"
#include "data_root.h"
#include "forms.h"
#include "hands.h"
#include "module_bench.h"
#include "server_home.h"
#include "station.h"

#include "zelta/batch_rules.h"
#include "zelta/llink.h"
#include "zelta/picture.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/module_loader.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace zelta;
using zelta::testing::control;

namespace {

constexpr std::int64_t kHired = 999000;  // the provisional code of the employee with 1,000 payslips

bool report(const char* run, double ms, double limit_ms, bool done, const QString& said)
{
    std::printf("%-44s %9.1f ms  limit %5.0f ms  %3.0f%%  %s\n", run, ms, limit_ms, 100.0 * ms / limit_ms,
                qPrintable(said.trimmed()));
    return done && ms <= limit_ms;
}

// Room for the raise in every employee's amounts.
void room_for_the_raise(Funcion& e)
{
    e.set_valosal(std::min<Centavos>(e.valosal(), 5000000));
    e.set_valogrt(std::min<Centavos>(e.valogrt(), 5000000));
}

QDialog* raise_form()
{
    QDialog* f = zelta::testing::open_form("010700-SalaryRaise.DLL", "010700-SalaryRaise");
    control<ui::MaskedEdit>(f, "Ed_REAJ")->SetNumeric(500);
    control<QCheckBox>(f, "Chk_SAL")->setChecked(true);
    control<QCheckBox>(f, "Chk_GRT")->setChecked(true);
    return f;
}

// The purge form with the oldest date chosen, which holds every employee's payslip.
QDialog* purge_form()
{
    QDialog* f = zelta::testing::open_form("020300-PayslipPurge.DLL", "020300-PayslipPurge");
    auto* dates = control<ui::ComboBox>(f, "Cb_DATAREC");
    dates->SetListIndex(dates->findText(QString::fromStdString(edit("99/99/9999", Recibos::screen_date(bench::Company::date(0))))) + 1);
    return f;
}

bool timed_runs(long employees, long payslips)
{
    zelta::testing::DataRoot root;
    zelta::testing::write_settings(ParametRec());
    const bench::Company company(employees, payslips);
    std::printf("batch runs, %ld employees, %ld payslips: loading ...\n", employees, payslips);
    std::fflush(stdout);
    bench::load_company(company, room_for_the_raise);
    Funcion hired = company.employee(1);
    hired.set_codifun(kHired);
    hired.set_codifun_alt(kHired);
    bench::load_records(Funcion::file_name(), Funcion::file_layout(), 1, [&](long) { return hired.bytes(); },
                        OpenMode::InputOutput);
    bench::load_records(
        Recibos::file_name(), Recibos::file_layout(), 1000,
        [&](long i) {
            Recibos r = company.payslip(0);
            r.set_key(kHired, 19000101 + i / 6 * 10000, i % 6 + 1);  // one date a year, six types
            return r.bytes();
        },
        OpenMode::InputOutput);

    bool ok = true;
    zelta::testing::Boxes boxes;  // the question answered Yes, every notice OK
    {
        std::unique_ptr<QDialog> f(raise_form());
        boxes.shown.clear();
        const double ms = bench::ms_of([&] { control<QPushButton>(f.get(), "Bt_Salvar")->click(); });
        ok &= report("raise over every employee", ms, 2000, boxes.last_text() == QString::fromUtf8("Reajustes já efetuados !!!"),
                     boxes.last_text());
    }
    {
        std::unique_ptr<QDialog> f(purge_form());
        boxes.shown.clear();
        const double ms = bench::ms_of([&] { control<QPushButton>(f.get(), "CmCommand1")->click(); });
        const std::int64_t deleted = control<ui::MaskedEdit>(f.get(), "Ed_DELE")->GetNumeric();
        ok &= report(qPrintable(QStringLiteral("purge of one date (%1 payslips)").arg(deleted)), ms, 2000,
                     deleted == employees, control<QPushButton>(f.get(), "Bt_Dsp")->text());
    }
    {
        std::unique_ptr<QDialog> f(zelta::testing::open_form("010800-HireConfirm.DLL", "010800-HireConfirm"));
        ui::set_module_opener([](std::string_view, std::string_view, QWidget*) {
            LLink::instance().set_days_code(kHired);
            return ui::OpenResult::Opened;
        });
        control<QPushButton>(f.get(), "Bt_Codaut1")->click();
        ui::set_module_opener(nullptr);
        control<ui::MaskedEdit>(f.get(), "Ed_CODIEFE")->SetNumeric(kHired + 1);
        boxes.shown.clear();
        const double ms = bench::ms_of([&] { control<QPushButton>(f.get(), "CmCommand4")->click(); });
        ok &= report("hire confirmation with 1,000 payslips", ms, 1000,
                     boxes.last_text() == QStringLiteral("Processo efetuado !!!"), boxes.last_text());
    }
    return ok;
}

// The company of the held runs, whatever the sizes of the timed ones: their figures compare
// from run to run, and with the ones before them.
constexpr long kHeldCompany = 20000;
constexpr int kRemovedCode = 40;  // in no employee's salary group but the first one's

// The most record locks the stations hold on a data file while a run goes: counted by a thread
// of its own from the start to stop(), and by sample() where the caller wants a count (at a
// wait).
class LockWatch {
public:
    explicit LockWatch(std::filesystem::path file) : file_(std::move(file)), thread_([this] { watch(); }) {}
    ~LockWatch() { stop(); }
    LockWatch(const LockWatch&) = delete;
    LockWatch& operator=(const LockWatch&) = delete;
    void stop()
    {
        {
            std::lock_guard<std::mutex> l(m_);
            stopping_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    long sample()
    {
        const long n = zelta::testing::record_locks_held(file_);
        std::lock_guard<std::mutex> l(m_);
        most_ = std::max(most_, n);
        uncounted_ |= n < 0;
        ++samples_;
        return n;
    }
    // -1 when a count could not be taken.
    long most() const { return uncounted_ ? -1 : most_; }
    long samples() const { return samples_; }

private:
    // A count costs more the more locks there are (the kernel's list of them, or the server's):
    // the pauses between counts grow with it, so that the watch never takes more than a fifth of
    // what it watches.
    void watch()
    {
        std::unique_lock<std::mutex> l(m_);
        while (!stopping_) {
            l.unlock();
            const auto start = std::chrono::steady_clock::now();
            sample();
            const auto took = std::chrono::steady_clock::now() - start;
            l.lock();
            cv_.wait_for(l, std::max<std::chrono::steady_clock::duration>(std::chrono::milliseconds(10), 4 * took),
                         [this] { return stopping_; });
        }
    }
    std::filesystem::path file_;
    std::mutex m_;
    std::condition_variable cv_;
    bool stopping_ = false, uncounted_ = false;
    long most_ = 0, samples_ = 0;
    std::thread thread_;  // last: it starts once the rest is made
};

// One run started by `start`, with the record `held_key` of `file_name` held by another station
// until the run's waiting frame `frame` shows; `outcome` tells what the run said and whether it
// ended as it should. False when it did not, or never waited.
bool held_run(const char* name, QWidget* frame, const std::string& file_name, const std::string& held_key,
              const std::function<void()>& start, const std::function<QString(bool& done)>& outcome)
{
    zelta::testing::Holder holder(file_name, held_key);
    if (!holder.held()) {
        std::printf("%-52s the record could not be held\n", name);
        return false;
    }
    long at_wait = -1;
    double ms = 0;
    bool waited = false;
    LockWatch locks(zelta::testing::data_path(file_name));
    {
        // Not a test's minute: a round on a server may take longer on a busy machine. A wait that
        // never comes ends with the holder, which lets go after two minutes without a word.
        zelta::testing::When wait([frame] { return frame->isVisible(); },
                                  [&] {
                                      at_wait = locks.sample();
                                      holder.release();
                                  },
                                  10 * 60 * 1000);
        ms = bench::ms_of(start);
        waited = wait.seen();
    }
    locks.stop();
    bool done = false;
    const QString said = outcome(done);
    std::printf("%-52s %9.1f ms  most locks held %6ld (at the wait %ld, %ld counts)  %s\n", name, ms, locks.most(),
                at_wait, locks.samples(), qPrintable(said.trimmed()));
    if (!waited)
        std::printf("    the run did not wait for the held record\n");
    return done && waited;
}

// The key bytes of a record of `layout`, for another station to name it.
std::string primary_key(const FileLayout& layout, const std::string& record)
{
    return record.substr(layout.keys[0].offset, layout.keys[0].length);
}

// The held runs' files on the server named by ZELTA_DATABASE, in a schema of their own made
// for the run ("zelta_bench_<pid>_batch", refused when one of that name exists) and dropped
// after it. The other stations, child processes, find them there too.
class ServerFiles {
public:
    explicit ServerFiles(const std::string& server) : schema_("zelta_bench_" + std::to_string(::getpid()) + "_batch")
    {
        ::setenv("ZELTA_DATABASE", server.c_str(), 1);
        ::setenv("ZELTA_DATABASE_SCHEMA", schema_.c_str(), 1);
        claimed_ = schemas_named() == "0";
        if (!claimed_)
            std::fprintf(stderr, "batch_bench: the server has a schema %s already, or cannot be reached\n", schema_.c_str());
    }
    ~ServerFiles()
    {
        if (claimed_) {
            zelta::testing::server_value("SET client_min_messages = warning; DROP SCHEMA IF EXISTS \"" + schema_ +
                                         "\" CASCADE");
            if (schemas_named() != "0")
                std::fprintf(stderr, "batch_bench: schema %s left on the server\n", schema_.c_str());
        }
    }
    ServerFiles(const ServerFiles&) = delete;
    ServerFiles& operator=(const ServerFiles&) = delete;
    bool ok() const { return claimed_; }

private:
    std::string schemas_named() const
    {
        return zelta::testing::server_value("SELECT count(*) FROM pg_namespace WHERE nspname = '" + schema_ + "'");
    }
    std::string schema_;
    bool claimed_ = false;
};

bool held_runs(const std::string& server)
{
    zelta::testing::DataRoot root;  // with its own settings of the server put aside
    std::unique_ptr<ServerFiles> on_server;
    if (!server.empty()) {
        on_server = std::make_unique<ServerFiles>(server);
        if (!on_server->ok())
            return false;
    }
    zelta::testing::write_settings(ParametRec());
    EventosRec table;
    table.set_desceve(kRemovedCode, "GRATIFICACAO");
    zelta::testing::write_pay_codes(table);
    const bench::Company company(kHeldCompany, kHeldCompany);  // one date of every employee
    std::printf("\nbatch runs with the last record held by another station, %ld employees, on %s: loading ...\n",
                kHeldCompany, server.empty() ? "the local files" : "the server");
    std::fflush(stdout);
    bench::load_company(company, [](Funcion& e) {
        room_for_the_raise(e);
        if (e.codifun() == 1)
            insert_pay_code(e, Funcion::kEveSal, kRemovedCode, 0, 0);
    });
    const std::string last_employee = primary_key(Funcion::file_layout(), company.employee(kHeldCompany).bytes());

    bool ok = true;
    zelta::testing::Boxes boxes;  // the question answered Yes, every notice OK
    {
        std::unique_ptr<QDialog> f(raise_form());
        ok &= held_run(
            "raise over every employee", control<QWidget>(f.get(), "Frm_LIB"), Funcion::file_name(), last_employee,
            [&] { control<QPushButton>(f.get(), "Bt_Salvar")->click(); },
            [&](bool& done) {
                done = boxes.last_text() == QString::fromUtf8("Reajustes já efetuados !!!");
                return boxes.last_text();
            });
    }
    {
        std::unique_ptr<QDialog> f(zelta::testing::open_form("010600-AutoPayCodes.DLL", "010600-AutoPayCodes"));
        control<ui::MaskedEdit>(f.get(), "Ed_CODIEVE")->SetNumeric(kRemovedCode);
        control<ui::ComboBox>(f.get(), "Cb_TIPOREC")->SetListIndex(2);  // "Salário"
        control<QRadioButton>(f.get(), "Rbt_ELI")->setChecked(true);
        boxes.shown.clear();
        ok &= held_run(
            "removal of a pay code one employee holds", control<QWidget>(f.get(), "Frm_LIB"), Funcion::file_name(),
            last_employee, [&] { control<QPushButton>(f.get(), "Bt_Salvar")->click(); },
            [&](bool& done) {
                done = boxes.texts() == QStringList{QString::fromUtf8("Processo já efetuados !!!")};
                return boxes.last_text();
            });
    }
    {
        std::unique_ptr<QDialog> f(purge_form());
        ok &= held_run(
            "purge of one date", control<QWidget>(f.get(), "Frm_Bloq"), Recibos::file_name(),
            company.payslip_key(kHeldCompany - 1),  // the last of the date on REC-ALT-KEY
            [&] { control<QPushButton>(f.get(), "CmCommand1")->click(); },
            [&](bool& done) {
                const std::int64_t deleted = control<ui::MaskedEdit>(f.get(), "Ed_DELE")->GetNumeric();
                done = deleted == kHeldCompany;
                return QStringLiteral("%1 payslips deleted").arg(deleted);
            });
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::offscreen_by_default();
    const bool held_alone = argc > 1 && std::strcmp(argv[1], "--held") == 0;
    // The timed runs and the local files never see a server setting; --held takes it.
    const char* server = std::getenv("ZELTA_DATABASE");
    const std::string held_server = held_alone && server != nullptr ? server : "";
    QApplication app(argc, argv);
    bool ok = true;
    if (!held_alone)
        ok = timed_runs(bench::argument(argc, argv, 1, 10000), bench::argument(argc, argv, 2, 1000000));
    ok &= held_runs(held_server);
    return ok ? 0 : 1;
}
