#include "zelta/print/print_job.h"

#include "layout.h"
#include "zelta/folders.h"
#include "zelta/print/pdf_settings.h"
#include "zelta/print/print_file.h"
#include "zelta/ui/form.h"

#include <QFile>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zelta::print {

namespace {

std::string trim8(std::string_view name)
{
    std::string s(name);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

// The orientation as the operator reads it in a message.
const char* orientation_words(Orientation o) { return o == Orientation::Portrait ? "retrato" : "paisagem"; }

std::filesystem::path pdf_folder_from_env()
{
    const char* v = std::getenv("ZELTA_PRINT_TO_PDF");
    return (v && *v) ? std::filesystem::path(v) : std::filesystem::path();
}

// Writes a PDF of the document to an open file descriptor (taken over and closed).
Status write_pdf(int fd, const Overlay& ov, const std::vector<detail::Page>& pages, const PrintSettings& st,
                 const std::filesystem::path& shown)
{
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Status::fail(Code::OutputFailed, shown.filename().string());
    }
    std::string error;
    {
        QPdfWriter pdf(&file);
        pdf.setResolution(detail::kPrintDpi);
        pdf.setTitle(QString::fromStdString(st.title));
        pdf.setCreator(QStringLiteral("Zelta"));
        detail::apply_page(pdf, st);
        if (!detail::paint_document(ov, pages, st, pdf, &error))
            return Status::fail(Code::OutputFailed, shown.filename().string() + ": " + error);
    }
    if (!file.flush() || file.error() != QFileDevice::NoError || ::fsync(file.handle()) != 0)
        return Status::fail(Code::OutputFailed, shown.filename().string() + ": " + file.errorString().toStdString());
    file.close();
    return Status::success();
}

bool write_all(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

Destination choose_destination(const PrintSettings& s, bool pdf_folder_set)
{
    if (pdf_folder_set)
        return Destination::PdfFolder;
    if (s.pdf_driver)
        return Destination::PdfFile;
    return s.preview ? Destination::Preview : Destination::Printer;
}

struct PrintJob::Impl {
    bool open = false;
    std::string overlay_name;  // as handed, 8 bytes
    JobOptions options;
    PrintSettings settings;
    Overlay overlay;
    std::unique_ptr<detail::Layout> layout;
    PrintFile raw;  // the records as written, for ZELTA_PRINT_TO_PDF
    Destination destination = Destination::Preview;
    std::filesystem::path pdf_file;    // PdfFile: from pdf995.ini
    std::filesystem::path pdf_folder;  // PdfFolder
    std::filesystem::path written;

    void reset()
    {
        open = false;
        layout.reset();
        raw = {};
    }

    Status send();
    Status send_to_folder();
    Status send_to_printer();
    Status send_to_preview();
};

PrintJob::PrintJob() : d(std::make_unique<Impl>()) {}

PrintJob::~PrintJob()
{
    if (d->open)
        std::fprintf(stderr, "zelta print: job on overlay \"%s\" discarded without close (%d pages)\n",
                     trim8(d->overlay_name).c_str(), page_count());
}

bool PrintJob::is_open() const { return d->open; }

int PrintJob::page_count() const { return d->layout ? static_cast<int>(d->layout->pages().size()) : 0; }

Destination PrintJob::destination() const { return d->destination; }

std::filesystem::path PrintJob::output_file() const { return d->written; }

Status PrintJob::open(std::string_view overlay_name, const JobOptions& options)
{
    if (d->open)
        return Status::fail(Code::AlreadyOpen, trim8(d->overlay_name));
    d->written.clear();

    PrintSettings settings;
    if (Status s = read_print_settings(settings); !s.ok())
        return s;
    Overlay overlay;
    if (Status s = load_overlay(overlay_name, overlay, options.overlay_folder); !s.ok())
        return s;
    if (overlay.paper && *overlay.paper != settings.paper)
        return Status::fail(Code::SettingsInvalid, overlay.name + " é para papel " + paper_name(*overlay.paper) +
                                                       ", a configuração pede " + paper_name(settings.paper));
    if (overlay.orientation && *overlay.orientation != settings.orientation)
        return Status::fail(Code::SettingsInvalid, overlay.name + " é " + orientation_words(*overlay.orientation) +
                                                       ", a configuração pede " +
                                                       orientation_words(settings.orientation));

    const std::filesystem::path folder = pdf_folder_from_env();
    const Destination dest = choose_destination(settings, !folder.empty());
    std::filesystem::path pdf_file;
    if (dest == Destination::PdfFile) {
        if (Status s = read_pdf_output_file(pdf_file); !s.ok())
            return s;
    }
    if (dest == Destination::PdfFolder) {
        std::string error;
        if (!zelta::folders::make_folder(folder, &error))
            return Status::fail(Code::OutputFailed, error);
    }

    d->overlay_name = std::string(overlay_name);
    d->options = options;
    d->settings = std::move(settings);
    d->overlay = std::move(overlay);
    d->layout = std::make_unique<detail::Layout>();
    d->raw = PrintFile{d->overlay_name, {}};
    d->destination = dest;
    d->pdf_file = pdf_file;
    d->pdf_folder = folder;
    d->open = true;
    return Status::success();
}

Status PrintJob::write(std::string_view group_name, std::string_view record, Advance advance)
{
    if (!d->open)
        return Status::fail(Code::NotOpen, trim8(group_name));
    const std::string gname = trim8(group_name);
    const GroupSpec* g = d->overlay.group(gname);
    if (!g)
        return Status::fail(Code::UnknownGroup, d->overlay.name + " " + gname);
    if (record.size() < g->record_length_needed)
        return Status::fail(Code::RecordTooShort, gname + ": " + std::to_string(record.size()) + " de " +
                                                      std::to_string(g->record_length_needed) + " bytes");
    detail::Placed item;
    item.group = g;
    item.bytes = std::string(record.substr(0, g->record_length_needed));
    item.pictures.resize(g->fields.size());
    for (std::size_t i = 0; i < g->fields.size(); ++i) {
        const FieldSpec& f = g->fields[i];
        // The first byte of the field's control area marks a picture field.
        if (f.offset < 5 || record[f.offset - 5] != 'B')
            continue;
        if (f.w <= 0 || f.h <= 0)
            return Status::fail(Code::OverlayInvalid,
                                d->overlay.name + " " + gname + ": imagem no campo " + std::to_string(f.offset) +
                                    " sem \"w\" e \"h\"");
        if (Status s = detail::load_photo(record.substr(f.offset, f.length), QSizeF(f.w, f.h), item.pictures[i]); !s.ok())
            return s;
    }
    d->layout->place(std::move(item), advance == Advance::Page);
    d->raw.records.push_back(PrintRecord{std::string(group_name), advance, std::string(record)});
    return Status::success();
}

Status PrintJob::close()
{
    if (!d->open)
        return Status::fail(Code::NotOpen, trim8(d->overlay_name));
    Status s = d->layout->pages().empty() ? Status::success() : d->send();
    d->reset();
    return s;
}

void PrintJob::discard()
{
    if (d->open)
        d->reset();
}

Status PrintJob::Impl::send()
{
    switch (destination) {
    case Destination::PdfFolder:
        return send_to_folder();
    case Destination::PdfFile: {
        std::string error;
        if (!zelta::folders::ensure_work_folder(&error))
            return Status::fail(Code::OutputFailed, error);
        const int fd = zelta::folders::open_private(pdf_file, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return Status::fail(Code::OutputFailed, pdf_file.filename().string() + ": " + std::strerror(errno));
        Status s = write_pdf(fd, overlay, layout->pages(), settings, pdf_file);
        if (s.ok())
            written = pdf_file;
        else
            ::unlink(pdf_file.c_str());  // no half-written PDF for the operator to send on
        return s;
    }
    case Destination::Printer:
        return send_to_printer();
    case Destination::Preview:
        return send_to_preview();
    }
    return Status::fail(Code::OutputFailed);
}

Status PrintJob::Impl::send_to_folder()
{
    std::string stem;
    overlay_file_stem(overlay_name, stem);
    for (int n = 1; n <= 9999; ++n) {
        char number[8];
        std::snprintf(number, sizeof number, "%04d", n);
        const std::filesystem::path pdf = pdf_folder / (stem + "-" + number + ".pdf");
        const int fd = zelta::folders::open_private(pdf, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return Status::fail(Code::OutputFailed, pdf.string() + ": " + std::strerror(errno));
        const std::filesystem::path prt = pdf_folder / (stem + "-" + number + ".prt");
        const int rfd = zelta::folders::open_private(prt, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const bool raw_ok = rfd >= 0 && write_all(rfd, encode_print_file(raw));
        const bool raw_closed = rfd < 0 || ::close(rfd) == 0;
        if (!raw_ok || !raw_closed) {
            const std::string why = prt.string() + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(pdf.c_str());
            ::unlink(prt.c_str());
            return Status::fail(Code::OutputFailed, why);
        }
        Status s = write_pdf(fd, overlay, layout->pages(), settings, pdf);
        if (s.ok()) {
            written = pdf;
        } else {
            ::unlink(pdf.c_str());
            ::unlink(prt.c_str());
        }
        return s;
    }
    return Status::fail(Code::OutputFailed, pdf_folder.string() + ": cheia");
}

Status PrintJob::Impl::send_to_printer()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(settings.title));
    detail::apply_page(printer, settings);
    printer.setFullPage(true);
    if (settings.print_dialog) {
        QPrintDialog dialog(&printer, options.parent);
        dialog.setWindowTitle(QString::fromStdString(settings.title));
        zelta::ui::ModalScope modal;
        if (dialog.exec() != QDialog::Accepted)
            return Status::fail(Code::Cancelled);
    } else {
        const QPrinterInfo def = QPrinterInfo::defaultPrinter();
        if (def.isNull())
            return Status::fail(Code::NoPrinter);
        printer.setPrinterName(def.printerName());
    }
    if (!printer.isValid())
        return Status::fail(Code::NoPrinter, printer.printerName().toStdString());
    std::string error;
    if (!detail::paint_document(overlay, layout->pages(), settings, printer, &error))
        return Status::fail(Code::OutputFailed, error);
    return Status::success();
}

Status PrintJob::Impl::send_to_preview()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(settings.title));
    detail::apply_page(printer, settings);
    printer.setFullPage(true);
    QPrintPreviewDialog dialog(&printer, options.parent);
    dialog.setWindowTitle(QString::fromStdString(settings.title));
    std::string error;
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* p) {
        p->setFullPage(true);
        std::string e;
        if (!detail::paint_document(overlay, layout->pages(), settings, *p, &e) && error.empty())
            error = e;
    });
    {
        zelta::ui::ModalScope modal;
        dialog.exec();
    }
    if (!error.empty())
        return Status::fail(Code::OutputFailed, error);
    return Status::success();
}

}  // namespace zelta::print
