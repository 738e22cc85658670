/*
 * Turns a start's relation into an SQL range with its order, takes key values out of records,
 * checks layouts, and judges whether a read-ahead batch is still fresh. A start on leading key
 * bytes relies on prefix_successor for the bound just past the keys that share them. The freshness
 * window is one atomic setting for the whole process, read anew at each check, so a change also
 * applies to batches already stamped.
 */
#include "keyed_file_shared.h"

#include <atomic>
#include <time.h>

namespace zelta {

namespace {
// How long records read ahead may be served without asking the file whether another process
// changed it. Within it a read returns the record as it stood at most this long ago, which no
// reader can tell from a change made a moment later; locked reads are always current.
constexpr auto kReadAheadFresh = std::chrono::milliseconds(10);
std::atomic<std::chrono::nanoseconds::rep> g_read_ahead_window{std::chrono::nanoseconds(kReadAheadFresh).count()};
}  // namespace

void set_read_ahead_window(std::chrono::nanoseconds window)
{
    g_read_ahead_window.store(window.count(), std::memory_order_relaxed);
}

namespace detail {

namespace {
std::function<void()> g_between_lock_steps;
}

void set_between_lock_steps(std::function<void()> pause) { g_between_lock_steps = std::move(pause); }
void between_lock_steps()
{
    // Calling an empty std::function throws, hence the test.
    if (g_between_lock_steps)
        g_between_lock_steps();
}

std::chrono::nanoseconds read_ahead_window()
{
    return std::chrono::nanoseconds(g_read_ahead_window.load(std::memory_order_relaxed));
}

namespace {
// The coarse clock's resolution (0 when the system has none).
const std::int64_t g_coarse_tick = [] {
    // Runs once, at static initialization. A result of 0 switches off the coarse answer in
    // within_window(), leaving the precise clock to decide.
    timespec ts{};
    if (clock_getres(CLOCK_MONOTONIC_COARSE, &ts) != 0 || coarse_now() == 0)
        return std::int64_t{0};
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}();
}  // namespace

void BatchAge::stamp()
{
    coarse_at_ = coarse_now();
    at_ = std::chrono::steady_clock::now();
}

bool BatchAge::within_window() const
{
    const std::chrono::nanoseconds window = read_ahead_window();
    // With a window of 10 ms and a tick of 4 ms, a coarse age of 0 passes (0 + 8 <= 10), while 4
    // ms does not (4 + 8 > 10) and goes to the precise clock. A window of zero makes every batch
    // stale.
    if (g_coarse_tick > 0 && coarse_now() - coarse_at_ + 2 * g_coarse_tick <= window.count())
        return true;
    return std::chrono::steady_clock::now() - at_ < window;
}

// The view points into `rec` or `room`, so it lasts only while that string stays unchanged;
// another call with the same room overwrites a split key.
std::string_view key_bytes(const KeyDef& d, std::string_view rec, std::string& room)
{
    if (d.parts.empty())
        return rec.substr(d.offset, d.length);
    // The key's own slice comes first, then the parts in layout order: offset 0, length 2 with a
    // part at offset 5, length 1 makes "ABC" of "AB123C".
    room.assign(rec.substr(d.offset, d.length));
    for (const KeyPart& p : d.parts)
        room.append(rec.substr(p.offset, p.length));
    return room;
}

std::string layout_fault(const FileLayout& layout)
{
    if (layout.keys.empty() || layout.record_length == 0)
        return "file without a layout";
    for (const KeyDef& k : layout.keys) {
        if (k.length == 0 || k.offset + k.length > layout.record_length)
            return "key outside the record";
        for (const KeyPart& p : k.parts)
            if (p.length == 0 || p.offset + p.length > layout.record_length)
                return "key outside the record";
    }
    // SlicedEntry::slice_keys takes the primary key as one slice of the record and would ignore
    // its parts.
    if (!layout.keys[0].parts.empty())
        return "a split primary key";
    return {};
}

std::string prefix_successor(std::string p)
{
    while (!p.empty()) {
        // Unsigned, because a plain char may be negative and would then never equal 0xFF.
        const unsigned char c = static_cast<unsigned char>(p.back());
        if (c != 0xFF) {
            p.back() = static_cast<char>(c + 1);
            return p;
        }
        // FF cannot be raised, so it is dropped and the byte before it is tried: 41 FF becomes 42.
        p.pop_back();
    }
    return p;
}

StartRange start_range(const std::string& column, bool primary, const std::string& value, bool partial, Relation rel,
                       char mark)
{
    StartRange r;
    const std::string p1 = std::string(1, mark) + "1", p2 = std::string(1, mark) + "2";
    const std::string succ = prefix_successor(value);
    const std::string& c = column;
    switch (rel) {
    case Relation::Equal:
        if (!partial) {
            r.where = c + " = " + p1;
            r.binds = {value};
        } else if (succ.empty()) {
            r.where = c + " >= " + p1;
            r.binds = {value};
        } else {
            // Leading bytes "12" match every key from "12" up to, but not including, "13".
            r.where = c + " >= " + p1 + " AND " + c + " < " + p2;
            r.binds = {value, succ};
        }
        break;
    case Relation::GreaterOrEqual:
        r.where = c + " >= " + p1;
        r.binds = {value};
        break;
    case Relation::Greater:
        if (partial) {
            if (succ.empty()) {
                // The leading bytes are all FF, so no key lies past those that start with them.
                r.none = true;
                return r;
            }
            // Greater than "12" as leading bytes means past every key starting with them, so from
            // "13" on.
            r.where = c + " >= " + p1;
            r.binds = {succ};
        } else {
            r.where = c + " > " + p1;
            r.binds = {value};
        }
        break;
    case Relation::Less:
        // This serves leading bytes too: a key starting with "12" is not below "12".
        r.where = c + " < " + p1;
        r.binds = {value};
        r.forward = false;
        break;
    case Relation::LessOrEqual:
        r.forward = false;
        if (partial && succ.empty()) {
            r.where = "true";  // every key starts with bytes no greater than these
        } else if (partial) {
            r.where = c + " < " + p1;
            r.binds = {succ};
        } else {
            r.where = c + " <= " + p1;
            r.binds = {value};
        }
        break;
    }
    // Three numbers per relation: whole key, leading bytes with a successor, leading bytes without
    // one. Cases with different SQL must not share a number, or a home would run the wrong
    // prepared statement.
    r.shape = static_cast<unsigned>(rel) * 3 + (!partial ? 0 : succ.empty() ? 2 : 1);
    const std::string dir = r.forward ? "" : " DESC";
    // k0 turns with the key, so a backward start stands on the last of the duplicates, from which
    // reading back passes them all.
    r.order = " ORDER BY " + c + dir + (primary ? std::string() : ", k0" + dir) + " LIMIT 1";
    return r;
}

}  // namespace detail

}  // namespace zelta
