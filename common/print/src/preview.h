#pragma once
// The print preview: shows one page of a job at a time, drawn from the job's records (and its
// photos decoded) each time it is shown, so that a preview of a whole company holds one page.
// From it the operator goes from page to page, zooms, and prints through the print dialog
// (where a printer, or a PDF file, is chosen).
#include "zelta/print/print_settings.h"
#include "zelta/print/status.h"

#include <QDialog>
#include <QImage>

#include <functional>

class QLabel;
class QPrinter;
class QPushButton;
class QScrollArea;

namespace zelta::print::detail {

class PreviewDialog : public QDialog {
public:
    using DrawPage = std::function<Status(int page, QImage& image)>;  // page from 0, on a blank image
    using Print = std::function<Status(QPrinter& printer)>;

    PreviewDialog(const QString& title, int pages, const PrintSettings& settings, DrawPage draw, Print print,
                  QWidget* parent);

    // Shows the dialog until the operator closes it or prints; the first failure met drawing a
    // page or printing closes it and is answered.
    Status run();

    int page() const { return page_; }
    void show_page(int page);

private:
    void redraw();
    void print_it();
    void fail(Status s);

    int pages_;
    PrintSettings settings_;
    DrawPage draw_;
    Print print_;
    int page_ = 0;
    double zoom_ = 1.0;
    Status outcome_;
    QLabel* where_ = nullptr;
    QLabel* sheet_ = nullptr;
    QScrollArea* scroll_ = nullptr;
};

}  // namespace zelta::print::detail
