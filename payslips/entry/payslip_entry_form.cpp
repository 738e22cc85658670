// 020100-PayslipEntry ("Lançamento de Recibos"): the clerk posts, changes, browses and deletes
// payslips by hand; every pay line is valued from its pay code, the payslip is totalled, split
// into bank and cash parts and the cash broken into banknotes (zelta/payroll.h).
#include "zelta/banknotes.h"
#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/llink.h"
#include "zelta/nvxlib.h"
#include "zelta/payroll.h"
#include "zelta/picture.h"
#include "zelta/records.h"
#include "zelta/shared_records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form.h"
#include "zelta/ui/lookup_call.h"
#include "zelta/ui/module.h"
#include "zelta/ui/text.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <array>
#include <optional>
#include <string>

namespace {

using namespace zelta;
using namespace zelta::ui;
namespace pr = zelta::payroll;

QString utf8(const char* s) { return QString::fromUtf8(s); }

// Toolbar buttons, numbered as the system numbers them.
enum Button {
    kManual = 1,
    kAutomatico,
    kAlterar,
    kExcluir,
    kAnterior,
    kProximo,
    kRecibo,
    kPesquisar,
    kSalvar,
    kCancelar,
    kSair,
};

// Columns of Lv_Eventos; 6 to 8 are hidden.
enum Column { kColCode = 1, kColDesc, kColRef, kColEarning, kColDeduction, kColReferen, kColValorec, kColEvento };

constexpr int kRows = Recibos::kPayLines;
constexpr const char* kTotalPicture = "ZZ.ZZZ.ZZ9,99";
constexpr const char* kValuePicture = "zz.zz9,99";
constexpr const char* kReferencePicture = "zzzz9,99";
constexpr const char* kCaptionEarning = " Vencimento";
constexpr const char* kCaptionDeduction = " Desconto";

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

QString status_text(FileStatus s) { return QString::fromLatin1(s.str().c_str()); }

class PayslipEntryForm : public Form {
public:
    explicit PayslipEntryForm(QWidget* parent)
        : Form(parent),
          paramet_(folders::data_file(ParametRec::file_name()), ParametRec::file_layout()),
          eventos_(folders::data_file(EventosRec::file_name()), EventosRec::file_layout()),
          funcion_(folders::data_file(Funcion::file_name()), Funcion::file_layout()),
          recibos_(folders::data_file(Recibos::file_name()), Recibos::file_layout())
    {
        setObjectName(QStringLiteral("020100-PayslipEntry"));
        setWindowTitle(utf8("Lançamento de Recibos"));
        build();
        wire();
    }

protected:
    void opened() override
    {
        set_focus_flag('E');
        run("ABRAR");
        if (form_closed())
            return;
        list_->setFocus();
        list_->set_styles(true, true, true);
    }

    void closed() override
    {
        WRecKey w = WRecKey::instance();
        w.set_codifun(0);
        funcion_.close();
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
        else if (!operation_is("")) {
            // an operation of a later step: nothing
        } else if (button_is("Manual"))
            manual();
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
    // ---------------------------------------------------------------- the form

    MaskedEdit* edit_field(QWidget* parent, const char* name, const char* mask)
    {
        auto* e = new MaskedEdit(QString::fromLatin1(mask), parent);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    }

    MaskedEdit* display(QWidget* parent, const char* name, const char* mask)
    {
        auto* e = edit_field(parent, name, mask);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        return e;
    }

    QLabel* label(QWidget* parent, const char* name, const QString& text)
    {
        auto* l = new QLabel(text, parent);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    }

    Frame* frame(QWidget* parent, const char* name, const char* caption)
    {
        auto* f = new Frame(utf8(caption), parent);
        f->setObjectName(QString::fromLatin1(name));
        return f;
    }

    QPushButton* button(QWidget* parent, const char* name, const char* caption, QStyle::StandardPixmap icon)
    {
        auto* b = new QPushButton(QApplication::style()->standardIcon(icon), utf8(caption), parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    }

    void build()
    {
        auto* top = new QVBoxLayout(this);

        toolbar_ = new ToolBar(this);
        toolbar_->setObjectName(QStringLiteral("ToolBar"));
        toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        QStyle* s = QApplication::style();
        const std::array<std::pair<const char*, QStyle::StandardPixmap>, 11> buttons{{
            {"&Manual", QStyle::SP_FileIcon},
            {"A&utomático", QStyle::SP_BrowserReload},
            {"&Alterar", QStyle::SP_FileDialogDetailedView},
            {"&Excluir", QStyle::SP_TrashIcon},
            {"A&nterior", QStyle::SP_ArrowBack},
            {"&Próximo", QStyle::SP_ArrowForward},
            {"Reci&bo", QStyle::SP_FileDialogContentsView},
            {"Pes&quisar", QStyle::SP_FileDialogContentsView},
            {"&Salvar", QStyle::SP_DialogSaveButton},
            {"&Cancelar", QStyle::SP_DialogCancelButton},
            {"Sai&r", QStyle::SP_DialogCloseButton},
        }};
        for (const auto& [caption, icon] : buttons)
            toolbar_->add_button(utf8(caption), s->standardIcon(icon));
        top->addWidget(toolbar_);

        // The payslip key and the employee.
        auto* head = new QHBoxLayout;
        key_ = frame(this, "Frm_KEY", "");
        auto* kl = new QGridLayout(key_);
        kl->addWidget(label(key_, "CmStatic1", utf8("Funcionário")), 0, 0);
        ed_codifun_ = edit_field(key_, "Ed_CODIFUN", "ZZZZZ9");
        ed_codifun_->setMaximumWidth(80);
        kl->addWidget(ed_codifun_, 1, 0);
        bt_codaut_ = button(key_, "Bt_Codaut", "", QStyle::SP_FileDialogContentsView);
        bt_codaut_->setToolTip(QStringLiteral("Pesquisar"));
        kl->addWidget(bt_codaut_, 1, 1);
        ds_nomefun_ = display(key_, "Ds_NOMEFUN", "X(45)");
        ds_nomefun_->setMinimumWidth(330);
        kl->addWidget(ds_nomefun_, 1, 2);
        kl->addWidget(label(key_, "CmStatic2", QStringLiteral("Data")), 0, 3);
        ed_datarec_ = edit_field(key_, "Ed_DATAREC", "99/99/9999");
        ed_datarec_->setMaximumWidth(100);
        kl->addWidget(ed_datarec_, 1, 3);
        kl->addWidget(label(key_, "CmStatic3", QStringLiteral("Recibo")), 0, 4);
        ed_tiporec_ = new ComboBox(key_);
        ed_tiporec_->setObjectName(QStringLiteral("Ed_TIPOREC"));
        kl->addWidget(ed_tiporec_, 1, 4);
        bt_key_ = button(key_, "Bt_KEY", "Confirma", QStyle::SP_DialogApplyButton);
        kl->addWidget(bt_key_, 1, 5);
        key_->setEnabled(false);  // the form opens browsing
        head->addWidget(key_, 1);

        img_foto_ = label(this, "Img_FOTO", QString());
        img_foto_->setFixedSize(96, 112);
        img_foto_->setFrameShape(QFrame::Box);
        img_foto_->setScaledContents(true);
        head->addWidget(img_foto_);
        top->addLayout(head);

        auto* pay = frame(this, "Frm_Dados", "");
        auto* pl = new QGridLayout(pay);
        pl->addWidget(label(pay, "CmStatic4", utf8("Salário")), 0, 0);
        ds_valosal_ = display(pay, "Ds_VALOSAL", "ZZ.ZZ9,99");
        pl->addWidget(ds_valosal_, 1, 0);
        pl->addWidget(label(pay, "CmStatic5", QStringLiteral("GRT")), 0, 1);
        ds_valogrt_ = display(pay, "Ds_VALOGRT", "ZZ.ZZ9,99");
        pl->addWidget(ds_valogrt_, 1, 1);
        pl->addWidget(label(pay, "CmStatic6", QStringLiteral("Total")), 0, 2);
        ds_salatot_ = display(pay, "Ds_SALATOT", "ZZZ.ZZ9,99");
        pl->addWidget(ds_salatot_, 1, 2);
        pl->addWidget(label(pay, "CmStatic7", utf8("Observação")), 0, 3);
        ds_observa_ = display(pay, "Ds_OBSERVA", "X(50)");
        ds_observa_->setMinimumWidth(360);
        pl->addWidget(ds_observa_, 1, 3);
        cm_adi_ = label(pay, "Cm_ADI", QString());
        pl->addWidget(cm_adi_, 1, 4);
        top->addWidget(pay);

        auto* middle = new QHBoxLayout;
        auto* lines = new QVBoxLayout;
        list_ = new ListView(this);
        list_->setObjectName(QStringLiteral("Lv_Eventos"));
        list_->setToolTip(utf8("Utilize o botão direito do mouse para o menu de funções"));
        const auto right = Qt::AlignRight;
        list_->set_columns({{QStringLiteral("Evento"), 55, right},
                            {utf8("Descrição"), 240},
                            {utf8("Referência"), 85, right},
                            {QStringLiteral("Vencimento"), 95, right},
                            {QStringLiteral("Desconto"), 95, right},
                            {QStringLiteral("REFEREN"), 0},
                            {QStringLiteral("VALOREC"), 0},
                            {QStringLiteral("EVENTO"), 0}});
        list_->setMinimumWidth(600);
        lines->addWidget(list_, 1);
        ds_eventos_ = label(this, "Ds_Eventos", QStringLiteral("0/40"));
        ds_eventos_->setAlignment(Qt::AlignRight);
        lines->addWidget(ds_eventos_);
        middle->addLayout(lines, 1);

        auto* side = new QVBoxLayout;
        auto* totals = frame(this, "Frm_Totais", "Totais");
        auto* tl = new QGridLayout(totals);
        tl->addWidget(label(totals, "CmStatic10", utf8(" Geral")), 0, 1);
        tl->addWidget(label(totals, "CmStatic11", utf8(" Banco")), 0, 2);
        tl->addWidget(label(totals, "CmStatic12", QStringLiteral("Vencimentos")), 1, 0);
        tl->addWidget(label(totals, "CmStatic13", QStringLiteral("Descontos")), 2, 0);
        tl->addWidget(label(totals, "CmStatic14", utf8("Líquido")), 3, 0);
        tl->addWidget(label(totals, "CmStatic15", utf8("Diferença")), 4, 0);
        const std::array<std::pair<const char*, std::pair<int, int>>, 7> total_fields{{
            {"Ed_VENCGER", {1, 1}}, {"Ed_DESCGER", {2, 1}}, {"Ed_VLTOTAL", {3, 1}}, {"Ed_VENCBAN", {1, 2}},
            {"Ed_DESCBAN", {2, 2}}, {"Ed_VLBANCO", {3, 2}}, {"Ed_VLCAIXA", {4, 2}},
        }};
        for (std::size_t i = 0; i < total_fields.size(); ++i) {
            totals_[i] = display(totals, total_fields[i].first, kTotalPicture);
            totals_[i]->setAlignment(Qt::AlignRight);
            totals_[i]->setMinimumWidth(110);
            tl->addWidget(totals_[i], total_fields[i].second.first, total_fields[i].second.second);
        }
        side->addWidget(totals);

        auto* notes = frame(this, "Frm_Cedulas", "CÉDULAS");
        auto* nl = new QGridLayout(notes);
        const std::array<const char*, 7> note_names{"Lbl-100", "Lbl-050", "Lbl-020", "Lbl-010", "Lbl-005", "Lbl-002", "Lbl-001"};
        const std::array<const char*, 7> note_captions{"R$100,00", "R$50,00", "R$20,00", "R$10,00", "R$5,00", "R$2,00", "R$1,00"};
        for (std::size_t i = 0; i < note_names.size(); ++i) {
            nl->addWidget(label(notes, "", QString::fromLatin1(note_captions[i])), static_cast<int>(i), 0);
            note_labels_[i] = label(notes, note_names[i], QString());
            note_labels_[i]->setAlignment(Qt::AlignRight);
            note_labels_[i]->setMinimumWidth(60);
            nl->addWidget(note_labels_[i], static_cast<int>(i), 1);
        }
        side->addWidget(notes);
        side->addStretch(1);
        middle->addLayout(side);
        top->addLayout(middle, 1);

        build_line_editor();

        menu_ = new QMenu(this);
        menu_->setObjectName(QStringLiteral("MenuFuncoes"));
        menu_alterar_ = menu_->addAction(QStringLiteral("Alterar"));
        menu_alterar_->setObjectName(QStringLiteral("Menu_Alterar"));
        menu_excluir_ = menu_->addAction(QStringLiteral("Excluir"));
        menu_excluir_->setObjectName(QStringLiteral("Menu_Excluir"));

        for (const auto& name : Recibos::kTypeNames)
            ed_tiporec_->ListAddItem(from_record(name));
        ed_tiporec_->SetListIndex(0);

        setTabOrder(ed_codifun_, bt_codaut_);
        setTabOrder(bt_codaut_, ed_datarec_);
        setTabOrder(ed_datarec_, ed_tiporec_);
        setTabOrder(ed_tiporec_, bt_key_);
        setTabOrder(bt_key_, ed_codieve_);
        setTabOrder(ed_codieve_, bt_pesqram_);
        setTabOrder(bt_pesqram_, ed_referen_);
        setTabOrder(ed_referen_, ed_valoeve_);
        setTabOrder(ed_valoeve_, bt_confirma_);
        setTabOrder(bt_confirma_, bt_excitem_);
        resize(1060, 720);
    }

    // Frm_LinhaEve: the line editor, shown over the lower part of the list.
    void build_line_editor()
    {
        linha_ = frame(this, "Frm_LinhaEve", "");
        linha_->setAutoFillBackground(true);
        auto* row = new QHBoxLayout(linha_);

        evento_ = frame(linha_, "Frm_EVENTO", "Evento");
        auto* el = new QHBoxLayout(evento_);
        ed_codieve_ = edit_field(evento_, "Ed_CODIEVE", "9(03)");
        ed_codieve_->setMaximumWidth(50);
        el->addWidget(ed_codieve_);
        bt_pesqram_ = button(evento_, "Bt_PesqRam", "", QStyle::SP_FileDialogContentsView);
        bt_pesqram_->setToolTip(QStringLiteral("Pesquisar"));
        el->addWidget(bt_pesqram_);
        row->addWidget(evento_);

        auto* middle = new QVBoxLayout;
        auto* f_desc = frame(linha_, "Frm_Codigo", " Descrição");
        auto* dl = new QHBoxLayout(f_desc);
        ds_desceve_ = display(f_desc, "Ds_DESCEVE", "X(30)");
        dl->addWidget(ds_desceve_);
        middle->addWidget(f_desc);
        auto* amounts = new QHBoxLayout;
        auto* f_ref = frame(linha_, "Frm_Codigo5", " Referência");
        auto* rl = new QHBoxLayout(f_ref);
        ed_referen_ = edit_field(f_ref, "Ed_REFEREN", kReferencePicture);
        rl->addWidget(ed_referen_);
        amounts->addWidget(f_ref);
        vencdes_ = frame(linha_, "Frm_VENCDES", "");
        auto* vl = new QHBoxLayout(vencdes_);
        ed_valoeve_ = edit_field(vencdes_, "Ed_VALOEVE", kValuePicture);
        vl->addWidget(ed_valoeve_);
        amounts->addWidget(vencdes_);
        middle->addLayout(amounts);
        row->addLayout(middle, 1);

        auto* buttons = new QVBoxLayout;
        bt_excitem_ = button(linha_, "Bt_Excitem", "Cancelar", QStyle::SP_DialogCancelButton);
        bt_confirma_ = button(linha_, "Bt_Confirma", "Confirmar", QStyle::SP_DialogSaveButton);
        buttons->addWidget(bt_excitem_);
        buttons->addWidget(bt_confirma_);
        row->addLayout(buttons);

        linha_->setGeometry(40, 400, 760, 190);
        linha_->setVisible(false);
    }

    void wire()
    {
        on(toolbar_, &ToolBar::ButtonClick, [this](int n) { toolbar_click(n); });
        on_lost_focus(ed_codifun_, [this] { employee_code_exit(); });
        on_lost_focus(ed_datarec_, [this] { payslip_date_exit(); });
        on(bt_codaut_, &QPushButton::clicked, [this] { employee_lookup(); });
        on(bt_key_, &QPushButton::clicked, [this] { run("LERKEY"); });
        on(list_, &ListView::MouseUp, [this](int button, int, int x, int y) { pay_line_popup(button, x, y); });
        on(menu_alterar_, &QAction::triggered, [this] { open_line_editor(); });
        on(menu_excluir_, &QAction::triggered, [this] {
            selected_line_ = list_->SelectedIndex();
            run("EXCEVE");
        });
        on_lost_focus(ed_codieve_, [this] { pay_code_exit(); });
        on(bt_pesqram_, &QPushButton::clicked, [this] { pay_code_lookup(); });
        on_got_focus(ed_referen_, [this] { reference_on_entry_ = ed_referen_->GetNumeric(); });
        on_lost_focus(ed_referen_, [this] { recompute_by_reference(); });
        on(bt_confirma_, &QPushButton::clicked, [this] {
            edit_kind_ = vencdes_->title() == QLatin1String(kCaptionEarning) ? pr::kEarning : pr::kDeduction;
            run("ADDEVE");
        });
        on(bt_excitem_, &QPushButton::clicked, [this] { close_line_editor(); });
        for (QPushButton* b : {bt_codaut_, bt_key_, bt_confirma_, bt_excitem_, bt_pesqram_}) {
            on_got_focus(b, [this] { set_focus_flag('T'); });
            on_lost_focus(b, [this] { set_focus_flag('E'); });
        }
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
        case kRecibo:
            // Automatic posting and the printed payslip are not part of this module yet.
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
        LLink::instance().set_days_code(ed_codifun_->GetNumeric() % 1'000'000);
        run("LERFUN");
    }

    void employee_lookup()
    {
        if (const std::int64_t code = lookup_call(Lookup::Employees, this)) {
            ed_codifun_->SetNumeric(code);
            run("LERFUN");
        }
    }

    void payslip_date_exit()
    {
        if (ed_datarec_->GetEditText().trimmed().isEmpty())
            return;
        const std::int64_t date = ed_datarec_->GetNumeric() % 100'000'000;
        if (date == 0 || nvxlib::valid_date(date))
            return;
        ShowMessageBox(message_text(utf8("Data inválida !!!")), 64);
        ed_datarec_->setFocus();
    }

    // The line menu opens only while a payslip is held for editing: lines changed on any other
    // payslip could never be saved.
    void pay_line_popup(int mouse_button, int x, int y)
    {
        if (mouse_button != 2 || !held_key_)
            return;
        const bool posting = posting_mode_ == kModeManual || posting_mode_ == kModeAutomatico;
        if (posting_mode_ != kModeAlterar && !(posting && !key_->isEnabled()))
            return;
        ed_codieve_->SetText(QString());
        ds_desceve_->SetText(QString());
        ed_referen_->SetText(QString());
        ed_valoeve_->SetText(QString());
        menu_->popup(list_->viewport()->mapToGlobal(QPoint(x + 50, y + 120)));
    }

    // Menu_Alterar: the editor on the picked row. No row picked, no editor.
    void open_line_editor()
    {
        const int row = list_->SelectedIndex();
        if (row < 1 || row > kRows)
            return;
        toolbar_->ButtonEnabled(kSalvar, false);
        toolbar_->ButtonEnabled(kCancelar, false);
        linha_->setVisible(true);
        linha_->raise();
        selected_line_ = row;
        const pr::Line line = pr::line_of(rec_, row);
        ed_codieve_->SetNumeric(line.code);
        ds_desceve_->set_record_text(description(line.code));
        set_or_blank(ed_referen_, line.reference);
        set_or_blank(ed_valoeve_, line.value);
        vencdes_->setTitle(QString());
        edit_value_ = 0;
        evento_->setEnabled(true);
        if (line.code != 0) {
            // A new reference is valued from the pay code's own value for a new line; the
            // line's kind stays as it was stored (a carried advance stays a deduction).
            edit_value_ = pr::propose_line(codes_, line.code, 0, figures_.cash, unit_, settings_.referen(), amounts_).value;
            evento_->setEnabled(false);
            ed_valoeve_->setFocus();
            vencdes_->setTitle(QLatin1String(line.kind == pr::kEarning ? kCaptionEarning : kCaptionDeduction));
        } else {
            ed_codieve_->setFocus();
        }
    }

    void close_line_editor()
    {
        toolbar_->ButtonEnabled(kSalvar, held_key_.has_value());
        toolbar_->ButtonEnabled(kCancelar, true);
        linha_->setVisible(false);
    }

    void pay_code_exit()
    {
        const int code = static_cast<int>(ed_codieve_->GetNumeric() % 1000);
        if (code == 0)
            return;
        ds_desceve_->set_record_text(description(code));
        edit_value_ = ed_valoeve_->GetNumeric() % 10'000'000;
        caleve_code_ = code;
        run("CALEVE");
    }

    void pay_code_lookup()
    {
        if (const std::int64_t code = lookup_call(Lookup::PayCodes, this)) {
            ed_codieve_->SetNumeric(code);
            pay_code_exit();
        }
    }

    // RECOMPUTE-BY-REFERENCE: only a reference that was changed revalues the line, so passing
    // through the field never changes a value.
    void recompute_by_reference()
    {
        const std::int64_t reference = ed_referen_->GetNumeric();
        if (reference == reference_on_entry_)
            return;
        reference_on_entry_ = reference;
        const int code = static_cast<int>(ed_codieve_->GetNumeric() % 1000);
        ed_valoeve_->SetNumeric(pr::value_for_reference(codes_, code, edit_value_, reference, settings_.referen()));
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
        standard_ = pr::standard_codes(codes_);
        default_date_ = settings_.dtsis();
        notes_ = pr::notes_in_use(settings_);
        toolbar_->ButtonEnabled(kSalvar, false);
        toolbar_->ButtonEnabled(kCancelar, false);

        // The saved payslip key starts as "no payslip" rather than whatever the area held.
        WRecKey w = WRecKey::instance();
        if (w.key().find_first_not_of("0123456789") != std::string::npos)
            w.set_none();

        show_newest();
    }

    // ---------------------------------------------------------------- states and browsing

    void set_browse_state()
    {
        for (int n = 1; n <= kSair; ++n)
            toolbar_->ButtonEnabled(n, n != kSalvar && n != kCancelar);
        key_->setEnabled(false);
    }

    // "Salvar" waits until a payslip is reserved or held.
    void set_edit_state()
    {
        for (int n = 1; n <= kSair; ++n)
            toolbar_->ButtonEnabled(n, n == kCancelar || (n == kSalvar && held_key_.has_value()));
        key_->setEnabled(true);
    }

    Recibos screen_key() const
    {
        Recibos r;
        r.set_key(ed_codifun_->GetNumeric() % 1'000'000, Recibos::stored_date(ed_datarec_->GetNumeric() % 100'000'000),
                  ed_tiporec_->ListIndex() % 10);
        return r;
    }

    void browse()
    {
        const Recibos key = screen_key();
        recibos_.start(key.bytes(), 1, button_is("Anterior") ? Relation::Less : Relation::Greater);
        show_next_receipt(button_is("Anterior"));
    }

    void show_newest()
    {
        Recibos key;
        key.bytes().replace(Recibos::kAltKeyOffset, Recibos::kAltKeyLength, Recibos::kAltKeyLength, '9');
        recibos_.start(key.bytes(), 1, Relation::LessOrEqual);
        show_next_receipt(true);
    }

    // SHOW-NEXT-RECEIPT after a start: only a payslip really read is shown; a failed read is
    // reported and leaves the screen as it was.
    void show_next_receipt(bool backwards)
    {
        if (!recibos_.status().ok())
            return;
        std::string bytes(Recibos::kLength, ' ');
        FileStatus st;
        for (;;) {
            st = backwards ? recibos_.read_previous(bytes, Lock::Yes) : recibos_.read_next(bytes, Lock::Yes);
            if (!(st == "99"))
                break;
            if (ask_retry(*this) == 7)
                return;
        }
        if (st == "10" || st == "23")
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
        if (st == "23") {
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

    void read_error(FileStatus st)
    {
        ShowMessageBox(message_text(QStringLiteral("Erro ") + status_text(st) + utf8(" leitura RECIBOS.NVX")), 16);
    }

    // ---------------------------------------------------------------- screen

    void clear_screen()
    {
        ed_datarec_->SetNumeric(default_date_);
        ed_tiporec_->SetListIndex(1);
        clear_employee_part();
    }

    void clear_employee_part()
    {
        set_photo(QString());
        ed_codifun_->SetText(QString());
        for (MaskedEdit* e : {ds_nomefun_, ds_observa_, ds_valosal_, ds_valogrt_, ds_salatot_})
            e->SetText(QString());
        cm_adi_->clear();
        for (MaskedEdit* t : totals_)
            t->SetText(QString());
        for (QLabel* l : note_labels_)
            l->clear();
        list_->setFocus();
        ListView::Fill fill(*list_);
        list_->ListClear();
        for (int i = 1; i <= kRows; ++i)
            write_row(i, pr::Line{});
    }

    void set_photo(const QString& path)
    {
        img_foto_->setProperty("PictureFile", path);
        img_foto_->setPixmap(path.isEmpty() ? QPixmap() : QPixmap(path));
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
        while (list_->ListCount() < i)
            list_->ListAddItem();
        const auto text = [](const char* picture, std::int64_t v) { return QString::fromLatin1(edit_blank_when_zero(picture, v).c_str()); };
        const bool empty = line.code == 0;
        list_->ListItemSetText(i, kColCode, empty ? QString() : QString::number(line.code));
        list_->ListItemSetText(i, kColEvento, QString::number(line.code));
        list_->ListItemSetText(i, kColDesc, empty ? QString() : from_field(description(line.code)));
        list_->ListItemSetText(i, kColRef, text(kReferencePicture, line.reference));
        list_->ListItemSetText(i, kColEarning, line.kind == pr::kEarning ? text(kValuePicture, line.value) : QString());
        list_->ListItemSetText(i, kColDeduction, line.kind == pr::kDeduction ? text(kValuePicture, line.value) : QString());
        list_->ListItemSetText(i, kColReferen, QString::number(line.reference));
        list_->ListItemSetText(i, kColValorec, QString::number(line.value));
    }

    // SHOW-RECEIPT: the key, the employee, the lines, the earlier advance and the totals.
    void show_receipt()
    {
        ed_codifun_->SetNumeric(rec_.rec_codifun());
        LLink::instance().set_days_code(rec_.rec_codifun());
        lerfun();
        ed_datarec_->SetNumeric(Recibos::screen_date(rec_.rec_datarec()));
        ed_tiporec_->SetListIndex(static_cast<int>(rec_.tiporec()));
        show_lines();
    }

    // The lines, the earlier advance and the totals, as the record area holds them.
    void show_lines()
    {
        const std::int64_t type = rec_.tiporec();
        Centavos advance = 0;
        {
            ListView::Fill fill(*list_);
            for (int i = 1; i <= kRows; ++i) {
                const pr::Line line = pr::line_of(rec_, i);
                if ((type == 2 && (line.code == 3 || line.code == 4)) || (type == 4 && (line.code == 9 || line.code == 10)))
                    advance += line.value;
                write_row(i, line);
            }
        }
        if (type == 2 || type == 4) {
            const std::string amount = advance >= 10'000'000 ? edit("zzz.zz9,99", advance) : edit_blank_when_zero(kValuePicture, advance);
            cm_adi_->setText(QStringLiteral("Adiantamento Anterior ") + QString::fromLatin1(amount.c_str()));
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
            totals_[i]->SetText(signed_total(values[i]));
        for (std::size_t i = 0; i < note_labels_.size(); ++i)
            note_labels_[i]->setText(figures_.notes[i] == 0 ? QString() : QString::number(figures_.notes[i]));
        ds_eventos_->setText(QStringLiteral("%1/40").arg(figures_.lines, 3, 10, QLatin1Char('0')));
    }

    // ---------------------------------------------------------------- employee check

    bool posting() const
    {
        return posting_mode_ == kModeManual || posting_mode_ == kModeAutomatico || posting_mode_ == kModeAlterar;
    }

    // LERFUN. An employee is shown only when really read; a reservation (a code without a name)
    // is no employee.
    void lerfun()
    {
        for (MaskedEdit* e : {ds_nomefun_, ds_valosal_, ds_valogrt_, ds_salatot_, ds_observa_})
            e->SetText(QString());
        refusal_.clear();
        employee_ok_ = false;
        set_photo(QString());
        const std::int64_t code = LLink::instance().days_code();
        if (code == 0)
            return;
        std::string bytes = Funcion().bytes();
        put_number(bytes, Funcion::kCodifun, code);
        const FileStatus st = funcion_.read(bytes);
        const Funcion employee(bytes);
        const bool found = st.ok() && !employee.is_reservation();
        if (!st.ok() && !(st == "23") && !(st == "99")) {
            ShowMessageBox(damaged_file_message("FUNCION", st), 16);
            refusal_ = QStringLiteral("damaged");
        } else if (posting()) {
            if (!found && !(st == "99"))
                refusal_ = utf8("Funcionário inexistente !!!");
            else if (st == "99")
                refusal_ = QStringLiteral("Registro sendo Acessado !!!");
            else if (employee.datdemi() != 0)
                refusal_ = utf8("Funcionário demitido !!!");
            else if (const std::int64_t row = employee.situaca(); row >= 1 && row <= ParametRec::kTableRows
                                                                  && settings_.tab_lancrec(static_cast<int>(row)) == "N") {
                const std::string name = settings_.tab_situaca(static_cast<int>(row));
                const std::size_t pair = name.find("  ");
                refusal_ = utf8("Funcionário ") + from_record(name.substr(0, pair)) + QStringLiteral(" !!!");
            }
            if (!refusal_.isEmpty())
                ShowMessageBox(message_text(refusal_), 64);
        }
        if (refusal_.isEmpty() && found) {
            emp_ = employee;
            employee_ok_ = true;
            ds_nomefun_->set_record_text(employee.nomefun());
            ds_observa_->set_record_text(employee.observa());
            ds_valosal_->SetNumeric(employee.valosal());
            ds_valogrt_->SetNumeric(employee.valogrt());
            ds_salatot_->SetNumeric(employee.valosal() + employee.valogrt());
            char photo[16];
            std::snprintf(photo, sizeof photo, "%06lld.bmp", static_cast<long long>(code));
            set_photo(QString::fromStdString((folders::photo_folder() / photo).string()));
        }
        funcion_.unlock();
    }

    // ---------------------------------------------------------------- key entry

    void lerkey()
    {
        photo_reset();
        const std::int64_t code = ed_codifun_->GetNumeric() % 1'000'000;
        if (code == 0) {
            refuse_key(utf8("Código inválido !!!"), 64, ed_codifun_);
            return;
        }
        LLink::instance().set_days_code(code);
        lerfun();
        if (!refusal_.isEmpty() || !employee_ok_) {
            ed_codifun_->setFocus();
            return;
        }
        const std::int64_t date = ed_datarec_->GetNumeric() % 100'000'000;
        if (!nvxlib::valid_date(date)) {
            refuse_key(utf8("Data inválida !!!"), 64, ed_datarec_);
            return;
        }
        const Recibos key = screen_key();
        std::string bytes = key.bytes();
        const FileStatus st = recibos_.read(bytes, 0, Lock::Yes);
        if (st == "23") {
            new_receipt(key, date);
            return;
        }
        recibos_.unlock();
        if (st.ok() || st == "99")
            refuse_key(utf8("Recibo já existente !!!"), 16, ed_codifun_);
        else {
            read_error(st);
            ed_codifun_->setFocus();
        }
    }

    void photo_reset() { set_photo(QString()); }

    void refuse_key(const QString& words, int style, QWidget* focus)
    {
        ShowMessageBox(message_text(words), style);
        focus->setFocus();
    }

    // NEW-RECEIPT: the payslip with its default lines is written at once, reserving its key,
    // and held locked while it is edited.
    void new_receipt(const Recibos& key, std::int64_t date)
    {
        rec_ = Recibos();
        rec_.set_key(key.rec_codifun(), key.rec_datarec(), key.tiporec());
        amounts_ = pr::amounts_of(emp_);
        const std::int64_t type = key.tiporec();
        const auto days = nvxlib::days_between(emp_.datadmi(), date);
        const auto lines = pr::default_lines(codes_, pr::default_source(emp_, codes_, type), amounts_, settings_.referen(), type, days);
        for (std::size_t i = 0; i < lines.size(); ++i)
            pr::put_line(rec_, static_cast<int>(i) + 1, lines[i]);

        const FileStatus written = recibos_.write(rec_.bytes());
        if (written == "22") {
            refuse_key(utf8("Recibo já existente !!!"), 16, ed_codifun_);
            return;
        }
        if (!written.ok()) {
            ShowMessageBox(message_text(QStringLiteral("Erro ") + status_text(written) + utf8(" gravação RECIBOS.NVX")), 16);
            ed_codifun_->setFocus();
            return;
        }
        std::string held = rec_.bytes();
        const FileStatus locked = read_with_retry(*this, recibos_, held);
        if (!locked.ok()) {
            // Another station took the payslip the moment it was written: it is theirs now.
            if (!(locked == "99"))
                read_error(locked);
            recibos_.unlock();
            return;
        }
        new_receipt_ = true;
        held_key_ = rec_.key();
        pr::sort_lines(rec_);
        show_lines();
        key_->setEnabled(false);
        toolbar_->ButtonEnabled(kSalvar, true);
        list_->setFocus();
    }

    // ---------------------------------------------------------------- line editor steps

    // CALEVE
    void caleve()
    {
        const pr::Proposal p = pr::propose_line(codes_, caleve_code_, edit_value_, figures_.cash, unit_, settings_.referen(), amounts_);
        if (p.reference) {
            ed_referen_->SetNumeric(*p.reference);
            reference_on_entry_ = *p.reference;
        }
        edit_value_ = p.value;
        edit_kind_ = p.kind;
        vencdes_->setTitle(QString());
        ed_valoeve_->SetText(QString());
        if (edit_value_ != 0)
            ed_valoeve_->SetNumeric(edit_value_);
        vencdes_->setTitle(QLatin1String(edit_kind_ == pr::kEarning ? kCaptionEarning : kCaptionDeduction));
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
        const std::int64_t code = ed_codieve_->GetNumeric();
        if (code == 0 || code == 6 || code > EventosRec::kPayCodes) {
            refuse_line(utf8("Evento inválido !!!"), ed_codieve_);
            return;
        }
        if (rtrim(ds_desceve_->record_text()).empty() || !codes_.registered(static_cast<int>(code))) {
            refuse_line(utf8("Evento sem descrição !!!"), ed_codieve_);
            return;
        }
        for (int i = 1; i <= kRows; ++i) {
            if (i != selected_line_ && rec_.codieve(i) == code) {
                refuse_line(utf8("Evento já existente !!!"), ed_codieve_);
                return;
            }
        }
        bool value_ok = true;
        const std::int64_t value = ed_valoeve_->GetNumeric(&value_ok);
        if (!value_ok || value > pr::kMaxLineValue) {
            refuse_line(utf8("Valor do evento superior a 99.999,99 !!!"), ed_valoeve_);
            return;
        }
        bool reference_ok = true;
        const std::int64_t reference = ed_referen_->GetNumeric(&reference_ok);
        if (!reference_ok || reference > max_value(Recibos::kReferen)) {
            refuse_line(utf8("Referência inválida !!!"), ed_referen_);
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
        ed_codifun_->setFocus();
    }

    void release_held()
    {
        if (held_key_)
            recibos_.unlock();
        held_key_.reset();
    }

    void alterar()
    {
        if (ed_codifun_->GetNumeric() == 0)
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
        key_->setEnabled(false);
        show_lines();
        list_->setFocus();
    }

    void excluir()
    {
        if (ed_codifun_->GetNumeric() == 0)
            return;
        WRecKey::instance().set_key(rec_.key());
        if (ShowMessageBox(message_text(utf8("Exclui Recibo ?")), 292) == 7) {
            recibos_.unlock();
            return;
        }
        const FileStatus st = recibos_.remove(rec_.bytes());
        if (!st.ok()) {
            ShowMessageBox(message_text(QStringLiteral("Erro ") + status_text(st) + utf8(" exclusão RECIBOS.NVX")), 16);
            return;
        }
        recibos_.unlock();
        clear_screen();
        show_newest();
    }

    void cancelar()
    {
        if ((posting_mode_ == kModeManual || posting_mode_ == kModeAutomatico) && new_receipt_ && held_key_) {
            const FileStatus st = recibos_.remove(rec_.bytes());
            if (!st.ok())
                ShowMessageBox(message_text(QStringLiteral("Erro ") + status_text(st) + utf8(" exclusão RECIBOS.NVX")), 16);
        }
        new_receipt_ = false;
        recibos_.unlock();
        held_key_.reset();
        linha_->setVisible(false);
        Recibos key;
        key.bytes().replace(0, Recibos::kKeyLength, WRecKey::instance().key());
        clear_screen();
        set_browse_state();
        recibos_.start(key.bytes(), 0, Relation::GreaterOrEqual);
        show_next_receipt(false);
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
        rec_.set_vltotal(figures_.net);
        rec_.set_vlbanco(figures_.bank);
        rec_.set_vlcaixa(figures_.cash);
        const FileStatus st = recibos_.rewrite(rec_.bytes());
        if (!st.ok()) {
            ShowMessageBox(message_text(QStringLiteral("Erro ") + status_text(st) + utf8(" gravação RECIBOS.NVX")), 16);
            return;
        }
        recibos_.unlock();
        held_key_.reset();
        set_browse_state();
    }

    // ---------------------------------------------------------------- data

    KeyedFile paramet_;
    KeyedFile eventos_;
    KeyedFile funcion_;
    KeyedFile recibos_;

    ParametRec settings_;
    EventosRec codes_;
    Funcion emp_;
    Recibos rec_;
    Centavos unit_ = 0;
    std::int64_t default_date_ = 0;
    pr::SlotGroup standard_{};
    BanknotesInUse notes_{};
    pr::EmployeeAmounts amounts_;
    pr::Totals figures_;

    std::string posting_mode_;
    bool new_receipt_ = false;
    std::optional<std::string> held_key_;  // the payslip reserved or locked for this edit
    bool employee_ok_ = false;
    QString refusal_;
    int selected_line_ = 0;
    int caleve_code_ = 0;
    Centavos edit_value_ = 0;
    char edit_kind_ = pr::kDeduction;
    std::int64_t reference_on_entry_ = -1;

    ToolBar* toolbar_ = nullptr;
    Frame* key_ = nullptr;
    MaskedEdit* ed_codifun_ = nullptr;
    QPushButton* bt_codaut_ = nullptr;
    MaskedEdit* ds_nomefun_ = nullptr;
    MaskedEdit* ed_datarec_ = nullptr;
    ComboBox* ed_tiporec_ = nullptr;
    QPushButton* bt_key_ = nullptr;
    QLabel* img_foto_ = nullptr;
    MaskedEdit* ds_valosal_ = nullptr;
    MaskedEdit* ds_valogrt_ = nullptr;
    MaskedEdit* ds_salatot_ = nullptr;
    MaskedEdit* ds_observa_ = nullptr;
    QLabel* cm_adi_ = nullptr;
    ListView* list_ = nullptr;
    QLabel* ds_eventos_ = nullptr;
    std::array<MaskedEdit*, 7> totals_{};
    std::array<QLabel*, 7> note_labels_{};
    QMenu* menu_ = nullptr;
    QAction* menu_alterar_ = nullptr;
    QAction* menu_excluir_ = nullptr;
    Frame* linha_ = nullptr;
    Frame* evento_ = nullptr;
    MaskedEdit* ed_codieve_ = nullptr;
    QPushButton* bt_pesqram_ = nullptr;
    MaskedEdit* ds_desceve_ = nullptr;
    MaskedEdit* ed_referen_ = nullptr;
    Frame* vencdes_ = nullptr;
    MaskedEdit* ed_valoeve_ = nullptr;
    QPushButton* bt_confirma_ = nullptr;
    QPushButton* bt_excitem_ = nullptr;
};

}  // namespace

ZELTA_MODULE_FORMS(ZELTA_FORM("020100-PayslipEntry", PayslipEntryForm))
