// Photos brought down to their frame: the averages they print with, and a badge run that memory
// runs short in, which ends printed or told as memory at every limit, never hung nor aborted.
#include "layout.h"
#include "printed_page.h"
#include "test_support.h"
#include "zelta/folders.h"
#include "zelta/print/print_job.h"
#include "zelta/print/print_settings.h"
#include "zelta/shared_records.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace zelta;
using namespace zelta::print;
using namespace zelta::print::testing;

namespace {

// Three photo frames of 30 x 40 mm to a sheet, as badges have them.
const char* kBadgesOverlay = R"({
  "overlay": "FBADGE",
  "page": {"size": "A4", "orientation": "portrait"},
  "groups": {
    "FOTO": {"place": "slot", "slots": [[20, 20], [20, 110], [20, 200]],
             "static": [{"box": [0, 0, 86, 54], "pen": 0.3, "fill": "#e0e0ff"}],
             "fields": [{"offset": 10, "length": 40, "x": 2, "y": 2, "w": 30, "h": 40}]}
  }
})";

// The photo's name at 10, its field's control area (5 to 9) marking it a picture.
std::string badge_record(const std::string& photo)
{
    std::string rec(50, ' ');
    rec[5] = 'B';
    rec.replace(10, photo.size(), photo);
    return rec;
}

// A frame of 12.7 x 20 mm is 300 x 472 pixels at the print resolution; 30 x 40 mm, 709 x 945.
const QSizeF kNarrowFrame(12.7, 20);
const QSizeF kBadgeFrame(30, 40);
QSize pixels(QSizeF mm) { return QSize(qRound(mm.width() * 600 / 25.4), qRound(mm.height() * 600 / 25.4)); }

bool save(const QImage& img, const std::string& name, const char* format, int quality = -1)
{
    fs::create_directories(zelta::folders::photo_folder());
    return img.save(QString::fromStdString((zelta::folders::photo_folder() / name).string()), format, quality);
}

// Four quarters of a picture: `tl` above row `y` and left of column `x`, `tr` right of it,
// `bl` and `br` below.
QImage quarters(QSize size, int x, int y, QRgb tl, QRgb tr, QRgb bl, QRgb br)
{
    QImage img(size, QImage::Format_RGB32);
    for (int r = 0; r < size.height(); ++r) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(r));
        for (int c = 0; c < size.width(); ++c)
            line[c] = r < y ? (c < x ? tl : tr) : (c < x ? bl : br);
    }
    return img;
}

// Each channel of the four colours weighed by the share of the area each one covers: `right`
// of it lies right of the split, `below` of it below.
QRgb mix(QRgb tl, QRgb tr, QRgb bl, QRgb br, double right, double below)
{
    const auto channel = [&](int (*of)(QRgb)) {
        return int(std::lround(of(tl) * (1 - right) * (1 - below) + of(tr) * right * (1 - below) +
                               of(bl) * (1 - right) * below + of(br) * right * below));
    };
    return qRgb(channel(qRed), channel(qGreen), channel(qBlue));
}

// A camera-like picture: smooth light across it with grain on top, so that it compresses as
// a photo does (a few MB as an 8 megapixel JPEG).
QImage camera_like(QSize size, bool grey)
{
    QImage img(size, QImage::Format_RGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 27) - 16;
            const auto at = [grain](int v) { return std::clamp(v + grain, 0, 255); };
            line[x] = qRgb(at(x * 255 / size.width()), at(y * 255 / size.height()), at((x + y) % 256));
        }
    }
    return grey ? img.convertToFormat(QImage::Format_Grayscale8) : img;
}

class PhotoScaling : public ::testing::Test {
protected:
    DataRoot root;

    void print_settings()
    {
        auto r = LFormularios::instance();
        r.clear();
        r.set_title("T");
        ASSERT_TRUE(write_print_settings().ok());
    }
};

}  // namespace

// A photo larger than its frame is brought to the frame's size as before (the frame's width or
// height, the other in proportion), each pixel the average of the area it covers, whatever the
// file's format; JPEGs from both the reduced and the whole decode. 1,000 x 750 to 300 x 225 is a
// third and a ninth: column 150 covers columns 500 to 503.33, of which 502 on lie right of the
// split (0.4 of it); row 100 covers rows 333.33 to 336.67, of which 336 on lie below (0.2).
TEST_F(PhotoScaling, APhotoLargerThanItsFrameIsAveragedDownToIt)
{
    const QRgb black = qRgb(0, 0, 0), red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), yellow = qRgb(255, 255, 0),
               white = qRgb(255, 255, 255);
    struct Case {
        const char* what;
        std::string name;
        const char* format;
        QImage picture;
        QSizeF frame;
        QPoint edge;      // the pixel the splits cross
        bool exact;       // lossless: the shares 0.4 and 0.2 at the edge, to the unit
        QRgb tl, tr, bl, br;
    };
    const QImage grey =
        quarters({1000, 750}, 502, 336, black, white, black, white).convertToFormat(QImage::Format_Grayscale8);
    const Case cases[] = {
        {"bitmap", "a.bmp", "BMP", quarters({1000, 750}, 502, 336, black, red, green, yellow), kNarrowFrame, {150, 100},
         true, black, red, green, yellow},
        {"grey PNG", "b.png", "PNG", grey, kNarrowFrame, {150, 100}, true, black, white, black, white},
        {"indexed PNG", "c.png", "PNG",
         quarters({1000, 750}, 502, 336, black, red, green, yellow).convertToFormat(QImage::Format_Indexed8),
         kNarrowFrame, {150, 100}, true, black, red, green, yellow},
        // 3,264 x 2,448: libjpeg decodes it at a quarter (816 x 612), then 709 x 532 from that.
        {"camera JPEG, decoded reduced", "d.jpg", "JPG",
         quarters({3264, 2448}, 1632, 1224, black, red, green, yellow), kBadgeFrame, {354, 266}, false, black, red,
         green, yellow},
        // 3,001 x 2,251 has no reduction libjpeg gives exactly: decoded whole.
        {"odd-sized JPEG, decoded whole", "e.jpg", "JPG",
         quarters({3001, 2251}, 1500, 1125, black, red, green, yellow), kBadgeFrame, {354, 266}, false, black, red,
         green, yellow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(save(c.picture, c.name, c.format, c.exact ? -1 : 95));
        QImage out;
        ASSERT_TRUE(zelta::print::detail::load_photo(c.name, c.frame, out).ok());
        ASSERT_EQ(out.size(), c.picture.size().scaled(pixels(c.frame), Qt::KeepAspectRatio));
        const int tolerance = c.exact ? 0 : 6;  // what the JPEG's compression changes
        const auto expect_near = [&](QPoint at, QRgb want) {
            const QRgb got = out.pixel(at);
            EXPECT_TRUE(std::abs(qRed(got) - qRed(want)) <= tolerance &&
                        std::abs(qGreen(got) - qGreen(want)) <= tolerance &&
                        std::abs(qBlue(got) - qBlue(want)) <= tolerance)
                << "at " << at.x() << "," << at.y() << std::hex << ": " << got << ", not " << want;
        };
        const QPoint e = c.edge;
        // Well inside each quarter: its own colour.
        expect_near(e + QPoint(-3, -3), c.tl);
        expect_near(e + QPoint(3, -3), c.tr);
        expect_near(e + QPoint(-3, 3), c.bl);
        expect_near(e + QPoint(3, 3), c.br);
        // Across the splits: the share of the covered area on each side.
        if (c.exact) {
            expect_near(e + QPoint(0, -3), mix(c.tl, c.tr, c.bl, c.br, 0.4, 0));
            expect_near(e + QPoint(-3, 0), mix(c.tl, c.tr, c.bl, c.br, 0, 0.2));
            expect_near(e, mix(c.tl, c.tr, c.bl, c.br, 0.4, 0.2));
        }
        // The whole's average: the right half's share of the red kept.
        std::int64_t reds = 0;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                reds += qRed(out.pixel(x, y));
        const double share = double(c.picture.width() - (c.exact ? 502 : c.picture.width() / 2)) / c.picture.width();
        EXPECT_NEAR(double(reds) / (double(out.width()) * out.height()), 255 * share, c.exact ? 0.5 : 2.0);
    }
}

// Transparency weighs a pixel's colour: a transparent pixel's colour never bleeds into its
// opaque neighbours, and the picture keeps its alpha.
TEST_F(PhotoScaling, TransparentPixelsGiveNoColourToTheAverage)
{
    QImage img(1000, 750, QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = x >= 502 ? qRgba(255, 0, 0, 255) : qRgba(0, 0, 255, 0);  // transparent blue left
    }
    ASSERT_TRUE(save(img, "t.png", "PNG"));
    QImage out;
    ASSERT_TRUE(zelta::print::detail::load_photo("t.png", kNarrowFrame, out).ok());
    ASSERT_EQ(out.size(), QSize(300, 225));
    const QRgb edge = out.pixel(150, 100);  // 0.4 of it red
    EXPECT_EQ(qAlpha(edge), 102);
    EXPECT_NEAR(qRed(edge), 255, 1);
    EXPECT_EQ(qBlue(edge), 0);
    EXPECT_EQ(qAlpha(out.pixel(149, 100)), 0);
    EXPECT_EQ(out.pixel(151, 100), qRgba(255, 0, 0, 255));
}

// A badge run of camera photos with the process's memory limited (RLIMIT_AS) at many heights,
// from almost nothing left to plenty: each run ends printed or told as memory, never hanging
// (a thread Qt cannot start would leave it waiting for ever) and never aborting. The photos are
// a camera's 8 megapixel JPEG (decoded reduced), one of a size decoded whole, a grey one, and a
// grey one smaller than its frame. Each run is this program started again for this test alone
// (never a fork: Qt's threads do not cross one), all at once, each with a deadline.
constexpr const char* kBadgeRunChild = "ZELTA_PHOTO_TEST_BADGE_RUN_ROOM_MB";

TEST_F(PhotoScaling, ABadgeRunShortOfMemoryEndsPrintedOrToldAsMemory)
{
    const std::vector<std::string> photos = {"000001.jpg", "000002.jpg", "000003.jpg", "000004.jpg"};
    constexpr int kBadges = 48;
    if (const char* room_mb = std::getenv(kBadgeRunChild)) {
        // The child: on the parent's data root, its PDF in a folder of its own; its answer is
        // its exit status. _exit skips the fixture's end: the child's own data root goes here.
        const fs::path own = root.path();
        auto leave = [&own](int status) {
            std::error_code ec;
            fs::remove_all(own, ec);
            ::_exit(status);
        };
        const fs::path parent_root = take_parent_root(std::string("out-") + room_mb);
        PrintJob job;
        if (!job.open("FBADGE", JobOptions{parent_root / "overlays", nullptr}).ok())
            leave(10);
        if (const long mb = std::atol(room_mb); mb > 0) {
            long pages = 0;
            std::ifstream statm("/proc/self/statm");
            statm >> pages;
            const rlim_t room =
                static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t(mb) << 20);
            const rlimit limit{room, room};
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                leave(11);
        }
        Status s;
        for (int i = 0; i < kBadges && s.ok(); ++i)
            s = job.write("FOTO", badge_record(photos[std::size_t(i) % photos.size()]));
        if (s.ok())
            s = job.close();
        else
            job.discard();
        if (s.ok())
            leave(0);
        const std::string text = s.text();
        const bool memory_told = s.code == Code::OutOfMemory &&
                                 text.rfind("Memória insuficiente para imprimir: ", 0) == 0 &&
                                 text.size() > 4 && text.compare(text.size() - 4, 4, " !!!") == 0;
        leave(memory_told ? 1 : 3);
    }

    write_file(root.path() / "overlays" / "FBADGE.ovl", kBadgesOverlay);
    print_settings();
    ASSERT_TRUE(save(camera_like({3264, 2448}, false), photos[0], "JPG", 90));
    ASSERT_TRUE(save(camera_like({3001, 2251}, false), photos[1], "JPG", 90));
    ASSERT_TRUE(save(camera_like({3264, 2448}, true), photos[2], "JPG", 90));
    ASSERT_TRUE(save(camera_like({600, 800}, true), photos[3], "JPG", 90));
    ASSERT_GT(fs::file_size(zelta::folders::photo_folder() / photos[0]), 1u << 20);

    // Megabytes of address space left above what the opened job uses; 0 is no limit.
    const std::vector<int> rooms = {0, 2, 4, 6, 8, 10, 12, 16, 20, 24, 32, 40, 48, 64, 96, 128};
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const int mb : rooms) {
        runs.push_back(start_this_test_again("PhotoScaling.ABadgeRunShortOfMemoryEndsPrintedOrToldAsMemory", root.path(),
                                             {{kBadgeRunChild, std::to_string(mb)}}));
    }
    // Far more than a run takes on a busy machine (seconds); a run still going then is hung.
    const QDeadlineTimer deadline(std::chrono::minutes(5));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("room " + std::to_string(rooms[i]) + " MB");
        QProcess& p = *runs[i];
        ASSERT_TRUE(p.waitForStarted(-1));
        const bool ended = p.waitForFinished(int(std::max<qint64>(1, deadline.remainingTime())));
        if (!ended) {
            p.kill();
            p.waitForFinished(-1);
            ADD_FAILURE() << "the run hung";
            continue;
        }
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << "the run aborted";
        const int code = p.exitCode();
        if (rooms[i] == 0) {
            EXPECT_EQ(code, 0);  // the photos are good, and print
            const fs::path pdf = root.path() / "out-0" / "FBADGE-0001.pdf";
            EXPECT_EQ(pdf_pages(pdf), kBadges / 3);
            EXPECT_EQ(zelta::testing::pdf_picture_sizes(pdf).size(), std::size_t(kBadges));
        } else {
            EXPECT_TRUE(code == 0 || code == 1) << code;  // printed, or told as memory
        }
    }
}
