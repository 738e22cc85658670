#pragma once
// The tests against the installation's server: when ZELTA_TEST_DATABASE_FILE names the
// connection string of a throwaway cluster (tests/pg/cluster.sh writes it), the test process
// sets ZELTA_DATABASE from it and works in schemas of its own, dropped when it is done.
#include <filesystem>
#include <string>

namespace zelta::testing {

// The cluster's connection string; empty when the tests run on the SQLite files only.
std::string test_server();

// A schema of its own ("t_<process>_<n>") as ZELTA_DATABASE_SCHEMA, with ZELTA_DATABASE set,
// for as long as the object lives; then the schema is dropped with all it holds and both
// settings come back. Child processes started meanwhile inherit it. Does nothing without a
// test server.
class ServerSchema {
public:
    ServerSchema();
    ~ServerSchema();
    ServerSchema(const ServerSchema&) = delete;
    ServerSchema& operator=(const ServerSchema&) = delete;
    const std::string& name() const { return name_; }

private:
    std::string name_;
    bool had_database_ = false, had_schema_ = false;
    std::string database_, schema_;
};

// The test process's own schema, from its start to its end: the GoogleTest environment and the
// Qt Test programs' start-up both call these.
void start_server_home();
void stop_server_home();

// The data files of the data folder live on the server (the tests run there).
bool data_on_server();

// The file at `file` made missing, wherever its home is: its SQLite file removed, or its table
// and catalog row dropped on the server. False when it could not be.
bool remove_file(const std::filesystem::path& file);

// The table of the file at `file` on the installation's server, as SQL ("schema"."table"), and
// the first value of a query's answer there ("" when it fails), for looking behind the layer.
std::string server_table(const std::filesystem::path& file);
std::string server_value(const std::string& sql);

// How many record locks the stations hold on the file at `file` right now, wherever its home is
// (the locks of its lock file on this machine, the file's advisory record locks on the server):
// what a run holds while it waits. -1 when they cannot be counted.
long record_locks_held(const std::filesystem::path& file);

// Replaces, behind the keyed-file layer's back, the stored bytes of the record whose primary
// key is `primary_key` (of every record when empty) in the file at `file`, wherever its home
// is, as a failing disk or a foreign program would. Answers how many records were changed
// (-1 when the file could not be reached).
long store_directly(const std::filesystem::path& file, const std::string& primary_key, const std::string& data);

// Another program's hand on the file at `file` while the object lives, wherever its home is:
// `what` "UPDATE" or "DELETE": every rewrite (or delete) fails; "INSERT": a write finds its key
// taken the moment it writes; "WRITE": every write fails as on a damaged file ("30").
class WritesRefused {
public:
    WritesRefused(const std::filesystem::path& file, const std::string& what);
    ~WritesRefused();
    WritesRefused(const WritesRefused&) = delete;
    WritesRefused& operator=(const WritesRefused&) = delete;
    bool ok() const { return ok_; }

private:
    std::filesystem::path file_;
    std::string what_;
    bool ok_ = false;
};

}  // namespace zelta::testing
