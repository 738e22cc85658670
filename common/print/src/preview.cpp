/*
 * Shows a print job one page at a time in a modal dialog, from which the operator moves between
 * pages, zooms or prints. The navigation and zoom buttons change the current page or the zoom and
 * go through redraw(), which has the draw callback paint a new image for the label. Failures from
 * drawing or printing end in fail(), which keeps the first one for run() to return.
 */
#include "preview.h"

#include "layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <new>

namespace zelta::print::detail {

namespace {

constexpr double kScreenDpi = 96.0;
// From 1.0 six steps up reach about 3.81 and the seventh is held at 4.0. A step back starts from
// the limit itself, 4.0 to 3.2, so the levels then differ from those on the way up.
constexpr double kZoomStep = 1.25;
constexpr double kZoomLeast = 0.25;
constexpr double kZoomMost = 4.0;

QPushButton* button(const char* name, const QString& text, QWidget* parent, QHBoxLayout* row)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one of them.
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
}

}  // namespace

PreviewDialog::PreviewDialog(const QString& title, int pages, const PrintSettings& settings, DrawPage draw,
                             Print print, QWidget* parent)
    : QDialog(parent), pages_(pages), settings_(settings), draw_(std::move(draw)), print_(std::move(print))
{
    setObjectName(QStringLiteral("zelta-print-preview"));
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    QPushButton* first = button("preview-first", QStringLiteral("|<"), this, row);
    QPushButton* back = button("preview-previous", QStringLiteral("<"), this, row);
    where_ = new QLabel(this);
    where_->setObjectName(QStringLiteral("preview-where"));
    row->addWidget(where_);
    QPushButton* next = button("preview-next", QStringLiteral(">"), this, row);
    QPushButton* last = button("preview-last", QStringLiteral(">|"), this, row);
    row->addSpacing(16);
    QPushButton* smaller = button("preview-zoom-out", QStringLiteral("-"), this, row);
    QPushButton* larger = button("preview-zoom-in", QStringLiteral("+"), this, row);
    row->addStretch(1);
    QPushButton* print_button = button("preview-print", QStringLiteral("Imprimir"), this, row);
    QPushButton* close_button = button("preview-close", QStringLiteral("Fechar"), this, row);
    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    sheet_ = new QLabel;
    sheet_->setObjectName(QStringLiteral("preview-page"));
    // The label was made without a parent; the scroll area takes ownership of it here.
    scroll_->setWidget(sheet_);
    column->addWidget(scroll_, 1);

    connect(first, &QPushButton::clicked, this, [this] { show_page(0); });
    connect(back, &QPushButton::clicked, this, [this] { show_page(page_ - 1); });
    connect(next, &QPushButton::clicked, this, [this] { show_page(page_ + 1); });
    connect(last, &QPushButton::clicked, this, [this] { show_page(pages_ - 1); });
    connect(smaller, &QPushButton::clicked, this, [this] {
        zoom_ = std::max(kZoomLeast, zoom_ / kZoomStep);
        redraw();
    });
    connect(larger, &QPushButton::clicked, this, [this] {
        zoom_ = std::min(kZoomMost, zoom_ * kZoomStep);
        redraw();
    });
    connect(print_button, &QPushButton::clicked, this, [this] { print_it(); });
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
    resize(900, 1000);
}

Status PreviewDialog::run()
{
    outcome_ = Status::success();
    // Drawn while the dialog is still hidden, so a failure on the first page is returned without a
    // window opening.
    redraw();
    if (outcome_.ok())
        exec();
    return outcome_;
}

void PreviewDialog::show_page(int page)
{
    // The buttons pass page_ - 1 or page_ + 1 unchecked and rely on this clamp: with 5 pages, a
    // request for 5 gives 4. With no pages the upper bound is raised to 0, since std::clamp needs
    // it not below the lower one.
    const int wanted = std::clamp(page, 0, std::max(0, pages_ - 1));
    if (wanted == page_ && sheet_->pixmap().isNull() == false)
        return;
    page_ = wanted;
    redraw();
}

void PreviewDialog::fail(Status s)
{
    // A later failure does not replace the first. The dialog is rejected only when on screen;
    // before exec() it is run() that sees outcome_ and stops.
    if (outcome_.ok())
        outcome_ = std::move(s);
    sheet_->setPixmap(QPixmap());
    if (isVisible())
        reject();
}

// The shown page is drawn again from the records, at the zoom's resolution, and the earlier
// picture let go first: never two pages at once.
void PreviewDialog::redraw()
{
    where_->setText(QStringLiteral("%1 / %2").arg(page_ + 1).arg(pages_));
    sheet_->setPixmap(QPixmap());
    try {
        const double dpi = kScreenDpi * zoom_;
        const QSizeF mm = paper_mm(settings_);
        // Millimetres to pixels: a width of 210 mm at zoom 1 is 210 * 96 / 25.4 = 793.7, rounded
        // to 794.
        QImage image(std::max(1, int(std::lround(mm.width() * dpi / 25.4))),
                     std::max(1, int(std::lround(mm.height() * dpi / 25.4))), QImage::Format_RGB32);
        // QImage answers a failed allocation with a null image, not an exception, so the catch
        // below would miss it.
        if (image.isNull())
            return fail(Status::fail(Code::OutOfMemory, "página " + std::to_string(page_ + 1)));
        // 96 dpi gives 3780 dots per metre. A painter on the image takes its logical resolution
        // from this, so it has to follow the zoom as the pixel size does.
        const int dots = int(std::lround(dpi / 0.0254));
        image.setDotsPerMeterX(dots);
        image.setDotsPerMeterY(dots);
        image.fill(Qt::white);
        if (Status s = draw_(page_, image); !s.ok())
            return fail(std::move(s));
        sheet_->setPixmap(QPixmap::fromImage(std::move(image)));
        // The scroll area does not resize its widget by default, so the label must take the new
        // picture's size itself.
        sheet_->adjustSize();
    } catch (const std::bad_alloc&) {
        fail(Status::fail(Code::OutOfMemory, "página " + std::to_string(page_ + 1)));
    }
}

void PreviewDialog::print_it()
{
    // This runs from a button's signal, and Qt does not support exceptions passing through its
    // event loop, so memory running short has to become a Status here.
    try {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(windowTitle());
        apply_page(printer, settings_);
        printer.setFullPage(true);
        QPrintDialog dialog(&printer, this);
        dialog.setWindowTitle(windowTitle());
        if (dialog.exec() != QDialog::Accepted)
            return;  // back to the preview
        if (Status s = print_(printer); !s.ok())
            return fail(std::move(s));
        accept();
    } catch (const std::bad_alloc&) {
        fail(Status::fail(Code::OutOfMemory, windowTitle().toStdString()));
    }
}

}  // namespace zelta::print::detail
