#pragma once
// The base of every form of the system: the operation-word dispatch (RUN-OPERATION,
// END-OPERATION), the focus flag with Enter acting as Tab, focus events for moves inside the
// form only, the Opened and Closed events, and CloseForm.
//
// A module form derives from Form, gives its controls the system's names as objectName, wires
// each handled event to a small event procedure with on(), on_got_focus() and on_lost_focus(),
// and implements procedure(): the procedure program that tests the operation word (and the
// button word) and performs the matching step.
//
//     on(ui.Bt_Confirma, &QPushButton::clicked, [this] { run("ADDITEM"); });
//     on_got_focus(ui.Bt_Confirma, [this] { set_focus_flag('T'); });
//     on_lost_focus(ui.Bt_Confirma, [this] { set_focus_flag('E'); });
//
//     void procedure() override {
//         if (operation_is("ABRAR")) abrar();
//         else if (operation_is("ADDITEM")) add_item();
//         end_operation();
//     }
//
// Rules the runtime keeps:
// - A step is never re-entered: while procedure() runs, run() and run_operation() refuse (and
//   leave the words as they are), and the procedures wired with on() are not called, so a
//   control that a step fills or changes raises no event procedure of its own.
// - Focus procedures see only moves of the focus from one control of the form to another:
//   not the form becoming active or inactive, nor a message box, popup or other window taking
//   the focus and giving it back. When a step moves the focus while a box has it (SetFocus
//   after ShowMessageBox), the move is delivered once the form has the focus back: LostFocus
//   of the control that had it before the box, GotFocus of the new one. They also run while a step moves the focus (SetFocus), and
//   when hiding a frame takes the focus from a control with no other control to receive it
//   (LostFocus then; GotFocus for the next control that takes the focus).
// - CloseForm() called by a step ends that step at once: the rest of the step is skipped, the
//   procedure program returns, and the form then closes (its Closed event runs once).
// - Enter: the form sees every key first (key_press()). By default it is ENTER-AS-TAB: with
//   FOCUS-FLAG "E" Enter becomes Tab and moves to the next control; with "T" Enter reaches the
//   control, and a focused button is pressed.
// - Esc that neither key_press() nor a control takes (a combo's open list, the wait for a held
//   record) closes a form shown as a dialog exactly as its close box does; the program's main
//   window (a form shown as Qt::Window) stays.
// - A dialog that shows a lost connection to the server (file_routines' tells_lost_connection)
//   shows it once and leaves: at the end of the step that showed it (the step goes on and may
//   say more), at once outside a step. Its files lost their locks and answer the same at every
//   action until opened again, which the form's next opening does.
#include <QDialog>
#include <QHash>
#include <QPointer>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace zelta::ui {

// Thrown by CloseForm() inside a step to end it; caught by the runtime. Not an std::exception,
// so that a step's own catch (const std::exception&) does not stop it.
struct StepEnded {};

// Counts the modal loops (message boxes, module forms) running now. A module that runs a modal
// dialog of its own inside a step (a print preview, a file dialog) holds one of these around it.
class ModalScope {
public:
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
    static int depth();
};

class Form : public QDialog {
    Q_OBJECT

public:
    static constexpr std::size_t kWordLength = 15;

    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    // The operation word and the button word: 15 characters, blank-filled; compared whole.
    void set_operation(std::string_view word);
    const std::string& operation() const { return operation_; }
    bool operation_is(std::string_view word) const;
    void set_button_word(std::string_view word);
    const std::string& button_word() const { return button_word_; }
    bool button_is(std::string_view word) const;

    // RUN-OPERATION: runs the procedure program once. False (nothing run) while a step runs
    // or after the form was closed.
    bool run_operation();
    // Stores the operation word (or the button word) and runs the procedure program; while a
    // step runs nothing is stored and false is returned.
    bool run(std::string_view operation_word);
    bool run_button(std::string_view button);
    // END-OPERATION: blanks the operation word.
    void end_operation();
    bool step_running() const { return step_depth_ > 0; }

    // FOCUS-FLAG: 'E' while an entry field has the focus, 'T' while a button has it.
    char focus_flag() const { return focus_flag_; }
    void set_focus_flag(char flag) { focus_flag_ = flag; }

    // CloseForm: closes the form (the Closed event runs once). Inside a step it ends the step
    // first (see above). Harmless when the form is already closed.
    void CloseForm();
    bool form_closed() const { return closed_; }

    // ShowMessageBox on this form (a lost connection's message: see the rules above).
    int ShowMessageBox(const QString& text, int style);

    // Wires `signal` of `sender` to the event procedure `proc` (which may take the signal's
    // arguments or none). The procedure is skipped while a step runs and after the form closed.
    // Qt passes as many of the signal's leading arguments as the slot can take, asking the slot
    // with all of them first: the constraint, not the body, must answer, or a compiler that
    // instantiates the body for the question (clang) stops there.
    template <typename Sender, typename Signal, typename Proc>
    QMetaObject::Connection on(Sender* sender, Signal signal, Proc proc)
    {
        return connect(sender, signal, this,
                       [this, proc](auto&&... args) -> void requires std::is_invocable_v<const Proc&, decltype(args)...> {
                           if (accepts_events())
                               proc(std::forward<decltype(args)>(args)...);
                       });
    }

    // GotFocus / LostFocus procedures of a control of this form.
    void on_got_focus(QWidget* control, std::function<void()> proc);
    void on_lost_focus(QWidget* control, std::function<void()> proc);
    // The buttons take Enter as their click: FOCUS-FLAG 'T' while one of them has the focus,
    // back to 'E' when it leaves.
    void buttons_take_enter(std::initializer_list<QWidget*> buttons);

    // Called by the runtime for every key typed in the form (the form previews keys): `key`
    // is the character code (13 Enter, 9 Tab, 8 Backspace, 27 Escape, else the character)
    // and may be changed: 0 drops the key, 9 moves to the next control, another code replaces
    // the character. `shift`: 1 Shift, 2 Ctrl, 4 Alt. The default is ENTER-AS-TAB.
    virtual void key_press(int& key, int shift);
    // ENTER-AS-TAB: Enter (13) becomes Tab (9) while FOCUS-FLAG is 'E'.
    void enter_as_tab(int& key) const;

    // Runs the Opened procedure now if the form is shown but the event is still queued (tests).
    void deliver_opened();

    // Moves the focus to the next control in the tab order, as Tab does.
    void focus_next_control();

    // Runtime internal: a focus move between two controls of this form; either may be null
    // when a hidden or disabled control lost the focus and no other control took it.
    void handle_focus_move(QWidget* old_widget, QWidget* new_widget);
    // Runtime internal: the focus came into this form from outside it (another window, a box).
    void handle_focus_return(QWidget* new_widget);
    bool focus_lost_inside() const { return focus_lost_inside_; }

protected:
    // The procedure program: tests the words and performs the step.
    virtual void procedure() {}
    // The Opened event: runs once each time the form is shown, after it has appeared.
    virtual void opened() {}
    // The Closed event: runs once when the form closes, however it closes.
    virtual void closed() {}
    // Runs right before each box this form shows (ShowMessageBox, the shared routines' boxes
    // included): a form takes down there what must not stand behind a box, as a run's progress
    // caption once the run has stopped to say something.
    virtual void before_message_box() {}

    bool accepts_events() const { return step_depth_ == 0 && !closed_ && !closing_; }

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

public slots:
    void done(int result) override;
    void reject() override;

private:
    QWidget* registered_control(QWidget* w, const QHash<QWidget*, std::function<void()>>& procs) const;
    void really_close();

    std::string operation_;
    std::string button_word_;
    char focus_flag_ = 'E';
    int step_depth_ = 0;
    int step_modal_depth_ = 0;
    bool closing_ = false;     // CloseForm asked inside a step; the close follows the step
    bool closed_ = false;      // the Closed event has run
    bool lost_told_ = false;   // a lost connection was said since the form was shown
    bool opened_pending_ = false;
    bool focus_lost_inside_ = false;  // the focus left a control for no other one
    QPointer<QWidget> focus_owner_;   // the control the focus procedures last saw with the focus
    QHash<QWidget*, std::function<void()>> got_focus_;
    QHash<QWidget*, std::function<void()>> lost_focus_;
};

}  // namespace zelta::ui
