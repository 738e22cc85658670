/*
 * Runs a program with pipes on its standard input and output and collects its exit status. line
 * and send use only the pipes, while kill9, wait_exit and the destructor share pid_. The first two
 * set it to -1 once they are done with the child, so that a process number the system may give out
 * again is not signalled or waited for later.
 */
#include "child_process.h"

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zelta::testing {

ChildProcess::ChildProcess(std::vector<std::string> argv)
{
    int in[2], out[2];
    if (argv.empty() || pipe(in) != 0)
        return;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    // The child must not keep the parent's ends: with its own copy of in[1] open it would never
    // see the end of its input.
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    // posix_spawn wants writable pointers and a null at the end; they point into argv, which lives
    // until the constructor returns.
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    // The parent drops the child's ends, for read reports the end of output only when no writer is
    // left.
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
}

ChildProcess::~ChildProcess()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (to_ >= 0)
        close(to_);
    if (from_ >= 0)
        close(from_);
}

std::string ChildProcess::line(int timeout_ms)
{
    for (;;) {
        // One read may bring several lines or part of one. With "ab\ncd" pending, this call
        // returns "ab" and "cd" stays for the next.
        const auto nl = pending_.find('\n');
        if (nl != std::string::npos) {
            std::string l = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return l;
        }
        pollfd p{from_, POLLIN, 0};
        if (from_ < 0 || poll(&p, 1, timeout_ms) <= 0)
            return {};
        char buf[256];
        const ssize_t n = read(from_, buf, sizeof buf);
        if (n <= 0)
            return {};
        pending_.append(buf, static_cast<std::size_t>(n));
    }
}

bool ChildProcess::send(const std::string& line)
{
    if (to_ < 0)
        return false;
    const std::string l = line + "\n";
    return write(to_, l.data(), l.size()) == static_cast<ssize_t>(l.size());
}

void ChildProcess::kill9()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGKILL);
    // Without this wait the killed child would remain as a zombie.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

int ChildProcess::wait_exit(int timeout_ms)
{
    if (pid_ <= 0)
        return -1;
    int st = 0;
    // Its end is waited for as an event (a process descriptor turns readable when it ends), up to
    // the deadline; a kernel without them is asked every few milliseconds instead.
    pid_t ended = 0;
    if (const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)); pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        while (poll(&p, 1, timeout_ms) < 0 && errno == EINTR) {
        }
        close(pidfd);
        // WNOHANG tells the cases apart: 0 means that the child still runs after the time-out and
        // is killed below, its pid means that it has ended and st is filled.
        ended = waitpid(pid_, &st, WNOHANG);
    } else {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while ((ended = waitpid(pid_, &st, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ended == 0) {
        std::fprintf(stderr, "child process %d did not end within %d s: killed\n", int(pid_), timeout_ms / 1000);
        kill9();
        return -1;
    }
    pid_ = -1;
    // A child ended by a signal has no exit code, hence the -1.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace zelta::testing
