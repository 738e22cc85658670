#pragma once
// The operator's hands: controls found by their objectName, typing, clicks and keys.
#include "zelta/ui/controls.h"

#include <QString>
#include <QStringList>
#include <QWidget>

namespace zelta::testing {

// The control named `name` in `form`; null (with a warning) when it is missing.
template <class T>
T* control(QWidget* form, const QString& name)
{
    T* c = form->findChild<T*>(name);
    if (c == nullptr)
        qWarning("control %s missing", qPrintable(name));
    return c;
}
template <class T>
T* control(QWidget& form, const char* name)
{
    return control<T>(&form, QString::fromLatin1(name));
}

// Types `text` into `w` as key presses, one character each (accents included).
void type_text(QWidget* w, const QString& text);
// The same into the control named `name` of `form`, after giving it the focus.
void type_into(QWidget* form, const char* name, const QString& text);
void press_enter(QWidget* w);
void click(QWidget* w);

// The toolbar "ToolBar" of `form`: a "1" for each enabled button and a "0" for each disabled
// one, in button order ("100101").
QString toolbar_buttons(QWidget* form);
// Presses button `number` of the form's toolbar as the operator would.
void click_button(QWidget* form, int number);

// List views (rows and columns from 1).
void click_row(ui::ListView* list, int row);
void double_click_row(ui::ListView* list, int row);
// A double click below the last row.
void double_click_empty(ui::ListView* list);
void click_header(ui::ListView* list, int column);
// The cells of one column, top to bottom.
QStringList column(const ui::ListView* list, int column);

}  // namespace zelta::testing
