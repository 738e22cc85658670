#pragma once
// The message boxes of a test, answered through the runtime's seam and kept for reading.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace zelta::testing {

struct Box {
    QString text;  // as passed to ShowMessageBox, blanks included
    int style;
};

// While it lives, every box is kept in `shown` and answered: by `answer` when given, otherwise
// each question (36, 292) takes the next scripted answer (Yes when the script has run out) and
// every other box OK. `on_box`, when set, runs before the answer is given (to act while a box
// is up). The previous handler comes back on destruction.
class Boxes {
public:
    explicit Boxes(std::vector<int> answers = {});
    explicit Boxes(std::function<int(const QString& text, int style)> answer);
    ~Boxes();
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;

    std::vector<Box> shown;
    std::function<void(const Box&)> on_box;
    QString last_text() const;  // without its trailing blanks
    QStringList texts() const;  // every text, without trailing blanks

private:
    void install();
    std::vector<int> answers_;
    std::size_t next_ = 0;
    std::function<int(const QString&, int)> answer_;
    std::function<int(const QString&, int)> previous_;
};

// Answers the next real message box (not the seam) as the operator would, for tests that must
// see what the box does to the focus and the windows: Enter once the box is up and has the
// focus, which presses its default button. Call it just before the step that shows the box.
void press_default_button_of_next_box();

}  // namespace zelta::testing
