#include "spool.h"

#include "zelta/folders.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace zelta::print::detail {

namespace {

// Reads the spool from a place on, through a buffer of its own taken once.
class Reader {
public:
    Reader(int fd, off_t at) : fd_(fd), at_(at), buf_(new char[kChunk]) {}

    // Exactly n bytes into `out`; false at the end of the file or on a read failure.
    bool read(std::size_t n, std::string& out)
    {
        out.clear();
        while (out.size() < n) {
            if (pos_ == len_ && !fill())
                return false;
            const std::size_t take = std::min(n - out.size(), len_ - pos_);
            out.append(buf_.get() + pos_, take);
            pos_ += take;
        }
        return true;
    }

    int error() const { return error_; }  // the read failure's errno; 0 at the end of the file

private:
    bool fill()
    {
        ssize_t n;
        do
            n = ::pread(fd_, buf_.get(), kChunk, at_);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            error_ = errno;
        len_ = n > 0 ? static_cast<std::size_t>(n) : 0;
        pos_ = 0;
        at_ += static_cast<off_t>(len_);
        return len_ > 0;
    }

    static constexpr std::size_t kChunk = 1 << 16;
    int fd_;
    off_t at_;
    std::unique_ptr<char[]> buf_;
    std::size_t len_ = 0;
    std::size_t pos_ = 0;
    int error_ = 0;
};

// A read that came short: a failure by its cause, or a file that ends before its records do
// (no system error, so errno says nothing of it).
Status read_failed(const Reader& in, off_t at)
{
    if (in.error() != 0)
        return Status::fail(Code::OutputFailed, "arquivo de impressão: " + std::string(std::strerror(in.error())));
    return Status::fail(Code::OutputFailed, "arquivo de impressão, byte " + std::to_string(at) + ": fim inesperado");
}

}  // namespace

Spool::~Spool() { drop(); }

void Spool::drop()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
    keepable_ = false;
    end_ = 0;
    page_starts_.clear();
    pending_.clear();
    failed_ = Status::success();
}

Status Spool::open(std::string_view overlay8, const std::filesystem::path& folder)
{
    drop();
    std::string error;
    std::filesystem::path where = folder;
    if (where.empty()) {
        // The station's private folder: the records are the company's, never in a shared one.
        if (!zelta::folders::ensure_work_folder(&error))
            return Status::fail(Code::OutputFailed, error);
        where = zelta::folders::work_folder();
    }
    // A file no name reaches, so a station killed while printing leaves none of the company's
    // records behind; in the PDF folder keep_as gives it its name once the job is sent.
    const int fd = zelta::folders::open_unnamed_file(where, temp_, &error);
    if (fd < 0)
        return Status::fail(Code::OutputFailed, error);
    fd_ = fd;
    keepable_ = !folder.empty();
    if (!keepable_ && !temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    const std::string head = encode_print_header(overlay8);
    if (!zelta::folders::write_whole_at(fd_, head, 0)) {
        const std::string why = std::strerror(errno);
        drop();
        return Status::fail(Code::OutputFailed, why);
    }
    end_ = static_cast<off_t>(head.size());
    pending_.reserve(kPending);  // taken once: an append never allocates for its entry
    last_flush_ = std::chrono::steady_clock::now();
    appends_since_look_ = 0;
    return Status::success();
}

Status Spool::flush()
{
    if (!failed_.ok() || pending_.empty())
        return failed_;
    if (!zelta::folders::write_whole_at(fd_, pending_, end_ - static_cast<off_t>(pending_.size()))) {
        // Bytes past the last whole write are never read, and keep_as is never reached.
        failed_ = Status::fail(Code::OutputFailed, std::strerror(errno));
        pending_.clear();
        return failed_;
    }
    pending_.clear();
    last_flush_ = std::chrono::steady_clock::now();
    return Status::success();
}

Status Spool::append(std::string_view group, Advance advance, std::string_view record, bool starts_page)
{
    if (fd_ < 0)
        return Status::fail(Code::OutputFailed);
    if (!failed_.ok())
        return failed_;
    // The one allocation, before the write; doubling, so a long job's page starts are copied
    // a linear number of times in all.
    if (starts_page && page_starts_.size() == page_starts_.capacity())
        page_starts_.reserve(std::max<std::size_t>(64, 2 * page_starts_.capacity()));
    const std::size_t size = print_record_size(record.size());
    // A spool in a shared folder must not look abandoned while its job writes: the buffer goes
    // to the file at least once a minute (the clock asked every few hundred records).
    bool stale = false;
    if (keepable_ && !pending_.empty() && ++appends_since_look_ >= 256) {
        appends_since_look_ = 0;
        stale = std::chrono::steady_clock::now() - last_flush_ > std::chrono::minutes(1);
    }
    if (stale || pending_.size() + size > kPending) {
        if (Status s = flush(); !s.ok())
            return s;
    }
    if (size <= kPending) {
        append_print_record(pending_, group, advance, record);
    } else {
        // A record longer than the buffer (the format allows 99,999 bytes) goes by itself.
        std::string entry;
        entry.reserve(size);
        append_print_record(entry, group, advance, record);
        if (!zelta::folders::write_whole_at(fd_, entry, end_)) {
            failed_ = Status::fail(Code::OutputFailed, std::strerror(errno));
            return failed_;
        }
    }
    if (starts_page)
        page_starts_.push_back(end_);
    end_ += static_cast<off_t>(size);
    return Status::success();
}

Status Spool::walk(const Overlay& overlay, int first, int count, const std::function<Status(const Page&)>& each)
{
    // What is read is the file: the buffered records go to it first.
    if (Status s = flush(); !s.ok())
        return s;
    if (first < 0 || first >= pages() || count <= 0)
        return Status::success();
    const off_t stop = first + count < pages() ? page_starts_[static_cast<std::size_t>(first + count)] : end_;
    off_t at = page_starts_[static_cast<std::size_t>(first)];
    Reader in(fd_, at);
    Layout layout;
    Page page;
    std::string head, bytes;
    while (at < stop) {
        PrintRecord r;
        std::size_t len = 0;
        if (!in.read(kPrintRecordHead, head))
            return read_failed(in, at);
        if (Status s = decode_print_record_head(head, static_cast<std::size_t>(at), r, len); !s.ok())
            return s;
        if (!in.read(len + 1, bytes))
            return read_failed(in, at);
        at += static_cast<off_t>(kPrintRecordHead + len + 1);
        bytes.pop_back();  // the line end
        const GroupSpec* g = overlay.group(trim8(r.group));
        if (!g)
            return Status::fail(Code::UnknownGroup, overlay.name + " " + trim8(r.group));
        const int before = layout.pages();
        Placed item;
        item.group = g;
        layout.place(*g, r.advance == Advance::Page, item.ox, item.oy);
        if (layout.pages() != before && !page.items.empty()) {
            if (Status s = each(page); !s.ok())
                return s;
            page.items.clear();  // its photos are let go here
        }
        if (Status s = load_pictures(*g, bytes, overlay.name, item.pictures); !s.ok())
            return s;
        item.bytes = std::move(bytes);
        bytes = std::string();
        page.items.push_back(std::move(item));
    }
    if (!page.items.empty())
        return each(page);
    return Status::success();
}

Status Spool::settle()
{
    if (Status s = flush(); !s.ok())
        return s;
    if (fd_ < 0 || !keepable_)
        return Status::fail(Code::OutputFailed);
    // Bytes a failed append left past the end are cut off.
    if (::ftruncate(fd_, end_) != 0 || ::fsync(fd_) != 0)
        return Status::fail(Code::OutputFailed, std::strerror(errno));
    return Status::success();
}

Status Spool::keep_as(const std::filesystem::path& final)
{
    if (Status s = flush(); !s.ok())
        return s;
    if (fd_ < 0 || !keepable_)
        return Status::fail(Code::OutputFailed, final.filename().string());
    // What stands at the name (the records of a station killed before its PDF took a name) is
    // replaced: the caller holds the name's claim.
    if (!zelta::folders::name_file(fd_, temp_, final))
        return Status::fail(Code::OutputFailed, final.string() + ": " + std::strerror(errno));
    temp_.clear();
    keepable_ = false;
    return Status::success();
}

}  // namespace zelta::print::detail
