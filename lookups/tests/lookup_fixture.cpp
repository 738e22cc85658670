#include "lookup_fixture.h"

#include "zelta/folders.h"
#include "zelta/ui/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace zelta;

namespace lookups::testing {

// ---------------------------------------------------------------- data

DataRoot::DataRoot()
    : old_root_(qgetenv("ZELTA_ROOT")), old_home_(qgetenv("HOME")),
      had_root_(qEnvironmentVariableIsSet("ZELTA_ROOT")), had_home_(qEnvironmentVariableIsSet("HOME"))
{
    qputenv("ZELTA_ROOT", dir_.path().toLocal8Bit());
    qputenv("HOME", dir_.path().toLocal8Bit());
    folders::make_folder(folders::data_folder());
}

DataRoot::~DataRoot()
{
    if (had_root_)
        qputenv("ZELTA_ROOT", old_root_);
    else
        qunsetenv("ZELTA_ROOT");
    if (had_home_)
        qputenv("HOME", old_home_);
    else
        qunsetenv("HOME");
}

fs::path DataRoot::path() const { return fs::path(dir_.path().toStdString()); }

fs::path data_path(const std::string& file_name) { return folders::data_file(file_name); }

void write_settings()
{
    KeyedFile f(data_path(ParametRec::file_name()), ParametRec::file_layout());
    f.open(OpenMode::Output);
    ParametRec settings;
    settings.set_par_key(1);
    f.write(settings.bytes());
    f.close();
}

void write_employees(const std::vector<Employee>& employees)
{
    KeyedFile f(data_path(Funcion::file_name()), Funcion::file_layout());
    f.open(OpenMode::Output);
    TransactionScope scope(f);
    for (const Employee& e : employees) {
        Funcion r;
        r.set_codifun(e.code);
        r.set_codifun_alt(e.code);
        r.set_nomefun(e.name);
        r.set_nrgrupo(e.group);
        f.write(r.bytes());
    }
    scope.commit();
    f.close();
}

void write_paycodes(const EventosRec& table)
{
    KeyedFile f(data_path(EventosRec::file_name()), EventosRec::file_layout());
    f.open(OpenMode::Output);
    f.write(table.bytes());
    f.close();
}

void write_payslips(const std::vector<Payslip>& payslips)
{
    KeyedFile f(data_path(Recibos::file_name()), Recibos::file_layout());
    f.open(OpenMode::Output);
    for (const Payslip& p : payslips) {
        Recibos r;
        r.set_key(p.code, p.yyyymmdd, p.type);
        r.set_vlcaixa(p.caixa);
        r.set_vlbanco(p.banco);
        r.set_vltotal(p.total);
        f.write(r.bytes());
    }
    f.close();
}

// ---------------------------------------------------------------- another station

LockHolder::LockHolder(const std::string& file_name, const std::string& key)
    : child_({LOOKUPS_LOCK_HOLDER, data_path(file_name).string(), file_name, key})
{
}

LockHolder::~LockHolder() = default;

bool LockHolder::holding() { return child_.started() && child_.line() == "locked 00"; }

bool LockHolder::release() { return child_.send("release") && child_.line() == "released 00"; }

// ---------------------------------------------------------------- message boxes

Boxes::Boxes(std::function<int(const QString&, int)> answer) : answer_(std::move(answer))
{
    previous_ = ui::set_message_box_handler([this](const QString& text, int style) {
        shown.push_back({text, style});
        if (answer_)
            return answer_(text, style);
        return style == ui::kQuestion || style == ui::kQuestionDefaultNo ? int(ui::kYes) : int(ui::kOk);
    });
}

Boxes::~Boxes() { ui::set_message_box_handler(previous_); }

QStringList Boxes::texts() const
{
    QStringList out;
    for (const Box& b : shown) {
        QString t = b.text;
        while (t.endsWith(QLatin1Char(' ')))
            t.chop(1);
        out << t;
    }
    return out;
}

// ---------------------------------------------------------------- modal forms

namespace {

void poll_for(const QString& name, const std::function<void(ui::Form&)>& script, int tries)
{
    auto* form = qobject_cast<ui::Form*>(QApplication::activeModalWidget());
    if (form == nullptr || form->objectName() != name || !form->isVisible()) {
        if (tries > 0)
            QTimer::singleShot(5, [name, script, tries] { poll_for(name, script, tries - 1); });
        return;
    }
    QPointer<ui::Form> f(form);
    // As the window system does for a new dialog: it becomes the active window.
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form))
        QTest::qFail("the form did not become the active window", __FILE__, __LINE__);
    if (f.isNull())
        return;
    f->deliver_opened();
    if (f.isNull() || f->form_closed())
        return;
    script(*f);
    if (!f.isNull() && !f->form_closed()) {
        QTest::qFail("the form is still open after the script", __FILE__, __LINE__);
        f->CloseForm();
    }
}

}  // namespace

void when_open(const QString& name, std::function<void(ui::Form&)> script)
{
    QTimer::singleShot(0, [name, script = std::move(script)] { poll_for(name, script, 4000); });
}

Watchdog::Watchdog(int ms)
{
    auto* t = new QTimer();
    t->setInterval(ms);
    QObject::connect(t, &QTimer::timeout, [] {
        QTest::qFail("a form did not close in time", __FILE__, __LINE__);
        while (QWidget* w = QApplication::activeModalWidget()) {
            if (auto* f = qobject_cast<ui::Form*>(w); f && !f->form_closed())
                f->CloseForm();
            else
                w->close();
            QCoreApplication::processEvents();
            if (QApplication::activeModalWidget() == w)
                break;
        }
    });
    t->start();
    timer_ = t;
}

Watchdog::~Watchdog() { delete timer_; }

// ---------------------------------------------------------------- the operator's hands

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

void type_text(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

void press_enter(QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }

namespace {

QPoint row_point(ui::ListView* list, int row)
{
    const QModelIndex i = list->model()->index(row - 1, 0);
    list->scrollTo(i);
    return list->visualRect(i).center();
}

}  // namespace

void click_row(ui::ListView* list, int row) { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row_point(list, row)); }

void double_click_row(ui::ListView* list, int row)
{
    const QPoint p = row_point(list, row);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, p);
    if (list->isVisible())
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, p);
}

void double_click_empty(ui::ListView* list)
{
    const QPoint p(5, list->viewport()->height() - 3);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, p);
    if (list->isVisible())
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, p);
}

void click_header(ui::ListView* list, int column)
{
    QHeaderView* h = list->horizontalHeader();
    const int x = h->sectionViewportPosition(column - 1) + h->sectionSize(column - 1) / 2;
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
}

QStringList column(const ui::ListView* list, int column)
{
    QStringList out;
    for (int r = 1; r <= list->ListCount(); ++r)
        out << list->ListItemText(r, column);
    return out;
}

}  // namespace lookups::testing
