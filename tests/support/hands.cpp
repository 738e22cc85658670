/*
 * Sends key and mouse events to widgets, so that a test works a form as an operator does, and
 * reads toolbars and lists back as text. Callers count rows, columns and buttons from 1; the Qt
 * model and header count from 0, so 1 is taken off where they are asked.
 */
#include "hands.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTest>

namespace zelta::testing {

void type_text(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        // The key code is 0 and the text alone carries the character, so an accented letter needs
        // no key of its own.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

void type_into(QWidget* form, const char* name, const QString& text)
{
    if (auto* w = control<QWidget>(form, QString::fromLatin1(name))) {
        w->setFocus(Qt::OtherFocusReason);
        type_text(w, text);
    }
}

void press_enter(QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

QString toolbar_buttons(QWidget* form)
{
    auto* bar = control<ui::ToolBar>(form, QStringLiteral("ToolBar"));
    QString s;
    // A missing toolbar gives an empty string, not a row of zeros.
    for (int n = 1; bar != nullptr && n <= bar->count(); ++n)
        s += bar->button_enabled(n) ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

void click_button(QWidget* form, int number)
{
    if (auto* bar = control<ui::ToolBar>(form, QStringLiteral("ToolBar")))
        bar->click(number);
}

namespace {

QPoint row_point(ui::ListView* list, int row)
{
    const QModelIndex i = list->model()->index(row - 1, 0);
    // Scrolled into view first, because the rectangle is relative to the viewport and a click
    // outside it would miss the row.
    list->scrollTo(i);
    return list->visualRect(i).center();
}

void double_click_at(ui::ListView* list, QPoint p)
{
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, p);
    // The double click may have closed the form, and a hidden list gets no last release.
    if (list->isVisible())
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, p);
}

}  // namespace

void click_row(ui::ListView* list, int row) { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row_point(list, row)); }

void double_click_row(ui::ListView* list, int row) { double_click_at(list, row_point(list, row)); }

void double_click_empty(ui::ListView* list) { double_click_at(list, QPoint(5, list->viewport()->height() - 3)); }

void click_header(ui::ListView* list, int column)
{
    QHeaderView* h = list->horizontalHeader();
    // The middle of the section: one that starts at 100 and is 80 wide is clicked at 140.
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

}  // namespace zelta::testing
