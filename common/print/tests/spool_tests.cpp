// A print job's spool: records read back in order however long the job, a write the file system
// refuses ending the job by its cause, a spool that ends early told as such, and the preview
// showing the page asked for and stopping at the first and last.
#include "test_support.h"
#include "zelta/folders.h"
#include "zelta/print/print_file.h"
#include "zelta/print/print_job.h"
#include "zelta/print/print_settings.h"
#include "zelta/shared_records.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <regex>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace zelta;
using namespace zelta::print;
using namespace zelta::print::testing;

namespace {

// Lines of 50 to a page, each record 400 bytes (the line's number at 5..16, filler after it), and
// a photo in the one slot of a sheet.
const char* kSpoolOverlay = R"({
  "overlay": "FSPOOL",
  "page": {"size": "A4", "orientation": "portrait"},
  "groups": {
    "LINHA": {"place": "line", "first_line": 20, "line_height": 5, "lines_per_page": 50,
              "fields": [{"offset": 5, "length": 12, "x": 10, "y": 0}]},
    "FOTO": {"place": "slot", "slots": [[150, 200]],
             "fields": [{"offset": 67, "length": 140, "x": 0, "y": 0, "w": 30, "h": 40}]}
  }
})";

std::string line_record(int n, std::size_t size = 400)
{
    char label[16];
    std::snprintf(label, sizeof label, "Linha %06d", n);
    std::string rec(size, '\0');
    rec.replace(5, 12, label);
    for (std::size_t i = 20; i < size; ++i)
        rec[i] = static_cast<char>('a' + (i + static_cast<std::size_t>(n)) % 26);
    return rec;
}

std::string photo_record(const std::string& file)
{
    std::string rec(207, '\0');
    std::string name = file;
    name.resize(140, ' ');
    rec.replace(67, 140, name);
    rec[62] = 'B';
    return rec;
}

class SpoolTest : public ::testing::Test {
protected:
    DataRoot root;
    fs::path out_folder() const { return root.path() / "out"; }
    JobOptions options() const { return JobOptions{root.path() / "overlays", nullptr}; }

    void SetUp() override { write_file(root.path() / "overlays" / "FSPOOL.ovl", kSpoolOverlay); }

    // FORMPRT.PRT with a title and the preview asked for or not; jobs go to the PDF folder unless
    // `preview`.
    void print_to(bool preview)
    {
        auto r = LFormularios::instance();
        r.clear();
        r.set_title("FSPOOL-Teste");
        ASSERT_TRUE(write_print_settings().ok());
        if (preview)
            ::unsetenv("ZELTA_PRINT_TO_PDF");
        else
            ::setenv("ZELTA_PRINT_TO_PDF", out_folder().c_str(), 1);
    }

    // The files the job left in the PDF folder (hidden ones included).
    std::vector<std::string> left_in_pdf_folder() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(out_folder(), ec))
            names.push_back(e.path().filename().string());
        return names;
    }
};

// Every number "Linha NNNNNN" of the text, in the order it comes.
std::vector<int> line_numbers(const std::string& text)
{
    std::vector<int> numbers;
    const std::regex line("Linha (\\d{6})");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
        numbers.push_back(std::stoi((*it)[1]));
    return numbers;
}

}  // namespace

// A job far longer than the spool's buffers (about 570 KB, one record longer than a buffer by
// itself) prints every record in the order written, and its .prt is the print file byte for byte.
TEST_F(SpoolTest, ALongJobPrintsEveryRecordInOrder)
{
    print_to(false);
    constexpr int kLines = 1200, kLong = 613;
    PrintFile expected{"FSPOOL  ", {}};
    PrintJob job;
    ASSERT_TRUE(job.open("FSPOOL  ", options()).ok());
    for (int n = 1; n <= kLines; ++n) {
        const std::string rec = line_record(n, n == kLong ? 70000 : 400);
        ASSERT_TRUE(job.write("LINHA   ", rec).ok()) << n;
        expected.records.push_back({"LINHA   ", Advance::Line, rec});
    }
    EXPECT_EQ(job.page_count(), kLines / 50);
    const Status closed = job.close();
    ASSERT_TRUE(closed.ok()) << closed.detail;

    const fs::path pdf = job.output_file();
    EXPECT_EQ(pdf_pages(pdf), kLines / 50);
    const std::vector<int> printed = line_numbers(pdf_text(pdf));
    ASSERT_EQ(printed.size(), static_cast<std::size_t>(kLines));
    for (int n = 1; n <= kLines; ++n)
        ASSERT_EQ(printed[static_cast<std::size_t>(n - 1)], n);
    // Page 20 holds lines 951 to 1000.
    EXPECT_EQ(line_numbers(pdf_text(pdf, 20)).front(), 951);

    fs::path prt = pdf;
    prt.replace_extension(".prt");
    EXPECT_TRUE(read_file(prt) == encode_print_file(expected)) << "the .prt differs from the records written";
}

// A write the file system refuses (the file-size limit, as a full disk would) ends the job by its
// cause, whether the spool meets it while the records are written or when the job is sent; the
// job then prints nothing and leaves nothing in the PDF folder.
TEST_F(SpoolTest, ARefusedSpoolWriteEndsTheJobByItsCause)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto limit_files_to = [&](rlim_t bytes) {
        rlimit tiny = old;
        tiny.rlim_cur = bytes;
        return ::setrlimit(RLIMIT_FSIZE, &tiny) == 0;
    };
    const std::string cause = std::strerror(EFBIG);

    struct Case {
        const char* when;
        int lines;        // written before the close
        rlim_t limit;     // the largest file while the records are written
        bool at_a_write;  // refused while the records are written, or at the close
    };
    for (const Case& c : {Case{"while written", 1000, 100 * 1024, true}, Case{"when sent", 20, 4096, false}}) {
        SCOPED_TRACE(c.when);
        print_to(false);
        PrintJob job;
        ASSERT_TRUE(job.open("FSPOOL", options()).ok());
        Status written;
        int n = 1;
        if (c.at_a_write) {
            ASSERT_TRUE(limit_files_to(c.limit));
        }
        for (; n <= c.lines && written.ok(); ++n)
            written = job.write("LINHA", line_record(n));
        if (c.at_a_write) {
            ::setrlimit(RLIMIT_FSIZE, &old);
            EXPECT_STREQ(code_name(written.code), "OutputFailed") << "all " << c.lines << " records written";
            EXPECT_NE(written.detail.find(cause), std::string::npos) << written.detail;
            EXPECT_LT(n, c.lines);
        } else {
            ASSERT_TRUE(written.ok()) << written.text();
            ASSERT_TRUE(limit_files_to(c.limit));
        }
        const Status closed = job.close();
        ::setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_STREQ(code_name(closed.code), "OutputFailed");
        EXPECT_NE(closed.detail.find(cause), std::string::npos) << closed.detail;
        EXPECT_TRUE(job.output_file().empty());
        for (const std::string& name : left_in_pdf_folder())
            ADD_FAILURE() << "left in the PDF folder: " << name;
        fs::remove_all(out_folder());
    }
}

// A spool that ends before its records do is told as such at the byte where it stops, never with
// a system error the read did not have. It can only come from a damaged file: here the job's own,
// cut short through /proc once its records are all written.
TEST_F(SpoolTest, ASpoolEndingEarlyIsToldAsSuch)
{
    print_to(false);
    PrintJob job;
    ASSERT_TRUE(job.open("FSPOOL", options()).ok());
    for (int n = 1; n <= 10; ++n)
        ASSERT_TRUE(job.write("LINHA", line_record(n)).ok());
    // A record longer than the spool's buffer is written at once, the buffer before it.
    ASSERT_TRUE(job.write("LINHA", line_record(11, 70000)).ok());

    int spool = -1;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(e.path(), ec);
        if (!ec && target.string().rfind(out_folder().string() + "/", 0) == 0)
            spool = std::stoi(e.path().filename().string());
    }
    ASSERT_GE(spool, 0) << "no open file of the PDF folder";
    struct stat st {};
    ASSERT_EQ(::fstat(spool, &st), 0);
    ASSERT_EQ(::ftruncate(spool, st.st_size - 100), 0);

    errno = ENOENT;  // what an earlier call may have left behind
    const Status s = job.close();
    EXPECT_STREQ(code_name(s.code), "OutputFailed");
    EXPECT_NE(s.detail.find("fim inesperado"), std::string::npos) << s.detail;
    EXPECT_EQ(s.detail.find(std::strerror(ENOENT)), std::string::npos) << s.detail;
    EXPECT_TRUE(left_in_pdf_folder().empty());
}

// The preview shows the page asked for, each of its own records (a photo of its own colour in the
// same place on every sheet), and its buttons stop at the first and the last page.
TEST_F(SpoolTest, PreviewShowsThePageAskedForAndStopsAtTheEnds)
{
    const std::vector<QColor> colours{Qt::red, Qt::darkGreen, Qt::blue};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        QImage img(40, 50, QImage::Format_RGB32);
        img.fill(colours[i]);
        const fs::path p = zelta::folders::photo_folder() / ("00000" + std::to_string(i + 1) + ".bmp");
        fs::create_directories(p.parent_path());
        ASSERT_TRUE(img.save(QString::fromStdString(p.string()), "BMP"));
    }
    print_to(true);
    PrintJob job;
    ASSERT_TRUE(job.open("FSPOOL", options()).ok());
    ASSERT_EQ(job.destination(), Destination::Preview);
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(job.write("FOTO", photo_record("00000" + std::to_string(i) + ".bmp")).ok());
    ASSERT_EQ(job.page_count(), 3);

    struct Step {
        const char* button;  // pressed before looking; null: as the preview opens
        const char* where;
        int page;  // 0-based: its photo's colour
    };
    const std::vector<Step> steps{
        {nullptr, "1 / 3", 0},           {"preview-previous", "1 / 3", 0}, {"preview-first", "1 / 3", 0},
        {"preview-next", "2 / 3", 1},    {"preview-last", "3 / 3", 2},     {"preview-next", "3 / 3", 2},
        {"preview-last", "3 / 3", 2},    {"preview-previous", "2 / 3", 1}, {"preview-first", "1 / 3", 0},
    };
    struct Seen {
        QString where;
        QColor photo;
    };
    std::vector<Seen> seen;
    Status closed;
    ASSERT_TRUE(close_through_the_preview(job, [&](QDialog& d) {
        auto* where = d.findChild<QLabel*>("preview-where");
        auto* sheet = d.findChild<QLabel*>("preview-page");
        for (const Step& step : steps) {
            if (step.button) {
                auto* b = d.findChild<QPushButton*>(step.button);
                if (!b) {
                    ADD_FAILURE() << "no button " << step.button;
                    break;
                }
                b->click();
            }
            // The slot's frame at 150, 200 mm (30 x 40): the photo fills its height.
            const QImage img = sheet->pixmap().toImage();
            const double dot = img.dotsPerMeterX() / 1000.0;
            seen.push_back({where->text(), img.isNull() ? QColor() : img.pixelColor(int(165 * dot), int(220 * dot))});
        }
    }, closed));
    EXPECT_TRUE(closed.ok());
    ASSERT_EQ(seen.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(std::string("step ") + std::to_string(i) + " " + (steps[i].button ? steps[i].button : "open"));
        EXPECT_EQ(seen[i].where.toStdString(), steps[i].where);
        EXPECT_EQ(seen[i].photo.name().toStdString(), colours[static_cast<std::size_t>(steps[i].page)].name().toStdString());
    }
}
