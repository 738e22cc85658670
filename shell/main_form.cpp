/*
 * Runs the main window from start-up to exit: it checks the data files, asks for the password,
 * opens the module forms and writes the update script on closing. A timer started by opened() runs
 * the step PARAM, which goes on to ABRAR inside the same procedure() call. ABRAR then shows either
 * the login or the list of damaged files. A right password sets logged_flag_ to 'S', without which
 * CHAMADA opens no module. The steps hand data on through members: paramet_rec_ from ABRAR to the
 * password check, damaged_ from the file checks to ABRAR, and module_code_ from the menu to
 * CHAMADA.
 */
#include "main_form.h"

#include "zelta/pay_code_defaults.h"
#include "update_script.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/llink.h"
#include "zelta/shared_records.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/message_box.h"
#include "zelta/ui/module_loader.h"
#include "zelta/ui/password.h"
#include "zelta/ui/process.h"
#include "zelta/ui/text.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <array>
#include <cstdlib>

namespace zelta::shell {

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// An entry whose pointers are all null is either a separator or an unused slot of its menu;
// build_menu() tells the two apart by looking at the entry after it.
struct MenuEntry {
    // The code is had by skipping the first character, so "P010100" gives "010100". A name without
    // that one-letter prefix would break the lookup in module_form().
    const char* name;     // control name, "P" + code
    const char* caption;  // UTF-8
    const char* form;     // module (form and library name), null for none
};

// The module items of the four top menus, in display order; a null name is a separator line.
struct TopMenu {
    const char* name;
    const char* caption;
    // Slots beyond the listed items are filled with nulls by the initialization. An eleventh item
    // needs a larger array.
    std::array<MenuEntry, 10> items;
};

// The table has static storage, so the menu actions can keep pointers into its strings for as long
// as the program runs. Its order must match kBarSeparators, which is read with the same index.
const std::array<TopMenu, 4> kMenus{{
    {"CADB",
     "&Cadastros",
     {{{"P010100", "Parâmetros", "010100-Settings"},
       {"P010200", "Eventos", "010200-PayCodes"},
       {"P010300", "Tabelas", "010300-RateSheets"},
       {"P010400", "Funcionários", "010400-EmployeeFile"},
       {nullptr, nullptr, nullptr},
       {"P010500", "Eventos / Funcionários", "010500-EmpPayCodes"},
       {"P010600", "Eventos Automáticos", "010600-AutoPayCodes"},
       {"P010700", "Reajuste Salarial", "010700-SalaryRaise"},
       {"P010800", "Efetiva Funcionário", "010800-HireConfirm"},
       {"P010900", "Crachás", "010900-Badges"}}}},
    {"RECB",
     "&Recibos",
     {{{"P020100", "Lançamento de Recibos", "020100-PayslipEntry"},
       {"P020200", "Emissão de Recibos", "020200-PayslipPrint"},
       {"P020300", "Eliminação de Recibos", "020300-PayslipPurge"}}}},
    {"RELB",
     "R&elatórios",
     {{{"P030100", "Totais por Banco", "030100-BankTotals"},
       {"P030200", "Relatório Geral", "030200-GeneralReport"},
       {"P030300", "Relatório por Evento", "030300-PayCodeReport"},
       {"P030400", "Análise Gerencial", "030400-ManagementView"}}}},
    {"DIVB",
     "&Diversos",
     {{{"P040100", "Específicos", nullptr}, {"P040300", "Atualização de Programas", "040300-ProgramUpdate"}}}},
}};

// The separators of the menu bar, after each top menu.
constexpr std::array<const char*, 4> kBarSeparators{"Menu2", "Menu1", "Menu3", "Menu4"};

// Paints the whole picture anew for the given size; place_frames() calls it at each resize, so the
// texts keep their distance from the edges.
QPixmap background(const QSize& size)
{
    // A canvas not yet laid out can have no width or height, and a painter cannot work on an empty
    // pixmap, hence the minimum of 1 by 1.
    QPixmap pm(size.expandedTo(QSize(1, 1)));
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, pm.height());
    g.setColorAt(0, QColor(24, 52, 96));
    g.setColorAt(1, QColor(8, 20, 44));
    p.fillRect(pm.rect(), g);
    p.setPen(QColor(235, 240, 250));
    QFont title = p.font();
    title.setPointSize(48);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(0, pm.height() / 8, pm.width(), 90), Qt::AlignHCenter | Qt::AlignVCenter, u("ZELTA"));
    QFont sub = p.font();
    sub.setPointSize(16);
    sub.setBold(false);
    p.setFont(sub);
    p.drawText(QRect(0, pm.height() / 8 + 90, pm.width(), 40), Qt::AlignHCenter | Qt::AlignVCenter,
               u("Gerenciador de Apontamentos"));
    QFont small = p.font();
    small.setPointSize(10);
    p.setFont(small);
    p.setPen(QColor(170, 190, 220));
    // The two corner texts use the same rectangles as link_ and link1_ in place_frames(). Those
    // labels carry no text and only catch the pointer, so a text moved here must be moved there
    // too.
    p.drawText(QRect(16, pm.height() - 36, 260, 24), Qt::AlignLeft | Qt::AlignVCenter, u("Norvex Tecnologias"));
    p.drawText(QRect(pm.width() - 276, pm.height() - 36, 260, 24), Qt::AlignRight | Qt::AlignVCenter,
               u("Visite nossa página"));
    return pm;
}

}  // namespace

// Looks the code up in the menu table: "010100" gives "010100-Settings". The null tests come
// before e.name + 1, since separators have no name to step into. The result is empty for an
// unknown code and for an item without a module, such as "040100".
std::string MainForm::module_form(const std::string& code)
{
    for (const TopMenu& m : kMenus)
        for (const MenuEntry& e : m.items)
            if (e.name != nullptr && e.form != nullptr && code == e.name + 1)
                return e.form;
    return {};
}

MainForm::MainForm(QWidget* parent) : ui::Form(parent)
{
    setObjectName("000000-ZELTA");
    setWindowTitle(u("Zelta - Gerenciador de Apontamentos"));
    setWindowFlags(Qt::Window);
    resize(800, 560);
    // The controls come first because build_menu() hangs the menu bar on the layout made here.
    build_controls();
    build_menu();
}

void MainForm::build_controls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The canvas has no layout of its own: its children overlap, and place_frames() sets their
    // positions by hand.
    canvas_ = new QWidget(this);
    layout->addWidget(canvas_, 1);

    fundo_ = new QLabel(canvas_);
    fundo_->setObjectName("Cm_Fundo");
    // Without tracking, move events arrive only while a button is held, and the pointer shape
    // could not follow a plain hover.
    fundo_->setMouseTracking(true);
    fundo_->installEventFilter(this);

    link_ = new QLabel(canvas_);
    link_->setObjectName("Bt_Link");
    link1_ = new QLabel(canvas_);
    link1_->setObjectName("Bt_Link1");
    suporte_ = new QLabel(u("SUPORTE ON-LINE"), canvas_);
    suporte_->setObjectName("Cm_Suporte");
    suporte_->setToolTip(u("Suporte On-line, Aguade carregar o programa, demora alguns segundos."));
    suporte_->setStyleSheet("color: #f0c040; font-weight: bold;");
    for (QLabel* l : {link_, link1_, suporte_}) {
        l->setMouseTracking(true);
        l->installEventFilter(this);
    }

    // Never shown: it keeps the date on which the form was built, and abrar() takes the system
    // date from it.
    dtsis_ = new QDateEdit(QDate::currentDate(), canvas_);
    dtsis_->setObjectName("Ed_DTSIS");
    dtsis_->setDisplayFormat("dd/MM/yyyy");
    dtsis_->hide();

    inicio_ = new QTimer(this);
    inicio_->setObjectName("Cm_Inicio");
    // Only the interval is set here. The timer starts in opened(), so the start-up's message boxes
    // come after the window has opened.
    inicio_->setInterval(800);

    // The login frame.
    usuario_ = new ui::Frame(u(" Senha"), canvas_);
    usuario_->setObjectName("Frm_Usuario");
    senhusu_ = new ui::MaskedEdit(u("X(10)"), usuario_);
    senhusu_->setObjectName("Ed_SENHUSU");
    senhusu_->setEchoMode(QLineEdit::Password);
    senhusu_->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");  // each typed character shows as "*"
    logar_ = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), u("Entrar"), usuario_);
    logar_->setObjectName("Bt_Logar");
    sair_ = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), u("Sair"), usuario_);
    sair_->setObjectName("Bt_Sair");
    {
        auto* l = new QHBoxLayout(usuario_);
        l->addWidget(senhusu_);
        l->addWidget(logar_);
        l->addWidget(sair_);
    }
    // Hidden until abrar() has found the data files in order.
    usuario_->hide();

    // The exit reminder.
    frm_sair_ = new ui::Frame(canvas_);
    frm_sair_->setObjectName("Frm_Sair");
    auto* chave2 = new ui::Frame(u("A T E N Ç Ã O : Cópia de Segurança"), frm_sair_);
    chave2->setObjectName("Frm_Chave2");
    auto* image2 = new QLabel(chave2);
    image2->setObjectName("CmImage2");
    image2->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* s69 = new QLabel(u("A cópia de segurança do sistema é de extrema importância."), chave2);
    s69->setObjectName("CmStatic69");
    auto* s70 = new QLabel(u("É de responsabilidade da Empresa Licenciada definir o período e a forma."), chave2);
    s70->setObjectName("CmStatic70");
    auto* s71 = new QLabel(u("Nenhum usário poderá estar utilizando o sistema no momento da cópia. "), chave2);
    s71->setObjectName("CmStatic71");
    {
        auto* g = new QGridLayout(chave2);
        g->addWidget(image2, 0, 0, 3, 1, Qt::AlignTop);
        g->addWidget(s69, 0, 1);
        g->addWidget(s70, 1, 1);
        g->addWidget(s71, 2, 1);
    }
    atualiza2_ = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), u("Estou Ciente"), frm_sair_);
    atualiza2_->setObjectName("Bt_Atualiza2");
    {
        auto* l = new QHBoxLayout(frm_sair_);
        l->addWidget(chave2, 1);
        l->addWidget(atualiza2_);
    }
    // The "Sair" menu item brings this frame up, and its button is what then closes the form.
    frm_sair_->hide();

    // The damaged-files list.
    erro_ = new ui::Frame(canvas_);
    erro_->setObjectName("Frm_ERRO");
    auto* cmframe1 = new ui::Frame(u("Arquivos Danificados"), erro_);
    cmframe1->setObjectName("CmFrame1");
    sair3_ = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), u("Sair"), cmframe1);
    sair3_->setObjectName("Bt_Sair3");
    {
        auto* l = new QHBoxLayout(cmframe1);
        l->addStretch(1);
        l->addWidget(sair3_);
    }
    consulta_ = new ui::ListView(erro_);
    consulta_->setObjectName("Lv_Consulta");
    consulta_->set_columns({{u("Arquivo"), 100}, {u("Erro"), 80}});
    consulta_->set_styles(true, true, false);
    consulta_->setMinimumSize(200, 140);
    {
        auto* l = new QVBoxLayout(erro_);
        l->addWidget(cmframe1);
        l->addWidget(consulta_);
    }
    // abrar() shows this frame in place of the login when damaged_ is set.
    erro_->hide();

    setTabOrder(senhusu_, logar_);
    setTabOrder(logar_, sair_);

    // The dispatch: one small procedure per handled control and event.
    on(inicio_, &QTimer::timeout, [this] { start_up_tick(); });
    on(logar_, &QPushButton::clicked, [this] { run("SENHA"); });
    buttons_take_enter({logar_, sair_});
    on(sair_, &QPushButton::clicked, [this] { CloseForm(); });
    // Coming back to the field starts it empty, so the operator cannot add to a half-typed
    // password that is hidden behind asterisks.
    on_got_focus(senhusu_, [this] { senhusu_->SetText(QString()); });
    on_lost_focus(senhusu_, [this] { run("LERUSUARIO"); });
    on(atualiza2_, &QPushButton::clicked, [this] { CloseForm(); });
    on(sair3_, &QPushButton::clicked, [this] { CloseForm(); });
}

// Turns kMenus into the menu bar. Each action passes its module code to menu_item(); the last
// entry, "Sair", only shows the exit reminder.
void MainForm::build_menu()
{
    menu_ = new QMenuBar(this);
    menu_->setObjectName("MENU");
    // Keeps the bar inside the window on desktops that would otherwise move it to a global menu.
    menu_->setNativeMenuBar(false);
    layout()->setMenuBar(menu_);
    for (std::size_t i = 0; i < kMenus.size(); ++i) {
        const TopMenu& top = kMenus[i];
        QMenu* m = menu_->addMenu(u(top.caption));
        m->setObjectName(top.name);
        // MenuSelect: using the menu bar hides the exit reminder.
        on(m, &QMenu::aboutToShow, [this] {
            frm_sair_->setVisible(false);
            ui::Refresh(this);
        });
        for (const MenuEntry& e : top.items) {
            if (e.caption == nullptr) {
                // The fifth entry of CADB is null and has "P010500" after it, so it becomes a
                // line. The empty tail of RECB has nothing after it and adds none. The test
                // against back() must come before &e + 1 is read, or the last slot would look past
                // the array.
                if (e.name == nullptr && &e != &top.items.back() && (&e + 1)->caption != nullptr)
                    m->addSeparator();
                continue;
            }
            QAction* a = m->addAction(u(e.caption));
            a->setObjectName(e.name);
            // Points into the static table, so the copy held by the action stays valid after this
            // loop.
            const char* code = e.name + 1;
            on(a, &QAction::triggered, [this, code] { menu_item(code); });
        }
        // Relies on kBarSeparators having a name for each top menu at the same index.
        menu_->addSeparator()->setObjectName(kBarSeparators[i]);
    }
    QAction* sai = menu_->addAction(u("&Sair"));
    sai->setObjectName("Menu_Sai");
    on(sai, &QAction::triggered, [this] {
        // The menu item does not close the form itself: the backup reminder has to be acknowledged
        // first, and opening any top menu takes it away again.
        frm_sair_->setVisible(true);
        frm_sair_->raise();
    });
}

// Fits the picture, the link areas and the three frames to the canvas. Hidden frames are placed as
// well, so showing one later needs no further layout.
void MainForm::place_frames()
{
    const QRect r = canvas_->rect();
    fundo_->setGeometry(r);
    fundo_->setPixmap(background(r.size()));
    link_->setGeometry(16, r.height() - 36, 260, 24);
    link1_->setGeometry(r.width() - 276, r.height() - 36, 260, 24);
    suporte_->adjustSize();
    suporte_->move((r.width() - suporte_->width()) / 2, r.height() - 34);
    for (QWidget* f : {static_cast<QWidget*>(usuario_), static_cast<QWidget*>(frm_sair_), static_cast<QWidget*>(erro_)}) {
        f->setAutoFillBackground(true);  // the frames lie over the background picture
        f->adjustSize();
        // A frame larger than the canvas is cut to it, which keeps the free space below from going
        // negative.
        const QSize s = f->sizeHint().boundedTo(r.size());
        // The frame sits below the middle: with a canvas 500 high and a frame of 100, its top is
        // at 400 * 3 / 5 = 240. The multiplication must come first, as 3 / 5 alone is 0 in
        // integers.
        f->setGeometry((r.width() - s.width()) / 2, (r.height() - s.height()) * 3 / 5, s.width(), s.height());
    }
}

void MainForm::resizeEvent(QResizeEvent* event)
{
    ui::Form::resizeEvent(event);
    place_frames();
}

void MainForm::opened()
{
    // Placed once more here, so the frames are in position before the timer can show one of them.
    place_frames();
    inicio_->start();  // Cm_Inicio runs from the opening of the form
}

// Serves the four labels on which build_controls() installed it. Both branches ask
// accepts_events(), so hovering and clicking do nothing while the form takes no events.
bool MainForm::eventFilter(QObject* watched, QEvent* event)
{
    const bool is_link = watched == link_ || watched == link1_ || watched == suporte_;
    if (event->type() == QEvent::MouseMove && accepts_events()) {
        // The pointer belongs to the whole form: the hand over a link, the arrow again only
        // over the background.
        if (is_link)
            setCursor(Qt::PointingHandCursor);
        else if (watched == fundo_)
            unsetCursor();
    } else if (event->type() == QEvent::MouseButtonRelease && is_link && accepts_events() &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == suporte_)
            support_click();
        else
            link_click();
        // The click is used up here; moves are passed on to the base class even after they have
        // set the pointer.
        return true;
    }
    return ui::Form::eventFilter(watched, event);
}

// ------------------------------------------------------------------ event procedures

void MainForm::start_up_tick()
{
    inicio_->stop();  // first: the timer never fires again, however long the start-up waits
    set_focus_flag('E');
    run("PARAM");
}

void MainForm::menu_item(const char* code)
{
    // A choice made while a step is running is dropped. Otherwise it would change module_code_
    // under that step.
    if (step_running())
        return;
    // Must be set before the step runs, because chamada() takes the module from this member.
    module_code_ = code;
    run("CHAMADA");
}

void MainForm::link_click()
{
    // The maker's web page is a setting of the installation; the browser gets it as its one
    // argument, never through a shell.
    const char* address = std::getenv("ZELTA_WEB_ADDRESS");
    // An installation without the setting simply has a link that does nothing.
    if (address == nullptr)
        return;
    const QUrl url(QString::fromUtf8(address), QUrl::TolerantMode);
    // Tolerant parsing accepts a loosely typed address, so the scheme is tested afterwards: a file
    // path or a bare host name has neither http nor https and is ignored.
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https"))
        return;
    ui::StartProgram(u("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

void MainForm::support_click()
{
    // An unset and an empty variable both mean the program "Suporte" in the program folder.
    const char* configured = std::getenv("ZELTA_SUPPORT_PROGRAM");
    const std::filesystem::path program = (configured != nullptr && *configured != '\0')
                                              ? std::filesystem::path(configured)
                                              : folders::program_folder() / "Suporte";
    // A relative path would depend on the directory from which the station was started, so it is
    // ignored.
    if (!program.is_absolute())
        return;
    ui::StartProgram(QString::fromStdString(program.string()));
}

// ------------------------------------------------------------------ 000000-PROC-ZELTA

void MainForm::procedure()
{
    // The shell never blanks its operation word.
    if (operation_is("PARAM"))
        param();
    // A separate if, not an else: param() leaves the operation at ABRAR, and this test picks it up
    // in the same call. Joined with else, start-up would end after the settings check.
    if (operation_is("ABRAR")) {
        abrar();
        return;
    }
    if (operation_is("SENHA"))
        senha();
    else if (operation_is("CHAMADA"))
        chamada();
}

void MainForm::stop(const QString& message)
{
    ShowMessageBox(message, ui::kStop);
    CloseForm();
}

void MainForm::param()
{
    // This step only makes sure that the settings file exists. The open for input is a probe,
    // closed at once; abrar() opens the file again for the real work.
    KeyedFile paramet(folders::data_file(ParametRec::file_name()), ParametRec::file_layout());
    FileStatus st = paramet.open(OpenMode::Input);
    if (st.ok()) {
        paramet.close();
        set_operation("ABRAR");
        return;
    }
    // Status 35 means that the file is not there, the one case in which it may be created. Any
    // other failure must not reach the open for output below, which would replace existing
    // settings.
    if (!(st == "35")) {
        // A server that cannot be used is said now, before any file is listed as damaged.
        if (const QString server = ui::server_failure_message("PARAMET", st); !server.isEmpty())
            stop(server.trimmed());
        set_operation("ABRAR");  // ABRAR's own open reports the damaged file
        return;
    }
    if (ShowMessageBox(u("Arquivo PARAMET.NVX inexistente. Deseja criar o arquivo ?"), ui::kQuestion) != ui::kYes)
        CloseForm();
    // The operator asked for the file: its folder is made too when it is not there yet.
    folders::make_folder(folders::data_folder());
    // Opening for output creates the file, which then receives one record with the default
    // settings, the record abrar() will look for.
    st = paramet.open(OpenMode::Output);
    if (st.ok()) {
        const ParametRec created;
        st = paramet.write(created.bytes());
        const FileStatus closed = paramet.close();
        // The close counts only when the write went well, so the first failure is the one
        // reported.
        if (st.ok())
            st = closed;
    }
    if (!st.ok())
        stop(ui::write_error_message("PARAMET", st).trimmed());
    set_operation("ABRAR");
}

void MainForm::abrar()
{
    // Comes first because it decides damaged_, which chooses at the end between login and list.
    open_data_files();

    std::string ignored;
    // Failing to make this folder does not hold up the start; write_update_batch() tries again and
    // keeps the error text.
    folders::ensure_work_folder(&ignored);
    folders::make_folder(folders::staging_folder());
    folders::make_folder(folders::photo_folder());

    KeyedFile paramet(folders::data_file(ParametRec::file_name()), ParametRec::file_layout());
    // Opened for reading and writing, since the record read here is written back with today's
    // date.
    FileStatus st = paramet.open(OpenMode::InputOutput);
    if (st == "35")
        stop(ui::missing_file_message("PARAMET").trimmed());
    if (st == "99")
        stop(ui::settings_held_message().trimmed());  // busy behind another station, not damaged
    // CHECK-FILE-STATUS (a full disk and the server's failures have words of their own)
    if (!st.ok())
        stop(ui::damaged_file_message("PARAMET", st).trimmed());
    std::string record = ParametRec().bytes();  // key "1"
    // The lock is taken with the read, so that no other station changes the settings between here
    // and the rewrite below.
    st = paramet.read(record, 0, Lock::Yes);
    if (st == "99") {
        // Closed before the message box, which may wait for a long time while the file would stay
        // open.
        paramet.close();
        stop(ui::settings_held_message().trimmed());
    }
    if (!st.ok()) {
        // No settings record to log in against: the file is damaged.
        paramet.close();
        stop(ui::damaged_file_message("PARAMET", st).trimmed());
    }
    // This copy stays in memory after the file is closed; senha() compares the password with it.
    paramet_rec_ = ParametRec(std::move(record));

    WVd vd = WVd::instance();
    vd.set_version(kVdVersion);
    vd.set_date(kVdDate);

    const QDate d = dtsis_->date();
    // Packs the date as DDMMYYYY in one number: 22 June 2010 is 22000000 + 60000 + 2010 =
    // 22062010.
    const std::int64_t date_a = std::int64_t(d.day()) * 1000000 + d.month() * 10000 + d.year();
    LLink::instance().set_date_a(date_a);

    // STAMP-SYSTEM-DATE
    paramet_rec_.set_dtsis(date_a);
    st = paramet.rewrite(paramet_rec_.bytes());
    const FileStatus closed = paramet.close();
    if (st.ok())
        st = closed;
    // A date that could not be stamped is told but does not prevent the login, since the settings
    // themselves were read.
    if (!st.ok())
        ShowMessageBox(ui::write_error_message("PARAMET", st).trimmed(), ui::kStop);

    if (damaged_) {
        // Missing or damaged data files: the list instead of the login; its "Sair" ends.
        erro_->setVisible(true);
        erro_->raise();
        activateWindow();
        sair3_->setFocus();
    } else {
        usuario_->setVisible(true);
        usuario_->raise();
        activateWindow();  // the start-up's boxes may have left no window active
        senhusu_->setFocus();
    }
    // Nobody is logged in after start-up, whichever frame is shown; only senha() turns this to
    // 'S'.
    logged_flag_ = 'N';
}

// OPEN-DATA-FILES
void MainForm::open_data_files()
{
    // Cleared before the checks because they can only set it: one bad file is enough to withhold
    // the login.
    damaged_ = false;
    consulta_->ListClear();
    open_eventos();
    open_empty_file("FUNCION.NVX", Funcion::file_layout());
    open_empty_file("RECIBOS.NVX", Recibos::file_layout());
}

// Sorts the status of a probing open into three outcomes. Present means nothing to create, Create
// means that the caller must now make the file, and Listed means that it has already been entered
// in the damaged list.
MainForm::Offer MainForm::check_file_or_offer_create(const char* label, const std::string& status)
{
    if (status == "00")
        return Offer::Present;
    if (status == "35" &&
        ShowMessageBox(u("Arquivo ") + u(label) + u(" inexistente. Deseja criar o arquivo ?"), ui::kQuestionDefaultNo) ==
            ui::kYes)
        return Offer::Create;
    // A missing file that the operator declines to create also lands here, listed with status 35,
    // so the login is withheld for it too.
    list_damaged(label, status);
    return Offer::Listed;
}

void MainForm::list_damaged(const char* label, const std::string& status)
{
    // Not a damaged file: the server failed, and no file of it can be used.
    if (const QString server = ui::server_failure_message(label, FileStatus(status.c_str())); !server.isEmpty())
        stop(server.trimmed());
    const int row = consulta_->ListAddItem(u(label));
    // abrar() reads this flag, not the list, when it chooses what to show.
    damaged_ = true;
    consulta_->ListItemSetText(row, 2, QString::fromStdString(status));
    ui::Refresh(consulta_);
}

// Works in three stages: a probe, the creation when it was asked for, and the reset of the fixed
// pay codes. The table is one record, read and written whole.
void MainForm::open_eventos()
{
    const char* label = "EVENTOS.NVX";
    KeyedFile eventos(folders::data_file(EventosRec::file_name()), EventosRec::file_layout());
    FileStatus st = eventos.open(OpenMode::Input);
    // The probe must be closed before the same object is opened again in another mode.
    if (eventos.is_open())
        eventos.close();
    const Offer offer = check_file_or_offer_create(label, st.str());
    if (offer == Offer::Listed)
        return;  // missing or damaged: never reset
    if (offer == Offer::Create) {
        st = eventos.open(OpenMode::Output);
        if (st.ok()) {
            // The new file gets its record at once, because the reset below reads that record and
            // would otherwise list the file as damaged.
            st = eventos.write(create_pay_codes().bytes());
            const FileStatus closed = eventos.close();
            if (st.ok())
                st = closed;
        }
        if (!st.ok()) {
            list_damaged(label, st.str());
            return;
        }
    }
    // RESET-FIXED-PAY-CODES, at every start-up, also right after the creation.
    st = eventos.open(OpenMode::InputOutput);
    if (st == "99")
        return;  // busy behind another station's scope, not damaged: the next start-up resets it
    if (!st.ok()) {
        list_damaged(label, st.str());
        return;
    }
    // A default record supplies the key for the read, which then replaces it with the stored
    // contents.
    std::string record = EventosRec().bytes();  // key "1"
    st = eventos.read(record, 0, Lock::Yes);
    if (st == "99") {
        eventos.close();  // another station holds the table: the next start-up resets it
        return;
    }
    if (!st.ok()) {
        eventos.close();
        list_damaged(label, st.str());
        return;
    }
    EventosRec rec(std::move(record));
    // Works on the record just read under lock, so pay codes changed by another station before the
    // lock are kept as they were stored.
    reset_fixed_pay_codes(rec);
    st = eventos.rewrite(rec.bytes());
    const FileStatus closed = eventos.close();
    if (st.ok())
        st = closed;
    if (!st.ok())
        list_damaged(label, st.str());
}

// For files that may start without any record. The label serves as the file name as well as the
// text shown to the operator.
void MainForm::open_empty_file(const char* label, const FileLayout& layout)
{
    KeyedFile file(folders::data_file(label), layout);
    FileStatus st = file.open(OpenMode::Input);
    if (file.is_open())
        file.close();
    // Present needs no work and Listed has been reported, so only an accepted offer goes on to the
    // open for output, which would empty an existing file.
    if (check_file_or_offer_create(label, st.str()) != Offer::Create)
        return;
    // Opening for output and closing again is enough to leave a valid file with no records.
    st = file.open(OpenMode::Output);
    if (st.ok())
        st = file.close();
    if (!st.ok())
        list_damaged(label, st.str());
}

// SENHA
void MainForm::senha()
{
    std::string typed;
    // Text that cannot be turned into the record's form counts as a wrong password, with no
    // comparison made.
    const bool readable = ui::try_to_record(senhusu_->GetEditText(), typed);
    // The field never keeps the password after the comparison.
    senhusu_->SetText(QString());
    const ui::PasswordCheck check = readable ? ui::check_password(paramet_rec_, typed) : ui::PasswordCheck::Wrong;
    if (check == ui::PasswordCheck::Wrong) {
        // The typed copy is wiped on this path and on the successful one, so a new return added
        // between them must wipe it as well.
        ui::wipe(typed);
        ShowMessageBox(u("Senha inválida !!!"), ui::kInformation);
        senhusu_->SetText(QString());
        return;
    }
    usuario_->setVisible(false);
    logged_flag_ = 'S';
    // Must run before the wipe below, since it needs the typed password to build the hash.
    if (check == ui::PasswordCheck::RightInClear)
        move_password_into_hash(typed);
    ui::wipe(typed);
    notify_pending_update();
}

// A record that still holds the password in the clear: the password moves into the hash.
void MainForm::move_password_into_hash(std::string_view typed)
{
    // The record is read again under lock instead of writing back paramet_rec_, which dates from
    // start-up and could undo settings saved since then by another station.
    KeyedFile paramet(folders::data_file(ParametRec::file_name()), ParametRec::file_layout());
    FileStatus st = paramet.open(OpenMode::InputOutput);
    if (st.ok()) {
        std::string record = ParametRec().bytes();
        st = paramet.read(record, 0, Lock::Yes);
        if (st.ok()) {
            ParametRec fresh(std::move(record));
            // Changed meanwhile by another station: leave it to that change.
            if (ui::check_password(fresh, typed) != ui::PasswordCheck::RightInClear) {
                paramet.close();
                return;
            }
            // If no hash could be set, the file is left untouched and the clear password goes on
            // working.
            if (!ui::set_password(fresh, typed)) {
                paramet.close();
                return;
            }
            st = paramet.rewrite(fresh.bytes());
            if (st.ok()) {
                // Only after the rewrite has succeeded does the copy in memory take over the two
                // changed fields. It then matches the file, and a later login is checked against
                // the hash.
                paramet_rec_.set_filler(fresh.filler());
                paramet_rec_.set_senhpar(fresh.senhpar());
            }
        }
        const FileStatus closed = paramet.close();
        if (st.ok())
            st = closed;
    }
    // The operator is already logged in at this point: the message reports the failed write and
    // does not take the login back.
    if (!st.ok())
        ShowMessageBox(ui::write_error_message("PARAMET", st).trimmed(), ui::kStop);
}

void MainForm::notify_pending_update()
{
    if (!update_pending())
        return;
    ShowMessageBox(u("Existem atualizações pendentes.") + u("\n\r") + u("Execute o programa ") + u(kUpdateScriptName) +
                       u(" que está na pasta ") + QString::fromStdString(folders::work_folder().string()) + u(" !!!"),
                   ui::kInformation);
}

// CHAMADA
void MainForm::chamada()
{
    // The menus can be used before the login, so the check is made here, once for all modules.
    if (logged_flag_ != 'S') {
        ShowMessageBox(u("Sistema não logado !!!"), ui::kInformation);
        senhusu_->SetText(QString());
        senhusu_->setFocus();
        return;
    }
    const std::string form = module_form(module_code_);
    if (form.empty())
        return;  // Específicos: nothing answers to it
    ui::OpenModuleForm(form, form + ".DLL", this);
}

// ------------------------------------------------------------------ closing

void MainForm::closed() { write_update_batch(); }

// WRITE-UPDATE-BATCH
void MainForm::write_update_batch()
{
    const UpdatePlaces places = current_update_places();
    const std::string text = update_script_text(places);
    std::string error;
    // The script is written at each closing, pending update or not. The second step runs only if
    // the folder is there, so error holds the text of whichever step failed.
    const bool written = folders::ensure_work_folder(&error) && write_whole(places.script, text, &error);
    if (written) {
        const std::filesystem::path desktop = desktop_folder();
        std::string ignored;
        // The desktop copy is an extra: its failure is not reported, and the update below runs the
        // script from the work folder.
        if (!desktop.empty())
            write_whole(desktop / kUpdateScriptName, text, &ignored);
    }
    if (!update_pending())
        return;
    // The box offers No as its default, so pressing Enter without reading does not start an
    // update.
    if (ShowMessageBox(u("Existem atualizações pendentes. Continua processo de atualização ?"),
                       ui::kQuestionDefaultNo) == ui::kNo)
        return;
    // A failed write is mentioned only now, when the operator has asked for the update that needs
    // the script. The return keeps an old or partial script from being run.
    if (!written) {
        ShowMessageBox(u("Erro gravação ") + QString::fromStdString(places.script.string()) + u(" ! Erro: ") +
                           QString::fromStdString(error),
                       ui::kStop);
        return;
    }
    // Run directly by the shell interpreter; it waits for this program to end.
    ui::StartProgram(u("/bin/sh"), {QString::fromStdString(places.script.string())});
}

}  // namespace zelta::shell
