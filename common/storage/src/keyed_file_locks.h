#pragma once
// The SQLite home's record locks: OFD fcntl locks on a companion "<file>.lck", one byte per
// primary key (at a hash of the key), so they are per open file, work across processes and
// vanish with the process; the scope byte a transaction scope holds; and the shared counters
// that spare a read without lock the kernel's test.
#include "zelta/keyed_file.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sys/stat.h>
#include <string>
#include <string_view>
#include <unordered_set>

namespace zelta::detail {

class RecordLocks {
public:
    RecordLocks() = default;
    ~RecordLocks() { close(); }
    RecordLocks(const RecordLocks&) = delete;
    RecordLocks& operator=(const RecordLocks&) = delete;

    // Opens the lock file of the data file `data` and maps its counters. Input needs no lock
    // file of its own: without one it only tests others' locks (or, in a folder nobody can write
    // to, there are none). Input-output must be able to take real locks: "37" when the lock file
    // is not writable for this user. Counters are a hint: without a table it may write (none
    // can be made, for whatever reason, or the one there is not to be trusted) input-output
    // goes on with its locks uncounted and says so to the others through the lock file, so
    // that no reader takes a zero counter for "not locked" meanwhile. It refuses ("37", "30")
    // only a table the others may be counting in and trusting that it cannot write; `err` then
    // says why. Counters that a user who may not change the data could have made or changed
    // are never used: the kernel is asked every time.
    FileStatus open(const std::filesystem::path& data, OpenMode mode, std::string& err);
    // Gives back every lock, the scope's too.
    void close();

    // Whether another holder has the record; a zero counter answers "no" without the kernel.
    // Only for reads without lock: nothing is granted on it.
    bool locked_by_other(std::string_view pk) const;
    // Takes the record's lock unless another holder has it or another holder's scope runs.
    // `fresh`: this call took it (rather than finding it held already), so that a read that
    // then fails gives back only what it took.
    bool take(std::string_view pk, bool& fresh);
    // Whether this holder holds the record's lock.
    bool holds(std::string_view pk) const;
    // The bytes of the records this holder holds.
    const std::unordered_set<std::uint64_t>& held() const { return held_; }
    // A change of a record this holder has not locked may go on: nobody else holds it.
    bool free_to_change(std::string_view pk) const;
    void release(std::string_view pk);
    void release_all();

    bool take_scope();
    void release_scope();

    // The lock file is still the one the other holders use: not deleted or renamed over (its
    // link count drops to zero). A new station would then lock records in a new lock file
    // that this holder does not see. Asked with one fstat before a rewrite, a delete or a
    // scope, which then never land over the new station's changes; once lost, it stays lost
    // until the file is closed.
    bool sound();
    std::string lost_message() const;

    // The lock byte of a record, for a reader that tests many: hashed once when it is read
    // ahead, its counter fetched into the CPU cache ahead of its test.
    static std::uint64_t byte_of(std::string_view pk);
    void prefetch(std::uint64_t byte) const;
    bool locked_by_other_at(std::uint64_t byte) const;

private:
    std::uint64_t counted_in(std::uint64_t off, int by) const;
    bool trusts_zero() const;
    void look() const;
    void leave_counters() const;
    bool byte_held_by_other(std::uint64_t off) const;
    bool set_byte(std::uint64_t off, short type) const;
    void release(std::uint64_t off);
    FileStatus open_counters(const std::filesystem::path& data, bool updating, const struct stat& lock_sb, std::string& err);
    void close_counters();

    std::filesystem::path lock_path_;
    int lock_fd_ = -1;
    bool writable_ = false;      // the lock file is open for writing: this holder takes real locks
    bool lost_ = false;          // the lock file is no longer the one the others use
    bool scope_locked_ = false;  // this holder's transaction scope holds the scope byte
    // Mutable: a read without lock that finds its table gone from its name leaves the table.
    mutable std::uint32_t* hints_ = nullptr;  // the counters, mapped; null without them
    mutable bool hints_writable_ = false;
    mutable int hints_fd_ = -1;  // the counters' file, held shared while mapped
    std::filesystem::path hints_path_;
    dev_t hints_dev_ = 0;  // the table's identity, whose hash is its mark in the lock file
    ino_t hints_ino_ = 0;
    mutable bool marked_ = false;  // holds that mark: this holder's locks are counted there
    mutable bool uncounted_ = false;  // holds the byte that tells others this holder's locks go uncounted
    mutable bool trusting_ = false;   // nobody else counts anywhere else: zero counters answer
    mutable std::uint32_t look_in_ = 1;  // reads without lock that would trust a zero, to the next look
    mutable std::int64_t looked_at_ = 0;  // coarse clock, ns
    std::unordered_set<std::uint64_t> held_;
};

}  // namespace zelta::detail
