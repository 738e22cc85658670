#include "layout.h"

#include "zelta/cp1252.h"
#include "zelta/folders.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <QRawFont>
#include <QTextLayout>

#include "zelta/print/job_memory.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <vector>

namespace zelta::print::detail {

// ------------------------------------------------------------------------------------ layout

std::string trim8(std::string_view name)
{
    std::string s(name);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

void Layout::new_page()
{
    ++pages_;
    page_empty_ = true;
    have_cursor_ = false;
    lines_ = 0;
    slot_ = 0;
}

void Layout::place(const GroupSpec& g, bool page_advance, double& ox, double& oy)
{
    if (pages_ == 0)
        new_page();
    // A page advance on a page that holds nothing yet would only leave a blank sheet.
    if (page_advance && !page_empty_)
        new_page();
    switch (g.place) {
    case Place::Top:
        if (!page_empty_)
            new_page();
        ox = 0;
        oy = 0;
        break;
    case Place::Line:
        if (lines_ >= g.lines_per_page)
            new_page();
        if (!have_cursor_) {
            cursor_ = g.first_line;
            have_cursor_ = true;
        }
        ox = 0;
        oy = cursor_;
        cursor_ += g.line_height;
        ++lines_;
        break;
    case Place::Slot:
        if (slot_ >= g.slot_origins.size())
            new_page();
        ox = g.slot_origins[slot_].first;
        oy = g.slot_origins[slot_].second;
        ++slot_;
        break;
    }
    page_empty_ = false;
}

// ------------------------------------------------------------------------------------ photos

namespace {

std::atomic<int> g_held{0};
std::atomic<int> g_held_peak{0};
std::atomic<int> g_decode_fault{0};

// Whether a photo whose decoding gave nothing is a good file that memory could not hold: its
// header reads as a picture, and the pixels it asks for are more than the decoder may take (its
// allocation limit) or than the process can get now. Anything else is a file that is not
// usable.
bool decoding_wanted_memory(const QByteArray& data)
{
    QByteArray copy = data;
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    QImageReader header(&device);
    const QSize whole = header.size();
    if (!header.canRead() || !whole.isValid())
        return false;
    const std::size_t bytes = std::size_t(whole.width()) * std::size_t(whole.height()) * 4;
    const int limit_mb = QImageReader::allocationLimit();
    if (limit_mb > 0 && bytes > std::size_t(limit_mb) * 1024 * 1024)
        return true;
    // Through a volatile pointer: a compiler may otherwise drop an allocation whose only use is
    // its test for null, and take it as granted (clang does).
    void* volatile room = std::malloc(bytes);
    const bool short_of_memory = room == nullptr;
    std::free(room);
    return short_of_memory;
}

// libjpeg decodes a JPEG at M/8 of its size (M from 1 to 8, each side rounded up) for little
// more than the smaller picture costs. Qt's reader derives M from the size it is asked for
// (M = qCeil(8 / f), f = min(width / asked width, height / asked height)) and smooth-scales
// libjpeg's picture to that size when the two differ. So a reduced decode is asked only for the
// size libjpeg gives for the smallest M still no smaller than `at_least`, and only when Qt
// derives that same M from it; otherwise (invalid) the photo is decoded whole.
QSize exact_jpeg_reduction(QSize whole, QSize at_least)
{
    for (int m = 1; m < 8; ++m) {
        const QSize s(int((qint64(whole.width()) * m + 7) / 8), int((qint64(whole.height()) * m + 7) / 8));
        if (s.width() < at_least.width() || s.height() < at_least.height())
            continue;
        const double f = std::min(double(whole.width()) / s.width(), double(whole.height()) / s.height());
        if (std::clamp(int(std::ceil(8 / f)), 1, 8) == m)
            return s;
        // Not asked for at this M: a larger one may still match.
    }
    return QSize();
}

// The formats Qt's PDF writer embeds without converting the picture first: a conversion of a
// large picture runs on pool threads as smooth scaling does.
bool pdf_takes_as_is(QImage::Format f)
{
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_RGB888 ||
           f == QImage::Format_Indexed8;
}

// The rows of a picture of any format as premultiplied ARGB, one at a time. A row of another
// format is converted by itself: Qt converts a picture of one row on the calling thread.
class PremultipliedRows {
public:
    explicit PremultipliedRows(const QImage& src) : src_(src), direct_(src.format() == QImage::Format_RGB32 ||
                                                                      src.format() == QImage::Format_ARGB32_Premultiplied)
    {
    }

    // Null when memory ran short.
    const QRgb* row(int y)
    {
        if (direct_)
            return reinterpret_cast<const QRgb*>(src_.constScanLine(y));
        QImage one(src_.constScanLine(y), src_.width(), 1, src_.bytesPerLine(), src_.format());
        if (src_.format() == QImage::Format_Indexed8 || src_.format() == QImage::Format_Mono ||
            src_.format() == QImage::Format_MonoLSB)
            one.setColorTable(src_.colorTable());
        converted_ = one.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return converted_.isNull() ? nullptr : reinterpret_cast<const QRgb*>(converted_.constScanLine(0));
    }

private:
    const QImage& src_;
    const bool direct_;
    QImage converted_;
};

// Where each pixel of a side of `to` pixels takes the `from` pixels under it: pixel i covers
// [i * from, (i + 1) * from) in units of 1/to of a source pixel, so a source pixel weighs up to
// `to` and every pixel's weights add up to `from`.
struct Span {
    int first, last;                  // the source pixels it covers
    std::uint64_t first_w, last_w;    // their weights (a middle one weighs `to`)
};

std::vector<Span> spans(int from, int to)
{
    std::vector<Span> out(static_cast<std::size_t>(to));
    for (int i = 0; i < to; ++i) {
        const std::uint64_t begin = std::uint64_t(i) * std::uint64_t(from);
        const std::uint64_t end = begin + std::uint64_t(from);
        Span& s = out[std::size_t(i)];
        s.first = int(begin / std::uint64_t(to));
        s.last = int((end - 1) / std::uint64_t(to));
        if (s.first == s.last) {
            s.first_w = s.last_w = std::uint64_t(from);
        } else {
            s.first_w = std::uint64_t(s.first + 1) * std::uint64_t(to) - begin;
            s.last_w = end - std::uint64_t(s.last) * std::uint64_t(to);
        }
    }
    return out;
}

}  // namespace

QImage area_average(const QImage& src, QSize size)
{
    if (src.isNull() || size.isEmpty())
        return QImage();
    const int sw = src.width(), sh = src.height(), tw = size.width(), th = size.height();
    const bool alpha = src.hasAlphaChannel();
    QImage out(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull())
        return QImage();
    const std::vector<Span> across = spans(sw, tw), down = spans(sh, th);
    // One source row reduced across (four channels a pixel), and the sums of the target row.
    std::vector<std::uint64_t> reduced(std::size_t(tw) * 4), sums(std::size_t(tw) * 4);
    int reduced_row = -1;
    PremultipliedRows rows(src);
    const auto reduce = [&](int y) {
        if (y == reduced_row)
            return true;
        const QRgb* line = rows.row(y);
        if (!line)
            return false;
        for (int x = 0; x < tw; ++x) {
            const Span& s = across[std::size_t(x)];
            std::uint64_t* p = &reduced[std::size_t(x) * 4];
            const QRgb first = line[s.first];
            if (s.first == s.last) {
                p[0] = s.first_w * qAlpha(first);
                p[1] = s.first_w * qRed(first);
                p[2] = s.first_w * qGreen(first);
                p[3] = s.first_w * qBlue(first);
                continue;
            }
            // The pixels between the ends weigh alike: summed first, weighed once.
            std::uint64_t a = 0, r = 0, g = 0, b = 0;
            for (int i = s.first + 1; i < s.last; ++i) {
                const QRgb c = line[i];
                a += qAlpha(c);
                r += qRed(c);
                g += qGreen(c);
                b += qBlue(c);
            }
            const QRgb last = line[s.last];
            const std::uint64_t w = std::uint64_t(tw);
            p[0] = w * a + s.first_w * qAlpha(first) + s.last_w * qAlpha(last);
            p[1] = w * r + s.first_w * qRed(first) + s.last_w * qRed(last);
            p[2] = w * g + s.first_w * qGreen(first) + s.last_w * qGreen(last);
            p[3] = w * b + s.first_w * qBlue(first) + s.last_w * qBlue(last);
        }
        reduced_row = y;
        return true;
    };
    const double per_area = 1.0 / (double(sw) * double(sh));
    for (int y = 0; y < th; ++y) {
        const Span& s = down[std::size_t(y)];
        std::fill(sums.begin(), sums.end(), 0);
        for (int i = s.first; i <= s.last; ++i) {
            if (!reduce(i))
                return QImage();
            const std::uint64_t w = i == s.first ? s.first_w : i == s.last ? s.last_w : std::uint64_t(th);
            for (std::size_t k = 0; k < sums.size(); ++k)
                sums[k] += w * reduced[k];
        }
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < tw; ++x) {
            const std::uint64_t* p = &sums[std::size_t(x) * 4];
            // A multiplication, not a division: the division cost as much as the rest together.
            const auto mean = [per_area](std::uint64_t v) { return std::min(255, int(double(v) * per_area + 0.5 + 1e-9)); };
            line[x] = alpha ? qUnpremultiply(qRgba(mean(p[1]), mean(p[2]), mean(p[3]), mean(p[0])))
                            : qRgb(mean(p[1]), mean(p[2]), mean(p[3]));
        }
    }
    return out;
}

HeldPicture::HeldPicture(QImage image) : image_(std::move(image))
{
    if (image_.isNull())
        return;
    const int now = ++g_held;
    int peak = g_held_peak.load();
    while (now > peak && !g_held_peak.compare_exchange_weak(peak, now)) {
    }
}

HeldPicture::HeldPicture(HeldPicture&& other) noexcept : image_(std::move(other.image_)) { other.image_ = QImage(); }

HeldPicture& HeldPicture::operator=(HeldPicture&& other) noexcept
{
    if (this != &other) {
        let_go();
        image_ = std::move(other.image_);
        other.image_ = QImage();
    }
    return *this;
}

HeldPicture::~HeldPicture() { let_go(); }

void HeldPicture::let_go()
{
    if (!image_.isNull()) {
        --g_held;
        image_ = QImage();
    }
}

Status load_photo(std::string_view field, QSizeF frame_mm, QImage& out, PhotoUse use)
{
    std::string bytes, error;
    switch (zelta::folders::read_photo(field, bytes, &error)) {
    case zelta::folders::PhotoRead::Ok:
        break;
    case zelta::folders::PhotoRead::Refused:
        return Status::fail(Code::PictureRefused, error);
    case zelta::folders::PhotoRead::Missing:
        return Status::fail(Code::PictureMissing, error);
    case zelta::folders::PhotoRead::Unreadable:
        return Status::fail(Code::PictureUnreadable, error);
    }
    // The one place a photo is decoded: the tests make memory run short here.
    if (int n = g_decode_fault.load(); n > 0 && g_decode_fault.compare_exchange_strong(n, n - 1) && n == 1)
        throw std::bad_alloc();
    // A camera's photo is many times what its frame prints: a JPEG is decoded reduced where
    // libjpeg can do it exactly, then (as any other picture) averaged down to the frame's size
    // here. Qt is never asked to scale it: its smooth scaling runs on pool threads, and a
    // process short of memory cannot start them and waits for ever.
    const QSize room(std::max(1, qRound(frame_mm.width() * kPrintDpi / 25.4)),
                     std::max(1, qRound(frame_mm.height() * kPrintDpi / 25.4)));
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer device(&data);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    const QSize whole = reader.size();
    const bool larger = whole.isValid() && (whole.width() > room.width() || whole.height() > room.height());
    const QSize target = larger ? whole.scaled(room, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)) : QSize();
    QSize decoded = whole;
    if (larger && reader.format() == "jpeg") {
        if (const QSize reduced = exact_jpeg_reduction(whole, target); reduced.isValid()) {
            reader.setScaledSize(reduced);
            decoded = reduced;
        }
    }
    QImage img = reader.read();
    // Null also when memory ran short (Qt answers a failed allocation with a null image): a
    // good photo is then no damaged one.
    if (img.isNull())
        return Status::fail(decoding_wanted_memory(data) ? Code::OutOfMemory : Code::PictureUnreadable, error);
    QSize size = img.size();
    if (larger && img.size() == decoded)
        size = target;
    else if (img.width() > room.width() || img.height() > room.height())  // a size told only by decoding
        size = img.size().scaled(room, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (use == PhotoUse::Draw && (size != img.size() || !pdf_takes_as_is(img.format()))) {
        img = area_average(img, size);
        if (img.isNull())
            return Status::fail(Code::OutOfMemory, error);
    }
    out = std::move(img);
    return Status::success();
}

Status load_pictures(const GroupSpec& g, std::string_view record, const std::string& overlay,
                     std::vector<HeldPicture>& out, PhotoUse use)
{
    // Taken at the first picture only: a record of text alone (most of them) allocates nothing,
    // and the painter reads no picture past the end.
    std::vector<HeldPicture> pictures;
    for (std::size_t i = 0; i < g.fields.size(); ++i) {
        const FieldSpec& f = g.fields[i];
        // The first byte of the field's control area marks a picture field.
        if (f.offset < 5 || record[f.offset - 5] != 'B')
            continue;
        if (pictures.empty())
            pictures.resize(g.fields.size());
        if (f.w <= 0 || f.h <= 0)
            return Status::fail(Code::OverlayInvalid, overlay + " " + g.name + ": imagem no campo " +
                                                          std::to_string(f.offset) + " sem \"w\" e \"h\"");
        QImage img;
        if (Status s = load_photo(record.substr(f.offset, f.length), QSizeF(f.w, f.h), img, use); !s.ok())
            return s;
        pictures[i] = HeldPicture(std::move(img));
    }
    out = std::move(pictures);
    return Status::success();
}

// ------------------------------------------------------------------------------------ painting

namespace {

QPageSize::PageSizeId page_id(PaperSize p)
{
    switch (p) {
    case PaperSize::A4: return QPageSize::A4;
    case PaperSize::A3: return QPageSize::A3;
    case PaperSize::A5: return QPageSize::A5;
    case PaperSize::Letter: return QPageSize::Letter;
    case PaperSize::Legal: return QPageSize::Legal;
    }
    return QPageSize::A4;
}

// A family that is not installed falls back to the installed monospace font: the documents are
// laid out in fixed-width columns.
QString installed_family(const std::string& wanted)
{
    static std::map<std::string, QString> cache;
    auto it = cache.find(wanted);
    if (it != cache.end())
        return it->second;
    const QString fam = QString::fromStdString(wanted);
    QString chosen;
    if (!fam.isEmpty() && QFontDatabase::families().contains(fam, Qt::CaseInsensitive))
        chosen = fam;
    else
        chosen = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    cache.emplace(wanted, chosen);
    return chosen;
}

QString field_text(std::string_view bytes, Align align)
{
    std::string s(bytes);
    std::replace(s.begin(), s.end(), '\0', ' ');
    QString t = QString::fromStdString(zelta::from_cp1252(s));
    // Trailing blanks never show; leading blanks keep their columns unless the field is aligned.
    while (!t.isEmpty() && t.back() == QLatin1Char(' '))
        t.chop(1);
    if (align != Align::Left) {
        qsizetype i = 0;
        while (i < t.size() && t[i] == QLatin1Char(' '))
            ++i;
        t.remove(0, i);
    }
    return t;
}

// Text goes to a PDF engine (the PDF file, and a printer, which is fed a PDF) as glyph runs: a
// text met again in the same font is not shaped again, its glyphs are drawn where
// QPainter::drawText would put them, to the 1/64 of a device unit. Shaping once costs about
// twice a drawText, so a text is kept only from its second drawing on; most fields of a
// listing (dates, names over several dates, page texts) repeat. Other engines (the preview's
// image) get drawText.
}  // namespace

class PagePainter {
public:
    PagePainter(const Overlay& ov, const PrintSettings& st, QPaintDevice& dev, QPainter& p)
        : ov_(ov), st_(st), dev_(dev), p_(p), scale_(dev.logicalDpiX() / 25.4), scale_y_(dev.logicalDpiY() / 25.4),
          glyph_runs_(p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Pdf)
    {
        for (const auto& [name, spec] : ov_.fonts) {
            QFont f(installed_family(spec.family.empty() ? st_.font_face : spec.family));
            f.setStyleHint(QFont::TypeWriter);
            f.setPointSizeF(spec.size);
            f.setBold(spec.bold);
            f.setItalic(spec.italic);
            const QColor colour = spec.color.empty() ? QColor(Qt::black) : QColor(QString::fromStdString(spec.color));
            QFontMetricsF metrics(f, &dev_);
            const double ascent = metrics.ascent();
            // Fixed pitch by its advances: the font database does not know it for every font.
            const double advance = metrics.horizontalAdvance(QLatin1Char('M'));
            const bool fixed_pitch = std::all_of(kPitchProbe.begin(), kPitchProbe.end(), [&](char c) {
                return metrics.horizontalAdvance(QLatin1Char(c)) == advance;
            });
            fonts_.emplace(name, Font{f, metrics, ascent, colour, fixed_pitch, {}, {}});
        }
    }

    void page(const Page& pg)
    {
        for (const auto& s : ov_.statics)
            draw_static(s, 0, 0);
        for (const auto& item : pg.items) {
            for (const auto& s : item.group->statics)
                draw_static(s, item.ox, item.oy);
            const auto& fields = item.group->fields;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const FieldSpec& f = fields[i];
                if (i < item.pictures.size() && !item.pictures[i].isNull())
                    draw_picture(item.pictures[i].image(), item.ox + f.x, item.oy + f.y, f.w, f.h);
                else
                    draw_text(field_text(std::string_view(item.bytes).substr(f.offset, f.length), f.align),
                              item.ox + f.x, item.oy + f.y, f.w, f.font, f.align);
            }
        }
        flush();
    }

private:
    // A text seen in one font: once it is seen a second time, its glyph runs with places from
    // the baseline's start; its width once an alignment asked for it (negative before).
    struct Shaped {
        QList<QGlyphRun> runs;
        bool have_runs = false;
        double width = -1;
    };
    // A character of a fixed-pitch font as the shaper places it: one glyph, and the step to the
    // next; `alone` false when the character does not shape that simply.
    struct Glyph {
        QRawFont font;
        quint32 index = 0;
        double advance = 0;
        bool alone = false;
    };
    struct Pending {
        QRawFont font;
        QList<quint32> glyphs;
        QList<QPointF> places;  // on the page
        bool exact_x, exact_y;  // the first place is written whole
    };
    struct Font {
        QFont font;
        QFontMetricsF metrics;
        double ascent;
        QColor colour;
        bool fixed_pitch;  // its texts are laid glyph by glyph from `glyphs`
        QHash<QString, Shaped> shaped;
        QHash<char16_t, Glyph> glyphs;
    };
    static constexpr std::string_view kPitchProbe = "iW.1 ";
    // Bounds the memory of a long document with few repeated texts; lines repeat close together.
    static constexpr qsizetype kShapedPerFont = 4096;

    double X(double mm) const { return mm * scale_; }
    double Y(double mm) const { return mm * scale_y_; }

    static void shape(Shaped& s, const Font& f, const QString& t, const QPaintDevice& dev)
    {
        QTextLayout layout(t, f.font, &dev);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        s.runs = layout.glyphRuns();
        const QPointF baseline(line.x(), line.y() + line.ascent());
        for (QGlyphRun& run : s.runs) {
            QList<QPointF> places = run.positions();
            for (QPointF& at : places)
                at -= baseline;
            run.setPositions(places);
        }
        s.have_runs = true;
    }

    void draw_text(const QString& t, double x, double y, double w, const std::string& font, Align align)
    {
        if (t.isEmpty())
            return;
        Font& f = fonts_.at(font);
        Shaped* s = nullptr;
        if (glyph_runs_) {
            auto it = f.shaped.find(t);
            if (it == f.shaped.end()) {
                if (f.shaped.size() >= kShapedPerFont)
                    f.shaped.clear();
                s = &*f.shaped.insert(t, Shaped{});
            } else {
                s = &*it;
                if (!s->have_runs && !f.fixed_pitch)
                    shape(*s, f, t, dev_);
            }
        }
        double left = X(x);
        double width = -1;
        if (w > 0 || align != Align::Left) {
            width = s ? s->width : -1;
            if (width < 0)
                width = f.metrics.horizontalAdvance(t);
            if (s)
                s->width = width;
        }
        const double base = Y(y) + f.ascent;
        if (w > 0 && width > X(w)) {
            // A text wider than its width is drawn narrowed into it, never over its neighbours.
            flush();
            p_.setFont(f.font);
            p_.setPen(f.colour);
            p_.save();
            p_.translate(X(x), base);
            p_.scale(X(w) / width, 1);
            p_.drawText(QPointF(0, 0), t);
            p_.restore();
            return;
        }
        if (align != Align::Left)
            left = align == Align::Right ? X(x + w) - width : X(x) + (X(w) - width) / 2;
        // drawText starts its glyphs at the origin in 1/64 of a device unit, cut toward zero.
        const QPointF origin(std::trunc(left * 64) / 64, std::trunc(base * 64) / 64);
        if (s && f.fixed_pitch && compose(f, t, origin))
            return;
        if (!s || !s->have_runs) {
            if (!pending_.empty() && pending_colour_ != f.colour)
                flush();
            p_.setFont(f.font);
            p_.setPen(f.colour);
            p_.drawText(QPointF(left, base), t);
            return;
        }
        use_colour(f.colour);
        for (const QGlyphRun& run : s->runs) {
            const QList<QPointF> places = run.positions();
            if (places.isEmpty())
                continue;
            Pending& to = pending(run.rawFont(), origin + places.front());
            to.glyphs.append(run.glyphIndexes());
            for (const QPointF& at : places)
                to.places.append(origin + at);
        }
    }

    void use_colour(const QColor& colour)
    {
        if (!pending_.empty() && pending_colour_ != colour)
            flush();
        pending_colour_ = colour;
    }

    // The pending run of `font` that a glyph at `first` joins.
    Pending& pending(const QRawFont& font, QPointF first)
    {
        const bool exact_x = pdf_exact(first.x()), exact_y = pdf_exact(first.y());
        auto to = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& r) { return r.font == font; });
        if (to == pending_.end())
            return *pending_.insert(pending_.end(), Pending{font, {}, {}, exact_x, exact_y});
        // The engine writes the first glyph of a text object at its place in nine significant
        // digits cut short, and every other one as the step from the one before. A text joins
        // the run only where it lands exactly where a text object of its own puts it: the step
        // is written whole, and its place is cut as the run's first place was (or neither is).
        if (!to->places.isEmpty() &&
            !(exact_x == to->exact_x && exact_y == to->exact_y && pdf_exact(first.x() - to->places.back().x()) &&
              pdf_exact(to->places.back().y() - first.y()))) {
            draw_run(*to);
            to->glyphs.clear();
            to->places.clear();
        }
        if (to->places.isEmpty()) {
            to->exact_x = exact_x;
            to->exact_y = exact_y;
        }
        return *to;
    }

    static bool pdf_exact(double v)
    {
        double whole = 0;
        const double part = std::modf(std::fabs(v), &whole);
        int digits = 0;
        for (; whole >= 1 && digits < 9; whole = std::floor(whole / 10))
            ++digits;
        const double scaled = part * std::pow(10.0, 9 - digits);
        return scaled == std::floor(scaled);
    }

    const Glyph& glyph(Font& f, QChar c)
    {
        auto it = f.glyphs.constFind(c.unicode());
        if (it != f.glyphs.cend())
            return *it;
        Glyph g;
        Shaped two;
        if (!c.isSurrogate())
            shape(two, f, QString(2, c), dev_);
        if (two.runs.size() == 1 && two.runs[0].glyphIndexes().size() == 2) {
            const QList<quint32> index = two.runs[0].glyphIndexes();
            const QList<QPointF> at = two.runs[0].positions();
            if (index[0] == index[1] && at[0] == QPointF(0, 0) && at[1].y() == 0)
                g = Glyph{two.runs[0].rawFont(), index[0], at[1].x(), true};
        }
        return *f.glyphs.insert(c.unicode(), g);
    }

    // A text of a fixed-pitch font laid as its characters' glyphs side by side, where the shaper
    // would put them, without shaping it; false (nothing drawn) when a character does not shape
    // alone.
    bool compose(Font& f, const QString& t, QPointF origin)
    {
        for (QChar c : t)
            if (!glyph(f, c).alone)
                return false;
        use_colour(f.colour);
        double x = origin.x();
        Pending* to = nullptr;
        for (QChar c : t) {
            const Glyph& g = *f.glyphs.constFind(c.unicode());
            if (!to || !(to->font == g.font))
                to = &pending(g.font, QPointF(x, origin.y()));
            to->glyphs.append(g.index);
            to->places.append(QPointF(x, origin.y()));
            x += g.advance;
        }
        return true;
    }

    void draw_run(const Pending& r)
    {
        QGlyphRun run;
        run.setRawFont(r.font);
        run.setGlyphIndexes(r.glyphs);
        run.setPositions(r.places);
        p_.setPen(pending_colour_);
        p_.drawGlyphRun(QPointF(0, 0), run);
    }

    // The glyphs of texts in one font and colour go to the engine as one run: a text by itself
    // costs the PDF engine a text object with its font and colour, more than its glyphs do.
    // Anything else drawn sends the pending glyphs first, so what covers what stays as drawn.
    void flush()
    {
        for (const Pending& r : pending_)
            draw_run(r);
        pending_.clear();
    }

    void draw_static(const StaticItem& s, double ox, double oy)
    {
        switch (s.kind) {
        case StaticItem::Kind::Text:
            draw_text(QString::fromStdString(s.text), ox + s.x, oy + s.y, s.w, s.font, s.align);
            break;
        case StaticItem::Kind::Line:
            flush();
            p_.setPen(QPen(Qt::black, std::max(1.0, X(s.pen))));
            p_.drawLine(QPointF(X(ox + s.x), Y(oy + s.y)), QPointF(X(ox + s.x2), Y(oy + s.y2)));
            break;
        case StaticItem::Kind::Box: {
            flush();
            const QRectF r(X(ox + s.x), Y(oy + s.y), X(s.w), Y(s.h));
            if (!s.fill.empty())
                p_.fillRect(r, QColor(QString::fromStdString(s.fill)));
            if (s.pen > 0) {
                p_.setPen(QPen(Qt::black, std::max(1.0, X(s.pen))));
                p_.setBrush(Qt::NoBrush);
                p_.drawRect(r);
            }
            break;
        }
        }
    }

    void draw_picture(const QImage& img, double x, double y, double w, double h)
    {
        flush();
        const QRectF box(X(x), Y(y), X(w), Y(h));
        QSizeF sz = QSizeF(img.size()).scaled(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.x() + (box.width() - sz.width()) / 2, box.y() + (box.height() - sz.height()) / 2,
                            sz.width(), sz.height());
        p_.drawImage(target, img);
    }

    const Overlay& ov_;
    const PrintSettings& st_;
    QPaintDevice& dev_;
    QPainter& p_;
    double scale_, scale_y_;
    const bool glyph_runs_;
    std::map<std::string, Font> fonts_;
    std::vector<Pending> pending_;
    QColor pending_colour_;
};

namespace {

QPageLayout page_layout(const PrintSettings& settings)
{
    return QPageLayout(QPageSize(page_id(settings.paper)),
                       settings.orientation == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

}  // namespace

void apply_page(QPagedPaintDevice& device, const PrintSettings& settings) { device.setPageLayout(page_layout(settings)); }

QSizeF paper_mm(const PrintSettings& settings) { return page_layout(settings).fullRect(QPageLayout::Millimeter).size(); }

DocumentPainter::DocumentPainter(const Overlay& overlay, const PrintSettings& settings, QPagedPaintDevice& device)
    : overlay_(overlay), settings_(settings), device_(device)
{
}

DocumentPainter::~DocumentPainter() = default;

bool DocumentPainter::begin(std::string* error)
{
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(&device_)) {
        if (error)
            *error = "a impressão não pôde começar";
        return false;
    }
    painter_->setRenderHint(QPainter::Antialiasing, true);
    draw_ = std::make_unique<PagePainter>(overlay_, settings_, device_, *painter_);
    return true;
}

bool DocumentPainter::page(const Page& page, std::string* error)
{
    if (pages_ > 0 && !device_.newPage()) {
        if (error)
            *error = "nova página recusada";
        return false;
    }
    ++pages_;
    draw_->page(page);
    return true;
}

bool DocumentPainter::end(std::string* error)
{
    draw_.reset();
    bool ended = false;
    try {
        ended = painter_->end();
    } catch (...) {
        // Memory ran short while the engine wrote its end: the painter is still active, and
        // destroying it would end it again inside a destructor, which aborts the program. It
        // is let go unfreed instead (the job fails and its file is removed).
        (void)painter_.release();
        throw;
    }
    if (!ended) {
        if (error)
            *error = "a impressão não pôde terminar";
        return false;
    }
    return true;
}

void draw_page_on(QImage& image, const Overlay& overlay, const PrintSettings& settings, const Page& page)
{
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    PagePainter(overlay, settings, image, p).page(page);
}

}  // namespace zelta::print::detail

namespace zelta::print {

int pictures_held() { return detail::g_held.load(); }
int pictures_held_peak() { return detail::g_held_peak.load(); }
void reset_pictures_held_peak() { detail::g_held_peak.store(detail::g_held.load()); }
void fail_photo_decode_for_memory(int nth) { detail::g_decode_fault.store(nth); }

}  // namespace zelta::print
