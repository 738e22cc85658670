#pragma once
// An employee's photo on a form: "<six digits>.bmp" of the photo folder, read only as the badges
// read it (zelta::folders::read_photo: a regular file inside the folder, no link followed, no
// wait on a pipe, a size limit), and drawn whole in its frame with its proportions kept.
#include <QLabel>

#include <cstdint>

namespace zelta::ui {

// A label that draws its pixmap whole, centred, scaled to its contents keeping its proportions;
// drawn as it is even while disabled (the browse states disable the frames around it).
class PhotoLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// Shows employee `code`'s photo in `label`; none (the label cleared) when the photo is missing,
// refused or no picture, or the code is 0. True when a photo is shown.
bool show_employee_photo(QLabel* label, std::int64_t code);

}  // namespace zelta::ui
