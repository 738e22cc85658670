#pragma once
// A print job's records on their way to being sent: written to a file as they come, in the
// print-file format (print_file.h), and read back a page at a time when the job is sent or a
// preview page is drawn. Memory holds only where each page starts.
#include "layout.h"
#include "zelta/print/print_file.h"
#include "zelta/print/status.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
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

    // Appends one record's entry; `starts_page` when the layout put it on a new page. A failed
    // append leaves the spool as it was.
    Status append(const PrintRecord& record, bool starts_page);

    int pages() const { return static_cast<int>(page_starts_.size()); }

    // Lays out the records of pages `first` .. `first + count - 1` again, each page with its
    // photos decoded, and hands each page to `each` as it is complete; the page and its photos
    // are let go before the next is read. The first failure ends the walk and is answered.
    Status walk(const Overlay& overlay, int first, int count,
                const std::function<Status(const Page&)>& each) const;

    // Cuts the spool of a folder at its last whole record and syncs it to the disk, before it
    // takes a name.
    Status settle();
    // Gives the settled spool of a folder the name `final`, replacing what is there.
    Status keep_as(const std::filesystem::path& final);

    void drop();  // closes and removes the file (harmless when none)

private:
    int fd_ = -1;
    std::filesystem::path temp_;  // the hidden name, where the folder has no unnamed files
    bool keepable_ = false;       // a spool of a folder, not yet named
    off_t end_ = 0;
    std::vector<off_t> page_starts_;
};

}  // namespace zelta::print::detail
