/*
 * Lays out the payslip form and returns a struct of pointers to its controls, connecting no
 * signals and reading no file. build_payslip_entry_controls stacks toolbar, key, pay figures and
 * the line list with its totals in one vertical layout, then calls two helpers for the panels that
 * float over it at fixed positions. Widgets belong to their Qt parents, so the struct owns nothing
 * and its pointers hold only while the form lives. Toolbar captions, list columns, totals and
 * banknotes are reached by number from the form's code, so their order here is a contract. Tab
 * order comes last, when its controls exist.
 */
#include "payslip_entry_controls.h"

#include "zelta/records.h"
#include "zelta/ui/form_builder.h"
#include "zelta/ui/photo.h"
#include "zelta/ui/text.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace zelta::payslips {

using namespace zelta::ui;

namespace {

// For captions with accented letters, held as UTF-8 in plain literals; fromLatin1 would turn each
// accented letter into two wrong characters.
QString utf8(const char* s) { return QString::fromUtf8(s); }

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// A boxed photo of a fixed size, the picture drawn whole inside.
QLabel* photo(QWidget* parent, const char* name, QSize size)
{
    // Returned as a plain QLabel, so callers can clear it or set a pixmap without knowing the
    // derived class.
    auto* l = new PhotoLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFixedSize(size);
    l->setFrameShape(QFrame::Box);
    return l;
}

// A button with its caption and a picture of the icon set.
QPushButton* button(QWidget* parent, const char* name, const QString& caption, std::string_view picture_name)
{
    auto* b = new QPushButton(picture(picture_name), caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // In a dialog Qt makes push buttons auto-default, and Enter in a field could then press one;
    // the form names the buttons that take Enter itself.
    b->setAutoDefault(false);
    return b;
}

// A frame holding one field.
Frame* field_frame(QWidget* parent, const char* name, const char* caption, QWidget*& field, MaskedEdit* made)
{
    // The caller has to build `made` before this frame exists, so it arrives with another parent
    // and is moved here. `field` hands the same pointer back as a QWidget, because the return
    // value is already used for the frame.
    Frame* f = make_frame(parent, name, utf8(caption), Qt::Horizontal);
    made->setParent(f);
    frame_layout(f)->addWidget(made);
    field = made;
    return f;
}

// Frm_LinhaEve: the line editor, shown over the lower part of the list.
void build_line_editor(QWidget* form, PayslipEntryControls& c)
{
    c.frm_linhaeve = make_frame(form, "Frm_LinhaEve", QString(), Qt::Horizontal);
    // The panel lies over the list, which would show through an unfilled background.
    c.frm_linhaeve->setAutoFillBackground(true);
    Frame* linha = c.frm_linhaeve;
    QBoxLayout* row = frame_layout(linha);

    // Code and lookup button share a frame of their own so the form can disable both at once: a
    // line that already has a code keeps it, and only an empty row lets one be entered.
    c.frm_evento = make_frame(linha, "Frm_EVENTO", QStringLiteral("Evento"), Qt::Horizontal);
    c.ed_codieve = make_edit(c.frm_evento, "Ed_CODIEVE", QStringLiteral("9(03)"));
    c.ed_codieve->setMaximumWidth(50);
    c.bt_pesqram = make_picture_button(c.frm_evento, "Bt_PesqRam", "pesquisar", QStringLiteral("Pesquisar"));
    frame_layout(c.frm_evento)->addWidget(c.ed_codieve);
    frame_layout(c.frm_evento)->addWidget(c.bt_pesqram);
    row->addWidget(c.frm_evento);

    auto* middle = new QVBoxLayout;
    // Reused by the field_frame calls below, so it must be copied into its member before the next
    // call overwrites it. The downcasts hold because field_frame stores only a MaskedEdit there.
    QWidget* made = nullptr;
    middle->addWidget(field_frame(linha, "Frm_Codigo", " Descrição", made, make_display(linha, "Ds_DESCEVE", QStringLiteral("X(30)"))));
    c.ds_desceve = static_cast<MaskedEdit*>(made);
    auto* amounts = new QHBoxLayout;
    amounts->addWidget(field_frame(linha, "Frm_Codigo5", " Referência", made, make_edit(linha, "Ed_REFEREN", QString::fromLatin1(kReferencePicture))));
    c.ed_referen = static_cast<MaskedEdit*>(made);
    // The caption is working state, not just text: the form sets it to the earning or deduction
    // title, and Bt_Confirma compares it to decide the kind of the stored line. The picture has
    // seven digit places, so the largest value is 99.999,99, or 9999999 centavos.
    c.frm_vencdes = field_frame(linha, "Frm_VENCDES", "", made, make_edit(linha, "Ed_VALOEVE", QString::fromLatin1(kValuePicture)));
    c.ed_valoeve = static_cast<MaskedEdit*>(made);
    amounts->addWidget(c.frm_vencdes);
    middle->addLayout(amounts);
    row->addLayout(middle, 1);

    auto* buttons = new QVBoxLayout;
    // Closes the editor and leaves the payslip's line as it was; Bt_Confirma is the one that
    // stores it.
    c.bt_excitem = button(linha, "Bt_Excitem", QStringLiteral("Cancelar"), "cancelar");
    c.bt_confirma = button(linha, "Bt_Confirma", QStringLiteral("Confirmar"), "salvar");
    buttons->addWidget(c.bt_excitem);
    buttons->addWidget(c.bt_confirma);
    row->addLayout(buttons);

    // No layout manages the panel, so position and size are set by hand: it covers x 40 to 800 and
    // y 400 to 590 of the form.
    c.frm_linhaeve->setGeometry(40, 400, 760, 190);
    c.frm_linhaeve->setVisible(false);
}

// Frm_Automatico: the run's first employee, date, type, group and order.
void build_automatic_panel(QWidget* form, PayslipEntryControls& c)
{
    // These fields are separate from the key frame's. The form copies the employee code across
    // when the field is left or a lookup returns, and the date and type when the run starts.
    c.frm_automatico = make_frame(form, "Frm_Automatico", utf8("Parametros Iniciais para Lançamento Automático"));
    c.frm_automatico->setAutoFillBackground(true);
    QBoxLayout* panel = frame_layout(c.frm_automatico);

    Frame* employee = make_frame(c.frm_automatico, "Frm_FuncA", utf8(" Funcionário"), Qt::Horizontal);
    c.ed_codifuna = make_edit(employee, "Ed_CODIFUNA", QStringLiteral("ZZZZZ9"));
    c.ed_codifuna->setMaximumWidth(80);
    c.bt_codaut1 = make_picture_button(employee, "Bt_Codaut1", "pesquisar", QStringLiteral("Pesquisar"));
    c.ds_nomefuna = make_display(employee, "Ds_NOMEFUNA", QStringLiteral("X(45)"));
    c.ds_nomefuna->setMinimumWidth(330);
    c.img_fotoa = photo(employee, "Img_FOTOA", QSize(48, 56));
    // A braced list in a range-for needs one element type, hence the casts to QWidget*.
    for (QWidget* w : {static_cast<QWidget*>(c.ed_codifuna), static_cast<QWidget*>(c.bt_codaut1),
                       static_cast<QWidget*>(c.ds_nomefuna), static_cast<QWidget*>(c.img_fotoa)})
        frame_layout(employee)->addWidget(w);
    panel->addWidget(employee);

    auto* row = new QHBoxLayout;
    QWidget* made = nullptr;
    row->addWidget(field_frame(c.frm_automatico, "Frm_DataA", " Data", made, make_edit(c.frm_automatico, "Ed_DATARECA", QStringLiteral("99/99/9999"))));
    c.ed_datareca = static_cast<MaskedEdit*>(made);
    Frame* type = make_frame(c.frm_automatico, "Frm_ReciboA", QStringLiteral(" Recibo"), Qt::Horizontal);
    // The selected index is used directly as the payslip type in the record key, so entries must
    // be added in kTypeNames order, with none inserted or sorted.
    c.ed_tiporeca = make_combo(type, "Ed_TIPORECA");
    for (const auto& name : Recibos::kTypeNames)
        c.ed_tiporeca->ListAddItem(from_record(name));
    // The same index clear_screen goes back to.
    c.ed_tiporeca->SetListIndex(1);
    frame_layout(type)->addWidget(c.ed_tiporeca);
    row->addWidget(type);
    // One digit; 0 means no group filter, while 3, for example, makes the run pass over employees
    // whose group is not 3.
    row->addWidget(field_frame(c.frm_automatico, "Frm_GrupoA", " Grupo", made, make_edit(c.frm_automatico, "Ed_NRGRUPO", QStringLiteral("9(01)"))));
    c.ed_nrgrupo = static_cast<MaskedEdit*>(made);
    c.ed_nrgrupo->setMaximumWidth(40);
    // Picks the key the run walks the employees by: name when checked, code otherwise.
    c.chk_alfa = make_check(c.frm_automatico, "Chk_ALFA", utf8("Ordem Alfabética"));
    row->addWidget(c.chk_alfa);
    panel->addLayout(row);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    c.bt_excitem1 = button(c.frm_automatico, "Bt_Excitem1", QStringLiteral("Cancelar"), "cancelar");
    c.bt_confirma1 = button(c.frm_automatico, "Bt_Confirma1", QStringLiteral("Confirmar"), "confirmar");
    buttons->addWidget(c.bt_excitem1);
    buttons->addWidget(c.bt_confirma1);
    panel->addLayout(buttons);

    c.frm_automatico->setGeometry(70, 76, 720, 240);
    c.frm_automatico->setVisible(false);

    // Shared by the form's waits: for the employee's lock, for earlier payslips during the carry
    // walk, and for changes to the payslip file.
    c.frm_bloq = make_waiting_frame(form, "Frm_Bloq", utf8("Registro sendo acessado, Aguarde liberação !!!"));
    c.frm_bloq->setGeometry(300, 300, 400, 60);
}

}  // namespace

// Call once per form, before connecting signals, since the pointers are null until then. A second
// call would try to install another layout on a form that already has one, which Qt refuses.
PayslipEntryControls build_payslip_entry_controls(QWidget* form)
{
    PayslipEntryControls c;
    auto* top = new QVBoxLayout(form);

    // Position gives the button number, from 1, that toolbar_click and the toolbar states use:
    // Salvar is ninth, so it must stay equal to kSalvar. A caption added or moved here needs the
    // same change in the Button enum.
    c.toolbar = make_toolbar(form, {QStringLiteral("Manual"), utf8("Automático"), QStringLiteral("Alterar"),
                                    QStringLiteral("Excluir"), QStringLiteral("Anterior"), utf8("Próximo"),
                                    QStringLiteral("Recibo"), QStringLiteral("Pesquisar"), QStringLiteral("Salvar"),
                                    QStringLiteral("Cancelar"), QStringLiteral("Sair")});
    // The captions without a picture of their own take the nearest one.
    c.toolbar->button(kManual)->setIcon(picture("incluir"));
    c.toolbar->button(kAutomatico)->setIcon(picture("confirmar"));
    c.toolbar->button(kRecibo)->setIcon(picture("imprimir"));
    top->addWidget(c.toolbar);

    // The payslip key and the employee.
    auto* head = new QHBoxLayout;
    c.frm_key = make_frame(form, "Frm_KEY", QString(), Qt::Horizontal);
    auto* kl = new QGridLayout;
    // The frame already has a box layout, so the grid is nested in it; captions go in row 0 and
    // fields in row 1.
    frame_layout(c.frm_key)->addLayout(kl);
    kl->addWidget(label(c.frm_key, "CmStatic1", utf8("Funcionário")), 0, 0);
    c.ed_codifun = make_edit(c.frm_key, "Ed_CODIFUN", QStringLiteral("ZZZZZ9"));
    c.ed_codifun->setMaximumWidth(80);
    kl->addWidget(c.ed_codifun, 1, 0);
    c.bt_codaut = make_picture_button(c.frm_key, "Bt_Codaut", "pesquisar", QStringLiteral("Pesquisar"));
    kl->addWidget(c.bt_codaut, 1, 1);
    c.ds_nomefun = make_display(c.frm_key, "Ds_NOMEFUN", QStringLiteral("X(45)"));
    c.ds_nomefun->setMinimumWidth(330);
    kl->addWidget(c.ds_nomefun, 1, 2);
    kl->addWidget(label(c.frm_key, "CmStatic2", QStringLiteral("Data")), 0, 3);
    c.ed_datarec = make_edit(c.frm_key, "Ed_DATAREC", QStringLiteral("99/99/9999"));
    c.ed_datarec->setMaximumWidth(100);
    kl->addWidget(c.ed_datarec, 1, 3);
    kl->addWidget(label(c.frm_key, "CmStatic3", QStringLiteral("Recibo")), 0, 4);
    c.ed_tiporec = make_combo(c.frm_key, "Ed_TIPOREC");
    for (const auto& name : Recibos::kTypeNames)
        c.ed_tiporec->ListAddItem(from_record(name));
    // Holds only until clear_screen first runs, which selects 1; showing a payslip then selects
    // that payslip's type.
    c.ed_tiporec->SetListIndex(0);
    kl->addWidget(c.ed_tiporec, 1, 4);
    c.bt_key = button(c.frm_key, "Bt_KEY", QStringLiteral("Confirma"), "confirmar");
    kl->addWidget(c.bt_key, 1, 5);
    // Disabling the frame disables the fields inside it. The line menu also reads this state:
    // while posting, it opens only once the key frame is shut.
    c.frm_key->setEnabled(false);
    head->addWidget(c.frm_key, 1);

    // Twice the automatic panel's photo in each direction, so the proportions match when the form
    // copies this pixmap there.
    c.img_foto = photo(form, "Img_FOTO", QSize(96, 112));
    head->addWidget(c.img_foto);
    top->addLayout(head);

    Frame* pay = make_frame(form, "Frm_Dados", QString(), Qt::Horizontal);
    auto* pl = new QGridLayout;
    frame_layout(pay)->addLayout(pl);
    // In the order of the first four widgets placed in row 1 below; the fifth, Cm_ADI, has no
    // caption above it.
    const std::array<std::pair<const char*, const char*>, 4> captions{
        {{"CmStatic4", "Salário"}, {"CmStatic5", "GRT"}, {"CmStatic6", "Total"}, {"CmStatic7", "Observação"}}};
    for (std::size_t i = 0; i < captions.size(); ++i)
        pl->addWidget(label(pay, captions[i].first, utf8(captions[i].second)), 0, static_cast<int>(i));
    c.ds_valosal = make_display(pay, "Ds_VALOSAL", QStringLiteral("ZZ.ZZ9,99"));
    c.ds_valogrt = make_display(pay, "Ds_VALOGRT", QStringLiteral("ZZ.ZZ9,99"));
    // One digit wider than its two parts, since it shows their sum: 99.999,99 plus 99.999,99 is
    // 199.999,98.
    c.ds_salatot = make_display(pay, "Ds_SALATOT", QStringLiteral("ZZZ.ZZ9,99"));
    c.ds_observa = make_display(pay, "Ds_OBSERVA", QStringLiteral("X(50)"));
    c.ds_observa->setMinimumWidth(360);
    // Stays blank except for payslips of type 2 or 4, where the form writes the earlier advance
    // with its own wording.
    c.cm_adi = label(pay, "Cm_ADI", QString());
    int column = 0;
    for (QWidget* w : {static_cast<QWidget*>(c.ds_valosal), static_cast<QWidget*>(c.ds_valogrt),
                       static_cast<QWidget*>(c.ds_salatot), static_cast<QWidget*>(c.ds_observa), static_cast<QWidget*>(c.cm_adi)})
        pl->addWidget(w, 1, column++);
    top->addWidget(pay);

    auto* middle = new QHBoxLayout;
    auto* lines = new QVBoxLayout;
    const auto right = Qt::AlignRight;
    // Columns are written by their LineColumn number, counted from 1, so this order must follow
    // that enum. The last three have width 0 and carry plain numbers instead of edited text.
    c.lv_eventos = make_list(form, "Lv_Eventos",
                             {{QStringLiteral("Evento"), 55, right},
                              {utf8("Descrição"), 240},
                              {utf8("Referência"), 85, right},
                              {QStringLiteral("Vencimento"), 95, right},
                              {QStringLiteral("Desconto"), 95, right},
                              {QStringLiteral("REFEREN"), 0},
                              {QStringLiteral("VALOREC"), 0},
                              {QStringLiteral("EVENTO"), 0}});
    c.lv_eventos->setToolTip(utf8("Utilize o botão direito do mouse para o menu de funções"));
    c.lv_eventos->setMinimumWidth(600);
    lines->addWidget(c.lv_eventos, 1);
    // Lines used out of 40; the form rewrites it with the count padded to three digits, so seven
    // lines read 007/40.
    c.ds_eventos = label(form, "Ds_Eventos", QStringLiteral("000/40"));
    c.ds_eventos->setAlignment(Qt::AlignRight);
    lines->addWidget(c.ds_eventos);
    middle->addLayout(lines, 1);

    auto* side = new QVBoxLayout;
    Frame* totals = make_frame(form, "Frm_Totais", QStringLiteral("Totais"));
    auto* tl = new QGridLayout;
    frame_layout(totals)->addLayout(tl);
    tl->addWidget(label(totals, "CmStatic10", QStringLiteral(" Geral")), 0, 1);
    tl->addWidget(label(totals, "CmStatic11", QStringLiteral(" Banco")), 0, 2);
    tl->addWidget(label(totals, "CmStatic12", QStringLiteral("Vencimentos")), 1, 0);
    tl->addWidget(label(totals, "CmStatic13", QStringLiteral("Descontos")), 2, 0);
    tl->addWidget(label(totals, "CmStatic14", utf8("Líquido")), 3, 0);
    tl->addWidget(label(totals, "CmStatic15", utf8("Diferença")), 4, 0);
    // Each entry is a name and its grid row and column. The index must match the values array in
    // the form's compute_totals: entry 3, Ed_VENCBAN, sits in row 1, column 2 and receives the
    // bank earnings. The last, in the Diferença row, receives the cash part.
    const std::array<std::pair<const char*, std::pair<int, int>>, 7> total_fields{{
        {"Ed_VENCGER", {1, 1}}, {"Ed_DESCGER", {2, 1}}, {"Ed_VLTOTAL", {3, 1}}, {"Ed_VENCBAN", {1, 2}},
        {"Ed_DESCBAN", {2, 2}}, {"Ed_VLBANCO", {3, 2}}, {"Ed_VLCAIXA", {4, 2}},
    }};
    for (std::size_t i = 0; i < total_fields.size(); ++i) {
        // The picture has no place for a sign, so the form writes totals as ready text, with a
        // minus in front when negative.
        c.totals[i] = make_display(totals, total_fields[i].first, QString::fromLatin1(kTotalPicture));
        c.totals[i]->setAlignment(Qt::AlignRight);
        c.totals[i]->setMinimumWidth(110);
        tl->addWidget(c.totals[i], total_fields[i].second.first, total_fields[i].second.second);
    }
    side->addWidget(totals);

    Frame* notes = make_frame(form, "Frm_Cedulas", utf8("CÉDULAS"));
    auto* nl = new QGridLayout;
    frame_layout(notes)->addLayout(nl);
    // Names, captions and c.notes run in step from 100 down to 1, and the form fills c.notes[i]
    // from the count at the same index. A count of zero shows as blank.
    const std::array<const char*, 7> note_names{"Lbl-100", "Lbl-050", "Lbl-020", "Lbl-010", "Lbl-005", "Lbl-002", "Lbl-001"};
    const std::array<const char*, 7> note_captions{"R$100,00", "R$50,00", "R$20,00", "R$10,00", "R$5,00", "R$2,00", "R$1,00"};
    for (std::size_t i = 0; i < note_names.size(); ++i) {
        nl->addWidget(new QLabel(QString::fromLatin1(note_captions[i]), notes), static_cast<int>(i), 0);
        c.notes[i] = label(notes, note_names[i], QString());
        c.notes[i]->setAlignment(Qt::AlignRight);
        c.notes[i]->setMinimumWidth(60);
        nl->addWidget(c.notes[i], static_cast<int>(i), 1);
    }
    side->addWidget(notes);
    // Takes the spare height, keeping both frames at the top of the column.
    side->addStretch(1);
    middle->addLayout(side);
    // The only part of the vertical layout with a stretch, so extra form height goes to the list.
    top->addLayout(middle, 1);

    // Built after the main area because Qt stacks later siblings above earlier ones; the form also
    // raises each panel when showing it.
    build_line_editor(form, c);
    build_automatic_panel(form, c);

    // Attached to no widget: the form pops it up itself on a right click, and only while a payslip
    // is held for editing.
    c.menu_funcoes = new QMenu(form);
    c.menu_funcoes->setObjectName(QStringLiteral("MenuFuncoes"));
    c.menu_alterar = c.menu_funcoes->addAction(QStringLiteral("Alterar"));
    c.menu_alterar->setObjectName(QStringLiteral("Menu_Alterar"));
    c.menu_excluir = c.menu_funcoes->addAction(QStringLiteral("Excluir"));
    c.menu_excluir->setObjectName(QStringLiteral("Menu_Excluir"));

    // Runs from the key into the line editor, with Confirmar before Cancelar although Cancelar is
    // drawn above it. Qt skips hidden or disabled controls, so one chain serves both states.
    const std::array<QWidget*, 11> order{c.ed_codifun, c.bt_codaut, c.ed_datarec, c.ed_tiporec, c.bt_key, c.ed_codieve,
                                         c.bt_pesqram, c.ed_referen, c.ed_valoeve, c.bt_confirma, c.bt_excitem};
    // Links neighbours, ten calls for eleven controls, from first to last, because each call
    // builds on the chain left by the one before.
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // Large enough for the floating panels, which reach x 800 and y 590 at most and do not move
    // when the form is resized.
    form->resize(1060, 720);
    return c;
}

}  // namespace zelta::payslips
