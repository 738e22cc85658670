// 010400-EmployeeFile ("Funcionários"): the employee register. One employee at a time on the
// form, browsed by code; "Incluir" reserves a new code at once by writing a nameless record,
// "Alterar" holds the employee's record locked until "Salvar" or "Cancelar". The four groups of
// standing pay codes are edited in the record area and reach the file with "Salvar". This file
// holds the form's steps; the controls are built in employee_controls.cpp, the rules of the
// standing pay codes are zelta/standing_codes.h.
//
// States (toolbar 1 Incluir, 2 Alterar, 3 Excluir, 4 Anterior, 5 Próximo, 6 Pesquisar,
// 7 Imprimir, 8 Salvar, 9 Cancelar, 10 Sair):
//   browse        1-7 10 on, 8 9 off; Frm_KEY, Frm_Dados off; Frm_SUGEVE hidden    the opening,
//                 Salvar, Cancelar, the end of every browse, lookup and delete
//   waiting code  9 on, the rest off; Frm_KEY on                  Incluir
//   adding        8 9 on, the rest off; Frm_KEY off, Frm_Dados on, Frm_SUGEVE shown  a code reserved
//   changing      8 9 on, the rest off; Frm_Dados on              Alterar, the record read and held
//   line editor   8 9 off as well; Pst_ORELHAS, Frm_Dados off; Frm_LinhaEve shown   Menu_Alterar
//   no pay codes  7 10 on, the rest off                            the pay-code record given up
// Words (operation words first; the button word stays until the next toolbar button):
//   "ABRAR"    read PARAMET (probe) and EVENTOS, open RECIBOS and FUNCION, show the lowest code
//   "LERKEY"   Bt_KEY: reserve the typed code by writing its nameless record
//   "RETPES"   Pesquisar's pick: read, show and let go the picked employee
//   "ADDEVE"   Bt_Confirma: the line editor's pay code into its slot, in memory
//   "EXCEVE"   Menu_Excluir: the chosen slot removed after the question, in memory
//   "1" "2" "3"  CmCommand1..3: a template over all 80 slots, in memory
//   button "Incluir" / "Alterar" / "Excluir" / "Cancelar" / "Salvar" / "Proximo" / "Anterior"
#include "employee_form.h"

#include "employee_controls.h"

#include "zelta/batch_rules.h"
#include "zelta/hire_confirmation.h"
#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/nvxlib.h"
#include "zelta/picture.h"
#include "zelta/posted_payslips.h"
#include "zelta/records.h"
#include "zelta/standing_codes.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form.h"
#include "zelta/ui/form_builder.h"
#include "zelta/ui/lookup_call.h"
#include "zelta/ui/message_box.h"
#include "zelta/ui/module_loader.h"
#include "zelta/ui/photo.h"
#include "zelta/ui/text.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include <string>
#include <vector>

namespace zelta::employees {

namespace {

using namespace zelta::ui;

constexpr ToolbarState kBrowse{"browse", buttons({1, 2, 3, 4, 5, 6, 7, 10}), buttons({8, 9})};
constexpr ToolbarState kWaitingCode{"waiting code", buttons({9}), buttons({1, 2, 3, 4, 5, 6, 7, 8, 10})};
constexpr ToolbarState kEditing{"editing", buttons({8, 9}), buttons({1, 2, 3, 4, 5, 6, 7, 10})};
constexpr ToolbarState kLineEditor{"line editor", 0, buttons({8, 9})};
constexpr ToolbarState kNoPayCodes{"no pay codes", buttons({7, 10}), buttons({1, 2, 3, 4, 5, 6, 8, 9})};

constexpr const char* kValuePicture = "zz.zz9,99";
constexpr const char* kPercentPicture = "zz9,99";

QString utf8(const char* s) { return QString::fromUtf8(s); }

QString digits(std::int64_t v, int width) { return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')); }

QString message(const QString& words) { return message_text(words); }

QString error_text(const char* what, FileStatus s)
{
    return message(QStringLiteral("Erro ") + QString::fromStdString(s.str()) + QLatin1Char(' ') + utf8(what) +
                   QStringLiteral(" FUNCION.NVX"));
}

class EmployeeForm : public Form {
public:
    explicit EmployeeForm(QWidget* parent)
        : Form(parent),
          paramet_(folders::data_file(ParametRec::file_name()), ParametRec::file_layout()),
          eventos_(folders::data_file(EventosRec::file_name()), EventosRec::file_layout()),
          funcion_(folders::data_file(Funcion::file_name()), Funcion::file_layout()),
          recibos_(folders::data_file(Recibos::file_name()), Recibos::file_layout())
    {
        setObjectName(QStringLiteral("010400-EmployeeFile"));
        setWindowTitle(utf8("Funcionários"));
        c_ = build_employee_controls(this);
        wire();
    }

protected:
    // EMPLOYEE-FORM-OPENED
    void opened() override
    {
        set_focus_flag('E');
        run("ABRAR");
        if (form_closed())
            return;
        for (int g : {2, 3, 0, 1}) {
            c_.pst_orelhas->setCurrentIndex(kGroups[g].page - 1);
            c_.lists[g]->set_styles(true, true, true);
        }
        c_.pst_orelhas->setCurrentIndex(0);
        c_.lists[1]->setFocus(Qt::OtherFocusReason);
    }

    // EMPLOYEE-FORM-CLOSED. A window closed during an add withdraws the reservation as
    // "Cancelar" would, so no nameless employee is left behind.
    void closed() override
    {
        if (reservation_pending_)
            withdraw_reservation();
        funcion_.close();
        recibos_.close();
        eventos_.close();
        paramet_.close();
    }

    // 010400-PROC-FUNC
    void procedure() override
    {
        if (operation_is("ABRAR"))
            open_employee_files();
        else if (operation_is("LERKEY"))
            new_employee_code();
        else if (operation_is("RETPES"))
            show_looked_up_employee();
        else if (operation_is("ADDEVE"))
            add_paycode();
        else if (operation_is("EXCEVE"))
            remove_paycode();
        else if (operation_is("1") || operation_is("2") || operation_is("3"))
            suggest_paycodes();
        else if (button_is("Incluir"))
            start_insert();
        else if (button_is("Alterar"))
            start_change();
        else if (button_is("Excluir"))
            delete_employee();
        else if (button_is("Cancelar"))
            cancel_edit();
        else if (button_is("Salvar"))
            save_employee();
        else if (button_is("Proximo") || button_is("Anterior"))
            browse_employees();
        end_operation();
    }

private:
    void resizeEvent(QResizeEvent* e) override
    {
        Form::resizeEvent(e);
        place_floating_frames(c_);
    }

    void wire()
    {
        on(c_.toolbar, &ToolBar::ButtonClick, [this](int n) { toolbar_click(n); });
        on(c_.bt_key, &QPushButton::clicked, [this] { run("LERKEY"); });
        buttons_take_enter({c_.bt_key, c_.bt_confirma, c_.bt_excitem});
        on_lost_focus(c_.ed_valosal, [this] { show_salary_total(); });
        on_lost_focus(c_.ed_valogrt, [this] { show_salary_total(); });
        for (int g = 0; g < 4; ++g)
            on(c_.lists[g], &ListView::MouseUp, [this, g](int button, int, int x, int y) { list_popup_menu(g, button, x, y); });
        on(c_.menu_alterar, &QAction::triggered, [this] { open_paycode_line(); });
        on(c_.menu_excluir, &QAction::triggered, [this] { pick_paycode_to_remove(); });
        on(c_.bt_confirma, &QPushButton::clicked, [this] { run("ADDEVE"); });
        on(c_.bt_excitem, &QPushButton::clicked, [this] { close_paycode_line(); });
        on_lost_focus(c_.ed_codieve, [this] { fill_paycode_defaults(); });
        on(c_.bt_pesqram, &QPushButton::clicked, [this] { paycode_lookup(); });
        for (int i = 0; i < 3; ++i)
            on(c_.cm_command[i], &QPushButton::clicked, [this, i] { run(std::to_string(i + 1)); });
    }

    // TOOLBAR-CLICK
    void toolbar_click(int n)
    {
        static constexpr const char* kWords[] = {"Incluir", "Alterar", "Excluir", "Anterior", "Proximo",
                                                 nullptr,   nullptr,   "Salvar",  "Cancelar", nullptr};
        if (n == 6) {
            if (const std::int64_t code = lookup_call(Lookup::Employees, this)) {
                saved_codifun_ = code;
                run("RETPES");
            }
            return;
        }
        if (n == 7) {
            // The listing lives in this form's own library.
            OpenModuleForm("010400-EmployeeFile-Lis", "010400-EmployeeFile.DLL", this);
            return;
        }
        if (n == 10) {
            CloseForm();
            return;
        }
        if (n < 1 || n > 10 || kWords[n - 1] == nullptr)
            return;
        set_button_word(kWords[n - 1]);
        if (n == 1 || n == 2)
            edit_action_ = kWords[n - 1];
        run_operation();
    }

    // ---------------------------------------------------------------- states

    void browse_mode()
    {
        set_toolbar_state(*c_.toolbar, kBrowse);
        c_.frm_key->setEnabled(false);
        c_.frm_dados->setEnabled(false);
        c_.frm_sugeve->setVisible(false);
    }

    void edit_mode()
    {
        if (button_is("Incluir")) {
            set_toolbar_state(*c_.toolbar, kWaitingCode);
            c_.frm_key->setEnabled(true);
        } else {
            set_toolbar_state(*c_.toolbar, kEditing);
        }
    }

    // The opening could not load the pay codes: the form can be left, and nothing edited.
    void no_edit_mode()
    {
        set_toolbar_state(*c_.toolbar, kNoPayCodes);
        c_.frm_key->setEnabled(false);
        c_.frm_dados->setEnabled(false);
        c_.frm_sugeve->setVisible(false);
    }

    // ---------------------------------------------------------------- opening and display

    // OPEN-EMPLOYEE-FILES
    void open_employee_files()
    {
        paramet_.open(OpenMode::Input);
        if (!check_settings_file(*this, paramet_, settings_))
            return;
        paramet_.close();
        eventos_.open(OpenMode::Input);
        if (!check_file_status(*this, "EVENTOS", eventos_.status()))
            return;
        recibos_.open(OpenMode::Input);
        if (!check_file_status(*this, "RECIBOS", recibos_.status()))
            return;
        funcion_.open(OpenMode::InputOutput);
        if (!check_file_status(*this, "FUNCION", funcion_.status()))
            return;
        std::string rec = EventosRec().bytes();
        const FileStatus s = read_with_retry(*this, eventos_, rec);
        eventos_.close();
        if (s == "99") {
            no_edit_mode();
            return;
        }
        if (s.ok())
            table_ = EventosRec(std::move(rec));
        else if (!(s == "23"))
            ShowMessageBox(damaged_file_message("EVENTOS", s), kStop);
        for (int r = 1; r <= ParametRec::kTableRows; ++r) {
            c_.cb_codibco->ListAddItem(from_record(settings_.tab_codibco(r)));
            c_.cb_departa->ListAddItem(from_record(settings_.tab_departa(r)));
            c_.cb_situaca->ListAddItem(from_record(settings_.tab_situaca(r)));
            c_.cb_periodo->ListAddItem(from_record(settings_.tab_periodo(r)));
        }
        // The key frame opens only with "Incluir", so no code is reserved from the browse state.
        browse_mode();
        show_positioned_employee(0, Relation::GreaterOrEqual);
    }

    // SHOW-POSITIONED-EMPLOYEE: the first employee from `code` in the relation's direction, read
    // with a lock, shown and released. Nothing found: the form stays as it was. The copy a hire
    // confirmation under way keeps under the permanent code is passed over: the employee shows
    // under its provisional code until the move is done.
    void show_positioned_employee(std::int64_t code, Relation rel)
    {
        Funcion probe;
        probe.set_codifun(code);
        std::string rec = probe.bytes();
        FileStatus s = read_positioned(*this, funcion_, rec, 0, rel);
        for (; s.ok() && is_confirmation_copy(Funcion(rec)); s = read_positioned(*this, funcion_, rec, 0, rel)) {
            funcion_.unlock();
            if (rel == Relation::GreaterOrEqual)
                rel = Relation::Greater;
            else if (rel == Relation::LessOrEqual)
                rel = Relation::Less;
        }
        if (s.ok()) {
            show_read(rec);
            funcion_.unlock();
        } else if (!(s == "99") && !(s == "10") && !(s == "23")) {
            ShowMessageBox(damaged_file_message("FUNCION", s), kStop);
        }
    }

    // A record just read becomes the record area and goes on the form.
    void show_read(const std::string& rec)
    {
        employee_ = Funcion(rec);
        clear_employee_form();
        show_employee();
    }

    // CLEAR-EMPLOYEE-FORM
    void clear_employee_form()
    {
        for (MaskedEdit* e : {c_.ed_codifun, c_.ed_nomefun, c_.ed_numecpf, c_.ed_numerrg, c_.ed_datadmi, c_.ed_nocargo,
                              c_.ed_agencia, c_.ed_nrconta, c_.ed_ndigito, c_.ed_datdemi, c_.ed_valosal, c_.ed_valogrt,
                              c_.ds_salatot, c_.ed_nrgrupo, c_.ed_valocxa, c_.ed_nomecra})
            e->SetText(QString());
        c_.img_foto->clear();
        c_.ed_observa->SetText(QString());
        for (ComboBox* c : {c_.cb_departa, c_.cb_codibco, c_.cb_situaca, c_.cb_periodo})
            c->SetListIndex(1);
        c_.pst_orelhas->setCurrentIndex(1);
        c_.lists[2]->ListClear();
        c_.lists[3]->ListClear();
        c_.pst_orelhas->setCurrentIndex(0);
        c_.lists[0]->ListClear();
        c_.lists[1]->ListClear();
    }

    // SHOW-EMPLOYEE. Texts without their trailing blanks, so a full field still takes typing.
    void show_employee()
    {
        Funcion& e = employee_;
        const char g = e.bytes()[Funcion::kNrgrupo.offset];
        if (g < '0' || g > '9')
            e.bytes()[Funcion::kNrgrupo.offset] = '0';
        c_.ed_codifun->SetNumeric(e.codifun());
        c_.ed_nomefun->SetText(from_field(e.nomefun()));
        c_.ed_numecpf->SetNumeric(e.numecpf());
        c_.ed_numerrg->SetText(from_field(e.numerrg()));
        c_.ed_datadmi->SetNumeric(e.datadmi());
        c_.ed_nocargo->SetText(from_field(e.nocargo()));
        c_.ed_agencia->SetNumeric(e.agencia());
        c_.ed_nrconta->SetNumeric(e.nrconta());
        c_.ed_ndigito->SetNumeric(e.ndigito());
        c_.ed_datdemi->SetNumeric(e.datdemi());
        c_.ed_valosal->SetNumeric(e.valosal());
        c_.ed_valogrt->SetNumeric(e.valogrt());
        c_.ed_observa->SetText(from_field(e.observa()));
        c_.ed_nrgrupo->SetNumeric(e.nrgrupo());
        c_.ds_salatot->SetNumeric(e.valosal() + e.valogrt());
        c_.ed_valocxa->SetNumeric(e.valocxa());
        c_.ed_nomecra->SetText(from_field(e.nomecra()));
        for (MaskedEdit* t : {c_.ed_nomefun, c_.ed_numerrg, c_.ed_nocargo, c_.ed_observa, c_.ed_nomecra})
            t->setCursorPosition(0);  // a text is read from its first letter
        c_.cb_departa->SetListIndex(static_cast<int>(e.departa()));
        c_.cb_codibco->SetListIndex(static_cast<int>(e.codibco()));
        c_.cb_situaca->SetListIndex(static_cast<int>(e.situaca()));
        c_.cb_periodo->SetListIndex(static_cast<int>(e.periodo()));
        show_employee_photo(c_.img_foto, photo_code(e));  // under either code while it moves
        fill_paycode_lists();
    }

    // SHOW-SALARY-TOTAL: the whole sum.
    void show_salary_total() { c_.ds_salatot->SetNumeric(c_.ed_valosal->GetNumeric() + c_.ed_valogrt->GetNumeric()); }

    // FILL-PAYCODE-LISTS
    void fill_paycode_lists()
    {
        for (int g : {2, 3, 0, 1}) {
            c_.pst_orelhas->setCurrentIndex(kGroups[g].page - 1);
            ListView& list = *c_.lists[g];
            {
                ListView::Fill fill(list);
                list.ListClear();
                for (int i = 1; i <= Funcion::kSlotsPerGroup; ++i) {
                    const int row = list.ListAddItem();
                    show_slot(g, row, employee_.slot_codieve(kGroups[g].group, i),
                              slot_description(employee_.slot_codieve(kGroups[g].group, i)),
                              employee_.slot_valfixo(kGroups[g].group, i), employee_.slot_perfixo(kGroups[g].group, i));
                }
            }
            Refresh(&list);
        }
        c_.pst_orelhas->setCurrentIndex(0);
    }

    // The description of a slot's pay code; blank for an empty slot or a code outside the table.
    QString slot_description(std::int64_t code) const
    {
        const auto entry = code == 0 ? std::nullopt : pay_code_entry(table_, code);
        return entry ? from_field(entry->description) : QString();
    }

    void show_slot(int g, int row, std::int64_t code, const QString& description, Centavos value, std::int64_t percent)
    {
        ListView& list = *c_.lists[g];
        list.ListItemSetText(row, kColCode, QString::fromStdString(edit("ZZ9", code)).trimmed());
        list.ListItemSetText(row, kColDesc, description);
        list.ListItemSetText(row, kColValue, QString::fromStdString(edit(kValuePicture, value)));
        list.ListItemSetText(row, kColPercent, QString::fromStdString(edit(kPercentPicture, percent)));
        list.ListItemSetText(row, kColValfixo, digits(value, 7));
        list.ListItemSetText(row, kColPerfixo, digits(percent, 5));
    }

    // ---------------------------------------------------------------- browsing

    // BROWSE-EMPLOYEES
    void browse_employees()
    {
        show_positioned_employee(c_.ed_codifun->GetNumeric(),
                                 button_is("Anterior") ? Relation::Less : Relation::Greater);
    }

    // SHOW-LOOKED-UP-EMPLOYEE. An employee deleted since the lookup listed it gives way to the
    // next one, as browsing would.
    void show_looked_up_employee()
    {
        Funcion probe;
        probe.set_codifun(saved_codifun_);
        std::string rec = probe.bytes();
        const FileStatus s = read_with_retry(*this, funcion_, rec);
        if (s.ok()) {
            show_read(rec);
            funcion_.unlock();
        } else if (s == "23") {
            show_positioned_employee(saved_codifun_, Relation::Greater);
        } else if (!(s == "99")) {
            ShowMessageBox(damaged_file_message("FUNCION", s), kStop);
        }
    }

    // ---------------------------------------------------------------- adding

    // START-INSERT
    void start_insert()
    {
        reservation_flag_ = ' ';
        saved_codifun_ = c_.ed_codifun->GetNumeric();
        clear_employee_form();
        edit_mode();
        c_.ed_codifun->setFocus(Qt::OtherFocusReason);
    }

    // NEW-EMPLOYEE-CODE
    void new_employee_code()
    {
        if (!button_is("Incluir") || reservation_pending_)
            return;  // the key frame serves an add only
        const std::int64_t code = c_.ed_codifun->GetNumeric();
        if (code == 0) {
            ShowMessageBox(message(utf8("Código inválido !!!")), kStop);
            c_.ed_codifun->setFocus(Qt::OtherFocusReason);
            return;
        }
        // The reserved record: start values, then what the cleared form holds. Writing it is
        // the test for a free code: the file refuses a code that is taken, also one that another
        // station took a moment ago.
        employee_ = Funcion();
        form_to_employee();
        employee_.set_codifun(code);
        employee_.set_codifun_alt(0);
        const FileStatus s = funcion_.write(employee_.bytes());
        if (s == "22" || s == "99") {
            ShowMessageBox(message(utf8("Código já existente !!!")), kStop);
            c_.ed_codifun->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (!s.ok()) {
            ShowMessageBox(error_text("gravação", s), kStop);
            c_.ed_codifun->setFocus(Qt::OtherFocusReason);
            return;
        }
        reservation_flag_ = 'S';
        reservation_pending_ = true;
        held_ = true;
        show_employee();
        c_.frm_dados->setEnabled(true);
        c_.frm_key->setEnabled(false);
        set_toolbar_state(*c_.toolbar, kEditing);
        c_.frm_sugeve->setVisible(true);
        c_.ed_nomefun->setFocus(Qt::OtherFocusReason);
    }

    // Deletes the reserved record; a failure is told. True when it is gone.
    bool withdraw_reservation()
    {
        reservation_pending_ = false;
        const FileStatus s = funcion_.remove(employee_.bytes());
        if (!s.ok()) {
            ShowMessageBox(error_text("exclusão", s), kStop);
            return false;
        }
        return true;
    }

    // CANCEL-EDIT
    void cancel_edit()
    {
        if (edit_action_ == "Incluir" && reservation_flag_ == 'S' && reservation_pending_)
            withdraw_reservation();
        funcion_.unlock();
        held_ = false;
        close_line_editor_frame();
        clear_employee_form();
        browse_mode();
        show_positioned_employee(saved_codifun_, Relation::GreaterOrEqual);
        edit_action_.clear();
    }

    // ---------------------------------------------------------------- changing and saving

    // START-CHANGE: the employee read under its lock is what the edit starts from, on the form
    // too, so "Salvar" never stores older screen values over another station's change.
    void start_change()
    {
        const std::int64_t code = c_.ed_codifun->GetNumeric();
        if (code == 0)
            return;
        saved_codifun_ = code;
        Funcion probe;
        probe.set_codifun(code);
        std::string rec = probe.bytes();
        const FileStatus s = read_with_retry(*this, funcion_, rec);
        if (s == "99")
            return;
        if (s == "23") {
            ShowMessageBox(message(utf8("Funcionário excluído em outra estação !!!")), kExclamation);
            return;
        }
        if (!s.ok()) {
            ShowMessageBox(damaged_file_message("FUNCION", s), kStop);
            return;
        }
        show_read(rec);
        held_ = true;
        edit_mode();
        c_.frm_dados->setEnabled(true);
        c_.ed_nomefun->setFocus(Qt::OtherFocusReason);
    }

    // SAVE-EMPLOYEE
    void save_employee()
    {
        if (!held_)
            return;  // no record reserved or held for this edit
        if (!check_employee_input())
            return;
        const Funcion before = employee_;
        form_to_employee();
        employee_.set_codifun_alt(employee_.codifun());
        const FileStatus s = funcion_.rewrite(employee_.bytes());
        if (!s.ok()) {
            // The edit goes on: the operator's values stay on the form, the record stays held.
            employee_ = before;
            ShowMessageBox(error_text("gravação", s), kStop);
            return;
        }
        funcion_.unlock();
        held_ = false;
        reservation_pending_ = false;
        browse_mode();
    }

    // FORM-TO-EMPLOYEE
    void form_to_employee()
    {
        std::string& r = employee_.bytes();
        put_low_digits(r, Funcion::kCodifun, c_.ed_codifun->GetNumeric());
        employee_.set_nomefun(c_.ed_nomefun->record_text());
        put_low_digits(r, Funcion::kNumecpf, c_.ed_numecpf->GetNumeric());
        employee_.set_numerrg(c_.ed_numerrg->record_text());
        put_low_digits(r, Funcion::kDatadmi, c_.ed_datadmi->GetNumeric());
        employee_.set_nocargo(c_.ed_nocargo->record_text());
        put_low_digits(r, Funcion::kAgencia, c_.ed_agencia->GetNumeric());
        put_low_digits(r, Funcion::kNrconta, c_.ed_nrconta->GetNumeric());
        put_low_digits(r, Funcion::kNdigito, c_.ed_ndigito->GetNumeric());
        put_low_digits(r, Funcion::kDatdemi, c_.ed_datdemi->GetNumeric());
        put_low_digits(r, Funcion::kValosal, c_.ed_valosal->GetNumeric());
        put_low_digits(r, Funcion::kValogrt, c_.ed_valogrt->GetNumeric());
        put_low_digits(r, Funcion::kValocxa, c_.ed_valocxa->GetNumeric());
        put_low_digits(r, Funcion::kNrgrupo, c_.ed_nrgrupo->GetNumeric());
        employee_.set_nomecra(c_.ed_nomecra->record_text());
        employee_.set_observa(c_.ed_observa->record_text());
        put_low_digits(r, Funcion::kDeparta, c_.cb_departa->ListIndex());
        put_low_digits(r, Funcion::kCodibco, c_.cb_codibco->ListIndex());
        put_low_digits(r, Funcion::kSituaca, c_.cb_situaca->ListIndex());
        put_low_digits(r, Funcion::kPeriodo, c_.cb_periodo->ListIndex());
    }

    // CHECK-EMPLOYEE-INPUT: the first refused entry is told, with the focus on its field.
    bool check_employee_input()
    {
        QString text;
        QWidget* focus = nullptr;
        const std::int64_t admission = c_.ed_datadmi->GetNumeric();
        const std::int64_t dismissal = c_.ed_datdemi->GetNumeric();
        const std::int64_t group = c_.ed_nrgrupo->GetNumeric();
        if (c_.ed_nomefun->record_text().empty()) {
            text = utf8("Nome inválido !!!");
            focus = c_.ed_nomefun;
        } else if (c_.ed_numecpf->GetNumeric() != 0 && !nvxlib::cpf_valid(c_.ed_numecpf->GetNumeric() % 100000000000LL)) {
            text = utf8("C.P.F. inválido");
            focus = c_.ed_numecpf;
        } else if (group > settings_.ngrupos()) {
            text = utf8("Grupo não pode ser maior que ") + QString::number(settings_.ngrupos()) + QStringLiteral(" !!!");
            focus = c_.ed_nrgrupo;
        } else if (group == 0) {
            text = utf8("Grupo inválido !!!");
            focus = c_.ed_nrgrupo;
        } else if (!nvxlib::valid_date(admission)) {
            text = utf8("Data de admissão inválida !!!");
            focus = c_.ed_datadmi;
        } else if (dismissal != 0 && !nvxlib::days_between(admission, dismissal)) {
            // Invalid, or before the admission.
            text = utf8("Data de demissão inválida !!!");
            focus = c_.ed_datdemi;
        } else if (c_.ed_valosal->GetNumeric() == 0 && c_.ed_valogrt->GetNumeric() == 0) {
            text = utf8("É necessário valor em Salário ou GRT !!!");
            focus = c_.ed_valosal;
        }
        if (focus == nullptr)
            return true;
        focus->setFocus(Qt::OtherFocusReason);
        ShowMessageBox(message(text), kExclamation);
        return false;
    }

    // ---------------------------------------------------------------- deleting

    // CHECK-PAYSLIPS-EXIST: is a posted payslip of `code` on file? An unposted one is none (the
    // delete takes it with the employee). A payslip held by another station is waited for, with
    // the wait frame showing. A payslip file that cannot be read is told, and counts as "yes", as
    // does a wait the operator ended with Esc, so no employee is deleted on a check that was not
    // made.
    bool payslips_exist(std::int64_t code)
    {
        Recibos key;
        key.set_key(code, 0, 0);
        FileStatus s = recibos_.start(key.bytes(), 0, Relation::GreaterOrEqual);
        if (s == "23")
            return false;
        std::string rec = key.bytes();
        if (s.ok())
            s = read_posted(rec, [&] { return wait_for_record(c_.frm_bloq, [&] { return recibos_.read_next(rec); }); });
        recibos_.unlock();
        if (s == "10")
            return false;
        if (s == "99")
            return true;  // the operator gave up the wait (Esc): no delete
        if (!s.ok()) {
            ShowMessageBox(damaged_file_message("RECIBOS", s), kStop);
            return true;
        }
        if (Recibos(rec).rec_codifun() != code)
            return false;
        refuse_payslips_exist();
        return true;
    }

    void refuse_payslips_exist()
    {
        ShowMessageBox(message(utf8("Existem recibos do funcionário. Impossível excluir !!!")), kStop);
    }

    // The payslips a posting left unposted under `code` (it never ended) go with the employee:
    // no reader takes them for payslips, and nothing else clears them. Called under the
    // employee's lock, which a posting takes before it writes its payslip and keeps until it
    // holds it: no posting of the employee starts meanwhile. A payslip held by another station
    // is a posting under way (waiting, maybe, for the lock held here): never waited for nor
    // taken, it keeps the employee, as a posted one does. False when the employee stays (told).
    bool remove_unposted_payslips(std::int64_t code)
    {
        Recibos key;
        key.set_key(code, 0, 0);
        std::vector<std::string> unposted;
        std::string rec = key.bytes();
        FileStatus s = recibos_.start(rec, 0, Relation::GreaterOrEqual);
        while (s.ok()) {
            s = recibos_.read_next(rec);
            if (!s.ok() || Recibos(rec).rec_codifun() != code)
                break;
            if (!Recibos(rec).unposted()) {
                refuse_payslips_exist();
                return false;
            }
            unposted.push_back(rec);
        }
        if (s == "99") {
            refuse_payslips_exist();
            return false;
        }
        if (!s.ok() && s != "10" && s != "23") {
            ShowMessageBox(damaged_file_message("RECIBOS", s), kStop);
            return false;
        }
        if (unposted.empty())
            return true;
        // An open for the deletes alone: the form reads RECIBOS only.
        KeyedFile recibos(folders::data_file(Recibos::file_name()), Recibos::file_layout());
        s = recibos.open(OpenMode::InputOutput);
        for (std::string& left : unposted) {
            if (!s.ok())
                break;
            s = recibos.read(left, 0, Lock::Yes);
            if (s == "23") {  // gone meanwhile
                s = "00";
                continue;
            }
            if (s == "99" || (s.ok() && !Recibos(left).unposted())) {
                refuse_payslips_exist();
                return false;
            }
            if (s.ok())
                s = recibos.remove(left);
        }
        if (!s.ok()) {
            ShowMessageBox(file_action_message("RECIBOS", FileAction::Delete, s), kStop);
            return false;
        }
        return true;
    }

    // DELETE-EMPLOYEE: only the employee on display, read under its lock right before, with the
    // one code for the payslip check and the delete; its unposted payslips go first, under that
    // lock (a stop between leaves the employee, and the next Excluir takes the rest).
    void delete_employee()
    {
        const std::int64_t code = c_.ed_codifun->GetNumeric();
        if (payslips_exist(code))
            return;
        saved_codifun_ = code;
        if (ShowMessageBox(message(utf8("Exclui Funcionário ?")), kQuestionDefaultNo) == kNo) {
            funcion_.unlock();
            return;
        }
        Funcion target;
        target.set_codifun(code);
        std::string rec = target.bytes();
        FileStatus s = read_with_retry(*this, funcion_, rec);
        if (s == "99")
            return;
        // Its payslips may stand under the permanent code already: the move is completed first.
        if (const std::int64_t into = s.ok() ? Funcion(rec).confirming_into() : 0; into != 0) {
            funcion_.unlock();
            ShowMessageBox(message(QString::fromStdString(unfinished_confirmation_message(into))), kExclamation);
            return;
        }
        if (s.ok() && !remove_unposted_payslips(code)) {
            funcion_.unlock();
            return;
        }
        if (s.ok())
            s = funcion_.remove(rec);
        if (!s.ok()) {
            funcion_.unlock();
            ShowMessageBox(error_text("exclusão", s), kStop);
            return;
        }
        funcion_.unlock();
        clear_employee_form();
        employee_ = Funcion();
        show_positioned_employee(0, Relation::GreaterOrEqual);
    }

    // ---------------------------------------------------------------- standing pay codes

    // A record is reserved or held for this edit: only then may its pay codes change.
    bool editing() const { return held_ && (button_is("Incluir") || button_is("Alterar")); }

    // The group (0..3 in kGroups) that Frm_QUAL's caption names; -1 for none.
    int caption_group() const
    {
        for (int g = 0; g < 4; ++g)
            if (c_.frm_qual->title() == utf8(kGroups[g].caption))
                return g;
        return -1;
    }

    // LIST-POPUP-MENU
    void list_popup_menu(int g, int button, int x, int y)
    {
        if (button != 2 || !editing())
            return;
        c_.frm_qual->setTitle(utf8(kGroups[g].caption));
        for (MaskedEdit* e : {c_.ed_codieve, c_.ds_desceve, c_.ed_valfixo, c_.ed_perfixo})
            e->SetText(QString());
        c_.menu_funcoes->popup(c_.lists[g]->viewport()->mapToGlobal(QPoint(x, y)));
    }

    // OPEN-PAYCODE-LINE: the selected row into the editor; no row, no editor.
    void open_paycode_line()
    {
        const int g = caption_group();
        if (g < 0 || !editing())
            return;
        const int row = c_.lists[g]->SelectedIndex();
        if (row < 1 || row > Funcion::kSlotsPerGroup)
            return;
        c_.pst_orelhas->setEnabled(false);
        c_.frm_dados->setEnabled(false);
        set_toolbar_state(*c_.toolbar, kLineEditor);
        c_.frm_linhaeve->setVisible(true);
        c_.frm_linhaeve->raise();
        selected_slot_ = row;
        ListView& list = *c_.lists[g];
        c_.ed_codieve->SetNumeric(list.ListItemText(row, kColCode).toLongLong());
        c_.ds_desceve->SetText(list.ListItemText(row, kColDesc));
        c_.ed_valfixo->SetNumeric(list.ListItemText(row, kColValfixo).toLongLong());
        c_.ed_perfixo->SetNumeric(list.ListItemText(row, kColPerfixo).toLongLong());
    }

    // CANCEL-PAYCODE-LINE
    void close_paycode_line()
    {
        c_.pst_orelhas->setEnabled(true);
        c_.frm_dados->setEnabled(true);
        set_toolbar_state(*c_.toolbar, kEditing);
        c_.frm_linhaeve->setVisible(false);
    }

    void close_line_editor_frame()
    {
        c_.pst_orelhas->setEnabled(true);
        c_.frm_linhaeve->setVisible(false);
        selected_slot_ = 0;
    }

    // PAYCODE-FIELD-EXIT
    void fill_paycode_defaults()
    {
        const std::int64_t code = c_.ed_codieve->GetNumeric();
        if (code == 0)
            return;
        const auto entry = pay_code_entry(table_, code);
        c_.ds_desceve->SetText(entry ? from_field(entry->description) : QString());
        if (!entry)
            return;
        if (c_.ed_valfixo->GetNumeric() == 0)
            c_.ed_valfixo->SetNumeric(entry->value);
        if (c_.ed_perfixo->GetNumeric() == 0)
            c_.ed_perfixo->SetNumeric(entry->percent);
    }

    // PAYCODE-LOOKUP
    void paycode_lookup()
    {
        const std::int64_t code = lookup_call(Lookup::PayCodes, this);
        if (const auto entry = code == 0 ? std::nullopt : pay_code_entry(table_, code)) {
            c_.ed_codieve->SetNumeric(code);
            c_.ds_desceve->SetText(from_field(entry->description));
            c_.ed_valfixo->SetNumeric(entry->value);
            c_.ed_perfixo->SetNumeric(entry->percent);
        }
        c_.ed_codieve->setFocus(Qt::OtherFocusReason);
    }

    // ADD-PAYCODE
    void add_paycode()
    {
        const int g = caption_group();
        const std::int64_t code = c_.ed_codieve->GetNumeric();
        const LineRefusal refusal =
            g < 0 ? LineRefusal::NoRow
                  : check_line(employee_, kGroups[g].group, selected_slot_, code, c_.ds_desceve->text().trimmed().isEmpty());
        if (refusal != LineRefusal::None) {
            c_.ed_codieve->setFocus(Qt::OtherFocusReason);
            ShowMessageBox(message(QString::fromStdString(line_refusal_text(refusal))), kExclamation);
            return;
        }
        close_paycode_line();
        const Centavos value = c_.ed_valfixo->GetNumeric();
        const std::int64_t percent = c_.ed_perfixo->GetNumeric();
        show_slot(g, selected_slot_, code, c_.ds_desceve->text(), value, percent);
        const int group = kGroups[g].group;
        employee_.set_slot_codieve(group, selected_slot_, code);
        put_low_digits(employee_.bytes(), Funcion::slot_valfixo_field(group, selected_slot_), value);
        put_low_digits(employee_.bytes(), Funcion::slot_perfixo_field(group, selected_slot_), percent);
        selected_slot_ = 0;
    }

    // PICK-PAYCODE-TO-REMOVE
    void pick_paycode_to_remove()
    {
        const int g = caption_group();
        selected_slot_ = g < 0 ? 0 : c_.lists[g]->SelectedIndex();
        run("EXCEVE");
    }

    // REMOVE-PAYCODE
    void remove_paycode()
    {
        const int g = caption_group();
        const int slot = selected_slot_;
        selected_slot_ = 0;
        if (g < 0 || slot < 1 || slot > c_.lists[g]->ListCount() || !editing())
            return;
        if (ShowMessageBox(message(QStringLiteral("Deseja realmente excluir evento ?")), kQuestionDefaultNo) == kNo)
            return;
        c_.lists[g]->ListRemoveItem(slot);
        remove_slot(employee_, kGroups[g].group, slot);
    }

    // SUGGEST-PAYCODES
    void suggest_paycodes()
    {
        if (!editing() || !reservation_pending_)
            return;  // templates serve a new employee only
        apply_template(employee_, operation().front() - '0');
        fill_paycode_lists();
    }

    KeyedFile paramet_;
    KeyedFile eventos_;
    KeyedFile funcion_;
    KeyedFile recibos_;
    ParametRec settings_;
    EventosRec table_;
    Funcion employee_;                // the FUNCION record area
    std::int64_t saved_codifun_ = 0;  // SAVED-CODIFUN
    std::string edit_action_;         // EDIT-ACTION
    char reservation_flag_ = ' ';     // RESERVATION-FLAG
    bool reservation_pending_ = false;  // a reserved record not yet saved or withdrawn
    bool held_ = false;               // a record is reserved or locked for this edit
    int selected_slot_ = 0;           // SELECTED-SLOT

    EmployeeControls c_;
};

}  // namespace

QDialog* create_employee_form(QWidget* parent) { return new EmployeeForm(parent); }

}  // namespace zelta::employees
