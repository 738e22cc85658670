// 010200-PayCodes ("Eventos"): the 150 pay codes of the pay-code record EVENTOS-REC, their line
// editor, and the pay-code listing. This file holds the form's steps; the controls are built in
// paycodes_controls.cpp, the table's rules are zelta/pay_code_rules.h, the listing's record is
// paycode_listing.h.
//
// States of the toolbar (1 Alterar, 2 Salvar, 3 Cancelar, 4 Imprimir, 5 spacer, 6 Sair):
//   browse       1 4 6 on, 2 3 off   the opening; Salvar, Cancelar
//   edit         2 3 on, 1 4 6 off   Alterar; the line editor closed
//   line editor  2 3 off as well     Menu_Alterar; Frm_LinhaEve shown, Frm_Dados disabled
// Words (operation words first; the button word stays until the next button):
//   "ABRAR"            read PARAMET (probe) and EVENTOS, fill the list
//   "ADDITEM"          Bt_Confirma: the line editor's content into its pay code, in memory
//   "EXCITEM"          Menu_Excluir: the pay code reset after the question, in memory
//   button "Alterar"   edit state
//   button "Cancelar"  browse state, the list filled again from the working copy
//   button "Salvar"    SAVE-WHOLE-RECORD of EVENTOS, then browse state
//   button "Imprimir"  PRINT-PAYCODE-LIST
#include "paycode_listing.h"
#include "paycodes_controls.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/pay_code_defaults.h"
#include "zelta/pay_code_rules.h"
#include "zelta/picture.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form.h"
#include "zelta/ui/form_builder.h"
#include "zelta/ui/message_box.h"
#include "zelta/ui/module.h"
#include "zelta/ui/text.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>

#include <set>
#include <string>

namespace {

using namespace zelta;
using namespace zelta::ui;
using namespace zelta::registers;

constexpr int kPopupOffset = 80;  // twips, right and down of the pointer

constexpr ToolbarState kBrowse{"browse", buttons({1, 4, 6}), buttons({2, 3})};
constexpr ToolbarState kEdit{"edit", buttons({2, 3}), buttons({1, 4, 6})};
constexpr ToolbarState kLineEditor{"line editor", 0, buttons({2, 3})};

QString cell_text(std::string_view field) { return from_field(field); }
QString hidden_number(std::int64_t v, int digits) { return QStringLiteral("%1").arg(v, digits, 10, QLatin1Char('0')); }
QString utf8(const char* s) { return QString::fromUtf8(s); }
QString rec_text(std::string_view cp1252) { return from_record(cp1252); }

// The text without its trailing blanks.
QString rtrimmed(QString s)
{
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

class PayCodesForm : public Form {
public:
    explicit PayCodesForm(QWidget* parent)
        : Form(parent),
          paramet_(folders::data_file(ParametRec::file_name()), ParametRec::file_layout()),
          eventos_(folders::data_file(EventosRec::file_name()), EventosRec::file_layout())
    {
        setObjectName(QStringLiteral("010200-PayCodes"));
        setWindowTitle(QStringLiteral("Eventos"));
        c_ = build_paycodes_controls(this);
        set_toolbar_state(*c_.toolbar, kBrowse);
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
        paramet_.close();
        eventos_.close();
    }

    // 010200-PROC-EVENTOS
    void procedure() override
    {
        if (operation_is("ABRAR"))
            abrar();
        else if (operation_is("ADDITEM") || operation_is("EXCITEM"))
            update_paycode_entry();
        else if (button_is("Alterar"))
            set_toolbar_state(*c_.toolbar, kEdit);
        else if (button_is("Cancelar")) {
            set_toolbar_state(*c_.toolbar, kBrowse);
            fill_pay_code_list();
        } else if (button_is("Salvar")) {
            salvar();
            set_toolbar_state(*c_.toolbar, kBrowse);
        } else if (button_is("Imprimir"))
            imprimir();
        end_operation();
    }

    void resizeEvent(QResizeEvent* e) override
    {
        Form::resizeEvent(e);
        place_line_editor(c_);
    }

private:
    void wire()
    {
        on(c_.toolbar, &ToolBar::ButtonClick, [this](int n) {
            // PAYCODE-TOOLBAR-CLICK
            switch (n) {
            case 1:
                set_button_word("Alterar");
                break;
            case 2:
                set_button_word("Salvar");
                break;
            case 3:
                set_button_word("Cancelar");
                break;
            case 4:
                set_button_word("Imprimir");
                break;
            case 6:
                CloseForm();
                return;
            default:
                break;
            }
            run_operation();
        });
        on(c_.lv_evento, &ListView::MouseUp, [this](int button, int, int x, int y) { paycode_list_popup(button, x, y); });
        // From the keyboard, the menu key or Shift+F10 is the right click on the selected row.
        for (const QKeySequence& keys : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
            auto* shortcut = new QShortcut(keys, c_.lv_evento);
            shortcut->setContext(Qt::WidgetShortcut);
            on(shortcut, &QShortcut::activated, [this] {
                const int n = c_.lv_evento->SelectedIndex();
                const QPoint at = n > 0 ? c_.lv_evento->visualRect(c_.lv_evento->model()->index(n - 1, 1)).center() : QPoint();
                paycode_list_popup(2, at.x(), at.y());
            });
        }
        on(c_.menu_alterar, &QAction::triggered, [this] { load_line_editor(); });
        on(c_.menu_excluir, &QAction::triggered, [this] {
            edit_code_ = c_.lv_evento->SelectedIndex();
            run("EXCITEM");
        });
        on(c_.bt_confirma, &QPushButton::clicked, [this] { run("ADDITEM"); });
        on(c_.bt_excitem, &QPushButton::clicked, [this] { close_line_editor(); });
        buttons_take_enter({c_.bt_confirma, c_.bt_excitem});
        on(c_.chk_ref, &QCheckBox::clicked, [this] {
            // DEFAULT-REF-PERCENT: ticked or not, a zero percentage becomes 100.
            if (c_.ed_perfixo->GetNumeric() == 0)
                c_.ed_perfixo->SetNumeric(10000);
        });
    }

    // ---------------------------------------------------------------- steps

    void abrar()
    {
        paramet_.open(OpenMode::Input);
        if (!check_settings_file(*this, paramet_, settings_))
            return;
        paramet_.close();
        // A file without its record shows the table as the start-up would leave a new one.
        EventosRec fresh = create_pay_codes();
        reset_fixed_pay_codes(fresh);
        std::string rec = fresh.bytes();
        if (!load_whole_record(*this, eventos_, "EVENTOS", rec))
            return;
        table_ = EventosRec(std::move(rec));
        edited_.clear();
        c_.lv_evento->setFocus(Qt::OtherFocusReason);
        c_.lv_evento->set_styles(true, true, true);
        fill_pay_code_list();
    }

    void fill_pay_code_list()
    {
        {
            ListView::Fill fill(*c_.lv_evento);
            c_.lv_evento->ListClear();
            for (int c = 1; c <= EventosRec::kPayCodes; ++c) {
                c_.lv_evento->ListAddItem();
                normalise_reference_flag(table_, c);
                show_row(c);
            }
        }
        Refresh(c_.lv_evento);
    }

    // Row c shows pay code c of the working copy.
    void show_row(int c)
    {
        c_.lv_evento->ListItemSetText(c, kColCode, QString::fromStdString(edit("999", c)));
        c_.lv_evento->ListItemSetText(c, kColDesc, cell_text(table_.desceve(c)));
        c_.lv_evento->ListItemSetText(c, kColTipo, cell_text(table_.tipo(c)));
        c_.lv_evento->ListItemSetText(c, kColBase, cell_text(table_.base(c)));
        c_.lv_evento->ListItemSetText(c, kColForma, cell_text(table_.forma(c)));
        c_.lv_evento->ListItemSetText(c, kColValor, QString::fromStdString(edit_blank_when_zero("zz.zz9,99", table_.valfixo(c))));
        c_.lv_evento->ListItemSetText(c, kColPercent, QString::fromStdString(edit_blank_when_zero("zz9,99", table_.perfixo(c))));
        c_.lv_evento->ListItemSetText(c, kColSinal, rec_text(table_.sinal(c)));
        c_.lv_evento->ListItemSetText(c, kColRef, rec_text(table_.ref(c)));
        c_.lv_evento->ListItemSetText(c, kColValfixo, hidden_number(table_.valfixo(c), 9));
        c_.lv_evento->ListItemSetText(c, kColPerfixo, hidden_number(table_.perfixo(c), 5));
    }

    void salvar()
    {
        const bool saved = save_whole_record(*this, eventos_, "EVENTOS", table_.bytes(), [this](std::string& stored) {
            // The pay codes altered or deleted here, then the flag rule over the whole table.
            for (int c : edited_)
                copy_field(stored, table_.bytes(), EventosRec::entry_offset(c), EventosRec::kEntryLength);
            EventosRec merged(std::move(stored));
            normalise_reference_flags(merged);
            stored = std::move(merged.bytes());
        });
        if (saved) {
            // The list shows the table as stored, with what other stations saved meanwhile.
            edited_.clear();
            const int selected = c_.lv_evento->SelectedIndex();
            fill_pay_code_list();
            c_.lv_evento->SetSelectedIndex(selected);
        }
    }

    void imprimir()
    {
        const print::Status s = registers::print_paycode_list(table_, settings_, this);
        // A missing print-settings form is reported by the loader itself; a closed print dialog
        // is the operator's choice.
        if (s.ok() || s.code == print::Code::Cancelled || s.code == print::Code::SetupFormFailed)
            return;
        ShowMessageBox(message_text(QString::fromStdString(s.text())), kStop);
    }

    // ---------------------------------------------------------------- list popup and line editor

    // PAYCODE-LIST-POPUP
    void paycode_list_popup(int button, int x, int y)
    {
        if (button != 2 || !button_is("Alterar"))
            return;
        const int n = c_.lv_evento->SelectedIndex();
        if (!is_free_pay_code(n)) {
            ShowMessageBox(message_text(utf8("Os 36 eventos iniciais são fixos, impossível alterar/excluir !!!")),
                           kExclamation);
            return;
        }
        prepare_line_editor();
        const int offset = qRound(kPopupOffset * logicalDpiX() / 1440.0);
        c_.menu_funcoes->popup(c_.lv_evento->viewport()->mapToGlobal(QPoint(x + offset, y + offset)));
    }

    // The editor cleared: every opening and every deletion starts from here.
    void prepare_line_editor()
    {
        c_.ds_evento->clear();
        c_.ed_desceve->clear();
        c_.ed_valfixo->clear();
        c_.ed_perfixo->clear();
        c_.ed_tpsinal->clear();
        c_.rbt_ven->setChecked(true);
        c_.rbt_bsal->setChecked(true);
        c_.rbt_bco->setChecked(true);
        c_.chk_ref->setChecked(false);
    }

    // LOAD-LINE-EDITOR
    void load_line_editor()
    {
        const int n = c_.lv_evento->SelectedIndex();
        if (!is_free_pay_code(n))
            return;  // the fixed codes never reach the editor
        c_.frm_dados->setEnabled(false);
        set_toolbar_state(*c_.toolbar, kLineEditor);
        c_.frm_linhaeve->setVisible(true);
        c_.frm_linhaeve->raise();
        edit_code_ = n;
        c_.ds_evento->SetNumeric(c_.lv_evento->ListItemText(n, kColCode).toLongLong());
        c_.ed_desceve->setText(c_.lv_evento->ListItemText(n, kColDesc));
        c_.ed_tpsinal->setText(c_.lv_evento->ListItemText(n, kColSinal).trimmed());
        const QString tipo = c_.lv_evento->ListItemText(n, kColTipo);
        if (tipo == QStringLiteral("Desconto"))
            c_.rbt_des->setChecked(true);
        else if (tipo == QStringLiteral("Vencimento"))
            c_.rbt_ven->setChecked(true);
        const QString base = c_.lv_evento->ListItemText(n, kColBase);
        if (base == rec_text(EventosRec::kBaseSalario))
            c_.rbt_bsal->setChecked(true);
        else if (base == rec_text(EventosRec::kBaseGrt))
            c_.rbt_bgrt->setChecked(true);
        else if (base == rec_text(EventosRec::kBaseSalarioGrt))
            c_.rbt_btot->setChecked(true);
        const QString forma = c_.lv_evento->ListItemText(n, kColForma);
        if (forma == rec_text(EventosRec::kFormaBanco))
            c_.rbt_bco->setChecked(true);
        else if (forma == rec_text(EventosRec::kFormaGrt))
            c_.rbt_grt->setChecked(true);
        c_.chk_ref->setChecked(c_.lv_evento->ListItemText(n, kColRef) == QStringLiteral("S"));
        c_.ed_valfixo->SetNumeric(c_.lv_evento->ListItemText(n, kColValfixo).toLongLong());
        c_.ed_perfixo->SetNumeric(c_.lv_evento->ListItemText(n, kColPerfixo).toLongLong());
    }

    // CLOSE-LINE-EDITOR
    void close_line_editor()
    {
        c_.frm_dados->setEnabled(true);
        set_toolbar_state(*c_.toolbar, kEdit);
        c_.frm_linhaeve->setVisible(false);
    }

    // UPDATE-PAYCODE-ENTRY: "ADDITEM" stores the editor's content, "EXCITEM" resets the entry.
    void update_paycode_entry()
    {
        QString message;
        if (!is_free_pay_code(edit_code_)) {
            // Nothing selected that the editor may change.
        } else if (operation_is("EXCITEM")) {
            if (!table_.registered(edit_code_)) {
                message = utf8("Evento não cadastrado !!!");
            } else {
                const QString question = utf8("Exclui evento ") + QString::fromStdString(edit("999", edit_code_)) +
                                         QStringLiteral(" ?");
                if (ShowMessageBox(message_text(question), kQuestionDefaultNo) != kNo) {
                    prepare_line_editor();
                    apply_line_editor();
                }
            }
        } else {
            const QString desc = c_.ed_desceve->text();
            const QString sinal = c_.ed_tpsinal->text();
            if (desc.trimmed().isEmpty()) {
                c_.ed_desceve->setFocus(Qt::OtherFocusReason);
                message = utf8("Descrição do evento inválido !!!");
            } else if (!(rtrimmed(sinal).isEmpty() || rtrimmed(sinal) == QStringLiteral("+") ||
                         rtrimmed(sinal) == QStringLiteral("-"))) {
                c_.ed_tpsinal->setFocus(Qt::OtherFocusReason);
                message = utf8("Sinal inválido !!!");
            } else {
                apply_line_editor();
            }
        }
        if (!message.isEmpty())
            ShowMessageBox(message_text(message), kExclamation);
    }

    // APPLY-LINE-EDITOR: the editor's content into entry EDIT-CODE and its row.
    void apply_line_editor()
    {
        close_line_editor();
        const int c = edit_code_;
        table_.set_desceve(c, c_.ed_desceve->record_text());
        const std::string sinal = c_.ed_tpsinal->record_text();
        table_.set_sinal(c, sinal.empty() ? std::string_view(" ") : std::string_view(sinal).substr(0, 1));
        table_.set_tipo(c, c_.rbt_des->isChecked() ? EventosRec::kTipoDesconto : EventosRec::kTipoVencimento);
        table_.set_base(c, c_.rbt_btot->isChecked()   ? EventosRec::kBaseSalarioGrt
                           : c_.rbt_bgrt->isChecked() ? EventosRec::kBaseGrt
                                                    : EventosRec::kBaseSalario);
        table_.set_forma(c, c_.rbt_grt->isChecked() ? EventosRec::kFormaGrt : EventosRec::kFormaBanco);
        table_.set_ref(c, c_.chk_ref->isChecked() ? EventosRec::kRefYes : EventosRec::kRefNo);
        put_low_digits(table_.bytes(), EventosRec::valfixo_field(c), c_.ed_valfixo->GetNumeric());
        put_low_digits(table_.bytes(), EventosRec::perfixo_field(c), c_.ed_perfixo->GetNumeric());
        edited_.insert(c);
        show_row(c);
        edit_code_ = 0;
    }


    PayCodesControls c_;
    KeyedFile paramet_;
    KeyedFile eventos_;
    ParametRec settings_;
    EventosRec table_;
    std::set<int> edited_;  // pay codes altered or deleted since the last save
    int edit_code_ = 0;     // EDIT-CODE
};

}  // namespace

ZELTA_MODULE_FORMS(ZELTA_FORM("010200-PayCodes", PayCodesForm))
