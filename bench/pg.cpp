/*
 * Wraps a libpq connection for statements whose parameters and results are binary, and turns
 * server errors into BenchError. Set-up statements are sent and answered one at a time; after
 * enter_pipeline, statements are queued and a sync closes the batch. The caller must then collect
 * one result for each queued statement, in the order sent, and after them the sync itself, or
 * later answers are matched to the wrong statements. Results own their memory, and the values read
 * from them are views into it.
 */
#include "pg.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

namespace zelta::bench {

Arg Arg::int4(std::int32_t v)
{
    Arg a;
    const std::uint32_t n = htonl(static_cast<std::uint32_t>(v));
    // The bytes live inside the Arg and data_ stays null; data() picks own_ at each call, so a
    // copy points to its own bytes and not to those of the original.
    std::memcpy(a.own_, &n, 4);
    a.owned_ = true;
    a.length_ = 4;
    return a;
}

Arg Arg::int8(std::int64_t v)
{
    Arg a;
    const auto u = static_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        a.own_[i] = static_cast<char>(u >> (56 - 8 * i));
    a.owned_ = true;
    a.length_ = 8;
    return a;
}

Result& Result::operator=(Result&& o) noexcept
{
    if (this != &o) {
        // The result held so far is freed before the new one is taken over; PQclear accepts null.
        PQclear(r_);
        r_ = o.r_;
        o.r_ = nullptr;
    }
    return *this;
}

std::string_view Result::value(int row, int column) const
{
    // The view points into the PGresult and dies with this Result. The length comes from libpq
    // because binary data may contain zero bytes.
    return {PQgetvalue(r_, row, column), static_cast<std::size_t>(PQgetlength(r_, row, column))};
}

bool Result::boolean(int row, int column) const
{
    const auto v = value(row, column);
    // An SQL null has length 0 and so reads as false; in int8 below it throws instead.
    return v.size() == 1 && v[0] != 0;
}

std::int64_t Result::int8(int row, int column) const
{
    const auto v = value(row, column);
    if (v.size() != 8)
        throw BenchError("plain: a bigint of " + std::to_string(v.size()) + " bytes");
    std::uint64_t u = 0;
    for (char c : v)
        u = u << 8 | static_cast<unsigned char>(c);
    return static_cast<std::int64_t>(u);
}

// For a command without a row count libpq gives an empty string, which reads as 0.
long Result::affected() const { return std::strtol(PQcmdTuples(r_), nullptr, 10); }

Pg::Pg(const std::string& conninfo, const char* application)
{
    const char* keys[] = {"dbname", "application_name", nullptr};
    const char* values[] = {conninfo.c_str(), application, nullptr};
    // expand_dbname: the setting is a whole connection string.
    c_ = PQconnectdbParams(keys, values, 1);
    if (!c_ || PQstatus(c_) != CONNECTION_OK)
        fail("connect");
    exec("SET synchronous_commit = on");
    exec("SET lock_timeout = '10s'");
    exec("SET client_min_messages = warning");
}

Pg::~Pg() { PQfinish(c_); }

void Pg::fail(const std::string& what) const
{
    std::string msg = c_ ? PQerrorMessage(c_) : "out of memory";
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' '))
        msg.pop_back();
    throw BenchError("server: " + what + ": " + msg);
}


namespace {

// The error text of a result, without its trailing newline.
std::string trimmed(const char* m)
{
    std::string s = m ? m : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

bool good(ExecStatusType st) { return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK; }

}  // namespace

void Pg::exec(const std::string& sql)
{
    Result r(PQexec(c_, sql.c_str()));
    if (!good(r.status()))
        throw BenchError("server: " + sql + ": " + trimmed(PQerrorMessage(c_)));
}

Result Pg::query(const std::string& sql, std::initializer_list<Arg> args)
{
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const Arg& a : args) {
        values.push_back(a.data());
        lengths.push_back(a.length());
        formats.push_back(1);
    }
    // No parameter types are given, so the server infers them from the statement, and an int4 or
    // int8 argument must match the width it infers. The last 1 asks for binary results, which
    // boolean() and int8() expect.
    Result r(PQexecParams(c_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), lengths.data(),
                          formats.data(), 1));
    if (!good(r.status()))
        throw BenchError("server: " + sql + ": " + trimmed(PQerrorMessage(c_)));
    return r;
}

void Pg::prepare(const char* name, const std::string& sql)
{
    Result r(PQprepare(c_, name, sql.c_str(), 0, nullptr));
    if (!good(r.status()))
        throw BenchError("server: prepare " + sql + ": " + trimmed(PQerrorMessage(c_)));
}

void Pg::enter_pipeline()
{
    if (PQenterPipelineMode(c_) != 1)
        fail("pipeline mode");
}

void Pg::send(const char* name, const Arg* args, std::size_t count)
{
    const char* values[8];
    int lengths[8], formats[8];
    int n = 0;
    for (const Arg& a : std::span(args, count)) {
        // The test comes before the store, so a ninth argument throws and does not run past the
        // arrays.
        if (n == 8)
            throw BenchError("plain: more than 8 parameters");
        values[n] = a.data();
        lengths[n] = a.length();
        formats[n] = 1;
        ++n;
    }
    // Success here means only that the statement was queued; an error from the server shows up
    // later, in take().
    if (PQsendQueryPrepared(c_, name, n, values, lengths, formats, 1) != 1)
        fail(std::string("send ") + name);
}

void Pg::send_sql(const char* sql)
{
    if (PQsendQueryParams(c_, sql, 0, nullptr, nullptr, nullptr, nullptr, 1) != 1)
        fail(std::string("send ") + sql);
}

void Pg::sync()
{
    if (PQpipelineSync(c_) != 1)
        fail("sync");
}

Result Pg::take()
{
    Result r(PQgetResult(c_));
    // After one statement fails, the rest up to the next sync answer PIPELINE_ABORTED, and they
    // throw here as well. A null result counts as a fatal error with an empty message, so the
    // connection's own message is used.
    if (r.status() == PGRES_FATAL_ERROR || r.status() == PGRES_PIPELINE_ABORTED || !good(r.status()))
        throw BenchError("server: " + trimmed(r.message()[0] ? r.message() : PQerrorMessage(c_)));
    // Each statement's results end with a null.
    PGresult* end = PQgetResult(c_);
    if (end) {
        PQclear(end);
        throw BenchError("server: a statement answered more than one result");
    }
    return r;
}

void Pg::take_sync()
{
    Result r(PQgetResult(c_));
    // Unlike a statement's results, the sync marker is not followed by a null, so a single
    // PQgetResult takes it.
    if (r.status() != PGRES_PIPELINE_SYNC)
        throw BenchError("server: expected the end of a pipeline, got " + std::string(PQresStatus(r.status())) +
                         " " + trimmed(r.message()));
}

void Pg::command(const char* sql)
{
    // Nothing may be waiting in the pipeline at this point, or take() would return an older
    // statement's result as the answer to this one.
    send_sql(sql);
    sync();
    take();
    take_sync();
}

std::string Pg::quote(std::string_view identifier) const
{
    char* q = PQescapeIdentifier(c_, identifier.data(), identifier.size());
    if (!q)
        fail("quote identifier");
    // libpq allocated the text, so it is copied and then released with PQfreemem. The quotes are
    // already part of it.
    std::string s = q;
    PQfreemem(q);
    return s;
}

std::int32_t lock_hash(std::string_view key)
{
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : key) {
        h ^= c;
        // Unsigned arithmetic wraps modulo 2^32, as the hash needs. Different keys can share a
        // value, so two records may meet on the same lock number.
        h *= 16777619u;
    }
    return static_cast<std::int32_t>(h);
}

std::string load_average()
{
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    if (!f)
        return "?";
    double a = 0, b = 0, c = 0;
    const int n = std::fscanf(f, "%lf %lf %lf", &a, &b, &c);
    std::fclose(f);
    // A file that is missing or does not begin with three numbers gives "?" and no exception.
    if (n != 3)
        return "?";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f %.2f %.2f", a, b, c);
    return buf;
}

}  // namespace zelta::bench
