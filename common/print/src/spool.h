#pragma once
// A print job's records on their way to being sent: written to a file as they come, in the
// print-file format (print_file.h), and read back a page at a time when the job is sent or a
// preview page is drawn. Memory holds only where each page starts.
#include "layout.h"
#include "zelta/print/print_file.h"
#include "zelta/print/status.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelta::print::detail {

class Spool {
public:
    Spool() = default;
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;
    ~Spool();  // drops the file unless it was kept

    // A new spool beginning with the print file's first line: a file of the work folder that no
    // name reaches, or, when `folder` is given, one of that folder (unnamed, or hidden where its
    // file system has no unnamed files) that keep_as names when the job is sent.
    Status open(std::string_view overlay8, const std::filesystem::path& folder = {});

    // Appends one record's entry; `starts_page` when the layout put it on a new page. Entries
    // wait in a buffer of kPending bytes and go to the file when it is full, and before the file
    // is read or named. A write that fails ends the spool: that append, or the first later use
    // (an append, walk, keep_as) when the buffer held the entry, answers its cause.
    Status append(std::string_view group, Advance advance, std::string_view record, bool starts_page);

    int pages() const { return static_cast<int>(page_starts_.size()); }

    // Lays out the records of pages `first` .. `first + count - 1` again, each page with its
    // photos decoded, and hands each page to `each` as it is complete; the page and its photos
    // are let go before the next is read. The first failure ends the walk and is answered.
    Status walk(const Overlay& overlay, int first, int count, const std::function<Status(const Page&)>& each);

    // Cuts the spool of a folder at its last whole record and syncs it to the disk, before it
    // takes a name.
    Status settle();
    // Gives the settled spool of a folder the name `final`, replacing what is there.
    Status keep_as(const std::filesystem::path& final);

    void drop();  // closes and removes the file (harmless when none)

private:
    // A write a record at a time was a system call each; a buffer of this size keeps the job's
    // memory flat and its writes few.
    static constexpr std::size_t kPending = 1 << 16;

    // Writes the buffered entries at their place; the first failure is kept and answered again.
    Status flush();

    int fd_ = -1;
    std::chrono::steady_clock::time_point last_flush_{};
    int appends_since_look_ = 0;
    std::filesystem::path temp_;  // the hidden name, where the folder has no unnamed files
    bool keepable_ = false;       // a spool of a folder, not yet named
    off_t end_ = 0;               // the end of the records, those still in pending_ counted
    std::vector<off_t> page_starts_;
    std::string pending_;  // the entries from end_ - pending_.size() on, not yet written
    Status failed_;        // a write that failed: the spool lacks records from then on
};

}  // namespace zelta::print::detail
