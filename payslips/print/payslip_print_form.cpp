// 020200-PayslipPrint ("Emissão de Recibos"): the payslips of one date and one type, for the
// employees of a code range, department, bank and group, each printed on its own page of the
// overlay FRECIBO, in code or name order. This file holds the form's steps; the controls are
// built in payslip_print_controls.cpp, the print record is zelta/print/payslip_print.h.
//
// One state: the choices filled by the opening. Words:
//   "ABRAR"    PARAMET and EVENTOS read into memory, FUNCION and RECIBOS opened for input, the
//              type, bank and department lists filled, the first type with payslips chosen
//   "DATAREC"  Cb_TIPOREC chosen: the dates of that type, newest first, the newest selected
//   "IMPRIME"  the run: the payslips selected and ordered (their records in a private file, their
//              order in memory), then printed
// The selection is held by the run itself, never in a work file another run could share; the
// print job is opened only once there is a payslip to print. A payslip whose employee cannot be
// read is never printed with another's data: it is left out and the count is told at the end.
#include "payslip_print_controls.h"

#include "zelta/employee_selection.h"
#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/payslip_dates.h"
#include "zelta/posted_payslips.h"
#include "zelta/print/payslip_print.h"
#include "zelta/print/print_job.h"
#include "zelta/print/print_setup.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form.h"
#include "zelta/ui/module.h"
#include "zelta/ui/text.h"

#include <QCheckBox>
#include <QPushButton>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <new>
#include <optional>
#include <sys/types.h>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace zelta;
using namespace zelta::ui;

QString utf8(const char* s) { return QString::fromUtf8(s); }

// The run's selection: each payslip with its own employee, as it is printed, in a file of the
// station's work folder that no name reaches (nothing outlives the run, a kill included, and no
// other run sees it); memory holds only each one's order and place, so a whole company's run
// holds what it prints a page at a time.
class Selection {
public:
    Selection() = default;
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    ~Selection()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    bool open(std::string& error)
    {
        if (!folders::ensure_work_folder(&error))
            return false;
        std::filesystem::path named;
        fd_ = folders::open_unnamed_file(folders::work_folder(), named, &error);
        if (!named.empty())
            ::unlink(named.c_str());
        return fd_ >= 0;
    }

    // Keeps the payslip and its employee; false with `error` when the file refuses them.
    bool add(const Recibos& payslip, const Funcion& employee, off_t& at, std::string& error)
    {
        const std::string bytes = payslip.bytes() + employee.bytes();
        if (!folders::write_whole_at(fd_, bytes, end_)) {
            error = std::strerror(errno);
            return false;
        }
        at = end_;
        end_ += static_cast<off_t>(bytes.size());
        return true;
    }

    bool read(off_t at, std::optional<Recibos>& payslip, std::optional<Funcion>& employee, std::string& error)
    {
        std::string bytes(Recibos::kLength + Funcion::kLength, '\0');
        if (!folders::read_whole_at(fd_, bytes, at)) {
            error = std::strerror(errno);
            return false;
        }
        payslip.emplace(bytes.substr(0, Recibos::kLength));
        employee.emplace(bytes.substr(Recibos::kLength));
        return true;
    }

private:
    int fd_ = -1;
    off_t end_ = 0;
};

using RunOrder = std::map<std::pair<std::string, std::int64_t>, off_t>;  // (order name, code) -> place

class PayslipPrintForm : public Form {
public:
    explicit PayslipPrintForm(QWidget* parent)
        : Form(parent),
          funcion_(folders::data_file(Funcion::file_name()), Funcion::file_layout()),
          recibos_(folders::data_file(Recibos::file_name()), Recibos::file_layout())
    {
        setObjectName(QStringLiteral("020200-PayslipPrint"));
        setWindowTitle(utf8("Emissão de Recibos"));
        c_ = payslips::build_payslip_print_controls(this);
        wire();
    }

protected:
    void opened() override
    {
        set_focus_flag('E');
        run("ABRAR");
    }

    void closed() override
    {
        funcion_.close();
        recibos_.close();
    }

    void procedure() override
    {
        if (operation_is("ABRAR"))
            abrar();
        else if (operation_is("DATAREC"))
            fill_dates();
        else if (operation_is("IMPRIME"))
            imprime();
        end_operation();
    }

private:
    void wire()
    {
        buttons_take_enter({c_.cm_imprimir});
        on(c_.cm_imprimir, &QPushButton::clicked, [this] { run("IMPRIME"); });
        on(c_.cm_sair, &QPushButton::clicked, [this] { CloseForm(); });
        on(c_.ed_funini, &QLineEdit::textChanged, [this] { c_.ed_funfin->SetNumeric(c_.ed_funini->GetNumeric()); });
        on(c_.cb_tiporec, &QComboBox::activated, [this] {
            type_ = c_.cb_tiporec->ListIndex();
            run("DATAREC");
        });
    }

    void set_status(const QString& caption)
    {
        c_.frm_dsp->setTitle(caption);
        Refresh(c_.frm_dsp);
    }

    // ---------------------------------------------------------------- ABRAR

    void abrar()
    {
        if (!read_settings(*this, settings_) || !open_checked(*this, funcion_, "FUNCION", OpenMode::Input) ||
            !open_checked(*this, recibos_, "RECIBOS", OpenMode::Input))
            return;
        const std::optional<FileStatus> read = read_pay_code_table(*this, codes_);
        if (!read || *read == "99")
            return;  // closing, or the operator gave up: the form stays without choices

        for (std::string_view name : Recibos::kTypeNames)
            c_.cb_tiporec->ListAddItem(from_record(std::string(name)));
        c_.cb_codibco->ListAddItem(QStringLiteral("TODOS"));
        c_.cb_departa->ListAddItem(QStringLiteral("TODOS"));
        for (int r = 1; r <= 20; ++r) {
            c_.cb_codibco->ListAddItem(from_record(settings_.tab_codibco(r)));
            c_.cb_departa->ListAddItem(from_record(settings_.tab_departa(r)));
        }
        c_.cb_codibco->SetListIndex(1);
        c_.cb_departa->SetListIndex(1);

        // Every type is tried, "Rescisão" too: a file of terminations alone is printed as well.
        for (int t = 1; t <= Recibos::kTypes; ++t) {
            c_.cb_tiporec->SetListIndex(t);
            type_ = t;
            if (!fill_dates())
                return;
            if (!dates_.empty())
                return;
        }
        ShowMessageBox(message_text(QStringLiteral("Recibos inexistentes !!!")), 48);
        CloseForm();
    }

    // ---------------------------------------------------------------- DATAREC

    // The dates of the chosen type, newest first; false when the payslip file failed (told).
    bool fill_dates()
    {
        c_.cb_datarec->ListClear();
        dates_.clear();
        PayslipDateOptions options;
        options.type = type_;
        options.on_locked = [this] {
            c_.frm_bloq->setVisible(true);
            Refresh(c_.frm_bloq);
            QThread::msleep(100);
            return true;
        };
        const FileStatus st = payslip_dates(recibos_, dates_, options);
        c_.frm_bloq->setVisible(false);
        if (!st.ok()) {
            dates_.clear();
            ShowMessageBox(damaged_file_message("RECIBOS", st), 16);
            return false;
        }
        for (std::int64_t d : dates_) {
            const std::int64_t dmy = ddmmyyyy_of(d);
            c_.cb_datarec->ListAddItem(QStringLiteral("%1/%2/%3")
                                           .arg(dmy / 1000000, 2, 10, QLatin1Char('0'))
                                           .arg(dmy / 10000 % 100, 2, 10, QLatin1Char('0'))
                                           .arg(dmy % 10000, 4, 10, QLatin1Char('0')));
        }
        if (!dates_.empty())
            c_.cb_datarec->SetListIndex(1);
        return true;
    }

    // ---------------------------------------------------------------- IMPRIME

    void imprime()
    {
        // Memory running short anywhere in the run ends it with its message, never the program.
        try {
            run_payslips();
        } catch (const std::bad_alloc&) {
            // A record it read with its lock is given back, as at the run's own ends.
            recibos_.unlock();
            funcion_.unlock();
            set_status(QString());
            ShowMessageBox(message_text(QString::fromStdString(
                               print::Status::fail(print::Code::OutOfMemory, "Emissão de Recibos").text())),
                           16);
        }
    }

    void run_payslips()
    {
        const std::int64_t first = c_.ed_funini->GetNumeric();
        const std::int64_t last = c_.ed_funfin->GetNumeric();
        if (first > last) {
            ShowMessageBox(message_text(utf8("Código inicial superior ao código final !!!")), 48);
            return;
        }
        const int date_item = c_.cb_datarec->ListIndex();
        if (type_ < 1 || date_item < 1 || date_item > static_cast<int>(dates_.size())) {
            ShowMessageBox(message_text(QStringLiteral("Registros inexistentes !!!")), 48);
            return;
        }
        const std::int64_t date = dates_[static_cast<std::size_t>(date_item - 1)];

        Selection kept;
        if (std::string error; !kept.open(error)) {
            ShowMessageBox(message_text(QString::fromStdString(print::Status::fail(print::Code::OutputFailed, error).text())), 16);
            return;
        }
        RunOrder run;
        int left_out = 0;
        const bool selected = select(date, first, last, kept, run, left_out);
        set_status(QString());
        if (!selected)
            return;
        if (run.empty()) {
            ShowMessageBox(message_text(QStringLiteral("Registros inexistentes !!!")), 48);
        } else if (!print_run(kept, run)) {
            return;
        }
        if (left_out > 0)
            ShowMessageBox(message_text(QStringLiteral("%1 recibo(s) sem funcionário no cadastro não impresso(s) !!!")
                                            .arg(left_out)),
                           48);
    }

    // SELECT-PAYSLIPS: the payslips of the date and type in the range, on RECIBOS' alternate
    // key, with their employees passing the filters. False when the run ends without printing
    // (a held record given up, a damaged file: told).
    bool select(std::int64_t date, std::int64_t first, std::int64_t last, Selection& kept, RunOrder& run,
                int& left_out)
    {
        EmployeeFilter filter;
        filter.departa_item = c_.cb_departa->ListIndex();
        filter.codibco_item = c_.cb_codibco->ListIndex();
        filter.group = c_.ed_nrgrupo->GetNumeric();
        const bool by_name = c_.chk_alfa->isChecked();

        Recibos key;
        key.set_rec_datarec(date);
        key.set_rec_codifun_alt(first);
        key.set_tiporec(type_);
        FileStatus st = recibos_.start(key.bytes(), 1, Relation::GreaterOrEqual);
        if (st == "23")
            return true;
        if (!st.ok()) {
            ShowMessageBox(damaged_file_message("RECIBOS", st), 16);
            return false;
        }
        set_status(utf8("Aguarde, classificando..."));
        for (;;) {
            std::string bytes;
            st = read_posted(bytes, [&] { return read_with_retry(*this, [&] { return recibos_.read_next(bytes); }); });
            if (st == "10")
                return true;
            if (st == "99")
                return false;
            if (!st.ok()) {
                ShowMessageBox(damaged_file_message("RECIBOS", st), 16);
                return false;
            }
            recibos_.unlock();
            const Recibos payslip(bytes);
            if (payslip.rec_datarec() != date)
                return true;
            if (last != 0 && (payslip.rec_codifun() < first || payslip.rec_codifun() > last))
                continue;
            if (payslip.tiporec() != type_)
                continue;
            Funcion employee;
            const FileStatus es = read_payslip_employee(funcion_, payslip.rec_codifun(), employee,
                                                        [&](const auto& read) { return wait_for_record(c_.frm_bloq, read); });
            if (es == "99")
                return false;
            funcion_.unlock();
            if (!es.ok() || employee.is_reservation()) {
                ++left_out;
                continue;
            }
            if (judge_employee(employee, filter) != Verdict::Selected)
                continue;
            const auto [place, fresh] =
                run.try_emplace(std::make_pair(by_name ? employee.nomefun() : std::string(), employee.codifun()), 0);
            std::string error;
            if (fresh && !kept.add(payslip, employee, place->second, error)) {
                ShowMessageBox(message_text(QString::fromStdString(print::Status::fail(print::Code::OutputFailed, error).text())), 16);
                return false;
            }
        }
    }

    // PRINT-PAYSLIPS: one page each, in the run's order. Every failure is told and the job
    // discarded, never half sent.
    bool print_run(Selection& kept, const RunOrder& run)
    {
        set_status(utf8("Aguarde, imprimindo..."));
        print::Status s = print::print_setup_call("Emissão de Recibos", {}, this);
        print::PrintJob job;
        if (s.ok())
            s = job.open(print::kPayslipOverlay, print::JobOptions{{}, this});
        try {
            for (auto it = run.begin(); s.ok() && it != run.end(); ++it) {
                std::optional<Recibos> payslip;
                std::optional<Funcion> employee;
                if (std::string error; !kept.read(it->second, payslip, employee, error)) {
                    s = print::Status::fail(print::Code::OutputFailed, error);
                    break;
                }
                s = print::write_payslip(job, print::PayslipPrint{*payslip, *employee, settings_, codes_,
                                                                  std::string(Recibos::type_name(type_).substr(0, 16)),
                                                                  employee->nrgrupo()});
            }
        } catch (const std::bad_alloc&) {
            // Memory ran short outside the job (a page's payslip read back): the job is
            // discarded here, as at every other failure, and the run's memory stop tells it.
            job.discard();
            throw;
        }
        if (s.ok())
            s = job.close();
        else
            job.discard();
        set_status(QString());
        if (!s.ok() && s.code != print::Code::Cancelled) {
            ShowMessageBox(message_text(QString::fromStdString(s.text())), 16);
            return false;
        }
        return true;
    }

    payslips::PayslipPrintControls c_;
    KeyedFile funcion_;
    KeyedFile recibos_;
    ParametRec settings_;
    EventosRec codes_;
    int type_ = 0;                     // the chosen type, 1..6
    std::vector<std::int64_t> dates_;  // YYYYMMDD, the items of Cb_DATAREC
};

}  // namespace

ZELTA_MODULE_FORMS(ZELTA_FORM("020200-PayslipPrint", PayslipPrintForm))
