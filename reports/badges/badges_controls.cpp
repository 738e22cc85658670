/*
 * Lays out the badge panel from top to bottom: ranges, combos and group, model and colours, an
 * empty progress frame, then the buttons. Two helpers make the captioned frames and hand the new
 * fields back through reference parameters bound to members of the returned struct. The initial
 * choices and the tab chain come last, because they need the finished widgets. The colour table
 * drives the swatches and options, and its index is what the form later uses to turn the checked
 * option into an overlay digit.
 */
#include "badges_controls.h"

#include "zelta/ui/form_builder.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zelta::reports {

using namespace zelta::ui;

namespace {

QString utf8(const char* s) { return QString::fromUtf8(s); }

// A range: two fields with a label between them, in a frame.
Frame* range_frame(QWidget* form, const char* frame, const QString& caption, MaskedEdit*& first,
                   const char* first_name, const char* between, MaskedEdit*& last, const char* last_name,
                   const QString& mask, int width)
{
    // Fixed widths and the closing stretch keep the two fields and their label packed at the left
    // when the row grows.
    Frame* f = make_frame(form, frame, caption, Qt::Horizontal);
    first = make_edit(f, first_name, mask);
    last = make_edit(f, last_name, mask);
    first->setFixedWidth(width);
    last->setFixedWidth(width);
    auto* label = new QLabel(QStringLiteral("a"), f);
    label->setObjectName(QString::fromLatin1(between));
    frame_layout(f)->addWidget(first);
    frame_layout(f)->addWidget(label);
    frame_layout(f)->addWidget(last);
    frame_layout(f)->addStretch(1);
    return f;
}

Frame* combo_frame(QWidget* form, const char* frame, const QString& caption, ComboBox*& combo, const char* name)
{
    Frame* f = make_frame(form, frame, caption);
    combo = make_combo(f, name);
    frame_layout(f)->addWidget(combo);
    return f;
}

}  // namespace

// The struct holds plain pointers to widgets owned by the form through their Qt parents, so it
// must not be used once the form is destroyed. The form must arrive without a layout, since Qt
// lets a widget have just one.
BadgesControls build_badges_controls(QWidget* form)
{
    BadgesControls c;
    auto* top = new QVBoxLayout(form);

    auto* row1 = new QHBoxLayout;
    row1->addWidget(range_frame(form, "CmFrame2", utf8(" Códigos"), c.ed_codini, "Ed_CODINI", "CmStatic2", c.ed_codfin,
                                "Ed_CODFIN", QStringLiteral("9(06)"), 80));
    row1->addWidget(range_frame(form, "CmFrame12", utf8(" Datas Admissão"), c.ed_admini, "Ed_ADMINI", "CmStatic17",
                                c.ed_admfin, "Ed_ADMFIN", QStringLiteral("99/99/9999"), 100));
    top->addLayout(row1);

    auto* row2 = new QHBoxLayout;
    // The trailing numbers are stretch factors: with the group frame's 1 they make 9 shares, of
    // which this frame aims at 3.
    row2->addWidget(combo_frame(form, "CmFrame30", QStringLiteral(" Departamento"), c.cb_departa, "Cb_DEPARTA"), 3);
    row2->addWidget(combo_frame(form, "CmFrame28", QStringLiteral(" Banco"), c.cb_codibco, "Cb_CODIBCO"), 2);
    row2->addWidget(combo_frame(form, "CmFrame27", utf8(" Situação"), c.cb_situaca, "Cb_SITUACA"), 3);
    Frame* grupo = make_frame(form, "CmFrame31", QStringLiteral(" Grupo"));
    c.ed_nrgrupo = make_edit(grupo, "Ed_NRGRUPO", QStringLiteral("9(01)"));
    c.ed_nrgrupo->setFixedWidth(40);
    frame_layout(grupo)->addWidget(c.ed_nrgrupo);
    row2->addWidget(grupo, 1);
    top->addLayout(row2);

    Frame* layout_only = make_frame(form, "CmFrame302", QString(), Qt::Horizontal);
    Frame* modelo = make_frame(layout_only, "CmFrame303", QStringLiteral(" Modelo"));
    c.rbt_hor = make_option(modelo, "Rbt_HOR", QStringLiteral("Horizontal"));
    c.rbt_ver = make_option(modelo, "Rbt_VER", QStringLiteral("Vertical"));
    frame_layout(modelo)->addWidget(c.rbt_hor);
    frame_layout(modelo)->addWidget(c.rbt_ver);
    // The group makes the two options exclusive, so the form can test Rbt_HOR alone and take
    // unchecked as vertical.
    auto* models = new QButtonGroup(form);
    models->addButton(c.rbt_hor);
    models->addButton(c.rbt_ver);
    frame_layout(layout_only)->addWidget(modelo);

    Frame* cores = make_frame(layout_only, "CmFrame304", QStringLiteral(" Cor de Fundo"));
    auto* grid = new QGridLayout;
    frame_layout(cores)->addLayout(grid);
    auto* colours = new QButtonGroup(form);
    // Option i must stay at index i of rbt_colour: BadgesForm::colour() finds the checked index
    // and reads the digit from the same place in kBadgeColours.
    for (std::size_t i = 0; i < kBadgeColours.size(); ++i) {
        const BadgeColour& k = kBadgeColours[i];
        auto* swatch = new QLabel(cores);
        swatch->setObjectName(QString::fromLatin1(k.swatch));
        swatch->setFixedSize(12, 12);
        // Each arg() fills the lowest marker left, so red, green and blue must keep this order;
        // the first entry gives rgb(128, 0, 0).
        swatch->setStyleSheet(QStringLiteral("background-color: rgb(%1, %2, %3); border: 1px solid gray;")
                                  .arg(k.red)
                                  .arg(k.green)
                                  .arg(k.blue));
        c.rbt_colour[i] = make_option(cores, k.option, QString());
        colours->addButton(c.rbt_colour[i]);
        grid->addWidget(swatch, 0, static_cast<int>(i), Qt::AlignHCenter);
        grid->addWidget(c.rbt_colour[i], 1, static_cast<int>(i), Qt::AlignHCenter);
    }
    frame_layout(layout_only)->addWidget(cores, 1);
    top->addWidget(layout_only);

    // BadgesForm::progress() writes the run's message as this frame's title; the minimum height
    // keeps its strip visible while the title is empty.
    c.frm_dsp = make_frame(form, "Frm_Dsp", QString());
    c.frm_dsp->setMinimumHeight(24);
    top->addWidget(c.frm_dsp);

    auto* buttons_row = new QHBoxLayout;
    c.bt_impressora = new QPushButton(QStringLiteral("Imprimir "), form);
    c.bt_impressora->setObjectName(QStringLiteral("Bt_impressora"));
    c.bt_impressora->setIcon(picture("imprimir"));
    c.bt_sair = new QPushButton(QStringLiteral("Sair"), form);
    c.bt_sair->setObjectName(QStringLiteral("Bt_Sair"));
    c.bt_sair->setIcon(picture("sair"));
    for (QPushButton* b : {c.bt_impressora, c.bt_sair}) {
        // In a QDialog a push button is auto-default unless told otherwise, and Enter in a field
        // could then press it.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::StrongFocus);
    }
    buttons_row->addStretch(1);
    buttons_row->addWidget(c.bt_impressora);
    buttons_row->addWidget(c.bt_sair);
    top->addLayout(buttons_row);

    c.rbt_hor->setChecked(true);
    // The last entry, index 9, has digit 0, so a run with the colour untouched uses overlay
    // variant 0.
    c.rbt_colour[kBadgeColours.size() - 1]->setChecked(true);

    // Tab order differs from the screen: Banco comes before Departamento. Stopping at i + 1 links
    // the 12 widgets in 11 pairs without reading past the end.
    QWidget* order[] = {c.ed_codini, c.ed_codfin, c.ed_admini, c.ed_admfin, c.cb_codibco, c.cb_departa,
                        c.cb_situaca, c.ed_nrgrupo, c.rbt_hor, c.rbt_ver, c.bt_impressora, c.bt_sair};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
    QWidget* previous = c.bt_sair;
    // The colours continue the chain after Sair: Rbt_1 follows it, Rbt_2 follows Rbt_1, and Rbt_0
    // comes last.
    for (QRadioButton* r : c.rbt_colour) {
        QWidget::setTabOrder(previous, r);
        previous = r;
    }
    form->resize(620, 300);
    return c;
}

}  // namespace zelta::reports
