/*
 * Lays out the listing panel at fixed pixel positions: one outer frame on the form, rows of
 * captioned boxes inside it, and the fields inside each box. The small helpers settle style,
 * height and vertical place, so a row gives only names, captions, x and width, with x counted from
 * the box and not from the form. The finished pointers go back in a ListingControls, through which
 * the form later reads the panel and connects its signals; none are connected here.
 */
#include "listing_controls.h"

#include "zelta/ui/form_builder.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <iterator>

namespace zelta::employees {

using namespace zelta::ui;

namespace {

// For captions with accents, whose literals are read as UTF-8 bytes; the plain ASCII ones use
// QStringLiteral directly.
QString utf8(const char* s) { return QString::fromUtf8(s); }

// A group frame at its place; the caption stands inside the box, on the left of its fields, as
// the system draws it.
Frame* group(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h)
{
    Frame* f = make_frame(parent, name, caption);
    f->setGeometry(x, y, w, h);
    // With the title's origin in the padding area and no top margin, the caption takes no height
    // from the 25-pixel row. It does share the width with the fields, so their x must start to the
    // right of the caption.
    f->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); border-radius: 2px;"
                                    " margin-top: 0px; padding: 0px; }"
                                    "QGroupBox::title { subcontrol-origin: padding;"
                                    " subcontrol-position: left center; padding-left: 3px; }"));
    return f;
}

MaskedEdit* edit(QWidget* parent, const char* name, const QString& mask, int x, int w)
{
    MaskedEdit* e = make_edit(parent, name, mask);
    // Top 3 and height 19 end at 22, inside the 25-pixel box; the combos, at 2 and 21, end at 23.
    e->setGeometry(x, 3, w, 19);
    return e;
}

void label(QWidget* parent, const char* name, const QString& text, int x)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(x, 5);
}

ComboBox* combo(QWidget* parent, const char* name, int x, int w)
{
    ComboBox* c = make_combo(parent, name);
    c->setGeometry(x, 2, w, 21);
    return c;
}

QRadioButton* option(QWidget* parent, const char* name, const QString& caption, int x, int w)
{
    QRadioButton* r = make_option(parent, name, caption);
    // The given width gets 10 pixels of slack: "Código" at 117 with 63 ends at 190, still short of
    // its neighbour at 216.
    r->setGeometry(x, 5, w + 10, 16);
    return r;
}

QPushButton* picture_button(QWidget* parent, const char* name, std::string_view picture, const QString& word, int x)
{
    QPushButton* b = make_picture_button(parent, name, picture, word, 19);
    b->move(x, 163);
    b->setAccessibleName(word);
    // An auto-default button in a dialog can be pressed by Enter typed in another field; here that
    // would print or close.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

ListingControls build_listing_controls(QWidget* form)
{
    ListingControls c;
    // No layout manager is used, so the size is fixed. The outer frame ends at 515 by 212, leaving
    // the same margins as at the left and top.
    form->setFixedSize(523, 222);
    // The system's dialog font is small; at that size the captions fit beside the fields.
    QFont small = form->font();
    small.setPointSize(8);
    form->setFont(small);

    Frame* frame1 = make_frame(form, "CmFrame1", QString());
    frame1->setGeometry(8, 10, 507, 202);

    // Boxes meet edge to edge: 3 + 213 = 216 starts the right column, 216 + 282 = 498 matches the
    // full-width boxes (3 + 495), and each row begins 25 below the last.
    Frame* codigos = group(frame1, "CmFrame2", utf8(" Códigos"), 3, 5, 213, 25);
    c.ed_codini = edit(codigos, "Ed_CODINI", QStringLiteral("9(06)"), 60, 54);
    label(codigos, "CmStatic2", QStringLiteral("a"), 120);
    c.ed_codfin = edit(codigos, "Ed_CODFIN", QStringLiteral("9(06)"), 134, 54);

    Frame* datas = group(frame1, "CmFrame12", utf8(" Datas Admissão"), 216, 5, 282, 25);
    c.ed_admini = edit(datas, "Ed_ADMINI", QStringLiteral("99/99/9999"), 104, 76);
    label(datas, "CmStatic17", QStringLiteral("a"), 185);
    c.ed_admfin = edit(datas, "Ed_ADMFIN", QStringLiteral("99/99/9999"), 198, 76);

    Frame* banco = group(frame1, "CmFrame28", QStringLiteral(" Banco"), 3, 30, 213, 25);
    c.cb_codibco = combo(banco, "Cb_CODIBCO", 60, 140);
    Frame* departamento = group(frame1, "CmFrame30", QStringLiteral(" Departamento"), 216, 30, 282, 25);
    c.cb_departa = combo(departamento, "Cb_DEPARTA", 104, 140);
    Frame* situacao = group(frame1, "CmFrame27", utf8(" Situação"), 3, 55, 213, 25);
    c.cb_situaca = combo(situacao, "Cb_SITUACA", 60, 140);
    Frame* grupo = group(frame1, "CmFrame31", QStringLiteral(" Grupo"), 216, 55, 282, 25);
    c.ed_nrgrupo = edit(grupo, "Ed_NRGRUPO", QStringLiteral("9(01)"), 104, 20);

    // Radio buttons exclude each other only among children of one parent, so the order and
    // employment options need separate boxes to keep two independent choices.
    Frame* ordem = group(frame1, "CmFrame15", QStringLiteral(" Ordem "), 3, 80, 495, 25);
    c.rbt_codigo = option(ordem, "Rbt_Codigo", utf8("Código"), 117, 63);
    c.rbt_alfabetica = option(ordem, "Rbt_Alfabetica", utf8("Alfabética"), 216, 73);
    c.rbt_codigo->setChecked(true);

    Frame* funcionarios = group(frame1, "CmFrame16", utf8(" Funcionários"), 3, 105, 495, 25);
    c.rbt_adm = option(funcionarios, "Rbt_Adm", QStringLiteral("Admitidos"), 117, 71);
    c.rbt_dem = option(funcionarios, "Rbt_Dem", QStringLiteral("Demitidos"), 216, 73);
    c.rbt_todos = option(funcionarios, "Rbt_Todos", QStringLiteral("Todos"), 315, 58);
    c.rbt_todos->setChecked(true);

    c.frm_dsp = group(frame1, "Frm_Dsp", QString(), 3, 130, 495, 25);
    // Starts from the frame's current font so that only the weight changes.
    QFont bold = c.frm_dsp->font();
    bold.setBold(true);
    c.frm_dsp->setFont(bold);

    c.cmcommand4 = picture_button(frame1, "CmCommand4", "imprimir", QStringLiteral("Imprimir "), 199);
    c.cmcommand5 = picture_button(frame1, "CmCommand5", "sair", QStringLiteral("Sair"), 278);

    // Top to bottom, left to right, the buttons last.
    QWidget* order[] = {c.ed_codini, c.ed_codfin, c.ed_admini, c.ed_admfin, c.cb_codibco, c.cb_departa,
                        c.cb_situaca, c.ed_nrgrupo, c.rbt_codigo, c.rbt_alfabetica, c.rbt_adm, c.rbt_dem,
                        c.rbt_todos, c.cmcommand4, c.cmcommand5};
    // Each call links one control to the one before it, so the chain must be built from front to
    // back. A new control needs its place in the array as well as in the struct.
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    return c;
}

}  // namespace zelta::employees
