#pragma once
// The laid-out document of a print job: pages of placed records, and the painter that draws them.
#include "zelta/print/overlay.h"
#include "zelta/print/print_settings.h"

#include <QImage>
#include <QSizeF>

#include <string>
#include <vector>

class QPagedPaintDevice;

namespace zelta::print::detail {

struct Placed {
    const GroupSpec* group = nullptr;
    std::string bytes;
    double ox = 0, oy = 0;        // the group's origin on the page, mm
    std::vector<QImage> pictures;  // per field of the group; null for a text field
};

struct Page {
    std::vector<Placed> items;
};

// Places records page by page as the overlay's groups say.
class Layout {
public:
    void place(Placed item, bool page_advance);
    const std::vector<Page>& pages() const { return pages_; }

private:
    void new_page();
    std::vector<Page> pages_;
    bool have_cursor_ = false;
    double cursor_ = 0;
    int lines_ = 0;
    std::size_t slot_ = 0;
};

// Sets `device`'s page from the settings (paper, orientation, no margins: positions count from
// the paper's corner), then draws every page. False with `error` when painting cannot start.
bool paint_document(const Overlay& overlay, const std::vector<Page>& pages, const PrintSettings& settings,
                    QPagedPaintDevice& device, std::string* error);

// The page layout the job asks for.
void apply_page(QPagedPaintDevice& device, const PrintSettings& settings);

// The resolution a job is drawn at: the PDF's. A picture is kept at the size its frame prints it
// at this resolution; a printer gets the same pixels.
inline constexpr int kPrintDpi = 600;

// The picture a "B" field names, loaded only from the photo folder and kept no larger than its
// frame (`frame_mm`, w x h) prints it at kPrintDpi, its proportions kept.
Status load_photo(std::string_view field_bytes, QSizeF frame_mm, QImage& out);

}  // namespace zelta::print::detail
