#pragma once
// The server home's connections: a statement prepared once per connection, the pool of idle
// connections, and the exchange that sends statements in one round trip.
#include <libpq-fe.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelta::detail {

inline constexpr Oid kByteaOid = 17, kInt8Oid = 20, kTextOid = 25;

// Numbers every set of prepared statements a connection has had, across all connections.
std::uint64_t next_prepared_set();

// A statement's text and parameter types; prepared once per connection, found by both (one text
// with other parameter types is another statement: a split key's value is bound though the
// text leaves it to the server). The name it was last found under is kept with it, for the set
// it was found in: while that set lasts, a statement run again is not looked up.
struct Stmt {
    Stmt() = default;
    Stmt(std::string text, std::vector<Oid> parameter_types) : sql(std::move(text)), types(std::move(parameter_types)) {}

    std::string sql;
    std::vector<Oid> types;
    mutable std::uint64_t found_in = 0;
    mutable std::string found_as;

    // What a connection keeps it by: the text and the types.
    std::string prepared_key() const
    {
        std::string k = sql;
        k += '\0';
        for (Oid t : types)
            k += std::to_string(t) + ',';
        return k;
    }
};

struct Conn {
    PGconn* pg = nullptr;
    std::string key;  // the options it was made with
    std::string schema_kept;  // a schema name the server said it keeps whole
    std::unordered_map<std::string, std::string> prepared;  // by Stmt::prepared_key()
    std::uint64_t prepared_set = next_prepared_set();  // renewed whenever a statement leaves it
    unsigned next = 0;

    void forget_prepared(const std::string* key = nullptr)
    {
        if (key)
            prepared.erase(*key);
        else
            prepared.clear();
        prepared_set = next_prepared_set();
    }

    ~Conn()
    {
        if (pg)
            PQfinish(pg);
    }
    bool ok() const { return pg && PQstatus(pg) == CONNECTION_OK; }
    // ok(), and the server has not let the idle connection go meanwhile (a restart, an
    // administrator): its goodbye or its closed socket would be waiting to be read.
    bool alive();
    // The server as the connection names it, host:port (never anything of the setting else).
    std::string server() const;
};

// Connections of closed opens, ready for the next open; never holding a lock or a transaction.
std::unique_ptr<Conn> take_from_pool(const std::string& key);
void give_to_pool(std::unique_ptr<Conn> c);

// libpq's message without its line break.
std::string trimmed(const char* s);
void ignore_notice(void*, const char*);

// One round trip: statements sent in pipeline mode, each sync ending an implicit transaction
// (outside a scope) so that what comes after it runs only once what came before has committed.
// A statement that fails makes the server skip every one after it up to the next sync.
class Exchange {
public:
    explicit Exchange(Conn& c) : c_(c) { broken_ = !c_.ok() || PQenterPipelineMode(c_.pg) != 1; }
    ~Exchange()
    {
        for (Item& i : items_)
            if (i.res)
                PQclear(i.res);
        // Once run, the exchange leaves the connection alone: its owner may have ended it.
        if (!broken_ && !finished_ && PQpipelineStatus(c_.pg) != PQ_PIPELINE_OFF)
            PQexitPipelineMode(c_.pg);
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // A prepared statement with bytea (or int8, text) parameters in binary; its index.
    int query(const Stmt& s, std::initializer_list<std::string_view> params) { return query(s, params.begin(), params.size()); }
    int query(const Stmt& s, const std::string_view* params, std::size_t n)
    {
        if (broken_)
            return add(Item::Query);
        if (s.found_in != c_.prepared_set) {
            std::string key = s.prepared_key();
            auto it = c_.prepared.find(key);
            if (it == c_.prepared.end()) {
                const std::string name = "z" + std::to_string(++c_.next);
                if (PQsendPrepare(c_.pg, name.c_str(), s.sql.c_str(), static_cast<int>(s.types.size()), s.types.data()) != 1)
                    broken_ = true;
                it = c_.prepared.emplace(key, name).first;
                items_[static_cast<std::size_t>(add(Item::Prepare))].key = std::move(key);
            }
            s.found_in = c_.prepared_set;
            s.found_as = it->second;
        }
        const char* values[16];
        int lengths[16], formats[16];
        const std::size_t m = std::min<std::size_t>(n, 16);
        for (std::size_t i = 0; i < m; ++i) {
            values[i] = params[i].data();
            lengths[i] = static_cast<int>(params[i].size());
            formats[i] = 1;
        }
        if (!broken_ && PQsendQueryPrepared(c_.pg, s.found_as.c_str(), static_cast<int>(m), values, lengths, formats, 1) != 1)
            broken_ = true;
        return add(Item::Query);
    }
    // A statement sent as it is (schema changes, the open's checks), text parameters.
    int text(const std::string& sql, std::initializer_list<std::string_view> params = {})
    {
        std::vector<std::string> copies(params.begin(), params.end());
        std::vector<const char*> values;
        std::vector<Oid> types;
        for (const std::string& p : copies) {
            values.push_back(p.c_str());
            types.push_back(kTextOid);
        }
        if (!broken_ && PQsendQueryParams(c_.pg, sql.c_str(), static_cast<int>(values.size()), types.data(), values.data(),
                                          nullptr, nullptr, 0) != 1)
            broken_ = true;
        return add(Item::Query);
    }
    void sync()
    {
        if (!broken_ && PQpipelineSync(c_.pg) != 1)
            broken_ = true;
        add(Item::Sync);
    }

    // Sends and reads every answer. False when the connection failed; the first statement that
    // failed is then, or otherwise, failed().
    bool run()
    {
        if (items_.empty() || items_.back().kind != Item::Sync)
            sync();
        if (broken_)
            return false;
        for (Item& i : items_) {
            if (i.kind == Item::Sync) {
                PGresult* r = PQgetResult(c_.pg);
                if (!r) {
                    broken_ = true;
                    break;
                }
                const bool synced = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
                PQclear(r);
                if (!synced) {
                    broken_ = true;
                    break;
                }
                continue;
            }
            i.res = PQgetResult(c_.pg);
            if (!i.res) {
                broken_ = true;
                break;
            }
            const ExecStatusType st = PQresultStatus(i.res);
            if (st != PGRES_PIPELINE_ABORTED && PQstatus(c_.pg) != CONNECTION_OK) {
                broken_ = true;
                break;
            }
            // Each statement's answers end with a null.
            while (PGresult* extra = PQgetResult(c_.pg))
                PQclear(extra);
            if (i.kind == Item::Prepare && st != PGRES_COMMAND_OK)
                c_.forget_prepared(&i.key);
        }
        if (broken_ || PQstatus(c_.pg) != CONNECTION_OK) {
            broken_ = true;
            return false;
        }
        PQexitPipelineMode(c_.pg);
        finished_ = true;
        return true;
    }

    PGresult* result(int i) const { return items_[static_cast<std::size_t>(i)].res; }
    bool ok(int i) const
    {
        PGresult* r = result(i);
        if (!r)
            return false;
        const ExecStatusType st = PQresultStatus(r);
        return st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK;
    }
    // The first failed statement's answer (null when none, or none came).
    PGresult* failed() const
    {
        for (const Item& i : items_)
            if (i.kind != Item::Sync && i.res && PQresultStatus(i.res) != PGRES_TUPLES_OK &&
                PQresultStatus(i.res) != PGRES_COMMAND_OK && PQresultStatus(i.res) != PGRES_PIPELINE_ABORTED)
                return i.res;
        return nullptr;
    }
    bool all_ok() const { return !broken_ && !failed(); }
    // The answers did not come as sent: the connection's state is unknown.
    bool broken() const { return broken_; }

private:
    struct Item {
        enum Kind { Prepare, Query, Sync } kind;
        PGresult* res = nullptr;
        std::string key;  // a Prepare's statement, as the connection keeps it
    };
    int add(Item::Kind k)
    {
        items_.push_back(Item{k, nullptr, {}});
        return static_cast<int>(items_.size()) - 1;
    }

    Conn& c_;
    std::vector<Item> items_;
    bool broken_ = false, finished_ = false;
};

// A result's value as bytes, as a boolean, as a binary integer (int4 or int8); a bigint bound
// in binary.
std::string value(PGresult* r, int row, int col);
bool bool_value(PGresult* r, int row, int col);
std::int64_t int_value(PGresult* r, int row, int col);
std::string be64(std::int64_t v);

}  // namespace zelta::detail
