#pragma once
// The layout of a print job's records on pages, and the painter that draws a page. A job keeps
// no laid-out page: its records wait in its spool (spool.h) and each page is laid out, its
// photos decoded and drawn when it is sent, then let go.
#include "zelta/print/overlay.h"
#include "zelta/print/print_settings.h"
#include "zelta/print/status.h"

#include <QImage>
#include <QSizeF>

#include <memory>
#include <string>
#include <vector>

class QPaintDevice;
class QPagedPaintDevice;
class QPainter;

namespace zelta::print::detail {

// A group or overlay name as modules hand it (8 bytes, blank- or zero-filled) without its fill.
std::string trim8(std::string_view name);

// A decoded photo, counted while it lives (job_memory.h): what a job holds is seen, not guessed.
class HeldPicture {
public:
    HeldPicture() = default;
    explicit HeldPicture(QImage image);
    HeldPicture(HeldPicture&& other) noexcept;
    HeldPicture& operator=(HeldPicture&& other) noexcept;
    HeldPicture(const HeldPicture&) = delete;
    HeldPicture& operator=(const HeldPicture&) = delete;
    ~HeldPicture();

    bool isNull() const { return image_.isNull(); }
    const QImage& image() const { return image_; }

private:
    void let_go();
    QImage image_;
};

struct Placed {
    const GroupSpec* group = nullptr;
    std::string bytes;
    double ox = 0, oy = 0;              // the group's origin on the page, mm
    std::vector<HeldPicture> pictures;  // per field of the group, null for a text field; none without pictures
};

struct Page {
    std::vector<Placed> items;
};

// Where the records go, page by page, as the overlay's groups say. It keeps only its place on
// the current page, never the records.
class Layout {
public:
    // The group's origin for the next record; starts a new page first when the record needs one.
    void place(const GroupSpec& g, bool page_advance, double& ox, double& oy);
    int pages() const { return pages_; }

private:
    void new_page();
    int pages_ = 0;
    bool page_empty_ = true;
    bool have_cursor_ = false;
    double cursor_ = 0;
    int lines_ = 0;
    std::size_t slot_ = 0;
};

// The resolution a job is drawn at: the PDF's. A picture is kept at the size its frame prints it
// at this resolution; a printer gets the same pixels.
inline constexpr int kPrintDpi = 600;

// The picture a "B" field names, loaded only from the photo folder and kept no larger than its
// frame (`frame_mm`, w x h) prints it at kPrintDpi, its proportions kept. A good photo that
// memory cannot decode answers OutOfMemory, never PictureUnreadable.
// `Check` only answers for the photo (a record's write, which lets it go at once): it is decoded
// as for drawing but not brought to its frame, which its page's drawing does.
enum class PhotoUse { Draw, Check };
Status load_photo(std::string_view field_bytes, QSizeF frame_mm, QImage& out, PhotoUse use = PhotoUse::Draw);

// `src` brought to `size` by averaging, for each pixel, the area of `src` under it (its alpha
// weighing its colour), on the calling thread alone; RGB32, or ARGB32 when `src` has alpha.
// Null when memory ran short.
QImage area_average(const QImage& src, QSize size);

// The pictures of one record of group `g` (a null one per text field; none at all for a record
// without pictures), loaded as load_photo says; `overlay` names the overlay in messages.
Status load_pictures(const GroupSpec& g, std::string_view record, const std::string& overlay,
                     std::vector<HeldPicture>& out, PhotoUse use = PhotoUse::Draw);

// The page layout the job asks for (paper, orientation, no margins: positions count from the
// paper's corner).
void apply_page(QPagedPaintDevice& device, const PrintSettings& settings);
// The paper's size as it lies (landscape turned), mm.
QSizeF paper_mm(const PrintSettings& settings);

class PagePainter;

// Draws pages one after another on a paged device (the PDF writer, a printer): each page is
// drawn as it comes and nothing of it is kept.
class DocumentPainter {
public:
    DocumentPainter(const Overlay& overlay, const PrintSettings& settings, QPagedPaintDevice& device);
    ~DocumentPainter();
    bool begin(std::string* error);
    bool page(const Page& page, std::string* error);
    bool end(std::string* error);

private:
    const Overlay& overlay_;
    const PrintSettings& settings_;
    QPagedPaintDevice& device_;
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<PagePainter> draw_;
    int pages_ = 0;
};

// Draws one page on an image (the preview) whose dots per metre give its resolution.
void draw_page_on(QImage& image, const Overlay& overlay, const PrintSettings& settings, const Page& page);

}  // namespace zelta::print::detail
