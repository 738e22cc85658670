// The server home's connections (keyed_file_server_connection.h).
#include "keyed_file_server_connection.h"

#include <atomic>
#include <mutex>
#include <poll.h>

namespace zelta::detail {

namespace {
// The cap counts connections of all keys together, not of each key.
constexpr std::size_t kPoolMax = 16;
std::atomic<std::uint64_t> g_prepared_sets{0};
}  // namespace

// Raised before it is returned, so the first set is 1 and a new Stmt, whose found_in is 0, matches
// no connection's set.
std::uint64_t next_prepared_set() { return ++g_prepared_sets; }

namespace {
std::mutex g_pool_mutex;
std::vector<std::unique_ptr<Conn>> g_pool;
}  // namespace

std::string trimmed(const char* s)
{
    std::string t = s ? s : "";
    while (!t.empty() && (t.back() == '\n' || t.back() == ' '))
        t.pop_back();
    return t;
}

void ignore_notice(void*, const char*) {}

std::unique_ptr<Conn> take_from_pool(const std::string& key)
{
    const std::lock_guard<std::mutex> guard(g_pool_mutex);
    while (true) {
        auto it = std::find_if(g_pool.begin(), g_pool.end(), [&](const auto& c) { return c->key == key; });
        if (it == g_pool.end())
            return nullptr;
        std::unique_ptr<Conn> c = std::move(*it);
        g_pool.erase(it);
        // A connection that fails this test is already out of the pool, and ~Conn closes it as the
        // turn ends; the search then goes on to another with the same key.
        if (c->alive() && PQtransactionStatus(c->pg) == PQTRANS_IDLE)
            return c;
    }
}

bool Conn::alive()
{
    if (!ok())
        return false;
    // Between statements the server sends nothing: anything there is its goodbye, a last
    // message and then the socket's end, which libpq sees only at a read of its own.
    pollfd p{PQsocket(pg), POLLIN, 0};
    // The timeout of 0 keeps this from waiting: take_from_pool calls it with the pool's mutex
    // held.
    while (p.fd >= 0 && ::poll(&p, 1, 0) > 0 && PQconsumeInput(pg) == 1) {
    }
    return ok();
}

std::string Conn::server() const
{
    if (!pg)
        return {};
    const char* h = PQhost(pg);
    const char* p = PQport(pg);
    std::string s = h ? h : "";
    if (p && *p)
        s += std::string(":") + p;
    return s;
}

void give_to_pool(std::unique_ptr<Conn> c)
{
    if (!c || !c->ok() || PQtransactionStatus(c->pg) != PQTRANS_IDLE)
        return;
    const std::lock_guard<std::mutex> guard(g_pool_mutex);
    // When the pool is full, c is not moved from, so ~Conn closes the connection on return.
    if (g_pool.size() < kPoolMax)
        g_pool.push_back(std::move(c));
}

std::string value(PGresult* r, int row, int col)
{
    // The explicit length keeps zero bytes inside a bytea value.
    return std::string(PQgetvalue(r, row, col), static_cast<std::size_t>(PQgetlength(r, row, col)));
}

bool bool_value(PGresult* r, int row, int col)
{
    // Needs a result in binary format, where false is a zero byte; the text form 'f' would read as
    // true.
    return !PQgetisnull(r, row, col) && PQgetlength(r, row, col) == 1 && PQgetvalue(r, row, col)[0] != 0;
}

std::int64_t int_value(PGresult* r, int row, int col)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(PQgetvalue(r, row, col));
    const int n = PQgetlength(r, row, col);
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    // An int4 needs its sign carried over: FF FF FF FE is 4294967294 in v and -2 after the casts.
    // A null has length 0 and gives 0.
    if (n == 4)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return static_cast<std::int64_t>(v);
}

std::string be64(std::int64_t v)
{
    std::string s(8, '\0');
    // Filled from the last byte back: 258 becomes six zero bytes, then 1 and 2.
    for (int i = 7; i >= 0; --i) {
        s[static_cast<std::size_t>(i)] = static_cast<char>(v & 0xFF);
        v >>= 8;
    }
    return s;
}


}  // namespace zelta::detail
