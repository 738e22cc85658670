#pragma once
// The keyed-file layer's second home: a table per file on the installation's PostgreSQL server.
// KeyedFile forwards every operation here when the file's home is the server; the statuses and
// their meaning are KeyedFile's own (zelta/keyed_file.h).
#include "zelta/keyed_file.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zelta::detail {

// The read-ahead window set by set_read_ahead_window(), shared by both homes.
std::chrono::nanoseconds read_ahead_window();

// The table a data file gets on the server: its name's stem in lower case, every character
// outside [a-z0-9_] turned into '_' ("PARAMET.NVX" -> "paramet").
std::string server_table_name(const std::filesystem::path& path);

// The libpq options a connection is made with, from the installation's setting: refused ("37")
// when the setting holds a password; a server that is not on this machine is reached with its
// certificate checked unless the setting names an sslmode itself.
struct ServerOptions {
    FileStatus status = "00";
    std::string error;  // never holds the setting itself
    std::vector<std::string> keywords, values;
};
ServerOptions server_options(const std::string& setting);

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
