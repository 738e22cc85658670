/*
 * Creates the widgets of the pay-code form and hands back pointers to the ones the form works
 * with; no signal is connected here. A vertical layout carries the toolbar and the list, while the
 * line editor and the wait frame float over them, hidden at first and outside that layout. The
 * editor is therefore positioned by a separate call, which centres it on the list and has to be
 * repeated whenever the form changes size.
 */
#include "paycodes_controls.h"

#include "zelta/ui/form_builder.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zelta::registers {

using namespace zelta::ui;

namespace {

QString utf8(const char* s) { return QString::fromUtf8(s); }

// A row of options inside a frame.
QHBoxLayout* options_row(Frame* frame)
{
    // Adding the row to the frame's layout passes its ownership on, so nobody has to delete it.
    auto* row = new QHBoxLayout;
    frame_layout(frame)->addLayout(row);
    return row;
}

// The editor is a child of the form, not of Frm_Dados: the form disables Frm_Dados while the
// editor is open, and Qt disables children along with their parent. Sharing that parent also lets
// the editor be placed with the coordinates of Frm_Dados.
void build_line_editor(QWidget* form, PayCodesControls& c)
{
    c.frm_linhaeve = make_frame(form, "Frm_LinhaEve", QString(), Qt::Horizontal);
    // The editor lies on top of the list, and a plain child widget paints no background of its
    // own, so the list could show between its fields.
    c.frm_linhaeve->setAutoFillBackground(true);
    Frame* linha = c.frm_linhaeve;
    QBoxLayout* row = frame_layout(linha);

    auto* title = make_frame(linha, "CmFrame4", QStringLiteral("Alterar"));
    auto* lbl = new QLabel(QStringLiteral("Evento"), title);
    lbl->setObjectName(QStringLiteral("CmStatic8"));
    c.ds_evento = make_display(title, "Ds_EVENTO", QStringLiteral("ZZ9"));
    c.ds_evento->setMaximumWidth(50);
    frame_layout(title)->addWidget(lbl);
    frame_layout(title)->addWidget(c.ds_evento);
    frame_layout(title)->addStretch(1);
    row->addWidget(title);

    // First column: description, base, reference flag, percentage.
    auto* col1 = new QVBoxLayout;
    auto* f_desc = make_frame(linha, "Frm_Codigo", utf8(" Descrição"));
    c.ed_desceve = make_edit(f_desc, "Ed_DESCEVE", QStringLiteral("x(29)"));
    frame_layout(f_desc)->addWidget(c.ed_desceve);
    col1->addWidget(f_desc);
    auto* f_base = make_frame(linha, "Frm_Codigo3", QStringLiteral(" Base"));
    // Radio buttons exclude each other among those with the same parent, so the options of each
    // group are created on their own frame. With one common parent, choosing a base would clear
    // the kind and the payment form.
    QHBoxLayout* bl = options_row(f_base);
    c.rbt_bsal = make_option(f_base, "Rbt_BSAL", utf8("Salário"));
    c.rbt_bgrt = make_option(f_base, "Rbt_BGRT", QStringLiteral("GRT"));
    c.rbt_btot = make_option(f_base, "Rbt_BTOT", utf8("Salário+GRT"));
    bl->addWidget(c.rbt_bsal);
    bl->addWidget(c.rbt_bgrt);
    bl->addWidget(c.rbt_btot);
    col1->addWidget(f_base);
    auto* f_ref = make_frame(linha, "Frm_Codigo7", QString());
    c.chk_ref = make_check(f_ref, "Chk_REF", utf8("Evento baseado em referência"));
    frame_layout(f_ref)->addWidget(c.chk_ref);
    col1->addWidget(f_ref);
    auto* f_per = make_frame(linha, "Frm_Codigo5", QStringLiteral(" Percentual Fixo"));
    // Two decimals, with the number held in hundredths: the form sets 10000 to show 100,00.
    c.ed_perfixo = make_edit(f_per, "Ed_PERFIXO", QStringLiteral("zz9,99"));
    c.ed_perfixo->setMaximumWidth(90);
    frame_layout(f_per)->addWidget(c.ed_perfixo);
    col1->addWidget(f_per);
    row->addLayout(col1, 1);

    // Second column: kind, payment form, value, sign.
    auto* col2 = new QVBoxLayout;
    auto* f_tipo = make_frame(linha, "Frm_Codigo1", QStringLiteral(" Tipo"));
    QHBoxLayout* kl = options_row(f_tipo);
    c.rbt_des = make_option(f_tipo, "Rbt_DES", QStringLiteral("Desconto"));
    c.rbt_ven = make_option(f_tipo, "Rbt_VEN", QStringLiteral("Vencimento"));
    kl->addWidget(c.rbt_des);
    kl->addWidget(c.rbt_ven);
    col2->addWidget(f_tipo);
    auto* f_forma = make_frame(linha, "Frm_Codigo2", QStringLiteral(" Forma"));
    QHBoxLayout* fl = options_row(f_forma);
    c.rbt_bco = make_option(f_forma, "Rbt_BCO", QStringLiteral("Banco"));
    c.rbt_grt = make_option(f_forma, "Rbt_GRT", QStringLiteral("GRT"));
    fl->addWidget(c.rbt_bco);
    fl->addWidget(c.rbt_grt);
    col2->addWidget(f_forma);
    auto* f_val = make_frame(linha, "Frm_Codigo4", QStringLiteral(" Valor Fixo"));
    c.ed_valfixo = make_edit(f_val, "Ed_VALFIXO", QStringLiteral("zz.zz9,99"));
    c.ed_valfixo->setMaximumWidth(110);
    frame_layout(f_val)->addWidget(c.ed_valfixo);
    col2->addWidget(f_val);
    auto* f_sinal = make_frame(linha, "Frm_Codigo6", QStringLiteral(" Sinal"));
    QHBoxLayout* sl = options_row(f_sinal);
    // One character is enough: the form accepts a plus, a minus or a blank, and refuses anything
    // else on confirming.
    c.ed_tpsinal = make_edit(f_sinal, "Ed_TPSINAL", QStringLiteral("x(01)"));
    c.ed_tpsinal->setMaximumWidth(30);
    auto* hint = new QLabel(QStringLiteral("( + )  ( - )  (   )"), f_sinal);
    hint->setObjectName(QStringLiteral("CmStatic9"));
    sl->addWidget(c.ed_tpsinal);
    sl->addWidget(hint);
    sl->addStretch(1);
    col2->addWidget(f_sinal);
    row->addLayout(col2, 1);

    // At the right edge: leave the editor above, confirm below; pictures with hints.
    auto* buttons = new QVBoxLayout;
    c.bt_excitem = make_picture_button(linha, "Bt_Excitem", "cancelar", QStringLiteral("Cancelar"), 28);
    c.bt_confirma = make_picture_button(linha, "Bt_Confirma", "confirmar", QStringLiteral("Confirmar"), 28);
    buttons->addWidget(c.bt_excitem);
    buttons->addWidget(c.bt_confirma);
    buttons->addStretch(1);
    row->addLayout(buttons);

    // Tab order inside the editor: description, kind, base, form, value, percentage, sign,
    // reference, then the two buttons.
    QWidget* order[] = {c.ed_desceve, c.rbt_des,    c.rbt_ven,    c.rbt_bsal, c.rbt_bgrt,   c.rbt_btot,  c.rbt_bco,
                        c.rbt_grt,    c.ed_valfixo, c.ed_perfixo, c.ed_tpsinal, c.chk_ref, c.bt_confirma, c.bt_excitem};
    // Each call puts one widget right behind the one before it, so the pairs have to be linked
    // from first to last: 14 widgets, 13 links. A new field needs a place in the array, or it
    // keeps the position its creation gave it.
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    // Hiding it explicitly keeps it hidden when the form itself is shown, as Qt shows the other
    // children along with their parent.
    linha->setVisible(false);
}

}  // namespace

PayCodesControls build_paycodes_controls(QWidget* form)
{
    PayCodesControls c;
    auto* top = new QVBoxLayout(form);
    // The form's click handler and toolbar states go by button number, so the order here is fixed.
    // The empty caption takes number 5 and leaves Sair as 6.
    c.toolbar = make_toolbar(form, {QStringLiteral("Alterar"), QStringLiteral("Salvar"), QStringLiteral("Cancelar"),
                                    QStringLiteral("Imprimir"), QString(), QStringLiteral("Sair")});
    top->addWidget(c.toolbar);

    c.frm_dados = make_frame(form, "Frm_Dados", QString());
    // The widths are the form's units; a unit is a little wider than a pixel.
    const auto w = [](int units) { return units == 0 ? 0 : qRound(units * 1.3); };
    const auto right = Qt::AlignRight;
    // The order must match PayCodeColumn, whose numbers the form uses to write and read cells.
    // Widths are scaled and rounded, so 46 units become 60 pixels and 220 become 286. The last two
    // columns stay at zero width: they carry the amounts as plain digits, which the line editor
    // loads without having to parse the edited text.
    c.lv_evento = make_list(c.frm_dados, "Lv_Evento",
                            {{QStringLiteral("Evento"), w(46), right},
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
    c.lv_evento->setToolTip(utf8("Em Alterar, utilize o botão direito do mouse para o menu de funções"));
    frame_layout(c.frm_dados)->addWidget(c.lv_evento);
    // The stretch gives the list all the height the toolbar leaves over.
    top->addWidget(c.frm_dados, 1);

    build_line_editor(form, c);

    c.menu_funcoes = new QMenu(form);
    c.menu_funcoes->setObjectName(QStringLiteral("MenuFuncoes"));
    c.menu_alterar = c.menu_funcoes->addAction(QStringLiteral("Alterar"));
    c.menu_alterar->setObjectName(QStringLiteral("Menu_Alterar"));
    c.menu_excluir = c.menu_funcoes->addAction(QStringLiteral("Excluir"));
    c.menu_excluir->setObjectName(QStringLiteral("Menu_Excluir"));

    c.frm_aguarde = make_frame(form, "Frm_Aguarde", QStringLiteral(" Aguarde, imprimindo eventos ..."));
    // No layout manages this frame, so it keeps the position and size given here.
    c.frm_aguarde->setGeometry(300, 260, 300, 60);
    c.frm_aguarde->setVisible(false);

    // Qt holds back the resize event of a widget that is not yet shown. The form's handler uses
    // the returned pointers, so the controls have to be built before the form is visible.
    form->resize(1040, 640);
    return c;
}

void place_line_editor(const PayCodesControls& c)
{
    const QRect area = c.frm_dados->geometry();
    // At least 20 pixels of the list stay free on either side and 10 above and below. A list 1000
    // wide gives an editor of 760 with 120 on each side; one 700 wide gives 660 with 20.
    const int w = qMin(area.width() - 40, 760);
    const int h = qMin(area.height() - 20, c.frm_linhaeve->sizeHint().height());
    c.frm_linhaeve->setGeometry(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h);
    c.frm_linhaeve->raise();
}

}  // namespace zelta::registers
