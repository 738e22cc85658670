#pragma once
// What both homes of the keyed files share: a start's relation made a range over whole keys (so
// that the key's index serves it on either engine), and the position with its read-ahead.
#include "zelta/keyed_file.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <time.h>
#include <vector>

namespace zelta::detail {

// Copies `v` over `s`, keeping its room: the records and keys of a run of reads are all of one
// length, so each copy is a plain move of bytes.
inline void copy_over(std::string& s, std::string_view v)
{
    if (s.size() != v.size())
        s.resize(v.size());
    if (!v.empty())
        std::memmove(s.data(), v.data(), v.size());
}

// The read-ahead window set by set_read_ahead_window(), shared by both homes.
std::chrono::nanoseconds read_ahead_window();

// A record's lock is taken in two steps on both homes: the record's own lock, then the test
// that no other holder's scope runs (and the record let go when one does). On this machine's
// files tests put a pause between the two to let a scope begin there; unset, nothing runs
// between them. (The server's one statement waits there on a lock instead:
// pause_between_lock_steps_key.)
void set_between_lock_steps(std::function<void()> pause);
void between_lock_steps();

// The value of key `d` in `rec`: a slice of the record, or a split key's parts joined in `room`.
std::string_view key_bytes(const KeyDef& d, std::string_view rec, std::string& room);

// Why the layout cannot be a keyed file's ("" when it can): no keys, a key outside the record,
// a split primary key.
std::string layout_fault(const FileLayout& layout);

// The smallest byte string greater than every string starting with `p`; empty when none.
std::string prefix_successor(std::string p);

struct StartRange {
    bool none = false;    // no key can satisfy it: "23" without asking
    bool forward = true;  // stands on the smallest key of the range, or (false) the greatest
    std::string where;    // over `column`, parameters numbered from 1
    std::vector<std::string> binds;
    std::string order;    // " ORDER BY ... LIMIT 1", duplicates in primary-key order
    // Which text `where` and `order` have for a given column (binds aside): a home keeps one
    // prepared statement per shape.
    unsigned shape = 0;
};

// `value` is the key's leading bytes given to the start; `partial` when they are fewer than the
// key's. `mark` spells a parameter in the engine's SQL ('?' or '$').
StartRange start_range(const std::string& column, bool primary, const std::string& value, bool partial, Relation rel,
                       char mark);

// Read-ahead batches grow to this many records.
inline constexpr std::size_t kMaxBatch = 1024;

// CLOCK_MONOTONIC_COARSE in ns (0 when the system has none): a memory read, not a system call,
// lagging by up to a tick.
inline std::int64_t coarse_now()
{
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) != 0)
        return 0;
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// When a batch was read, and whether the read-ahead window has passed since. The precise clock
// is dear on some machines (a system call under a virtual machine's clock); the coarse one costs a
// memory read but lags by up to a tick, so it answers alone only while the batch is younger than
// the window by two ticks, and the precise clock decides the rest.
class BatchAge {
public:
    void stamp();
    bool within_window() const;

private:
    std::chrono::steady_clock::time_point at_;
    std::int64_t coarse_at_ = 0;  // CLOCK_MONOTONIC_COARSE, ns
};

// A record read ahead, its keys kept as slices of the record itself where they are (a split
// key's parts are joined aside, as are the stored keys of a record too damaged to slice).
class SlicedEntry {
public:
    std::string data;

    std::string_view pk() const { return pk_.of(data, room_); }
    std::string_view kv() const { return kv_.of(data, room_); }

    // The keys of `data`, a whole record, on primary key and key `key`.
    void slice_keys(const FileLayout& layout, int key)
    {
        const KeyDef& p = layout.keys[0];
        pk_ = Slice{p.offset, p.length, false};
        const KeyDef& d = layout.keys[static_cast<std::size_t>(key)];
        if (d.parts.empty()) {
            kv_ = Slice{d.offset, d.length, false};
        } else {
            room_.clear();
            const std::string_view v = key_bytes(d, data, room_);
            kv_ = Slice{0, v.size(), true};
        }
    }

    // Keys given apart from the record.
    void set_keys(std::string_view pk, std::string_view kv)
    {
        room_.assign(pk);
        room_.append(kv);
        pk_ = Slice{0, pk.size(), true};
        kv_ = Slice{pk.size(), kv.size(), true};
    }

private:
    struct Slice {
        std::size_t at = 0, length = 0;
        bool in_room = false;
        std::string_view of(const std::string& data, const std::string& room) const
        {
            return std::string_view(in_room ? room : data).substr(at, length);
        }
    };
    std::string room_;
    Slice pk_, kv_;
};

// The record a file stands on, and the records read ahead in one direction from it. `Entry` is
// the home's own, a SlicedEntry with what else the home keeps.
template <class Entry>
struct ReadAhead {
    // Position: the record (scan key value, primary key) the file stands on, on key `key`.
    // `inclusive`: the next read returns that record itself (after a start or a refused read).
    struct Position {
        bool valid = false;
        int key = 0;
        std::string kv, pk;
        bool inclusive = false;
    } pos;

    // The batch is buf[0, buf_n); the entries past it keep their strings' room for the next one.
    std::vector<Entry> buf;
    std::size_t buf_n = 0;
    std::size_t buf_i = 0;
    bool buf_forward = true;
    int buf_key = 0;
    BatchAge buf_age;
    std::uint64_t buf_changes = 0;
    std::size_t batch = 4;
    std::size_t run = 0;  // records read in order since the last start or random read

    // A new position's first batch is as long as the last run of reads in order (at least 4):
    // a run that reads whole dates starts each one with a long batch, a lookup that reads a
    // few records after each start reads only a few ahead.
    void restart_batches()
    {
        batch = std::clamp(run, std::size_t{4}, kMaxBatch);
        run = 0;
    }

    // The batch goes on from the position in this direction on this key.
    bool batch_continues(bool forward) const { return buf_i < buf_n && buf_forward == forward && buf_key == pos.key; }

    void clear_batch()
    {
        buf_n = 0;
        buf_i = 0;
    }

    // The next entry of a batch being read, to be written over.
    Entry& add_entry()
    {
        if (buf_n == buf.size())
            buf.emplace_back();
        return buf[buf_n++];
    }

    // The record this holder stands on, read already: the batch holds only records past it, so
    // a change to it needs no search there (a run that deletes what it reads stays linear).
    bool just_read(std::string_view pk) const { return pos.valid && !pos.inclusive && pos.pk == pk; }

    // This holder deleted `pk`: it is not served from the batch.
    void forget(std::string_view pk)
    {
        if (just_read(pk))
            return;
        for (std::size_t i = buf_i; i < buf_n; ++i)
            if (buf[i].pk() == pk) {
                std::rotate(buf.begin() + static_cast<std::ptrdiff_t>(i), buf.begin() + static_cast<std::ptrdiff_t>(i + 1),
                            buf.begin() + static_cast<std::ptrdiff_t>(buf_n));
                --buf_n;
                return;
            }
    }

    // Hands the batch's next record over and stands on it. An entry read is never served
    // again: its record is handed over, not copied, and the caller's old one takes its place
    // for the next batch.
    void take_next(std::string& record)
    {
        Entry& e = buf[buf_i];
        copy_over(pos.kv, e.kv());  // before the record they are slices of goes
        copy_over(pos.pk, e.pk());
        record.swap(e.data);
        ++run;
        pos.valid = true;
        pos.inclusive = false;
        ++buf_i;
    }

    // A read of the batch's next record refused: the position stands on it, so that the same
    // read returns it again.
    void stand_before_next()
    {
        const Entry& e = buf[buf_i];
        stand_on(pos.key, e.kv(), e.pk());
        pos.inclusive = true;
    }

    // Stands on a record found, reusing the room of the strings.
    void stand_on(int key, std::string_view kv, std::string_view pk)
    {
        pos.valid = true;
        pos.key = key;
        copy_over(pos.kv, kv);
        copy_over(pos.pk, pk);
        pos.inclusive = false;
    }
};

}  // namespace zelta::detail
