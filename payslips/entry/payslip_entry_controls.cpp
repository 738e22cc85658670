#include "payslip_entry_controls.h"

#include "zelta/records.h"
#include "zelta/ui/text.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>

namespace zelta::payslips {

namespace {

using namespace zelta::ui;

QString utf8(const char* s) { return QString::fromUtf8(s); }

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

// Frm_LinhaEve: the line editor, shown over the lower part of the list.
void build_line_editor(PayslipEntryControls& c, QWidget* self)
{
    c.frm_linhaeve = frame(self, "Frm_LinhaEve", "");
    c.frm_linhaeve->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(c.frm_linhaeve);

    c.frm_evento = frame(c.frm_linhaeve, "Frm_EVENTO", "Evento");
    auto* el = new QHBoxLayout(c.frm_evento);
    c.ed_codieve = edit_field(c.frm_evento, "Ed_CODIEVE", "9(03)");
    c.ed_codieve->setMaximumWidth(50);
    el->addWidget(c.ed_codieve);
    c.bt_pesqram = button(c.frm_evento, "Bt_PesqRam", "", QStyle::SP_FileDialogContentsView);
    c.bt_pesqram->setToolTip(QStringLiteral("Pesquisar"));
    el->addWidget(c.bt_pesqram);
    row->addWidget(c.frm_evento);

    auto* middle = new QVBoxLayout;
    auto* f_desc = frame(c.frm_linhaeve, "Frm_Codigo", " Descrição");
    auto* dl = new QHBoxLayout(f_desc);
    c.ds_desceve = display(f_desc, "Ds_DESCEVE", "X(30)");
    dl->addWidget(c.ds_desceve);
    middle->addWidget(f_desc);
    auto* amounts = new QHBoxLayout;
    auto* f_ref = frame(c.frm_linhaeve, "Frm_Codigo5", " Referência");
    auto* rl = new QHBoxLayout(f_ref);
    c.ed_referen = edit_field(f_ref, "Ed_REFEREN", kReferencePicture);
    rl->addWidget(c.ed_referen);
    amounts->addWidget(f_ref);
    c.frm_vencdes = frame(c.frm_linhaeve, "Frm_VENCDES", "");
    auto* vl = new QHBoxLayout(c.frm_vencdes);
    c.ed_valoeve = edit_field(c.frm_vencdes, "Ed_VALOEVE", kValuePicture);
    vl->addWidget(c.ed_valoeve);
    amounts->addWidget(c.frm_vencdes);
    middle->addLayout(amounts);
    row->addLayout(middle, 1);

    auto* buttons = new QVBoxLayout;
    c.bt_excitem = button(c.frm_linhaeve, "Bt_Excitem", "Cancelar", QStyle::SP_DialogCancelButton);
    c.bt_confirma = button(c.frm_linhaeve, "Bt_Confirma", "Confirmar", QStyle::SP_DialogSaveButton);
    buttons->addWidget(c.bt_excitem);
    buttons->addWidget(c.bt_confirma);
    row->addLayout(buttons);

    c.frm_linhaeve->setGeometry(40, 400, 760, 190);
    c.frm_linhaeve->setVisible(false);
}


}  // namespace

PayslipEntryControls build_payslip_entry_controls(QWidget* form)
{
    PayslipEntryControls c;
    QWidget* const self = form;
    auto* top = new QVBoxLayout(self);

    c.toolbar = new ToolBar(self);
    c.toolbar->setObjectName(QStringLiteral("ToolBar"));
    c.toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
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
        c.toolbar->add_button(utf8(caption), s->standardIcon(icon));
    top->addWidget(c.toolbar);

    // The payslip key and the employee.
    auto* head = new QHBoxLayout;
    c.frm_key = frame(self, "Frm_KEY", "");
    auto* kl = new QGridLayout(c.frm_key);
    kl->addWidget(label(c.frm_key, "CmStatic1", utf8("Funcionário")), 0, 0);
    c.ed_codifun = edit_field(c.frm_key, "Ed_CODIFUN", "ZZZZZ9");
    c.ed_codifun->setMaximumWidth(80);
    kl->addWidget(c.ed_codifun, 1, 0);
    c.bt_codaut = button(c.frm_key, "Bt_Codaut", "", QStyle::SP_FileDialogContentsView);
    c.bt_codaut->setToolTip(QStringLiteral("Pesquisar"));
    kl->addWidget(c.bt_codaut, 1, 1);
    c.ds_nomefun = display(c.frm_key, "Ds_NOMEFUN", "X(45)");
    c.ds_nomefun->setMinimumWidth(330);
    kl->addWidget(c.ds_nomefun, 1, 2);
    kl->addWidget(label(c.frm_key, "CmStatic2", QStringLiteral("Data")), 0, 3);
    c.ed_datarec = edit_field(c.frm_key, "Ed_DATAREC", "99/99/9999");
    c.ed_datarec->setMaximumWidth(100);
    kl->addWidget(c.ed_datarec, 1, 3);
    kl->addWidget(label(c.frm_key, "CmStatic3", QStringLiteral("Recibo")), 0, 4);
    c.ed_tiporec = new ComboBox(c.frm_key);
    c.ed_tiporec->setObjectName(QStringLiteral("Ed_TIPOREC"));
    kl->addWidget(c.ed_tiporec, 1, 4);
    c.bt_key = button(c.frm_key, "Bt_KEY", "Confirma", QStyle::SP_DialogApplyButton);
    kl->addWidget(c.bt_key, 1, 5);
    c.frm_key->setEnabled(false);  // the form opens browsing
    head->addWidget(c.frm_key, 1);

    c.img_foto = label(self, "Img_FOTO", QString());
    c.img_foto->setFixedSize(96, 112);
    c.img_foto->setFrameShape(QFrame::Box);
    c.img_foto->setScaledContents(true);
    head->addWidget(c.img_foto);
    top->addLayout(head);

    auto* pay = frame(self, "Frm_Dados", "");
    auto* pl = new QGridLayout(pay);
    pl->addWidget(label(pay, "CmStatic4", utf8("Salário")), 0, 0);
    c.ds_valosal = display(pay, "Ds_VALOSAL", "ZZ.ZZ9,99");
    pl->addWidget(c.ds_valosal, 1, 0);
    pl->addWidget(label(pay, "CmStatic5", QStringLiteral("GRT")), 0, 1);
    c.ds_valogrt = display(pay, "Ds_VALOGRT", "ZZ.ZZ9,99");
    pl->addWidget(c.ds_valogrt, 1, 1);
    pl->addWidget(label(pay, "CmStatic6", QStringLiteral("Total")), 0, 2);
    c.ds_salatot = display(pay, "Ds_SALATOT", "ZZZ.ZZ9,99");
    pl->addWidget(c.ds_salatot, 1, 2);
    pl->addWidget(label(pay, "CmStatic7", utf8("Observação")), 0, 3);
    c.ds_observa = display(pay, "Ds_OBSERVA", "X(50)");
    c.ds_observa->setMinimumWidth(360);
    pl->addWidget(c.ds_observa, 1, 3);
    c.cm_adi = label(pay, "Cm_ADI", QString());
    pl->addWidget(c.cm_adi, 1, 4);
    top->addWidget(pay);

    auto* middle = new QHBoxLayout;
    auto* lines = new QVBoxLayout;
    c.lv_eventos = new ListView(self);
    c.lv_eventos->setObjectName(QStringLiteral("Lv_Eventos"));
    c.lv_eventos->setToolTip(utf8("Utilize o botão direito do mouse para o menu de funções"));
    const auto right = Qt::AlignRight;
    c.lv_eventos->set_columns({{QStringLiteral("Evento"), 55, right},
                        {utf8("Descrição"), 240},
                        {utf8("Referência"), 85, right},
                        {QStringLiteral("Vencimento"), 95, right},
                        {QStringLiteral("Desconto"), 95, right},
                        {QStringLiteral("REFEREN"), 0},
                        {QStringLiteral("VALOREC"), 0},
                        {QStringLiteral("EVENTO"), 0}});
    c.lv_eventos->setMinimumWidth(600);
    lines->addWidget(c.lv_eventos, 1);
    c.ds_eventos = label(self, "Ds_Eventos", QStringLiteral("0/40"));
    c.ds_eventos->setAlignment(Qt::AlignRight);
    lines->addWidget(c.ds_eventos);
    middle->addLayout(lines, 1);

    auto* side = new QVBoxLayout;
    auto* totals = frame(self, "Frm_Totais", "Totais");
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
        c.totals[i] = display(totals, total_fields[i].first, kTotalPicture);
        c.totals[i]->setAlignment(Qt::AlignRight);
        c.totals[i]->setMinimumWidth(110);
        tl->addWidget(c.totals[i], total_fields[i].second.first, total_fields[i].second.second);
    }
    side->addWidget(totals);

    auto* notes = frame(self, "Frm_Cedulas", "CÉDULAS");
    auto* nl = new QGridLayout(notes);
    const std::array<const char*, 7> note_names{"Lbl-100", "Lbl-050", "Lbl-020", "Lbl-010", "Lbl-005", "Lbl-002", "Lbl-001"};
    const std::array<const char*, 7> note_captions{"R$100,00", "R$50,00", "R$20,00", "R$10,00", "R$5,00", "R$2,00", "R$1,00"};
    for (std::size_t i = 0; i < note_names.size(); ++i) {
        nl->addWidget(label(notes, "", QString::fromLatin1(note_captions[i])), static_cast<int>(i), 0);
        c.notes[i] = label(notes, note_names[i], QString());
        c.notes[i]->setAlignment(Qt::AlignRight);
        c.notes[i]->setMinimumWidth(60);
        nl->addWidget(c.notes[i], static_cast<int>(i), 1);
    }
    side->addWidget(notes);
    side->addStretch(1);
    middle->addLayout(side);
    top->addLayout(middle, 1);

    build_line_editor(c, self);

    c.menu_funcoes = new QMenu(self);
    c.menu_funcoes->setObjectName(QStringLiteral("MenuFuncoes"));
    c.menu_alterar = c.menu_funcoes->addAction(QStringLiteral("Alterar"));
    c.menu_alterar->setObjectName(QStringLiteral("Menu_Alterar"));
    c.menu_excluir = c.menu_funcoes->addAction(QStringLiteral("Excluir"));
    c.menu_excluir->setObjectName(QStringLiteral("Menu_Excluir"));

    for (const auto& name : Recibos::kTypeNames)
        c.ed_tiporec->ListAddItem(from_record(name));
    c.ed_tiporec->SetListIndex(0);

    QWidget::setTabOrder(c.ed_codifun, c.bt_codaut);
    QWidget::setTabOrder(c.bt_codaut, c.ed_datarec);
    QWidget::setTabOrder(c.ed_datarec, c.ed_tiporec);
    QWidget::setTabOrder(c.ed_tiporec, c.bt_key);
    QWidget::setTabOrder(c.bt_key, c.ed_codieve);
    QWidget::setTabOrder(c.ed_codieve, c.bt_pesqram);
    QWidget::setTabOrder(c.bt_pesqram, c.ed_referen);
    QWidget::setTabOrder(c.ed_referen, c.ed_valoeve);
    QWidget::setTabOrder(c.ed_valoeve, c.bt_confirma);
    QWidget::setTabOrder(c.bt_confirma, c.bt_excitem);
    form->resize(1060, 720);
    return c;
}


}  // namespace zelta::payslips
