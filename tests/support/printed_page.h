#pragma once
// Photos as a camera takes them, and a printed PDF read back (poppler-utils): the pictures its
// pages carry and a page as pixels. For the tests of the print jobs' pictures; header only, for
// test programs that have Qt's GUI module (through zelta_print).
#include <QColor>
#include <QImage>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace zelta::testing {

// A camera's photo written as a bitmap to `file`: 8 megapixels (3264 x 2448, 4:3), its left half
// red and its right half blue. False when it cannot be written.
inline bool camera_photo(const std::filesystem::path& file)
{
    std::filesystem::create_directories(file.parent_path());
    QImage img(3264, 2448, QImage::Format_RGB32);
    img.fill(Qt::blue);
    for (int y = 0; y < img.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(img.scanLine(y)), img.width() / 2, qRgb(255, 0, 0));
    return img.save(QString::fromStdString(file.string()), "BMP");
}

// The size in pixels of every picture of `pdf`, in the order of its pages (pdfimages -list).
inline std::vector<QSize> pdf_picture_sizes(const std::filesystem::path& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), QString::fromStdString(pdf.string())});
    p.waitForFinished(-1);
    std::vector<QSize> sizes;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList cols = line.simplified().split(QLatin1Char(' '));
        if (cols.size() >= 5 && cols[2] == QLatin1String("image"))
            sizes.emplace_back(cols[3].toInt(), cols[4].toInt());
    }
    return sizes;
}

// Page `page` (from 1) of `pdf` as printed at 50 dpi (pdftoppm), its PNG written to `png`.
class PrintedPage {
public:
    PrintedPage(const std::filesystem::path& pdf, int page, const std::filesystem::path& png)
    {
        const QString n = QString::number(page);
        std::filesystem::path stem = png;
        stem.replace_extension();
        QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-f"), n, QStringLiteral("-l"), n,
                           QStringLiteral("-png"), QStringLiteral("-singlefile"), QString::fromStdString(pdf.string()),
                           QString::fromStdString(stem.string())});
        image_.load(QString::fromStdString(stem.string()) + QStringLiteral(".png"));
    }

    bool ok() const { return !image_.isNull(); }

    // The colour at (x, y) mm from the paper's corner; a channel within 16 of 0 or 255 is taken
    // as that, which is all the PDF's compression changes.
    QColor at(double x_mm, double y_mm) const
    {
        const QColor c = image_.pixelColor(int(x_mm * kDpi / 25.4), int(y_mm * kDpi / 25.4));
        const auto step = [](int v) { return v < 16 ? 0 : v > 239 ? 255 : v; };
        return QColor(step(c.red()), step(c.green()), step(c.blue()));
    }

private:
    static constexpr int kDpi = 50;
    QImage image_;
};

}  // namespace zelta::testing
