#pragma once
// The one interface behind KeyedFile: each home of the records (a SQLite database on this
// machine, a table on the installation's server) does every operation its own way, with the
// statuses and rules of zelta/keyed_file.h. Neither home knows the other; what they share is in
// keyed_file_shared.h.
#include "zelta/keyed_file.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace zelta::detail {

class FileHome {
public:
    virtual ~FileHome() = default;

    virtual FileStatus open(OpenMode mode) = 0;
    virtual FileStatus close() = 0;
    virtual bool is_open() const = 0;
    virtual FileStatus read(std::string& record, int key_index, Lock lock) = 0;
    virtual FileStatus start(const std::string& record, int key_index, Relation rel, std::size_t key_length) = 0;
    virtual FileStatus read_next(std::string& record, Lock lock) = 0;
    virtual FileStatus read_previous(std::string& record, Lock lock) = 0;
    virtual FileStatus write(const std::string& record) = 0;
    virtual FileStatus rewrite(const std::string& record) = 0;
    virtual FileStatus remove(const std::string& record) = 0;
    virtual FileStatus unlock() = 0;
    virtual FileStatus unlock(const std::string& record) = 0;
    virtual FileStatus status() const = 0;
    virtual std::string last_error() const = 0;
    virtual FileStatus begin_transaction() = 0;
    virtual FileStatus commit() = 0;
    virtual FileStatus rollback() = 0;
    virtual bool in_transaction() const = 0;

    // A read snapshot (ReadSnapshot, zelta/keyed_file.h). `version` tells whether the file changed
    // between snapshot_version (read outside any transaction) and the begin: the same number
    // when it did not (always 0 where the snapshot itself is one moment). `moment`: the moment
    // the files of one snapshot share, named by the first file to begin (empty before it).
    virtual FileStatus snapshot_version(std::int64_t& version) = 0;
    virtual FileStatus begin_read_snapshot(std::string& moment, std::int64_t& version) = 0;
    // "00", or a failure when the snapshot did not last to its end.
    virtual FileStatus end_read_snapshot() = 0;
    virtual bool in_read_snapshot() const = 0;
};

// keyed_file_sqlite.cpp
std::unique_ptr<FileHome> sqlite_home(std::filesystem::path path, FileLayout layout);
// keyed_file_server.cpp
std::unique_ptr<FileHome> server_home(std::filesystem::path path, FileLayout layout);
// A file of this name failed on this machine: no server's failure stands for its name.
void forget_server_failure(const std::filesystem::path& file);

}  // namespace zelta::detail
