#pragma once
// The indexed-file peer: the storage benchmark's work on a classic indexed-file runtime, a
// yardstick kept beside the repository (../shared/peers/indexed-files/run [EMPLOYEES]). It
// loads EMPLOYEES x 100 payslips and prints one line per operation, e.g.
//     indexed-file peer, 3000 employees, 300000 payslips
//     load                      300000 records     3.917 s       76,601 a second
//     one date in order           3000 records     0.020 s      151,187 a second
// and likewise "random read", "lock+rewrite+unlock" and "delete one date".
#include <optional>
#include <string>
#include <string_view>

namespace zelta::bench {

// The peer's rates, records (or operations) a second.
struct PeerRates {
    double load = 0;
    double reads = 0;
    double scan = 0;
    double lock_rewrites = 0;
    double deletes = 0;
};

// The payslip dates of each employee in the peer's company.
constexpr long kPeerDates = 100;

// The rates in `out`, the peer's report for `employees`; nothing, with the reason in `why`, when
// it is not that report whole (a line it does not print, an operation missing or twice, a
// figure that is not a count, another size).
std::optional<PeerRates> parse_peer(std::string_view out, long employees, std::string& why);

// Runs `script employees` and reads its report. Nothing, with the reason in `why` (the last
// line it wrote on stderr when it failed), when the script cannot run, fails or prints
// something else. The script gets no standard input; Ctrl-C reaches it.
std::optional<PeerRates> run_peer(const std::string& script, long employees, std::string& why);

}  // namespace zelta::bench
