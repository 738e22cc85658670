#pragma once
// ShowMessageBox: every message of the system goes through this one call, and the call goes
// through one replaceable seam, so that tests answer the boxes and read their texts.
//
// Styles and answers are the system's numbers:
//   16 stop, 48 exclamation, 64 information: one "OK" button, answer 1
//   36 question "Sim" / "Não", "Sim" the default button
//   292 question "Sim" / "Não", "Não" the default button (before deletions)
//   answers: 6 Sim, 7 Não, 1 OK
#include <QString>

#include <functional>

class QWidget;

namespace zelta::ui {

enum MessageStyle : int {
    kStop = 16,
    kQuestion = 36,
    kExclamation = 48,
    kInformation = 64,
    kQuestionDefaultNo = 292,
};

enum MessageAnswer : int {
    kOk = 1,
    kYes = 6,
    kNo = 7,
};

// Shows `text` (trailing blanks dropped; a line break may be written "\n", "\r\n" or "\n\r")
// with `style`, modal over `parent` (or the active window), and returns the answer.
// An unknown style is shown as information.
int ShowMessageBox(const QString& text, int style, QWidget* parent = nullptr);

// The seam: a handler receives the text exactly as passed (blanks and line breaks included)
// and the style, and returns the answer. Returns the handler it replaces; an empty handler
// restores the real boxes.
using MessageBoxHandler = std::function<int(const QString& text, int style)>;
MessageBoxHandler set_message_box_handler(MessageBoxHandler handler);

// The real box, without the seam (used by the default handler).
int show_real_message_box(const QString& text, int style, QWidget* parent);

}  // namespace zelta::ui
