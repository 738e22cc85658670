// How zelta-bench reads the indexed-file peer's report, and runs its script: stand-in scripts
// print what the peer prints (or fail as it can), so no indexed-file runtime is needed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "peer.h"

namespace {

using zelta::bench::parse_peer;
using zelta::bench::PeerRates;
using zelta::bench::run_peer;

// The peer's report for 3000 employees, as its script prints it.
const std::string kHeading = "indexed-file peer, 3000 employees, 300000 payslips\n";
const std::string kLoad = "load                      300000 records     3.917 s       76,601 a second\n";
const std::string kRead = "random read               100000 records     0.922 s      108,452 a second\n";
const std::string kScan = "one date in order           3000 records     0.020 s      151,187 a second\n";
const std::string kRewrite = "lock+rewrite+unlock        20000 records     0.420 s       47,576 a second\n";
const std::string kDelete = "delete one date             3000 records     0.065 s       46,079 a second\n";
// Built from the lines above, which must be defined first; each ends in a newline, so a test can
// drop, repeat or reorder whole lines.
const std::string kReport = kHeading + kLoad + kRead + kScan + kRewrite + kDelete;

// The rates are expected without their thousands commas: "76,601" is read as 76601.
void expect_report_rates(const PeerRates& r)
{
    EXPECT_EQ(r.load, 76601);
    EXPECT_EQ(r.reads, 108452);
    EXPECT_EQ(r.scan, 151187);
    EXPECT_EQ(r.lock_rewrites, 47576);
    EXPECT_EQ(r.deletes, 46079);
}

// The second text shows that a figure is found by its operation's name and not by its place. Only
// the heading has to come first, and blank lines before it do not count.
TEST(PeerReport, ReadsEveryRate)
{
    // Its own order, and the same with blank lines, carriage returns and other spacing.
    for (const std::string& out :
         {kReport, "\n" + kHeading + kDelete + "\r\n" + kRewrite + kScan + "\n\n" + kRead + "  load 300000 records 3.917 s 76,601 a second\r\n"}) {
        // The assertion ends the test when parsing fails, before the empty result could be
        // dereferenced.
        std::string why;
        const auto rates = parse_peer(out, 3000, why);
        ASSERT_TRUE(rates) << why << "\n" << out;
        expect_report_rates(*rates);
    }
}

// One fault is enough to refuse the whole report, even when its other lines are good. Each case
// differs from a valid report in one respect, and the reason must name that fault.
TEST(PeerReport, RefusesWhatIsNotItsReportWhole)
{
    // The line must be part of the report, because erasing at a position that was not found
    // throws.
    auto without = [](const std::string& line) {
        std::string out = kReport;
        out.erase(out.find(line), line.size());
        return out;
    };
    // The heading must agree with the employees asked for at 100 payslips each: 3000 need 300000,
    // so 250000 is refused. Rates need commas in groups of three, which rules out "76601" and
    // "7,66,01", while seconds take a decimal point. A one-date operation must count exactly one
    // record an employee, so 2999 fails for 3000. Zero records or zero seconds give no usable
    // rate.
    const struct {
        std::string out;
        long employees;
        const char* why;
    } cases[] = {
        {"", 3000, "the peer printed nothing"},
        {"\n  \n", 3000, "the peer printed nothing"},
        {kHeading, 3000, "the peer printed no figure for load"},
        {without(kRewrite), 3000, "the peer printed no figure for lock+rewrite+unlock"},
        {kReport + kScan, 3000, "the peer printed one date in order twice"},
        {kLoad + kRead, 3000, "the peer's report does not begin with its heading: \"load "},
        {"Traceback (most recent call last):\n" + kReport, 3000, "does not begin with its heading"},
        {kReport, 1000, "the peer ran 3000 employees with 300000 payslips, not 1000 with 100000"},
        {"indexed-file peer, 3000 employees, 250000 payslips\n", 3000, "the peer ran 3000 employees with 250000"},
        {kReport + "read 23\n", 3000, "the peer printed a line it has no operation for: \"read 23\""},
        {kHeading + "loader 300000 records 3.917 s 76,601 a second\n", 3000, "no operation for"},
        {kHeading + "load 300000 records 3.917 s 76601 a second\n", 3000, "are not \"N records S s R a second\""},
        {kHeading + "load 300000 records 3.917 s 7,66,01 a second\n", 3000, "are not"},
        {kHeading + "load 300000 records 3.917 s ,601 a second\n", 3000, "are not"},
        {kHeading + "load -300000 records 3.917 s 76,601 a second\n", 3000, "are not"},
        {kHeading + "load 300000 records 3,917 s 76,601 a second\n", 3000, "are not"},
        {kHeading + "load 300000 records 3.917 s 76,601 a second extra\n", 3000, "are not"},
        {kHeading + "load 300000 records\n", 3000, "are not"},
        {kHeading + "one date in order 2999 records 0.020 s 151,187 a second\n", 3000,
         "the peer's one date in order counted 2999 records, not 3000"},
        {kHeading + "random read 0 records 0.000 s 0 a second\n", 3000, "the peer's random read counted 0 records"},
        {kHeading + "delete one date 3000 records 0.000 s 0 a second\n", 3000,
         "the peer's delete one date took no time it could measure"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(parse_peer(c.out, c.employees, why)) << c.out;
        // Only a fragment is looked for, so a case can leave out the parts of the message it does
        // not test.
        EXPECT_NE(why.find(c.why), std::string::npos) << "why: " << why << "\nexpected: " << c.why << "\n" << c.out;
    }
}

// Each test gets a fresh temporary directory, removed with everything in it afterwards.
class PeerScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the six X's, so it needs a modifiable string, and
        // the finished path is taken from that same string.
        std::string t = (std::filesystem::temp_directory_path() / "peer-tests-XXXXXX").string();
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        dir_ = t;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // An executable shell script with `body`.
    std::string script(const std::string& body)
    {
        // Every call reuses this path, so a new script replaces the one before and only the latest
        // can be run.
        const std::string path = (dir_ / "run").string();
        // The stream is a temporary, closed at the end of the statement: the text is fully
        // written, and the file no longer open for writing, before it is executed.
        std::ofstream(path) << "#!/bin/sh\n" << body;
        chmod(path.c_str(), 0755);
        return path;
    }
    std::filesystem::path dir_;
};

// The script checks its own surroundings: status 9 means wrong arguments, status 8 that standard
// input held a line. The text sent to standard error must not reach the parser, which would refuse
// it as a line before the heading. The quoted EOF keeps the shell from expanding anything in the
// report.
TEST_F(PeerScript, RunsWithTheEmployeesAndReadsItsReport)
{
    // The employees come as its one argument, and its standard input is empty: it reads no answer.
    const std::string run = script("[ \"$#\" = 1 ] && [ \"$1\" = 3000 ] || exit 9\n"
                                   "if read line; then exit 8; fi\n"
                                   "echo 'compiling' >&2\n"
                                   "cat <<'EOF'\n" + kReport + "EOF\n");
    std::string why;
    const auto rates = run_peer(run, 3000, why);
    ASSERT_TRUE(rates) << why;
    expect_report_rates(*rates);
}

// When the script ends with a failing status, the reason quotes the last line of standard error
// that is not blank, so a traceback is cut down to its final message and partial standard output
// is ignored. A script that ends normally with the wrong output gets the parser's reason instead.
TEST_F(PeerScript, SaysWhyItDidNotRun)
{
    const struct {
        std::string body;  // empty: no script
        std::string why;
    } cases[] = {
        {"", "cannot run " + (dir_ / "missing").string() + ": No such file or directory"},
        {"echo 'cobc is not installed (Debian package gnucobol)' >&2\nexit 1\n",
         "it ended with status 1: cobc is not installed (Debian package gnucobol)"},
        {"echo partial report\necho 'Traceback (most recent call last):' >&2\necho 'CalledProcessError: status 2' >&2\n"
         "echo >&2\nexit 1\n",
         "it ended with status 1: CalledProcessError: status 2"},
        {"kill -TERM $$\n", "it died of signal 15"},
        {"echo 'Segmentation fault'\n", "the peer's report does not begin with its heading: \"Segmentation fault\""},
    };
    for (const auto& c : cases) {
        // An empty body selects a path that is never created, which exercises the failure to
        // start; a real script that does nothing cannot be expressed in this table.
        const std::string run = c.body.empty() ? (dir_ / "missing").string() : script(c.body);
        std::string why;
        EXPECT_FALSE(run_peer(run, 3000, why)) << c.body;
        // The whole message is compared here, unlike the fragments in the parser's cases, so a
        // change in its wording fails the test.
        EXPECT_EQ(why, c.why) << c.body;
    }
}

}  // namespace
