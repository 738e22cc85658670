/*
 * Builds the widgets of the employee form in code and hands them back as a struct of plain
 * pointers, with Qt's parent chain under the form owning the widgets. build_employee_controls runs
 * the three static builders in turn: the data grid, the tabbed event lists driven by kGroups, and
 * the line editor. Two frames, the line editor and the waiting notice, belong to no layout and
 * start hidden, so place_floating_frames has to position them over the list area once the layouts
 * have given it a size. Nothing here connects a signal or loads a record.
 */
#include "employee_controls.h"

#include "zelta/records.h"
#include "zelta/ui/form_builder.h"
#include "zelta/ui/photo.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zelta::employees {

using namespace zelta::ui;

// The position in this table is also the index into EmployeeControls::lists, so reordering entries
// reorders the lists. The last value is a tab number counted from 1 and must be 1 or 2, because
// build_lists subtracts 1 and indexes arrays of two pages with it.
const std::array<GroupInfo, 4> kGroups{{
    {Funcion::kEveSal, "SALÁRIO", "Lv_SAL", "Salário", 1},
    {Funcion::kEveAdi, "ADIANTAMENTO", "Lv_ADI", "Adiantamento", 1},
    {Funcion::kEve13o, "13º SALÁRIO", "Lv_13O", "13 º Salário", 2},
    {Funcion::kEveA13, "ADIANTAMENTO 13º", "Lv_A13", "Adiantamento 13º", 2},
}};

namespace {

QString utf8(const char* s) { return QString::fromUtf8(s); }

// An entry field in its captioned frame, placed in the data frame's grid; wide enough for what
// its mask takes, up to a comfortable line.
MaskedEdit* field(QWidget* dados, QGridLayout* grid, int row, int col, int span, const char* caption,
                  const char* name, const char* mask)
{
    // The frame takes its object name from the edit's by dropping the three-character prefix:
    // Ed_NOMEFUN gives Frm_NOMEFUN. A name without such a prefix would lose its first three
    // letters.
    const QString m = utf8(mask);
    Frame* f = make_frame(dados, qPrintable(QStringLiteral("Frm_") + QString::fromLatin1(name).mid(3)), utf8(caption));
    MaskedEdit* e = make_edit(f, name, m);
    // A text mask such as x(45) says its length in brackets, so the edit's maximum length is used;
    // other masks are measured by their own characters plus one spare. The result is held between
    // 6 and 20: 99/99/9999 gives 11, 9(01) gives 6. The test ignores case because Ed_OBSERVA uses
    // a capital X.
    const bool text = m.startsWith(QLatin1Char('x'), Qt::CaseInsensitive);
    const int chars = qMin(20, qMax(6, text ? e->maxLength() : int(m.size()) + 1));
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 12);
    frame_layout(f)->addWidget(e);
    grid->addWidget(f, row, col, 1, span);
    return e;
}

// The counterpart of field() for lists of choices: same frame naming, but always one column wide
// and with no minimum width set. No entries are added here.
ComboBox* combo(QWidget* dados, QGridLayout* grid, int row, int col, const char* caption, const char* name)
{
    Frame* f = make_frame(dados, qPrintable(QStringLiteral("Frm_") + QString::fromLatin1(name).mid(3)), utf8(caption));
    ComboBox* c = make_combo(f, name);
    frame_layout(f)->addWidget(c);
    grid->addWidget(f, row, col);
    return c;
}

// Fills a grid of five field columns, 0 to 4, with the photo in a sixth. The spans in a row must
// not overlap: the first row uses 3 + 1 + 1.
void build_data_frame(QWidget* form, EmployeeControls& c)
{
    c.frm_dados = make_frame(form, "Frm_Dados", QString());
    Frame* d = c.frm_dados;
    auto* grid = new QGridLayout;
    frame_layout(d)->addLayout(grid);
    c.ed_nomefun = field(d, grid, 0, 0, 3, " Funcionário", "Ed_NOMEFUN", "x(45)");
    c.ed_nomecra = field(d, grid, 0, 3, 1, " Nome Crachá", "Ed_NOMECRA", "x(15)");
    c.ed_nrgrupo = field(d, grid, 0, 4, 1, "Grupo", "Ed_NRGRUPO", "9(01)");
    c.ed_numecpf = field(d, grid, 1, 0, 1, " CPF", "Ed_NUMECPF", "999.999.999B99");
    c.ed_numerrg = field(d, grid, 1, 1, 1, " RG", "Ed_NUMERRG", "x(20)");
    c.ed_nocargo = field(d, grid, 1, 2, 1, " Cargo", "Ed_NOCARGO", "x(20)");
    c.ed_datadmi = field(d, grid, 1, 3, 1, " Admissão", "Ed_DATADMI", "99/99/9999");
    c.ed_datdemi = field(d, grid, 1, 4, 1, " Demissão", "Ed_DATDEMI", "99/99/9999");
    c.cb_departa = combo(d, grid, 2, 0, " Departamento", "Cb_DEPARTA");
    c.cb_situaca = combo(d, grid, 2, 1, " Situação", "Cb_SITUACA");
    c.cb_periodo = combo(d, grid, 2, 2, " Período", "Cb_PERIODO");
    c.cb_codibco = combo(d, grid, 2, 3, " Banco", "Cb_CODIBCO");
    // Branch, account and check digit share one frame, so they are built by hand; field() would
    // give each its own caption and grid cell.
    Frame* conta = make_frame(d, "Frm_Conta", QStringLiteral(" Agência/Conta"), Qt::Horizontal);
    c.ed_agencia = make_edit(conta, "Ed_AGENCIA", QStringLiteral("9(07)"));
    c.ed_nrconta = make_edit(conta, "Ed_NRCONTA", QStringLiteral("9(07)"));
    c.ed_ndigito = make_edit(conta, "Ed_NDIGITO", QStringLiteral("9"));
    c.ed_ndigito->setMaximumWidth(30);
    // Room for eight zeros, one more than the seven digits the mask takes.
    for (MaskedEdit* e : {c.ed_agencia, c.ed_nrconta})
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 12);
    frame_layout(conta)->addWidget(c.ed_agencia);
    frame_layout(conta)->addWidget(c.ed_nrconta);
    frame_layout(conta)->addWidget(new QLabel(QStringLiteral("-"), conta));
    frame_layout(conta)->addWidget(c.ed_ndigito);
    grid->addWidget(conta, 2, 4);
    c.ed_valosal = field(d, grid, 3, 0, 1, " Salário", "Ed_VALOSAL", "zz.zz9,99");
    c.ed_valogrt = field(d, grid, 3, 1, 1, " GRT", "Ed_VALOGRT", "zz.zz9,99");
    // The whole sum of two fields of up to 99.999,99.
    Frame* total = make_frame(d, "Frm_Total", QStringLiteral(" Total"));
    // Two fields at their maximum add up to 199.999,98, which needs one more leading position than
    // the masks of the fields themselves.
    c.ds_salatot = make_display(total, "Ds_SALATOT", QStringLiteral("zzz.zz9,99"));
    frame_layout(total)->addWidget(c.ds_salatot);
    grid->addWidget(total, 3, 2);
    c.ed_valocxa = field(d, grid, 3, 3, 1, " Bonus", "Ed_VALOCXA", "zz.zz9,99");
    c.ed_observa = field(d, grid, 4, 0, 5, "Observação", "Ed_OBSERVA", "X(50)");
    Frame* foto = make_frame(d, "Frm_KEY1", QString());
    c.img_foto = new PhotoLabel(foto);
    c.img_foto->setObjectName(QStringLiteral("Img_FOTO"));
    c.img_foto->setFixedSize(110, 130);
    frame_layout(foto)->addWidget(c.img_foto);
    // Starts at row 0 and spans five rows, so the photo stands beside all the field rows. A
    // further row of fields would need a larger span.
    grid->addWidget(foto, 0, 5, 5, 1);
}

void build_lists(QWidget* form, EmployeeControls& c)
{
    c.frame_dados1 = make_frame(form, "Frame_Dados1", QString());
    c.pst_orelhas = new QTabWidget(c.frame_dados1);
    c.pst_orelhas->setObjectName(QStringLiteral("Pst_ORELHAS"));
    // Both pages and their layouts are indexed from 0, in the order the tabs are added.
    QWidget* pages[2] = {new QWidget(c.pst_orelhas), new QWidget(c.pst_orelhas)};
    c.pst_orelhas->addTab(pages[0], utf8("Salário"));
    c.pst_orelhas->addTab(pages[1], utf8("13º Salário"));
    QVBoxLayout* page_layout[2] = {new QVBoxLayout(pages[0]), new QVBoxLayout(pages[1])};
    QHBoxLayout* page_lists[2] = {new QHBoxLayout, new QHBoxLayout};

    // The suggestion row exists on the first tab only. Its buttons are captioned 1 to 3 and named
    // CmCommand1 to CmCommand3, while the array index runs from 0.
    c.frm_sugeve = make_frame(pages[0], "Frm_SUGEVE", utf8(" Sugestão de Eventos"), Qt::Horizontal);
    frame_layout(c.frm_sugeve)->addStretch(1);
    for (int i = 0; i < 3; ++i) {
        c.cm_command[i] = new QPushButton(QString::number(i + 1), c.frm_sugeve);
        c.cm_command[i]->setObjectName(QStringLiteral("CmCommand%1").arg(i + 1));
        c.cm_command[i]->setFixedWidth(28);
        frame_layout(c.frm_sugeve)->addWidget(c.cm_command[i]);
    }
    auto* sugeve_row = new QHBoxLayout;
    sugeve_row->addWidget(c.frm_sugeve);
    sugeve_row->addStretch(1);
    page_layout[0]->addLayout(sugeve_row);
    // A hidden widget takes no space in its layout, so the lists move up until the frame is shown.
    c.frm_sugeve->setVisible(false);

    // The widths are the form's units; a unit is a little wider than a pixel.
    const auto w = [](int units) { return units == 0 ? 0 : qRound(units * 1.3); };
    for (std::size_t g = 0; g < kGroups.size(); ++g) {
        const GroupInfo& info = kGroups[g];
        // Groups with page 1 go to pages[0] and those with page 2 to pages[1], which puts two
        // lists side by side on each tab.
        QWidget* page = pages[info.page - 1];
        Frame* f = make_frame(page, qPrintable(QStringLiteral("Frm_") + QString::fromLatin1(info.list)), utf8(info.heading));
        // The widths are scaled by 1.3 and rounded: 46 becomes 60 and 180 becomes 234. VALFIXO and
        // PERFIXO are columns of width 0, placed last; the column order matters to any code that
        // reads cells by index.
        ListView* list = make_list(f, info.list,
                                   {{QStringLiteral("Evento"), w(46), Qt::AlignRight},
                                    {utf8("Descrição"), w(180)},
                                    {QStringLiteral("Valor"), w(60), Qt::AlignRight},
                                    {QStringLiteral("%"), w(50), Qt::AlignCenter},
                                    {QStringLiteral("VALFIXO"), 0},
                                    {QStringLiteral("PERFIXO"), 0}});
        list->setToolTip(utf8("Em Incluir ou Alterar, utilize o botão direito do mouse para o menu de funções"));
        frame_layout(f)->addWidget(list);
        page_lists[info.page - 1]->addWidget(f);
        c.lists[g] = list;
    }
    // The lists are added after the suggestion row, so they lie below it, and their stretch of 1
    // gives them the spare height.
    page_layout[0]->addLayout(page_lists[0], 1);
    page_layout[1]->addLayout(page_lists[1], 1);
    frame_layout(c.frame_dados1)->addWidget(c.pst_orelhas);

    // One menu serves the form as a whole; it is only built here, and the caller has to open it
    // and connect its two actions.
    c.menu_funcoes = new QMenu(form);
    c.menu_funcoes->setObjectName(QStringLiteral("MenuFuncoes"));
    c.menu_alterar = c.menu_funcoes->addAction(QStringLiteral("Alterar"));
    c.menu_alterar->setObjectName(QStringLiteral("Menu_Alterar"));
    c.menu_excluir = c.menu_funcoes->addAction(QStringLiteral("Excluir"));
    c.menu_excluir->setObjectName(QStringLiteral("Menu_Excluir"));
}

// Builds the editor for a single event line as a direct child of the form, outside its layout, so
// that it can float over the lists without pushing them aside.
void build_line_editor(QWidget* form, EmployeeControls& c)
{
    c.frm_linhaeve = make_frame(form, "Frm_LinhaEve", QString(), Qt::Horizontal);
    // Child widgets do not paint a background by default; without this the lists underneath would
    // show through.
    c.frm_linhaeve->setAutoFillBackground(true);
    Frame* linha = c.frm_linhaeve;
    auto* col = new QVBoxLayout;
    c.frm_qual = make_frame(linha, "Frm_QUAL", utf8("SALÁRIO"));
    col->addWidget(c.frm_qual);
    Frame* codigo = make_frame(linha, "Frm_Codigo", QStringLiteral(" Evento"), Qt::Horizontal);
    c.ed_codieve = make_edit(codigo, "Ed_CODIEVE", QStringLiteral("9(03)"));
    c.ed_codieve->setMaximumWidth(50);
    c.bt_pesqram = make_picture_button(codigo, "Bt_PesqRam", "pesquisar", QStringLiteral("Pesquisar"), 17);
    c.ds_desceve = make_display(codigo, "Ds_DESCEVE", QStringLiteral("X(30)"));
    frame_layout(codigo)->addWidget(c.ed_codieve);
    frame_layout(codigo)->addWidget(c.bt_pesqram);
    frame_layout(codigo)->addWidget(c.ds_desceve, 1);
    col->addWidget(codigo);
    auto* values = new QHBoxLayout;
    Frame* f4 = make_frame(linha, "Frm_Codigo4", QStringLiteral(" Valor Fixo"));
    c.ed_valfixo = make_edit(f4, "Ed_VALFIXO", QStringLiteral("zz.zz9,99"));
    frame_layout(f4)->addWidget(c.ed_valfixo);
    Frame* f5 = make_frame(linha, "Frm_Codigo5", QStringLiteral(" Percentual Fixo"));
    c.ed_perfixo = make_edit(f5, "Ed_PERFIXO", QStringLiteral("zz9,99"));
    frame_layout(f5)->addWidget(c.ed_perfixo);
    values->addWidget(f4);
    values->addWidget(f5);
    col->addLayout(values);
    frame_layout(linha)->addLayout(col, 1);
    // At the right edge: leave the editor above, confirm below.
    auto* buttons = new QVBoxLayout;
    c.bt_excitem = make_picture_button(linha, "Bt_Excitem", "cancelar", QStringLiteral("Cancelar"), 24);
    c.bt_confirma = make_picture_button(linha, "Bt_Confirma", "confirmar", QStringLiteral("Confirmar"), 24);
    buttons->addWidget(c.bt_excitem);
    buttons->addWidget(c.bt_confirma);
    buttons->addStretch(1);
    frame_layout(linha)->addLayout(buttons);
    // The focus chain would otherwise follow creation order and reach cancel before confirm. Here
    // confirm comes straight after the percentage, although its button sits below cancel. The
    // description display is left out.
    QWidget* order[] = {c.ed_codieve, c.bt_pesqram, c.ed_valfixo, c.ed_perfixo, c.bt_confirma, c.bt_excitem};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    linha->setVisible(false);
}

}  // namespace

// Call it once for each form, since it installs the form's top-level layout and a widget can hold
// only one. The returned pointers are valid only while the form and its children live.
EmployeeControls build_employee_controls(QWidget* form)
{
    EmployeeControls c;
    auto* top = new QVBoxLayout(form);
    c.toolbar = make_toolbar(form, {QStringLiteral("Incluir"), QStringLiteral("Alterar"), QStringLiteral("Excluir"),
                                    QStringLiteral("Anterior"), utf8("Próximo"), QStringLiteral("Pesquisar"),
                                    QStringLiteral("Imprimir"), QStringLiteral("Salvar"), QStringLiteral("Cancelar"),
                                    QStringLiteral("Sair")});
    top->addWidget(c.toolbar);

    auto* upper = new QHBoxLayout;
    c.frm_key = make_frame(form, "Frm_KEY", QString());
    frame_layout(c.frm_key)->addWidget(new QLabel(utf8("Código"), c.frm_key));
    c.ed_codifun = make_edit(c.frm_key, "Ed_CODIFUN", QStringLiteral("ZZZZZ9"));
    c.ed_codifun->setMaximumWidth(90);
    frame_layout(c.frm_key)->addWidget(c.ed_codifun);
    c.bt_key = new QPushButton(QStringLiteral("Confirmar"), c.frm_key);
    c.bt_key->setObjectName(QStringLiteral("Bt_KEY"));
    frame_layout(c.frm_key)->addWidget(c.bt_key);
    frame_layout(c.frm_key)->addStretch(1);
    upper->addWidget(c.frm_key);
    build_data_frame(form, c);
    upper->addWidget(c.frm_dados, 1);
    top->addLayout(upper);

    build_lists(form, c);
    // This is the only item of the outer layout with a stretch factor, so extra window height goes
    // to the lists.
    top->addWidget(c.frame_dados1, 1);
    build_line_editor(form, c);

    // Like the line editor, this notice stays out of the layout and needs its own background; its
    // size is set here, and only its position is worked out later.
    c.frm_bloq = make_frame(form, "Frm_Bloq", utf8("Recibos sendo acessados. Aguardando liberação !!!"));
    c.frm_bloq->setAutoFillBackground(true);
    c.frm_bloq->resize(420, 50);
    c.frm_bloq->setVisible(false);

    form->resize(1060, 720);
    return c;
}

// Reads the current geometry of the list area, so it must run after the form has been laid out,
// and again whenever that area moves or changes size. Both frames are siblings of the area, so its
// coordinates apply to them unchanged.
void place_floating_frames(const EmployeeControls& c)
{
    const QRect area = c.frame_dados1->geometry();
    const QSize hint = c.frm_linhaeve->sizeHint();
    // At least 480 wide, or more if the contents ask for it, but leaving 40 of the area free. With
    // an area 1000 wide and a hint of 400 the width is 480 and the left offset 260.
    const int w = qMin(area.width() - 40, qMax(480, hint.width()));
    const int h = qMin(area.height() - 20, hint.height());
    c.frm_linhaeve->setGeometry(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h);
    c.frm_linhaeve->raise();
    c.frm_bloq->move(area.x() + (area.width() - c.frm_bloq->width()) / 2, area.y() + 40);
    // Raised last, so the notice covers the line editor where the two overlap.
    c.frm_bloq->raise();
}

}  // namespace zelta::employees
