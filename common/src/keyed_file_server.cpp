// Keyed record files on a PostgreSQL server (not built yet: every operation answers "30").
#include "keyed_file_server.h"

namespace zelta::detail {

// Every operation refuses by storing a fixed status in `st` and returning a copy of it, so
// status() repeats the last answer; is_open(), in_transaction() and last_error() leave it as it
// was.
struct ServerFile::Impl {
    std::filesystem::path path;
    FileLayout layout;
    FileStatus st = "00";
};

ServerFile::ServerFile(std::filesystem::path path, FileLayout layout) : d(std::make_unique<Impl>())
{
    d->path = std::move(path);
    d->layout = std::move(layout);
}
// Defined here, where Impl is complete: unique_ptr cannot delete an incomplete type, which is all
// the header shows.
ServerFile::~ServerFile() = default;

// No mode succeeds, so what follows answers as on a file that is not open: "47" for reads, "49"
// for rewrite and delete.
FileStatus ServerFile::open(OpenMode) { return d->st = "30"; }
FileStatus ServerFile::close() { return d->st = "42"; }
bool ServerFile::is_open() const { return false; }
FileStatus ServerFile::read(std::string&, int, Lock) { return d->st = "47"; }
FileStatus ServerFile::start(const std::string&, int, Relation, std::size_t) { return d->st = "47"; }
FileStatus ServerFile::read_next(std::string&, Lock) { return d->st = "47"; }
FileStatus ServerFile::read_previous(std::string&, Lock) { return d->st = "47"; }
FileStatus ServerFile::write(const std::string&) { return d->st = "48"; }
FileStatus ServerFile::rewrite(const std::string&) { return d->st = "49"; }
FileStatus ServerFile::remove(const std::string&) { return d->st = "49"; }
FileStatus ServerFile::unlock() { return d->st = "42"; }
FileStatus ServerFile::status() const { return d->st; }
// The same text whatever the status, even while it is still the initial "00".
std::string ServerFile::last_error() const { return "the server home is not built yet"; }
FileStatus ServerFile::begin_transaction() { return d->st = "48"; }
FileStatus ServerFile::commit() { return d->st = "48"; }
FileStatus ServerFile::rollback() { return d->st = "48"; }
bool ServerFile::in_transaction() const { return false; }

}  // namespace zelta::detail
