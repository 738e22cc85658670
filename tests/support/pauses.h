#pragma once
// A pause between the two steps of a record's lock take (the record's own lock, then the test
// that no other holder's scope runs), wherever the file's home is: for the tests of what a scope
// begun or ended in that gap meets.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

typedef struct pg_conn PGconn;

namespace zelta::testing {

// While the object lives, the next read with lock of the file at `file` outside a scope takes
// the record's lock and, before it asks after other holders' scopes, waits for `between` to run;
// once. On this machine's files `between` runs on the reader's thread, inside its take. On the
// server the reader's statement waits inside the server, between its two steps, for a lock this
// object holds (the test cluster sets zelta.pause_between_lock_steps), while `between` runs on a
// thread of its own and then lets it go on. Either way the reader sends what it always sends.
// `between` must not itself take a record's lock of that file outside a scope: on the server it
// would wait for the same pause.
class PauseBetweenLockSteps {
public:
    PauseBetweenLockSteps(const std::filesystem::path& file, std::function<void()> between);
    ~PauseBetweenLockSteps();
    PauseBetweenLockSteps(const PauseBetweenLockSteps&) = delete;
    PauseBetweenLockSteps& operator=(const PauseBetweenLockSteps&) = delete;

    // Ready to pause; else why not.
    bool ok() const { return why_not_.empty(); }
    const std::string& why_not() const { return why_not_; }
    // `between` has run (on the server: and the reader goes on).
    bool paused() const { return paused_; }

private:
    void watch();

    std::function<void()> between_;
    std::string why_not_;
    std::atomic<bool> paused_{false}, stop_{false};
    bool server_ = false;
    PGconn* held_ = nullptr;  // the server session that holds the pause lock
    std::string key_;
    std::thread watcher_;
};

// Polls `ready` until it holds, for an event of another thread or station; false when it has not
// held by `deadline`, so that a test whose event never comes fails saying so instead of hanging.
bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds deadline = std::chrono::minutes(2));

// Whether a holder's transaction scope runs on the file at `file` right now, wherever its home is
// (the scope byte of its lock file, the scope's advisory lock on the server).
bool scope_runs(const std::filesystem::path& file);

}  // namespace zelta::testing
