// 020100-PayslipEntry ("Lançamento de Recibos"): the clerk posts, changes, browses and deletes
// payslips by hand; every pay line is valued from its pay code, the payslip is totalled, split
// into bank and cash parts and the cash broken into banknotes. This file holds the form's steps;
// the controls are built in payslip_entry_controls.cpp, the arithmetic is zelta/payroll.h.
//
// States (toolbar 1 Manual, 2 Automático, 3 Alterar, 4 Excluir, 5 Anterior, 6 Próximo, 7 Recibo,
// 8 Pesquisar, 9 Salvar, 10 Cancelar, 11 Sair; the key frame Frm_KEY):
//   browse       1-8 11 on, 9 10 off, Frm_KEY shut   the opening; Salvar; Cancelar
//   edit         9 10 on, the rest off, Frm_KEY open Manual (Salvar waits for the reservation)
//   held         as edit, Frm_KEY shut               the key accepted (a reservation), or Alterar
//   line editor  9 10 off as well                     Menu_Alterar; Frm_LinhaEve shown
// Words (operation words first; the button word stays until the next button):
//   "ABRAR"    open the files, settings and pay codes in memory, show the newest payslip
//   "LERKEY"   Bt_KEY: check the key and the employee; a free key gets the new payslip with its
//              default lines, written at once and held
//   "LERFUN"   show the employee of L-DAYS-CODE; while posting, refuse one who cannot be paid
//   "ADDEVE"   Bt_Confirma: the editor's line into the payslip, lines sorted, totals
//   "EXCEVE"   Menu_Excluir: the picked line removed after the question, lines packed
//   "CALEVE"   Ed_CODIEVE left with a code: kind, reference and value proposed
//   "RETPES"   the payslip picked in the lookup shown
//   "LANAUT"   automatic posting: the next employee who can be paid gets his new payslip
//   buttons "Manual", "Automatico", "Alterar", "Excluir", "Cancelar", "Salvar", "Anterior",
//   "Próximo", "Imprimir" (Recibo: the payslip shown on the overlay FRECIBO).
// A new Salário or 13º payslip carries the earlier advance and the previous cash rounding.
#include "payslip_entry_controls.h"

#include "zelta/banknotes.h"
#include "zelta/batch_rules.h"
#include "zelta/employee_selection.h"
#include "zelta/folders.h"
#include "zelta/hire_confirmation.h"
#include "zelta/keyed_file.h"
#include "zelta/llink.h"
#include "zelta/nvxlib.h"
#include "zelta/payroll.h"
#include "zelta/picture.h"
#include "zelta/posted_payslips.h"
#include "zelta/print/payslip_print.h"
#include "zelta/print/print_job.h"
#include "zelta/print/print_setup.h"
#include "zelta/records.h"
#include "zelta/shared_records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form.h"
#include "zelta/ui/form_builder.h"
#include "zelta/ui/lookup_call.h"
#include "zelta/ui/module.h"
#include "zelta/ui/photo.h"
#include "zelta/ui/text.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace {

using namespace zelta;
using namespace zelta::ui;
namespace pr = zelta::payroll;
using namespace zelta::payslips;

QString utf8(const char* s) { return QString::fromUtf8(s); }

constexpr int kRows = Recibos::kPayLines;
constexpr const char* kCaptionEarning = " Vencimento";
constexpr const char* kCaptionDeduction = " Desconto";

constexpr ToolbarState kBrowse{"browse", buttons({1, 2, 3, 4, 5, 6, 7, 8, 11}), buttons({9, 10})};
// "Salvar" waits for a payslip reserved or held.
constexpr ToolbarState kEdit{"edit", buttons({10}), buttons({1, 2, 3, 4, 5, 6, 7, 8, 9, 11})};
constexpr ToolbarState kHeld{"held", buttons({9, 10}), buttons({1, 2, 3, 4, 5, 6, 7, 8, 11})};
constexpr ToolbarState kLineEditor{"line editor", 0, buttons({9, 10})};

// The posting modes.
constexpr const char* kModeManual = "Manual";
constexpr const char* kModeAutomatico = "Automatico";
constexpr const char* kModeAlterar = "Alterar";

// A total that may be negative: the picture of its magnitude with a minus sign in front.
QString signed_total(Centavos v)
{
    const QString digits = QString::fromLatin1(edit(kTotalPicture, v < 0 ? -v : v).c_str()).trimmed();
    return v < 0 ? QStringLiteral("-") + digits : digits;
}

class PayslipEntryForm : public Form {
public:
    explicit PayslipEntryForm(QWidget* parent)
        : Form(parent),
          paramet_(folders::data_file(ParametRec::file_name()), ParametRec::file_layout()),
          eventos_(folders::data_file(EventosRec::file_name()), EventosRec::file_layout()),
          funcion_(folders::data_file(Funcion::file_name()), Funcion::file_layout()),
          funcion_hold_(folders::data_file(Funcion::file_name()), Funcion::file_layout()),
          recibos_(folders::data_file(Recibos::file_name()), Recibos::file_layout())
    {
        setObjectName(QStringLiteral("020100-PayslipEntry"));
        setWindowTitle(utf8("Lançamento de Recibos"));
        c_ = build_payslip_entry_controls(this);
        wire();
    }

protected:
    void opened() override
    {
        set_focus_flag('E');
        run("ABRAR");
        if (form_closed())
            return;
        c_.lv_eventos->setFocus();
        c_.lv_eventos->set_styles(true, true, true);
    }

    void closed() override
    {
        // Closing the window abandons a new posting as Cancelar does: no reservation stays behind.
        if (reserved_here()) {
            recibos_.remove(rec_.bytes());
            new_receipt_ = false;
        }
        WRecKey w = WRecKey::instance();
        w.set_codifun(0);
        funcion_.close();
        funcion_hold_.close();
        recibos_.close();
    }

    // 020100-PROC-RECIBOS
    void procedure() override
    {
        if (operation_is("ABRAR"))
            abrar();
        else if (operation_is("LERKEY"))
            lerkey();
        else if (operation_is("LERFUN"))
            lerfun();
        else if (operation_is("ADDEVE"))
            addeve();
        else if (operation_is("EXCEVE"))
            exceve();
        else if (operation_is("CALEVE"))
            caleve();
        else if (operation_is("RETPES"))
            retpes();
        else if (operation_is("LANAUT"))
            lanaut();
        else if (!operation_is("")) {
            // an operation of a later step: nothing
        } else if (button_is("Manual"))
            manual();
        else if (button_is("Automatico"))
            automatico();
        else if (button_is("Imprimir"))
            imprimir();
        else if (button_is("Alterar"))
            alterar();
        else if (button_is("Excluir"))
            excluir();
        else if (button_is("Cancelar"))
            cancelar();
        else if (button_is("Salvar"))
            salvar();
        else if (button_is("Pr\xF3ximo") || button_is("Anterior"))
            browse();
        end_operation();
    }

private:
    void wire()
    {
        on(c_.toolbar, &ToolBar::ButtonClick, [this](int n) { toolbar_click(n); });
        on_lost_focus(c_.ed_codifun, [this] { employee_code_exit(); });
        on_lost_focus(c_.ed_datarec, [this] { payslip_date_exit(); });
        on(c_.bt_codaut, &QPushButton::clicked, [this] { employee_lookup(); });
        on(c_.bt_key, &QPushButton::clicked, [this] { run("LERKEY"); });
        on(c_.lv_eventos, &ListView::MouseUp, [this](int button, int, int x, int y) { pay_line_popup(button, x, y); });
        on(c_.menu_alterar, &QAction::triggered, [this] { open_line_editor(); });
        on(c_.menu_excluir, &QAction::triggered, [this] {
            selected_line_ = c_.lv_eventos->SelectedIndex();
            run("EXCEVE");
        });
        on_lost_focus(c_.ed_codieve, [this] { pay_code_exit(); });
        on(c_.bt_pesqram, &QPushButton::clicked, [this] { pay_code_lookup(); });
        on_got_focus(c_.ed_referen, [this] { reference_on_entry_ = c_.ed_referen->GetNumeric(); });
        on_lost_focus(c_.ed_referen, [this] { recompute_by_reference(); });
        on(c_.bt_confirma, &QPushButton::clicked, [this] {
            edit_kind_ = c_.frm_vencdes->title() == QLatin1String(kCaptionEarning) ? pr::kEarning : pr::kDeduction;
            run("ADDEVE");
        });
        on(c_.bt_excitem, &QPushButton::clicked, [this] { close_line_editor(); });
        on_lost_focus(c_.ed_codifuna, [this] {
            if (!c_.frm_automatico->isVisible())
                return;
            c_.ed_codifun->SetNumeric(c_.ed_codifuna->GetNumeric() % 1'000'000);
            LLink::instance().set_days_code(c_.ed_codifuna->GetNumeric() % 1'000'000);
            run("LERFUN");
        });
        on(c_.bt_codaut1, &QPushButton::clicked, [this] {
            if (const std::int64_t code = lookup_call(Lookup::Employees, this)) {
                c_.ed_codifuna->SetNumeric(code);
                c_.ed_codifun->SetNumeric(code);
                LLink::instance().set_days_code(code % 1'000'000);
                run("LERFUN");
            }
        });
        on(c_.bt_confirma1, &QPushButton::clicked, [this] {
            if (!nvxlib::valid_date(c_.ed_datareca->GetNumeric() % 100'000'000)) {
                ShowMessageBox(message_text(utf8("Data inválida !!!")), 64);
                c_.ed_datareca->setFocus();
                return;
            }
            run("LANAUT");
        });
        on(c_.bt_excitem1, &QPushButton::clicked, [this] { run_button("Cancelar"); });
        buttons_take_enter({c_.bt_codaut, c_.bt_key, c_.bt_confirma, c_.bt_excitem, c_.bt_pesqram, c_.bt_codaut1,
                            c_.bt_confirma1, c_.bt_excitem1});
    }

    // ---------------------------------------------------------------- event procedures

    void toolbar_click(int n)
    {
        switch (n) {
        case kManual:
            posting_mode_ = kModeManual;
            run_button("Manual");
            break;
        case kAutomatico:
            posting_mode_ = kModeAutomatico;
            run_button("Automatico");
            break;
        case kRecibo:
            run_button("Imprimir");
            break;
        case kAlterar:
            posting_mode_ = kModeAlterar;
            run_button("Alterar");
            break;
        case kExcluir:
            run_button("Excluir");
            break;
        case kAnterior:
            run_button("Anterior");
            break;
        case kProximo:
            run_button("Pr\xF3ximo");
            break;
        case kSalvar:
            run_button("Salvar");
            break;
        case kCancelar:
            run_button("Cancelar");
            break;
        case kSair:
            CloseForm();
            break;
        case kPesquisar:
            if (lookup_payslip_call(this))
                run("RETPES");
            break;
        default:
            break;
        }
    }

    void employee_code_exit()
    {
        if (posting_mode_ != kModeManual)
            return;
        LLink::instance().set_days_code(c_.ed_codifun->GetNumeric() % 1'000'000);
        run("LERFUN");
    }

    void employee_lookup()
    {
        if (const std::int64_t code = lookup_call(Lookup::Employees, this)) {
            c_.ed_codifun->SetNumeric(code);
            run("LERFUN");
        }
    }

    void payslip_date_exit()
    {
        if (c_.ed_datarec->GetEditText().trimmed().isEmpty())
            return;
        const std::int64_t date = c_.ed_datarec->GetNumeric() % 100'000'000;
        if (date == 0 || nvxlib::valid_date(date))
            return;
        ShowMessageBox(message_text(utf8("Data inválida !!!")), 64);
        c_.ed_datarec->setFocus();
    }

    // The line menu opens only while a payslip is held for editing: lines changed on any other
    // payslip could never be saved.
    void pay_line_popup(int mouse_button, int x, int y)
    {
        if (mouse_button != 2 || !held_key_)
            return;
        const bool posting = posting_mode_ == kModeManual || posting_mode_ == kModeAutomatico;
        if (posting_mode_ != kModeAlterar && !(posting && !c_.frm_key->isEnabled()))
            return;
        c_.ed_codieve->SetText(QString());
        c_.ds_desceve->SetText(QString());
        c_.ed_referen->SetText(QString());
        c_.ed_valoeve->SetText(QString());
        c_.menu_funcoes->popup(c_.lv_eventos->viewport()->mapToGlobal(QPoint(x + 50, y + 120)));
    }

    // Menu_Alterar: the editor on the picked row. No row picked, no editor.
    void open_line_editor()
    {
        const int row = c_.lv_eventos->SelectedIndex();
        if (row < 1 || row > kRows)
            return;
        set_toolbar_state(*c_.toolbar, kLineEditor);
        c_.frm_linhaeve->setVisible(true);
        c_.frm_linhaeve->raise();
        selected_line_ = row;
        const pr::Line line = pr::line_of(rec_, row);
        c_.ed_codieve->SetNumeric(line.code);
        c_.ds_desceve->set_record_text(description(line.code));
        set_or_blank(c_.ed_referen, line.reference);
        set_or_blank(c_.ed_valoeve, line.value);
        c_.frm_vencdes->setTitle(QString());
        edit_value_ = 0;
        c_.frm_evento->setEnabled(true);
        if (line.code != 0) {
            // A new reference is valued from the pay code's own value for a new line; the
            // line's kind stays as it was stored (a carried advance stays a deduction).
            edit_value_ = pr::propose_line(codes_, line.code, 0, figures_.cash, unit_, settings_.referen(), amounts_).value;
            c_.frm_evento->setEnabled(false);
            c_.ed_valoeve->setFocus();
            c_.frm_vencdes->setTitle(QLatin1String(line.kind == pr::kEarning ? kCaptionEarning : kCaptionDeduction));
        } else {
            c_.ed_codieve->setFocus();
        }
    }

    void close_line_editor()
    {
        set_toolbar_state(*c_.toolbar, held_key_ ? kHeld : kEdit);
        c_.frm_linhaeve->setVisible(false);
    }

    void pay_code_exit()
    {
        const int code = static_cast<int>(c_.ed_codieve->GetNumeric() % 1000);
        if (code == 0)
            return;
        c_.ds_desceve->set_record_text(description(code));
        edit_value_ = c_.ed_valoeve->GetNumeric() % 10'000'000;
        caleve_code_ = code;
        run("CALEVE");
    }

    void pay_code_lookup()
    {
        if (const std::int64_t code = lookup_call(Lookup::PayCodes, this)) {
            c_.ed_codieve->SetNumeric(code);
            pay_code_exit();
        }
    }

    // RECOMPUTE-BY-REFERENCE: only a reference that was changed revalues the line, so passing
    // through the field never changes a value.
    void recompute_by_reference()
    {
        const std::int64_t reference = c_.ed_referen->GetNumeric();
        if (reference == reference_on_entry_)
            return;
        reference_on_entry_ = reference;
        const int code = static_cast<int>(c_.ed_codieve->GetNumeric() % 1000);
        c_.ed_valoeve->SetNumeric(pr::value_for_reference(codes_, code, edit_value_, reference, settings_.referen()));
    }

    // ---------------------------------------------------------------- opening

    void abrar()
    {
        paramet_.open(OpenMode::Input);
        if (!check_settings_file(*this, paramet_, settings_))
            return;
        paramet_.close();
        funcion_.open(OpenMode::Input);
        if (!check_file_status(*this, "FUNCION", funcion_.status()))
            return;
        // An open of its own for the posting's hold (hold_employee): a read by key on the open
        // the automatic run walks would move that walk onto the primary key.
        funcion_hold_.open(OpenMode::InputOutput);
        if (!check_file_status(*this, "FUNCION", funcion_hold_.status()))
            return;
        recibos_.open(OpenMode::InputOutput);
        if (!check_file_status(*this, "RECIBOS", recibos_.status()))
            return;
        eventos_.open(OpenMode::Input);
        if (!check_file_status(*this, "EVENTOS", eventos_.status()))
            return;
        std::string codes = codes_.bytes();
        const FileStatus read = read_with_retry(*this, eventos_, codes);
        if (read == "99")
            return;
        eventos_.unlock();
        eventos_.close();
        if (read.ok())
            codes_ = EventosRec(codes);

        if (const auto unit = pr::rounding_unit(settings_.arredond()))
            unit_ = *unit;
        default_date_ = settings_.dtsis();
        notes_ = pr::notes_in_use(settings_);
        c_.toolbar->ButtonEnabled(kSalvar, false);
        c_.toolbar->ButtonEnabled(kCancelar, false);

        // The saved payslip key starts as "no payslip" rather than whatever the area held.
        WRecKey w = WRecKey::instance();
        if (w.key().find_first_not_of("0123456789") != std::string::npos)
            w.set_none();

        show_newest();
    }

    // ---------------------------------------------------------------- states and browsing

    void set_browse_state()
    {
        set_toolbar_state(*c_.toolbar, kBrowse);
        c_.frm_key->setEnabled(false);
    }

    void set_edit_state()
    {
        set_toolbar_state(*c_.toolbar, held_key_ ? kHeld : kEdit);
        c_.frm_key->setEnabled(true);
    }

    Recibos screen_key() const
    {
        Recibos r;
        r.set_key(c_.ed_codifun->GetNumeric() % 1'000'000, Recibos::stored_date(c_.ed_datarec->GetNumeric() % 100'000'000),
                  c_.ed_tiporec->ListIndex() % 10);
        return r;
    }

    void browse()
    {
        show_positioned_receipt(screen_key(), 1, button_is("Anterior") ? Relation::Less : Relation::Greater);
    }

    void show_newest()
    {
        Recibos key;
        key.bytes().replace(Recibos::kAltKeyOffset, Recibos::kAltKeyLength, Recibos::kAltKeyLength, '9');
        show_positioned_receipt(key, 1, Relation::LessOrEqual);
    }

    // SHOW-NEXT-RECEIPT: the payslip next to `key` by key `key_index` (1: date order); only a
    // payslip really read is shown; a failed read is reported and leaves the screen as it was.
    // An unposted payslip is passed over: its key is free to post, and posting it is how the
    // clerk deals with one left by a station that died.
    void show_positioned_receipt(const Recibos& key, int key_index, Relation rel)
    {
        std::string bytes = key.bytes();
        bool again = false;
        const FileStatus st = read_posted(bytes, [&] {
            if (again) {
                // From the unposted one on, which stays free for the posting that takes it.
                recibos_.unlock();
                rel = rel == Relation::Less || rel == Relation::LessOrEqual ? Relation::Less : Relation::Greater;
            }
            again = true;
            return read_positioned(*this, recibos_, bytes, key_index, rel);
        });
        if (st == "10" || st == "23" || st == "99")
            return;
        if (!st.ok()) {
            read_error(st);
            return;
        }
        recibos_.unlock();
        rec_ = Recibos(bytes);
        clear_screen();
        show_receipt();
    }

    void retpes()
    {
        std::string bytes = Recibos().bytes();
        bytes.replace(0, Recibos::kKeyLength, WRecKey::instance().key());
        const FileStatus st = read_with_retry(*this, recibos_, bytes);
        if (st == "99")
            return;
        recibos_.unlock();
        // A pick that became an unposted payslip meanwhile is no payslip to show.
        if (st == "23" || (st.ok() && Recibos(bytes).unposted())) {
            ShowMessageBox(message_text(QStringLiteral("Recibo inexistente !!!")), 64);
            return;
        }
        if (!st.ok()) {
            read_error(st);
            return;
        }
        rec_ = Recibos(bytes);
        clear_screen();
        show_receipt();
    }

    void read_error(FileStatus st) { ShowMessageBox(file_action_message("RECIBOS", FileAction::Read, st), 16); }

    // ---------------------------------------------------------------- screen

    void clear_screen()
    {
        c_.ed_datarec->SetNumeric(default_date_);
        c_.ed_tiporec->SetListIndex(1);
        c_.ed_datareca->SetNumeric(default_date_);
        c_.ed_tiporeca->SetListIndex(1);
        c_.ed_codifuna->SetText(QString());
        c_.ds_nomefuna->SetText(QString());
        c_.img_fotoa->clear();
        clear_employee_part();
    }

    void clear_employee_part()
    {
        set_photo(0);
        c_.ed_codifun->SetText(QString());
        for (MaskedEdit* e : {c_.ds_nomefun, c_.ds_observa, c_.ds_valosal, c_.ds_valogrt, c_.ds_salatot})
            e->SetText(QString());
        c_.cm_adi->clear();
        for (MaskedEdit* t : c_.totals)
            t->SetText(QString());
        for (QLabel* l : c_.notes)
            l->clear();
        c_.ds_eventos->setText(QStringLiteral("000/40"));
        c_.lv_eventos->setFocus();
        ListView::Fill fill(*c_.lv_eventos);
        c_.lv_eventos->ListClear();
        for (int i = 1; i <= kRows; ++i)
            write_row(i, pr::Line{});
    }

    // The employee's name, remark and salary.
    void show_employee(const Funcion& employee)
    {
        c_.ds_nomefun->set_record_text(employee.nomefun());
        c_.ds_observa->set_record_text(employee.observa());
        c_.ds_valosal->SetNumeric(employee.valosal());
        c_.ds_valogrt->SetNumeric(employee.valogrt());
        c_.ds_salatot->SetNumeric(employee.valosal() + employee.valogrt());
    }

    // The employee's photo (code 0: none); the "PictureFile" property names the file looked for.
    void set_photo(std::int64_t code)
    {
        c_.img_foto->setProperty("PictureFile", code == 0 ? QString()
                                                          : QString::fromStdString((folders::photo_folder() / folders::photo_name(code)).string()));
        show_employee_photo(c_.img_foto, code);
    }

    static void set_or_blank(MaskedEdit* e, std::int64_t v)
    {
        if (v == 0)
            e->SetText(QString());
        else
            e->SetNumeric(v);
    }

    std::string description(int code) const
    {
        if (code < 1 || code > EventosRec::kPayCodes)
            return std::string(EventosRec::kEvtDesceve.length, ' ');
        return codes_.desceve(code);
    }

    // Row i of the list shows line i (an empty line as an empty row). The list always has its
    // 40 rows, so every line has one.
    void write_row(int i, const pr::Line& line)
    {
        while (c_.lv_eventos->ListCount() < i)
            c_.lv_eventos->ListAddItem();
        const auto text = [](const char* picture, std::int64_t v) { return QString::fromLatin1(edit_blank_when_zero(picture, v).c_str()); };
        const bool empty = line.code == 0;
        c_.lv_eventos->ListItemSetText(i, kColCode, empty ? QString() : QString::number(line.code));
        c_.lv_eventos->ListItemSetText(i, kColEvento, QString::number(line.code));
        c_.lv_eventos->ListItemSetText(i, kColDesc, empty ? QString() : from_field(description(line.code)));
        c_.lv_eventos->ListItemSetText(i, kColRef, text(kReferencePicture, line.reference));
        c_.lv_eventos->ListItemSetText(i, kColEarning, line.kind == pr::kEarning ? text(kValuePicture, line.value) : QString());
        c_.lv_eventos->ListItemSetText(i, kColDeduction, line.kind == pr::kDeduction ? text(kValuePicture, line.value) : QString());
        c_.lv_eventos->ListItemSetText(i, kColReferen, QString::number(line.reference));
        c_.lv_eventos->ListItemSetText(i, kColValorec, QString::number(line.value));
    }

    // SHOW-RECEIPT: the key, the employee, the lines, the earlier advance and the totals.
    void show_receipt()
    {
        c_.ed_codifun->SetNumeric(rec_.rec_codifun());
        LLink::instance().set_days_code(rec_.rec_codifun());
        lerfun(false);
        c_.ed_datarec->SetNumeric(Recibos::screen_date(rec_.rec_datarec()));
        c_.ed_tiporec->SetListIndex(static_cast<int>(rec_.tiporec()));
        show_lines();
    }

    // The lines, the earlier advance and the totals, as the record area holds them.
    void show_lines()
    {
        const std::int64_t type = rec_.tiporec();
        Centavos advance = 0;
        {
            ListView::Fill fill(*c_.lv_eventos);
            for (int i = 1; i <= kRows; ++i) {
                const pr::Line line = pr::line_of(rec_, i);
                if ((type == 2 && (line.code == 3 || line.code == 4)) || (type == 4 && (line.code == 9 || line.code == 10)))
                    advance += line.value;
                write_row(i, line);
            }
        }
        if (type == 2 || type == 4) {
            const std::string amount = advance >= 10'000'000 ? edit("zzz.zz9,99", advance) : edit_blank_when_zero(kValuePicture, advance);
            c_.cm_adi->setText(QStringLiteral("Adiantamento Anterior ") + QString::fromLatin1(amount.c_str()));
        }
        compute_totals();
    }

    // COMPUTE-TOTALS
    void compute_totals()
    {
        figures_ = pr::compute_totals(rec_, codes_, notes_);
        const std::array<Centavos, 7> values{figures_.earnings, figures_.deductions, figures_.net, figures_.bank_earnings,
                                             figures_.bank_deductions, figures_.bank, figures_.cash};
        for (std::size_t i = 0; i < values.size(); ++i)
            c_.totals[i]->SetText(signed_total(values[i]));
        for (std::size_t i = 0; i < c_.notes.size(); ++i)
            c_.notes[i]->setText(figures_.notes[i] == 0 ? QString() : QString::number(figures_.notes[i]));
        c_.ds_eventos->setText(QStringLiteral("%1/40").arg(figures_.lines, 3, 10, QLatin1Char('0')));
    }

    // ---------------------------------------------------------------- employee check

    bool posting() const
    {
        return posting_mode_ == kModeManual || posting_mode_ == kModeAutomatico || posting_mode_ == kModeAlterar;
    }

    // LERFUN. An employee is shown only when really read; a reservation (a code without a name)
    // is no employee. A payslip shown is always shown with its own employee, whatever the mode:
    // `checks` is off for display, so a dismissed employee's old payslip still shows his name,
    // and a payslip that a stopped hire confirmation filed under the permanent code shows the
    // provisional employee it still belongs to. A posting checks the code typed as it stands.
    void lerfun(bool checks = true)
    {
        for (MaskedEdit* e : {c_.ds_nomefun, c_.ds_valosal, c_.ds_valogrt, c_.ds_salatot, c_.ds_observa, c_.ds_nomefuna})
            e->SetText(QString());
        refusal_.clear();
        employee_ok_ = false;
        set_photo(0);
        c_.img_fotoa->clear();
        const std::int64_t code = LLink::instance().days_code();
        if (code == 0)
            return;
        const bool checking = checks && posting();
        Funcion employee;
        FileStatus st;
        if (checking) {
            employee.set_codifun(code);
            st = funcion_.read(employee.bytes());
        } else {
            st = read_payslip_employee(funcion_, code, employee, [](const std::function<FileStatus()>& read) { return read(); });
        }
        const bool found = st.ok() && !employee.is_reservation();
        if (!st.ok() && !(st == "23") && !(st == "99")) {
            ShowMessageBox(damaged_file_message("FUNCION", st), 16);
            refusal_ = QStringLiteral("damaged");
        } else if (checking) {
            if (st == "99")
                refusal_ = QStringLiteral("Registro sendo Acessado !!!");
            else if (st == "23")
                refusal_ = utf8("Funcionário inexistente !!!");
            else if (const std::string refused = posting_refusal(employee); !refused.empty())
                refusal_ = QString::fromStdString(refused);
            else
                refusal_ = dismissal_or_situation(employee);
            if (!refusal_.isEmpty())
                ShowMessageBox(message_text(refusal_), 64);
        }
        if (refusal_.isEmpty() && found) {
            emp_ = employee;
            employee_ok_ = true;
            show_employee(employee);
            set_photo(photo_code(employee));
            if (c_.frm_automatico->isVisible()) {
                c_.ds_nomefuna->set_record_text(employee.nomefun());
                c_.img_fotoa->setPixmap(c_.img_foto->pixmap());
            }
        }
        funcion_.unlock();
    }

    // The posting's own refusals of an employee: dismissed, or in a situation whose table row
    // takes no payslips. Empty when neither refuses.
    QString dismissal_or_situation(const Funcion& employee) const
    {
        if (employee.datdemi() != 0)
            return utf8("Funcionário demitido !!!");
        const std::int64_t row = employee.situaca();
        if (row < 1 || row > ParametRec::kTableRows || settings_.tab_lancrec(static_cast<int>(row)) != "N")
            return {};
        const std::string name = settings_.tab_situaca(static_cast<int>(row));
        const std::size_t pair = name.find("  ");
        return utf8("Funcionário ") + from_record(name.substr(0, pair)) + QStringLiteral(" !!!");
    }

    // ---------------------------------------------------------------- key entry

    void lerkey()
    {
        set_photo(0);
        const std::int64_t code = c_.ed_codifun->GetNumeric() % 1'000'000;
        if (code == 0) {
            refuse_key(utf8("Código inválido !!!"), 64, c_.ed_codifun);
            return;
        }
        LLink::instance().set_days_code(code);
        lerfun();
        if (!refusal_.isEmpty() || !employee_ok_) {
            c_.ed_codifun->setFocus();
            return;
        }
        const std::int64_t date = c_.ed_datarec->GetNumeric() % 100'000'000;
        if (!nvxlib::valid_date(date)) {
            refuse_key(utf8("Data inválida !!!"), 64, c_.ed_datarec);
            return;
        }
        const Recibos key = screen_key();
        // While another station's scope runs, every read with lock answers "99": wait for its
        // end rather than call the payslip existing.
        if (change_when_free(c_.frm_bloq, recibos_, [] { return FileStatus(); }) == "99") {
            c_.ed_codifun->setFocus();
            return;
        }
        std::string bytes = key.bytes();
        const FileStatus st = recibos_.read(bytes, 0, Lock::Yes);
        if (st == "23" || (st.ok() && Recibos(bytes).unposted())) {
            new_receipt(key, date, st.ok());
            return;
        }
        recibos_.unlock();
        if (st.ok() || st == "99")
            refuse_key(utf8("Recibo já existente !!!"), 16, c_.ed_codifun);
        else {
            read_error(st);
            c_.ed_codifun->setFocus();
        }
    }

    void refuse_key(const QString& words, int style, QWidget* focus)
    {
        ShowMessageBox(message_text(words), style);
        focus->setFocus();
    }

    enum class Reserved { Yes, Taken, Refused, Failed };

    // The payslip's employee read with its lock into `held`, on an open of its own, and held
    // until the payslip is written and held: a hire confirmation marks the employee under that
    // lock, so no payslip lands under a code that is moving away, and the employee form's
    // Excluir, which takes it too, never meets a payslip between its write and its lock.
    // The employee is judged on this record, the one the payslip is made from: dismissed, in
    // a situation without payslips or (in the automatic run) of another group since the read
    // without lock, it is refused, or passed over by the run as its walk passes it over.
    // Refused: it may not be posted now (told, but for the run's silent pass); Failed: given up
    // at the wait, or a damaged read (told). The lock is the caller's to release
    // (funcion_hold_.unlock()).
    Reserved hold_employee(std::int64_t code, Funcion& held)
    {
        held = Funcion();
        held.set_codifun(code);
        const FileStatus st = wait_for_record(c_.frm_bloq, [&] { return funcion_hold_.read(held.bytes(), 0, Lock::Yes); });
        const bool automatic = posting_mode_ == kModeAutomatico;
        if (st.ok() && automatic && !can_be_posted(held))
            return Reserved::Refused;
        QString refusal;
        if (st == "23")
            refusal = utf8("Funcionário inexistente !!!");
        else if (st.ok()) {
            refusal = QString::fromStdString(posting_refusal(held));
            if (refusal.isEmpty() && !automatic)  // the run's own tests were made above
                refusal = dismissal_or_situation(held);
        } else if (!(st == "99"))
            ShowMessageBox(damaged_file_message("FUNCION", st), 16);
        if (!refusal.isEmpty())
            ShowMessageBox(message_text(refusal), 64);
        return !refusal.isEmpty() ? Reserved::Refused : st.ok() ? Reserved::Yes : Reserved::Failed;
    }

    // NEW-RECEIPT: the payslip with its default lines, its carries and the totals of those lines
    // is written at once, reserving its key, and held locked while it is edited; killed at any
    // moment after, it leaves a whole payslip (or an unposted one, when its totals have no
    // record form). `over`: an unposted payslip that a posting left under the key, now held by
    // this station, is posted anew over it. Taken: the key was taken or is held by another
    // station; Refused: the employee may not be posted (hold_employee); Failed: anything else,
    // told already (or given up at the wait).
    Reserved new_receipt(const Recibos& key, std::int64_t date, bool over = false)
    {
        const bool manual = posting_mode_ != kModeAutomatico;
        // The employee's lock comes before its payslip's, as a hire confirmation takes them: one
        // waiting for a payslip this posting held while it waited for the employee would wait
        // for it in turn. The unposted payslip is let go, and taken again once the employee is held.
        if (over)
            recibos_.unlock();
        Funcion employee;
        if (const Reserved held = hold_employee(key.rec_codifun(), employee); held != Reserved::Yes) {
            funcion_hold_.unlock();
            recibos_.unlock();
            c_.ed_codifun->setFocus();
            return held;
        }
        if (over) {
            std::string again = key.bytes();
            const FileStatus st = recibos_.read(again, 0, Lock::Yes);
            if (st == "23") {
                over = false;  // gone meanwhile: written anew
            } else if (!st.ok() || !Recibos(again).unposted()) {
                // Another station posts it now, or posted it meanwhile: it is theirs.
                funcion_hold_.unlock();
                recibos_.unlock();
                if (!st.ok() && !(st == "99")) {
                    read_error(st);
                    c_.ed_codifun->setFocus();
                    return Reserved::Failed;
                }
                if (manual)
                    refuse_key(utf8("Recibo já existente !!!"), 16, c_.ed_codifun);
                return Reserved::Taken;
            }
        }
        // The payslip is made from the employee as it stands under the lock: a change saved
        // since the first read (a raise) is in it, and on screen.
        emp_ = employee;
        show_employee(emp_);
        rec_ = Recibos();
        rec_.set_key(key.rec_codifun(), key.rec_datarec(), key.tiporec());
        amounts_ = pr::amounts_of(emp_);
        const std::int64_t type = key.tiporec();
        const auto days = nvxlib::days_between(emp_.datadmi(), date);
        const auto lines = pr::default_lines(codes_, pr::default_source(emp_, codes_, type), amounts_, settings_.referen(), type, days);
        for (std::size_t i = 0; i < lines.size(); ++i)
            pr::put_line(rec_, static_cast<int>(i) + 1, lines[i]);
        if (type == 2 || type == 4)
            carry_earlier_amounts();
        pr::sort_lines(rec_);
        figures_ = pr::store_totals(rec_, codes_, notes_);

        const FileStatus written = change_when_free(c_.frm_bloq, recibos_, [&] {
            return over ? recibos_.rewrite(rec_.bytes()) : recibos_.write(rec_.bytes());
        });
        if (written == "22") {
            funcion_hold_.unlock();
            if (manual)
                refuse_key(utf8("Recibo já existente !!!"), 16, c_.ed_codifun);
            return Reserved::Taken;
        }
        if (!written.ok()) {
            funcion_hold_.unlock();
            recibos_.unlock();
            if (!(written == "99"))
                ShowMessageBox(file_action_message("RECIBOS", FileAction::Write, written), 16);
            c_.ed_codifun->setFocus();
            return Reserved::Failed;
        }
        std::string held = rec_.bytes();
        const FileStatus locked = read_with_retry(*this, recibos_, held);
        funcion_hold_.unlock();
        if (!locked.ok()) {
            // Another station took the payslip the moment it was written: it is theirs now.
            if (!(locked == "99"))
                read_error(locked);
            recibos_.unlock();
            return locked == "99" ? Reserved::Taken : Reserved::Failed;
        }
        new_receipt_ = true;
        held_key_ = rec_.key();
        if (type == 2 || type == 4)
            WRecKey::instance().set_key(rec_.key());
        show_lines();
        c_.frm_key->setEnabled(false);
        set_toolbar_state(*c_.toolbar, kHeld);
        c_.lv_eventos->setFocus();
        return Reserved::Yes;
    }

    // ---------------------------------------------------------------- carries

    // CARRY-ADVANCES and CARRY-PREVIOUS-ROUNDING in one backward walk over the employee's
    // earlier payslips (same date with a lower type, then older dates). The advance taken is the
    // latest one of the advance type dated after the employee's previous payslip of the new
    // payslip's own type: an older one was deducted by that payslip already. An unposted payslip
    // is no payslip here. The carries go into the new payslip before it is first written, so
    // its reservation already holds them.
    void carry_earlier_amounts()
    {
        const std::int64_t type = rec_.tiporec();
        const std::int64_t advance_type = type == 2 ? 1 : 3;
        const int advance_code = type == 2 ? 3 : 9;
        const int grt_advance_code = type == 2 ? 4 : 10;
        Centavos advance = 0;
        Centavos grt_advance = 0;
        Centavos rounding = 0;
        char rounding_kind = ' ';
        bool advance_seen = false;

        std::string bytes = rec_.bytes();
        FileStatus st = recibos_.start(bytes, 0, Relation::Less);
        while (st.ok()) {
            st = read_posted(bytes, [&] {
                return wait_for_record(c_.frm_bloq, [&] { return recibos_.read_previous(bytes); });
            });
            if (!st.ok()) {
                if (!(st == "10") && !(st == "99"))
                    read_error(st);
                break;
            }
            const Recibos earlier(bytes);
            if (earlier.rec_codifun() != rec_.rec_codifun())
                break;
            if (earlier.tiporec() == advance_type && !advance_seen) {
                advance_seen = true;
                for (int i = 1; i <= kRows; ++i) {
                    if (earlier.codieve(i) == advance_code)
                        advance = earlier.valoeve(i);
                    else if (earlier.codieve(i) == grt_advance_code)
                        grt_advance = earlier.valoeve(i);
                }
            } else if (earlier.tiporec() == type) {
                for (int i = 1; i <= kRows; ++i) {
                    if (earlier.codieve(i) == pr::kCodeCashRounding) {
                        rounding = earlier.valoeve(i);
                        rounding_kind = earlier.vencdes(i) == Recibos::kEarning ? pr::kEarning : pr::kDeduction;
                    }
                }
                break;
            }
        }

        struct Carry {
            int code;
            char kind;
            Centavos value;
        };
        const std::array<Carry, 3> carries{{{advance_code, pr::kDeduction, advance},
                                            {grt_advance_code, pr::kDeduction, grt_advance},
                                            {6, rounding_kind == pr::kEarning ? pr::kDeduction : pr::kEarning, rounding}}};
        QStringList dropped;
        int line = 1;
        for (const Carry& carry : carries) {
            if (carry.value == 0)
                continue;
            while (line <= kRows && rec_.codieve(line) != 0)
                ++line;
            if (line > kRows) {
                dropped << QStringLiteral("%1").arg(carry.code, 3, 10, QLatin1Char('0'));
                continue;
            }
            pr::put_line(rec_, line, pr::Line{carry.code, 100, carry.kind, carry.value});
        }
        if (!dropped.isEmpty())
            ShowMessageBox(message_text(utf8("Recibo sem linha livre para o evento ") + dropped.join(QLatin1Char(' ')) + QStringLiteral(" !!!")), 48);
    }

    // ---------------------------------------------------------------- automatic posting

    void automatico()
    {
        new_receipt_ = false;
        auto_found_ = false;
        auto_saved_ = Recibos();
        release_held();
        clear_screen();
        set_edit_state();
        c_.frm_automatico->setVisible(true);
        c_.frm_automatico->raise();
        c_.ed_codifuna->setFocus();
    }

    // Ends the run with `words` (none: told already) and the browse state. The screen shows the
    // payslip the run saved last, whole, or nothing: never the key of an employee the run passed
    // over with another one's lines, and Recibo prints what is shown.
    void end_automatic_run(const QString& words = {}, int style = 0)
    {
        rec_ = auto_saved_;
        clear_employee_part();
        if (rec_.rec_codifun() != 0)
            show_receipt();
        if (!words.isEmpty())
            ShowMessageBox(message_text(words), style);
        set_browse_state();
    }

    // LANAUT: from the employee on screen (or `first`, Salvar's next one) on, in code or name
    // order, the first one who can be paid and has no payslip of the run's date and type gets
    // it. The existence test takes no lock: a payslip on file, or held by another station (being
    // posted there), is skipped and never posted over; a file that cannot be read ends the run
    // with its message.
    void lanaut(const Funcion* first = nullptr)
    {
        release_held();
        c_.frm_automatico->setVisible(false);
        c_.ed_tiporec->SetListIndex(c_.ed_tiporeca->ListIndex());
        c_.ed_datarec->SetNumeric(c_.ed_datareca->GetNumeric() % 100'000'000);
        const std::int64_t date = c_.ed_datarec->GetNumeric() % 100'000'000;
        const bool by_name = c_.chk_alfa->isChecked();

        Funcion start;
        if (first != nullptr) {
            start = *first;
        } else {
            start.set_codifun(c_.ed_codifun->GetNumeric() % 1'000'000);
            start.set_codifun_alt(c_.ed_codifun->GetNumeric() % 1'000'000);
            if (by_name)
                start.set_nomefun(c_.ds_nomefun->record_text());
        }
        std::string bytes = start.bytes();
        FileStatus st = funcion_.start(bytes, by_name ? 1 : 0, Relation::GreaterOrEqual);
        const QString end_words = auto_found_ ? utf8("Lançamento automático já efetuado !!!") : utf8("Funcionários inexistentes !!!");
        if (st == "23") {
            end_automatic_run(end_words, 48);
            return;
        }
        if (!st.ok()) {
            end_automatic_run(damaged_file_message("FUNCION", st), 16);
            return;
        }
        for (;;) {
            st = read_with_retry(*this, [&] { return funcion_.read_next(bytes); });
            if (st == "10") {
                end_automatic_run(end_words, 48);
                return;
            }
            if (st == "99") {
                end_automatic_run();
                return;
            }
            if (!st.ok()) {
                end_automatic_run(damaged_file_message("FUNCION", st), 16);
                return;
            }
            const Funcion employee(bytes);
            if (!can_be_posted(employee))
                continue;
            const Recibos key = [&] {
                Recibos r;
                r.set_key(employee.codifun(), Recibos::stored_date(date), c_.ed_tiporec->ListIndex() % 10);
                return r;
            }();
            std::string probe = key.bytes();
            FileStatus exists = recibos_.read(probe, 0, Lock::No);
            bool over = false;
            if (exists.ok() && Recibos(probe).unposted()) {
                // Left by a posting that never ended: posted anew, unless a station posts it now.
                exists = recibos_.read(probe, 0, Lock::Yes);
                over = exists.ok() && Recibos(probe).unposted();
                if (exists.ok() && !over)
                    recibos_.unlock();
            }
            if (!over && (exists.ok() || exists == "99"))
                continue;
            if (!over && !(exists == "23")) {
                end_automatic_run(damaged_file_message("RECIBOS", exists), 16);
                return;
            }
            clear_employee_part();
            emp_ = employee;
            employee_ok_ = true;
            auto_employee_ = employee;
            auto_by_name_ = by_name;
            c_.ed_codifun->SetNumeric(employee.codifun());
            show_employee(employee);
            // Only a key taken or held by another station meanwhile, or an employee refused,
            // moves on to the next employee; any other failure ends the run with its message.
            const Reserved reserved = new_receipt(key, date, over);
            if (reserved == Reserved::Taken || reserved == Reserved::Refused) {
                clear_employee_part();
                continue;
            }
            if (reserved == Reserved::Failed) {
                end_automatic_run();
                return;
            }
            auto_found_ = true;
            return;
        }
    }

    // The group, employment, situation and reservation tests of the automatic run.
    bool can_be_posted(const Funcion& employee) const
    {
        const std::int64_t group = c_.ed_nrgrupo->GetNumeric() % 10;
        if (employee.is_reservation() || (group != 0 && employee.nrgrupo() != group))
            return false;
        return dismissal_or_situation(employee).isEmpty();
    }

    // Salvar's continuation: the employee after the one just posted, in the run's order.
    void next_automatic_employee()
    {
        std::string bytes = auto_employee_.bytes();
        FileStatus st = funcion_.start(bytes, auto_by_name_ ? 1 : 0, Relation::Greater);
        if (st.ok())
            st = read_with_retry(*this, [&] { return funcion_.read_next(bytes); });
        if (st == "10" || st == "23") {
            end_automatic_run(utf8("Lançamento automático já efetuado !!!!"), 48);
            return;
        }
        if (st == "99") {
            end_automatic_run();
            return;
        }
        if (!st.ok()) {
            end_automatic_run(damaged_file_message("FUNCION", st), 16);
            return;
        }
        // Not shown: the payslip just saved stays on screen until the next one is reserved.
        const Funcion next(bytes);
        lanaut(&next);
    }

    // ---------------------------------------------------------------- printing one payslip

    // Recibo: the payslip shown, with its own employee read for it, on the overlay FRECIBO.
    // Every step's failure is told; nothing is printed with another employee's data.
    void imprimir()
    {
        if (c_.ed_codifun->GetNumeric() == 0 || rec_.rec_codifun() == 0)
            return;
        Funcion employee;
        const FileStatus st = read_payslip_employee(funcion_, rec_.rec_codifun(), employee,
                                                    [this](const std::function<FileStatus()>& read) { return read_with_retry(*this, read); });
        if (st == "99")
            return;
        if (st == "23" || (st.ok() && employee.is_reservation())) {
            ShowMessageBox(message_text(utf8("Funcionário inexistente !!!")), 48);
            return;
        }
        if (!st.ok()) {
            ShowMessageBox(damaged_file_message("FUNCION", st), 16);
            return;
        }
        print::Status s = print::print_setup_call("Emissão de Recibos", {}, this);
        print::PrintJob job;
        if (s.ok())
            s = job.open(print::kPayslipOverlay, print::JobOptions{{}, this});
        if (s.ok())
            s = print::write_payslip(job, print::PayslipPrint{rec_, employee, settings_, codes_,
                                                             std::string(print::payslip_type_title(rec_.tiporec())),
                                                             employee.nrgrupo()});
        if (s.ok())
            s = job.close();
        else
            job.discard();
        if (!s.ok() && s.code != print::Code::Cancelled)
            ShowMessageBox(message_text(QString::fromStdString(s.text())), 16);
    }

    // ---------------------------------------------------------------- line editor steps

    // CALEVE
    void caleve()
    {
        const pr::Proposal p = pr::propose_line(codes_, caleve_code_, edit_value_, figures_.cash, unit_, settings_.referen(), amounts_);
        if (p.reference) {
            c_.ed_referen->SetNumeric(*p.reference);
            reference_on_entry_ = *p.reference;
        }
        edit_value_ = p.value;
        edit_kind_ = p.kind;
        c_.frm_vencdes->setTitle(QString());
        c_.ed_valoeve->SetText(QString());
        if (edit_value_ != 0)
            c_.ed_valoeve->SetNumeric(edit_value_);
        c_.frm_vencdes->setTitle(QLatin1String(edit_kind_ == pr::kEarning ? kCaptionEarning : kCaptionDeduction));
    }

    void refuse_line(const QString& words, QWidget* focus)
    {
        focus->setFocus();
        ShowMessageBox(message_text(words), 48);
    }

    // ADDEVE
    void addeve()
    {
        if (selected_line_ < 1 || selected_line_ > kRows)
            return;
        const std::int64_t code = c_.ed_codieve->GetNumeric();
        if (code == 0 || code == 6 || code > EventosRec::kPayCodes) {
            refuse_line(utf8("Evento inválido !!!"), c_.ed_codieve);
            return;
        }
        if (rtrim(c_.ds_desceve->record_text()).empty() || !codes_.registered(static_cast<int>(code))) {
            refuse_line(utf8("Evento sem descrição !!!"), c_.ed_codieve);
            return;
        }
        for (int i = 1; i <= kRows; ++i) {
            if (i != selected_line_ && rec_.codieve(i) == code) {
                refuse_line(utf8("Evento já existente !!!"), c_.ed_codieve);
                return;
            }
        }
        bool value_ok = true;
        const std::int64_t value = c_.ed_valoeve->GetNumeric(&value_ok);
        if (!value_ok || value > pr::kMaxLineValue) {
            refuse_line(utf8("Valor do evento superior a 99.999,99 !!!"), c_.ed_valoeve);
            return;
        }
        bool reference_ok = true;
        const std::int64_t reference = c_.ed_referen->GetNumeric(&reference_ok);
        if (!reference_ok || reference > max_value(Recibos::kReferen)) {
            refuse_line(utf8("Referência inválida !!!"), c_.ed_referen);
            return;
        }
        close_line_editor();
        pr::put_line(rec_, selected_line_, pr::Line{static_cast<int>(code), reference, edit_kind_, value});
        selected_line_ = 0;
        pr::sort_lines(rec_);
        show_lines();
    }

    // EXCEVE: the line goes and the lines below move up, so the payslip stays packed.
    void exceve()
    {
        const int row = selected_line_;
        selected_line_ = 0;
        if (row >= 1 && row <= kRows && rec_.codieve(row) != 0
            && ShowMessageBox(message_text(utf8("Deseja realmente excluir evento ?")), 292) == 6) {
            for (int i = row; i < kRows; ++i)
                pr::put_line(rec_, i, pr::line_of(rec_, i + 1));
            rec_.clear_line(kRows);
            show_lines();
            return;
        }
        compute_totals();
    }

    // ---------------------------------------------------------------- posting actions

    void manual()
    {
        new_receipt_ = false;
        release_held();
        clear_screen();
        set_edit_state();
        c_.ed_codifun->setFocus();
    }

    void release_held()
    {
        if (held_key_)
            recibos_.unlock();
        held_key_.reset();
    }

    void alterar()
    {
        if (c_.ed_codifun->GetNumeric() == 0)
            return;
        const Recibos key = screen_key();
        WRecKey::instance().set_key(key.key());
        std::string bytes = key.bytes();
        const FileStatus st = read_with_retry(*this, recibos_, bytes);
        if (st == "99")
            return;
        if (st == "23") {
            recibos_.unlock();
            ShowMessageBox(message_text(utf8("Recibo excluído em outra estação !!!")), 48);
            return;
        }
        if (!st.ok()) {
            recibos_.unlock();
            read_error(st);
            return;
        }
        rec_ = Recibos(bytes);
        held_key_ = rec_.key();
        amounts_ = employee_ok_ ? pr::amounts_of(emp_) : pr::EmployeeAmounts{};
        set_edit_state();
        c_.frm_key->setEnabled(false);
        show_lines();
        c_.lv_eventos->setFocus();
    }

    void excluir()
    {
        if (c_.ed_codifun->GetNumeric() == 0)
            return;
        WRecKey::instance().set_key(rec_.key());
        if (ShowMessageBox(message_text(utf8("Exclui Recibo ?")), 292) == 7) {
            recibos_.unlock();
            return;
        }
        const FileStatus st = change_when_free(c_.frm_bloq, recibos_, [&] { return recibos_.remove(rec_.bytes()); });
        if (!st.ok()) {
            if (!(st == "99"))
                ShowMessageBox(file_action_message("RECIBOS", FileAction::Delete, st), 16);
            return;
        }
        recibos_.unlock();
        clear_screen();
        show_newest();
    }

    // A new payslip reserved by this posting and not yet saved.
    bool reserved_here() const
    {
        return (posting_mode_ == kModeManual || posting_mode_ == kModeAutomatico) && new_receipt_ && held_key_;
    }

    void cancelar()
    {
        c_.frm_automatico->setVisible(false);
        if (reserved_here()) {
            const FileStatus st = change_when_free(c_.frm_bloq, recibos_, [&] { return recibos_.remove(rec_.bytes()); });
            if (st == "99")
                return;  // Esc at the wait for another station's scope: the edit stays, held
            if (!st.ok()) {
                ShowMessageBox(file_action_message("RECIBOS", FileAction::Delete, st), 16);
                if (!(st == "23"))  // "23": deleted elsewhere, nothing kept
                    tell_kept_reservation();
            }
        }
        new_receipt_ = false;
        recibos_.unlock();
        held_key_.reset();
        c_.frm_linhaeve->setVisible(false);
        Recibos key;
        key.bytes().replace(0, Recibos::kKeyLength, WRecKey::instance().key());
        clear_screen();
        set_browse_state();
        show_positioned_receipt(key, 0, Relation::GreaterOrEqual);
        posting_mode_.clear();
    }

    // The server connection went in the middle of the work: the lock this station held went
    // with it, so nothing of the edit may be stored over what another station may hold by now.
    bool connection_lost(FileStatus st) const
    {
        const ServerFailure f = server_failure(Recibos::file_name());
        return f.fault == ServerFault::Lost && f.status == st;
    }

    // A payslip this posting reserved and could not delete stays on file as it was written,
    // with its default lines (or, after a commit whose answer the lost connection took, with
    // the edit): the clerk is told which, to check it.
    void tell_kept_reservation()
    {
        const QString type = from_record(Recibos::type_name(rec_.tiporec()));
        ShowMessageBox(message_text(utf8("Recibo do funcionário ") + QString::fromStdString(edit("999999", rec_.rec_codifun())) +
                                    QStringLiteral(" de ") + QString::fromStdString(edit("99/99/9999", Recibos::screen_date(rec_.rec_datarec()))) +
                                    QStringLiteral(" (") + type + utf8(") ficou no arquivo: confira seus eventos !!!")),
                       48);
    }

    // Salvar met a lost connection: the edit cannot be stored; a payslip the posting reserved
    // stays as written (told), and the form goes back to browsing.
    void give_up_lost_posting()
    {
        if (reserved_here())
            tell_kept_reservation();
        new_receipt_ = false;
        held_key_.reset();
        c_.frm_linhaeve->setVisible(false);
        c_.frm_automatico->setVisible(false);
        clear_screen();
        set_browse_state();
        posting_mode_.clear();
    }

    // VALIDATE-PAY-LINES, with the totals the record can hold.
    bool validate_pay_lines()
    {
        QString words;
        int first_line = 0;
        for (int i = 1; i <= kRows && first_line == 0; ++i)
            if (rec_.codieve(i) != 0)
                first_line = i;
        if (first_line == 0)
            words = QStringLiteral("Recibo sem eventos !!!");
        for (int i = 1; i <= kRows && words.isEmpty(); ++i)
            if (rec_.codieve(i) != 0 && rec_.valoeve(i) == 0)
                words = QStringLiteral("Evento %1 com valor zerado !!!").arg(rec_.codieve(i), 3, 10, QLatin1Char('0'));
        if (words.isEmpty()) {
            figures_ = pr::compute_totals(rec_, codes_, notes_);
            if (figures_.net < 0)
                words = utf8("Recibo com líquido negativo !!!");
            else if (figures_.bank < 0)
                words = utf8("Recibo com líquido do banco negativo !!!");
            else if (figures_.cash < 0)
                words = utf8("Recibo com diferença negativa !!!");
        }
        if (words.isEmpty())
            return true;
        ShowMessageBox(message_text(words), 48);
        return false;
    }

    // Salvar stores only the payslip reserved or held by this edit, under its own key; a failed
    // rewrite keeps the edit and the lock, so nothing typed is lost.
    void salvar()
    {
        if (!held_key_ || !validate_pay_lines())
            return;
        rec_.bytes().replace(0, Recibos::kKeyLength, *held_key_);
        figures_ = pr::store_totals(rec_, codes_, notes_);
        const FileStatus st = change_when_free(c_.frm_bloq, recibos_, [&] { return recibos_.rewrite(rec_.bytes()); });
        if (!st.ok()) {
            // Esc at the wait for another station's scope: the edit and its lock stay, as here.
            if (!(st == "99"))
                ShowMessageBox(file_action_message("RECIBOS", FileAction::Write, st), 16);
            if (connection_lost(st))
                give_up_lost_posting();
            return;
        }
        recibos_.unlock();
        held_key_.reset();
        new_receipt_ = false;
        if (posting_mode_ == kModeAutomatico) {
            auto_saved_ = rec_;
            next_automatic_employee();
            return;
        }
        set_browse_state();
    }

    // ---------------------------------------------------------------- data

    KeyedFile paramet_;
    KeyedFile eventos_;
    KeyedFile funcion_;       // the reads and the automatic run's walk
    KeyedFile funcion_hold_;  // the posting's hold on its employee (hold_employee)
    KeyedFile recibos_;

    ParametRec settings_;
    EventosRec codes_;
    Funcion emp_;
    Recibos rec_;
    Centavos unit_ = 0;
    std::int64_t default_date_ = 0;
    BanknotesInUse notes_{};
    pr::EmployeeAmounts amounts_;
    pr::Totals figures_;

    std::string posting_mode_;
    bool new_receipt_ = false;
    bool auto_found_ = false;      // the automatic run has started a payslip
    Funcion auto_employee_;        // the employee the run posted last
    Recibos auto_saved_;           // the payslip the run saved last (none: no code)
    bool auto_by_name_ = false;
    std::optional<std::string> held_key_;  // the payslip reserved or locked for this edit
    bool employee_ok_ = false;
    QString refusal_;
    int selected_line_ = 0;
    int caleve_code_ = 0;
    Centavos edit_value_ = 0;
    char edit_kind_ = pr::kDeduction;
    std::int64_t reference_on_entry_ = -1;

    PayslipEntryControls c_;
};

}  // namespace

ZELTA_MODULE_FORMS(ZELTA_FORM("020100-PayslipEntry", PayslipEntryForm))
