#pragma once
// What both homes of the keyed files share: a start's relation made a range over whole keys (so
// that the key's index serves it on either engine), and the position with its read-ahead.
#include "zelta/keyed_file.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelta::detail {

// The read-ahead window set by set_read_ahead_window(), shared by both homes.
std::chrono::nanoseconds read_ahead_window();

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

// The record a file stands on, and the records read ahead in one direction from it. `Entry` is
// the home's own (its primary key `pk`, scan key `kv` and record `data`, and what else it keeps).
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

    std::vector<Entry> buf;
    std::size_t buf_i = 0;
    bool buf_forward = true;
    int buf_key = 0;
    std::chrono::steady_clock::time_point buf_time;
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
    bool batch_continues(bool forward) const { return buf_i < buf.size() && buf_forward == forward && buf_key == pos.key; }

    // The record this holder stands on, read already: the batch holds only records past it, so
    // a change to it needs no search there (a run that deletes what it reads stays linear).
    bool just_read(std::string_view pk) const { return pos.valid && !pos.inclusive && pos.pk == pk; }

    // This holder deleted `pk`: it is not served from the batch.
    void forget(std::string_view pk)
    {
        if (just_read(pk))
            return;
        for (std::size_t i = buf_i; i < buf.size(); ++i)
            if (buf[i].pk == pk) {
                buf.erase(buf.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
    }

    // Hands the batch's next record over and stands on it. An entry read is never served
    // again: its strings are handed over, not copied, and the caller's old ones take their place
    // for the next batch.
    void take_next(std::string& record)
    {
        Entry& e = buf[buf_i];
        record.swap(e.data);
        ++run;
        pos.valid = true;
        pos.kv.swap(e.kv);
        pos.pk.swap(e.pk);
        pos.inclusive = false;
        ++buf_i;
    }

    // A read of the batch's next record refused: the position stands on it, so that the same
    // read returns it again.
    void stand_before_next()
    {
        const Entry& e = buf[buf_i];
        pos = Position{true, pos.key, e.kv, e.pk, true};
    }

    // Stands on a record found, reusing the room of the strings.
    void stand_on(int key, std::string_view kv, std::string_view pk)
    {
        pos.valid = true;
        pos.key = key;
        pos.kv.assign(kv);
        pos.pk.assign(pk);
        pos.inclusive = false;
    }
};

}  // namespace zelta::detail
