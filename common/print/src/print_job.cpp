#include "zelta/print/print_job.h"

#include "layout.h"
#include "preview.h"
#include "spool.h"
#include "zelta/folders.h"
#include "zelta/print/job_memory.h"
#include "zelta/print/pdf_settings.h"
#include "zelta/print/print_file.h"
#include "zelta/ui/form.h"

#include <QIODevice>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <new>
#include <vector>

namespace zelta::print {

using detail::trim8;

namespace {

// The orientation as the operator reads it in a message.
const char* orientation_words(Orientation o) { return o == Orientation::Portrait ? "retrato" : "paisagem"; }

std::filesystem::path pdf_folder_from_env()
{
    const char* v = std::getenv("ZELTA_PRINT_TO_PDF");
    return (v && *v) ? std::filesystem::path(v) : std::filesystem::path();
}

Status out_of_memory(const std::string& what) { return Status::fail(Code::OutOfMemory, what); }

std::atomic<int> g_write_fault{0};
std::atomic<int> g_pdf_write_fault{0};
std::atomic<long> g_pdf_writes{0};

// Removes the files of a send that did not finish, however it ended (a failure or memory
// running short on the way): nothing half written is left for the operator to take as done.
class RemoveUnlessKept {
public:
    ~RemoveUnlessKept()
    {
        for (const auto& p : paths_)
            ::unlink(p.c_str());
    }
    void add(const std::filesystem::path& p) { paths_.push_back(p); }
    void keep() { paths_.clear(); }

private:
    std::vector<std::filesystem::path> paths_;
};

// The PDF's bytes to its file. Every write is whole (a short write is followed to the system's
// failure: no space, a file too large, a quota, an I/O error); the first failure is kept and
// told at the end, since the PDF writer neither stops at one nor says so.
class PdfFile final : public QIODevice {
public:
    explicit PdfFile(int fd) : fd_(fd)
    {
        buffer_.reserve(kChunk);  // the one allocation: none while the writer writes
        QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    // Writes what is held and syncs the file; false with failure() set.
    bool finish()
    {
        put_held();
        if (failure_ == 0 && ::fsync(fd_) != 0)
            failure_ = errno;
        return failure_ == 0;
    }

    int failure() const { return failure_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }

    qint64 writeData(const char* data, qint64 size) override
    {
        g_pdf_writes.fetch_add(1);
        if (int n = g_pdf_write_fault.load(); n > 0 && g_pdf_write_fault.compare_exchange_strong(n, n - 1) && n == 1)
            throw std::bad_alloc();
        if (failure_ != 0)
            return -1;
        const std::size_t n = static_cast<std::size_t>(size);
        if (buffer_.size() + n > buffer_.capacity())
            put_held();
        if (n >= buffer_.capacity())
            put(data, n);
        else
            buffer_.append(data, n);
        return failure_ == 0 ? size : -1;
    }

private:
    void put(const char* data, std::size_t n)
    {
        if (failure_ != 0 || n == 0)
            return;
        if (!zelta::folders::write_whole_at(fd_, data, n, at_))
            failure_ = errno;
        else
            at_ += static_cast<off_t>(n);
    }

    void put_held()
    {
        put(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

    static constexpr std::size_t kChunk = 1 << 16;
    int fd_;
    off_t at_ = 0;
    std::string buffer_;
    int failure_ = 0;
};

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
    detail::Layout layout;  // where the next record goes; the records themselves are in the spool
    detail::Spool spool;
    Destination destination = Destination::Preview;
    std::filesystem::path pdf_file;    // PdfFile: from pdf995.ini
    std::filesystem::path pdf_folder;  // PdfFolder
    std::filesystem::path written;

    void reset()
    {
        open = false;
        layout = {};
        spool.drop();
    }

    Status send();
    Status send_to_folder();
    Status send_to_pdf_file();
    Status send_to_printer();
    Status send_to_preview();
    Status write_pdf(int fd, const std::filesystem::path& shown);
    Status write_whole_pdf(const std::filesystem::path& folder, const std::filesystem::path& shown,
                           const std::function<Status(int fd, const std::filesystem::path& named)>& give_name);
    Status print_on(QPrinter& printer);
    // Lays out and draws every page on `device`, one page at a time. `failed` runs before the
    // painting ends when a page could not be drawn (a printer's job is then given up); `refused`,
    // asked before each page, stops the drawing when the device can take no more.
    Status draw_all(QPagedPaintDevice& device, const std::function<void()>& failed = {},
                    const std::function<bool()>& refused = {});
};

PrintJob::PrintJob() : d(std::make_unique<Impl>()) {}

PrintJob::~PrintJob()
{
    if (d->open)
        std::fprintf(stderr, "zelta print: job on overlay \"%s\" discarded without close (%d pages)\n",
                     trim8(d->overlay_name).c_str(), page_count());
}

bool PrintJob::is_open() const { return d->open; }

int PrintJob::page_count() const { return d->open ? d->layout.pages() : 0; }

Destination PrintJob::destination() const { return d->destination; }

std::filesystem::path PrintJob::output_file() const { return d->written; }

Status PrintJob::open(std::string_view overlay_name, const JobOptions& options)
{
    if (d->open)
        return Status::fail(Code::AlreadyOpen, trim8(d->overlay_name));
#ifdef __GLIBC__
    // Qt's PDF writer takes two buffers of 16 MiB for each page it compresses and lets them go.
    // glibc gave them back to the system at every page and took them again, a page fault every
    // 4 KiB (a third of a long report's time). These are the values glibc's own rule reaches
    // after a free of 32 MiB: the buffers stay in the heap, and the most the heap keeps unused
    // is 64 MiB. What a job holds is still one page.
    static const bool heap_kept = [] {
        ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
        ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
        return true;
    }();
    (void)heap_kept;
#endif
    d->written.clear();
    try {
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
        // Under the PDF folder the spool becomes the job's .prt file once the job is sent.
        if (Status s = d->spool.open(overlay_name, dest == Destination::PdfFolder ? folder : std::filesystem::path());
            !s.ok())
            return s;

        d->overlay_name = std::string(overlay_name);
        d->options = options;
        d->settings = std::move(settings);
        d->overlay = std::move(overlay);
        d->layout = {};
        d->destination = dest;
        d->pdf_file = pdf_file;
        d->pdf_folder = folder;
        d->open = true;
        return Status::success();
    } catch (const std::bad_alloc&) {
        d->spool.drop();
        return out_of_memory(trim8(overlay_name));
    }
}

Status PrintJob::write(std::string_view group_name, std::string_view record, Advance advance)
{
    if (!d->open)
        return Status::fail(Code::NotOpen, trim8(group_name));
    try {
        const std::string gname = trim8(group_name);
        const GroupSpec* g = d->overlay.group(gname);
        if (!g)
            return Status::fail(Code::UnknownGroup, d->overlay.name + " " + gname);
        if (record.size() < g->record_length_needed)
            return Status::fail(Code::RecordTooShort, gname + ": " + std::to_string(record.size()) + " de " +
                                                          std::to_string(g->record_length_needed) + " bytes");
        {
            // The photos are loaded here so that a job never takes a record whose photo could
            // not be drawn; they are let go at once and decoded again when their page is drawn.
            std::vector<detail::HeldPicture> pictures;
            if (Status s = detail::load_pictures(*g, record, d->overlay.name, pictures, detail::PhotoUse::Check);
                !s.ok())
                return s;
        }
        // Where a record takes the job's memory (its place and its spool entry): the tests make
        // memory run short here.
        if (int n = g_write_fault.load(); n > 0 && g_write_fault.compare_exchange_strong(n, n - 1) && n == 1)
            throw std::bad_alloc();
        detail::Layout next = d->layout;
        double ox = 0, oy = 0;
        next.place(*g, advance == Advance::Page, ox, oy);
        if (Status s = d->spool.append(group_name, advance, record, next.pages() != d->layout.pages()); !s.ok())
            return s;
        d->layout = next;
        return Status::success();
    } catch (const std::bad_alloc&) {
        return out_of_memory(d->overlay.name);  // the job stays as it was before this write
    }
}

Status PrintJob::close()
{
    if (!d->open)
        return Status::fail(Code::NotOpen, trim8(d->overlay_name));
    Status s;
    try {
        s = d->layout.pages() == 0 ? Status::success() : d->send();
    } catch (const std::bad_alloc&) {
        s = out_of_memory(d->overlay.name);
    }
    d->reset();
    return s;
}

void PrintJob::discard()
{
    if (d->open)
        d->reset();
}

Status PrintJob::Impl::draw_all(QPagedPaintDevice& device, const std::function<void()>& failed,
                                const std::function<bool()>& refused)
{
    detail::DocumentPainter painter(overlay, settings, device);
    std::string error;
    if (!painter.begin(&error))
        return Status::fail(Code::OutputFailed, error);
    Status s;
    try {
        s = spool.walk(overlay, 0, spool.pages(), [&](const detail::Page& page) {
            if (refused && refused())
                return Status::fail(Code::OutputFailed);
            return painter.page(page, &error) ? Status::success() : Status::fail(Code::OutputFailed, error);
        });
    } catch (const std::bad_alloc&) {
        s = out_of_memory(overlay.name);
    }
    if (!s.ok() && failed)
        failed();
    try {
        if (!painter.end(&error) && s.ok())
            s = Status::fail(Code::OutputFailed, error);
    } catch (const std::bad_alloc&) {
        if (s.ok())
            s = out_of_memory(overlay.name);
    }
    return s;
}

// Writes a PDF of the document to an open file descriptor and syncs it.
Status PrintJob::Impl::write_pdf(int fd, const std::filesystem::path& shown)
{
    PdfFile file(fd);
    Status s;
    {
        QPdfWriter pdf(&file);
        pdf.setResolution(detail::kPrintDpi);
        pdf.setTitle(QString::fromStdString(settings.title));
        pdf.setCreator(QStringLiteral("Zelta"));
        detail::apply_page(pdf, settings);
        // A disk that refused the file ends the drawing at once, not after the last page.
        s = draw_all(pdf, {}, [&file] { return file.failure() != 0; });
    }
    if (!s.ok() && s.code != Code::OutputFailed)
        return s;
    // The file's own failure is the cause, whatever the writer made of it ("nova página recusada").
    if (!file.finish())
        return Status::fail(Code::OutputFailed, shown.filename().string() + ": " + std::strerror(file.failure()));
    if (!s.ok() && s.code == Code::OutputFailed)
        s.detail = shown.filename().string() + ": " + s.detail;
    return s;
}

// The PDF is written to a file of `folder` that no name reaches (hidden where the folder's file
// system has no unnamed files), and `give_name` names it only once it is whole and synced: a
// station killed on the way leaves neither a cut PDF under a name nor the records of one.
Status PrintJob::Impl::write_whole_pdf(const std::filesystem::path& folder, const std::filesystem::path& shown,
                                       const std::function<Status(int fd, const std::filesystem::path& named)>& give_name)
{
    std::filesystem::path named;
    std::string error;
    const int fd = zelta::folders::open_unnamed_file(folder, named, &error);
    if (fd < 0)
        return Status::fail(Code::OutputFailed, error);
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } own{fd};
    // Declared after the descriptor: a hidden name goes while the file is still held.
    RemoveUnlessKept cleanup;
    if (!named.empty())
        cleanup.add(named);
    if (Status s = write_pdf(fd, shown); !s.ok())
        return s;
    Status s = give_name(fd, named);
    if (s.ok())
        cleanup.keep();  // the hidden name is the PDF's own name now
    return s;
}

Status PrintJob::Impl::send()
{
    switch (destination) {
    case Destination::PdfFolder:
        return send_to_folder();
    case Destination::PdfFile:
        return send_to_pdf_file();
    case Destination::Printer:
        return send_to_printer();
    case Destination::Preview:
        return send_to_preview();
    }
    return Status::fail(Code::OutputFailed);
}

Status PrintJob::Impl::send_to_pdf_file()
{
    std::string error;
    if (!zelta::folders::ensure_work_folder(&error))
        return Status::fail(Code::OutputFailed, error);
    const std::filesystem::path folder = pdf_file.has_parent_path() ? pdf_file.parent_path() : std::filesystem::path(".");
    // The whole PDF replaces the earlier job's file at once.
    Status s = write_whole_pdf(folder, pdf_file, [&](int fd, const std::filesystem::path& named) {
        // A link planted at the name is refused, as an open of it would be, never replaced.
        if (struct stat st {}; ::lstat(pdf_file.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return Status::fail(Code::OutputFailed, pdf_file.filename().string() + ": " + std::strerror(ELOOP));
        if (!zelta::folders::name_file(fd, named, pdf_file))
            return Status::fail(Code::OutputFailed, pdf_file.string() + ": " + std::strerror(errno));
        return Status::success();
    });
    if (s.ok())
        written = pdf_file;
    return s;
}

Status PrintJob::Impl::send_to_folder()
{
    std::string stem;
    overlay_file_stem(overlay_name, stem);
    return write_whole_pdf(pdf_folder, pdf_folder / (stem + ".pdf"), [&](int fd, const std::filesystem::path& named) {
        // The records are on the disk before a number is claimed, so a claim lasts only its names.
        if (Status s = spool.settle(); !s.ok()) {
            s.detail = stem + ".prt: " + s.detail;
            return s;
        }
        // The first free number, held while its two files take their names, the records first:
        // a PDF never stands without them, and two stations never take one number.
        for (int n = 1; n <= 9999; ++n) {
            char number[8];
            std::snprintf(number, sizeof number, "%04d", n);
            const std::filesystem::path pdf = pdf_folder / (stem + "-" + number + ".pdf");
            zelta::folders::NameClaim claim;
            if (!claim.take(pdf)) {
                if (errno == EEXIST)
                    continue;
                return Status::fail(Code::OutputFailed, pdf.string() + ": " + std::strerror(errno));
            }
            const std::filesystem::path prt = pdf_folder / (stem + "-" + number + ".prt");
            if (Status s = spool.keep_as(prt); !s.ok())
                return s;
            if (!zelta::folders::name_file(fd, named, pdf)) {
                const int e = errno;
                ::unlink(prt.c_str());  // ours: no records stand without their PDF
                zelta::folders::sync_folder(pdf_folder);
                return Status::fail(Code::OutputFailed, pdf.string() + ": " + std::strerror(e));
            }
            written = pdf;
            return Status::success();
        }
        return Status::fail(Code::OutputFailed, pdf_folder.string() + ": cheia");
    });
}

Status PrintJob::Impl::print_on(QPrinter& printer)
{
    if (!printer.isValid())
        return Status::fail(Code::NoPrinter, printer.printerName().toStdString());
    printer.setFullPage(true);
    // A page that cannot be drawn gives the printer's job up: nothing half printed comes out.
    return draw_all(printer, [&printer] { printer.abort(); });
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
    return print_on(printer);
}

Status PrintJob::Impl::send_to_preview()
{
    // The preview draws the page it shows from the spool each time it shows it: it holds one
    // page, never the document.
    detail::PreviewDialog dialog(
        QString::fromStdString(settings.title), spool.pages(), settings,
        [this](int page, QImage& image) {
            return spool.walk(overlay, page, 1, [&](const detail::Page& pg) {
                detail::draw_page_on(image, overlay, settings, pg);
                return Status::success();
            });
        },
        [this](QPrinter& printer) { return print_on(printer); }, options.parent);
    zelta::ui::ModalScope modal;
    return dialog.run();
}

void fail_record_write_for_memory(int nth) { g_write_fault.store(nth); }
void fail_pdf_write_for_memory(int nth) { g_pdf_write_fault.store(nth); }
long pdf_writes() { return g_pdf_writes.load(); }

}  // namespace zelta::print
