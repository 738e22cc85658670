// 010200-PayCodes ("Eventos"): the 150 pay codes of the pay-code record EVENTOS-REC, their line
// editor, and the pay-code listing.
#include "paycode_listing.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/picture.h"
#include "zelta/pay_code_defaults.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form.h"
#include "zelta/ui/form_builder.h"
#include "zelta/ui/message_box.h"
#include "zelta/ui/module.h"
#include "zelta/ui/text.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <set>
#include <string>

namespace {

using namespace zelta;
using namespace zelta::ui;

constexpr int kFirstFreeCode = 37;  // codes 1 to 36 are the system's fixed pay codes
constexpr int kPopupOffset = 80;    // twips, right and down of the pointer

// Toolbar: 1 Alterar, 2 Salvar, 3 Cancelar, 4 Imprimir, 5 (spacer), 6 Sair.
constexpr ToolbarState kBrowse{"browse", buttons({1, 4, 6}), buttons({2, 3})};
constexpr ToolbarState kEdit{"edit", buttons({2, 3}), buttons({1, 4, 6})};
// The line editor open: Salvar and Cancelar off as well; closed, back to the edit state.
constexpr ToolbarState kLineEditor{"line editor", 0, buttons({2, 3})};

// The columns of Lv_Evento.
enum Column {
    kColCode = 1,
    kColDesc,
    kColTipo,
    kColBase,
    kColForma,
    kColValor,
    kColPercent,
    kColSinal,
    kColRef,
    kColValfixo,
    kColPerfixo,
};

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

// Codes that are always reference-based.
bool always_reference_based(int c) { return c == 1 || c == 2 || c == 3 || c == 4 || c == 7 || c == 9 || c == 10; }

// The list fill's flag rule on one entry: "S" for the codes above; "N" for a registered code
// whose flag is not "S"; an unregistered code keeps its flag.
void normalise_reference_flag(EventosRec& t, int c)
{
    if (always_reference_based(c))
        t.set_ref(c, EventosRec::kRefYes);
    if (t.registered(c) && t.ref(c) != EventosRec::kRefYes)
        t.set_ref(c, EventosRec::kRefNo);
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
        build();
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
            set_edit_state();
        else if (button_is("Cancelar")) {
            set_browse_state();
            fill_pay_code_list();
        } else if (button_is("Salvar")) {
            salvar();
            set_browse_state();
        } else if (button_is("Imprimir"))
            imprimir();
        end_operation();
    }

private:
    // ---------------------------------------------------------------- the form

    void build()
    {
        auto* top = new QVBoxLayout(this);
        toolbar_ = make_toolbar(this, {QStringLiteral("Alterar"), QStringLiteral("Salvar"), QStringLiteral("Cancelar"),
                                       QStringLiteral("Imprimir"), QString(), QStringLiteral("Sair")});
        set_toolbar_state(*toolbar_, kBrowse);
        top->addWidget(toolbar_);

        dados_ = new Frame(this);
        dados_->setObjectName(QStringLiteral("Frm_Dados"));
        auto* dl = new QVBoxLayout(dados_);
        list_ = new ListView(dados_);
        list_->setObjectName(QStringLiteral("Lv_Evento"));
        list_->setToolTip(utf8("Em Alterar, utilize o botão direito do mouse para o menu de funções"));
        // The widths are the form's units; a unit is a little wider than a pixel.
        const auto w = [](int units) { return units == 0 ? 0 : qRound(units * 1.3); };
        const auto right = Qt::AlignRight;
        list_->set_columns({{QStringLiteral("Evento"), w(46), right},
                            {utf8("Descrição"), w(220)},
                            {QStringLiteral("Tipo"), w(70)},
                            {QStringLiteral("Base"), w(75)},
                            {QStringLiteral("Forma"), w(50)},
                            {QStringLiteral("Valor Fixo"), w(80), right},
                            {QStringLiteral(" % Fixo"), w(60), right},
                            {QStringLiteral("Sinal"), w(40)},
                            {utf8("Referência"), w(65)},
                            {QStringLiteral("VALFIXO"), w(0)},
                            {QStringLiteral("PERFIXO"), w(0)}});
        dl->addWidget(list_);
        top->addWidget(dados_, 1);

        build_line_editor();

        menu_ = new QMenu(this);
        menu_->setObjectName(QStringLiteral("MenuFuncoes"));
        menu_alterar_ = menu_->addAction(QStringLiteral("Alterar"));
        menu_alterar_->setObjectName(QStringLiteral("Menu_Alterar"));
        menu_excluir_ = menu_->addAction(QStringLiteral("Excluir"));
        menu_excluir_->setObjectName(QStringLiteral("Menu_Excluir"));

        aguarde_ = new Frame(QStringLiteral(" Aguarde, imprimindo eventos ..."), this);
        aguarde_->setObjectName(QStringLiteral("Frm_Aguarde"));
        aguarde_->setGeometry(300, 260, 300, 60);
        aguarde_->setVisible(false);

        resize(1040, 640);
    }

    // Frm_LinhaEve: a frame shown over the middle of the list.
    void build_line_editor()
    {
        linha_ = new Frame(this);
        linha_->setObjectName(QStringLiteral("Frm_LinhaEve"));
        linha_->setAutoFillBackground(true);
        auto* row = new QHBoxLayout(linha_);

        auto* title = new Frame(QStringLiteral("Alterar"), linha_);
        title->setObjectName(QStringLiteral("CmFrame4"));
        auto* tl = new QVBoxLayout(title);
        auto* lbl = new QLabel(QStringLiteral("Evento"), title);
        lbl->setObjectName(QStringLiteral("CmStatic8"));
        ds_evento_ = make_display(title, "Ds_EVENTO", QStringLiteral("ZZ9"));
        ds_evento_->setMaximumWidth(50);
        tl->addWidget(lbl);
        tl->addWidget(ds_evento_);
        tl->addStretch(1);
        row->addWidget(title);

        // First column: description, base, reference flag, percentage.
        auto* col1 = new QVBoxLayout;
        auto* f_desc = frame(" Descrição", "Frm_Codigo");
        ed_desceve_ = make_edit(f_desc, "Ed_DESCEVE", QStringLiteral("x(29)"));
        f_desc->layout()->addWidget(ed_desceve_);
        col1->addWidget(f_desc);
        auto* f_base = frame(" Base", "Frm_Codigo3");
        auto* bl = new QHBoxLayout;
        rbt_bsal_ = option(f_base, "Rbt_BSAL", "Salário");
        rbt_bgrt_ = option(f_base, "Rbt_BGRT", "GRT");
        rbt_btot_ = option(f_base, "Rbt_BTOT", "Salário+GRT");
        bl->addWidget(rbt_bsal_);
        bl->addWidget(rbt_bgrt_);
        bl->addWidget(rbt_btot_);
        static_cast<QVBoxLayout*>(f_base->layout())->addLayout(bl);
        col1->addWidget(f_base);
        auto* f_ref = frame("", "Frm_Codigo7");
        chk_ref_ = new QCheckBox(utf8("Evento baseado em referência"), f_ref);
        chk_ref_->setObjectName(QStringLiteral("Chk_REF"));
        f_ref->layout()->addWidget(chk_ref_);
        col1->addWidget(f_ref);
        auto* f_per = frame(" Percentual Fixo", "Frm_Codigo5");
        ed_perfixo_ = make_edit(f_per, "Ed_PERFIXO", QStringLiteral("zz9,99"));
        ed_perfixo_->setMaximumWidth(90);
        f_per->layout()->addWidget(ed_perfixo_);
        col1->addWidget(f_per);
        row->addLayout(col1, 1);

        // Second column: kind, payment form, value, sign.
        auto* col2 = new QVBoxLayout;
        auto* f_tipo = frame(" Tipo", "Frm_Codigo1");
        auto* kl = new QHBoxLayout;
        rbt_des_ = option(f_tipo, "Rbt_DES", "Desconto");
        rbt_ven_ = option(f_tipo, "Rbt_VEN", "Vencimento");
        kl->addWidget(rbt_des_);
        kl->addWidget(rbt_ven_);
        static_cast<QVBoxLayout*>(f_tipo->layout())->addLayout(kl);
        col2->addWidget(f_tipo);
        auto* f_forma = frame(" Forma", "Frm_Codigo2");
        auto* fl = new QHBoxLayout;
        rbt_bco_ = option(f_forma, "Rbt_BCO", "Banco");
        rbt_grt_ = option(f_forma, "Rbt_GRT", "GRT");
        fl->addWidget(rbt_bco_);
        fl->addWidget(rbt_grt_);
        static_cast<QVBoxLayout*>(f_forma->layout())->addLayout(fl);
        col2->addWidget(f_forma);
        auto* f_val = frame(" Valor Fixo", "Frm_Codigo4");
        ed_valfixo_ = make_edit(f_val, "Ed_VALFIXO", QStringLiteral("zz.zz9,99"));
        ed_valfixo_->setMaximumWidth(110);
        f_val->layout()->addWidget(ed_valfixo_);
        col2->addWidget(f_val);
        auto* f_sinal = frame(" Sinal", "Frm_Codigo6");
        auto* sl = new QHBoxLayout;
        ed_tpsinal_ = make_edit(f_sinal, "Ed_TPSINAL", QStringLiteral("x(01)"));
        ed_tpsinal_->setMaximumWidth(30);
        auto* hint = new QLabel(QStringLiteral("( + )  ( - )  (   )"), f_sinal);
        hint->setObjectName(QStringLiteral("CmStatic9"));
        sl->addWidget(ed_tpsinal_);
        sl->addWidget(hint);
        sl->addStretch(1);
        static_cast<QVBoxLayout*>(f_sinal->layout())->addLayout(sl);
        col2->addWidget(f_sinal);
        row->addLayout(col2, 1);

        // At the right edge: leave the editor above, confirm below; pictures with hints.
        auto* buttons = new QVBoxLayout;
        bt_excitem_ = make_picture_button(linha_, "Bt_Excitem", "cancelar", QStringLiteral("Cancelar"), 28);
        bt_confirma_ = make_picture_button(linha_, "Bt_Confirma", "confirmar", QStringLiteral("Confirmar"), 28);
        buttons->addWidget(bt_excitem_);
        buttons->addWidget(bt_confirma_);
        buttons->addStretch(1);
        row->addLayout(buttons);

        // Tab order inside the editor: description, kind, base, form, value, percentage, sign,
        // reference, then the two buttons.
        setTabOrder(ed_desceve_, rbt_des_);
        setTabOrder(rbt_des_, rbt_ven_);
        setTabOrder(rbt_ven_, rbt_bsal_);
        setTabOrder(rbt_bsal_, rbt_bgrt_);
        setTabOrder(rbt_bgrt_, rbt_btot_);
        setTabOrder(rbt_btot_, rbt_bco_);
        setTabOrder(rbt_bco_, rbt_grt_);
        setTabOrder(rbt_grt_, ed_valfixo_);
        setTabOrder(ed_valfixo_, ed_perfixo_);
        setTabOrder(ed_perfixo_, ed_tpsinal_);
        setTabOrder(ed_tpsinal_, chk_ref_);
        setTabOrder(chk_ref_, bt_confirma_);
        setTabOrder(bt_confirma_, bt_excitem_);

        linha_->setVisible(false);
    }

    Frame* frame(const char* caption, const char* name)
    {
        auto* f = new Frame(utf8(caption), linha_);
        f->setObjectName(QString::fromLatin1(name));
        new QVBoxLayout(f);
        return f;
    }

    QRadioButton* option(QWidget* parent, const char* name, const char* caption)
    {
        auto* b = new QRadioButton(utf8(caption), parent);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    }

    void resizeEvent(QResizeEvent* e) override
    {
        Form::resizeEvent(e);
        // The editor lies over the middle of the list.
        const QRect area = dados_->geometry();
        const int w = qMin(area.width() - 40, 760);
        const QSize hint = linha_->sizeHint();
        const int h = qMin(area.height() - 20, hint.height());
        linha_->setGeometry(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h);
        linha_->raise();
    }

    void wire()
    {
        on(toolbar_, &ToolBar::ButtonClick, [this](int n) {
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
        on(list_, &ListView::MouseUp, [this](int button, int, int x, int y) { paycode_list_popup(button, x, y); });
        // From the keyboard, the menu key or Shift+F10 is the right click on the selected row.
        for (const QKeySequence& keys : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
            auto* shortcut = new QShortcut(keys, list_);
            shortcut->setContext(Qt::WidgetShortcut);
            on(shortcut, &QShortcut::activated, [this] {
                const int n = list_->SelectedIndex();
                const QPoint at = n > 0 ? list_->visualRect(list_->model()->index(n - 1, 1)).center() : QPoint();
                paycode_list_popup(2, at.x(), at.y());
            });
        }
        on(menu_alterar_, &QAction::triggered, [this] { load_line_editor(); });
        on(menu_excluir_, &QAction::triggered, [this] {
            edit_code_ = list_->SelectedIndex();
            run("EXCITEM");
        });
        on(bt_confirma_, &QPushButton::clicked, [this] { run("ADDITEM"); });
        on(bt_excitem_, &QPushButton::clicked, [this] { close_line_editor(); });
        on_got_focus(bt_confirma_, [this] { set_focus_flag('T'); });
        on_lost_focus(bt_confirma_, [this] { set_focus_flag('E'); });
        on_got_focus(bt_excitem_, [this] { set_focus_flag('T'); });
        on_lost_focus(bt_excitem_, [this] { set_focus_flag('E'); });
        on(chk_ref_, &QCheckBox::clicked, [this] {
            // DEFAULT-REF-PERCENT: ticked or not, a zero percentage becomes 100.
            if (ed_perfixo_->GetNumeric() == 0)
                ed_perfixo_->SetNumeric(10000);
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
        list_->setFocus(Qt::OtherFocusReason);
        list_->set_styles(true, true, true);
        fill_pay_code_list();
    }

    void fill_pay_code_list()
    {
        {
            ListView::Fill fill(*list_);
            list_->ListClear();
            for (int c = 1; c <= EventosRec::kPayCodes; ++c) {
                list_->ListAddItem();
                normalise_reference_flag(table_, c);
                show_row(c);
            }
        }
        Refresh(list_);
    }

    // Row c shows pay code c of the working copy.
    void show_row(int c)
    {
        list_->ListItemSetText(c, kColCode, QString::fromStdString(edit("999", c)));
        list_->ListItemSetText(c, kColDesc, cell_text(table_.desceve(c)));
        list_->ListItemSetText(c, kColTipo, cell_text(table_.tipo(c)));
        list_->ListItemSetText(c, kColBase, cell_text(table_.base(c)));
        list_->ListItemSetText(c, kColForma, cell_text(table_.forma(c)));
        list_->ListItemSetText(c, kColValor, QString::fromStdString(edit_blank_when_zero("zz.zz9,99", table_.valfixo(c))));
        list_->ListItemSetText(c, kColPercent, QString::fromStdString(edit_blank_when_zero("zz9,99", table_.perfixo(c))));
        list_->ListItemSetText(c, kColSinal, rec_text(table_.sinal(c)));
        list_->ListItemSetText(c, kColRef, rec_text(table_.ref(c)));
        list_->ListItemSetText(c, kColValfixo, hidden_number(table_.valfixo(c), 9));
        list_->ListItemSetText(c, kColPerfixo, hidden_number(table_.perfixo(c), 5));
    }

    void salvar()
    {
        const bool saved = save_whole_record(*this, eventos_, "EVENTOS", table_.bytes(), [this](std::string& stored) {
            // The pay codes altered or deleted here, then the flag rule over the whole table.
            for (int c : edited_)
                copy_field(stored, table_.bytes(), EventosRec::entry_offset(c), EventosRec::kEntryLength);
            EventosRec merged(std::move(stored));
            for (int c = 1; c <= EventosRec::kPayCodes; ++c)
                normalise_reference_flag(merged, c);
            stored = std::move(merged.bytes());
        });
        if (saved) {
            // The list shows the table as stored, with what other stations saved meanwhile.
            edited_.clear();
            const int selected = list_->SelectedIndex();
            fill_pay_code_list();
            list_->SetSelectedIndex(selected);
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
        const int n = list_->SelectedIndex();
        if (n < kFirstFreeCode) {
            ShowMessageBox(message_text(utf8("Os 36 eventos iniciais são fixos, impossível alterar/excluir !!!")),
                           kExclamation);
            return;
        }
        prepare_line_editor();
        const int offset = qRound(kPopupOffset * logicalDpiX() / 1440.0);
        menu_->popup(list_->viewport()->mapToGlobal(QPoint(x + offset, y + offset)));
    }

    // The editor cleared: every opening and every deletion starts from here.
    void prepare_line_editor()
    {
        ds_evento_->clear();
        ed_desceve_->clear();
        ed_valfixo_->clear();
        ed_perfixo_->clear();
        ed_tpsinal_->clear();
        rbt_ven_->setChecked(true);
        rbt_bsal_->setChecked(true);
        rbt_bco_->setChecked(true);
        chk_ref_->setChecked(false);
    }

    bool editable(int code) const { return code >= kFirstFreeCode && code <= EventosRec::kPayCodes; }

    // LOAD-LINE-EDITOR
    void load_line_editor()
    {
        const int n = list_->SelectedIndex();
        if (!editable(n))
            return;  // the fixed codes never reach the editor
        dados_->setEnabled(false);
        set_toolbar_state(*toolbar_, kLineEditor);
        linha_->setVisible(true);
        linha_->raise();
        edit_code_ = n;
        ds_evento_->SetNumeric(list_->ListItemText(n, kColCode).toLongLong());
        ed_desceve_->setText(list_->ListItemText(n, kColDesc));
        ed_tpsinal_->setText(list_->ListItemText(n, kColSinal).trimmed());
        const QString tipo = list_->ListItemText(n, kColTipo);
        if (tipo == QStringLiteral("Desconto"))
            rbt_des_->setChecked(true);
        else if (tipo == QStringLiteral("Vencimento"))
            rbt_ven_->setChecked(true);
        const QString base = list_->ListItemText(n, kColBase);
        if (base == rec_text(EventosRec::kBaseSalario))
            rbt_bsal_->setChecked(true);
        else if (base == rec_text(EventosRec::kBaseGrt))
            rbt_bgrt_->setChecked(true);
        else if (base == rec_text(EventosRec::kBaseSalarioGrt))
            rbt_btot_->setChecked(true);
        const QString forma = list_->ListItemText(n, kColForma);
        if (forma == rec_text(EventosRec::kFormaBanco))
            rbt_bco_->setChecked(true);
        else if (forma == rec_text(EventosRec::kFormaGrt))
            rbt_grt_->setChecked(true);
        chk_ref_->setChecked(list_->ListItemText(n, kColRef) == QStringLiteral("S"));
        ed_valfixo_->SetNumeric(list_->ListItemText(n, kColValfixo).toLongLong());
        ed_perfixo_->SetNumeric(list_->ListItemText(n, kColPerfixo).toLongLong());
    }

    // CLOSE-LINE-EDITOR
    void close_line_editor()
    {
        dados_->setEnabled(true);
        set_toolbar_state(*toolbar_, kEdit);
        linha_->setVisible(false);
    }

    // UPDATE-PAYCODE-ENTRY: "ADDITEM" stores the editor's content, "EXCITEM" resets the entry.
    void update_paycode_entry()
    {
        QString message;
        if (!editable(edit_code_)) {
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
            const QString desc = ed_desceve_->text();
            const QString sinal = ed_tpsinal_->text();
            if (desc.trimmed().isEmpty()) {
                ed_desceve_->setFocus(Qt::OtherFocusReason);
                message = utf8("Descrição do evento inválido !!!");
            } else if (!(rtrimmed(sinal).isEmpty() || rtrimmed(sinal) == QStringLiteral("+") ||
                         rtrimmed(sinal) == QStringLiteral("-"))) {
                ed_tpsinal_->setFocus(Qt::OtherFocusReason);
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
        table_.set_desceve(c, ed_desceve_->record_text());
        const std::string sinal = ed_tpsinal_->record_text();
        table_.set_sinal(c, sinal.empty() ? std::string_view(" ") : std::string_view(sinal).substr(0, 1));
        table_.set_tipo(c, rbt_des_->isChecked() ? EventosRec::kTipoDesconto : EventosRec::kTipoVencimento);
        table_.set_base(c, rbt_btot_->isChecked()   ? EventosRec::kBaseSalarioGrt
                           : rbt_bgrt_->isChecked() ? EventosRec::kBaseGrt
                                                    : EventosRec::kBaseSalario);
        table_.set_forma(c, rbt_grt_->isChecked() ? EventosRec::kFormaGrt : EventosRec::kFormaBanco);
        table_.set_ref(c, chk_ref_->isChecked() ? EventosRec::kRefYes : EventosRec::kRefNo);
        put_low_digits(table_.bytes(), EventosRec::valfixo_field(c), ed_valfixo_->GetNumeric());
        put_low_digits(table_.bytes(), EventosRec::perfixo_field(c), ed_perfixo_->GetNumeric());
        edited_.insert(c);
        show_row(c);
        edit_code_ = 0;
    }

    // ---------------------------------------------------------------- states

    void set_browse_state()
    {
        set_toolbar_state(*toolbar_, kBrowse);
    }

    void set_edit_state()
    {
        set_toolbar_state(*toolbar_, kEdit);
    }

    KeyedFile paramet_;
    KeyedFile eventos_;
    ParametRec settings_;
    EventosRec table_;
    std::set<int> edited_;  // pay codes altered or deleted since the last save
    int edit_code_ = 0;     // EDIT-CODE

    ToolBar* toolbar_ = nullptr;
    Frame* dados_ = nullptr;
    ListView* list_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* menu_alterar_ = nullptr;
    QAction* menu_excluir_ = nullptr;
    Frame* aguarde_ = nullptr;
    Frame* linha_ = nullptr;
    MaskedEdit* ds_evento_ = nullptr;
    MaskedEdit* ed_desceve_ = nullptr;
    QRadioButton* rbt_des_ = nullptr;
    QRadioButton* rbt_ven_ = nullptr;
    QRadioButton* rbt_bco_ = nullptr;
    QRadioButton* rbt_grt_ = nullptr;
    QRadioButton* rbt_bsal_ = nullptr;
    QRadioButton* rbt_bgrt_ = nullptr;
    QRadioButton* rbt_btot_ = nullptr;
    MaskedEdit* ed_valfixo_ = nullptr;
    MaskedEdit* ed_perfixo_ = nullptr;
    MaskedEdit* ed_tpsinal_ = nullptr;
    QCheckBox* chk_ref_ = nullptr;
    QPushButton* bt_confirma_ = nullptr;
    QPushButton* bt_excitem_ = nullptr;
};

}  // namespace

ZELTA_MODULE_FORMS(ZELTA_FORM("010200-PayCodes", PayCodesForm))
