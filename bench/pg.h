#pragma once
// A small libpq client for the server benchmark: prepared statements with binary parameters and
// results, sent in libpq's pipeline mode so that statements that need no answer in between go
// in one round trip. Every failure throws BenchError; its text never holds the connection string.
#include <libpq-fe.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "bench.h"

namespace zelta::bench {

// A parameter in binary format: bytea as is, integers in network order.
class Arg {
public:
    Arg(std::string_view bytes) : data_(bytes.data()), length_(static_cast<int>(bytes.size())) {}
    Arg(const std::string& bytes) : Arg(std::string_view(bytes)) {}
    static Arg int4(std::int32_t v);
    static Arg int8(std::int64_t v);
    const char* data() const { return owned_ ? own_ : data_; }
    int length() const { return length_; }

private:
    Arg() = default;
    const char* data_ = nullptr;
    int length_ = 0;
    char own_[8] = {};
    bool owned_ = false;  // the bytes are in own_, which travels with a copy
};

// A result owned; rows and columns as libpq numbers them.
class Result {
public:
    explicit Result(PGresult* r = nullptr) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    Result& operator=(Result&& o) noexcept;
    ExecStatusType status() const { return PQresultStatus(r_); }
    const char* message() const { return PQresultErrorMessage(r_); }
    int rows() const { return PQntuples(r_); }
    std::string_view value(int row, int column) const;
    bool boolean(int row, int column) const;    // a binary bool
    std::int64_t int8(int row, int column) const;  // a binary bigint
    long affected() const;                      // rows changed by an UPDATE, DELETE, INSERT

private:
    PGresult* r_;
};

class Pg {
public:
    // Connects and sets what every session of the benchmark keeps: commits synced before they
    // answer, and a wait for a lock no longer than the layer's.
    explicit Pg(const std::string& conninfo, const char* application = "zelta-bench");
    ~Pg();
    Pg(const Pg&) = delete;
    Pg& operator=(const Pg&) = delete;

    // One command outside the pipeline (set-up and clearing only).
    void exec(const std::string& sql);
    Result query(const std::string& sql, std::initializer_list<Arg> args = {});
    void prepare(const char* name, const std::string& sql);
    // From here on every statement goes through the pipeline.
    void enter_pipeline();

    // Queues a prepared statement (or, with `sql`, a statement without parameters).
    void send(const char* name, std::initializer_list<Arg> args = {}) { send(name, args.begin(), args.size()); }
    void send(const char* name, const std::vector<Arg>& args) { send(name, args.data(), args.size()); }
    void send_sql(const char* sql);
    // Ends an implicit transaction and sends what is queued.
    void sync();
    // The result of the next queued statement, in order; then the end of a sync.
    Result take();
    void take_sync();
    // A statement without parameters on its own, its answer awaited.
    void command(const char* sql);

    std::string quote(std::string_view identifier) const;
    int server_version() const { return PQserverVersion(c_); }
    [[noreturn]] void fail(const std::string& what) const;

private:
    void send(const char* name, const Arg* args, std::size_t n);
    PGconn* c_ = nullptr;
};

// A record lock's second number: a 32-bit hash of the primary key (the first is the table's).
std::int32_t lock_hash(std::string_view key);

// The load on the machine over the last minute, five and fifteen ("1.23 2.34 3.45").
std::string load_average();

}  // namespace zelta::bench
