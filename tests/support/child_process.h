#pragma once
// Another station for the tests: a program run as a separate process, talked to through its
// standard input and output one line at a time.
#include <string>
#include <sys/types.h>
#include <vector>

namespace zelta::testing {

class ChildProcess {
public:
    // argv[0] is the program's path.
    explicit ChildProcess(std::vector<std::string> argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The next line it prints, without its line break; "" when none comes within `timeout_ms`
    // or the child has closed its output.
    std::string line(int timeout_ms = 10000);
    // A line to its standard input; false when it cannot be written.
    bool send(const std::string& line);
    // Kills it with SIGKILL, as a crash would, and waits for it.
    void kill9();
    // Waits until it has ended; its exit code, or -1 when it did not exit normally. One that has
    // not ended within `timeout_ms` (a program under test that hangs) is killed, said on standard
    // error, and answers -1, so that the test fails then rather than at the suite's time-out.
    int wait_exit(int timeout_ms = 120000);

private:
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    std::string pending_;
};

}  // namespace zelta::testing
