// A second station for the keyed-file tests: run as a separate process, it takes locks, writes,
// or holds a transaction open, and tells the test what it has done on stdout.
// It stays apart from the shared zelta_station (tests/support): it works on the keyed-file
// tests' own small layout at any path rather than on the data files of a data root, and most of
// its modes are not another station at all but a failing machine: fsync interposed to crash at
// a chosen sync, file-size limits and private tmpfs mounts for a full disk, a user without
// rights. Those would load the program every form test starts with code none of them needs.
#include "zelta/keyed_file.h"

#include "../keyed_file_fixture.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdarg>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelta;
using namespace zelta::testing::keyed;

// A crash at a chosen sync: every fsync of this program (SQLite's and the keyed files' own)
// passes through here, and the n-th kills the process before it happens.
static int g_kill_at_sync = 0;
static int g_syncs = 0;

static void count_sync()
{
    if (g_kill_at_sync > 0 && ++g_syncs == g_kill_at_sync)
        ::raise(SIGKILL);
}

extern "C" int fsync(int fd)
{
    count_sync();
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd)
{
    count_sync();
    return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

// Every lock test this program asks of the kernel (F_OFD_GETLK): what its reads without lock
// cost beyond the lock counters.
static long g_lock_tests = 0;

extern "C" int fcntl(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (cmd == F_OFD_GETLK)
        ++g_lock_tests;
    return static_cast<int>(::syscall(SYS_fcntl, fd, cmd, arg));
}

static void say(const std::string& s)
{
    std::cout << s << std::endl;
}

// A disk that fills up: writes past `bytes` into any file fail from now on (0: no limit).
static void limit_file_size(rlim_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit rl{};
    getrlimit(RLIMIT_FSIZE, &rl);
    rl.rlim_cur = bytes ? bytes : rl.rlim_max;
    setrlimit(RLIMIT_FSIZE, &rl);
}

// Mounts seen by this process and its children only.
static bool own_mounts()
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

static bool mount_own_shared_memory() { return ::mount("tmpfs", "/dev/shm", "tmpfs", 0, "size=4m") == 0; }

// A small disk of its own at `dir`.
static bool mount_small_disks(const std::string& dir, bool memory_too)
{
    return own_mounts() && ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=4m") == 0 &&
           (!memory_too || mount_own_shared_memory());
}

// Writes until the disk refuses.
static void fill_disk(const std::string& dir)
{
    const int fd = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

// Runs `station` in a forked process and tells how it ended.
template <class F> static void as_station(F station)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        station();
        std::cout.flush();
        ::_exit(0);
    }
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    say(WIFSIGNALED(ws) ? "signal " + std::to_string(WTERMSIG(ws)) : "ended");
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    KeyedFile f(argv[2], layout());
    // lock <path> <pk>: hold the record until stdin says "release" (or "rewrite [c]" it, its
    // last byte made c, or "close" the file); lock-nobody: the same as another user (when run
    // as root); lock-own-shm: with a shared memory of its own, as a station in another container
    if (mode == "lock" || mode == "lock-nobody" || mode == "lock-own-shm") {
        if (mode == "lock-nobody" && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return 3;
        if (mode == "lock-own-shm" && !(own_mounts() && mount_own_shared_memory())) {
            say(std::string("no disk ") + std::strerror(errno));
            return 0;
        }
        say(f.open(OpenMode::InputOutput).str());
        std::string r = rec(std::atoi(argv[3]), 0);
        say("locked " + f.read(r, 0, Lock::Yes).str());
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "release")
                say("released " + f.unlock().str());
            else if (line.rfind("rewrite", 0) == 0) {
                if (line.size() > 8)
                    r[19] = line[8];  // "rewrite <c>": with its last byte changed
                say("rewritten " + f.rewrite(r).str());
            } else if (line == "close") {
                say("closed " + f.close().str());
            }
        }
        return 0;
    }
    // count-asks <path> <pk> <n>: reads the record n times without lock, opened input, and says
    // what the reads answered and how many lock tests they asked of the kernel
    if (mode == "count-asks") {
        say("open " + f.open(OpenMode::Input).str());
        std::string answered;
        const long before = g_lock_tests;
        for (int i = 0; i < std::atoi(argv[4]); ++i) {
            std::string r = rec(std::atoi(argv[3]), 0);
            const std::string s = f.read(r).str();
            answered = answered.empty() || answered == s ? s : "both";
        }
        say("read " + answered + " asks " + std::to_string(g_lock_tests - before));
        return 0;
    }
    if (mode == "rewrite") {  // rewrite <path> <pk> <alt> <fill>: one rewrite, then exit
        f.open(OpenMode::InputOutput);
        say("rewritten " + f.rewrite(rec(std::atoi(argv[3]), std::atoi(argv[4]), argv[5][0])).str());
        return 0;
    }
    if (mode == "write") {  // write <path> <n>: acknowledge each record written, then wait to be killed
        f.open(OpenMode::InputOutput);
        for (int i = 1; i <= std::atoi(argv[3]); ++i)
            if (f.write(rec(i, i % 7, 'w')).ok())
                say("ok " + std::to_string(i));
        for (;;)
            pause();
    }
    if (mode == "tx") {  // tx <path> <n>: write n records inside a scope and wait to be killed
        f.open(OpenMode::InputOutput);
        TransactionScope scope(f);
        for (int i = 1; i <= std::atoi(argv[3]); ++i)
            f.write(rec(1000 + i, 1, 't'));
        std::string r = rec(1, 0);
        if (f.read(r, 0, Lock::Yes).ok()) {
            r[19] = 'T';
            f.rewrite(r);
        }
        say("inside");
        for (;;)
            pause();
    }
    if (mode == "commitfail") {  // commitfail <path>: a scope whose commit finds the disk full
        f.open(OpenMode::InputOutput);
        {
            TransactionScope scope(f);
            for (int i = 1; i <= 100; ++i)
                f.write(rec(2000 + i, 2, 'c'));
            limit_file_size(16);
            say("commit " + scope.commit().str());
            limit_file_size(0);
        }
        say("in transaction " + std::to_string(f.in_transaction()));
        TransactionScope again(f);
        say("begin " + again.status().str());
        say("write " + f.write(rec(3000, 3, 'n')).str());
        say("commit " + again.commit().str());
        return 0;
    }
    if (mode == "spill") {  // spill <path>: the disk fills up in the middle of a scope's run
        // Large records, so that the run outgrows the page cache and is written before commit.
        const FileLayout big{4000, {KeyDef{0, 5, false}}};
        KeyedFile b(argv[2], big);
        b.open(OpenMode::Output);
        b.close();
        b.open(OpenMode::InputOutput);
        auto big_rec = [](int pk) { return rec(pk, 0) + std::string(3980, 's'); };
        TransactionScope scope(b);
        FileStatus s;
        limit_file_size(1 << 20);
        for (int i = 1; i <= 20000 && (s = b.write(big_rec(i))).ok(); ++i) {
        }
        say("failed " + s.str());
        limit_file_size(0);  // room again, and the run goes on
        say("write " + b.write(big_rec(90000)).str());
        say("commit " + scope.commit().str());
        return 0;
    }
    // full-disk <folder> lock|db|memory: open input-output with the data disk full (with only
    // the lock file to make, or the database's index too), or the shared memory full
    if (mode == "full-disk") {
        const std::string dir = argv[2];
        const std::string what = argv[3];
        if (!mount_small_disks(dir, what == "memory")) {
            say(std::string("no disk ") + std::strerror(errno));
            return 0;
        }
        const std::string file = dir + "/F.NVX";
        {
            KeyedFile c(file, layout());
            c.open(OpenMode::Output);
            c.write(rec(1, 0));
        }
        sqlite3* other = nullptr;
        if (what == "lock") {
            // Another station has the database open (its index already made); only the lock
            // file is new.
            std::filesystem::remove(file + ".lck");
            sqlite3_open(file.c_str(), &other);
            sqlite3_exec(other, "SELECT count(*) FROM records", nullptr, nullptr, nullptr);
        }
        fill_disk(what == "memory" ? "/dev/shm" : dir);
        as_station([&] {
            KeyedFile io(file, layout());
            say("open " + io.open(OpenMode::InputOutput).str());
            std::string r = rec(1, 0);
            if (io.is_open())
                say("locked " + io.read(r, 0, Lock::Yes).str());
        });
        sqlite3_close(other);
        return 0;
    }
    // full-memory <folder>: station a opens input-output while the shared memory is full, so
    // it goes on without lock counters, and locks record 1; the memory freed, station b makes
    // the counters, then station c opens input: what b and c see of a's lock, and a of b's.
    if (mode == "full-memory") {
        const std::string dir = argv[2];
        if (!mount_small_disks(dir, true)) {
            say(std::string("no disk ") + std::strerror(errno));
            return 0;
        }
        const std::string file = dir + "/F.NVX";
        {
            KeyedFile maker(file, layout());
            maker.open(OpenMode::Output);
            maker.write(rec(1, 0));
            maker.write(rec(2, 0));
        }
        auto tables = [] {
            int n = 0;
            for (const auto& e : std::filesystem::directory_iterator("/dev/shm"))
                n += e.path().extension() == ".cnt";
            return std::to_string(n);
        };
        fill_disk("/dev/shm");
        KeyedFile a(file, layout()), b(file, layout()), c(file, layout());
        std::string r = rec(1, 0);
        std::string said = "a open " + a.open(OpenMode::InputOutput).str();
        said += ", locked " + a.read(r, 0, Lock::Yes).str();
        say(said + ", tables " + tables());
        std::filesystem::remove("/dev/shm/filler");
        said = "b open " + b.open(OpenMode::InputOutput).str();
        say(said + ", tables " + tables());
        r = rec(1, 0);
        say("b reads 1: " + b.read(r).str());
        r = rec(2, 0);
        say("b locks 2: " + b.read(r, 0, Lock::Yes).str());
        r = rec(2, 0);
        say("a reads 2: " + a.read(r).str());
        r = rec(1, 0);
        said = "c open " + c.open(OpenMode::Input).str();
        say(said + ", reads 1: " + c.read(r).str());
        a.unlock();
        r = rec(1, 0);
        say("a unlocked, b reads 1: " + b.read(r).str());
        return 0;
    }
    if (mode == "create-killed") {  // create-killed <path> <n>: creation killed at its n-th sync
        g_kill_at_sync = std::atoi(argv[3]);
        say("created " + f.open(OpenMode::Output).str());
        return 0;
    }
    if (mode == "readonly") {  // readonly <path>: the statuses of a user who may not write there
        if (geteuid() == 0 && setgid(65534) != 0)
            return 3;
        if (geteuid() == 0 && setuid(65534) != 0)
            return 3;
        {
            KeyedFile o(argv[2], layout());
            say("output " + o.open(OpenMode::Output).str());
        }
        {
            KeyedFile io(argv[2], layout());
            say("io " + io.open(OpenMode::InputOutput).str());
        }
        say("input " + f.open(OpenMode::Input).str());
        std::string r = rec(10, 0);
        say("read " + f.read(r, 0).str());
        say("next " + f.read_next(r).str());
        return 0;
    }
    // read-split <path>: an input open by the layout with the split key, as a user who may not
    // write there (when run as root), and the records in that key's order
    if (mode == "read-split") {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return 3;
        KeyedFile s(argv[2], split_layout());
        say("input " + s.open(OpenMode::Input).str());
        std::string r = rec(0, 0, 'a'), order;
        if (s.start(r, 2, Relation::GreaterOrEqual, 1).ok())
            while (s.read_next(r).ok())
                order += std::to_string(pk_of(r)) + r[19];
        say("order " + order);
        return 0;
    }
    return 2;
}
