// The form runtime under the offscreen platform.
#include "zelta/folders.h"
#include "zelta/records.h"
#include "zelta/shared_record.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/form.h"
#include "zelta/ui/message_box.h"
#include "zelta/ui/module_loader.h"
#include "zelta/ui/password.h"
#include "zelta/ui/text.h"

#include "boxes.h"
#include "data_root.h"
#include "hands.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOption>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace zelta::ui;
using zelta::testing::Box;
using zelta::testing::Boxes;
using zelta::testing::press_default_button_of_next_box;
using zelta::testing::type_text;

namespace {

// A small form: two entry fields and two buttons, a procedure program that records its runs.
class TestForm : public Form {
public:
    // Builds the controls and connects them to the form through on, on_got_focus and on_lost_focus
    // rather than through plain Qt connections. Handlers attached with on are the ones the runtime
    // can hold back while a step runs, which run_dispatches_the_word_and_refuses_reentry checks.
    TestForm()
    {
        auto* l = new QVBoxLayout(this);
        // Creation order matters: Qt's default Tab order follows it, so Enter used as Tab goes
        // from Ed_UM to Ed_DOIS to Bt_Confirma. Creating a control between these would change what
        // enter_moves_on_in_entry_fields sees.
        ed1 = new MaskedEdit(QStringLiteral("X(10)"), this);
        // The object names serve as keys too: the data-driven tests name a control in a row and
        // fetch it with findChild, so renaming one here breaks those rows.
        ed1->setObjectName("Ed_UM");
        ed2 = new MaskedEdit(QStringLiteral("zz.zz9,99"), this);
        ed2->setObjectName("Ed_DOIS");
        bt = new QPushButton(QStringLiteral("Confirmar"), this);
        bt->setObjectName("Bt_Confirma");
        bt2 = new QPushButton(QStringLiteral("Sair"), this);
        bt2->setObjectName("Bt_Sair");
        l->addWidget(ed1);
        l->addWidget(ed2);
        l->addWidget(bt);
        l->addWidget(bt2);
        on(bt, &QPushButton::clicked, [this] { run("CONFIRMA"); });
        // The counter goes up before run is tried, so changes tells whether the handler fired at
        // all, even when run itself would be refused.
        on(ed1, &QLineEdit::textChanged, [this](const QString&) { ++changes; run("MUDOU"); });
        // The flag follows the focus of this button alone: 'T' lets Enter press it, 'E' makes
        // Enter move on. Bt_Sair gets no such pair, which gives the tests a button that has the
        // focus while the flag is still 'E'.
        on_got_focus(bt, [this] { set_focus_flag('T'); events << "got:Bt_Confirma"; });
        on_lost_focus(bt, [this] { set_focus_flag('E'); events << "lost:Bt_Confirma"; });
        on_got_focus(ed1, [this] { events << "got:Ed_UM"; });
        on_lost_focus(ed1, [this] { events << "lost:Ed_UM"; });
        on_got_focus(ed2, [this] { events << "got:Ed_DOIS"; });
    }

    MaskedEdit* ed1;
    MaskedEdit* ed2;
    QPushButton* bt;
    QPushButton* bt2;
    // Words as procedure saw them, blank-filled to 15 characters. An expected value must carry the
    // filling: CONFIRMA has 8 letters and needs 7 blanks after it.
    QStringList runs;
    QStringList events;
    int changes = 0;
    int opened_count = 0;
    int closed_count = 0;
    // Set on the statement after CloseForm in the FECHA branch. It stays false as long as
    // CloseForm leaves the step instead of returning to it.
    bool after_close = false;
    // Body of a step supplied by the test, run for words other than FECHA and ENCHE. The lambdas
    // mostly capture test locals by reference, so a step must not be run after those locals are
    // gone. An empty function is skipped.
    std::function<void()> step;

protected:
    void opened() override { ++opened_count; }
    void closed() override { ++closed_count; }
    void procedure() override
    {
        // The word is logged before the branches, so a step that ends early through CloseForm or
        // an exception has still left its trace in runs.
        runs << QString::fromStdString(operation());
        if (operation_is("FECHA")) {
            // Control leaves procedure here, so neither the next line nor the end_operation call
            // at the bottom is reached on this path.
            CloseForm();
            after_close = true;
        } else if (operation_is("ENCHE")) {
            ed1->setText(QStringLiteral("abc"));  // a step's own change raises no procedure
            // A nested request from inside the step is refused and leaves the word alone.
            runs << (run("OUTRA") ? "nested ran" : "nested refused");
            // Logged a second time after the refused request: if run had stored OUTRA before
            // refusing, the third entry would show it.
            runs << QString::fromStdString(operation());
        } else if (step) {
            step();
        }
        end_operation();
    }
};

// Focus tests need an active window, because a widget reports hasFocus only while its window has
// the focus.
void show_and_activate(QWidget& w)
{
    w.show();
    w.activateWindow();
    // A failing QVERIFY returns from this helper alone. The test is marked as failed, but the
    // calling function goes on with its next statement.
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

// A field of `mask` added to the form `f`, which is then shown with the focus in that field.
MaskedEdit* focused_field(TestForm& f, const QString& mask)
{
    // The form is the parent and deletes the field, so the returned pointer is good only while f
    // lives. The field comes after the four standard controls in both the layout and the Tab
    // order.
    auto* ed = new MaskedEdit(mask, &f);
    f.layout()->addWidget(ed);
    show_and_activate(f);
    ed->setFocus();
    // Waits by running the event loop. A failure gives just a warning, since QVERIFY expands to a
    // plain return and cannot stand in a function that returns a pointer.
    if (!QTest::qWaitFor([ed] { return ed->hasFocus(); }))
        qWarning("the field did not get the focus");
    return ed;
}

// Counts the desktop's beeps while it lives.
struct BeepCounter {
    // Installing the handler returns the one it replaces, which is kept for the destructor.
    // Members are initialised in declaration order, so heard is already 0 when the handler that
    // increments it goes in; keep heard declared before previous.
    BeepCounter() : previous(set_beep_handler([this] { ++heard; })) {}
    // Puts back the handler found at construction. Counters that overlap must therefore end in
    // reverse order, as locals in one scope do.
    ~BeepCounter() { set_beep_handler(previous); }
    // The installed lambda holds this object's address and the destructor restores a global
    // handler. A copy would restore it a second time while the beeps still went to the original.
    BeepCounter(const BeepCounter&) = delete;
    BeepCounter& operator=(const BeepCounter&) = delete;
    int heard = 0;
    BeepHandler previous;
};

}  // namespace

// Qt Test calls the private slots in declaration order on a single object. A slot whose name ends
// in _data fills a table, and the slot of the same name without the ending runs once per row,
// reading it with QFETCH. Most tests build their forms and controls as locals, so little passes
// from one to the next except process-wide things: the data root, the clipboard, the shared record
// and the loaded module library.
class UiTests : public QObject {
    Q_OBJECT

private slots:
    // ----------------------------------------------------------- message boxes

    void seam_answers_and_records()
    {
        // Two answers are scripted for three boxes: the first two calls take kNo and kYes in
        // order, and the third, an information box with no answer left for it, gives kOk. Each box
        // is recorded with its text and style whether or not an answer was scripted.
        Boxes script({kNo, kYes});
        QCOMPARE(ShowMessageBox(QString::fromUtf8("Arquivo X inexistente. Deseja criar o arquivo ?"), 292), int(kNo));
        QCOMPARE(ShowMessageBox(QStringLiteral("Pergunta ?"), 36), int(kYes));
        QCOMPARE(ShowMessageBox(QStringLiteral("Aviso !!!"), 64), int(kOk));
        QCOMPARE(script.shown.size(), std::size_t(3));
        QCOMPARE(script.shown[0].style, 292);
        QCOMPARE(script.shown[0].text, QString::fromUtf8("Arquivo X inexistente. Deseja criar o arquivo ?"));
    }

    void real_box_buttons_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("default_button");
        // What ShowMessageBox must return when the box is answered with Enter, which ties the
        // default button to its answer code.
        QTest::addColumn<int>("enter_answer");
        QTest::newRow("stop") << 16 << QStringList{"OK"} << "OK" << int(kOk);
        QTest::newRow("question") << 36 << QStringList{"Sim", QString::fromUtf8("Não")} << "Sim" << int(kYes);
        QTest::newRow("exclamation") << 48 << QStringList{"OK"} << "OK" << int(kOk);
        QTest::newRow("information") << 64 << QStringList{"OK"} << "OK" << int(kOk);
        // 292 is 36 plus 256. Both styles offer Sim and Não, and the added 256 moves the default
        // from Sim to Não, so a careless Enter answers no.
        QTest::newRow("question, No the default")
            << 292 << QStringList{"Sim", QString::fromUtf8("Não")} << QString::fromUtf8("Não") << int(kNo);
    }

    void real_box_buttons()
    {
        QFETCH(int, style);
        QFETCH(QStringList, buttons);
        QFETCH(QString, default_button);
        QFETCH(int, enter_answer);
        QStringList seen;
        QString seen_default;
        QString seen_text;
        // Looks at the box once it is up, then answers it with Enter (its default button).
        std::function<void()> answer_box = [&] {
            // The box is created inside ShowMessageBox, so the first timer may fire before it is
            // up. A null or still hidden widget means trying again 20 ms later rather than
            // failing.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) {
                // The lambda reschedules itself through the named std::function, which it captures
                // by reference. That and the other captured locals stay alive because
                // ShowMessageBox does not return until the box has been answered.
                QTimer::singleShot(20, answer_box);
                return;
            }
            for (QAbstractButton* b : box->buttons())
                seen << b->text();
            seen_default = box->defaultButton() ? box->defaultButton()->text() : QString();
            seen_text = box->text();
            QTest::keyClick(box, Qt::Key_Return);
        };
        // This must be armed before the next statement: ShowMessageBox blocks in its own event
        // loop, and that loop is what delivers the timer.
        QTimer::singleShot(20, answer_box);
        const int answer = ShowMessageBox(QString::fromUtf8("Linha um.\n\rLinha dois !!!     "), style);
        // The order of the buttons in a message box depends on the platform's style, so both lists
        // are sorted and compared as sets.
        seen.sort();
        buttons.sort();
        QCOMPARE(seen, buttons);
        QCOMPARE(seen_default, default_button);
        QCOMPARE(answer, enter_answer);
        // The text is tidied on its way into the box: the line feed and carriage return pair
        // becomes a single line feed, and the five blanks at the end are dropped.
        QCOMPARE(seen_text, QString::fromUtf8("Linha um.\nLinha dois !!!"));
    }

    // ----------------------------------------------------------- operation words

    void run_dispatches_the_word_and_refuses_reentry()
    {
        TestForm f;
        // The form is never shown in this test: run works on a hidden form as well. It returns
        // true when the step was started, which is how procedure can tell that its nested request
        // was refused.
        QVERIFY(f.run("ENCHE"));
        // The step's change of Ed_UM ran no procedure; the nested run was refused.
        QCOMPARE(f.changes, 0);
        QCOMPARE(f.runs, (QStringList{"ENCHE          ", "nested refused", "ENCHE          "}));
        // END-OPERATION blanked the word.
        QCOMPARE(QString::fromStdString(f.operation()), QString(15, ' '));
        // Outside a step the same change runs its procedure.
        f.ed1->setText(QStringLiteral("xyz"));
        QCOMPARE(f.changes, 1);
        QCOMPARE(f.runs.last(), QStringLiteral("MUDOU          "));
    }

    void words_compare_whole()
    {
        TestForm f;
        f.set_operation("PARAM");
        QVERIFY(f.operation_is("PARAM"));
        QVERIFY(f.operation_is("PARAM          "));
        // Words are compared as blank-filled wholes: PARA followed by blanks differs from PARAM in
        // the fifth place, so neither a prefix nor a longer word matches.
        QVERIFY(!f.operation_is("PARA"));
        QVERIFY(!f.operation_is("PARAMX"));
        f.set_button_word("Salvar");
        QVERIFY(f.button_is("Salvar"));
        QVERIFY(!f.button_is("salvar"));
        f.set_operation("ABCDEFGHIJKLMNOPQ");  // longer than 15: cut
        // The 17 letters lose P and Q, and the remaining 15 fill the word completely, so no blank
        // is left at its end.
        QCOMPARE(QString::fromStdString(f.operation()), QStringLiteral("ABCDEFGHIJKLMNO"));
    }

    void close_form_ends_the_step()
    {
        TestForm f;
        show_and_activate(f);
        // The result is true although CloseForm cut the step short: it reports that the step was
        // started, not that it reached its end.
        QVERIFY(f.run("FECHA"));
        QVERIFY(!f.after_close);
        QVERIFY(f.form_closed());
        QVERIFY(!f.isVisible());
        QCOMPARE(f.closed_count, 1);
        // A closed form runs nothing more; a second CloseForm is harmless.
        QVERIFY(!f.run("ENCHE"));
        // Callers need not check form_closed first. The repeated call returns normally here,
        // outside a step, and closed() is not run again.
        f.CloseForm();
        QCOMPARE(f.closed_count, 1);
    }

    void window_close_runs_closed_once()
    {
        TestForm f;
        show_and_activate(f);
        // opened() comes from the event loop after show(), so the test waits for it before
        // closing. Otherwise the window could be gone before it was ever reported as open.
        QTRY_COMPARE(f.opened_count, 1);
        f.close();
        QCOMPARE(f.closed_count, 1);
        QVERIFY(!f.isVisible());
    }

    void close_form_inside_a_box_does_not_unwind_the_box()
    {
        // CloseForm from a handler that runs inside a modal loop of the step closes the form
        // at once without throwing through the loop; the step then finds the form closed.
        TestForm f;
        show_and_activate(f);
        bool continued = false;
        // Instead of a list of answers, Boxes takes a function here. It is called in place of the
        // box and its result becomes the answer, which lets the test act as code running while the
        // box is up.
        Boxes boxes([&](const QString&, int) {
            f.CloseForm();
            return int(kOk);
        });
        f.step = [&] {
            f.ShowMessageBox(QStringLiteral("x"), 64);
            // Reached only if ShowMessageBox returned in the ordinary way. Had CloseForm left the
            // step from inside the box, as it does when called straight from procedure, this line
            // would be skipped and continued would stay false.
            continued = true;
        };
        f.run("BOX");
        QVERIFY(continued);
        QVERIFY(f.form_closed());
        QCOMPARE(f.closed_count, 1);
    }

    void exception_in_a_step_is_reported()
    {
        Boxes script;
        TestForm f;
        // The exception must not get out of run: a handler called from Qt's event loop has nobody
        // above it to catch one. The step counts as started, and its message is passed on in a
        // style 16 box.
        f.step = [] { throw std::runtime_error("falhou"); };
        QVERIFY(f.run("QUEBRA"));
        QCOMPARE(script.shown.size(), std::size_t(1));
        QCOMPARE(script.shown[0].style, 16);
        QVERIFY(script.shown[0].text.contains("falhou"));
        // The running mark has to be taken back on the exception path too. If it stayed set, run
        // would refuse every later request as a nested one and the form would be dead.
        QVERIFY(!f.step_running());
    }

    // ----------------------------------------------------------- Enter as Tab, focus

    void enter_moves_on_in_entry_fields()
    {
        TestForm f;
        show_and_activate(f);
        f.ed1->setFocus();
        QTRY_VERIFY(f.ed1->hasFocus());
        QTest::keyClicks(f.ed1, "ab");
        QCOMPARE(f.ed1->text(), QStringLiteral("ab"));
        QTest::keyClick(f.ed1, Qt::Key_Return);
        // Checked without waiting: the key handler moves the focus before keyClick returns.
        QVERIFY(f.ed2->hasFocus());
        QTest::keyClick(f.ed2, Qt::Key_Enter);  // the keypad's Enter too
        QVERIFY(f.bt->hasFocus());
        QCOMPARE(f.focus_flag(), 'T');
        // Flag "T": Enter presses the focused button.
        QTest::keyClick(f.bt, Qt::Key_Return);
        // Each typed letter is a change of its own, so "ab" gives two MUDOU steps before the
        // button's CONFIRMA. Moving through Ed_DOIS adds nothing, as its changes have no handler.
        QCOMPARE(f.runs, (QStringList{"MUDOU          ", "MUDOU          ", "CONFIRMA       "}));
    }

    void focus_is_shown_where_enter_moved_it()
    {
        // The operator works by keyboard: the control that Enter (or a step) gave the focus must
        // show it, buttons included, not only after a Tab key.
        TestForm f;
        show_and_activate(f);
        // The test starts from a mouse click so that no keyboard move comes first. The focus mark
        // found on the button must then come from the Enter that follows.
        QTest::mouseClick(f.ed2, Qt::LeftButton);
        QTRY_VERIFY(f.ed2->hasFocus());
        QTest::keyClick(f.ed2, Qt::Key_Return);
        QVERIFY(f.bt->hasFocus());
        QStyleOptionButton opt;
        opt.initFrom(f.bt);
        QVERIFY(opt.state & QStyle::State_HasFocus);
        // Qt styles draw the focus frame on a button only when this state is set, and initFrom
        // takes it from a window attribute that Qt normally turns on for Tab moves. Having the
        // focus alone would leave the operator without a visible mark.
        QVERIFY(opt.state & QStyle::State_KeyboardFocusChange);
    }

    void enter_on_a_button_with_flag_e_moves_on()
    {
        TestForm f;
        show_and_activate(f);
        f.bt2->setFocus();  // Bt_Sair has no focus procedure: the flag stays "E"
        QTRY_VERIFY(f.bt2->hasFocus());
        QCOMPARE(f.focus_flag(), 'E');
        int clicked = 0;
        // A plain Qt connection, so clicks are counted whatever the form runtime does with its own
        // handlers.
        connect(f.bt2, &QPushButton::clicked, [&] { ++clicked; });
        QTest::keyClick(f.bt2, Qt::Key_Return);
        QCOMPARE(clicked, 0);
        QVERIFY(!f.bt2->hasFocus());
    }

    void enter_never_presses_a_default_button()
    {
        TestForm f;
        show_and_activate(f);
        auto* late = new QPushButton(QStringLiteral("Depois"), &f);  // made after the form opened
        f.layout()->addWidget(late);
        late->show();
        // QDialog by itself clicks its default button when Enter reaches the dialog unhandled.
        // Marking a button after the form has opened shows that the protection does not rest on a
        // one-time pass over the buttons present at opening.
        late->setDefault(true);
        int clicked = 0;
        connect(late, &QPushButton::clicked, [&] { ++clicked; });
        f.ed1->setFocus();
        QTRY_VERIFY(f.ed1->hasFocus());
        // With 'E' Enter would be turned into a move and the default button would never come into
        // play, so the flag is set by hand to let the key through.
        f.set_focus_flag('T');  // Enter reaches the entry field unchanged
        QTest::keyClick(f.ed1, Qt::Key_Return);
        QCOMPARE(clicked, 0);
        QVERIFY(f.ed1->hasFocus());
        QVERIFY(f.isVisible());
    }

    void key_press_may_replace_or_drop_keys()
    {
        struct UpperForm : TestForm {
            void key_press(int& key, int shift) override
            {
                // The base handler gets the key first and the override then works on what it left
                // in key. The reference carries the result back: a changed value replaces the key,
                // and 0 drops it.
                Form::key_press(key, shift);
                // key holds a character code, not a Qt key constant, so small and capital letters
                // differ. For 'b' the sum is 98 - 97 + 65 = 66, which is 'B'.
                if (key >= 'a' && key <= 'z')
                    key = key - 'a' + 'A';
                if (key == '#')
                    key = 0;
            }
        } f;
        show_and_activate(f);
        f.ed1->setFocus();
        QTRY_VERIFY(f.ed1->hasFocus());
        QTest::keyClicks(f.ed1, "ab#c");
        // The four keys give three characters: a, b and c arrive as capitals and # is dropped, so
        // the text shows both replacing and dropping.
        QCOMPARE(f.ed1->text(), QStringLiteral("ABC"));
    }

    // The rows differ in where the focus is, because the control gets Esc before the form does.
    // Lists and combo boxes have key handling of their own that could swallow it.
    void esc_closes_a_dialog_as_its_close_box_does_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("text field") << "Ed_UM";
        QTest::newRow("number field") << "Ed_DOIS";
        QTest::newRow("button taking Enter") << "Bt_Confirma";
        QTest::newRow("list") << "Lv_Lista";
        QTest::newRow("combo box") << "Cb_Tipo";
    }

    void esc_closes_a_dialog_as_its_close_box_does()
    {
        QFETCH(QString, focus);
        TestForm f;
        auto* lv = new ListView(&f);
        lv->setObjectName("Lv_Lista");
        lv->set_columns({{"Nome", 80}});
        lv->ListAddItem("ANA");
        auto* cb = new ComboBox(&f);
        cb->setObjectName("Cb_Tipo");
        cb->ListAddItem("Adiantamento");
        f.layout()->addWidget(lv);
        f.layout()->addWidget(cb);
        show_and_activate(f);
        // Waits until the form has fully opened, so that Esc meets a form in its normal state and
        // not one whose opened() is still to come.
        QTRY_COMPARE(f.opened_count, 1);
        auto* w = f.findChild<QWidget*>(focus);
        w->setFocus();
        QTRY_VERIFY(w->hasFocus());
        QTest::keyClick(w, Qt::Key_Escape);
        QVERIFY(!f.isVisible());
        QVERIFY(f.form_closed());
        QCOMPARE(f.closed_count, 1);
        // The dialog result must be the one the close box gives, so that a caller who opened the
        // form modally cannot take Esc for a confirmation.
        QCOMPARE(f.result(), int(QDialog::Rejected));
        QVERIFY(f.runs.isEmpty());  // no button was pressed on the way out
    }

    void esc_keeps_its_other_meanings()
    {
        TestForm f;
        auto* cb = new ComboBox(&f);
        cb->ListAddItem("Adiantamento");
        cb->ListAddItem("Férias");
        f.layout()->addWidget(cb);
        show_and_activate(f);
        // Inside a step the form closes by no key, as by no close box.
        f.step = [&] {
            // Both ways out are tried while the step is still on the stack. Closing there would
            // run closed() in the middle of procedure, so the form has to ignore the key as well
            // as close().
            QTest::keyClick(f.ed1, Qt::Key_Escape);
            f.close();
        };
        f.run("PASSO");
        QVERIFY(f.isVisible());
        QCOMPARE(f.closed_count, 0);
        // An open list of a combo box closes, the form stays.
        cb->setFocus();
        cb->showPopup();
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        // The key goes to the popup, since an open list is a window of its own and takes the
        // keyboard while it is up. The form below must not see the same Esc.
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
        QVERIFY(f.isVisible());
        // A form's own KeyPress may take Esc for itself.
        struct Keeps : TestForm {
            void key_press(int& key, int shift) override
            {
                Form::key_press(key, shift);
                // 27 is the character code of Esc. Setting key to 0 drops it after the base
                // handler has run, which shows that the closing happens after key_press and not
                // inside it.
                if (key == 27)
                    key = 0;
            }
        } keeps;
        show_and_activate(keeps);
        QTest::keyClick(keeps.ed1, Qt::Key_Escape);
        QVERIFY(keeps.isVisible());
        // The program's main window is no dialog: Esc does not end the program.
        TestForm main;
        // The flags replace those of a dialog, and this is what sets a main window apart here.
        // They are set before showing, because setWindowFlags hides a window that is already
        // visible.
        main.setWindowFlags(Qt::Window);
        show_and_activate(main);
        QTest::keyClick(main.ed1, Qt::Key_Escape);
        QVERIFY(main.isVisible());
        QCOMPARE(main.closed_count, 0);
    }

    void focus_events_only_for_moves_inside_the_form()
    {
        TestForm f;
        show_and_activate(f);
        f.ed1->setFocus();
        QTRY_VERIFY(f.ed1->hasFocus());
        // Opening the form and setting the focus have already logged events; they are dropped so
        // that the comparisons below see just the window change and the later move.
        f.events.clear();
        // Another window takes the focus and gives it back: no focus events.
        QWidget other;
        auto* other_edit = new QLineEdit(&other);
        other.setLayout(new QVBoxLayout);
        other.layout()->addWidget(other_edit);
        // Activating the other window takes the focus from Ed_UM for a window reason and not for a
        // move, and activating f again gives it back. Reporting these would flip the focus flag
        // each time the operator switched windows.
        show_and_activate(other);
        other_edit->setFocus();
        show_and_activate(f);
        QTRY_VERIFY(f.ed1->hasFocus());
        QCOMPARE(f.events, QStringList{});
        // A move inside the form: LostFocus of the old control, then GotFocus of the new.
        f.bt->setFocus();
        QCOMPARE(f.events, (QStringList{"lost:Ed_UM", "got:Bt_Confirma"}));
        QCOMPARE(f.focus_flag(), 'T');
        f.ed2->setFocus();
        // Ed_DOIS does not touch the flag itself. It is the LostFocus handler of Bt_Confirma that
        // puts back 'E', so the handler of the control being left must run on each move.
        QCOMPARE(f.focus_flag(), 'E');
    }

    void focus_moves_after_a_real_message_box_data()
    {
        QTest::addColumn<QString>("after_box");  // where the step puts the focus once the box is gone
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<char>("flag");
        // The shell's refusal: the focus goes from the button back to the field; Enter there
        // moves on again.
        QTest::newRow("to the field") << "Ed_UM" << QStringList{"lost:Bt_Confirma", "got:Ed_UM"} << 'E';
        // Left where it was: the box's coming and going is no move.
        QTest::newRow("left on the button") << "" << QStringList{} << 'T';
        // The step sets the focus on the control that had it before the box. Start and end are the
        // same, so this counts as no move and the flag keeps its 'T'.
        QTest::newRow("set on the button again") << "Bt_Confirma" << QStringList{} << 'T';
    }

    void focus_moves_after_a_real_message_box()
    {
        QFETCH(QString, after_box);
        QFETCH(QStringList, events);
        QFETCH(char, flag);
        TestForm f;
        show_and_activate(f);
        f.bt->setFocus();
        QTRY_VERIFY(f.bt->hasFocus());
        QCOMPARE(f.focus_flag(), 'T');
        f.events.clear();
        f.step = [&] {
            // Arms the answer first, since the ShowMessageBox call on the next line blocks until
            // someone presses the box's button.
            press_default_button_of_next_box();
            QCOMPARE(f.ShowMessageBox(QString::fromUtf8("Sistema não logado !!!"), kInformation), int(kOk));
            // The focus is set after the box has closed but while the step still runs, perhaps
            // before the form's window is active again. The runtime has to compare where the focus
            // was before the box with where it ends up.
            if (!after_box.isEmpty())
                f.findChild<QWidget*>(after_box)->setFocus();
        };
        f.run("CHAMADA");
        QTRY_VERIFY(f.isActiveWindow());
        // Events may arrive only once the window is active again, hence the retrying comparison.
        // For Ed_UM the list must be the button's loss followed by the field's gain.
        QTRY_COMPARE(f.events, events);
        QCOMPARE(f.focus_flag(), flag);
        // This is what the flag is for: without the button's LostFocus it would still be 'T',
        // Enter would reach the field as a plain key and the focus would stay there.
        if (after_box == "Ed_UM") {
            // Enter in the field moves on instead of doing nothing.
            QTest::keyClick(f.ed1, Qt::Key_Return);
            QVERIFY(f.ed2->hasFocus());
        }
    }

    void list_keys_move_the_selection_after_a_real_message_box()
    {
        Form f;
        auto* l = new QVBoxLayout(&f);
        auto* ed = new MaskedEdit(QStringLiteral("X(10)"), &f);
        auto* lv = new ListView(&f);
        lv->set_columns({{"Evento", 60}});
        lv->set_styles(true, true, true);
        for (int i = 1; i <= 10; ++i)
            lv->ListAddItem(QString::number(i));
        l->addWidget(ed);
        l->addWidget(lv);
        QStringList events;
        f.on_lost_focus(lv, [&] { events << "lost:Lv"; });
        f.on_got_focus(lv, [&] { events << "got:Lv"; });
        show_and_activate(f);
        lv->setFocus();
        QTRY_VERIFY(lv->hasFocus());
        // Rows count from one, so this picks the second of ten and leaves room to move both ways.
        // The events logged so far are cleared next, so that the box alone is measured.
        lv->SetSelectedIndex(2);
        events.clear();
        press_default_button_of_next_box();
        f.ShowMessageBox(QString::fromUtf8("Os 36 eventos iniciais são fixos, impossível alterar/excluir !!!"), kExclamation);
        QTRY_VERIFY(f.isActiveWindow());
        QTRY_VERIFY(lv->hasFocus());
        QCOMPARE(events, QStringList{});
        // The key is sent to the widget that really holds the application's focus, as a keyboard
        // would do. From row 2 Down gives 3, Down again 4 and Up 3; a list that lost its current
        // row with the box would land elsewhere.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(lv->SelectedIndex(), 3);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(lv->SelectedIndex(), 4);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(lv->SelectedIndex(), 3);
    }

    void hiding_the_focused_button_is_a_move_inside_the_form()
    {
        // A step hides the frame that holds the focused button, and nothing else can take the
        // focus: the button loses it (FOCUS-FLAG back to "E"), is never pressed while hidden,
        // and the control the operator then enters gets the focus with its GotFocus.
        Form f;
        auto* l = new QVBoxLayout(&f);
        auto* ed = new MaskedEdit(QStringLiteral("X(10)"), &f);
        auto* frame = new Frame(QStringLiteral(" Senha"), &f);
        auto* bt = new QPushButton(QStringLiteral("Entrar"), frame);
        (new QVBoxLayout(frame))->addWidget(bt);
        l->addWidget(ed);
        l->addWidget(frame);
        QStringList events;
        int clicked = 0;
        // This form is built by hand, so the button needs the same pair of flag handlers that
        // TestForm gives Bt_Confirma. The events list logs the button's loss and the field's gain,
        // which are what the test compares.
        f.on_got_focus(bt, [&] { f.set_focus_flag('T'); });
        f.on_lost_focus(bt, [&] { f.set_focus_flag('E'); events << "lost:Bt"; });
        f.on_got_focus(ed, [&] { events << "got:Ed"; });
        QObject::connect(bt, &QPushButton::clicked, [&] { ++clicked; });
        show_and_activate(f);
        bt->setFocus();
        QTRY_VERIFY(bt->hasFocus());
        QCOMPARE(f.focus_flag(), 'T');
        // The field goes first: if it were still visible when the frame disappears, Qt would hand
        // the focus to it and the case of nobody taking the focus would not arise.
        ed->hide();
        frame->hide();
        QCOMPARE(events, QStringList{"lost:Bt"});
        QCOMPARE(f.focus_flag(), 'E');
        QVERIFY(!bt->hasFocus());
        // Sent to the form itself, because no control has the focus now. A form that still
        // remembered the hidden button with flag 'T' could press it here.
        QTest::keyClick(&f, Qt::Key_Return);
        QCOMPARE(clicked, 0);
        ed->show();
        ed->setFocus();
        QTRY_VERIFY(ed->hasFocus());
        QCOMPARE(events, (QStringList{"lost:Bt", "got:Ed"}));
    }

    void opened_runs_once_after_show()
    {
        TestForm f;
        f.show();
        QCOMPARE(f.opened_count, 0);  // after the form has appeared, not inside show()
        QTRY_COMPARE(f.opened_count, 1);
        // Gives the event loop time to deliver a second call, if one had been queued, before the
        // count is compared again.
        QTest::qWait(20);
        QCOMPARE(f.opened_count, 1);
    }

    // ----------------------------------------------------------- controls

    void list_view_rows_from_one_and_hidden_keys()
    {
        ListView lv;
        // The numbers are column widths, and a width of 0 makes the column hidden. Such a column
        // still holds text, which is how a form keeps a row's key out of the operator's sight.
        lv.set_columns({{"Evento", 46}, {QString::fromUtf8("Descrição"), 220}, {"VALFIXO", 0}});
        QVERIFY(lv.isColumnHidden(2));
        QVERIFY(!lv.isColumnHidden(1));
        // Rows and columns count from one in this interface, which leaves 0 free to mean that
        // nothing is selected. isColumnHidden above is Qt's own and counts from zero, so its
        // column 2 is VALFIXO.
        QCOMPARE(lv.SelectedIndex(), 0);
        QCOMPARE(lv.ListAddItem("001"), 1);
        QCOMPARE(lv.ListAddItem("002"), 2);
        QVERIFY(lv.ListItemSetText(2, 3, "000012345"));
        // With two rows and three columns, the refused calls are one row too many, one column too
        // many and row 0. Each gives false and leaves the list as it was, and reading outside the
        // list gives an empty string.
        QVERIFY(!lv.ListItemSetText(3, 1, "x"));
        QVERIFY(!lv.ListItemSetText(1, 4, "x"));
        QVERIFY(!lv.ListItemSetText(0, 1, "x"));
        QCOMPARE(lv.ListItemText(2, 3), QStringLiteral("000012345"));
        QCOMPARE(lv.ListItemText(2, 1), QStringLiteral("002"));
        QCOMPARE(lv.ListItemText(5, 1), QString());
        QSignalSpy sel(&lv, &ListView::SelectionChange);
        lv.SetSelectedIndex(2);
        QCOMPARE(lv.SelectedIndex(), 2);
        // Only a lower bound: the test needs the change to be announced, not a set number of
        // signals for it.
        QVERIFY(sel.count() >= 1);
        lv.SetSelectedIndex(0);
        QCOMPARE(lv.SelectedIndex(), 0);
        lv.ListClear();
        QCOMPARE(lv.ListCount(), 0);
    }

    void list_view_removes_a_row_and_the_rows_below_move_up()
    {
        ListView lv;
        lv.set_columns({{"A", 50}, {"B", 0}});
        for (const char* c : {"a", "b", "c", "d"})
            lv.ListItemSetText(lv.ListAddItem(c), 2, QString(c).toUpper());
        QVERIFY(!lv.ListRemoveItem(0));
        QVERIFY(!lv.ListRemoveItem(5));
        QCOMPARE(lv.ListCount(), 4);
        // Rows a, b, c, d become a, c, d; removing row 3 below takes d and leaves a, c, so the
        // next row added is number 3 again. A row number kept from before a removal may point to
        // another record afterwards.
        QVERIFY(lv.ListRemoveItem(2));
        QCOMPARE(lv.ListCount(), 3);
        QCOMPARE(lv.ListItemText(2, 1), QStringLiteral("c"));
        QCOMPARE(lv.ListItemText(2, 2), QStringLiteral("C"));  // hidden cells move with their row
        QVERIFY(lv.ListRemoveItem(3));
        QCOMPARE(lv.ListItemText(1, 1) + lv.ListItemText(2, 1), QStringLiteral("ac"));
        QCOMPARE(lv.ListAddItem("e"), 3);
    }

    void list_view_fills_in_one_pass()
    {
        ListView lv;
        lv.set_columns({{"A", 50}, {"B", 0}});
        // Three kinds of model signal are watched, because each insertion or cell change would
        // normally make the view work. Filling in one pass has to replace the thousand or more of
        // them with a single reset.
        QSignalSpy inserted(lv.list_model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(lv.list_model(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(lv.list_model(), &QAbstractItemModel::modelReset);
        {
            // A scope guard: from here to the closing brace the list collects its rows silently
            // with painting switched off, and its destructor announces the result. Code that needs
            // the view up to date must come after the brace.
            ListView::Fill fill(lv);
            lv.ListClear();
            for (int i = 1; i <= 500; ++i) {
                const int row = lv.ListAddItem(QString::number(i));
                // Row numbers are right even during the silent fill, so the usual pattern of
                // adding a row and then setting its other cells by the returned number still
                // works.
                QCOMPARE(row, i);
                lv.ListItemSetText(row, 2, QString::number(1000 - i));
            }
            QVERIFY(!lv.updatesEnabled());
        }
        QVERIFY(lv.updatesEnabled());
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(changed.count(), 0);
        // One reset covers both the ListClear inside the scope and the 500 rows with their second
        // cells.
        QCOMPARE(reset.count(), 1);
        QCOMPARE(lv.ListCount(), 500);
        QCOMPARE(lv.ListItemText(500, 2), QStringLiteral("500"));
        // The second column holds 1000 - i, falling from 999 to 500, so the last row has the
        // smallest value and must come first. All values have three digits, so sorting as text or
        // as numbers gives the same order.
        lv.Sort(2, Qt::AscendingOrder);
        QCOMPARE(lv.ListItemText(1, 2), QStringLiteral("500"));
        QCOMPARE(lv.ListItemText(1, 1), QStringLiteral("500"));
    }

    void list_view_sort_keeps_the_picked_row()
    {
        // The highlight and the current row stay on the record picked, wherever the sort moves
        // it, in either order and with a cell or a whole row selected.
        ListView lv;
        lv.set_columns({{"Nome", 80}, {"Chave", 0}});
        const QStringList names{"Carla", "Ana", "Edu", "Bia", "Dora"};
        // The hidden second column gets the order of adding: Carla 1, Ana 2, Edu 3, Bia 4, Dora 5.
        // It identifies a record wherever a sort puts it.
        for (int i = 0; i < names.size(); ++i)
            lv.ListItemSetText(lv.ListAddItem(names[i]), 2, QString::number(i + 1));
        const auto picked = [&lv] { return lv.ListItemText(lv.SelectedIndex(), 2); };
        // The selection and Qt's current row are separate things, and both must follow the record:
        // the highlight shows the pick, while the arrow keys start from the current row. The + 1
        // turns Qt's zero-based row into the list's numbering.
        const auto current = [&lv] { return lv.ListItemText(lv.currentIndex().row() + 1, 2); };
        lv.SetSelectedIndex(3);  // Edu
        lv.Sort(1, Qt::AscendingOrder);
        QCOMPARE(lv.ListItemText(5, 1), QStringLiteral("Edu"));
        // In rising order the names are Ana, Bia, Carla, Dora, Edu, so the pick moves from row 3
        // to row 5. The falling order below brings it to row 1.
        QCOMPARE(lv.SelectedIndex(), 5);
        for (const QModelIndex& i : lv.selectionModel()->selectedIndexes())
            QCOMPARE(i.row(), 4);  // only that row is highlighted
        QCOMPARE(picked(), QStringLiteral("3"));
        QCOMPARE(current(), QStringLiteral("3"));
        lv.Sort(1, Qt::DescendingOrder);
        QCOMPARE(lv.SelectedIndex(), 1);
        QCOMPARE(picked(), QStringLiteral("3"));
        QCOMPARE(current(), QStringLiteral("3"));
        lv.set_styles(true, false, false);
        lv.SetSelectedIndex(4);  // Bia, whole row
        QCOMPARE(picked(), QStringLiteral("4"));
        lv.Sort(2, Qt::AscendingOrder);
        // Sorting by the hidden key restores the order of adding, in which Bia is the fourth: list
        // row 4 and model row 3.
        QCOMPARE(lv.SelectedIndex(), 4);
        QCOMPARE(lv.selectionModel()->selectedRows().size(), 1);
        QCOMPARE(lv.selectionModel()->selectedRows().first().row(), 3);
        QCOMPARE(picked(), QStringLiteral("4"));
        QCOMPARE(current(), QStringLiteral("4"));
        // No selection: a sort picks none.
        lv.SetSelectedIndex(0);
        lv.Sort(1, Qt::AscendingOrder);
        QCOMPARE(lv.SelectedIndex(), 0);
    }

    void combo_list_index_from_one()
    {
        ComboBox cb;
        QCOMPARE(cb.ListIndex(), 0);
        QCOMPARE(cb.ListAddItem("Adiantamento"), 1);
        QCOMPARE(cb.ListAddItem(QString::fromUtf8("Salário")), 2);
        cb.SetListIndex(2);
        QCOMPARE(cb.ListIndex(), 2);
        QCOMPARE(cb.currentText(), QString::fromUtf8("Salário"));
        cb.SetListIndex(0);
        QCOMPARE(cb.ListIndex(), 0);
        // The list has two entries, so 3 lies outside it and the combo box is left with nothing
        // chosen instead of falling back to the last entry.
        cb.SetListIndex(3);
        QCOMPARE(cb.ListIndex(), 0);
    }

    void masked_numbers_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("shown");
        // The value is a whole number without a decimal point; the picture places the comma. With
        // two places after it, 1234567 is shown as 12.345,67, so amounts are handled in
        // hundredths.
        QTest::newRow("money") << "zz.zz9,99" << qint64(1234567) << "12.345,67";
        // Each z turns a leading zero into a blank, and the dot goes blank with them, while 9
        // prints its digit. Five blanks and 0,00 fill the nine places of the picture.
        QTest::newRow("money zero") << "zz.zz9,99" << qint64(0) << "     0,00";
        QTest::newRow("percent") << "zz9,99" << qint64(833) << "  8,33";
        // 100000 stands for 1.000,00, which needs four places before the comma where the picture
        // has three. The field shows stars over its full width of six rather than a number with
        // its front cut off.
        QTest::newRow("overflow") << "zz9,99" << qint64(100000) << "******";
        QTest::newRow("code") << "ZZZZZ9" << qint64(42) << "    42";
        QTest::newRow("digits") << "9(03)" << qint64(7) << "007";
        // A date travels as the number made of its digits, day first, and the slashes come from
        // the picture.
        QTest::newRow("date") << "99/99/9999" << qint64(22062010) << "22/06/2010";
    }

    void masked_numbers()
    {
        QFETCH(QString, mask);
        QFETCH(qint64, value);
        QFETCH(QString, shown);
        MaskedEdit ed(mask);
        // SetNumeric gives true for the overflow row too, so its result does not tell whether the
        // value fitted. The ok flag of GetNumeric does.
        QVERIFY(ed.SetNumeric(value));
        QCOMPARE(ed.text(), shown);
        bool ok = false;
        const qint64 back = ed.GetNumeric(&ok);
        if (shown.contains('*')) {
            QVERIFY(!ok);  // the overflow mark is not a number
            QCOMPARE(back, qint64(0));
        } else {
            QVERIFY(ok);
            QCOMPARE(back, value);
        }
    }

    void masked_typing()
    {
        TestForm f;
        show_and_activate(f);
        f.ed2->setFocus();
        QTRY_VERIFY(f.ed2->hasFocus());
        QTest::keyClicks(f.ed2, "1.2x34,5");  // the letter is refused
        QCOMPARE(f.ed2->text(), QStringLiteral("1.234,5"));
        // A decimal not yet typed counts as zero: 1.234,5 is read as 1234,50 and gives 123450.
        QCOMPARE(f.ed2->GetNumeric(), qint64(123450));
        QTest::keyClicks(f.ed2, "67");  // a third decimal is refused
        QCOMPARE(f.ed2->text(), QStringLiteral("1.234,56"));
        f.bt->setFocus();  // leaving the field shows it through its picture
        // The picture is nine places wide and the typed text has eight, so one leading blank is
        // added when the field is left. During typing the text stays as the keys made it.
        QCOMPARE(f.ed2->text(), QStringLiteral(" 1.234,56"));
        // A text field takes only characters the records can hold, up to its width.
        f.ed1->setFocus();
        f.ed1->clear();
        type_text(f.ed1, QString::fromUtf8("Ação€中ñ1234567890"));
        // The character with no byte in the record's code page is refused by itself and the keys
        // after it go on. Six characters are taken before the digits, so four of the ten digits
        // fit in the width of 10.
        QCOMPARE(f.ed1->text(), QString::fromUtf8("Ação€ñ1234"));
        // The expected literal is split before 1234 because a hex escape takes in all hex digits
        // that follow: written together, \xF11234 would be read as one oversized character.
        QCOMPARE(f.ed1->record_text(), std::string("A\xE7\xE3o\x80\xF1" "1234"));
        // Blanks at the end are kept in the edit text but left off by record_text, so the two
        // getters differ for the same content. Text that is no number reads as 0.
        f.ed1->set_record_text("Sal\xE1rio   ");
        QCOMPARE(f.ed1->GetEditText(), QString::fromUtf8("Salário   "));
        QCOMPARE(f.ed1->record_text(), std::string("Sal\xE1rio"));
        QCOMPARE(f.ed1->GetNumeric(), qint64(0));
    }

    void masked_fields_beep_at_a_refused_key_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("start");   // the text before typing
        QTest::addColumn<int>("caret");       // where the caret stands before typing
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");    // the text after typing
        QTest::addColumn<int>("beeps");
        QTest::addColumn<int>("caret_after");
        // The clerk's "1234,5" in a zz9,99 field: the fourth digit is refused aloud.
        QTest::newRow("fourth digit") << "zz9,99" << "" << 0 << "1234" << "123" << 1 << 3;
        QTest::newRow("third decimal") << "zz9,99" << "" << 0 << "12,345" << "12,34" << 1 << 5;
        QTest::newRow("second comma") << "zz.zz9,99" << "" << 0 << "1,2,3" << "1,23" << 1 << 4;
        // A refused key leaves the caret alone as well as the text: it stays at 1, inside the
        // number, and does not jump to the end.
        QTest::newRow("letter mid-number") << "zz9,99" << "12,34" << 1 << "x" << "12,34" << 1 << 1;
        QTest::newRow("letter in a code") << "ZZZZZ9" << "" << 0 << "12a3" << "123" << 1 << 3;
        QTest::newRow("past the width") << "X(3)" << "" << 0 << "abcd" << "abc" << 1 << 3;
        QTest::newRow("no record byte") << "X(10)" << "ab" << 1 << QString::fromUtf8("中") << "ab" << 1 << 1;
        // The slashes of a date field are always there, so after the single accepted digit the
        // text is 1// and the caret stands behind the 1.
        QTest::newRow("letter in a date") << "99/99/9999" << "" << 0 << "1a" << "1//" << 1 << 1;
        QTest::newRow("taken keys are silent") << "zz.zz9,99" << "" << 0 << "1.234,56" << "1.234,56" << 0 << 8;
    }

    void masked_fields_beep_at_a_refused_key()
    {
        QFETCH(QString, mask);
        QFETCH(QString, start);
        QFETCH(int, caret);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(int, beeps);
        QFETCH(int, caret_after);
        // Declared before the form, so it is destroyed after it and keeps the handler in place for
        // the whole life of the form.
        BeepCounter beep;
        TestForm f;
        MaskedEdit* ed = focused_field(f, mask);
        if (!start.isEmpty())
            ed->setText(start);
        // Must come after setText, which moves the caret to the end of the new text.
        ed->setCursorPosition(caret);
        type_text(ed, keys);
        QCOMPARE(ed->text(), text);
        QCOMPARE(beep.heard, beeps);
        QCOMPARE(ed->cursorPosition(), caret_after);
    }

    void a_click_into_a_full_field_lets_typing_replace_it_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        // Six digits in a six-digit code: without the selection every key would be refused.
        QTest::newRow("full code") << "9(06)" << "000001" << "20" << "20";
        QTest::newRow("amount") << "zz.zz9,99" << " 1.234,56" << "7,5" << "7,5";
        // The digits are typed without slashes over the selected old date; the mask steps over its
        // separators, so 01052010 becomes 01/05/2010.
        QTest::newRow("date") << "99/99/9999" << "15/04/2010" << "01052010" << "01/05/2010";
        QTest::newRow("blank date") << "99/99/9999" << "" << "3103" << "31/03/";
    }

    void a_click_into_a_full_field_lets_typing_replace_it()
    {
        QFETCH(QString, mask);
        QFETCH(QString, start);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        TestForm f;
        MaskedEdit* ed = focused_field(f, mask);
        ed->setText(start);
        // focused_field has left the focus in the tested field. It has to go elsewhere first,
        // because the selection belongs to a click that enters the field and not to one inside it.
        f.ed1->setFocus();
        QTRY_VERIFY(f.ed1->hasFocus());
        QTest::mouseClick(ed, Qt::LeftButton, {}, QPoint(ed->width() / 2, ed->height() / 2));
        QVERIFY(ed->hasFocus());
        QCOMPARE(ed->selectionStart(), 0);
        // Compared with displayText because in a masked field the text can be shorter than what is
        // shown: a date field has ten places, but its text leaves out the blank ones.
        QCOMPARE(ed->selectionLength(), ed->displayText().size());
        type_text(ed, keys);
        QCOMPARE(ed->text(), text);
    }

    void a_click_into_the_focused_field_places_the_caret()
    {
        TestForm f;
        show_and_activate(f);
        f.ed2->setText(QStringLiteral("1.234,56"));
        const QPoint middle(f.ed2->width() / 2, f.ed2->height() / 2);
        QTest::mouseClick(f.ed2, Qt::LeftButton, {}, middle);
        QVERIFY(f.ed2->hasSelectedText());  // entered by the click: selected whole
        // The same point is clicked twice, so the one difference between the two clicks is whether
        // the field already had the focus. This is how an operator can still correct a single
        // digit with the mouse.
        QTest::mouseClick(f.ed2, Qt::LeftButton, {}, middle);
        QVERIFY(!f.ed2->hasSelectedText());  // already focused: the caret goes where clicked
        QCOMPARE(f.ed2->cursorPosition(), f.ed2->cursorPositionAt(middle));
        // Text fields keep the caret where the click put it, however they were entered.
        f.ed1->setText(QStringLiteral("ANA"));
        QTest::mouseClick(f.ed1, Qt::LeftButton, {}, middle);
        QVERIFY(f.ed1->hasFocus());
        QVERIFY(!f.ed1->hasSelectedText());
    }

    void text_fields_refuse_control_characters_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("how");  // paste (Ctrl+V), drop, insert, input method
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("text");  // the field's text after the offer
        const QString start = QStringLiteral("ANA ");  // typed before the offer
        // An offer with one bad character is refused whole. The good part before the tab is not
        // taken either, so the field never ends up holding half of what was pasted.
        QTest::newRow("tab pasted") << "X(45)" << "paste" << "MARIA\tSILVA" << start;
        QTest::newRow("line break pasted") << "X(45)" << "paste" << "MARIA\r\nSILVA" << start;
        QTest::newRow("trailing line feed pasted") << "X(20)" << "paste" << "MARIA\n" << start;
        // The length is given because a C string would end at the NUL and the row would offer just
        // MA.
        QTest::newRow("NUL pasted") << "X(45)" << "paste" << QString::fromLatin1("MA\0RIA", 6) << start;
        QTest::newRow("DEL pasted") << "X(45)" << "paste" << "MARIA\x7F" << start;
        QTest::newRow("escape pasted") << "X(45)" << "paste" << "\x1B[2J" << start;
        // Windows-1252 leaves 0x81, 0x8D, 0x8F, 0x90, 0x9D unassigned: those C1 controls have a
        // byte, yet they are no text either.
        QTest::newRow("C1 control pasted") << "X(45)" << "paste" << QString(QChar(0x8D)) << start;
        QTest::newRow("field without mask") << "" << "paste" << "A\tB" << start;
        QTest::newRow("dropped") << "X(45)" << "drop" << "MARIA\tSILVA" << start;
        QTest::newRow("inserted") << "X(45)" << "insert" << "MARIA\x01" << start;
        QTest::newRow("input method") << "X(45)" << "input method" << "MARIA\x0B" << start;
        // Accented letters and the ordinal sign have bytes in the record's code page and count as
        // text, so the check must not be narrowed to plain ASCII.
        QTest::newRow("plain text pasted") << "X(45)" << "paste" << QString::fromUtf8("JOSÉ Nº 1")
                                           << QString::fromUtf8("ANA JOSÉ Nº 1");
        QTest::newRow("plain text dropped") << "X(45)" << "drop" << "MARIA" << "ANA MARIA";
    }

    void text_fields_refuse_control_characters()
    {
        QFETCH(QString, mask);
        QFETCH(QString, how);
        QFETCH(QString, offered);
        QFETCH(QString, text);
        BeepCounter beep;
        TestForm f;
        MaskedEdit* ed = focused_field(f, mask);
        type_text(ed, QStringLiteral("ANA "));
        if (how == "paste") {
            QApplication::clipboard()->setText(offered);
            QTest::keyClick(ed, Qt::Key_V, Qt::ControlModifier);
        } else if (how == "drop") {
            QMimeData data;
            data.setText(offered);
            // Near the right edge of the field, so the dropped text lands behind the "ANA "
            // already typed.
            const QPointF at(ed->width() - 2, ed->height() / 2);
            // A drop is normally preceded by a drag entering the widget, so both events are sent
            // in that order. sendEvent delivers at once, which lets the events and their data live
            // on the stack.
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(ed, &enter);
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(ed, &drop);
        } else if (how == "insert") {
            ed->insert(offered);
        } else {
            QInputMethodEvent commit;
            // Text from an input method arrives as a commit string and not as key presses, so a
            // check placed only in the key handler would miss it.
            commit.setCommitString(offered);
            QApplication::sendEvent(ed, &commit);
        }
        QCOMPARE(ed->text(), text);
        // The expected count comes from the expected text: unchanged means a refusal and one beep
        // for the whole offer, not one per character. The four keys typed before must have been
        // silent.
        QCOMPARE(beep.heard, text == QStringLiteral("ANA ") ? 1 : 0);  // a refusal is heard
    }

    void frames_cascade()
    {
        Frame outer(QStringLiteral(" Dados"));
        auto* l = new QVBoxLayout(&outer);
        auto* a = new QLineEdit(&outer);
        auto* b = new QLineEdit(&outer);
        l->addWidget(a);
        l->addWidget(b);
        // Switched off by itself, unlike a, which is never touched directly. Qt remembers this, so
        // enabling the frame again brings back a but not b.
        b->setEnabled(false);
        outer.show();
        outer.setEnabled(false);
        QVERIFY(!a->isEnabled());
        outer.setEnabled(true);
        QVERIFY(a->isEnabled());
        QVERIFY(!b->isEnabled());  // keeps its own state
        outer.setVisible(false);
        QVERIFY(!a->isVisible());
        outer.setVisible(true);
        QVERIFY(a->isVisible());
    }

    void toolbar_numbers_buttons()
    {
        ToolBar tb;
        QCOMPARE(tb.add_button("Alterar"), 1);
        QCOMPARE(tb.add_button("Salvar"), 2);
        // The separator takes no number, while the button without a caption after it does.
        // Handlers that choose by number depend on this.
        tb.add_separator();
        QCOMPARE(tb.add_button(""), 3);
        QCOMPARE(tb.add_button("Sair"), 4);
        tb.show();
        QSignalSpy clicks(&tb, &ToolBar::ButtonClick);
        tb.click(4);
        tb.ButtonEnabled(2, false);
        QVERIFY(!tb.button_enabled(2));
        tb.click(2);  // disabled: nothing
        tb.click(3);
        tb.click(9);  // no such button
        // Four presses are tried, 4, 2, 3 and 9, and two get through: button 2 is disabled and 9
        // does not exist. Both are ignored without a signal.
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(clicks[0][0].toInt(), 4);
        QCOMPARE(clicks[1][0].toInt(), 3);
    }

    void toolbar_buttons_work_by_keyboard()
    {
        // The toolbar's buttons are in the Tab order and a focused one counts as a button:
        // Enter (FOCUS-FLAG "T" while it has the focus) or Space presses it. A disabled button
        // is skipped by Tab and its access key does nothing.
        Form f;
        auto* l = new QVBoxLayout(&f);
        auto* tb = new ToolBar(&f);
        // The letter after & is the button's access key, so these answer to Alt with A, S and R.
        // The third button has no caption and therefore no such key.
        tb->add_button(QStringLiteral("&Alterar"));
        tb->add_button(QStringLiteral("&Salvar"));
        tb->add_button(QString());
        tb->add_button(QStringLiteral("Sai&r"));
        tb->ButtonEnabled(2, false);
        tb->ButtonEnabled(3, false);
        auto* ed = new MaskedEdit(QStringLiteral("X(10)"), &f);
        l->addWidget(tb);
        l->addWidget(ed);
        QSignalSpy clicks(tb, &ToolBar::ButtonClick);
        // The toolbar comes first in the Tab order, yet the form opens in its first field.
        show_and_activate(f);
        QTRY_VERIFY(ed->hasFocus());
        QCOMPARE(f.focus_flag(), 'E');
        // Gives the number of the toolbar button that has the focus, or 0 if none has. The toolbar
        // deals in actions, so each is mapped to its widget before the comparison.
        const auto focused_button = [tb]() -> int {
            for (int n = 1; n <= tb->count(); ++n)
                if (tb->widgetForAction(tb->button(n)) == QApplication::focusWidget())
                    return n;
            return 0;
        };
        // Enter in the last field moves on to the first button; it does not press it.
        QTest::keyClick(ed, Qt::Key_Return);
        // The field is the last control, so the move goes round to the start of the Tab order,
        // where the toolbar stands.
        QCOMPARE(focused_button(), 1);
        QCOMPARE(f.focus_flag(), 'T');
        QCOMPARE(clicks.count(), 0);
        QWidget* alterar = QApplication::focusWidget();
        QVERIFY(alterar->hasFocus());
        QStyleOptionToolButton opt;
        opt.initFrom(alterar);
        QVERIFY(opt.state & QStyle::State_HasFocus);
        QTest::keyClick(alterar, Qt::Key_Return);
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(clicks.last()[0].toInt(), 1);
        QTest::keyClick(alterar, Qt::Key_Space);
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(clicks.last()[0].toInt(), 1);
        // Tab skips the disabled buttons 2 and 3.
        QTest::keyClick(alterar, Qt::Key_Tab);
        QCOMPARE(focused_button(), 4);
        QCOMPARE(f.focus_flag(), 'T');
        // Leaving the toolbar for an entry field gives the field its Enter-as-Tab back.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(ed->hasFocus());
        QCOMPARE(f.focus_flag(), 'E');
        // Access keys: Alt and the marked letter press an enabled button, never a disabled one.
        clicks.clear();
        QTest::keyClick(ed, Qt::Key_S, Qt::AltModifier);
        // A press by access key may come a moment later, as the retrying comparisons below allow
        // for. Showing that none comes therefore takes a fixed wait and not an immediate look.
        QTest::qWait(300);
        QCOMPARE(clicks.count(), 0);
        QTest::keyClick(ed, Qt::Key_R, Qt::AltModifier);
        QTRY_COMPARE(clicks.count(), 1);
        QCOMPARE(clicks.last()[0].toInt(), 4);
        tb->ButtonEnabled(2, true);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(clicks.count(), 2);
        QCOMPARE(clicks.last()[0].toInt(), 2);
        // The caption shows without its marker.
        QCOMPARE(tb->button(2)->text(), QStringLiteral("&Salvar"));
        // The marker stays in the caption, where Qt reads it for the access key, but a tooltip
        // would show it as a stray character, so it is taken out there.
        QCOMPARE(tb->button(2)->toolTip(), QStringLiteral("Salvar"));
        // A button disabled while it has the focus gives the focus up; Enter does not press it.
        tb->widgetForAction(tb->button(1))->setFocus();
        QCOMPARE(focused_button(), 1);
        tb->ButtonEnabled(1, false);
        QVERIFY(focused_button() != 1);
        clicks.clear();
        // Enter goes to whatever control took over the focus. That may be another toolbar button
        // which rightly reports a click, so the loop rules out number 1 instead of demanding no
        // clicks.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        for (const QList<QVariant>& click : clicks)
            QVERIFY(click[0].toInt() != 1);
    }

    void refresh_paints_at_once()
    {
        struct Counting : QWidget {
            int paints = 0;
            void paintEvent(QPaintEvent*) override { ++paints; }
        } w;
        w.resize(100, 50);
        w.show();
        // Waits for the window to be on screen, so that the count taken next already includes the
        // first painting.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const int before = w.paints;
        w.update();  // a posted repaint alone does not paint yet
        // update() just posts a request, and nothing between the two lines runs the event loop.
        // Refresh has to paint before it returns, so that a long step can show its progress.
        QCOMPARE(w.paints, before);
        Refresh(&w);
        QVERIFY(w.paints > before);
    }

    void text_boundary()
    {
        QCOMPARE(from_field("Sal\xE1rio   "), QString::fromUtf8("Salário"));
        // from_record keeps the blanks at the end, while from_field above drops them. Choose
        // between them by whether blanks are filling or content.
        QCOMPARE(from_record("13\xBA "), QString::fromUtf8("13º "));
        std::string out = "unchanged";
        QVERIFY(!try_to_record(QString::fromUtf8("中"), out));
        // On failure the output argument is left untouched, so a caller may pass the live value
        // and keep it when the text cannot be stored.
        QCOMPARE(out, std::string("unchanged"));
        QVERIFY(try_to_record(QString::fromUtf8("Não"), out));
        QCOMPARE(out, std::string("N\xE3o"));
    }

    // ----------------------------------------------------------- module loader

    void library_names_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("file");
        // Callers name libraries with the DLL ending, in either case and possibly blank-filled.
        // The ending is exchanged for .so and the rest of the name is kept.
        QTest::newRow("dll") << "020100-PayslipEntry.DLL" << "020100-PayslipEntry.so";
        QTest::newRow("blank-filled") << "020100-PayslipEntry.DLL     " << "020100-PayslipEntry.so";
        QTest::newRow("lower dll") << "999999-Lookups.dll" << "999999-Lookups.so";
        QTest::newRow("so") << "999999-Lookups.so" << "999999-Lookups.so";
        // An empty second column means the name is refused and the path comes back empty. This
        // covers names without a known ending, with a folder part in either slash style, with a
        // leading dot, or with nothing before the ending.
        QTest::newRow("no extension") << "020100-PayslipEntry" << "";
        QTest::newRow("path") << "../lib/evil.DLL" << "";
        QTest::newRow("absolute") << "/tmp/evil.DLL" << "";
        QTest::newRow("windows path") << "C:\\x\\evil.DLL" << "";
        QTest::newRow("hidden") << ".evil.DLL" << "";
        QTest::newRow("empty") << ".DLL" << "";
    }

    void library_names()
    {
        QFETCH(QString, library);
        QFETCH(QString, file);
        const auto path = module_library_path(library.toStdString());
        if (file.isEmpty()) {
            QVERIFY(path.empty());
        } else {
            QCOMPARE(QString::fromStdString(path.filename().string()), file);
            // The library is always looked for in the program folder itself, so the result does
            // not depend on the current directory.
            QCOMPARE(path.parent_path(), zelta::folders::program_folder());
        }
    }

    void missing_library_and_form_are_reported()
    {
        Boxes script;
        QCOMPARE(OpenModuleForm("990009-Ausente", "990009-Ausente.DLL"), OpenResult::MissingLibrary);
        // The library of this call exists but holds no form of that name, which has to be told
        // apart from a missing library. The box therefore names both the form and the file.
        QCOMPARE(OpenModuleForm("990001-Nada", "990001-TestForms.DLL"), OpenResult::MissingForm);
        QCOMPARE(OpenModuleForm("x", "../x.DLL"), OpenResult::BadName);
        QCOMPARE(script.shown.size(), std::size_t(3));
        for (const Box& b : script.shown)
            QCOMPARE(b.style, 16);
        QVERIFY(script.shown[0].text.contains("990009-Ausente.so"));
        QVERIFY(script.shown[1].text.contains("990001-Nada"));
        QVERIFY(script.shown[1].text.contains("990001-TestForms.so"));
    }

    void module_form_opens_modally_and_library_stays_loaded()
    {
        // The module asks for the same record name and size and gets the same bytes. The test
        // keeps this pointer across the openings and reads in it what the form wrote.
        char* link = zelta::shared_record("L-LINK", 332);
        link[0] = ' ';
        link[1] = ' ';
        // The call returns when the form has closed itself, so the record can be read right after
        // it. The '1' below holds only while this is the first opening of the counter form in the
        // run; an earlier test opening it would shift the numbers.
        QCOMPARE(OpenModuleForm("990001-Counter  ", "990001-TestForms.DLL  "), OpenResult::Opened);
        QCOMPARE(link[0], '1');
        QCOMPARE(link[1], ' ');  // CloseForm ended the step
        QCOMPARE(OpenModuleForm("990001-Counter", "990001-TestForms.DLL"), OpenResult::Opened);
        QCOMPARE(link[0], '2');  // the library's storage lasted
        // This form calls CloseForm straight from opened(), with no step running, and the opening
        // still counts as Opened.
        QCOMPARE(OpenModuleForm("990001-Other", "990001-TestForms.DLL"), OpenResult::Opened);
    }

    // ----------------------------------------------------------- password

    void password_checks_data()
    {
        QTest::addColumn<QByteArray>("stored");  // set through set_password; "clear:" = old record
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<int>("expected");
        const int W = int(PasswordCheck::Wrong), R = int(PasswordCheck::Right), C = int(PasswordCheck::RightInClear);
        // A record without a password accepts an empty or blank entry but still rejects real text,
        // as the third row shows.
        QTest::newRow("new record, empty field") << QByteArray("") << QByteArray("") << R;
        QTest::newRow("new record, blanks") << QByteArray("") << QByteArray("   ") << R;
        QTest::newRow("new record, text") << QByteArray("") << QByteArray("a") << W;
        QTest::newRow("hash, as stored") << QByteArray("senha") << QByteArray("senha") << R;
        QTest::newRow("hash, trailing blanks") << QByteArray("senha") << QByteArray("senha   ") << R;
        QTest::newRow("hash, capitals") << QByteArray("senha") << QByteArray("SENHA") << W;
        QTest::newRow("hash, leading blank") << QByteArray("senha") << QByteArray(" senha") << W;
        QTest::newRow("hash, empty") << QByteArray("senha") << QByteArray("") << W;
        QTest::newRow("hash, ten chars") << QByteArray("0123456789") << QByteArray("0123456789") << R;
        // Ten characters is the limit. The eleventh must make the entry wrong; if the entry were
        // cut to ten, it would match the stored password.
        QTest::newRow("hash, eleven typed") << QByteArray("0123456789") << QByteArray("0123456789x") << W;
        // The entry is in record bytes, not UTF-8, so accented letters take one byte each and
        // count once toward the ten.
        QTest::newRow("hash, accent") << QByteArray("a\xE7\xE3o") << QByteArray("a\xE7\xE3o") << R;
        // An old record with a readable password gives an answer of its own, distinct from Right,
        // which lets the caller see that the password is still to be moved to a hash.
        QTest::newRow("clear, right") << QByteArray("clear:segredo") << QByteArray("segredo") << C;
        QTest::newRow("clear, capitals") << QByteArray("clear:segredo") << QByteArray("Segredo") << W;
        QTest::newRow("clear, leading blank") << QByteArray("clear:segredo") << QByteArray(" segredo") << W;
    }

    void password_checks()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, typed);
        QFETCH(int, expected);
        zelta::ParametRec rec;
        // The marker exists in the test table only. Its six characters are cut off and the rest is
        // written straight into the old password field, past set_password.
        if (stored.startsWith("clear:")) {
            rec.set_senhpar(stored.mid(6).toStdString());
        } else {
            QVERIFY(set_password(rec, stored.toStdString()));
            // The hash goes into the filler, and the ten bytes of the old field are blanked
            // whether or not a password was set.
            QCOMPARE(QByteArray::fromStdString(rec.senhpar()), QByteArray(10, ' '));
            // rfind with position 0 can match only at the start, so this asks whether the filler
            // begins with the hash's marker. With an empty password the filler is a hundred blanks
            // instead.
            if (!stored.isEmpty())
                QVERIFY(rec.filler().rfind("$argon2id$", 0) == 0);
            else
                QCOMPARE(QByteArray::fromStdString(rec.filler()), QByteArray(100, ' '));
        }
        QCOMPARE(int(check_password(rec, typed.toStdString())), expected);
    }

    void password_move_and_limits()
    {
        zelta::ParametRec rec;
        rec.set_senhpar("antiga");
        QVERIFY(has_password(rec));
        QCOMPARE(check_password(rec, "antiga"), PasswordCheck::RightInClear);
        // Setting the same password again is how an old record is moved: the check changes from
        // RightInClear to Right, and the whole record is searched to see that the readable form is
        // gone.
        QVERIFY(set_password(rec, "antiga"));
        QCOMPARE(check_password(rec, "antiga"), PasswordCheck::Right);
        QVERIFY(rec.bytes().find("antiga") == std::string::npos);  // never kept in the clear
        // Two hashes of one password differ (salted).
        zelta::ParametRec other;
        QVERIFY(set_password(other, "antiga"));
        // Because of this, two records cannot be compared for the same password by their bytes. A
        // typed password has to go through check_password.
        QVERIFY(other.filler() != rec.filler());
        // Too long: refused, record unchanged.
        const std::string before = rec.bytes();
        // Eleven characters, one over the limit. The bytes are compared as a whole to show that
        // the refusal comes before anything is written, so the old password goes on working.
        QVERIFY(!set_password(rec, "01234567890"));
        QCOMPARE(rec.bytes(), before);
        // Back to no password.
        QVERIFY(set_password(rec, ""));
        QVERIFY(!has_password(rec));
        // A filler that holds no hash does not lock the operator out.
        zelta::ParametRec junk;
        // Bytes that do not form a hash count as no password, so an empty entry is right. Records
        // whose filler was never blanked must remain usable.
        junk.set_filler("lixo qualquer");
        QCOMPARE(check_password(junk, ""), PasswordCheck::Right);
    }

private:
    // A member and not a local, so it is set up before the first test and taken down after the
    // last. All tests in one run share it.
    zelta::testing::DataRoot root_;  // each run its own data root and home
};

// Supplies main, which creates the application object before the test object, so root_ is built
// with Qt already running. The generated file is included below because the Q_OBJECT class is
// declared in this source file and not in a header.
QTEST_MAIN(UiTests)
#include "ui_tests.moc"
