// The SQLite home's record locks and their counters (keyed_file_locks.h).
#include "keyed_file_locks.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

// Removes a counters file nobody holds (its last holder killed, or ended without closing). One
// that opens it meanwhile finds it unlinked once it holds its shared flock, and makes another.
void drop_if_unheld(int fd, const fs::path& p)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(p.c_str());
    ::close(fd);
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
        const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0)
            drop_if_unheld(fd, p);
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
// counted in go with it).
FileStatus RecordLocks::open_counters(const fs::path& data, bool updating, const struct stat& lock_sb, std::string& err)
{
    const fs::path cp = counters_path(lock_sb);
    // The counters are no more writable than the data they serve: who may not change a
    // record may not make others skip the kernel's test of its lock either.
    struct stat data_sb {};
    if (::stat(data.c_str(), &data_sb) != 0)
        data_sb.st_mode = S_IRUSR | S_IWUSR;
    const mode_t counters_mode = data_sb.st_mode & 0666;
    for (int attempt = 0; attempt < 5; ++attempt) {
        int fd = ::open(cp.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, counters_mode);
        bool writable = fd >= 0;
        const int open_errno = errno;
        if (fd < 0)
            fd = ::open(cp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            // Without shared memory nobody has counters: the kernel is asked every time.
            if (open_errno == ENOENT || !updating)
                return "00";
            return fail(err, open_errno == ENOSPC ? "34" : "37", cp.string() + ": " + std::strerror(open_errno));
        }
        struct stat sb {};
        if (::flock(fd, LOCK_SH) != 0 || ::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
            ::close(fd);
            return updating ? fail(err, "30", cp.string() + ": not a counters file") : FileStatus("00");
        }
        if (writable && sb.st_uid == ::geteuid()) {
            // Its maker gives it the data's group and modes, past the umask: one table for
            // every user who may change the data, and only for them.
            if (sb.st_gid != data_sb.st_gid && ::fchown(fd, static_cast<uid_t>(-1), data_sb.st_gid) != 0) {
                // Not of the data's group: its users get no write bit through ours.
                ::fchmod(fd, counters_mode & ~static_cast<mode_t>(S_IWGRP));
            } else {
                ::fchmod(fd, counters_mode);
            }
        }
        if (sb.st_nlink == 0) {
            ::close(fd);  // removed by its last holder in between: make it again
            continue;
        }
        if (writable) {
            if (sb.st_size == 0)
                remove_orphan_counters(cp);
            // Real blocks, not a hole: the first touch of a never-written page of a mapping
            // on a full memory disk kills the process (SIGBUS). Growing zero-fills it.
            const int e = ::posix_fallocate(fd, 0, static_cast<off_t>(kHintBytes));
            if (e != 0) {
                drop_if_unheld(fd, cp);
                if (!updating)
                    return "00";  // input goes on without counters, asking the kernel
                return fail(err, e == ENOSPC || e == EDQUOT || e == EFBIG ? "34" : "30",
                            cp.string() + ": " + std::strerror(e));
            }
        } else if (updating) {
            // Its locks would not be counted, and the others would skip the kernel's test.
            drop_if_unheld(fd, cp);
            return fail(err, "37", cp.string() + ": " + std::strerror(open_errno));
        } else if (static_cast<std::size_t>(sb.st_size) < kHintBytes ||
                   static_cast<std::size_t>(sb.st_blocks) * 512 < kHintBytes) {
            drop_if_unheld(fd, cp);
            return "00";  // counters nobody made whole: ask the kernel
        }
        void* mp = ::mmap(nullptr, kHintBytes, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
        if (mp == MAP_FAILED) {
            const int e = errno;
            drop_if_unheld(fd, cp);
            return updating ? fail(err, "30", cp.string() + ": " + std::strerror(e)) : FileStatus("00");
        }
        hints_ = static_cast<std::uint32_t*>(mp);
        hints_writable_ = writable;
        hints_fd_ = fd;
        hints_path_ = cp;
        return "00";
    }
    return updating ? fail(err, "30", cp.string() + ": made and removed again and again") : FileStatus("00");
}

void RecordLocks::close_counters()
{
    if (hints_) {
        ::munmap(hints_, kHintBytes);
        hints_ = nullptr;
    }
    if (hints_fd_ >= 0) {
        drop_if_unheld(hints_fd_, hints_path_);  // the last holder removes the table
        hints_fd_ = -1;
    }
    hints_writable_ = false;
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

bool RecordLocks::locked_by_other(std::string_view pk) const { return locked_by_other_at(lock_offset(pk)); }

bool RecordLocks::locked_by_other_at(std::uint64_t off) const
{
    if (lock_fd_ < 0)
        return false;
    if (hints_ && std::atomic_ref<std::uint32_t>(hints_[hint_slot(off)]).load(std::memory_order_acquire) == 0)
        return false;
    return byte_held_by_other(off);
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
    // Holding the scope byte ourselves, no other holder can have it: no need to ask.
    if (!scope_locked_ && byte_held_by_other(kScopeByte))
        return false;
    if (!set_byte(counted_in(off, +1), F_WRLCK)) {
        counted_in(off, -1);
        return false;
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
