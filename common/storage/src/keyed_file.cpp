// KeyedFile: the one door to the keyed files, handing every operation to the file's home
// (keyed_file_sqlite.cpp on this machine, keyed_file_server.cpp on the installation's server).
#include "zelta/keyed_file.h"

#include "keyed_file_home.h"
#include "zelta/folders.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace zelta {

std::string server_setting()
{
    const char* v = std::getenv("ZELTA_DATABASE");
    return v ? std::string(v) : std::string();
}

std::string server_schema()
{
    const char* v = std::getenv("ZELTA_DATABASE_SCHEMA");
    return v && *v ? std::string(v) : std::string("zelta");
}

Home resolve_home(const fs::path& path, Home home)
{
    if (home != Home::Automatic)
        return home;
    if (server_setting().empty())
        return Home::Local;
    // The station's own work files (scratch, sorts) stay on this machine.
    std::error_code ec;
    const fs::path work = fs::weakly_canonical(folders::work_folder(), ec);
    const fs::path folder = fs::weakly_canonical(fs::absolute(path).parent_path(), ec);
    auto w = work.begin(), f = folder.begin();
    for (; w != work.end() && f != folder.end() && *w == *f; ++w, ++f) {
    }
    return w == work.end() ? Home::Local : Home::Server;
}

namespace {

// A local file's failure is its own: it replaces any server failure told for its name.
FileStatus answered(Home home, const fs::path& path, FileStatus s)
{
    if (home == Home::Local && (s == "30" || s == "35" || s == "37"))
        detail::forget_server_failure(path);
    return s;
}

}  // namespace

KeyedFile::KeyedFile(fs::path path, FileLayout layout, Home home)
    : path_(std::move(path)), layout_(std::move(layout)), home_(resolve_home(path_, home)),
      file_(home_ == Home::Server ? detail::server_home(path_, layout_) : detail::sqlite_home(path_, layout_))
{
}

KeyedFile::~KeyedFile()
{
    if (file_->in_read_snapshot())
        file_->end_read_snapshot();
}

Home KeyedFile::home() const { return home_; }
const fs::path& KeyedFile::path() const { return path_; }
const FileLayout& KeyedFile::layout() const { return layout_; }
bool KeyedFile::is_open() const { return file_->is_open(); }
FileStatus KeyedFile::status() const { return file_->status(); }
std::string KeyedFile::last_error() const { return file_->last_error(); }
bool KeyedFile::in_transaction() const { return file_->in_transaction(); }
bool KeyedFile::in_read_snapshot() const { return file_->in_read_snapshot(); }

FileStatus KeyedFile::open(OpenMode mode) { return answered(home_, path_, file_->open(mode)); }
FileStatus KeyedFile::close()
{
    if (file_->in_read_snapshot())
        file_->end_read_snapshot();
    return file_->close();
}
FileStatus KeyedFile::read(std::string& record, int key_index, Lock lock)
{
    return answered(home_, path_, file_->read(record, key_index, lock));
}
FileStatus KeyedFile::start(const std::string& record, int key_index, Relation rel, std::size_t key_length)
{
    return answered(home_, path_, file_->start(record, key_index, rel, key_length));
}
FileStatus KeyedFile::read_next(std::string& record, Lock lock) { return answered(home_, path_, file_->read_next(record, lock)); }
FileStatus KeyedFile::read_previous(std::string& record, Lock lock)
{
    return answered(home_, path_, file_->read_previous(record, lock));
}
FileStatus KeyedFile::write(const std::string& record) { return answered(home_, path_, file_->write(record)); }
FileStatus KeyedFile::rewrite(const std::string& record) { return answered(home_, path_, file_->rewrite(record)); }
FileStatus KeyedFile::remove(const std::string& record) { return answered(home_, path_, file_->remove(record)); }
FileStatus KeyedFile::unlock() { return answered(home_, path_, file_->unlock()); }
FileStatus KeyedFile::unlock(const std::string& record) { return answered(home_, path_, file_->unlock(record)); }
FileStatus KeyedFile::begin_transaction()
{
    // A scope changes the file as it stands now, which a snapshot does not read.
    if (file_->in_read_snapshot())
        return "41";
    return answered(home_, path_, file_->begin_transaction());
}
FileStatus KeyedFile::commit() { return answered(home_, path_, file_->commit()); }
FileStatus KeyedFile::rollback() { return answered(home_, path_, file_->rollback()); }

TransactionScope::TransactionScope(KeyedFile& f) : f_(f), begun_(f.begin_transaction()) {}

TransactionScope::~TransactionScope()
{
    if (begun_.ok() && !done_ && f_.in_transaction())
        f_.rollback();
}

FileStatus TransactionScope::commit()
{
    if (!begun_.ok())
        return begun_;
    const FileStatus s = f_.commit();
    // A failed commit that left the transaction open is rolled back when the scope is left.
    done_ = s.ok();
    return s;
}

ReadSnapshot::ReadSnapshot(std::initializer_list<KeyedFile*> files) : files_(files)
{
    // Each file's begin is a moment of its own. On the local files the versions read before the
    // first begin are compared with those at each begin: when no file changed in between, each
    // one's state held from before the first begin to after the last, so all are of one moment.
    // Otherwise they are begun again; a change must land in that short stretch to be met.
    std::vector<std::int64_t> before(files_.size());
    for (;;) {
        for (std::size_t i = 0; i < files_.size(); ++i) {
            if (FileStatus s = files_[i]->file_->snapshot_version(before[i]); !s.ok()) {
                status_ = answered(files_[i]->home_, files_[i]->path_, s);
                failed_ = files_[i];
                return;
            }
        }
        std::string moment;
        bool changed = false;
        for (begun_ = 0; begun_ < files_.size(); ++begun_) {
            KeyedFile& f = *files_[begun_];
            std::int64_t at = 0;
            if (FileStatus s = f.file_->begin_read_snapshot(moment, at); !s.ok()) {
                status_ = answered(f.home_, f.path_, s);
                failed_ = &f;
                end();
                return;
            }
            changed = changed || at != before[begun_];
        }
        if (!changed)
            return;
        if (FileStatus s = end(); !s.ok()) {
            status_ = s;
            return;
        }
    }
}

ReadSnapshot::~ReadSnapshot() { end(); }

FileStatus ReadSnapshot::end()
{
    FileStatus first = "00";
    for (std::size_t i = 0; i < begun_; ++i) {
        KeyedFile& f = *files_[i];
        const FileStatus s = answered(f.home_, f.path_, f.file_->end_read_snapshot());
        if (!s.ok() && first.ok()) {
            first = s;
            if (!failed_)
                failed_ = &f;
        }
    }
    begun_ = 0;
    return first;
}

}  // namespace zelta
