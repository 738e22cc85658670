// 010800-HireConfirm ("Efetiva Funcionário"): an employee moved from its provisional code to the
// permanent one, with all of its payslips and its photo.
//
// Words:
//   "ABRAR"    PARAMET probed and closed; FUNCION and RECIBOS open for update
//   "LERFUN"   the name of the employee in L-DAYS-CODE
//   "EFETIVA"  CHECK-PERMANENT-CODE, then REKEY-EMPLOYEE
//
// No reader ever sees the employee under both codes, and a run stopped anywhere (a kill
// included) loses nothing. In one FUNCION scope the employee is copied under the permanent code,
// the copy marked as no employee yet (every reader passes it over as a reservation; a code taken
// meanwhile makes the write fail, with nothing changed), and the provisional record marked as
// moving into it: it stays the one employee every reader sees, but every posting for it is
// refused with "Efetivação ... não concluída ...". Then the payslips move in one RECIBOS scope
// (each written under the new code before its old one goes), the photo is renamed, and in one
// FUNCION scope the provisional record, as it stands then, takes the permanent code and goes.
// The next run for the employee finds the marks and completes the move.
#include "panel/batch_panel.h"

#include "zelta/batch_rules.h"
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

namespace {

using namespace zelta;
using namespace zelta::ui;
using namespace zelta::batch;

QString utf8(const char* s) { return QString::fromUtf8(s); }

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

// Two employee records that are the same employee under different codes.
bool same_employee(const Funcion& a, const Funcion& b)
{
    const std::string& x = a.bytes();
    const std::string& y = b.bytes();
    const std::size_t alt = Funcion::kCodifunAlt.offset;
    const std::size_t alt_end = alt + Funcion::kCodifunAlt.length;
    return x.compare(Funcion::kCodifun.length, alt - Funcion::kCodifun.length, y, Funcion::kCodifun.length,
                     alt - Funcion::kCodifun.length) == 0 &&
           x.compare(alt_end, std::string::npos, y, alt_end, std::string::npos) == 0;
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
        const std::int64_t code = LLink::instance().days_code();
        if (code == 0) {
            c_.ds_fun->SetText(QString());
            return false;
        }
        Funcion e;
        const FileStatus s = read_employee(code, e);
        if (s.ok() && !e.is_reservation()) {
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

    // The move into `permanent` stands half done: the next confirmation completes it.
    void refuse_half_done(std::int64_t permanent)
    {
        ShowMessageBox(message_text(QString::fromStdString(unfinished_confirmation_message(permanent))), 48);
    }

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
        Funcion taken;
        const FileStatus test = read_employee(permanent, taken);
        if (test == "99")
            return refuse("Registro sendo Acessado !!!");
        if (!test.ok() && test != "23") {
            ShowMessageBox(damaged_file_message("FUNCION", test), 16);
            return;
        }

        // REKEY-EMPLOYEE
        show_progress(c_.frm_dsp, utf8("Aguarde, efetivando funcionário ..."));
        rekey(provisional, permanent, test.ok());
        funcion_.unlock();
        recibos_.unlock();
        show_progress(c_.frm_dsp, QString());
    }

    // `taken`: a record stands under the permanent code.
    void rekey(std::int64_t provisional, std::int64_t permanent, bool taken)
    {
        bool fresh = false;
        if (!mark_both(provisional, permanent, taken, fresh))
            return;
        if (!move_payslips(provisional, permanent)) {
            // Nothing moved: a copy this run wrote goes again, so a run given up changes nothing.
            // Marks left by a stopped run stay for the next one.
            if (!fresh || !unmark_both(provisional, permanent))
                refuse_half_done(permanent);
            return;
        }
        rename_photo(provisional, permanent);
        if (!complete_move(provisional, permanent)) {
            refuse_half_done(permanent);
            return;
        }
        show_progress(c_.frm_dsp, QString());
        ShowMessageBox(message_text(QStringLiteral("Processo efetuado !!!")), 64);
    }

    // Reads the employee `code` with its lock, waiting while another station holds it. False,
    // with the message shown, unless it was read; `missing` is told when it is not on file.
    bool read_held(std::int64_t code, Funcion& e, const char* missing)
    {
        const FileStatus s = wait_for_record(c_.frm_bloq, [&] { return read_employee(code, e, true); });
        if (s == "99")
            return false;  // given up at the wait
        if (s == "23") {
            refuse(missing);
            return false;
        }
        if (!s.ok())
            ShowMessageBox(damaged_file_message("FUNCION", s), 16);
        return s.ok();
    }

    bool committed(TransactionScope& scope)
    {
        const FileStatus s = scope.commit();
        if (!s.ok())
            ShowMessageBox(write_error_message("FUNCION", s), 16);
        return s.ok();
    }

    // In one scope: the copy under the permanent code, marked as no employee yet, and the
    // provisional record marked as moving into it (no payslip is posted for it meanwhile).
    // `fresh`: the copy is this run's own. A copy left by a stopped run is taken up again.
    bool mark_both(std::int64_t provisional, std::int64_t permanent, bool taken, bool& fresh)
    {
        std::optional<TransactionScope> scope;
        if (!begin_run_scope(*this, c_.frm_bloq, funcion_, "FUNCION", scope))
            return false;
        Funcion employee;
        // Gone while the permanent code is taken: moved already.
        if (!read_held(provisional, employee, taken ? "Código efetivo já existente !!!" : "Funcionário inexistente !!!"))
            return false;
        if (employee.is_reservation()) {
            refuse("Funcionário inexistente !!!");
            return false;
        }
        if (const std::int64_t into = employee.confirming_into(); into != 0 && into != permanent) {
            refuse_half_done(into);
            return false;
        }
        c_.ds_fun->set_record_text(employee.nomefun());

        Funcion copy;
        const FileStatus s = read_employee(permanent, copy, true);
        if (s == "99") {
            refuse("Registro sendo Acessado !!!");
            return false;
        }
        if (!s.ok() && s != "23") {
            ShowMessageBox(damaged_file_message("FUNCION", s), 16);
            return false;
        }
        // Under the permanent code only this employee's own copy may stand: marked by a stopped
        // run, or left whole and unmarked by an older program's.
        fresh = s == "23";
        if (!fresh && copy.confirming_from() != provisional && !(copy.confirming_from() == 0 && same_employee(copy, employee))) {
            refuse("Código efetivo já existente !!!");
            return false;
        }

        Funcion moved = employee;
        moved.set_codifun(permanent);
        moved.set_codifun_alt(permanent);
        moved.set_confirming_from(provisional);
        FileStatus w = fresh ? funcion_.write(moved.bytes()) : funcion_.rewrite(moved.bytes());
        if (w == "22") {
            refuse("Código efetivo já existente !!!");
            return false;
        }
        if (w.ok()) {
            employee.set_confirming_into(permanent);
            w = funcion_.rewrite(employee.bytes());
        }
        if (!w.ok()) {
            ShowMessageBox(write_error_message("FUNCION", w), 16);
            return false;
        }
        return committed(*scope);
    }

    // A run given up before any payslip moved: the copy goes and the provisional record is
    // unmarked, in one scope. False when they stay (the caller says the move is half done).
    bool unmark_both(std::int64_t provisional, std::int64_t permanent)
    {
        std::optional<TransactionScope> scope;
        if (!begin_run_scope(*this, c_.frm_bloq, funcion_, "FUNCION", scope))
            return false;
        Funcion employee;
        Funcion copy;
        if (!read_employee(provisional, employee, true).ok() || !read_employee(permanent, copy, true).ok() ||
            employee.confirming_into() != permanent || copy.confirming_from() != provisional)
            return false;
        employee.clear_confirming();
        return funcion_.remove(copy.bytes()).ok() && funcion_.rewrite(employee.bytes()).ok() && scope->commit().ok();
    }

    // The payslips moved: in one scope the employee, as its provisional record holds it now
    // (what another station changed meanwhile kept), takes the permanent code unmarked, and the
    // provisional record goes.
    bool complete_move(std::int64_t provisional, std::int64_t permanent)
    {
        std::optional<TransactionScope> scope;
        if (!begin_run_scope(*this, c_.frm_bloq, funcion_, "FUNCION", scope))
            return false;
        Funcion employee;
        Funcion copy;
        if (!read_held(provisional, employee, "Funcionário inexistente !!!") ||
            !read_held(permanent, copy, "Funcionário inexistente !!!"))
            return false;
        if (employee.confirming_into() != permanent || copy.confirming_from() != provisional)
            return false;
        Funcion moved = employee;
        moved.set_codifun(permanent);
        moved.set_codifun_alt(permanent);
        moved.clear_confirming();
        FileStatus s = funcion_.rewrite(moved.bytes());
        if (!s.ok()) {
            ShowMessageBox(write_error_message("FUNCION", s), 16);
            return false;
        }
        s = funcion_.remove(employee.bytes());
        if (!s.ok()) {
            ShowMessageBox(file_action_message("FUNCION", FileAction::Delete, s), 16);
            return false;
        }
        return committed(*scope);
    }

    // Every payslip of `provisional` written under `permanent` and then deleted, all in one scope.
    bool move_payslips(std::int64_t provisional, std::int64_t permanent)
    {
        std::optional<TransactionScope> scope;
        if (!begin_run_scope(*this, c_.frm_bloq, recibos_, "RECIBOS", scope))
            return false;
        Recibos first;
        first.set_key(provisional, 0, 0);
        FileStatus s = recibos_.start(first.bytes(), 0, Relation::GreaterOrEqual);
        std::string rec;
        while (s.ok()) {
            s = wait_for_record(c_.frm_bloq, [&] { return recibos_.read_next(rec, Lock::Yes); });
            if (s == "10")
                break;
            if (s == "99")
                return false;  // Esc at the wait: the scope gives everything back
            if (!s.ok() || rec.size() != Recibos::kLength) {
                ShowMessageBox(damaged_file_message("RECIBOS", s.ok() ? FileStatus("30") : s), 16);
                return false;
            }
            Recibos old(rec);
            if (old.rec_codifun() != provisional) {
                recibos_.unlock();
                break;
            }
            Recibos moved = old;
            moved.set_rec_codifun(permanent);
            moved.set_rec_codifun_alt(permanent);
            s = recibos_.write(moved.bytes());
            if (!s.ok()) {
                ShowMessageBox(write_error_message("RECIBOS", s), 16);
                return false;
            }
            s = recibos_.remove(old.bytes());
            if (!s.ok()) {
                ShowMessageBox(file_action_message("RECIBOS", FileAction::Delete, s), 16);
                return false;
            }
        }
        if (s != "23" && !s.ok() && s != "10") {
            ShowMessageBox(damaged_file_message("RECIBOS", s), 16);
            return false;
        }
        s = scope->commit();
        if (!s.ok()) {
            ShowMessageBox(write_error_message("RECIBOS", s), 16);
            return false;
        }
        return true;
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
        if (ec)
            ShowMessageBox(message_text(QStringLiteral("Erro ao renomear a foto %1 !!!").arg(QString::fromStdString(name(provisional)))), 16);
    }

    KeyedFile funcion_;
    KeyedFile recibos_;
    HireConfirmControls c_;
};

}  // namespace

ZELTA_MODULE_FORMS(ZELTA_FORM("010800-HireConfirm", HireConfirmForm))
