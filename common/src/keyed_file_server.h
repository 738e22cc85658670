#pragma once
// The keyed-file layer's second home: a table per file on the installation's PostgreSQL server.
// KeyedFile forwards every operation here when the file's home is the server; the statuses and
// their meaning are KeyedFile's own (zelta/keyed_file.h).
#include "zelta/keyed_file.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace zelta::detail {

// The read-ahead window set by set_read_ahead_window(), shared by both homes.
std::chrono::nanoseconds read_ahead_window();

class ServerFile {
public:
    ServerFile(std::filesystem::path path, FileLayout layout);
    ~ServerFile();
    ServerFile(const ServerFile&) = delete;
    ServerFile& operator=(const ServerFile&) = delete;

    FileStatus open(OpenMode mode);
    FileStatus close();
    bool is_open() const;
    FileStatus read(std::string& record, int key_index, Lock lock);
    FileStatus start(const std::string& record, int key_index, Relation rel, std::size_t key_length);
    FileStatus read_next(std::string& record, Lock lock);
    FileStatus read_previous(std::string& record, Lock lock);
    FileStatus write(const std::string& record);
    FileStatus rewrite(const std::string& record);
    FileStatus remove(const std::string& record);
    FileStatus unlock();
    FileStatus status() const;
    std::string last_error() const;
    FileStatus begin_transaction();
    FileStatus commit();
    FileStatus rollback();
    bool in_transaction() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

}  // namespace zelta::detail
