// The SQLite home's record locks and their counters (keyed_file_locks.h).
#include "keyed_file_locks.h"

#include "keyed_file_shared.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zelta::detail {

namespace {

std::uint64_t lock_offset(std::string_view pk)
{
    std::uint64_t h = 1469598103934665603ULL;  // FNV-1a
    // Hashed for every record a scan serves: unrolled, the loop costs a third less.
#pragma GCC unroll 8
    for (unsigned char c : pk) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h & ((1ULL << 62) - 1);
}

// A table of counters, one slot per group of lock bytes: a holder counts itself in before it
// takes a lock and out after it releases it. A reader without lock whose slot reads zero takes
// the record as free without asking the kernel; a non-zero slot (a holder, or one killed while
// counted in) sends it to the real lock test. The counters are a hint only: anybody who may
// write them can zero them, so a lock, a scope or a change is never granted on a zero slot.
constexpr std::size_t kHintSlots = 65536;
constexpr std::size_t kHintBytes = kHintSlots * sizeof(std::uint32_t);

// The byte a transaction scope holds while it runs: record locks hash below it. While another
// holder's scope runs, a read with lock answers "99": the scope gives back its record locks at
// each rewrite but its changes land only at the commit, and a record read with lock meanwhile
// would be read as it was and written back over the scope's change.
constexpr std::uint64_t kScopeByte = 1ULL << 62;

// Every input-output holder shows, in the lock file, where its locks are counted: it holds
// shared, for as long as it is open, either the byte of holders without counters or the mark of
// the table it counts in (a byte of that table's own, at a hash of its device and inode, above
// the former). It takes the first before it looks for a table and lets it go only once it holds
// the second (and leaving a table, the other way round), so it is never without one. A zero counter answers "not locked" only while nobody
// else holds either byte but the mark of the reader's own table: then every holder counts in it.
//
// Without counters (none can be made, or the one there is not to be trusted) a holder keeps the
// byte of holders without counters. A table made after its look finds the byte held; one there
// before it was found, and is used, or the open refuses it unless nobody can be trusting it (see
// open_counters).
//
// A table can also be removed from under its holders (the system removes a user's shared memory
// when that user's last session ends), and the next station then makes a new one under the name
// and counts there, while the first ones count in the old one: each side's zeros know nothing of
// the other's locks. The new table's maker sees the first holders' mark the first time it would
// trust a zero, however long they have been idle: they have held it since their open. The first
// holders look at the name (one lstat) every kLookEvery reads that would trust a zero, and once
// kLookAfter has passed since the last look (a read by key reads the coarse clock every time, a
// scan every kClockEvery records); finding it no longer names their table, they take the byte of
// holders without counters and only then let their mark and the table go, and ask the kernel from
// then on. Until that look, a first holder's reads without lock may miss a new holder's lock: no
// read pays a system call to learn sooner. A holder that saw somebody count elsewhere asks the
// lock file again at each look, and trusts zero counters once nobody does.
constexpr std::uint64_t kUncountedByte = kScopeByte + 1;
constexpr std::uint32_t kLookEvery = 1024;              // reads without lock that would trust a zero
constexpr std::uint32_t kClockEvery = 16;               // of those, the ones that read the clock
constexpr std::int64_t kLookAfter = 100 * 1000 * 1000;  // ns on the coarse clock

// A table's mark: a byte of the lock file above the byte of holders without counters.
std::uint64_t table_mark(dev_t dev, ino_t ino)
{
    std::uint64_t h = (static_cast<std::uint64_t>(dev) * 0x9E3779B97F4A7C15ULL) ^ static_cast<std::uint64_t>(ino);
    h = (h ^ (h >> 31)) * 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 29;
    return kUncountedByte + 1 + (h & ((1ULL << 61) - 1));  // below 2^63, the largest offset
}

// The counters live in the machine's shared memory, named after the lock file's identity, not
// in the lock file: a lock file truncated or copied over (a backup put back) then takes no
// counters away from under a holder's mapping, which would kill it with SIGBUS.
constexpr const char* kCountersFolder = "/dev/shm";

fs::path counters_path(const struct stat& lock_file)
{
    char name[80];
    std::snprintf(name, sizeof name, "%s/zelta-%llx-%llx.cnt", kCountersFolder, static_cast<unsigned long long>(lock_file.st_dev),
                  static_cast<unsigned long long>(lock_file.st_ino));
    return name;
}

// Whether `p` still names the file open at `fd` (`sb` gets that file's): not removed, nor
// another file put under the name since.
bool named(int fd, const fs::path& p, struct stat& sb)
{
    struct stat at {};
    return ::fstat(fd, &sb) == 0 && ::lstat(p.c_str(), &at) == 0 && at.st_dev == sb.st_dev && at.st_ino == sb.st_ino;
}

// Removes the counters file open at `fd` once nobody else holds it (its last holder closing, or
// killed, or ended without closing), and only while `p` still names it: the system may have
// removed it under its holders and another table been made under the name since. Whoever removes
// a table holds it exclusively first, and a new one is linked only where no name is, so a table
// held exclusively and still named keeps its name until this unlink. One that opens it meanwhile
// finds it unlinked once it holds its shared flock, and makes another.
void drop_if_unheld(int fd, const fs::path& p)
{
    struct stat sb {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && named(fd, p, sb))
        ::unlink(p.c_str());
    ::close(fd);
}

// Anybody may make a file in /dev/shm, under any name: what is found there is opened without
// following a link or waiting on a pipe, and only a regular file is ever locked or removed.
int open_found(const fs::path& p, int access)
{
    return ::open(p.c_str(), access | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
}

// Tables whose holders are all gone, their lock files perhaps long deleted, are cleared away
// whenever a new table is made.
void remove_orphan_counters(const fs::path& keep)
{
    std::error_code ec;
    for (fs::directory_iterator it(kCountersFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        if (p == keep || name.compare(0, 6, "zelta-") != 0 || p.extension() != ".cnt")
            continue;
        const int fd = open_found(p, O_RDONLY);
        if (fd < 0)
            continue;
        struct stat sb {};
        if (::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode))
            drop_if_unheld(fd, p);
        else
            ::close(fd);
    }
}

// A shared flock on a counters file, without waiting for ever: an exclusive one is held only
// by a holder removing it, for a moment, unless somebody who may read it holds one on purpose.
bool hold_shared(int fd)
{
    for (int tries = 0; tries < 200; ++tries) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        ::usleep(500);
    }
    return false;
}

// The data file's owner, group and modes: whose counters are to be trusted, and the modes a
// new table gets.
struct DataRights {
    uid_t uid;
    gid_t gid;
    mode_t mode;  // rw bits only
};

// Counters are followed only when whoever could have made or changed them may change the data
// too: a regular file of the data's owner, of this user, of the data's group when the group may
// write the data (or of anybody when everybody may), no more writable than the data, whole. A
// file another user put under the name (a link, a pipe, a folder, a file of theirs) is not:
// the holder then goes on without counters and asks the kernel every time.
bool trusted(const struct stat& sb, const DataRights& d)
{
    if (!S_ISREG(sb.st_mode))
        return false;
    const bool owner = sb.st_uid == d.uid || sb.st_uid == ::geteuid() || (sb.st_gid == d.gid && (d.mode & S_IWGRP)) ||
                       (d.mode & S_IWOTH);
    const mode_t extra = sb.st_mode & 07777 & ~d.mode;
    const bool group_ok = !(sb.st_mode & S_IWGRP) || sb.st_gid == d.gid || (d.mode & S_IWOTH);
    // Made whole before it was put under its name: one that is not was cut short.
    const bool whole = static_cast<std::size_t>(sb.st_size) >= kHintBytes &&
                       static_cast<std::size_t>(sb.st_blocks) * 512 >= kHintBytes;
    return owner && extra == 0 && group_ok && whole;
}

// A new table, made whole under a name of its own and then linked under the lock file's name,
// so that no holder ever finds it half made. Answers the open descriptor, held shared, or -1
// with `e` set (EEXIST: another holder put its own there first). The name of its own is drawn
// at random: one anybody could tell ahead (a process id is no secret) could be planted first.
int make_counters(const fs::path& cp, const DataRights& d, int& e)
{
    std::string tmp = cp.string().substr(0, cp.string().size() - 4) + "-XXXXXX.cnt";
    const int fd = ::mkostemps(tmp.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        e = errno == EEXIST ? EAGAIN : errno;
        return -1;
    }
    // The data's owner and group, past the umask, when this user may give them (root may):
    // one table for every user who may change the data, and only for them. Not of the data's
    // group: its users get no write bit through ours.
    mode_t mode = d.mode;
    if (::fchown(fd, d.uid, d.gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), d.gid) != 0)
        mode &= ~static_cast<mode_t>(S_IWGRP);
    ::fchmod(fd, mode);
    // Real blocks, not a hole: the first touch of a never-written page of a mapping on a full
    // memory disk kills the process (SIGBUS). Growing zero-fills it.
    e = ::posix_fallocate(fd, 0, static_cast<off_t>(kHintBytes));
    if (e == 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0)
        e = EAGAIN;  // an orphan cleaner took it meanwhile
    if (e == 0 && ::link(tmp.c_str(), cp.c_str()) != 0)
        e = errno == ENOENT ? EAGAIN : errno;  // gone: an orphan cleaner took it before the flock
    ::unlink(tmp.c_str());
    if (e != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Where this process maps counters: a table cut short under a holder (anybody who may write it
// may truncate it) turns its next touch into SIGBUS, which must not end the station.
constexpr std::size_t kGuardedMaps = 1024;
std::atomic<std::uintptr_t> g_maps[kGuardedMaps];
struct sigaction g_earlier_sigbus {};

// The touched table's pages become private ones whose every counter is far from zero: the
// holder goes on asking the kernel every time, as without counters. Any other SIGBUS goes
// where it went before.
void on_sigbus(int sig, siginfo_t* info, void* context)
{
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    // Only the kernel's own fault has an address: a signal sent carries none.
    for (auto& m : g_maps) {
        const std::uintptr_t base = m.load(std::memory_order_acquire);
        if (info->si_code <= 0 || base == 0 || at < base || at >= base + kHintBytes)
            continue;
        void* p = ::mmap(reinterpret_cast<void*>(base), kHintBytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (p == MAP_FAILED)
            break;
        auto* slots = static_cast<std::uint32_t*>(p);
        for (std::size_t i = 0; i < kHintSlots; ++i)
            slots[i] = 1U << 31;  // a count in or out never brings it to zero
        return;
    }
    if ((g_earlier_sigbus.sa_flags & SA_SIGINFO) && g_earlier_sigbus.sa_sigaction) {
        g_earlier_sigbus.sa_sigaction(sig, info, context);
    } else if (g_earlier_sigbus.sa_handler != SIG_DFL && g_earlier_sigbus.sa_handler != SIG_IGN) {
        g_earlier_sigbus.sa_handler(sig);
    } else {
        // A fault comes again on return; a signal sent is sent again. Either ends the process.
        ::signal(SIGBUS, SIG_DFL);
        if (info->si_code <= 0)
            ::raise(SIGBUS);
    }
}

// Registers a mapping with the SIGBUS guard; false when the guard has no room for it.
bool guard(void* map)
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction sa {};
        sa.sa_sigaction = on_sigbus;
        sa.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGBUS, &sa, &g_earlier_sigbus);
    });
    for (auto& m : g_maps) {
        std::uintptr_t none = 0;
        if (m.compare_exchange_strong(none, reinterpret_cast<std::uintptr_t>(map), std::memory_order_acq_rel))
            return true;
    }
    return false;
}

void unguard(void* map)
{
    for (auto& m : g_maps) {
        std::uintptr_t at = reinterpret_cast<std::uintptr_t>(map);
        if (m.compare_exchange_strong(at, 0, std::memory_order_acq_rel))
            return;
    }
}

std::size_t hint_slot(std::uint64_t off) { return static_cast<std::size_t>((off >> 20) ^ off) % kHintSlots; }

FileStatus fail(std::string& err, FileStatus s, std::string what)
{
    err = std::move(what);
    return s;
}

}  // namespace

// Maps the counters of the lock file `lock_sb`. Their file is held with a shared flock while
// mapped; the last holder to leave removes it (so the counters of holders killed while
// counted in go with it). Counters that are not to be trusted are left alone: the holder asks
// the kernel every time, which is always right.
FileStatus RecordLocks::open_counters(const fs::path& data, bool updating, const struct stat& lock_sb, std::string& err)
{
    const fs::path cp = counters_path(lock_sb);
    // The counters are no more writable than the data they serve: who may not change a
    // record may not make others skip the kernel's test of its lock either.
    struct stat data_sb {};
    DataRights d{::geteuid(), ::getegid(), S_IRUSR | S_IWUSR};
    if (::stat(data.c_str(), &data_sb) == 0)
        d = DataRights{data_sb.st_uid, data_sb.st_gid, static_cast<mode_t>(data_sb.st_mode & 0666)};
    // Only a user who may change the data makes a table, which the others then trust.
    const bool may_make = ::faccessat(AT_FDCWD, data.c_str(), W_OK, AT_EACCESS) == 0;
    // No table to count in: input takes no locks; input-output takes them uncounted, told to the
    // others by the byte it holds (refused only when it could not take that byte).
    auto without = [&](FileStatus refused, std::string why) {
        if (!updating || uncounted_)
            return FileStatus("00");
        return fail(err, refused, cp.string() + ": " + why + "; the lock file's byte for holders without counters is held");
    };
    for (int attempt = 0; attempt < 5; ++attempt) {
        int fd = open_found(cp, O_RDWR);
        bool writable = fd >= 0;
        int open_errno = errno;
        bool made = false;
        if (fd < 0 && open_errno == ENOENT) {
            if (!may_make)
                return without("37", "no table, and this user may not make one");
            int e = 0;
            fd = make_counters(cp, d, e);
            if (fd < 0) {
                if (e == EEXIST || e == EAGAIN)
                    continue;  // another holder's table is there now: take that one
                // A full or missing shared memory, or anything else: the counters are a hint.
                return without(e == ENOSPC || e == EDQUOT || e == EFBIG ? "34" : "30", std::strerror(e));
            }
            writable = made = true;
        } else if (fd < 0) {
            fd = open_found(cp, O_RDONLY);
            if (fd < 0) {
                // A table the others follow that this user may not even read: its locks would
                // go uncounted under their zero counters. Anything else is followed by nobody.
                struct stat lsb {};
                if (updating && ::lstat(cp.c_str(), &lsb) == 0 && trusted(lsb, d))
                    return fail(err, "37", cp.string() + ": " + std::strerror(open_errno));
                return without("30", std::strerror(open_errno));
            }
        }
        struct stat sb {};
        if (!made && (::fstat(fd, &sb) != 0 || !trusted(sb, d))) {
            ::close(fd);
            return without("30", "not a table of a user who may change the data");
        }
        if (!made && !hold_shared(fd)) {
            // Held exclusively on purpose: nobody can be holding it shared, and so trusting it.
            ::close(fd);
            return without("30", "held by somebody else");
        }
        if (!named(fd, cp, sb)) {
            ::close(fd);  // removed by its last holder in between: make it again
            continue;
        }
        if (made)
            remove_orphan_counters(cp);
        if (!writable && updating) {
            // Its locks would not be counted, and the others would skip the kernel's test.
            ::close(fd);
            return fail(err, "37", cp.string() + ": " + std::strerror(open_errno));
        }
        void* mp = ::mmap(nullptr, kHintBytes, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
        if (mp == MAP_FAILED) {
            const int e = errno;
            drop_if_unheld(fd, cp);
            return updating ? fail(err, "30", cp.string() + ": " + std::strerror(e)) : FileStatus("00");
        }
        if (!guard(mp)) {
            ::munmap(mp, kHintBytes);
            ::close(fd);
            // Others may be counting in this table and trusting its zeros.
            return updating ? fail(err, "30", cp.string() + ": too many tables mapped") : FileStatus("00");
        }
        hints_ = static_cast<std::uint32_t*>(mp);
        hints_writable_ = writable;
        hints_fd_ = fd;
        hints_path_ = cp;
        hints_dev_ = sb.st_dev;
        hints_ino_ = sb.st_ino;
        // Counted from here on, and shown where. Without its mark (somebody holds that byte
        // exclusively) it keeps the byte of holders without counters: nobody trusts a zero then.
        marked_ = updating && set_byte(table_mark(hints_dev_, hints_ino_), F_RDLCK);
        if (marked_ && uncounted_) {
            set_byte(kUncountedByte, F_UNLCK);
            uncounted_ = false;
        }
        return "00";
    }
    return updating ? fail(err, "30", cp.string() + ": made and removed again and again") : FileStatus("00");
}

void RecordLocks::close_counters()
{
    if (hints_) {
        unguard(hints_);
        ::munmap(hints_, kHintBytes);
        hints_ = nullptr;
    }
    if (hints_fd_ >= 0) {
        drop_if_unheld(hints_fd_, hints_path_);  // the last holder removes the table
        hints_fd_ = -1;
    }
    hints_writable_ = false;
}

// The table is no longer under its name: stations that open from now on count in another one
// or none, and nobody else who counts in this one can be trusted to see their locks. This holder
// goes on without counters, as an open that found none, showing it before its mark goes.
void RecordLocks::leave_counters() const
{
    if (marked_ && !uncounted_)
        uncounted_ = set_byte(kUncountedByte, F_RDLCK);
    if (marked_ && uncounted_) {
        set_byte(table_mark(hints_dev_, hints_ino_), F_UNLCK);  // else the mark still says it counts apart
        marked_ = false;
    }
    unguard(hints_);
    ::munmap(hints_, kHintBytes);
    hints_ = nullptr;
    ::close(hints_fd_);  // its name is another's, or none: nothing here removes it
    hints_fd_ = -1;
    hints_writable_ = false;
    trusting_ = false;
}

FileStatus RecordLocks::open(const fs::path& data, OpenMode mode, std::string& err)
{
    close();
    const bool updating = mode == OpenMode::InputOutput;
    lock_path_ = data;
    lock_path_ += ".lck";
    lock_fd_ = ::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    writable_ = lock_fd_ >= 0;
    const int open_errno = errno;
    if (lock_fd_ < 0)
        lock_fd_ = ::open(lock_path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (updating && !writable_)
        return fail(err, open_errno == EACCES || open_errno == EPERM || open_errno == EROFS ? "37" : "30",
                    lock_path_.string() + ": " + std::strerror(open_errno));
    if (lock_fd_ < 0)
        return "00";
    struct stat sb {};
    if (::fstat(lock_fd_, &sb) != 0 || !S_ISREG(sb.st_mode))
        return updating ? fail(err, "30", lock_path_.string() + ": not a regular file") : FileStatus("00");
    // Before the look for the table (kUncountedByte); given back once this holder counts.
    uncounted_ = updating && set_byte(kUncountedByte, F_RDLCK);
    return open_counters(data, updating, sb, err);
}

void RecordLocks::close()
{
    if (lock_fd_ >= 0) {
        release_scope();
        release_all();
        ::close(lock_fd_);
        lock_fd_ = -1;
    }
    close_counters();
    held_.clear();
    lost_ = false;
    writable_ = false;
    marked_ = false;
    uncounted_ = false;
    trusting_ = false;
    look_in_ = 1;
    looked_at_ = 0;
}

std::uint64_t RecordLocks::byte_of(std::string_view pk) { return lock_offset(pk); }

void RecordLocks::prefetch(std::uint64_t byte) const
{
    if (hints_)
        __builtin_prefetch(&hints_[hint_slot(byte)]);
}

// Counts a holder in (+1) or out (-1) of a byte's slot, where this holder may write the counters.
std::uint64_t RecordLocks::counted_in(std::uint64_t off, int by) const
{
    if (hints_ && hints_writable_)
        std::atomic_ref<std::uint32_t>(hints_[hint_slot(off)]).fetch_add(static_cast<std::uint32_t>(by), std::memory_order_acq_rel);
    return off;
}

bool RecordLocks::locked_by_other(std::string_view pk) const
{
    // A read by key costs a lookup, beside which the clock is nothing: this one reads it, so that
    // a station idle a while looks before the first such read trusts a zero.
    if (trusting_ && coarse_now() - looked_at_ > kLookAfter)
        look();
    return locked_by_other_at(lock_offset(pk));
}

bool RecordLocks::locked_by_other_at(std::uint64_t off) const
{
    if (lock_fd_ < 0)
        return false;
    // Every record a scan serves comes this way: only a count in line, the rest seldom.
    if (hints_ && std::atomic_ref<std::uint32_t>(hints_[hint_slot(off)]).load(std::memory_order_acquire) == 0 &&
        (--look_in_ % kClockEvery != 0 ? trusting_ : trusts_zero()))
        return false;
    return byte_held_by_other(off);
}

// Whether a zero counter may answer "not locked": every other holder counts in this table, as
// last looked (kUncountedByte), looking again when a look is due. Asked at every kClockEvery-th
// read that would trust a zero, so that the coarse clock is read only then.
bool RecordLocks::trusts_zero() const
{
    if (look_in_ == 0 || coarse_now() - looked_at_ > kLookAfter)
        look();
    return trusting_;
}

// Whether the table is still under its name (one lstat), and, until this holder trusts it,
// whether anybody else shows a lock file byte of where it counts other than this table's mark
// (which its other holders hold). Once nobody does, nobody will while the name names the table:
// a station that opens meanwhile finds it (kUncountedByte).
void RecordLocks::look() const
{
    look_in_ = kLookEvery;
    looked_at_ = coarse_now();
    struct stat at {};
    if (::lstat(hints_path_.c_str(), &at) != 0 || at.st_dev != hints_dev_ || at.st_ino != hints_ino_) {
        leave_counters();
        return;
    }
    if (trusting_)
        return;
    auto held = [&](std::uint64_t from, std::uint64_t length) {  // length 0: to the end
        struct flock fl {};
        fl.l_type = F_WRLCK;  // meets the shared holds too
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(from);
        fl.l_len = static_cast<off_t>(length);
        return ::fcntl(lock_fd_, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
    };
    const std::uint64_t mark = table_mark(hints_dev_, hints_ino_);
    trusting_ = !held(kUncountedByte, mark - kUncountedByte) && !held(mark + 1, 0);
}

// Asked of the kernel, never of the counters: what a lock or a change is granted on.
bool RecordLocks::byte_held_by_other(std::uint64_t off) const
{
    if (lock_fd_ < 0)
        return false;
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = 1;
    return ::fcntl(lock_fd_, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

bool RecordLocks::set_byte(std::uint64_t off, short type) const
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = 1;
    return ::fcntl(lock_fd_, F_OFD_SETLK, &fl) == 0;
}

bool RecordLocks::take_scope()
{
    if (lock_fd_ < 0 || !writable_)
        return true;
    counted_in(kScopeByte, +1);
    if (!set_byte(kScopeByte, F_WRLCK)) {
        counted_in(kScopeByte, -1);
        return false;
    }
    scope_locked_ = true;
    return true;
}

void RecordLocks::release_scope()
{
    if (!scope_locked_)
        return;
    scope_locked_ = false;
    release(kScopeByte);
}

bool RecordLocks::take(std::string_view pk, bool& fresh)
{
    fresh = false;
    if (lock_fd_ < 0)
        return true;
    const std::uint64_t off = lock_offset(pk);
    if (held_.count(off))
        return true;
    if (!writable_)
        return !byte_held_by_other(off);  // a read-only lock file: this holder takes none
    if (!set_byte(counted_in(off, +1), F_WRLCK)) {
        counted_in(off, -1);
        return false;
    }
    // The record first, the scope's byte after: a scope begun before this take is seen here and
    // the record let go; one begun after meets the record held at its own read with lock. Asked
    // the other way round, a scope could begin, change the record and give it up between the
    // test and the take, and this holder would read it as it was and write it back over the
    // scope's change. Holding the scope byte ourselves, no other holder can have it.
    if (!scope_locked_) {
        detail::between_lock_steps();
        if (byte_held_by_other(kScopeByte)) {
            release(off);
            return false;
        }
    }
    held_.insert(off);
    fresh = true;
    return true;
}

bool RecordLocks::holds(std::string_view pk) const { return lock_fd_ >= 0 && held_.count(lock_offset(pk)) != 0; }

bool RecordLocks::free_to_change(std::string_view pk) const
{
    // A record under this holder's own lock is nobody else's: no need to ask the kernel.
    const std::uint64_t off = lock_offset(pk);
    return held_.count(off) || !byte_held_by_other(off);
}

void RecordLocks::release(std::uint64_t off)
{
    set_byte(off, F_UNLCK);
    counted_in(off, -1);
}

void RecordLocks::release(std::string_view pk)
{
    if (lock_fd_ < 0)
        return;
    const std::uint64_t off = lock_offset(pk);
    if (held_.erase(off))
        release(off);
}

void RecordLocks::release_all()
{
    if (lock_fd_ >= 0)
        for (std::uint64_t off : held_)
            release(off);
    held_.clear();
}

bool RecordLocks::sound()
{
    if (lost_)
        return false;
    if (lock_fd_ < 0)
        return true;
    struct stat sb {};
    lost_ = ::fstat(lock_fd_, &sb) != 0 || sb.st_nlink == 0;
    return !lost_;
}

std::string RecordLocks::lost_message() const
{
    return lock_path_.string() + " was deleted or replaced while the file was open; close and open the file again";
}

}  // namespace zelta::detail
