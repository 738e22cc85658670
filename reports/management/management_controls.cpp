/*
 * Lays out the analysis window at fixed pixel positions and returns pointers to the widgets that
 * the form later reads, fills or switches. Small helpers make the captions, entry fields, display
 * fields and buttons; build_management_controls nests them in frames and links the tab order once
 * the inputs and buttons exist. The widgets belong to their Qt parents, so the returned pointers
 * own nothing and are good only while the form lives. No signal is connected here: the form does
 * that after the build, and it also uses the grid frame's enabled state as its mark that figures
 * are loaded.
 */
#include "management_controls.h"

#include "zelta/management.h"
#include "zelta/ui/form_builder.h"

#include <QCheckBox>
#include <QLabel>
#include <QList>
#include <QPushButton>

namespace zelta::reports {

namespace {

using namespace zelta::ui;

// Written as style sheet font values, because caption_box pastes them into its rule.
constexpr const char* kCaptionFont = "8pt 'Tahoma'";
constexpr const char* kBoldCaptionFont = "bold 8pt 'Tahoma'";

// A caption box of the input area or the grid (the "Frm_Codigo" frames). Its text is black in
// every state: the grid's headings stay legible while the grid waits, disabled, for a load.
QLabel* caption_box(QWidget* parent, const char* name, const QString& caption, QRect at,
                    const char* font = kCaptionFont)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(at);
    l->setAlignment(Qt::AlignCenter);
    // Lets longer headings, such as the one for total payments, break over two lines in a box 31
    // pixels high.
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("QLabel { background: #C0C0C0; color: black; border: 1px solid #004080; font: %1; }")
                         .arg(QLatin1String(font)));
    return l;
}

// Leaves the alignment as make_edit set it; the amount inputs are right-aligned by the caller.
MaskedEdit* edit_at(QWidget* parent, const QByteArray& name, const QString& mask, QRect at, const char* style)
{
    auto* e = make_edit(parent, name.constData(), mask);
    e->setGeometry(at);
    e->setStyleSheet(QString::fromLatin1(style));
    return e;
}

// Chooses the alignment from the first letter of the mask: X(15) is text and goes left, while a
// mask that starts with anything but X or x is taken as a figure and goes right, so that digits
// line up down a column.
MaskedEdit* display_at(QWidget* parent, const QByteArray& name, const QString& mask, QRect at, const char* style)
{
    auto* e = make_display(parent, name.constData(), mask);
    e->setGeometry(at);
    e->setStyleSheet(QString::fromLatin1(style));
    const bool text = mask.startsWith(QLatin1Char('X')) || mask.startsWith(QLatin1Char('x'));
    e->setAlignment(text ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
    return e;
}

QPushButton* button_at(QWidget* parent, const char* name, const char* picture_name, const QString& hint, QPoint at)
{
    auto* b = make_picture_button(parent, name, picture_name, hint);
    // Only the position is set afterwards; the size stays as make_picture_button left it.
    b->move(at);
    // Push buttons in a QDialog are auto-default, so Enter in an entry field could otherwise press
    // one of them.
    b->setAutoDefault(false);
    return b;
}

// None of these rules names a disabled state, so the colours also hold while the grid is disabled.
constexpr const char* kInputStyle = "QLineEdit { font: bold 11pt 'Tahoma'; color: #008000; background: white; }";
constexpr const char* kCostStyle = "QLineEdit { font: 8pt 'Tahoma'; color: #000080; background: white; }";
constexpr const char* kNameStyle = "QLineEdit { font: bold 9pt 'Tahoma'; color: #008080; background: white; }";
constexpr const char* kCellStyle = "QLineEdit { font: 8pt 'Verdana'; color: #008000; background: white; }";
constexpr const char* kTotalStyle = "QLineEdit { font: bold 9pt 'Tahoma'; color: #008000; background: #FFFFDD; }";

}  // namespace

// Parents are made before their children, and siblings that overlap rely on creation order, the
// later one lying on top. Call it once per form, since a second call would add a second set of
// widgets.
ManagementControls build_management_controls(QWidget* form)
{
    ManagementControls c;
    // The positions below are absolute and no layout would move them, so the window must not be
    // resized.
    form->setFixedSize(788, 468);
    form->setStyleSheet(QStringLiteral("QDialog { background: #808080; }"));

    auto* key = new Frame(form);
    key->setObjectName(QStringLiteral("Frm_KEY"));
    key->setGeometry(6, 5, 777, 457);
    // The selector must spell the object name exactly. Naming the one frame keeps its background
    // and border from spreading to the children, which inherit the sheet.
    key->setStyleSheet(QStringLiteral("#Frm_KEY { background: #398FA8; border: 1px solid #004080; margin-top: 0; }"));

    // The input area.
    auto* input = new Frame(key);
    input->setObjectName(QStringLiteral("Frm_Codigo6"));
    input->setGeometry(63, 6, 604, 102);
    input->setStyleSheet(QStringLiteral("#Frm_Codigo6 { border: 1px solid #004080; margin-top: 0; }"));
    // The second sheet replaces the one caption_box set, so it has to repeat the border and font
    // as well as the new colours.
    caption_box(input, "Frm_Codigo10", QStringLiteral("Folha de Pagamento"), {9, 8, 248, 28})
        ->setStyleSheet(QStringLiteral(
            "QLabel { background: #005177; color: #FFFF00; font: bold 14pt 'Tahoma'; border: 1px solid #004080; }"));
    // The text goes left because the group entry lies on this box, from 58 to 82 within 9 to 142.
    // The entry must be created after the box to stay visible.
    caption_box(input, "Frm_Codigo30", QStringLiteral("  Grupo"), {9, 35, 133, 39}, kBoldCaptionFont)
        ->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    c.ed_grupo = edit_at(input, "Ed_GRUPO", QStringLiteral("9"), {58, 43, 24, 22}, kInputStyle);
    caption_box(input, "Frm_Codigo11", QString::fromUtf8("Mês"), {141, 35, 64, 20}, kBoldCaptionFont);
    c.ed_mes = edit_at(input, "Ed_MES", QStringLiteral("99"), {204, 35, 53, 20}, kInputStyle);
    caption_box(input, "Frm_Codigo12", QStringLiteral("Ano"), {141, 54, 64, 20}, kBoldCaptionFont);
    c.ed_ano = edit_at(input, "Ed_ANO", QStringLiteral("9999"), {204, 53, 53, 21}, kInputStyle);
    caption_box(input, "Frm_Codigo24", QString::fromUtf8("Faturamento Mês"), {9, 73, 133, 21}, kBoldCaptionFont);
    c.ed_vfatura = edit_at(input, "Ed_VFATURA", QString::fromLatin1(management::kAmountPicture), {142, 73, 115, 21},
                           kInputStyle);
    c.ed_vfatura->setAlignment(Qt::AlignRight);
    caption_box(input, "Frm_Codigo8", QStringLiteral("Adicionais"), {268, 5, 207, 15}, kBoldCaptionFont);
    caption_box(input, "Frm_Codigo9", QStringLiteral("Valor"), {474, 5, 76, 15}, kBoldCaptionFont);
    // Rows are 16 high at a step of 15, so neighbouring borders share a pixel: row 1 starts at 19,
    // row 5 at 79 and ends at 95.
    for (int i = 1; i <= kExtraCosts; ++i) {
        const int top = 19 + 15 * (i - 1);
        c.ed_adidesc[i - 1] = edit_at(input, indexed_name("Ed_ADIDESC", i), QStringLiteral("x(30)"), {268, top, 207, 16},
                                      kCostStyle);
        c.ed_adivalo[i - 1] = edit_at(input, indexed_name("Ed_ADIVALO", i),
                                      QString::fromLatin1(management::kAmountPicture), {474, top, 76, 16}, kCostStyle);
        c.ed_adivalo[i - 1]->setAlignment(Qt::AlignRight);
    }
    c.cm_confirma = button_at(input, "CmCommand68", "confirmar", QStringLiteral("Confirma"), {560, 35});
    // Imprimir and Sair are children of the key frame, not of the grid, so disabling the grid does
    // not reach them; the form's print step checks the grid's state itself. Their positions count
    // from the key frame, while Confirma's count from the input area.
    c.cm_imprimir = button_at(key, "CmCommand5", "imprimir", QStringLiteral("Imprimir "), {681, 22});
    c.cm_sair = button_at(key, "CmCommand73", "sair", QStringLiteral("Sair"), {681, 63});

    // The department grid.
    c.frm_dados = new Frame(key);
    // Headings, cells, totals and the provision box are children of this frame, so one setEnabled
    // on it switches them together. A cell disabled on its own, as the form does with the
    // provision column, stays disabled when the frame is enabled.
    c.frm_dados->setObjectName(QStringLiteral("Frm_Dados"));
    c.frm_dados->setGeometry(3, 111, 766, 307);
    c.frm_dados->setStyleSheet(QStringLiteral("#Frm_Dados { border: 1px solid #004080; margin-top: 0; }"));
    QWidget* grid = c.frm_dados;
    caption_box(grid, "Frm_Codigo15", QStringLiteral("Departamentos"), {4, 4, 137, 31});
    caption_box(grid, "Frm_Codigo21", QString::fromUtf8("Funcionários"), {140, 4, 64, 31}, "7pt 'Tahoma'");
    caption_box(grid, "Frm_Codigo16", QStringLiteral("Folha de Pagamento"), {203, 4, 87, 31});
    caption_box(grid, "Frm_Codigo26", QStringLiteral("Adicionais"), {289, 4, 87, 31});
    caption_box(grid, "Frm_Codigo19", QString::fromUtf8("Rescisões"), {375, 4, 87, 31});
    // Hint text only, nothing is calculated from it. It serves both headings because the payments
    // can include the provision.
    const QString rule = QString::fromUtf8("(1/12   13º Salário)   +  (1/12 +  33%  Férias)");
    caption_box(grid, "Frm_Codigo20", QString::fromUtf8("Provisão 13º / Férias"), {461, 4, 87, 31})->setToolTip(rule);
    caption_box(grid, "Frm_Codigo28", QStringLiteral("Total de Pagamentos"), {547, 4, 87, 31})->setToolTip(rule);
    auto* box = new QWidget(grid);
    box->setObjectName(QStringLiteral("Frm_Codigo25"));
    // Begins at 626, over the last pixels of the payments heading, which ends at 634, and fills
    // the upper half of the space whose lower half holds the two percentage headings.
    box->setGeometry(626, 4, 135, 17);
    box->setStyleSheet(QStringLiteral("#Frm_Codigo25 { background: #C0C0C0; }"));
    c.chk_provisao = make_check(box, "Chk_PROVISAO", QString::fromUtf8("Com Provisão"));
    c.chk_provisao->setGeometry(14, 1, 112, 15);
    c.chk_provisao->setStyleSheet(QStringLiteral("QCheckBox { font: bold 8pt 'Verdana'; color: #800000; }"));
    // Ticked is also the state the form's ZERA step restores. The form listens to clicked, which
    // setChecked does not emit, so setting the box from code starts no calculation.
    c.chk_provisao->setChecked(true);
    caption_box(grid, "Frm_Codigo17", QStringLiteral("% Folha"), {633, 20, 61, 15});
    caption_box(grid, "Frm_Codigo18", QStringLiteral("% Faturamento"), {693, 20, 68, 15}, "6pt");

    const QString amount = QString::fromLatin1(management::kAmountPicture);
    const QString percent = QString::fromLatin1(management::kPercentPicture);
    const QString count = QString::fromLatin1(management::kCountPicture);
    // Row 1 starts at 34 and row 15 at 244, ending at 260, one pixel into the totals at 259.
    // Another row or a larger step would run into the totals.
    for (int i = 1; i <= kGridRows; ++i) {
        const int top = 34 + 15 * (i - 1);
        // A reference, so that the pointers land in the returned structure and not in a copy.
        DepartmentRow& r = c.rows[i - 1];
        // Each column repeats the left edge and width of its heading and, where it has one, of its
        // total; moving a column means changing them together. Neighbours overlap by a pixel: the
        // name ends at 141 and the head count starts at 140.
        r.ds_departa = display_at(grid, indexed_name("Ds_DEPARTA", i), QStringLiteral("X(15)"), {4, top, 137, 16}, kNameStyle);
        r.ds_qtdefun = display_at(grid, indexed_name("Ds_QTDEFUN", i), count, {140, top, 64, 16}, kCellStyle);
        r.ds_folhapg = display_at(grid, indexed_name("Ds_FOLHAPG", i), amount, {203, top, 87, 16}, kCellStyle);
        r.ds_adicion = display_at(grid, indexed_name("Ds_ADICION", i), amount, {289, top, 87, 16}, kCellStyle);
        r.ds_rescisa = display_at(grid, indexed_name("Ds_RESCISA", i), amount, {375, top, 87, 16}, kCellStyle);
        r.ds_provisa = display_at(grid, indexed_name("Ds_PROVISA", i), amount, {461, top, 87, 16}, kCellStyle);
        r.ds_pagamen = display_at(grid, indexed_name("Ds_PAGAMEN", i), amount, {547, top, 87, 16}, kCellStyle);
        r.ds_percfol = display_at(grid, indexed_name("Ds_PERCFOL", i), percent, {633, top, 61, 16}, kCellStyle);
        r.ds_percfat = display_at(grid, indexed_name("Ds_PERCFAT", i), percent, {693, top, 68, 16}, kCellStyle);
    }
    caption_box(grid, "Frm_Codigo22", QStringLiteral("Totais"), {4, 259, 137, 22}, kBoldCaptionFont);
    // Blank filler under the payroll percentage column, which has no total. It reaches from 626 to
    // 694 and so under the payments total, which ends at 634; lower() keeps it beneath.
    caption_box(grid, "Frm_Codigo27", QString(), {626, 259, 68, 22}, kBoldCaptionFont)->lower();
    c.ds_tqtdefun = display_at(grid, "Ds_TQTDEFUN", count, {140, 259, 64, 22}, kTotalStyle);
    c.ds_tfolhapg = display_at(grid, "Ds_TFOLHAPG", amount, {203, 259, 87, 22}, kTotalStyle);
    c.ds_tadicion = display_at(grid, "Ds_TADICION", amount, {289, 259, 87, 22}, kTotalStyle);
    c.ds_trescisa = display_at(grid, "Ds_TRESCISA", amount, {375, 259, 87, 22}, kTotalStyle);
    c.ds_tprovisa = display_at(grid, "Ds_TPROVISA", amount, {461, 259, 87, 22}, kTotalStyle);
    c.ds_tpagamen = display_at(grid, "Ds_TPAGAMEN", amount, {547, 259, 87, 22}, kTotalStyle);
    // Stands in the revenue percentage column and receives total payments as a share of revenue.
    c.ds_percger = display_at(grid, "Ds_PERCGER", percent, {693, 259, 68, 22}, kTotalStyle);
    caption_box(grid, "Frm_Codigo29", QString::fromUtf8("Faturamento por Funcionário"), {4, 280, 200, 22}, kBoldCaptionFont);
    c.ds_fatfunc = display_at(grid, "Ds_FATFUNC", amount, {203, 280, 87, 22},
                              "QLineEdit { font: bold 9pt 'Tahoma'; color: #008000; background: #CBE6FA; }");

    // The status line, and the wait panel drawn over its middle.
    c.frm_dsp = new Frame(key);
    c.frm_dsp->setObjectName(QStringLiteral("Frm_Dsp"));
    c.frm_dsp->setGeometry(3, 421, 766, 25);
    // The frame's title is the message itself, so the title rule centres it inside the frame
    // instead of on its top edge.
    c.frm_dsp->setStyleSheet(QStringLiteral(
        "#Frm_Dsp { background: #C0C0C0; font: bold 9pt 'Verdana'; border: 1px solid #004080; margin-top: 0; }"
        "#Frm_Dsp::title { subcontrol-origin: padding; subcontrol-position: center; padding-top: 4px; }"));
    // A child of the form, not of the key frame, so its position counts from the window. The
    // status line starts at 6 + 3 = 9 across and 5 + 421 = 426 down, and this panel at 188 and 428
    // covers its middle. Being created after the key frame puts it on top.
    c.frm_bloq = new Frame(QString::fromUtf8("Registro sendo acessado. Aguardando liberação !!!"), form);
    c.frm_bloq->setObjectName(QStringLiteral("Frm_Bloq"));
    c.frm_bloq->setGeometry(188, 428, 412, 26);
    c.frm_bloq->setStyleSheet(QStringLiteral(
        "#Frm_Bloq { background: #800000; font: bold 8pt 'Verdana'; margin-top: 0; }"
        "#Frm_Bloq::title { color: white; subcontrol-origin: padding; subcontrol-position: center; padding-top: 5px; }"));
    // Hidden explicitly, because Qt shows child widgets along with their window otherwise.
    c.frm_bloq->setVisible(false);

    // Tab order: the inputs, Confirma, the provision box, Imprimir, Sair.
    QList<QWidget*> order{c.ed_grupo, c.ed_mes, c.ed_ano, c.ed_vfatura};
    // Description, then value, row by row, so that Tab goes across a row before going down.
    for (int i = 0; i < kExtraCosts; ++i)
        order << c.ed_adidesc[i] << c.ed_adivalo[i];
    order << c.cm_confirma << c.chk_provisao << c.cm_imprimir << c.cm_sair;
    // Links each widget to the next: 4 + 10 + 4 = 18 widgets make 17 links. Tab passes over the
    // provision box while the grid is disabled.
    for (int i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);

    // Nothing is loaded yet: the grid, its provision box and the print wait for a load.
    c.frm_dados->setEnabled(false);
    return c;
}

}  // namespace zelta::reports
