// 020300-PayslipPurge ("Eliminação de Recibos"): every payslip of one date, of every type, for
// one employee or for all, deleted after a question, with the counters of payslips read and
// deleted.
//
// Words:
//   "ABRAR"     PARAMET read (probe) and closed; FUNCION input, RECIBOS input-output; the dates
//   "LERFUN"    the name of the employee in L-DAYS-CODE
//   "ZERA"      the result button: the form ready again, the dates read afresh
//   "ELIMINAR"  PURGE-PAYSLIPS in one transaction scope: every deletion lands, or none does; a
//               payslip held elsewhere is waited for outside the scope (run_in_scope)
// The payslips of the date are reached by the alternate key (date, code, type), or by the
// primary key (code, date) for one employee: never by reading the whole file.
#include "purge_controls.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/llink.h"
#include "zelta/payslip_dates.h"
#include "zelta/picture.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form.h"
#include "zelta/ui/lookup_call.h"
#include "zelta/ui/module.h"
#include "zelta/ui/text.h"

#include <QElapsedTimer>
#include <QPushButton>

#include <vector>

namespace {

using namespace zelta;
using namespace zelta::ui;
using namespace zelta::payslips;

QString utf8(const char* s) { return QString::fromUtf8(s); }

class PayslipPurgeForm : public Form {
public:
    explicit PayslipPurgeForm(QWidget* parent)
        : Form(parent),
          funcion_(folders::data_file(Funcion::file_name()), Funcion::file_layout()),
          recibos_(folders::data_file(Recibos::file_name()), Recibos::file_layout())
    {
        setObjectName(QStringLiteral("020300-PayslipPurge"));
        setWindowTitle(utf8("Eliminação de Recibos"));
        c_ = build_purge_controls(this);
        on(c_.cmcommand1, &QPushButton::clicked, [this] { run("ELIMINAR"); });
        on(c_.cmcommand2, &QPushButton::clicked, [this] { CloseForm(); });
        on_lost_focus(c_.ed_codifun, [this] {
            LLink::instance().set_days_code(c_.ed_codifun->GetNumeric() % 1000000);
            run("LERFUN");
        });
        on(c_.bt_codaut1, &QPushButton::clicked, [this] {
            if (const std::int64_t code = lookup_call(Lookup::Employees, this)) {
                c_.ed_codifun->SetNumeric(code);
                run("LERFUN");
            }
        });
        on(c_.bt_dsp, &QPushButton::clicked, [this] { run("ZERA"); });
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

    // 020300-PROC-ELIMINACAO
    void procedure() override
    {
        if (operation_is("ABRAR"))
            abrar();
        else if (operation_is("LERFUN"))
            lerfun();
        else if (operation_is("ZERA"))
            zera();
        else if (operation_is("ELIMINAR"))
            eliminar();
        end_operation();
    }

private:
    void abrar()
    {
        ParametRec settings;
        if (!read_settings(*this, settings) || !open_checked(*this, funcion_, "FUNCION", OpenMode::Input) ||
            !open_checked(*this, recibos_, "RECIBOS", OpenMode::InputOutput))
            return;
        fill_date_combo();
    }

    // FILL-DATE-COMBO: every date of every type, newest first, the newest chosen.
    void fill_date_combo()
    {
        c_.cb_datarec->ListClear();
        dates_.clear();
        PayslipDateOptions options;
        options.on_locked = [this] { return hold_on(); };
        const FileStatus s = payslip_dates(recibos_, dates_, options);
        recibos_.unlock();
        if (!s.ok() && s != "99") {
            dates_.clear();
            ShowMessageBox(damaged_file_message("RECIBOS", s), 16);
        }
        for (std::int64_t d : dates_)
            c_.cb_datarec->ListAddItem(QString::fromStdString(edit("99/99/9999", Recibos::screen_date(d))));
        if (!dates_.empty())
            c_.cb_datarec->SetListIndex(1);
    }

    // One pause of WAIT-FOR-RECORD with Frm_Bloq up; false after Esc.
    bool hold_on()
    {
        bool first = true;
        return wait_for_record(c_.frm_bloq, [&first] {
                   const bool was = first;
                   first = false;
                   return was ? FileStatus("99") : FileStatus("00");
               }) != "99";
    }

    void lerfun()
    {
        const std::int64_t code = LLink::instance().days_code();
        if (code == 0) {
            c_.ds_fun->SetText(QString());
            return;
        }
        Funcion e;
        e.set_codifun(code);
        std::string rec = e.bytes();
        const FileStatus s = funcion_.read(rec, 0, Lock::Yes);
        funcion_.unlock();
        if (s.ok() && !Funcion(rec).is_reservation())
            c_.ds_fun->set_record_text(Funcion(rec).nomefun());
        else if (s == "23" || s.ok())
            ShowMessageBox(message_text(utf8("Funcionário inexistente !!!")), 64);
        else if (s == "99")
            ShowMessageBox(message_text(QStringLiteral("Registro sendo Acessado !!!")), 64);
        else
            ShowMessageBox(damaged_file_message("FUNCION", s), 16);
    }

    std::int64_t chosen_date() const
    {
        const int i = c_.cb_datarec->ListIndex();
        return i >= 1 && i <= static_cast<int>(dates_.size()) ? dates_[i - 1] : 0;
    }

    void count(MaskedEdit* counter, QElapsedTimer& painted)
    {
        counter->SetNumeric(counter->GetNumeric() + 1);
        // Painting each of thousands of counts would cost more than the purge itself.
        if (painted.elapsed() >= 40) {
            Refresh(counter);
            painted.restart();
        }
    }

    void show_counts(std::int64_t read, std::int64_t deleted)
    {
        c_.ed_lido->SetNumeric(read);
        c_.ed_dele->SetNumeric(deleted);
        Refresh(c_.ed_lido);
        Refresh(c_.ed_dele);
    }

    // PURGE-PAYSLIPS
    void eliminar()
    {
        if (chosen_date() == 0) {
            ShowMessageBox(message_text(utf8("Não existem recibos a serem eliminados !!!")), 64);
            CloseForm();
            return;
        }
        if (ShowMessageBox(message_text(QStringLiteral("Deseja realmente eliminar registros ?")), 292) == 7)
            return;
        const std::int64_t date = chosen_date();
        const std::int64_t code = c_.ed_codifun->GetNumeric() % 1000000;

        // One employee: that employee's payslips of the date lie together on the primary key;
        // all employees: the date's payslips lie together on the alternate key.
        Recibos first;
        first.set_key(code, date, 0);
        const int key = code != 0 ? 0 : 1;
        const std::size_t prefix = code != 0 ? 14 : 8;
        const std::string wanted = first.bytes().substr(code != 0 ? 0 : Recibos::kAltKeyOffset, prefix);

        long deleted = 0;
        QString failure;
        const RunOutcome run = run_in_scope(*this, c_.frm_bloq, recibos_, "RECIBOS", [&](RunScope& scope) {
            deleted = 0;
            FileStatus s = recibos_.start(first.bytes(), key, Relation::GreaterOrEqual, prefix);
            if (s == "23")
                return FileStatus();  // nothing at or after the date: read, deleted 0
            if (!s.ok()) {
                failure = damaged_file_message("RECIBOS", s);
                return s;
            }
            show_counts(0, 0);
            // A round rolled back deleted nothing: while the purge waits, nothing is counted.
            scope.on_undone([this] { show_counts(0, 0); });
            QElapsedTimer painted;
            painted.start();
            std::string rec;
            for (;;) {
                s = scope.read_next(rec);
                if (s == "10" || s == "99")
                    return s == "10" ? FileStatus() : s;
                if (s.ok() && rec.size() != Recibos::kLength)
                    s = "30";
                if (!s.ok()) {
                    failure = damaged_file_message("RECIBOS", s);
                    return s;
                }
                if (rec.substr(key == 0 ? 0 : Recibos::kAltKeyOffset, prefix) != wanted)
                    return FileStatus();  // past the date (or the employee's date)
                count(c_.ed_lido, painted);
                s = recibos_.remove(rec);
                if (!s.ok()) {
                    failure = file_action_message("RECIBOS", FileAction::Delete, s);
                    return s;
                }
                ++deleted;
                count(c_.ed_dele, painted);
            }
        });
        recibos_.unlock();  // what the run still holds: a payslip past the date, one left as it was
        if (run.end != RunEnd::Committed) {  // nothing of the run landed
            c_.ed_dele->SetNumeric(0);
            if (run.end == RunEnd::CommitFailed)
                failure = file_action_message("RECIBOS", FileAction::Delete, run.status);
            if (!failure.isEmpty())
                ShowMessageBox(failure, 16);
            return;
        }
        Refresh(c_.ed_lido);
        Refresh(c_.ed_dele);
        c_.frm_dados->setEnabled(false);
        c_.bt_dsp->setVisible(true);
        c_.bt_dsp->raise();
        c_.bt_dsp->setText(deleted > 0 ? utf8("Eliminação já efetuada. Clique aqui para continuar !!!")
                                       : utf8("Recibos inexistentes. Clique aqui para continuar !!!"));
    }

    // RESET-PURGE-FORM
    void zera()
    {
        c_.frm_dados->setEnabled(true);
        c_.bt_dsp->setText(QString());
        c_.bt_dsp->setVisible(false);
        fill_date_combo();
        c_.cb_datarec->setFocus();
        c_.ed_lido->SetText(QString());
        c_.ed_dele->SetText(QString());
        c_.ed_codifun->SetText(QString());
        c_.ds_fun->SetText(QString());
    }

    KeyedFile funcion_;
    KeyedFile recibos_;
    PurgeControls c_;
    std::vector<std::int64_t> dates_;  // YYYYMMDD, in the combo's order
};

}  // namespace

ZELTA_MODULE_FORMS(ZELTA_FORM("020300-PayslipPurge", PayslipPurgeForm))
