// 010400-EmployeeFile ("Funcionários"): the employee register. One employee at a time on the
// form, browsed by code; "Incluir" reserves a new code at once by writing a nameless record,
// "Alterar" holds the employee's record locked until "Salvar" or "Cancelar". The four groups of
// standing pay codes are edited in the record area and reach the file with "Salvar".
#include "employee_form.h"

#include "register_ui.h"
#include "standing_codes.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/nvxlib.h"
#include "zelta/picture.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form.h"
#include "zelta/ui/lookup_call.h"
#include "zelta/ui/message_box.h"
#include "zelta/ui/module_loader.h"
#include "zelta/ui/text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>
#include <string>

namespace zelta::employees {

namespace {

using namespace zelta::ui;
using zelta::registers::make_display;
using zelta::registers::make_edit;

QString utf8(const char* s) { return QString::fromUtf8(s); }

// The photo: drawn as it is even while its frame is disabled in browse mode.
class Photo : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QPixmap p = pixmap();
        if (p.isNull())
            return;
        QPainter painter(this);
        painter.drawPixmap(contentsRect(), p);
    }
};

// The whole sum of salary and GRT: two fields of up to 99.999,99 make up to 199.999,98.
constexpr const char* kTotalPicture = "zzz.zz9,99";
constexpr const char* kValuePicture = "zz.zz9,99";
constexpr const char* kPercentPicture = "zz9,99";

// The four groups of standing pay codes, in the order the line editor tests its caption.
struct GroupInfo {
    int group;            // Funcion::kEveSal ...
    const char* caption;  // Frm_QUAL's caption naming it (UTF-8)
    const char* list;     // the list view
    const char* heading;  // the frame over the list
    int page;             // page of Pst_ORELHAS, 1 or 2
};
constexpr std::array<GroupInfo, 4> kGroups{{
    {Funcion::kEveSal, "SALÁRIO", "Lv_SAL", "Salário", 1},
    {Funcion::kEveAdi, "ADIANTAMENTO", "Lv_ADI", "Adiantamento", 1},
    {Funcion::kEve13o, "13º SALÁRIO", "Lv_13O", "13 º Salário", 2},
    {Funcion::kEveA13, "ADIANTAMENTO 13º", "Lv_A13", "Adiantamento 13º", 2},
}};

// The list columns.
enum Column { kColCode = 1, kColDesc, kColValue, kColPercent, kColValfixo, kColPerfixo };

QString digits(std::int64_t v, int width) { return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')); }

QString message(const QString& words) { return message_text(words); }

QString error_text(const char* what, FileStatus s)
{
    return message(QStringLiteral("Erro ") + QString::fromStdString(s.str()) + QLatin1Char(' ') + utf8(what) +
                   QStringLiteral(" FUNCION.NVX"));
}

class EmployeeForm : public Form {
public:
    explicit EmployeeForm(QWidget* parent)
        : Form(parent),
          paramet_(folders::data_file(ParametRec::file_name()), ParametRec::file_layout()),
          eventos_(folders::data_file(EventosRec::file_name()), EventosRec::file_layout()),
          funcion_(folders::data_file(Funcion::file_name()), Funcion::file_layout()),
          recibos_(folders::data_file(Recibos::file_name()), Recibos::file_layout())
    {
        setObjectName(QStringLiteral("010400-EmployeeFile"));
        setWindowTitle(utf8("Funcionários"));
        build();
        wire();
    }

protected:
    // EMPLOYEE-FORM-OPENED
    void opened() override
    {
        set_focus_flag('E');
        run("ABRAR");
        if (form_closed())
            return;
        for (int g : {2, 3, 0, 1}) {
            tabs_->setCurrentIndex(kGroups[g].page - 1);
            lists_[g]->set_styles(true, true, true);
        }
        tabs_->setCurrentIndex(0);
        lists_[1]->setFocus(Qt::OtherFocusReason);
    }

    // EMPLOYEE-FORM-CLOSED. A window closed during an add withdraws the reservation as
    // "Cancelar" would, so no nameless employee is left behind.
    void closed() override
    {
        if (reservation_pending_)
            withdraw_reservation();
        funcion_.close();
        recibos_.close();
        eventos_.close();
        paramet_.close();
    }

    // 010400-PROC-FUNC
    void procedure() override
    {
        if (operation_is("ABRAR"))
            open_employee_files();
        else if (operation_is("LERKEY"))
            new_employee_code();
        else if (operation_is("RETPES"))
            show_looked_up_employee();
        else if (operation_is("ADDEVE"))
            add_paycode();
        else if (operation_is("EXCEVE"))
            remove_paycode();
        else if (operation_is("1") || operation_is("2") || operation_is("3"))
            suggest_paycodes();
        else if (button_is("Incluir"))
            start_insert();
        else if (button_is("Alterar"))
            start_change();
        else if (button_is("Excluir"))
            delete_employee();
        else if (button_is("Cancelar"))
            cancel_edit();
        else if (button_is("Salvar"))
            save_employee();
        else if (button_is("Proximo") || button_is("Anterior"))
            browse_employees();
        end_operation();
    }

private:
    // ---------------------------------------------------------------- the form

    void build()
    {
        auto* top = new QVBoxLayout(this);
        toolbar_ = registers::make_toolbar(this, {QStringLiteral("Incluir"), QStringLiteral("Alterar"),
                                                  QStringLiteral("Excluir"), QStringLiteral("Anterior"),
                                                  utf8("Próximo"), QStringLiteral("Pesquisar"),
                                                  QStringLiteral("Imprimir"), QStringLiteral("Salvar"),
                                                  QStringLiteral("Cancelar"), QStringLiteral("Sair")});
        const QStyle::StandardPixmap pictures[] = {QStyle::SP_FileDialogNewFolder, QStyle::SP_TrashIcon,
                                                   QStyle::SP_ArrowBack, QStyle::SP_ArrowForward,
                                                   QStyle::SP_FileDialogListView};
        const int numbers[] = {1, 3, 4, 5, 6};
        for (int i = 0; i < 5; ++i)
            toolbar_->button(numbers[i])->setIcon(style()->standardIcon(pictures[i]));
        top->addWidget(toolbar_);

        auto* upper = new QHBoxLayout;
        key_ = new Frame(this);
        key_->setObjectName(QStringLiteral("Frm_KEY"));
        auto* kl = new QVBoxLayout(key_);
        kl->addWidget(new QLabel(utf8("Código"), key_));
        ed_codifun_ = make_edit(key_, "Ed_CODIFUN", QStringLiteral("ZZZZZ9"));
        ed_codifun_->setMaximumWidth(90);
        kl->addWidget(ed_codifun_);
        bt_key_ = new QPushButton(QStringLiteral("Confirmar"), key_);
        bt_key_->setObjectName(QStringLiteral("Bt_KEY"));
        kl->addWidget(bt_key_);
        kl->addStretch(1);
        upper->addWidget(key_);

        dados_ = new Frame(this);
        dados_->setObjectName(QStringLiteral("Frm_Dados"));
        auto* grid = new QGridLayout(dados_);
        ed_nomefun_ = field(grid, 0, 0, 3, " Funcionário", "Ed_NOMEFUN", "x(45)");
        ed_nomecra_ = field(grid, 0, 3, 1, " Nome Crachá", "Ed_NOMECRA", "x(15)");
        ed_nrgrupo_ = field(grid, 0, 4, 1, "Grupo", "Ed_NRGRUPO", "9(01)");
        ed_numecpf_ = field(grid, 1, 0, 1, " CPF", "Ed_NUMECPF", "999.999.999B99");
        ed_numerrg_ = field(grid, 1, 1, 1, " RG", "Ed_NUMERRG", "x(20)");
        ed_nocargo_ = field(grid, 1, 2, 1, " Cargo", "Ed_NOCARGO", "x(20)");
        ed_datadmi_ = field(grid, 1, 3, 1, " Admissão", "Ed_DATADMI", "99/99/9999");
        ed_datdemi_ = field(grid, 1, 4, 1, " Demissão", "Ed_DATDEMI", "99/99/9999");
        cb_departa_ = combo(grid, 2, 0, " Departamento", "Cb_DEPARTA");
        cb_situaca_ = combo(grid, 2, 1, " Situação", "Cb_SITUACA");
        cb_periodo_ = combo(grid, 2, 2, " Período", "Cb_PERIODO");
        cb_codibco_ = combo(grid, 2, 3, " Banco", "Cb_CODIBCO");
        {
            auto* f = new Frame(QStringLiteral(" Agência/Conta"), dados_);
            f->setObjectName(QStringLiteral("Frm_Conta"));
            auto* l = new QHBoxLayout(f);
            ed_agencia_ = make_edit(f, "Ed_AGENCIA", QStringLiteral("9(07)"));
            ed_nrconta_ = make_edit(f, "Ed_NRCONTA", QStringLiteral("9(07)"));
            ed_ndigito_ = make_edit(f, "Ed_NDIGITO", QStringLiteral("9"));
            ed_ndigito_->setMaximumWidth(30);
            for (MaskedEdit* e : {ed_agencia_, ed_nrconta_})
                e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 12);
            l->addWidget(ed_agencia_);
            l->addWidget(ed_nrconta_);
            l->addWidget(new QLabel(QStringLiteral("-"), f));
            l->addWidget(ed_ndigito_);
            grid->addWidget(f, 2, 4);
        }
        ed_valosal_ = field(grid, 3, 0, 1, " Salário", "Ed_VALOSAL", kValuePicture);
        ed_valogrt_ = field(grid, 3, 1, 1, " GRT", "Ed_VALOGRT", kValuePicture);
        {
            auto* f = new Frame(QStringLiteral(" Total"), dados_);
            f->setObjectName(QStringLiteral("Frm_Total"));
            auto* l = new QVBoxLayout(f);
            ds_salatot_ = make_display(f, "Ds_SALATOT", QString::fromLatin1(kTotalPicture));
            l->addWidget(ds_salatot_);
            grid->addWidget(f, 3, 2);
        }
        ed_valocxa_ = field(grid, 3, 3, 1, " Bonus", "Ed_VALOCXA", kValuePicture);
        ed_observa_ = field(grid, 4, 0, 5, "Observação", "Ed_OBSERVA", "X(50)");
        auto* foto = new Frame(dados_);
        foto->setObjectName(QStringLiteral("Frm_KEY1"));
        auto* fl = new QVBoxLayout(foto);
        img_foto_ = new Photo(foto);
        img_foto_->setObjectName(QStringLiteral("Img_FOTO"));
        img_foto_->setFixedSize(110, 130);
        fl->addWidget(img_foto_);
        grid->addWidget(foto, 0, 5, 5, 1);
        upper->addWidget(dados_, 1);
        top->addLayout(upper);

        lower_ = new Frame(this);
        lower_->setObjectName(QStringLiteral("Frame_Dados1"));
        auto* ll = new QVBoxLayout(lower_);
        tabs_ = new QTabWidget(lower_);
        tabs_->setObjectName(QStringLiteral("Pst_ORELHAS"));
        QWidget* pages[2] = {new QWidget(tabs_), new QWidget(tabs_)};
        tabs_->addTab(pages[0], utf8("Salário"));
        tabs_->addTab(pages[1], utf8("13º Salário"));
        QVBoxLayout* page_layout[2] = {new QVBoxLayout(pages[0]), new QVBoxLayout(pages[1])};
        QHBoxLayout* page_lists[2] = {new QHBoxLayout, new QHBoxLayout};

        sugeve_ = new Frame(utf8(" Sugestão de Eventos"), pages[0]);
        sugeve_->setObjectName(QStringLiteral("Frm_SUGEVE"));
        auto* sl = new QHBoxLayout(sugeve_);
        sl->addStretch(1);
        for (int i = 0; i < 3; ++i) {
            cm_command_[i] = new QPushButton(QString::number(i + 1), sugeve_);
            cm_command_[i]->setObjectName(QStringLiteral("CmCommand%1").arg(i + 1));
            cm_command_[i]->setFixedWidth(28);
            sl->addWidget(cm_command_[i]);
        }
        auto* sugeve_row = new QHBoxLayout;
        sugeve_row->addWidget(sugeve_);
        sugeve_row->addStretch(1);
        page_layout[0]->addLayout(sugeve_row);
        sugeve_->setVisible(false);

        const auto w = [](int units) { return units == 0 ? 0 : qRound(units * 1.3); };
        for (int g = 0; g < 4; ++g) {
            const GroupInfo& info = kGroups[g];
            QWidget* page = pages[info.page - 1];
            auto* f = new Frame(utf8(info.heading), page);
            f->setObjectName(QStringLiteral("Frm_") + QString::fromLatin1(info.list));
            auto* l = new QVBoxLayout(f);
            auto* list = new ListView(f);
            list->setObjectName(QString::fromLatin1(info.list));
            list->setToolTip(utf8("Em Incluir ou Alterar, utilize o botão direito do mouse para o menu de funções"));
            list->set_columns({{QStringLiteral("Evento"), w(46), Qt::AlignRight},
                               {utf8("Descrição"), w(180)},
                               {QStringLiteral("Valor"), w(60), Qt::AlignRight},
                               {QStringLiteral("%"), w(50), Qt::AlignCenter},
                               {QStringLiteral("VALFIXO"), 0},
                               {QStringLiteral("PERFIXO"), 0}});
            l->addWidget(list);
            page_lists[info.page - 1]->addWidget(f);
            lists_[g] = list;
        }
        page_layout[0]->addLayout(page_lists[0], 1);
        page_layout[1]->addLayout(page_lists[1], 1);
        ll->addWidget(tabs_);
        top->addWidget(lower_, 1);

        menu_ = new QMenu(this);
        menu_->setObjectName(QStringLiteral("MenuFuncoes"));
        menu_alterar_ = menu_->addAction(QStringLiteral("Alterar"));
        menu_alterar_->setObjectName(QStringLiteral("Menu_Alterar"));
        menu_excluir_ = menu_->addAction(QStringLiteral("Excluir"));
        menu_excluir_->setObjectName(QStringLiteral("Menu_Excluir"));

        build_line_editor();

        bloq_ = new Frame(utf8("Recibos sendo acessados. Aguardando liberação !!!"), this);
        bloq_->setObjectName(QStringLiteral("Frm_Bloq"));
        bloq_->setAutoFillBackground(true);
        bloq_->setGeometry(300, 200, 420, 50);
        bloq_->setVisible(false);

        resize(1060, 720);
    }

    MaskedEdit* field(QGridLayout* grid, int row, int col, int span, const char* caption, const char* name,
                      const char* mask)
    {
        auto* f = new Frame(utf8(caption), dados_);
        f->setObjectName(QStringLiteral("Frm_") + QString::fromLatin1(name).mid(3));
        auto* l = new QVBoxLayout(f);
        MaskedEdit* e = make_edit(f, name, utf8(mask));
        // Wide enough for what the mask takes, up to a comfortable line.
        const QString m = utf8(mask);
        const bool text = m.startsWith(QLatin1Char('x'), Qt::CaseInsensitive);
        const int chars = qMin(20, qMax(6, text ? e->maxLength() : int(m.size()) + 1));
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 12);
        l->addWidget(e);
        grid->addWidget(f, row, col, 1, span);
        return e;
    }

    ComboBox* combo(QGridLayout* grid, int row, int col, const char* caption, const char* name)
    {
        auto* f = new Frame(utf8(caption), dados_);
        f->setObjectName(QStringLiteral("Frm_") + QString::fromLatin1(name).mid(3));
        auto* l = new QVBoxLayout(f);
        auto* c = new ComboBox(f);
        c->setObjectName(QString::fromLatin1(name));
        l->addWidget(c);
        grid->addWidget(f, row, col);
        return c;
    }

    // Frm_LinhaEve: the line editor, over the middle of the lists.
    void build_line_editor()
    {
        linha_ = new Frame(this);
        linha_->setObjectName(QStringLiteral("Frm_LinhaEve"));
        linha_->setAutoFillBackground(true);
        auto* row = new QHBoxLayout(linha_);
        auto* col = new QVBoxLayout;
        qual_ = new Frame(utf8("SALÁRIO"), linha_);
        qual_->setObjectName(QStringLiteral("Frm_QUAL"));
        qual_->setMinimumHeight(22);
        col->addWidget(qual_);
        auto* codigo = new Frame(QStringLiteral(" Evento"), linha_);
        codigo->setObjectName(QStringLiteral("Frm_Codigo"));
        auto* cl = new QHBoxLayout(codigo);
        ed_codieve_ = make_edit(codigo, "Ed_CODIEVE", QStringLiteral("9(03)"));
        ed_codieve_->setMaximumWidth(50);
        bt_pesqram_ = new QPushButton(codigo);
        bt_pesqram_->setObjectName(QStringLiteral("Bt_PesqRam"));
        bt_pesqram_->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
        bt_pesqram_->setToolTip(QStringLiteral("Pesquisar"));
        ds_desceve_ = make_display(codigo, "Ds_DESCEVE", QStringLiteral("X(30)"));
        cl->addWidget(ed_codieve_);
        cl->addWidget(bt_pesqram_);
        cl->addWidget(ds_desceve_, 1);
        col->addWidget(codigo);
        auto* values = new QHBoxLayout;
        auto* f4 = new Frame(QStringLiteral(" Valor Fixo"), linha_);
        f4->setObjectName(QStringLiteral("Frm_Codigo4"));
        ed_valfixo_ = make_edit(f4, "Ed_VALFIXO", QString::fromLatin1(kValuePicture));
        (new QVBoxLayout(f4))->addWidget(ed_valfixo_);
        auto* f5 = new Frame(QStringLiteral(" Percentual Fixo"), linha_);
        f5->setObjectName(QStringLiteral("Frm_Codigo5"));
        ed_perfixo_ = make_edit(f5, "Ed_PERFIXO", QString::fromLatin1(kPercentPicture));
        (new QVBoxLayout(f5))->addWidget(ed_perfixo_);
        values->addWidget(f4);
        values->addWidget(f5);
        col->addLayout(values);
        row->addLayout(col, 1);
        auto* buttons = new QVBoxLayout;
        bt_excitem_ = new QPushButton(linha_);
        bt_excitem_->setObjectName(QStringLiteral("Bt_Excitem"));
        bt_excitem_->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
        bt_excitem_->setToolTip(QStringLiteral("Cancelar"));
        bt_excitem_->setIconSize(QSize(24, 24));
        bt_confirma_ = new QPushButton(linha_);
        bt_confirma_->setObjectName(QStringLiteral("Bt_Confirma"));
        bt_confirma_->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
        bt_confirma_->setToolTip(QStringLiteral("Confirmar"));
        bt_confirma_->setIconSize(QSize(24, 24));
        buttons->addWidget(bt_excitem_);
        buttons->addWidget(bt_confirma_);
        buttons->addStretch(1);
        row->addLayout(buttons);
        setTabOrder(ed_codieve_, bt_pesqram_);
        setTabOrder(bt_pesqram_, ed_valfixo_);
        setTabOrder(ed_valfixo_, ed_perfixo_);
        setTabOrder(ed_perfixo_, bt_confirma_);
        setTabOrder(bt_confirma_, bt_excitem_);
        linha_->setVisible(false);
    }

    void resizeEvent(QResizeEvent* e) override
    {
        Form::resizeEvent(e);
        const QRect area = lower_->geometry();
        const QSize hint = linha_->sizeHint();
        const int w = qMin(area.width() - 40, qMax(480, hint.width()));
        const int h = qMin(area.height() - 20, hint.height());
        linha_->setGeometry(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h);
        linha_->raise();
        bloq_->move(area.x() + (area.width() - bloq_->width()) / 2, area.y() + 40);
        bloq_->raise();
    }

    void wire()
    {
        on(toolbar_, &ToolBar::ButtonClick, [this](int n) { toolbar_click(n); });
        on(bt_key_, &QPushButton::clicked, [this] { run("LERKEY"); });
        for (QPushButton* b : {bt_key_, bt_confirma_, bt_excitem_}) {
            on_got_focus(b, [this] { set_focus_flag('T'); });
            on_lost_focus(b, [this] { set_focus_flag('E'); });
        }
        on_lost_focus(ed_valosal_, [this] { show_salary_total(); });
        on_lost_focus(ed_valogrt_, [this] { show_salary_total(); });
        for (int g = 0; g < 4; ++g)
            on(lists_[g], &ListView::MouseUp, [this, g](int button, int, int x, int y) { list_popup_menu(g, button, x, y); });
        on(menu_alterar_, &QAction::triggered, [this] { open_paycode_line(); });
        on(menu_excluir_, &QAction::triggered, [this] { pick_paycode_to_remove(); });
        on(bt_confirma_, &QPushButton::clicked, [this] { run("ADDEVE"); });
        on(bt_excitem_, &QPushButton::clicked, [this] { close_paycode_line(); });
        on_lost_focus(ed_codieve_, [this] { fill_paycode_defaults(); });
        on(bt_pesqram_, &QPushButton::clicked, [this] { paycode_lookup(); });
        for (int i = 0; i < 3; ++i)
            on(cm_command_[i], &QPushButton::clicked, [this, i] { run(std::to_string(i + 1)); });
    }

    // TOOLBAR-CLICK
    void toolbar_click(int n)
    {
        static constexpr const char* kWords[] = {"Incluir", "Alterar", "Excluir", "Anterior", "Proximo",
                                                 nullptr,   nullptr,   "Salvar",  "Cancelar", nullptr};
        if (n == 6) {
            if (const std::int64_t code = lookup_call(Lookup::Employees, this)) {
                saved_codifun_ = code;
                run("RETPES");
            }
            return;
        }
        if (n == 7) {
            // The listing lives in this form's own library.
            OpenModuleForm("010400-EmployeeFile-Lis", "010400-EmployeeFile.DLL", this);
            return;
        }
        if (n == 10) {
            CloseForm();
            return;
        }
        if (n < 1 || n > 10 || kWords[n - 1] == nullptr)
            return;
        set_button_word(kWords[n - 1]);
        if (n == 1 || n == 2)
            edit_action_ = kWords[n - 1];
        run_operation();
    }

    // ---------------------------------------------------------------- states

    void browse_mode()
    {
        for (int n = 1; n <= 10; ++n)
            toolbar_->ButtonEnabled(n, n != 8 && n != 9);
        key_->setEnabled(false);
        dados_->setEnabled(false);
        sugeve_->setVisible(false);
    }

    void edit_mode()
    {
        for (int n = 1; n <= 10; ++n)
            toolbar_->ButtonEnabled(n, n == 8 || n == 9);
        if (button_is("Incluir")) {
            key_->setEnabled(true);
            toolbar_->ButtonEnabled(8, false);
        }
    }

    // The opening could not load the pay codes: the form can be left, and nothing edited.
    void no_edit_mode()
    {
        for (int n = 1; n <= 10; ++n)
            toolbar_->ButtonEnabled(n, n == 7 || n == 10);
        key_->setEnabled(false);
        dados_->setEnabled(false);
        sugeve_->setVisible(false);
    }

    // ---------------------------------------------------------------- opening and display

    // OPEN-EMPLOYEE-FILES
    void open_employee_files()
    {
        paramet_.open(OpenMode::Input);
        if (!check_settings_file(*this, paramet_, settings_))
            return;
        paramet_.close();
        eventos_.open(OpenMode::Input);
        if (!check_file_status(*this, "EVENTOS", eventos_.status()))
            return;
        recibos_.open(OpenMode::Input);
        if (!check_file_status(*this, "RECIBOS", recibos_.status()))
            return;
        funcion_.open(OpenMode::InputOutput);
        if (!check_file_status(*this, "FUNCION", funcion_.status()))
            return;
        std::string rec = EventosRec().bytes();
        const FileStatus s = read_with_retry(*this, eventos_, rec);
        eventos_.close();
        if (s == "99") {
            no_edit_mode();
            return;
        }
        if (s.ok())
            table_ = EventosRec(std::move(rec));
        else if (!(s == "23"))
            ShowMessageBox(damaged_file_message("EVENTOS", s), kStop);
        for (int r = 1; r <= ParametRec::kTableRows; ++r) {
            cb_codibco_->ListAddItem(from_record(settings_.tab_codibco(r)));
            cb_departa_->ListAddItem(from_record(settings_.tab_departa(r)));
            cb_situaca_->ListAddItem(from_record(settings_.tab_situaca(r)));
            cb_periodo_->ListAddItem(from_record(settings_.tab_periodo(r)));
        }
        // The key frame opens only with "Incluir", so no code is reserved from the browse state.
        browse_mode();
        show_positioned_employee(0, Relation::GreaterOrEqual);
    }

    // SHOW-POSITIONED-EMPLOYEE: the first employee from `code` in the relation's direction, read
    // with a lock, shown and released. Nothing found: the form stays as it was.
    void show_positioned_employee(std::int64_t code, Relation rel)
    {
        Funcion probe;
        probe.set_codifun(code);
        FileStatus s = funcion_.start(probe.bytes(), 0, rel);
        if (s == "23")
            return;
        if (!s.ok()) {
            ShowMessageBox(damaged_file_message("FUNCION", s), kStop);
            return;
        }
        std::string rec = probe.bytes();
        for (;;) {
            s = funcion_.read_next(rec, Lock::Yes);
            if (!(s == "99") || ask_retry(*this) == kNo)
                break;
        }
        if (s.ok()) {
            show_read(rec);
            funcion_.unlock();
        } else if (!(s == "99") && !(s == "10") && !(s == "23")) {
            ShowMessageBox(damaged_file_message("FUNCION", s), kStop);
        }
    }

    // A record just read becomes the record area and goes on the form.
    void show_read(const std::string& rec)
    {
        employee_ = Funcion(rec);
        clear_employee_form();
        show_employee();
    }

    // CLEAR-EMPLOYEE-FORM
    void clear_employee_form()
    {
        for (MaskedEdit* e : {ed_codifun_, ed_nomefun_, ed_numecpf_, ed_numerrg_, ed_datadmi_, ed_nocargo_,
                              ed_agencia_, ed_nrconta_, ed_ndigito_, ed_datdemi_, ed_valosal_, ed_valogrt_,
                              ds_salatot_, ed_nrgrupo_, ed_valocxa_, ed_nomecra_})
            e->SetText(QString());
        img_foto_->clear();
        ed_observa_->SetText(QString());
        for (ComboBox* c : {cb_departa_, cb_codibco_, cb_situaca_, cb_periodo_})
            c->SetListIndex(1);
        tabs_->setCurrentIndex(1);
        lists_[2]->ListClear();
        lists_[3]->ListClear();
        tabs_->setCurrentIndex(0);
        lists_[0]->ListClear();
        lists_[1]->ListClear();
    }

    // SHOW-EMPLOYEE. Texts without their trailing blanks, so a full field still takes typing.
    void show_employee()
    {
        Funcion& e = employee_;
        const char g = e.bytes()[Funcion::kNrgrupo.offset];
        if (g < '0' || g > '9')
            e.bytes()[Funcion::kNrgrupo.offset] = '0';
        ed_codifun_->SetNumeric(e.codifun());
        ed_nomefun_->SetText(from_field(e.nomefun()));
        ed_numecpf_->SetNumeric(e.numecpf());
        ed_numerrg_->SetText(from_field(e.numerrg()));
        ed_datadmi_->SetNumeric(e.datadmi());
        ed_nocargo_->SetText(from_field(e.nocargo()));
        ed_agencia_->SetNumeric(e.agencia());
        ed_nrconta_->SetNumeric(e.nrconta());
        ed_ndigito_->SetNumeric(e.ndigito());
        ed_datdemi_->SetNumeric(e.datdemi());
        ed_valosal_->SetNumeric(e.valosal());
        ed_valogrt_->SetNumeric(e.valogrt());
        ed_observa_->SetText(from_field(e.observa()));
        ed_nrgrupo_->SetNumeric(e.nrgrupo());
        ds_salatot_->SetNumeric(e.valosal() + e.valogrt());
        ed_valocxa_->SetNumeric(e.valocxa());
        ed_nomecra_->SetText(from_field(e.nomecra()));
        for (MaskedEdit* t : {ed_nomefun_, ed_numerrg_, ed_nocargo_, ed_observa_, ed_nomecra_})
            t->setCursorPosition(0);  // a text is read from its first letter
        cb_departa_->SetListIndex(static_cast<int>(e.departa()));
        cb_codibco_->SetListIndex(static_cast<int>(e.codibco()));
        cb_situaca_->SetListIndex(static_cast<int>(e.situaca()));
        cb_periodo_->SetListIndex(static_cast<int>(e.periodo()));
        show_photo(e.codifun());
        fill_paycode_lists();
    }

    // The photo "<six digits>.bmp" of the photo folder; none when it is missing or unreadable.
    void show_photo(std::int64_t code)
    {
        const auto path = folders::photo_folder() / (digits(code, 6).toStdString() + ".bmp");
        QPixmap picture;
        if (picture.load(QString::fromStdString(path.string()), "BMP"))
            img_foto_->setPixmap(picture);
        else
            img_foto_->clear();
    }

    // SHOW-SALARY-TOTAL: the whole sum.
    void show_salary_total() { ds_salatot_->SetNumeric(ed_valosal_->GetNumeric() + ed_valogrt_->GetNumeric()); }

    // FILL-PAYCODE-LISTS
    void fill_paycode_lists()
    {
        for (int g : {2, 3, 0, 1}) {
            tabs_->setCurrentIndex(kGroups[g].page - 1);
            ListView& list = *lists_[g];
            {
                ListView::Fill fill(list);
                list.ListClear();
                for (int i = 1; i <= Funcion::kSlotsPerGroup; ++i) {
                    const int row = list.ListAddItem();
                    show_slot(g, row, employee_.slot_codieve(kGroups[g].group, i),
                              slot_description(employee_.slot_codieve(kGroups[g].group, i)),
                              employee_.slot_valfixo(kGroups[g].group, i), employee_.slot_perfixo(kGroups[g].group, i));
                }
            }
            Refresh(&list);
        }
        tabs_->setCurrentIndex(0);
    }

    // The description of a slot's pay code; blank for an empty slot or a code outside the table.
    QString slot_description(std::int64_t code) const
    {
        const auto entry = code == 0 ? std::nullopt : pay_code_entry(table_, code);
        return entry ? from_field(entry->description) : QString();
    }

    void show_slot(int g, int row, std::int64_t code, const QString& description, Centavos value, std::int64_t percent)
    {
        ListView& list = *lists_[g];
        list.ListItemSetText(row, kColCode, QString::fromStdString(edit("ZZ9", code)).trimmed());
        list.ListItemSetText(row, kColDesc, description);
        list.ListItemSetText(row, kColValue, QString::fromStdString(edit(kValuePicture, value)));
        list.ListItemSetText(row, kColPercent, QString::fromStdString(edit(kPercentPicture, percent)));
        list.ListItemSetText(row, kColValfixo, digits(value, 7));
        list.ListItemSetText(row, kColPerfixo, digits(percent, 5));
    }

    // ---------------------------------------------------------------- browsing

    // BROWSE-EMPLOYEES
    void browse_employees()
    {
        show_positioned_employee(ed_codifun_->GetNumeric(),
                                 button_is("Anterior") ? Relation::Less : Relation::Greater);
    }

    // SHOW-LOOKED-UP-EMPLOYEE. An employee deleted since the lookup listed it gives way to the
    // next one, as browsing would.
    void show_looked_up_employee()
    {
        Funcion probe;
        probe.set_codifun(saved_codifun_);
        std::string rec = probe.bytes();
        const FileStatus s = read_with_retry(*this, funcion_, rec);
        if (s.ok()) {
            show_read(rec);
            funcion_.unlock();
        } else if (s == "23") {
            show_positioned_employee(saved_codifun_, Relation::Greater);
        } else if (!(s == "99")) {
            ShowMessageBox(damaged_file_message("FUNCION", s), kStop);
        }
    }

    // ---------------------------------------------------------------- adding

    // START-INSERT
    void start_insert()
    {
        reservation_flag_ = ' ';
        saved_codifun_ = ed_codifun_->GetNumeric();
        clear_employee_form();
        edit_mode();
        ed_codifun_->setFocus(Qt::OtherFocusReason);
    }

    // NEW-EMPLOYEE-CODE
    void new_employee_code()
    {
        if (!button_is("Incluir") || reservation_pending_)
            return;  // the key frame serves an add only
        const std::int64_t code = ed_codifun_->GetNumeric();
        if (code == 0) {
            ShowMessageBox(message(utf8("Código inválido !!!")), kStop);
            ed_codifun_->setFocus(Qt::OtherFocusReason);
            return;
        }
        // The reserved record: start values, then what the cleared form holds. Writing it is
        // the test for a free code: the file refuses a code that is taken, also one that another
        // station took a moment ago.
        employee_ = Funcion();
        form_to_employee();
        employee_.set_codifun(code);
        employee_.set_codifun_alt(0);
        const FileStatus s = funcion_.write(employee_.bytes());
        if (s == "22" || s == "99") {
            ShowMessageBox(message(utf8("Código já existente !!!")), kStop);
            ed_codifun_->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (!s.ok()) {
            ShowMessageBox(error_text("gravação", s), kStop);
            ed_codifun_->setFocus(Qt::OtherFocusReason);
            return;
        }
        reservation_flag_ = 'S';
        reservation_pending_ = true;
        held_ = true;
        show_employee();
        dados_->setEnabled(true);
        key_->setEnabled(false);
        toolbar_->ButtonEnabled(8, true);
        sugeve_->setVisible(true);
        ed_nomefun_->setFocus(Qt::OtherFocusReason);
    }

    // Deletes the reserved record; a failure is told. True when it is gone.
    bool withdraw_reservation()
    {
        reservation_pending_ = false;
        const FileStatus s = funcion_.remove(employee_.bytes());
        if (!s.ok()) {
            ShowMessageBox(error_text("exclusão", s), kStop);
            return false;
        }
        return true;
    }

    // CANCEL-EDIT
    void cancel_edit()
    {
        if (edit_action_ == "Incluir" && reservation_flag_ == 'S' && reservation_pending_)
            withdraw_reservation();
        funcion_.unlock();
        held_ = false;
        close_line_editor_frame();
        clear_employee_form();
        browse_mode();
        show_positioned_employee(saved_codifun_, Relation::GreaterOrEqual);
        edit_action_.clear();
    }

    // ---------------------------------------------------------------- changing and saving

    // START-CHANGE: the employee read under its lock is what the edit starts from, on the form
    // too, so "Salvar" never stores older screen values over another station's change.
    void start_change()
    {
        const std::int64_t code = ed_codifun_->GetNumeric();
        if (code == 0)
            return;
        saved_codifun_ = code;
        Funcion probe;
        probe.set_codifun(code);
        std::string rec = probe.bytes();
        const FileStatus s = read_with_retry(*this, funcion_, rec);
        if (s == "99")
            return;
        if (s == "23") {
            ShowMessageBox(message(utf8("Funcionário excluído em outra estação !!!")), kExclamation);
            return;
        }
        if (!s.ok()) {
            ShowMessageBox(damaged_file_message("FUNCION", s), kStop);
            return;
        }
        show_read(rec);
        held_ = true;
        edit_mode();
        dados_->setEnabled(true);
        ed_nomefun_->setFocus(Qt::OtherFocusReason);
    }

    // SAVE-EMPLOYEE
    void save_employee()
    {
        if (!held_)
            return;  // no record reserved or held for this edit
        if (!check_employee_input())
            return;
        const Funcion before = employee_;
        form_to_employee();
        employee_.set_codifun_alt(employee_.codifun());
        const FileStatus s = funcion_.rewrite(employee_.bytes());
        if (!s.ok()) {
            // The edit goes on: the operator's values stay on the form, the record stays held.
            employee_ = before;
            ShowMessageBox(error_text("gravação", s), kStop);
            return;
        }
        funcion_.unlock();
        held_ = false;
        reservation_pending_ = false;
        browse_mode();
    }

    // FORM-TO-EMPLOYEE
    void form_to_employee()
    {
        std::string& r = employee_.bytes();
        put_low_digits(r, Funcion::kCodifun, ed_codifun_->GetNumeric());
        employee_.set_nomefun(ed_nomefun_->record_text());
        put_low_digits(r, Funcion::kNumecpf, ed_numecpf_->GetNumeric());
        employee_.set_numerrg(ed_numerrg_->record_text());
        put_low_digits(r, Funcion::kDatadmi, ed_datadmi_->GetNumeric());
        employee_.set_nocargo(ed_nocargo_->record_text());
        put_low_digits(r, Funcion::kAgencia, ed_agencia_->GetNumeric());
        put_low_digits(r, Funcion::kNrconta, ed_nrconta_->GetNumeric());
        put_low_digits(r, Funcion::kNdigito, ed_ndigito_->GetNumeric());
        put_low_digits(r, Funcion::kDatdemi, ed_datdemi_->GetNumeric());
        put_low_digits(r, Funcion::kValosal, ed_valosal_->GetNumeric());
        put_low_digits(r, Funcion::kValogrt, ed_valogrt_->GetNumeric());
        put_low_digits(r, Funcion::kValocxa, ed_valocxa_->GetNumeric());
        put_low_digits(r, Funcion::kNrgrupo, ed_nrgrupo_->GetNumeric());
        employee_.set_nomecra(ed_nomecra_->record_text());
        employee_.set_observa(ed_observa_->record_text());
        put_low_digits(r, Funcion::kDeparta, cb_departa_->ListIndex());
        put_low_digits(r, Funcion::kCodibco, cb_codibco_->ListIndex());
        put_low_digits(r, Funcion::kSituaca, cb_situaca_->ListIndex());
        put_low_digits(r, Funcion::kPeriodo, cb_periodo_->ListIndex());
    }

    // CHECK-EMPLOYEE-INPUT: the first refused entry is told, with the focus on its field.
    bool check_employee_input()
    {
        QString text;
        QWidget* focus = nullptr;
        const std::int64_t admission = ed_datadmi_->GetNumeric();
        const std::int64_t dismissal = ed_datdemi_->GetNumeric();
        const std::int64_t group = ed_nrgrupo_->GetNumeric();
        if (ed_nomefun_->record_text().empty()) {
            text = utf8("Nome inválido !!!");
            focus = ed_nomefun_;
        } else if (ed_numecpf_->GetNumeric() != 0 && !nvxlib::cpf_valid(ed_numecpf_->GetNumeric() % 100000000000LL)) {
            text = utf8("C.P.F. inválido");
            focus = ed_numecpf_;
        } else if (group > settings_.ngrupos()) {
            text = utf8("Grupo não pode ser maior que ") + QString::number(settings_.ngrupos()) + QStringLiteral(" !!!");
            focus = ed_nrgrupo_;
        } else if (group == 0) {
            text = utf8("Grupo inválido !!!");
            focus = ed_nrgrupo_;
        } else if (!nvxlib::valid_date(admission)) {
            text = utf8("Data de admissão inválida !!!");
            focus = ed_datadmi_;
        } else if (dismissal != 0 && !nvxlib::days_between(admission, dismissal)) {
            // Invalid, or before the admission.
            text = utf8("Data de demissão inválida !!!");
            focus = ed_datdemi_;
        } else if (ed_valosal_->GetNumeric() == 0 && ed_valogrt_->GetNumeric() == 0) {
            text = utf8("É necessário valor em Salário ou GRT !!!");
            focus = ed_valosal_;
        }
        if (focus == nullptr)
            return true;
        focus->setFocus(Qt::OtherFocusReason);
        ShowMessageBox(message(text), kExclamation);
        return false;
    }

    // ---------------------------------------------------------------- deleting

    // CHECK-PAYSLIPS-EXIST: is a payslip of `code` on file? A payslip held by another station is
    // waited for, with the wait frame showing. A payslip file that cannot be read is told, and
    // counts as "yes", so no employee is deleted on a check that was not made.
    bool payslips_exist(std::int64_t code)
    {
        Recibos key;
        key.set_key(code, 0, 0);
        FileStatus s = recibos_.start(key.bytes(), 0, Relation::GreaterOrEqual);
        if (s == "23")
            return false;
        std::string rec = key.bytes();
        if (s.ok())
            s = wait_for_record(bloq_, [&] { return recibos_.read_next(rec); });
        recibos_.unlock();
        if (s == "10")
            return false;
        if (!s.ok()) {
            ShowMessageBox(damaged_file_message("RECIBOS", s), kStop);
            return true;
        }
        if (Recibos(rec).rec_codifun() != code)
            return false;
        ShowMessageBox(message(utf8("Existem recibos do funcionário. Impossível excluir !!!")), kStop);
        return true;
    }

    // DELETE-EMPLOYEE: only the employee on display, read under its lock right before, with the
    // one code for the payslip check and the delete.
    void delete_employee()
    {
        const std::int64_t code = ed_codifun_->GetNumeric();
        if (payslips_exist(code))
            return;
        saved_codifun_ = code;
        if (ShowMessageBox(message(utf8("Exclui Funcionário ?")), kQuestionDefaultNo) == kNo) {
            funcion_.unlock();
            return;
        }
        Funcion target;
        target.set_codifun(code);
        std::string rec = target.bytes();
        FileStatus s = read_with_retry(*this, funcion_, rec);
        if (s == "99")
            return;
        if (s.ok())
            s = funcion_.remove(rec);
        if (!s.ok()) {
            funcion_.unlock();
            ShowMessageBox(error_text("exclusão", s), kStop);
            return;
        }
        funcion_.unlock();
        clear_employee_form();
        employee_ = Funcion();
        show_positioned_employee(0, Relation::GreaterOrEqual);
    }

    // ---------------------------------------------------------------- standing pay codes

    // A record is reserved or held for this edit: only then may its pay codes change.
    bool editing() const { return held_ && (button_is("Incluir") || button_is("Alterar")); }

    // The group (0..3 in kGroups) that Frm_QUAL's caption names; -1 for none.
    int caption_group() const
    {
        for (int g = 0; g < 4; ++g)
            if (qual_->title() == utf8(kGroups[g].caption))
                return g;
        return -1;
    }

    // LIST-POPUP-MENU
    void list_popup_menu(int g, int button, int x, int y)
    {
        if (button != 2 || !editing())
            return;
        qual_->setTitle(utf8(kGroups[g].caption));
        for (MaskedEdit* e : {ed_codieve_, ds_desceve_, ed_valfixo_, ed_perfixo_})
            e->SetText(QString());
        menu_->popup(lists_[g]->viewport()->mapToGlobal(QPoint(x, y)));
    }

    // OPEN-PAYCODE-LINE: the selected row into the editor; no row, no editor.
    void open_paycode_line()
    {
        const int g = caption_group();
        if (g < 0 || !editing())
            return;
        const int row = lists_[g]->SelectedIndex();
        if (row < 1 || row > Funcion::kSlotsPerGroup)
            return;
        tabs_->setEnabled(false);
        dados_->setEnabled(false);
        toolbar_->ButtonEnabled(8, false);
        toolbar_->ButtonEnabled(9, false);
        linha_->setVisible(true);
        linha_->raise();
        selected_slot_ = row;
        ListView& list = *lists_[g];
        ed_codieve_->SetNumeric(list.ListItemText(row, kColCode).toLongLong());
        ds_desceve_->SetText(list.ListItemText(row, kColDesc));
        ed_valfixo_->SetNumeric(list.ListItemText(row, kColValfixo).toLongLong());
        ed_perfixo_->SetNumeric(list.ListItemText(row, kColPerfixo).toLongLong());
    }

    // CANCEL-PAYCODE-LINE
    void close_paycode_line()
    {
        tabs_->setEnabled(true);
        dados_->setEnabled(true);
        toolbar_->ButtonEnabled(8, true);
        toolbar_->ButtonEnabled(9, true);
        linha_->setVisible(false);
    }

    void close_line_editor_frame()
    {
        tabs_->setEnabled(true);
        linha_->setVisible(false);
        selected_slot_ = 0;
    }

    // PAYCODE-FIELD-EXIT
    void fill_paycode_defaults()
    {
        const std::int64_t code = ed_codieve_->GetNumeric();
        if (code == 0)
            return;
        const auto entry = pay_code_entry(table_, code);
        ds_desceve_->SetText(entry ? from_field(entry->description) : QString());
        if (!entry)
            return;
        if (ed_valfixo_->GetNumeric() == 0)
            ed_valfixo_->SetNumeric(entry->value);
        if (ed_perfixo_->GetNumeric() == 0)
            ed_perfixo_->SetNumeric(entry->percent);
    }

    // PAYCODE-LOOKUP
    void paycode_lookup()
    {
        const std::int64_t code = lookup_call(Lookup::PayCodes, this);
        if (const auto entry = code == 0 ? std::nullopt : pay_code_entry(table_, code)) {
            ed_codieve_->SetNumeric(code);
            ds_desceve_->SetText(from_field(entry->description));
            ed_valfixo_->SetNumeric(entry->value);
            ed_perfixo_->SetNumeric(entry->percent);
        }
        ed_codieve_->setFocus(Qt::OtherFocusReason);
    }

    // ADD-PAYCODE
    void add_paycode()
    {
        const int g = caption_group();
        const std::int64_t code = ed_codieve_->GetNumeric();
        const LineRefusal refusal =
            g < 0 ? LineRefusal::NoRow
                  : check_line(employee_, kGroups[g].group, selected_slot_, code, ds_desceve_->text().trimmed().isEmpty());
        if (refusal != LineRefusal::None) {
            ed_codieve_->setFocus(Qt::OtherFocusReason);
            ShowMessageBox(message(QString::fromStdString(line_refusal_text(refusal))), kExclamation);
            return;
        }
        close_paycode_line();
        const Centavos value = ed_valfixo_->GetNumeric();
        const std::int64_t percent = ed_perfixo_->GetNumeric();
        show_slot(g, selected_slot_, code, ds_desceve_->text(), value, percent);
        const int group = kGroups[g].group;
        employee_.set_slot_codieve(group, selected_slot_, code);
        put_low_digits(employee_.bytes(), Funcion::slot_valfixo_field(group, selected_slot_), value);
        put_low_digits(employee_.bytes(), Funcion::slot_perfixo_field(group, selected_slot_), percent);
        selected_slot_ = 0;
    }

    // PICK-PAYCODE-TO-REMOVE
    void pick_paycode_to_remove()
    {
        const int g = caption_group();
        selected_slot_ = g < 0 ? 0 : lists_[g]->SelectedIndex();
        run("EXCEVE");
    }

    // REMOVE-PAYCODE
    void remove_paycode()
    {
        const int g = caption_group();
        const int slot = selected_slot_;
        selected_slot_ = 0;
        if (g < 0 || slot < 1 || slot > lists_[g]->ListCount() || !editing())
            return;
        if (ShowMessageBox(message(QStringLiteral("Deseja realmente excluir evento ?")), kQuestionDefaultNo) == kNo)
            return;
        lists_[g]->ListRemoveItem(slot);
        remove_slot(employee_, kGroups[g].group, slot);
    }

    // SUGGEST-PAYCODES
    void suggest_paycodes()
    {
        if (!editing() || !reservation_pending_)
            return;  // templates serve a new employee only
        apply_template(employee_, operation().front() - '0');
        fill_paycode_lists();
    }

    KeyedFile paramet_;
    KeyedFile eventos_;
    KeyedFile funcion_;
    KeyedFile recibos_;
    ParametRec settings_;
    EventosRec table_;
    Funcion employee_;                // the FUNCION record area
    std::int64_t saved_codifun_ = 0;  // SAVED-CODIFUN
    std::string edit_action_;         // EDIT-ACTION
    char reservation_flag_ = ' ';     // RESERVATION-FLAG
    bool reservation_pending_ = false;  // a reserved record not yet saved or withdrawn
    bool held_ = false;               // a record is reserved or locked for this edit
    int selected_slot_ = 0;           // SELECTED-SLOT

    ToolBar* toolbar_ = nullptr;
    Frame* key_ = nullptr;
    MaskedEdit* ed_codifun_ = nullptr;
    QPushButton* bt_key_ = nullptr;
    Frame* dados_ = nullptr;
    MaskedEdit* ed_nomefun_ = nullptr;
    MaskedEdit* ed_nomecra_ = nullptr;
    MaskedEdit* ed_nrgrupo_ = nullptr;
    MaskedEdit* ed_numecpf_ = nullptr;
    MaskedEdit* ed_numerrg_ = nullptr;
    MaskedEdit* ed_nocargo_ = nullptr;
    MaskedEdit* ed_datadmi_ = nullptr;
    MaskedEdit* ed_datdemi_ = nullptr;
    ComboBox* cb_departa_ = nullptr;
    ComboBox* cb_situaca_ = nullptr;
    ComboBox* cb_periodo_ = nullptr;
    ComboBox* cb_codibco_ = nullptr;
    MaskedEdit* ed_agencia_ = nullptr;
    MaskedEdit* ed_nrconta_ = nullptr;
    MaskedEdit* ed_ndigito_ = nullptr;
    MaskedEdit* ed_valosal_ = nullptr;
    MaskedEdit* ed_valogrt_ = nullptr;
    MaskedEdit* ed_valocxa_ = nullptr;
    MaskedEdit* ds_salatot_ = nullptr;
    MaskedEdit* ed_observa_ = nullptr;
    QLabel* img_foto_ = nullptr;
    Frame* lower_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    Frame* sugeve_ = nullptr;
    QPushButton* cm_command_[3] = {};
    std::array<ListView*, 4> lists_{};
    QMenu* menu_ = nullptr;
    QAction* menu_alterar_ = nullptr;
    QAction* menu_excluir_ = nullptr;
    Frame* linha_ = nullptr;
    Frame* qual_ = nullptr;
    MaskedEdit* ed_codieve_ = nullptr;
    QPushButton* bt_pesqram_ = nullptr;
    MaskedEdit* ds_desceve_ = nullptr;
    MaskedEdit* ed_valfixo_ = nullptr;
    MaskedEdit* ed_perfixo_ = nullptr;
    QPushButton* bt_confirma_ = nullptr;
    QPushButton* bt_excitem_ = nullptr;
    Frame* bloq_ = nullptr;
};

}  // namespace

QDialog* create_employee_form(QWidget* parent) { return new EmployeeForm(parent); }

}  // namespace zelta::employees
