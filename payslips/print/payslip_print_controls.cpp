/*
 * Lays out the payslip print form by absolute coordinates and hands back pointers to the controls
 * that the form's steps later fill, read and show. Choice rows and the progress line go inside one
 * container frame; the buttons and the wait panel sit directly on the form. Qt parentage owns each
 * widget, so the returned struct only borrows them and its pointers last no longer than the form.
 * Lists stay empty and no signal is connected here; the form does both after this build.
 */
#include "payslip_print_controls.h"

#include "zelta/ui/form_builder.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace zelta::payslips {

namespace {

using namespace zelta::ui;

constexpr int kRowWidth = 360;
// The pitch from one row to the next, not the frame's height: frames are 2 shorter, which leaves
// the gap. Row 4 starts at 6 + 4 * 34 = 142 and ends at 174; row 5 starts at 176.
constexpr int kRowHeight = 34;

// One selection row: the frame with its caption on the left; the field goes on its right.
Frame* row(QWidget* parent, const char* name, const QString& caption, int index)
{
    auto* f = new Frame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setGeometry(6, 6 + index * kRowHeight, kRowWidth, kRowHeight - 2);
    f->setStyleSheet(QStringLiteral("QGroupBox { background: #C0C0C0; border: 1px solid #004080; margin-top: 0; }"));
    auto* l = new QLabel(caption, f);
    l->setGeometry(6, 6, 130, 20);
    l->setStyleSheet(QStringLiteral("QLabel { font: bold 9pt 'Tahoma'; }"));
    return f;
}

// Returns the same pointer with its own type, so a control can be made, placed and stored in its
// typed member in one expression.
template <typename W>
W* place(W* w, int width)
{
    w->setGeometry(140, 5, width, 22);
    return w;
}

}  // namespace

PayslipPrintControls build_payslip_print_controls(QWidget* form)
{
    PayslipPrintControls c;
    // No layout manager moves the controls, so the size is fixed: 372 by 356, with the 12 extra in
    // width giving a margin of 6 on both sides of a row.
    form->setFixedSize(kRowWidth + 12, 8 * kRowHeight + 84);
    form->setStyleSheet(QStringLiteral("QDialog { background: #398FA8; }"));

    auto* key = new Frame(form);
    key->setObjectName(QStringLiteral("Frm_KEY"));
    key->setGeometry(0, 0, kRowWidth + 12, 8 * kRowHeight + 10);
    // The selector names this frame alone; a bare property list would also reach the child rows.
    key->setStyleSheet(QStringLiteral("#Frm_KEY { border: 0; margin-top: 0; }"));

    c.cb_tiporec = place(make_combo(row(key, "CmFrame305", QStringLiteral(" Tipo Recibo"), 0), "Cb_TIPOREC"), 200);
    c.cb_datarec = place(make_combo(row(key, "CmFrame304", QString::fromUtf8(" Data Lançamento"), 1), "Cb_DATAREC"), 120);
    c.cb_departa = place(make_combo(row(key, "CmFrame306", QStringLiteral(" Departamento"), 2), "Cb_DEPARTA"), 200);
    c.cb_codibco = place(make_combo(row(key, "CmFrame307", QStringLiteral(" Banco"), 3), "Cb_CODIBCO"), 80);
    Frame* codes = row(key, "CmFrame302", QString::fromUtf8(" Funcionários"), 4);
    c.ed_funini = place(make_edit(codes, "Ed_FUNINI", QStringLiteral("9(06)")), 70);
    auto* a = new QLabel(QStringLiteral("a"), codes);
    a->setObjectName(QStringLiteral("CmStatic1"));
    a->setGeometry(218, 6, 14, 20);
    c.ed_funfin = make_edit(codes, "Ed_FUNFIN", QStringLiteral("9(06)"));
    // Set by hand because place() always starts at 140: the first code ends at 210, the "a" stands
    // at 218 to 232, and this field follows at 236.
    c.ed_funfin->setGeometry(236, 5, 70, 22);
    Frame* alfa = row(key, "CmFrame309", QString(), 5);
    c.chk_alfa = make_check(alfa, "Chk_ALFA", QString::fromUtf8("Ordem Alfabética"));
    c.chk_alfa->setGeometry(140, 5, 200, 22);
    c.ed_nrgrupo = place(make_edit(row(key, "CmFrame308", QStringLiteral(" Grupo"), 6), "Ed_NRGRUPO", QStringLiteral("9(01)")), 30);

    // Takes slot 7 of the same grid but is not made by row(), since its text is the frame's own
    // title, which changes during a run, and not a fixed label.
    c.frm_dsp = new Frame(key);
    c.frm_dsp->setObjectName(QStringLiteral("Frm_Dsp"));
    c.frm_dsp->setGeometry(6, 6 + 7 * kRowHeight, kRowWidth, kRowHeight - 2);
    c.frm_dsp->setStyleSheet(QStringLiteral(
        "#Frm_Dsp { background: #C0C0C0; font: bold 9pt 'Verdana'; border: 1px solid #004080; margin-top: 0; }"
        "#Frm_Dsp::title { subcontrol-origin: padding; subcontrol-position: center; padding-top: 8px; }"));

    const int buttons_top = 8 * kRowHeight + 14;
    c.cm_imprimir = make_picture_button(form, "CmCommand5", "imprimir", QStringLiteral("Imprimir "));
    c.cm_imprimir->move(kRowWidth / 2 - 60, buttons_top);
    // Keeps a dialog from picking this button for an Enter typed in another field.
    c.cm_imprimir->setAutoDefault(false);
    c.cm_sair = make_picture_button(form, "CmCommand73", "sair", QStringLiteral("Sair"));
    c.cm_sair->move(kRowWidth / 2 + 10, buttons_top);
    c.cm_sair->setAutoDefault(false);

    // Created after the container frame and on the same parent, so it is stacked above the rows it
    // overlaps.
    c.frm_bloq = new Frame(form);
    c.frm_bloq->setObjectName(QStringLiteral("Frm_Bloq"));
    c.frm_bloq->setGeometry(30, 2 * kRowHeight + 10, kRowWidth - 48, 50);
    c.frm_bloq->setStyleSheet(QStringLiteral("#Frm_Bloq { background: #800000; margin-top: 0; }"));
    auto* held = new QLabel(QString::fromUtf8("Registro sendo acessado.     Aguarde liberação !!!"), c.frm_bloq);
    held->setObjectName(QStringLiteral("CmStatic5"));
    held->setGeometry(4, 4, kRowWidth - 56, 42);
    held->setWordWrap(true);
    held->setAlignment(Qt::AlignCenter);
    held->setStyleSheet(QStringLiteral("QLabel { color: white; font: bold 9pt 'Verdana'; }"));
    // Hidden explicitly, so showing the form does not bring the panel up with it.
    c.frm_bloq->setVisible(false);

    // Each call puts its second control right after its first, so the chain must run from first to
    // last; a new field needs both its neighbours' calls changed.
    QWidget::setTabOrder(c.cb_tiporec, c.cb_datarec);
    QWidget::setTabOrder(c.cb_datarec, c.cb_departa);
    QWidget::setTabOrder(c.cb_departa, c.cb_codibco);
    QWidget::setTabOrder(c.cb_codibco, c.ed_funini);
    QWidget::setTabOrder(c.ed_funini, c.ed_funfin);
    QWidget::setTabOrder(c.ed_funfin, c.chk_alfa);
    QWidget::setTabOrder(c.chk_alfa, c.ed_nrgrupo);
    QWidget::setTabOrder(c.ed_nrgrupo, c.cm_imprimir);
    QWidget::setTabOrder(c.cm_imprimir, c.cm_sair);
    return c;
}

}  // namespace zelta::payslips
