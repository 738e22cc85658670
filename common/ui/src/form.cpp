#include "zelta/ui/form.h"

#include "zelta/ui/controls.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/message_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>

#include <exception>

namespace zelta::ui {

namespace {

int g_modal_depth = 0;

std::string word15(std::string_view word)
{
    std::string w(word.substr(0, Form::kWordLength));
    w.resize(Form::kWordLength, ' ');
    return w;
}

// The character code of a key as the forms see it; 0 for keys that type no character
// (arrows, function keys), which reach the controls untouched.
int key_code(const QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Escape:
        return 27;
    default:
        break;
    }
    const QString t = e->text();
    if (t.size() == 1 && t.at(0).unicode() >= 32)
        return t.at(0).unicode();
    return 0;
}

int shift_state(Qt::KeyboardModifiers m)
{
    int s = 0;
    if (m & Qt::ShiftModifier)
        s |= 1;
    if (m & Qt::ControlModifier)
        s |= 2;
    if (m & Qt::AltModifier)
        s |= 4;
    return s;
}

bool is_toolbar_button(const QWidget* w)
{
    return w != nullptr && qobject_cast<const QToolButton*>(w) != nullptr &&
           qobject_cast<const ToolBar*>(w->parentWidget()) != nullptr;
}

bool press_if_button(QWidget* w)
{
    auto* push = qobject_cast<QPushButton*>(w);
    auto* tool = qobject_cast<QToolButton*>(w);
    QAbstractButton* b = push ? static_cast<QAbstractButton*>(push) : tool;
    if (b == nullptr)
        return false;
    // A hidden button may still hold the focus; the operator cannot press what is not shown.
    if (b->isEnabled() && b->isVisible())
        b->click();
    return true;
}

// One per application: previews every key typed into a form, and turns focus changes into the
// forms' focus events.
class Runtime : public QObject {
public:
    static void ensure()
    {
        static Runtime* r = nullptr;
        if (r == nullptr && QCoreApplication::instance() != nullptr) {
            r = new Runtime(QCoreApplication::instance());
            qApp->installEventFilter(r);
            QObject::connect(qApp, &QApplication::focusChanged, r, [](QWidget* old_w, QWidget* new_w) {
                if (old_w != nullptr && new_w == nullptr) {
                    // A hidden or disabled control lost the focus and no other took it: the
                    // form is still the active window, so this is a move inside it.
                    auto* f = qobject_cast<Form*>(old_w->window());
                    if (f != nullptr && f->isActiveWindow() && (!old_w->isVisible() || !old_w->isEnabled()))
                        f->handle_focus_move(old_w, nullptr);
                    return;
                }
                auto* f = new_w != nullptr ? qobject_cast<Form*>(new_w->window()) : nullptr;
                if (f == nullptr)
                    return;
                if (old_w != nullptr && old_w->window() == new_w->window())
                    f->handle_focus_move(old_w, new_w);
                else
                    f->handle_focus_return(new_w);
            });
        }
    }

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (ev->type() != QEvent::KeyPress || replaying_)
            return false;
        auto* w = qobject_cast<QWidget*>(obj);
        if (w == nullptr)
            return false;
        QWidget* focus = QApplication::focusWidget();
        // Propagated copies of the same key reach the parents too: act on the first only.
        if (focus != nullptr ? w != focus : !w->isWindow())
            return false;
        auto* form = qobject_cast<Form*>(w->window());
        if (form == nullptr)
            return false;
        auto* ke = static_cast<QKeyEvent*>(ev);
        const int code = key_code(ke);
        if (code == 0)
            return false;
        int key = code;
        form->key_press(key, shift_state(ke->modifiers()));
        if (key == code) {
            if (code == 13)
                return press_if_button(w);
            return false;
        }
        if (key == 0)
            return true;
        if (key == 9) {
            form->focus_next_control();
            return true;
        }
        if (key == 13) {
            if (!press_if_button(w)) {
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
                replay(w, &enter);
            }
            return true;
        }
        QKeyEvent replacement(QEvent::KeyPress, 0, ke->modifiers(), QString(QChar(key)));
        replay(w, &replacement);
        return true;
    }

private:
    using QObject::QObject;

    void replay(QWidget* w, QKeyEvent* e)
    {
        replaying_ = true;
        QCoreApplication::sendEvent(w, e);
        replaying_ = false;
    }

    bool replaying_ = false;
};

}  // namespace

ModalScope::ModalScope() { ++g_modal_depth; }
ModalScope::~ModalScope() { --g_modal_depth; }
int ModalScope::depth() { return g_modal_depth; }

Form::Form(QWidget* parent)
    : QDialog(parent), operation_(kWordLength, ' '), button_word_(kWordLength, ' ')
{
    Runtime::ensure();
}

Form::~Form() = default;

void Form::set_operation(std::string_view word) { operation_ = word15(word); }
bool Form::operation_is(std::string_view word) const { return operation_ == word15(word); }
void Form::set_button_word(std::string_view word) { button_word_ = word15(word); }
bool Form::button_is(std::string_view word) const { return button_word_ == word15(word); }
void Form::end_operation() { operation_.assign(kWordLength, ' '); }

bool Form::run_operation()
{
    if (step_depth_ > 0 || closed_ || closing_)
        return false;
    QPointer<Form> self(this);
    ++step_depth_;
    step_modal_depth_ = ModalScope::depth();
    try {
        procedure();
    } catch (const StepEnded&) {
        // CloseForm inside the step: the rest of the step is skipped.
    } catch (const std::exception& e) {
        zelta::ui::ShowMessageBox(QString::fromUtf8("Erro interno: ") + QString::fromUtf8(e.what()), kStop, this);
    }
    if (self.isNull())
        return true;
    --step_depth_;
    if (closing_) {
        closing_ = false;
        really_close();
    }
    return true;
}

bool Form::run(std::string_view operation_word)
{
    if (!accepts_events())
        return false;
    set_operation(operation_word);
    return run_operation();
}

bool Form::run_button(std::string_view button)
{
    if (!accepts_events())
        return false;
    set_button_word(button);
    return run_operation();
}

void Form::CloseForm()
{
    if (closed_)
        return;
    if (step_depth_ > 0 && ModalScope::depth() == step_modal_depth_) {
        closing_ = true;
        throw StepEnded{};
    }
    really_close();
}

void Form::really_close()
{
    if (!closed_)
        done(QDialog::Rejected);
}

void Form::done(int result)
{
    if (!closed_) {
        closed_ = true;
        opened_pending_ = false;
        try {
            closed();
        } catch (const StepEnded&) {
        } catch (const std::exception& e) {
            zelta::ui::ShowMessageBox(QString::fromUtf8("Erro interno: ") + QString::fromUtf8(e.what()), kStop, this);
        }
    }
    QDialog::done(result);
}

void Form::reject()
{
    // The window's close control: the form closes as by CloseForm, but never in a step.
    if (step_depth_ > 0)
        return;
    really_close();
}

int Form::ShowMessageBox(const QString& text, int style)
{
    // A lost connection took the locks of what the form holds, and every file it opened answers
    // the same until opened again: said once, then the form leaves, and opened anew it works on
    // fresh records. The program's main window opens its files afresh at each action.
    const bool lost = windowType() == Qt::Dialog && tells_lost_connection(text);
    if (lost && lost_told_)
        return kOk;
    before_message_box();
    const int answer = zelta::ui::ShowMessageBox(text, style, this);
    if (lost && !closed_) {
        lost_told_ = true;
        // The step goes on to its end (what it says after is still said), then the form closes.
        if (step_depth_ > 0)
            closing_ = true;
        else
            really_close();
    }
    return answer;
}

void Form::on_got_focus(QWidget* control, std::function<void()> proc) { got_focus_.insert(control, std::move(proc)); }
void Form::on_lost_focus(QWidget* control, std::function<void()> proc) { lost_focus_.insert(control, std::move(proc)); }

void Form::buttons_take_enter(std::initializer_list<QWidget*> buttons)
{
    for (QWidget* b : buttons) {
        on_got_focus(b, [this] { set_focus_flag('T'); });
        on_lost_focus(b, [this] { set_focus_flag('E'); });
    }
}

QWidget* Form::registered_control(QWidget* w, const QHash<QWidget*, std::function<void()>>& procs) const
{
    for (; w != nullptr && w != this; w = w->parentWidget())
        if (procs.contains(w))
            return w;
    return nullptr;
}

void Form::handle_focus_return(QWidget* new_widget)
{
    // The window took the focus back (activation, a message box or popup gone). A step may have
    // moved the focus meanwhile (SetFocus after a box, while the form was not yet active again):
    // that is a move inside the form, from the control that had the focus before.
    if (focus_lost_inside_)
        handle_focus_move(nullptr, new_widget);
    else if (focus_owner_ != nullptr && focus_owner_ != new_widget)
        handle_focus_move(focus_owner_, new_widget);
    else
        focus_owner_ = new_widget;
}

void Form::handle_focus_move(QWidget* old_widget, QWidget* new_widget)
{
    if (closed_)
        return;
    focus_lost_inside_ = new_widget == nullptr;
    focus_owner_ = new_widget;
    QWidget* lost = registered_control(old_widget, lost_focus_);
    QWidget* got = registered_control(new_widget, got_focus_);
    // A move between parts of one control is no move.
    auto owner = [this](QWidget* w) {
        for (; w != nullptr && w != this; w = w->parentWidget())
            if (got_focus_.contains(w) || lost_focus_.contains(w))
                return w;
        return static_cast<QWidget*>(nullptr);
    };
    if (owner(old_widget) != nullptr && owner(old_widget) == owner(new_widget))
        return;
    // A toolbar button has no focus procedures of its own, yet it is a button: Enter presses
    // it while it has the focus, and moves on again once the focus leaves it.
    if (is_toolbar_button(old_widget))
        focus_flag_ = 'E';
    QPointer<Form> self(this);
    if (lost != nullptr) {
        const auto proc = lost_focus_.value(lost);
        proc();
    }
    if (self.isNull() || closed_)
        return;
    if (is_toolbar_button(new_widget))
        focus_flag_ = 'T';
    if (got != nullptr) {
        const auto proc = got_focus_.value(got);
        proc();
    }
}

void Form::key_press(int& key, int /*shift*/) { enter_as_tab(key); }

void Form::enter_as_tab(int& key) const
{
    if (key == 13 && focus_flag_ == 'E')
        key = 9;
}

void Form::focus_next_control()
{
    // Moved as by Tab: the control that receives the focus shows it, a button too.
    setAttribute(Qt::WA_KeyboardFocusChange);
    focusNextPrevChild(true);
}

void Form::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    closed_ = false;
    closing_ = false;
    lost_told_ = false;
    focus_owner_ = nullptr;
    focus_lost_inside_ = false;
    // Enter reaches a button only through ENTER-AS-TAB: no button answers Enter by itself.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // The toolbar leads the Tab order, but the form opens in its first control past it.
    if (focusWidget() == nullptr || is_toolbar_button(focusWidget())) {
        for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this) &&
                w->focusProxy() == nullptr && !is_toolbar_button(w)) {
                w->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    // The forms are worked by keyboard: the focused control shows its focus from the start,
    // also where a step put it, not only after a Tab key.
    setAttribute(Qt::WA_KeyboardFocusChange);
    opened_pending_ = true;
    QTimer::singleShot(0, this, &Form::deliver_opened);
}

void Form::deliver_opened()
{
    if (!opened_pending_ || closed_)
        return;
    opened_pending_ = false;
    try {
        opened();
    } catch (const StepEnded&) {
    }
}

void Form::keyPressEvent(QKeyEvent* event)
{
    // Enter reaches a button only through ENTER-AS-TAB, never as the dialog's default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    // Esc that no control took leaves a dialog by its close box's own path, so it closes when
    // and as the close box would (never inside a step). The program's main window is no dialog.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (windowType() == Qt::Dialog && event->matches(QKeySequence::Cancel))
            close();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace zelta::ui
