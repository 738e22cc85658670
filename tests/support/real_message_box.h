#pragma once
// Answers the next real message box as the operator would, for tests that must see what the box
// does to the focus and the windows (the seam skips both): Enter once the box is up and has the
// focus, which presses its default button.
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace zelta::testing {

inline void press_default_button_of_next_box()
{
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

}  // namespace zelta::testing
