/*
 * Answers message boxes in place of an operator. Boxes replaces the message box handler with one
 * that records the box, runs the hook and picks the answer, while press_default_button_of_next_box
 * works apart from it, on real QMessageBox windows through the event loop.
 */
#include "boxes.h"

#include "zelta/ui/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <memory>

namespace zelta::testing {

namespace {
QString without_blanks(QString t)
{
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    return t;
}
}  // namespace

Boxes::Boxes(std::vector<int> answers) : answers_(std::move(answers)) { install(); }

Boxes::Boxes(std::function<int(const QString&, int)> answer) : answer_(std::move(answer)) { install(); }

void Boxes::install()
{
    // The handler holds this, so the object must outlive its installation. Nested objects must end
    // in reverse order, as each puts back the handler it found.
    previous_ = ui::set_message_box_handler([this](const QString& text, int style) {
        shown.push_back({text, style});
        if (on_box)
            on_box(shown.back());
        if (answer_)
            return answer_(text, style);
        // Only questions use up answers: with one scripted answer, the second question gets kYes.
        if (style == ui::kQuestion || style == ui::kQuestionDefaultNo)
            return next_ < answers_.size() ? answers_[next_++] : int(ui::kYes);
        return int(ui::kOk);
    });
}

Boxes::~Boxes() { ui::set_message_box_handler(previous_); }

QString Boxes::last_text() const { return shown.empty() ? QString() : without_blanks(shown.back().text); }

void press_default_button_of_next_box()
{
    // The function schedules itself again, so it lives on the heap, kept by its own capture after
    // this call returns.
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [attempt] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QWidget* focused = QApplication::focusWidget();
        if (box == nullptr || !box->isVisible() || focused == nullptr || focused->window() != box) {
            QTimer::singleShot(10, *attempt);
            return;
        }
        QTest::keyClick(focused, Qt::Key_Return);
    };
    QTimer::singleShot(10, *attempt);
}

QStringList Boxes::texts() const
{
    QStringList l;
    for (const Box& b : shown)
        l << without_blanks(b.text);
    return l;
}

}  // namespace zelta::testing
