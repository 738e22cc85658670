/*
 * Shows the program's message boxes and turns the answer into a return code. ShowMessageBox hands
 * the text and style to the installed handler if there is one, and otherwise to
 * show_real_message_box, which builds a Qt box. Both paths hold a ModalScope while they wait for
 * the answer.
 */
#include "zelta/ui/message_box.h"

#include "zelta/ui/form.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>

namespace zelta::ui {

namespace {

MessageBoxHandler& handler()
{
    static MessageBoxHandler h;
    return h;
}

QString screen_text(QString text)
{
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    // The pairs go first: a lone-CR pass before them would turn "\r\n" into two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace

// Returns the handler it replaces so the caller can put it back; setting an empty one brings the
// real box back.
MessageBoxHandler set_message_box_handler(MessageBoxHandler h)
{
    MessageBoxHandler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}

int show_real_message_box(const QString& text, int style, QWidget* parent)
{
    if (parent == nullptr)
        parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    // The window the box belongs to gets the focus back when the box closes, as a desktop
    // gives it back to a dialog's owner; without a window manager nothing else would.
    const QPointer<QWidget> owner = parent != nullptr ? parent->window() : nullptr;
    // Declared before the box, so it runs after the box is destroyed. The QPointer reads null if
    // the owner was deleted while the box was up.
    const auto give_back = qScopeGuard([&owner] {
        if (owner != nullptr && owner->isVisible() && !owner->isActiveWindow())
            owner->activateWindow();
    });
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Zelta"));
    box.setText(screen_text(text));
    // Keeps Qt from reading a text that looks like markup as rich text.
    box.setTextFormat(Qt::PlainText);
    switch (style) {
    case kStop:
        box.setIcon(QMessageBox::Critical);
        break;
    case kExclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case kQuestion:
    case kQuestionDefaultNo:
        box.setIcon(QMessageBox::Question);
        break;
    default:
        box.setIcon(QMessageBox::Information);
        break;
    }
    if (style == kQuestion || style == kQuestionDefaultNo) {
        QPushButton* yes = box.addButton(QString::fromUtf8("Sim"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QString::fromUtf8("Não"), QMessageBox::NoRole);
        box.setDefaultButton(style == kQuestionDefaultNo ? no : yes);
        // Escape counts as No even when Yes is the default button.
        box.setEscapeButton(no);
        ModalScope modal;
        box.exec();
        return box.clickedButton() == yes ? kYes : kNo;
    }
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    ModalScope modal;
    box.exec();
    return kOk;
}

int ShowMessageBox(const QString& text, int style, QWidget* parent)
{
    if (handler()) {
        ModalScope modal;
        return handler()(text, style);
    }
    return show_real_message_box(text, style, parent);
}

}  // namespace zelta::ui
