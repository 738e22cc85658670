#pragma once
// The keyed-file layer's server home: a table per file on the installation's PostgreSQL server.
// KeyedFile forwards every operation here when the file's home is the server; the statuses and
// their meaning are KeyedFile's own (zelta/keyed_file.h).
#include "keyed_file_home.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zelta::detail {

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

// The seconds a connection is given to be made, from each address it tries: connect_timeout as
// libpq reads it (the setting's, else PGCONNECT_TIMEOUT), never under 2 s; none there, or 0,
// gives kDefaultConnectTimeout, so that a server that takes the connection and never answers
// cannot freeze a station. False when it is no whole number.
inline constexpr int kDefaultConnectTimeout = 15;
bool connect_timeout(const ServerOptions& o, int& seconds);

// The one-bigint advisory lock a record's lock statement waits for between its two steps, on a
// server whose tests set zelta.pause_between_lock_steps (tests/pg/cluster.sh --pauses), so that
// they run that statement with something done in the gap. Never a scope's lock (the table's oid);
// never taken on an installation.
std::int64_t pause_between_lock_steps_key(std::int64_t table_oid);

class ServerFile final : public FileHome {
public:
    ServerFile(std::filesystem::path path, FileLayout layout);
    ~ServerFile() override;
    ServerFile(const ServerFile&) = delete;
    ServerFile& operator=(const ServerFile&) = delete;

    FileStatus open(OpenMode mode) override;
    FileStatus close() override;
    bool is_open() const override;
    FileStatus read(std::string& record, int key_index, Lock lock) override;
    FileStatus start(const std::string& record, int key_index, Relation rel, std::size_t key_length) override;
    FileStatus read_next(std::string& record, Lock lock) override;
    FileStatus read_previous(std::string& record, Lock lock) override;
    FileStatus write(const std::string& record) override;
    FileStatus rewrite(const std::string& record) override;
    FileStatus remove(const std::string& record) override;
    FileStatus unlock() override;
    FileStatus unlock(const std::string& record) override;
    FileStatus status() const override;
    std::string last_error() const override;
    FileStatus begin_transaction() override;
    FileStatus commit() override;
    FileStatus rollback() override;
    bool in_transaction() const override;
    FileStatus snapshot_version(std::int64_t& version) override;
    FileStatus begin_read_snapshot(std::string& moment, std::int64_t& version) override;
    FileStatus end_read_snapshot() override;
    bool in_read_snapshot() const override;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

}  // namespace zelta::detail
