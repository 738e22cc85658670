// 010800-HireConfirm ("Efetiva Funcionário"): an employee moved from its provisional code to the
// permanent one, with all of its payslips and its photo.
//
// Words:
//   "ABRAR"    PARAMET probed and closed; FUNCION and RECIBOS open for update
//   "LERFUN"   the name of the employee in L-DAYS-CODE
//   "EFETIVA"  CHECK-PERMANENT-CODE, then REKEY-EMPLOYEE
//
// The steps, the marks, what a stop at each step leaves and what completes it are drawn in
// zelta/hire_confirmation.h, with the rule every reader and posting follows meanwhile. Here: the
// run holds the provisional employee's lock from its start to its end (taken before any scope),
// waits for held records only outside its scopes (run_in_scope), and undoes only a copy and marks
// it wrote itself, and only while no change of it went to RECIBOS.
//
// The order it takes records in, so that no other run waits for it while it waits for that run:
// in FUNCION by code, as every walk of the employees goes. With the permanent code above the
// provisional one the employee comes first, and the copy is read with its lock in the scopes
// that change it. With the permanent code below, a walk reaches the copy first and keeps it while
// it waits for the employee: so the run takes the copy (when there is one) before the employee,
// and holds the copy from the moment it has it (or wrote it) to its end, so that it never waits
// for the copy while it holds the employee (but for a record another station wrote under the code
// since the run began, and holds). In RECIBOS it takes only the employee's payslips, in their key
// order: the record after the employee's last payslip is another employee's, looked at without
// its lock (by its key alone when another station holds it), never locked nor waited for.
#include "panel/batch_panel.h"

#include "zelta/batch_rules.h"
#include "zelta/hire_confirmation.h"
#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/llink.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form.h"
#include "zelta/ui/form_builder.h"
#include "zelta/ui/lookup_call.h"
#include "zelta/ui/module.h"
#include "zelta/ui/text.h"

#include <QBoxLayout>
#include <QPushButton>

#include <filesystem>
#include <system_error>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace zelta;
using namespace zelta::ui;
using namespace zelta::batch;

QString utf8(const char* s) { return QString::fromUtf8(s); }

const char* const kWorking = "Aguarde, efetivando funcionário ...";

struct HireConfirmControls {
    QPushButton* cmcommand5 = nullptr;  // "Sair"
    QPushButton* cmcommand4 = nullptr;  // "Confirmar"
    Frame* frm_dsp = nullptr;
    Frame* frm_bloq = nullptr;
    MaskedEdit* ds_fun = nullptr;
    QPushButton* bt_codaut1 = nullptr;
    MaskedEdit* ds_codipro = nullptr;
    MaskedEdit* ed_codiefe = nullptr;
};

HireConfirmControls build_controls(QWidget* form)
{
    HireConfirmControls c;
    build_warning(form,
                  utf8("A execução dessa rotina irá converter o código provisório do funcionário para o efetivo. É "
                       "aconselhável que já tenho sido feita a Cópia de Segurança."),
                  10, 10, 420);
    Frame* emp = make_frame(form, "Frm_Codigo6", utf8(" Funcionário"), Qt::Horizontal);
    emp->setGeometry(10, 66, 420, 50);
    c.bt_codaut1 = make_button(emp, "Bt_Codaut1", utf8("Pesquisar Funcionário"), "pesquisar");
    frame_layout(emp)->addWidget(c.bt_codaut1);
    c.ds_fun = make_display(emp, "Ds_FUN", QStringLiteral("X(45)"));
    frame_layout(emp)->addWidget(c.ds_fun, 1);
    Frame* prov = make_frame(form, "Frm_Codigo7", utf8(" Código Provisório"), Qt::Horizontal);
    prov->setGeometry(10, 122, 205, 50);
    c.ds_codipro = make_display(prov, "Ds_CODIPRO", QStringLiteral("ZZZ.ZZ9"));
    frame_layout(prov)->addWidget(c.ds_codipro);
    Frame* perm = make_frame(form, "Frm_Codigo8", utf8(" Código Efetivo"), Qt::Horizontal);
    perm->setGeometry(225, 122, 205, 50);
    c.ed_codiefe = make_edit(perm, "Ed_CODIEFE", QStringLiteral("ZZZ.ZZ9"));
    frame_layout(perm)->addWidget(c.ed_codiefe);
    c.frm_dsp = make_frame(form, "Frm_Dsp", QString());
    c.frm_dsp->setGeometry(10, 178, 420, 26);
    c.frm_bloq = make_waiting_frame(form, "Frm_Bloq", utf8("Registro sendo acessado, Aguardando liberação !!!"));
    c.frm_bloq->setGeometry(10, 172, 420, 40);
    c.cmcommand4 = make_button(form, "CmCommand4", QStringLiteral("Confirmar"), "salvar");
    c.cmcommand4->setGeometry(440, 70, 110, 30);
    c.cmcommand5 = make_button(form, "CmCommand5", QStringLiteral("Sair"), "sair");
    c.cmcommand5->setGeometry(440, 106, 110, 30);
    QWidget::setTabOrder(c.bt_codaut1, c.ed_codiefe);
    QWidget::setTabOrder(c.ed_codiefe, c.cmcommand4);
    QWidget::setTabOrder(c.cmcommand4, c.cmcommand5);
    tighten_frames(form);
    form->setFixedSize(560, 218);
    return c;
}

class HireConfirmForm : public Form {
public:
    explicit HireConfirmForm(QWidget* parent)
        : Form(parent),
          funcion_(folders::data_file(Funcion::file_name()), Funcion::file_layout()),
          recibos_(folders::data_file(Recibos::file_name()), Recibos::file_layout())
    {
        setObjectName(QStringLiteral("010800-HireConfirm"));
        setWindowTitle(utf8("Efetiva Funcionário"));
        c_ = build_controls(this);
        on(c_.bt_codaut1, &QPushButton::clicked, [this] {
            if (const std::int64_t code = lookup_call(Lookup::Employees, this)) {
                c_.ds_codipro->SetNumeric(code);
                run("LERFUN");
            }
        });
        on(c_.cmcommand4, &QPushButton::clicked, [this] { run("EFETIVA"); });
        on(c_.cmcommand5, &QPushButton::clicked, [this] { CloseForm(); });
        buttons_take_enter({c_.cmcommand4, c_.cmcommand5});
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

    // A box of the run says it has stopped, or stops it until OK: the progress caption does not
    // stand behind it.
    void before_message_box() override { show_progress(c_.frm_dsp, QString()); }

    // 010800-PROC-EFETIVA
    void procedure() override
    {
        if (operation_is("ABRAR"))
            abrar();
        else if (operation_is("LERFUN"))
            lerfun();
        else if (operation_is("EFETIVA"))
            efetiva();
        end_operation();
    }

private:
    void abrar()
    {
        ParametRec settings;
        if (!open_settings_and_employees(*this, funcion_, settings) ||
            !open_checked(*this, recibos_, "RECIBOS", OpenMode::InputOutput))
            return;
    }

    // Reads the employee `code` with its lock, unlocked again unless `keep_lock`.
    FileStatus read_employee(std::int64_t code, Funcion& e, bool keep_lock = false)
    {
        Funcion key;
        key.set_codifun(code);
        std::string rec = key.bytes();
        const FileStatus s = funcion_.read(rec, 0, Lock::Yes);
        if (!keep_lock)
            funcion_.unlock();
        if (s.ok())
            e = Funcion(std::move(rec));
        return s;
    }

    // LERFUN: the name; false when it could not be shown.
    bool lerfun()
    {
        picked_name_.clear();
        const std::int64_t code = LLink::instance().days_code();
        if (code == 0) {
            c_.ds_fun->SetText(QString());
            return false;
        }
        Funcion e;
        const FileStatus s = read_employee(code, e);
        if (s.ok() && !e.is_reservation()) {
            picked_name_ = e.nomefun();
            c_.ds_fun->set_record_text(e.nomefun());
            return true;
        }
        if (s.ok() || s == "23")
            ShowMessageBox(message_text(utf8("Funcionário inexistente !!!")), 64);
        else if (s == "99")
            ShowMessageBox(message_text(QStringLiteral("Registro sendo Acessado !!!")), 64);
        else
            ShowMessageBox(damaged_file_message("FUNCION", s), 16);
        return false;
    }

    void refuse(const char* words) { ShowMessageBox(message_text(utf8(words)), 48); }
    void refuse(const std::string& words) { ShowMessageBox(message_text(QString::fromStdString(words)), 48); }

    // The move into `permanent` stands half done: the next confirmation completes it.
    void refuse_half_done(std::int64_t permanent) { refuse(unfinished_confirmation_message(permanent)); }

    void efetiva()
    {
        const std::int64_t provisional = c_.ds_codipro->GetNumeric() % 1000000;
        const std::int64_t permanent = c_.ed_codiefe->GetNumeric() % 1000000;
        // CHECK-PERMANENT-CODE
        if (c_.ds_fun->text().trimmed().isEmpty() || provisional == 0)
            return refuse("Funcionário inválido !!!");
        if (permanent == 0)
            return refuse("Código efetivo inválido !!!");
        if (permanent == provisional)
            return refuse("Código efetivo já existente !!!");
        // A read of the check: false when it ends the check (told), else "00" or "23" in `s`.
        auto check_read = [this](std::int64_t code, Funcion& e, FileStatus& s) {
            s = read_employee(code, e);
            if (s == "99")
                refuse("Registro sendo Acessado !!!");
            else if (!s.ok() && s != "23")
                ShowMessageBox(damaged_file_message("FUNCION", s), 16);
            return s.ok() || s == "23";
        };
        Funcion taken;
        FileStatus test;
        if (!check_read(permanent, taken, test))
            return;
        // A copy naming the provisional code is no employee yet (a run under way at another
        // station, or a stopped one): the run goes on from it. Anything else under the code is
        // judged against the provisional record.
        if (test.ok() && permanent_code_taken(provisional, nullptr, &taken)) {
            Funcion employee;
            FileStatus here;
            if (!check_read(provisional, employee, here))
                return;
            if (permanent_code_taken(provisional, here.ok() ? &employee : nullptr, &taken))
                return refuse("Código efetivo já existente !!!");
        }

        // REKEY-EMPLOYEE
        show_progress(c_.frm_dsp, utf8(kWorking));
        rekey(provisional, permanent);
        funcion_.unlock();
        recibos_.unlock();
        show_progress(c_.frm_dsp, QString());
    }

    // The whole run holds the provisional employee's lock, taken here before any scope: a second
    // confirmation of the employee waits for it, and then finds the marks or the move done.
    void rekey(std::int64_t provisional, std::int64_t permanent)
    {
        if (permanent < provisional) {
            // The copy a stopped run left below the employee, taken first (none: nothing held).
            Funcion copy;
            const FileStatus c = wait_for_record(c_.frm_bloq, [&] { return read_employee(permanent, copy, true); });
            if (c == "99")
                return;  // given up at the wait
            if (!c.ok() && c != "23") {
                ShowMessageBox(damaged_file_message("FUNCION", c), 16);
                return;
            }
        }
        Funcion employee;
        FileStatus s = wait_for_record(c_.frm_bloq, [&] { return read_employee(provisional, employee, true); });
        if (s == "99")
            return;  // given up at the wait
        if (!s.ok() && s != "23") {
            ShowMessageBox(damaged_file_message("FUNCION", s), 16);
            return;
        }
        if (s == "23") {
            // Gone since the check: moved by another station meanwhile, or deleted.
            Funcion now;
            const FileStatus n = read_employee(permanent, now);
            const bool there = n.ok();
            if (!there && n != "23" && n != "99") {
                ShowMessageBox(damaged_file_message("FUNCION", n), 16);
                return;
            }
            if (confirmation_start(nullptr, there ? &now : nullptr, permanent, picked_name_) ==
                ConfirmationStart::AlreadyDone)
                return refuse(already_confirmed_message(permanent));
            return refuse("Funcionário inexistente !!!");
        }
        c_.ds_fun->set_record_text(employee.nomefun());

        bool fresh = false;
        if (!mark_both(provisional, permanent, fresh))
            return;
        bool sent = false;
        if (!move_payslips(provisional, permanent, sent)) {
            // A run undoes only its own copy and marks, and only while no change of it went to
            // RECIBOS: a failed or doubtful move (a commit whose answer was lost may have landed)
            // leaves the marks for the next confirmation.
            if (!fresh || sent || !unmark_both(provisional, permanent))
                refuse_half_done(permanent);
            return;
        }
        rename_photo(provisional, permanent);
        // Payslips filed under the provisional code after the move (a station on an older
        // build) move too; never is the employee deleted past one.
        for (int again = 0; again < 2; ++again) {
            const FileStatus left = has_payslips(provisional);
            if (left == "23")
                break;
            if (!left.ok()) {
                ShowMessageBox(damaged_file_message("RECIBOS", left), 16);
                return refuse_half_done(permanent);
            }
            if (again == 1 || !move_payslips(provisional, permanent, sent))
                return refuse_half_done(permanent);
        }
        if (!complete_move(provisional, permanent))
            return refuse_half_done(permanent);
        ShowMessageBox(message_text(QStringLiteral("Processo efetuado !!!")), 64);
    }

    // A run's scope ended without landing: what to say, when anything.
    void say_failure(const RunOutcome& run, std::string_view file_name, const FileStatus& failed)
    {
        if (run.end == RunEnd::CommitFailed)
            ShowMessageBox(write_error_message(file_name, run.status), 16);
        else if (run.end == RunEnd::Failed && !failed.ok())
            ShowMessageBox(write_error_message(file_name, failed), 16);
    }

    // In one scope: the copy under the permanent code, nameless and marked as no employee yet,
    // and the provisional record marked as moving into it (no payslip is posted for it meanwhile).
    // `fresh`: this run wrote the copy and the mark. A stopped run's marks are taken up again.
    bool mark_both(std::int64_t provisional, std::int64_t permanent, bool& fresh)
    {
        std::string refusal;
        FileStatus failed;
        const RunOutcome run = run_in_scope(*this, c_.frm_bloq, funcion_, "FUNCION", [&](RunScope& scope) {
            refusal.clear();
            failed = FileStatus();
            Funcion employee;
            employee.set_codifun(provisional);
            FileStatus s = scope.read(employee.bytes());
            if (!s.ok() && s != "23")
                return s;
            const bool here = s.ok();
            Funcion copy;
            copy.set_codifun(permanent);
            s = scope.read(copy.bytes());
            if (!s.ok() && s != "23")
                return s;
            const bool taken = s.ok();
            const ConfirmationStart start = confirmation_start(here ? &employee : nullptr, taken ? &copy : nullptr,
                                                               permanent, picked_name_);
            switch (start) {
            case ConfirmationStart::Fresh:
            case ConfirmationStart::TakeUp:
                break;
            case ConfirmationStart::OtherCode:
                refusal = unfinished_confirmation_message(employee.confirming_into());
                return FileStatus("23");
            case ConfirmationStart::CodeTaken:
                refusal = "Código efetivo já existente !!!";
                return FileStatus("22");
            case ConfirmationStart::AlreadyDone:
                refusal = already_confirmed_message(permanent);
                return FileStatus("23");
            case ConfirmationStart::Missing:
                refusal = "Funcionário inexistente !!!";
                return FileStatus("23");
            }
            fresh = start == ConfirmationStart::Fresh;
            const Funcion moved = confirmation_copy(employee, permanent);
            s = taken ? funcion_.rewrite(moved.bytes()) : funcion_.write(moved.bytes());
            if (s == "22") {
                refusal = "Código efetivo já existente !!!";
                return s;
            }
            if (s.ok()) {
                employee.set_confirming_into(permanent);
                s = funcion_.rewrite(employee.bytes());
            }
            if (s.ok())  // the rewrite gave the lock back: the run keeps holding the employee
                s = scope.read(employee.bytes());
            if (s.ok() && permanent < provisional)  // and the copy below it, to its end
                s = scope.read(copy.bytes());
            if (!s.ok())
                failed = s;
            return s;
        });
        if (run.end == RunEnd::Committed)
            return true;
        if (!refusal.empty())
            refuse(refusal);
        else
            say_failure(run, "FUNCION", failed);
        return false;
    }

    // The provisional record and its copy, each with its lock through the run, still marked as
    // naming each other: "23" when they no longer do.
    static FileStatus read_marked(RunScope& scope, std::int64_t provisional, std::int64_t permanent, Funcion& employee,
                                  Funcion& copy)
    {
        employee.set_codifun(provisional);
        copy.set_codifun(permanent);
        FileStatus s = scope.read(employee.bytes());
        if (s.ok())
            s = scope.read(copy.bytes());
        if (!s.ok())
            return s;
        if (employee.confirming_into() != permanent || copy.confirming_from() != provisional)
            return FileStatus("23");
        return s;
    }

    // A run given up before any change of it went to RECIBOS: its copy goes and the provisional
    // record is unmarked, in one scope. False when they stay (the caller says the move is half done).
    bool unmark_both(std::int64_t provisional, std::int64_t permanent)
    {
        const RunOutcome run = run_in_scope(*this, c_.frm_bloq, funcion_, "FUNCION", [&](RunScope& scope) {
            Funcion employee;
            Funcion copy;
            FileStatus s = read_marked(scope, provisional, permanent, employee, copy);
            if (!s.ok())
                return s;
            employee.clear_confirming();
            s = funcion_.remove(copy.bytes());
            if (s.ok())
                s = funcion_.rewrite(employee.bytes());
            return s;
        });
        return run.end == RunEnd::Committed;
    }

    // The payslips moved: in one scope the employee, as its provisional record holds it now
    // (what another station changed meanwhile kept), takes the permanent code unmarked, and the
    // provisional record goes.
    bool complete_move(std::int64_t provisional, std::int64_t permanent)
    {
        FileStatus failed;
        FileAction action = FileAction::Write;
        const RunOutcome run = run_in_scope(*this, c_.frm_bloq, funcion_, "FUNCION", [&](RunScope& scope) {
            failed = FileStatus();
            Funcion employee;
            Funcion copy;
            FileStatus s = read_marked(scope, provisional, permanent, employee, copy);
            if (!s.ok())
                return s;
            action = FileAction::Write;
            s = funcion_.rewrite(confirmed_employee(employee, permanent).bytes());
            if (s.ok()) {
                action = FileAction::Delete;
                s = funcion_.remove(employee.bytes());
            }
            if (!s.ok())
                failed = s;
            return s;
        });
        if (run.end == RunEnd::Failed && !failed.ok())
            ShowMessageBox(action == FileAction::Write ? write_error_message("FUNCION", failed)
                                                       : file_action_message("FUNCION", FileAction::Delete, failed),
                           16);
        else if (run.end == RunEnd::CommitFailed)
            ShowMessageBox(write_error_message("FUNCION", run.status), 16);
        return run.end == RunEnd::Committed;
    }

    // Whether any payslip is still filed under `provisional` ("00"; "23" none), asked of the
    // keys alone: the answer is the same whoever holds what.
    FileStatus has_payslips(std::int64_t provisional)
    {
        Recibos first;
        first.set_key(provisional, 0, 0);
        return recibos_.start(first.bytes(), 0, Relation::Equal, Recibos::kRecCodifun.length);
    }

    // The employee's payslip after the key `after` (its first when `after` is empty), looked at
    // before anything is locked: "00" with it in `rec` (read without lock), "23" when the employee
    // has no payslip there, "99" when the one there is held elsewhere, else the failure. The
    // record after the employee's last payslip is another employee's: when another station holds
    // it the look cannot read it, and the keys tell whose it is. Each look positions afresh from
    // `after`, so what other stations add or delete meanwhile, and the run's own reads by key,
    // never lead it astray. `after` is held by this run.
    FileStatus look_at_next_payslip(std::int64_t provisional, const std::string& after, std::string& rec)
    {
        Recibos from;
        from.set_key(provisional, 0, 0);
        if (!after.empty())
            from.bytes().replace(0, Recibos::kKeyLength, after);
        FileStatus s = recibos_.start(from.bytes(), 0, after.empty() ? Relation::GreaterOrEqual : Relation::Greater);
        if (s.ok())
            s = recibos_.read_next(rec);
        if (s == "23" || s == "10")
            return FileStatus("23");
        if (s.ok()) {
            if (rec.size() != Recibos::kLength)
                return FileStatus("30");
            return Recibos(rec).rec_codifun() == provisional ? s : FileStatus("23");
        }
        if (!(s == "99"))
            return s;
        // Held elsewhere: the employee's when the employee has a payslip past `after`.
        if (after.empty()) {
            const FileStatus any = has_payslips(provisional);
            return any.ok() ? s : any;
        }
        s = recibos_.start(from.bytes(), 0, Relation::LessOrEqual, Recibos::kRecCodifun.length);
        std::string last;
        if (s.ok())
            s = recibos_.read_previous(last);
        if (s.ok())  // the employee's last payslip, or `after` itself when that is the last
            return last.size() == Recibos::kLength && Recibos(last).rec_codifun() == provisional &&
                           Recibos(last).key() > after
                       ? FileStatus("99")
                       : FileStatus("23");
        if (s == "23" || s == "10")
            return FileStatus("23");
        return s;  // "99": held elsewhere, and not `after`: past it, the employee's
    }

    // Every payslip of `provisional` written under `permanent` and then deleted, all in one scope.
    // Each is locked before the first change of the round is sent: a held one is waited for
    // outside the scope, with nothing sent. `sent`: a change went to RECIBOS (what became of it
    // is known only when the run committed).
    bool move_payslips(std::int64_t provisional, std::int64_t permanent, bool& sent)
    {
        FileStatus failed;
        FileAction action = FileAction::Write;
        const RunOutcome run = run_in_scope(*this, c_.frm_bloq, recibos_, "RECIBOS", [&](RunScope& scope) {
            failed = FileStatus();
            std::vector<Recibos> held;
            std::string after;  // the key of the last payslip taken
            std::string rec;
            action = FileAction::Read;
            for (;;) {
                FileStatus s = look_at_next_payslip(provisional, after, rec);
                if (s == "23")
                    break;  // no payslip of the employee past `after`
                if (s == "99") {
                    // The employee's own, held elsewhere: waited for outside the scope, looked at
                    // the same way.
                    return scope.wait_for([this, provisional, after](std::string& found) {
                        FileStatus w = look_at_next_payslip(provisional, after, found);
                        if (w.ok())
                            w = recibos_.read(found, 0, Lock::Yes);
                        return w;
                    });
                }
                if (s.ok())
                    s = scope.read(rec);  // with its lock; "99": waited for outside the scope
                if (s == "23")
                    continue;  // deleted between the look and the lock
                if (s == "99")
                    return s;
                if (!s.ok())
                    return failed = s;
                if (rec.size() != Recibos::kLength)
                    return failed = FileStatus("30");
                held.emplace_back(rec);
                after = held.back().key();
            }
            for (const Recibos& old : held) {
                Recibos moved = old;
                moved.set_rec_codifun(permanent);
                moved.set_rec_codifun_alt(permanent);
                sent = true;
                action = FileAction::Write;
                FileStatus s = recibos_.write(moved.bytes());
                if (s.ok()) {
                    action = FileAction::Delete;
                    s = recibos_.remove(old.bytes());
                }
                if (!s.ok())
                    return failed = s;
            }
            return FileStatus("00");
        });
        recibos_.unlock();  // a payslip waited for that was gone by the next round
        if (run.end == RunEnd::Committed)
            return true;
        if (run.end == RunEnd::CommitFailed)
            ShowMessageBox(write_error_message("RECIBOS", run.status), 16);
        else if (run.end == RunEnd::Failed && !failed.ok())
            ShowMessageBox(action == FileAction::Write ? write_error_message("RECIBOS", failed)
                                                       : file_action_message("RECIBOS", action, failed),
                           16);
        return false;
    }

    // The badge run finds a photo by the employee's code: it follows the employee.
    void rename_photo(std::int64_t provisional, std::int64_t permanent)
    {
        const auto name = [](std::int64_t code) { return QStringLiteral("%1.bmp").arg(code, 6, 10, QLatin1Char('0')).toStdString(); };
        const std::filesystem::path from = folders::photo_folder() / name(provisional);
        const std::filesystem::path to = folders::photo_folder() / name(permanent);
        std::error_code ec;
        if (!std::filesystem::exists(from, ec) || std::filesystem::exists(to, ec))
            return;
        std::filesystem::rename(from, to, ec);
        if (ec) {
            ShowMessageBox(message_text(QStringLiteral("Erro ao renomear a foto %1 !!!").arg(QString::fromStdString(name(provisional)))), 16);
            show_progress(c_.frm_dsp, utf8(kWorking));  // the run goes on
        }
    }

    KeyedFile funcion_;
    KeyedFile recibos_;
    HireConfirmControls c_;
    std::string picked_name_;  // NOMEFUN of the employee picked, as read
};

}  // namespace

ZELTA_MODULE_FORMS(ZELTA_FORM("010800-HireConfirm", HireConfirmForm))
