/*
 * Opens module forms for tests and acts on them from timers while a modal loop or a waiting step
 * has control. A form is either created here from its library and shown without a modal loop, or
 * met by polling once other code has opened it modally. FormsOpened puts itself in front of the
 * loader's opener to note names, while Watchdog and When turn a hang into a failed test. Their
 * timers fire only while events are being processed.
 */
#include "forms.h"

#include "zelta/ui/module.h"
#include "zelta/ui/module_loader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <dlfcn.h>
#include <memory>
#include <string>

namespace zelta::testing {

QDialog* create_form(const char* library, const char* form)
{
    const auto path = ui::module_library_path(library);
    // The library stays loaded, as the form returned runs code from it.
    void* handle = dlopen(path.c_str(), RTLD_NOW);
    if (handle == nullptr) {
        qWarning("%s", dlerror());
        return nullptr;
    }
    auto forms = reinterpret_cast<zelta_module_forms_fn>(dlsym(handle, ZELTA_MODULE_FORMS_SYMBOL));
    if (forms == nullptr) {
        qWarning("%s lists no forms", library);
        return nullptr;
    }
    // An entry without a name ends the library's table.
    for (const zelta_form_entry* e = forms(); e->name != nullptr; ++e)
        if (std::string(e->name) == form)
            return e->create(nullptr);
    qWarning("%s has no form %s", library, form);
    return nullptr;
}

void show_and_open(QDialog* form)
{
    QPointer<QDialog> d(form);
    form->show();
    form->activateWindow();
    // The Opened event may run while this waits, and a failed opening closes the form: then it
    // never becomes the active window, and waiting for that would only cost the timeout.
    (void)QTest::qWaitFor([&d] { return d.isNull() || !d->isVisible() || d->isActiveWindow(); });
    if (auto* f = qobject_cast<ui::Form*>(d.data()))
        f->deliver_opened();
}

QDialog* open_form(const char* library, const char* form)
{
    QDialog* d = create_form(library, form);
    if (d != nullptr)
        show_and_open(d);
    return d;
}

namespace {

void poll_for(const QString& name, const std::function<void(ui::Form&)>& script, int tries)
{
    // Only the topmost modal window is looked at, so a box lying over the wanted form delays the
    // script until it is gone.
    auto* form = qobject_cast<ui::Form*>(QApplication::activeModalWidget());
    if (form == nullptr || form->objectName() != name || !form->isVisible()) {
        if (tries > 0)
            QTimer::singleShot(5, [name, script, tries] { poll_for(name, script, tries - 1); });
        return;
    }
    QPointer<ui::Form> f(form);
    // As the window system does for a new dialog: it becomes the active window, the one the keys
    // go to. Asked of the window itself: QWidget::activateWindow takes a window whose transient
    // parent is active for active already, and an opening that closed a box of its own leaves
    // no window active here, where no window manager hands the activation on.
    const auto active = [&f] {
        // A form deleted during the wait counts as ready; otherwise the wait would run to its
        // timeout for nothing.
        if (f.isNull() || QApplication::activeWindow() == f)
            return true;
        if (QWindow* w = f->windowHandle())
            w->requestActivate();
        return false;
    };
    if (!QTest::qWaitFor(active))
        QTest::qFail("the form did not become the active window", __FILE__, __LINE__);
    if (f.isNull())
        return;
    f->deliver_opened();
    // The Opened event may itself close or delete the form, and then there is nothing left to run
    // the script on.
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
    // The first look comes from the event loop, so the caller can go on into the modal call that
    // opens the form. With 4000 tries 5 ms apart the polling lasts at least 20 s, then ends
    // without running the script.
    QTimer::singleShot(0, [name, script = std::move(script)] { poll_for(name, script, 4000); });
}

FormsOpened::FormsOpened()
{
    previous_ = ui::set_module_opener([this](std::string_view form, std::string_view library, QWidget* parent) {
        names_ << QString::fromLatin1(form.data(), qsizetype(form.size()));
        // The previous opener is back in place during the call, so that OpenModuleForm does not
        // come round to this one again; afterwards the counting one returns.
        const ui::ModuleOpener counting = ui::set_module_opener(previous_);
        const ui::OpenResult r = ui::OpenModuleForm(form, library, parent);
        ui::set_module_opener(counting);
        return r;
    });
}

FormsOpened::~FormsOpened() { ui::set_module_opener(previous_); }

Watchdog::Watchdog(int ms)
{
    auto* t = new QTimer();
    t->setInterval(ms);
    QObject::connect(t, &QTimer::timeout, [] {
        QTest::qFail("a form did not close in time", __FILE__, __LINE__);
        // Modal forms are closed from the top down, each close bringing up the one beneath. A
        // window that is still on top after its close ends the loop, which would otherwise never
        // finish; the timer tries again after another interval.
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

When::When(std::function<bool()> ready, std::function<void()> then, int deadline_ms)
{
    auto* t = new QTimer();
    t->setInterval(5);
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QObject::connect(t, &QTimer::timeout, [this, t, since, deadline_ms, ready = std::move(ready), then = std::move(then)] {
        if (late_) {
            // Still waiting: Esc ends any waiting frame's wait.
            if (since->elapsed() >= 3000) {
                since->restart();
                // The key goes to the widget with the focus, else to the active window, else to
                // the first top-level window.
                QWidget* w = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
                if (w == nullptr && !QApplication::topLevelWidgets().isEmpty())
                    w = QApplication::topLevelWidgets().first();
                if (w != nullptr)
                    QTest::keyClick(w, Qt::Key_Escape);
            }
            return;
        }
        if (!seen_ && !ready()) {
            if (since->elapsed() < deadline_ms)
                return;
            // Set before `then` runs, as `then` may process events: later timeouts only press Esc
            // and cannot run it a second time. seen() stays false.
            late_ = true;
            since->restart();
            QTest::qFail(qPrintable(QStringLiteral("what the test waited for did not come within %1 s").arg(deadline_ms / 1000)),
                         __FILE__, __LINE__);
            then();
            return;
        }
        seen_ = true;
        // Stopped first, since a timeout during `then` would run it again.
        t->stop();
        then();
    });
    t->start();
    timer_ = t;
}

When::~When() { delete timer_; }

// The check reads `frame` every few milliseconds, so the frame must live until it has been shown
// or this object is gone.
WhenShown::WhenShown(QWidget* frame, std::function<void()> then)
    : When([frame] { return frame->isVisible(); }, std::move(then))
{
}

}  // namespace zelta::testing
