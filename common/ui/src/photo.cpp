/*
 * Loads an employee's photo into a label and paints it as large as the label allows, proportions
 * kept. A photo that cannot be read or decoded leaves the label empty.
 */
#include "zelta/ui/photo.h"

#include "zelta/folders.h"

#include <QPainter>
#include <QPixmap>

#include <string>

namespace zelta::ui {

void PhotoLabel::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);  // the frame's box, if it has one
    const QPixmap p = pixmap();
    if (p.isNull())
        return;
    const QRect room = contentsRect();
    QSize size = p.size();
    // A 300x400 picture in a 120x120 room becomes 90x120 and is drawn 15 pixels in from the left.
    size.scale(room.size(), Qt::KeepAspectRatio);
    const QRect target(room.x() + (room.width() - size.width()) / 2, room.y() + (room.height() - size.height()) / 2,
                       size.width(), size.height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, p);
}

bool show_employee_photo(QLabel* label, std::int64_t code)
{
    std::string bytes;
    QPixmap picture;
    // The order matters: code 0 reads no file, and bytes are decoded only after a good read.
    const bool shown = code != 0 && folders::read_photo(folders::photo_name(code), bytes, nullptr) == folders::PhotoRead::Ok &&
                       picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<uint>(bytes.size()));
    if (shown)
        label->setPixmap(picture);
    else
        label->clear();
    return shown;
}

}  // namespace zelta::ui
