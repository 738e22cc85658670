/*
 * Runs an outside benchmark script as a child process and turns its printed report into rates. The
 * child's stdout comes back through a pipe and its stderr through a temporary file; the report is
 * parsed only if the child exits with status 0. Parsing goes line by line, the heading first, then
 * the operations in any order, matched against one table that also says which rate each fills.
 * Failures come back as an empty optional with the reason in `why`, which is left alone on
 * success.
 */
#include "peer.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zelta::bench {

namespace {

// One row ties a printed name to the PeerRates field it fills, through a pointer to member, so the
// parser needs no branch for each operation. A row's index in kOperations is also its index in the
// parser's `seen` flags.
struct PeerOperation {
    std::string_view name;  // as the peer prints it
    double PeerRates::*rate;
    long per_employee;  // the records it counts for each employee; 0: a count of its own
};
// For 3000 employees the load row expects 3000 x 100 = 300000 records and the one-date rows 3000
// each. A new row needs a field in PeerRates and becomes compulsory in the report.
constexpr PeerOperation kOperations[] = {
    {"load", &PeerRates::load, kPeerDates},
    {"random read", &PeerRates::reads, 0},
    {"one date in order", &PeerRates::scan, 1},
    {"lock+rewrite+unlock", &PeerRates::lock_rewrites, 0},
    {"delete one date", &PeerRates::deletes, 1},
};

std::string_view trim(std::string_view s)
{
    // isspace is undefined for negative values, hence the cast to unsigned char for bytes above
    // 127.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// The words are views into the caller's text, not copies, so they last only as long as that text.
// Trimming before each round means a word has at least one character, so the loop always moves on.
std::vector<std::string_view> words(std::string_view s)
{
    std::vector<std::string_view> out;
    while (!(s = trim(s)).empty()) {
        std::size_t n = 0;
        while (n < s.size() && !std::isspace(static_cast<unsigned char>(s[n])))
            ++n;
        out.push_back(s.substr(0, n));
        s.remove_prefix(n);
    }
    return out;
}

// Digits alone ("300000"), at most 15 of them.
bool whole(std::string_view s, long& out)
{
    // The limit of 15 digits stands in for an overflow check: the largest such number is far below
    // what a 64-bit long holds. `out` is written only on success.
    if (s.empty() || s.size() > 15)
        return false;
    long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// Digits in groups of three parted by commas, as the peer prints its rates ("76,601").
bool grouped(std::string_view s, long& out)
{
    std::string digits;
    for (bool first = true;; first = false) {
        const std::size_t comma = s.find(',');
        const std::string_view group = s.substr(0, comma);
        // The first group may have one to three digits, later ones exactly three: "76,601" gives
        // "76601", while "1234" and "1,23" are refused. That the characters are digits is left to
        // whole() at the end.
        if (group.empty() || group.size() > 3 || (!first && group.size() != 3))
            return false;
        digits += group;
        if (comma == std::string_view::npos)
            break;
        s.remove_prefix(comma + 1);
    }
    return whole(digits, out);
}

// Seconds as the peer prints them ("3.917").
bool decimal(std::string_view s)
{
    const std::size_t dot = s.find('.');
    long units = 0, fraction = 0;
    // Only the form is checked and the value dropped, since the rate is taken from the report
    // itself. Both sides of the dot need digits, so "3." and ".5" fail.
    return dot != std::string_view::npos && whole(s.substr(0, dot), units) && whole(s.substr(dot + 1), fraction);
}

std::string quoted(std::string_view line)
{
    constexpr std::size_t kMax = 80;
    return "\"" + std::string(line.substr(0, kMax)) + (line.size() > kMax ? "...\"" : "\"");
}

}  // namespace

std::optional<PeerRates> parse_peer(std::string_view out, long employees, std::string& why)
{
    PeerRates rates;
    bool seen[std::size(kOperations)] = {};
    bool heading = false;
    while (!out.empty()) {
        const std::size_t end = out.find('\n');
        const std::string_view line = trim(out.substr(0, end));
        // A last line without a newline has no `end`; the whole remainder is then taken as the
        // line and removed, which ends the loop.
        out.remove_prefix(end == std::string_view::npos ? out.size() : end + 1);
        if (line.empty())
            continue;
        const std::vector<std::string_view> w = words(line);
        if (!heading) {
            // indexed-file peer, E employees, P payslips
            long e = 0, p = 0;
            // Words are split at white space only, so the commas stay attached to "peer," and
            // "employees," and are compared with them.
            if (w.size() != 6 || w[0] != "indexed-file" || w[1] != "peer," || !whole(w[2], e) ||
                w[3] != "employees," || !whole(w[4], p) || w[5] != "payslips") {
                why = "the peer's report does not begin with its heading: " + quoted(line);
                return std::nullopt;
            }
            // Rates from a company of another size could not be compared, so both counts must fit:
            // 3000 employees call for 300000 payslips.
            if (e != employees || p != employees * kPeerDates) {
                why = "the peer ran " + std::string(w[2]) + " employees with " + std::string(w[4]) + " payslips, not " +
                      std::to_string(employees) + " with " + std::to_string(employees * kPeerDates);
                return std::nullopt;
            }
            heading = true;
            continue;
        }
        // Names contain spaces, so they are matched against the start of the line, not against its
        // words. White space must follow the name, so a line starting "loader" does not pass for
        // "load".
        std::size_t k = 0;
        while (k < std::size(kOperations) &&
               !(line.starts_with(kOperations[k].name) && line.size() > kOperations[k].name.size() &&
                 std::isspace(static_cast<unsigned char>(line[kOperations[k].name.size()]))))
            ++k;
        if (k == std::size(kOperations)) {
            why = "the peer printed a line it has no operation for: " + quoted(line);
            return std::nullopt;
        }
        const PeerOperation& op = kOperations[k];
        // NAME  N records  S s  R a second
        const std::vector<std::string_view> f = words(line.substr(op.name.size()));
        long n = 0, per_second = 0;
        // With the name cut off, "300000 records 3.917 s 76,601 a second" leaves seven words, of
        // which the first, third and fifth are figures.
        if (f.size() != 7 || !whole(f[0], n) || f[1] != "records" || !decimal(f[2]) || f[3] != "s" ||
            !grouped(f[4], per_second) || f[5] != "a" || f[6] != "second") {
            why = "the peer's figures are not \"N records S s R a second\": " + quoted(line);
            return std::nullopt;
        }
        if (seen[k]) {
            why = "the peer printed " + std::string(op.name) + " twice";
            return std::nullopt;
        }
        seen[k] = true;
        // This is 0 for the random read and the lock and rewrite, whose counts do not follow from
        // the number of employees; for them any count but 0 will do.
        const long expected = op.per_employee * employees;
        if (n == 0 || (expected > 0 && n != expected)) {
            why = "the peer's " + std::string(op.name) + " counted " + std::to_string(n) + " records" +
                  (expected > 0 ? ", not " + std::to_string(expected) : "");
            return std::nullopt;
        }
        if (per_second <= 0) {
            why = "the peer's " + std::string(op.name) + " took no time it could measure";
            return std::nullopt;
        }
        rates.*op.rate = static_cast<double>(per_second);
    }
    if (!heading) {
        why = "the peer printed nothing";
        return std::nullopt;
    }
    // Order does not matter and repeats were refused above, so one flag for each row is enough to
    // show that the report is complete.
    for (std::size_t k = 0; k < std::size(kOperations); ++k)
        if (!seen[k]) {
            why = "the peer printed no figure for " + std::string(kOperations[k].name);
            return std::nullopt;
        }
    return rates;
}

std::optional<PeerRates> run_peer(const std::string& script, long employees, std::string& why)
{
    if (access(script.c_str(), X_OK) != 0) {
        why = "cannot run " + script + ": " + std::strerror(errno);
        return std::nullopt;
    }
    int out[2];
    // A file for stderr leaves the parent only one pipe to drain, so a child that writes a lot of
    // messages cannot block on a second pipe nobody is reading.
    std::FILE* err = std::tmpfile();
    // Close-on-exec keeps the original pipe ends out of the script. The copies dup2 makes on 0, 1
    // and 2 do not inherit the flag and stay open.
    if (err == nullptr || pipe2(out, O_CLOEXEC) != 0) {
        why = std::string("cannot start it: ") + std::strerror(errno);
        if (err != nullptr)
            std::fclose(err);
        return std::nullopt;
    }
    // fork copies unwritten stdio buffers, so they are emptied first.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int none = open("/dev/null", O_RDONLY);
        if (none < 0 || dup2(none, 0) < 0 || dup2(out[1], 1) < 0 || dup2(fileno(err), 2) < 0)
            _exit(127);
        // This benchmark ignores Ctrl-C for its own sake; the peer is stopped by it.
        std::signal(SIGINT, SIG_DFL);
        // A signal that is ignored stays ignored across exec, so the defaults must be back in
        // place before execl.
        std::signal(SIGQUIT, SIG_DFL);
        const std::string n = std::to_string(employees);
        execl(script.c_str(), script.c_str(), n.c_str(), static_cast<char*>(nullptr));
        // execl returns only on failure. Descriptor 2 is the temporary file by now, so the parent
        // finds this message as the last line on stderr. _exit leaves out the exit handlers
        // inherited from the parent.
        dprintf(2, "cannot run %s: %s\n", script.c_str(), std::strerror(errno));
        _exit(127);
    }
    // The parent must give up its write end, or the read loop below would never see the end of the
    // child's output.
    close(out[1]);
    if (pid < 0) {
        why = std::string("cannot start it: ") + std::strerror(errno);
        close(out[0]);
        std::fclose(err);
        return std::nullopt;
    }
    std::string text;
    char buf[4096];
    for (;;) {
        // The pipe is drained before waitpid, as a child with more output than the pipe holds
        // would otherwise wait for the parent while the parent waits for it. A read interrupted by
        // a signal is tried again.
        const ssize_t k = read(out[0], buf, sizeof buf);
        if (k > 0)
            text.append(buf, static_cast<std::size_t>(k));
        else if (k == 0 || errno != EINTR)
            break;
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // Its reason is the last line it wrote on stderr.
        std::string said, line;
        // The child wrote through a duplicate of this descriptor, which shares its file position,
        // so reading has to go back to the start. Blank lines are passed over; the last line with
        // text is kept.
        std::rewind(err);
        char l[512];
        while (std::fgets(l, sizeof l, err))
            if (!(line = std::string(trim(l))).empty())
                said = line;
        why = WIFSIGNALED(status) ? "it died of signal " + std::to_string(WTERMSIG(status))
                                  : "it ended with status " + std::to_string(WEXITSTATUS(status));
        if (!said.empty())
            why += ": " + said;
        std::fclose(err);
        return std::nullopt;
    }
    std::fclose(err);
    return parse_peer(text, employees, why);
}

}  // namespace zelta::bench
