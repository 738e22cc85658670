// zelta-server-bench [employees payslips]: the storage benchmark against the PostgreSQL server
// named by ZELTA_DATABASE. Our keyed-file layer with its files on the server and plain libpq on
// the same table layout do the same work, each in its own child process and its own schema
// (made for the run and dropped after); then stations, separate processes each with its own
// opens, work on our files at once, and what they wrote is checked. Exit status: 0 every limit
// met, 1 a limit missed, 2 bad arguments or no server named, 3 a run failed.
#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "harness.h"
#include "pg.h"
#include "server.h"

namespace {

using namespace zelta;
using namespace zelta::bench;

// The least ours/plain speed ratio, handed to print_table for the rows that carry a ratio. A row
// whose ratio is nullopt has none to compare.
constexpr double kMinRatio = 0.5;
// Absolute limits for our side, applied through side_rows, so they count only when both sides
// finished their run.
constexpr Targets kLimits{
    .load_seconds_per_million = 60,
    .reads_per_second = 15000,
    .scan_seconds_per_10k = 0.2,
    .lock_rewrites_per_second = 5000,
};
// Besides setting how many processes run at once, this divides the employees among them and is the
// number of results slowest_rate expects. The table's row title says "four" in words, so a change
// here must be made there too.
constexpr int kStations = 4;
// With 400 cycles a second for the station alone, the slowest of the four must still reach 200.
constexpr double kStationShare = 0.5;  // of a station's rate alone, kept by each of four at once

// What the stations left on the server, against what they say they did.
struct Audit {
    // Starts true, so a side whose stations never ran prints no "Lost by" line.
    bool ok = true;
    // The first failure found; later ones leave it unchanged.
    std::string detail;
};

// Owns the names of the run's schemas, not their creation: claim records a name, the benchmark
// work makes the schema, and drop or drop_all removes it. Only recorded names are dropped by
// drop_all.
class Schemas {
public:
    Schemas(const std::string& conninfo, std::string base) : conninfo_(conninfo), base_(std::move(base)) {}
    ~Schemas() { drop_all(); }
    std::string name(const char* side) const { return base_ + "_" + side; }
    // A schema the run may make: none of that name exists.
    void claim(const char* side)
    {
        Pg pg(conninfo_, "zelta-bench");
        // The check comes before the name is recorded, so a schema that was already on the server
        // makes the run stop and is not dropped by the cleanup.
        if (pg.query("SELECT count(*)::int8 FROM pg_namespace WHERE nspname = $1::text", {Arg(name(side))}).int8(0, 0) != 0)
            throw BenchError("the server already has a schema " + name(side));
        made_.push_back(name(side));
    }
    // IF EXISTS matters because a claimed schema may not have been made yet when the run fails.
    // The name leaves the list only after the DROP succeeds; if exec throws, drop_all can still
    // try it again.
    void drop(const std::string& schema)
    {
        Pg pg(conninfo_, "zelta-bench");
        pg.exec("DROP SCHEMA IF EXISTS " + pg.quote(schema) + " CASCADE");
        std::erase(made_, schema);
    }
    // Each pass removes one name, newest first: drop does it on success, the handler on failure.
    // Standard exceptions are reported and not passed on, which lets the destructor call this.
    void drop_all()
    {
        while (!made_.empty()) {
            // A copy, not a reference: drop erases this element from the vector while still using
            // the name.
            const std::string s = made_.back();
            try {
                drop(s);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "zelta-server-bench: %s\n", e.what());
                // Without this a server that no longer answers would keep the loop on the same
                // name forever.
                std::erase(made_, s);
            }
        }
    }

private:
    std::string conninfo_, base_;
    std::vector<std::string> made_;
};

// The date's payslips as they stand on the server, by REC-KEY.
std::map<std::string, std::string> date_records(Pg& pg, const std::string& table, const Company& c, int d)
{
    const auto [from, to] = date_range(c, d);
    // The table name goes into the SQL as it stands, so the caller must pass it already quoted.
    // The bounds match date_range's half-open range: from is included, to is not.
    const Result rows = pg.query("SELECT k0, data FROM " + table + " WHERE k1 >= $1 AND k1 < $2", {Arg(from), Arg(to)});
    std::map<std::string, std::string> out;
    for (int i = 0; i < rows.rows(); ++i)
        out.emplace(rows.value(i, 0), rows.value(i, 1));
    return out;
}

// Every payslip a station wrote is there as written, and no other; every rewrite of the pool
// is counted in its payslip, and nothing else in the pool changed.
Audit audit(Pg& pg, const std::string& table, const Company& c, const std::map<std::string, std::string>& pool_before,
            int pool_date, long rewrites, const std::vector<std::pair<int, std::vector<long>>>& written)
{
    Audit a;
    // Checking goes on after a failure, but only the first reason is kept for the report.
    auto fail = [&](std::string why) {
        if (a.ok)
            a.detail = std::move(why);
        a.ok = false;
    };
    // The employee list may be empty, when a station failed before its first write; the date must
    // then hold no payslips.
    for (const auto& [date, employees] : written) {
        const auto found = date_records(pg, table, c, date);
        // The lookups below find missing or altered payslips but not extra ones; the equal count
        // rules those out, as the stations write distinct employees.
        if (found.size() != employees.size())
            fail("date " + std::to_string(Company::date(date)) + " holds " + std::to_string(found.size()) +
                 " payslips, the stations wrote " + std::to_string(employees.size()));
        for (long e : employees) {
            // Payslips are numbered date by date: with 10,000 employees, employee 3 of date 100 is
            // payslip 1,000,003. Building it again gives the exact bytes the station should have
            // stored.
            const Recibos want = c.payslip(static_cast<long>(date) * c.employees() + e);
            const auto it = found.find(want.key());
            if (it == found.end() || it->second != want.bytes())
                fail("a payslip written by a station is " + std::string(it == found.end() ? "missing" : "changed"));
        }
    }
    const auto pool_after = date_records(pg, table, c, pool_date);
    if (pool_after.size() != pool_before.size())
        fail("the rewritten date holds " + std::to_string(pool_after.size()) + " payslips, not " +
             std::to_string(pool_before.size()));
    long counted = 0;
    for (const auto& [key, before] : pool_before) {
        const auto it = pool_after.find(key);
        if (it == pool_after.end()) {
            fail("a rewritten payslip is missing");
            continue;
        }
        // Copies, because the counts are cleared below before the comparison.
        std::string after = it->second, was = before;
        // The difference, not the count itself, is what the stations added, whatever the payslip
        // held before: from 2 to 5 is three rewrites.
        const long n = rewrite_count(after) - rewrite_count(was);
        if (n < 0)
            fail("a payslip's rewrite count went down");
        counted += n;
        // With both counts set to zero, any byte that still differs was changed by something other
        // than counting.
        set_rewrite_count(after, 0);
        set_rewrite_count(was, 0);
        if (after != was)
            fail("a rewritten payslip changed outside its count");
    }
    // This finds lost updates. If two stations both read a count of 4 and both store 5, they
    // report two rewrites while the payslip gained one, and the totals differ.
    if (counted != rewrites)
        fail(std::to_string(rewrites) + " rewrites answered \"00\", " + std::to_string(counted) + " are in the payslips");
    return a;
}

// One side's stations: one alone, then four at once, and what they left checked.
struct Stations {
    // Tells a side whose stations were never started from one whose station failed; both have
    // alone.ok false.
    bool run = false;
    StationResult alone;
    std::vector<StationResult> together;
    Audit audited;

    double alone_rate() const { return alone.ok ? static_cast<double>(alone.cycles) / alone.seconds : 0; }
    // The slowest of the four; zero when one failed.
    double slowest_rate() const
    {
        // The vector stays empty when the station alone failed, since the four are then not
        // started.
        if (together.size() != static_cast<std::size_t>(kStations))
            return 0;
        // Negative means no rate seen yet. Zero could not serve, because it is the real rate of a
        // failed station and must win: rates of 300, 280, 290 and a failure give 0.
        double slowest = -1;
        for (const auto& t : together) {
            const double r = t.ok && t.seconds > 0 ? static_cast<double>(t.cycles) / t.seconds : 0;
            slowest = slowest < 0 ? r : std::min(slowest, r);
        }
        return std::max(slowest, 0.0);
    }
    // Reports a failed station; true when none failed.
    bool report(const char* side) const
    {
        bool ok = true;
        // A side that was not run has no error text to show, so it is passed over here.
        if (run && !alone.ok) {
            std::fprintf(stderr, "zelta-server-bench: %s, station alone: %s\n", side, alone.error);
            ok = false;
        }
        for (std::size_t i = 0; i < together.size(); ++i) {
            if (!together[i].ok) {
                std::fprintf(stderr, "zelta-server-bench: %s, station %zu of %d: %s\n", side, i + 1, kStations,
                             together[i].error);
                ok = false;
            }
        }
        return ok;
    }
};

// The stations on `table` (a date's payslips rewritten, two new dates written), each station
// a child process with the file `open` makes.
Stations run_stations(const char* side, const Company& company, const Plan& plan, const std::string& conninfo,
                      const std::string& table, int pool_date,
                      const std::function<std::unique_ptr<StationFile>()>& open)
{
    Stations st;
    st.run = true;
    Pg pg(conninfo, "zelta-bench");
    // Taken before the first station starts, so the audit can count the rewrites of both rounds
    // against this one picture.
    const auto pool_before = date_records(pg, table, company, pool_date);
    StationPlan sp;
    // Four stations share the employees of one new date, so each gets at most a quarter: 1,000
    // employees give 250 cycles, 10,000 are held to 500.
    sp.cycles = std::clamp(company.employees() / kStations, 1L, 500L);
    sp.pool_date = pool_date;
    sp.gone_dates = plan.delete_dates;
    // Existing dates run from 0 to dates() - 1, so this is the first index with no payslips
    // loaded.
    sp.write_date = company.dates();
    // The plan is captured by reference: the changes made to it below reach the second round
    // through this same lambda.
    auto station = [&](int i, const std::function<void()>& go) { return run_station(company, sp, i, open, go); };
    std::fprintf(stderr, "zelta-server-bench: %s, one station alone...\n", side);
    st.alone = run_children<StationResult>("station", 1, station)[0];
    std::vector<std::pair<int, std::vector<long>>> written;
    // Rebuilds which employees were written from each station's own count, in the station's
    // stepping order: of four stations, station 1 with three writes covered 1, 5 and 9. Using
    // writes instead of cycles keeps the list right for a station that stopped partway.
    auto wrote = [&](int date, int stations, const std::vector<StationResult>& rs) {
        std::vector<long> es;
        for (int s = 0; s < stations; ++s)
            for (long i = 0; i < rs[static_cast<std::size_t>(s)].writes; ++i)
                es.push_back(s + i * stations);
        written.emplace_back(date, std::move(es));
    };
    // Audited even if the station failed, for the writes it had reported by then.
    wrote(sp.write_date, 1, {st.alone});
    if (st.alone.ok) {
        std::fprintf(stderr, "zelta-server-bench: %s, %d stations at once...\n", side, kStations);
        sp.stations = kStations;
        // A second new date, because the four stations start again from employee 0 and would
        // otherwise write payslips the single station has already stored.
        sp.write_date = company.dates() + 1;
        st.together = run_children<StationResult>("station", kStations, station);
        wrote(sp.write_date, kStations, st.together);
    }
    // Both rounds rewrite the same pool date, so their counts are added before the audit.
    long rewrites = st.alone.rewrites;
    for (const auto& t : st.together)
        rewrites += t.rewrites;
    st.audited = audit(pg, table, company, pool_before, pool_date, rewrites, written);
    return st;
}

}  // namespace

// Measures first and judges later: inside the try our side runs, then its stations, then its
// schema is dropped, and plain follows in the same order. Errors are kept as text, so the schemas
// are dropped before anything is reported or an exit status chosen.
int main(int argc, char** argv)
{
    long employees = 0, payslips = 0;
    // A negative result means go on; any other is the exit status to return.
    if (const int rc = parse_sizes("zelta-server-bench", argc, argv, employees, payslips); rc >= 0)
        return rc;
    const char* server = std::getenv("ZELTA_DATABASE");
    if (!server || !*server) {
        std::fprintf(stderr, "zelta-server-bench: no server named (ZELTA_DATABASE); \"./zelta bench\" starts one\n");
        return 2;
    }
    const std::string conninfo = server;

    const Company company(employees, payslips);
    Plan plan;
    // Fewer operations than on the local files, where each is a round trip: still enough for
    // the clock to mean something.
    plan.reads = std::clamp(payslips / 20, 20000L, 50000L);
    // For 1,000,000 payslips this gives 20,000 rewrites; below 500,000 the lower bound of 10,000
    // applies.
    plan.lock_rewrites = std::clamp(payslips / 50, 10000L, 20000L);
    plan.durable_rewrites = std::clamp(payslips / 5000, 100L, 200L);
    // Has to come before the pool date is picked, which depends on the dates to be deleted.
    choose_dates(company, plan);

    // Ctrl-C stops the child that is running; this process stays to drop the schemas.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);

    const std::string load_before = load_average();
    // The process number keeps runs going at the same time on one machine apart. Declared outside
    // the try, so the claimed names survive an exception.
    Schemas schemas(conninfo, "zelta_bench_" + std::to_string(getpid()));
    SideResult ours, plain;
    Stations ours_stations, plain_stations;
    std::string failure, version;
    try {
        {
            Pg pg(conninfo, "zelta-bench");
            // The server gives its version as one number: 160004 becomes "16.4".
            const int v = pg.server_version();
            version = std::to_string(v / 10000) + "." + std::to_string(v % 10000);
        }
        // Both names are claimed before any work, so a clash on the second stops the run before
        // the first side is measured.
        schemas.claim("ours");
        schemas.claim("plain");
        const std::string ours_schema = schemas.name("ours"), plain_schema = schemas.name("plain");
        std::fprintf(stderr, "zelta-server-bench: %s employees, %s payslips in schemas %s and %s\n",
                     count(employees).c_str(), count(payslips).c_str(), ours_schema.c_str(), plain_schema.c_str());
        // The stations rewrite the payslips of a date nobody deleted, and write two new dates.
        int pool_date = -1;
        // Searches from the last date down. If every date is to be deleted it stays -1, and both
        // sides skip their stations.
        for (int d = company.dates() - 1; d >= 0 && pool_date < 0; --d)
            if (std::find(plan.delete_dates.begin(), plan.delete_dates.end(), d) == plan.delete_dates.end())
                pool_date = d;
        auto table = [&](const std::string& schema) {
            Pg pg(conninfo, "zelta-bench");
            return pg.quote(schema) + ".recibos";
        };

        std::fprintf(stderr, "zelta-server-bench: keyed-file layer...\n");
        // The children find their files in the run's own schema.
        setenv("ZELTA_DATABASE_SCHEMA", ours_schema.c_str(), 1);
        ours = run_child<SideResult>("ours", [&] {
            return run_ours(company, plan, std::filesystem::path("."), Home::Server);
        });
        // This process ignores Ctrl-C, so an interrupt only shows when asked for. Throwing leads
        // to the same cleanup as any other failure.
        auto stop_if_interrupted = [] {
            if (interrupted())
                throw BenchError("interrupted");
        };
        stop_if_interrupted();
        if (ours.ok && pool_date >= 0)
            ours_stations = run_stations("ours", company, plan, conninfo, table(ours_schema), pool_date, [] {
                return ours_station_file(0);
            });
        // Dropped before plain starts, and before the next interrupt check, so our tables are gone
        // while plain is measured.
        schemas.drop(ours_schema);
        stop_if_interrupted();

        std::fprintf(stderr, "zelta-server-bench: plain libpq...\n");
        plain = run_child<SideResult>("plain", [&] {
            return run_server_plain(company, plan, conninfo, plain_schema);
        });
        stop_if_interrupted();
        if (plain.ok && pool_date >= 0)
            plain_stations = run_stations("plain", company, plan, conninfo, table(plain_schema), pool_date, [&] {
                return plain_station_file(conninfo, plain_schema);
            });
        schemas.drop_all();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // Does nothing after a normal run; it is needed when an exception skipped the call inside the
    // try.
    schemas.drop_all();
    const std::string load_after = load_average();

    bool run_failed = !failure.empty();
    if (run_failed)
        std::fprintf(stderr, "zelta-server-bench: %s\n", failure.c_str());
    // A side that never started has an empty error text and is reported as "not run". A side that
    // finished must also have done the planned number of operations.
    for (const auto& [name, r] : {std::pair{"ours", &ours}, std::pair{"plain", &plain}}) {
        if (!r->ok) {
            std::fprintf(stderr, "zelta-server-bench: %s: %s\n", name, r->error[0] ? r->error : "not run");
            run_failed = true;
        } else if (!counts_agree("zelta-server-bench", name, *r, plan, employees)) {
            run_failed = true;
        }
    }
    if (!ours_stations.report("ours") || !plain_stations.report("plain"))
        run_failed = true;

    if (!ours.ok && !plain.ok)
        return 3;  // nothing measured to show
    std::printf("Server storage benchmark: %s employees, %s payslips (%d dates), PostgreSQL %s\n"
                "Load average (1, 5, 15 minutes): %s at the start, %s at the end\n\n",
                count(employees).c_str(), count(payslips).c_str(), company.dates(), version.c_str(),
                load_before.c_str(), load_after.c_str());
    std::vector<Row> rows;
    if (ours.ok && plain.ok)
        rows = side_rows(ours, plain, plan, employees, payslips, kLimits);
    if (ours_stations.run) {
        const Stations& o = ours_stations;
        const Stations& p = plain_stations;
        // Plain's figures and the ratios are shown only if its single station finished; otherwise
        // the cells hold a dash.
        const bool both = p.run && p.alone.ok;
        const double oa = o.alone_rate(), pa = p.alone_rate();
        rows.push_back({"one station alone (cycles: write, 4 reads, lock + rewrite + unlock)", rate(oa),
                        both ? rate(pa) : "-", both && oa > 0 ? std::optional(oa / pa) : std::nullopt, rate(oa), "-",
                        o.alone.ok});
        // The limit compares us with ourselves: 400 alone and 240 for the slowest of four is 0.60
        // of alone, which meets the 0.50 asked.
        const double os = o.slowest_rate(), ps = p.slowest_rate();
        rows.push_back({"four stations at once, the slowest station", rate(os), both ? rate(ps) : "-",
                        both && ps > 0 ? std::optional(os / ps) : std::nullopt,
                        ratio_text(oa > 0 ? os / oa : 0) + " of alone", fmt(">= %.2f", kStationShare) + " of alone",
                        oa > 0 && os >= kStationShare * oa});
        // Only our audit decides this row; plain's answer is shown beside it.
        rows.push_back({"stations' writes and rewrites all kept", o.audited.ok ? "yes" : "NO",
                        p.run ? (p.audited.ok ? "yes" : "NO") : "-", std::nullopt, o.audited.ok ? "yes" : "NO",
                        "all kept", o.audited.ok});
    }
    if (!ours.ok && plain.ok) {
        // Plain's figures still show what the server and the machine give.
        std::printf("plain libpq alone: load %s, reads %s, one date %s, lock + rewrite + unlock in a scope %s,\n"
                    "durable rewrite %s at the 99th percentile, delete of one date %s\n\n",
                    seconds(plain.load_payslips_s).c_str(),
                    rate(static_cast<double>(plan.reads) / plain.reads_s).c_str(),
                    seconds(plain.scan_s / static_cast<double>(plan.scan_dates.size())).c_str(),
                    rate(static_cast<double>(plan.lock_rewrites) / plain.lock_rewrites_s).c_str(),
                    seconds(plain.durable_p99_s).c_str(),
                    seconds(plain.delete_s / static_cast<double>(plan.delete_dates.size())).c_str());
    }
    // An empty table does not count as passing.
    bool all = !rows.empty() && print_table(rows, kMinRatio, Verdicts{"PASS", "MISS", "limit"});
    if (!ours_stations.audited.ok)
        std::printf("\nLost by our stations: %s\n", ours_stations.audited.detail.c_str());
    if (!plain_stations.audited.ok)
        std::printf("\nLost by plain's stations: %s\n", plain_stations.audited.detail.c_str());
    std::printf("\nours, plain: records (or operations) a second; ours/plain: our speed over plain libpq's, at least "
                "%.1f\non every operation; measured: ours, in the unit of the limit (time per load, date or "
                "operation).\n",
                kMinRatio);
    if (ours.ok && plain.ok)
        std::printf("Means of %zu dates read, %zu deleted; %ld durable rewrites (99th percentile: ours %s, plain %s;\n"
                    "slowest: ours %s, plain %s).\n",
                    plan.scan_dates.size(), plan.delete_dates.size(), plan.durable_rewrites,
                    seconds(ours.durable_p99_s).c_str(), seconds(plain.durable_p99_s).c_str(),
                    seconds(ours.durable_max_s).c_str(), seconds(plain.durable_max_s).c_str());
    if (ours_stations.run && ours_stations.alone.ok) {
        // Only the round of four is summed, as a station alone has no other station to hold a
        // payslip it wants.
        long refused = 0;
        for (const auto& t : ours_stations.together)
            refused += t.refused;
        std::printf("Stations: %ld cycles each; %ld of our reads with lock answered \"99\" (another station held the "
                    "payslip)\nand went on to another.\n",
                    ours_stations.alone.cycles, refused);
        // The stations' own processor time: what each side spends outside the server.
        auto per_cycle = [](const StationResult& r) { return r.cycles > 0 ? r.cpu_s / static_cast<double>(r.cycles) : 0; };
        std::printf("A station's own processor time a cycle, alone: ours %s, plain %s.\n",
                    seconds(per_cycle(ours_stations.alone)).c_str(), seconds(per_cycle(plain_stations.alone)).c_str());
    }
    if (employees != 10000 || payslips != 1000000)
        std::printf("Time limits of loads and dates are scaled from 1,000,000 payslips and 10,000 per date.\n");
    // A failed run outranks a missed limit, so 3 is returned even when the rows that could be
    // shown all passed.
    if (run_failed)
        return 3;
    return all ? 0 : 1;
}
