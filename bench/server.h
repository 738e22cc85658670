#pragma once
// The storage benchmark against a PostgreSQL server: plain libpq on the layer's table layout,
// and stations (separate processes, each with its own opens) working on one server at once.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench.h"

namespace zelta::bench {

// The REC-ALT-KEY range of date d's payslips: [first, second).
std::pair<std::string, std::string> date_range(const Company& c, int d);

// The same work as run_ours, by hand with libpq, on tables of the layer's layout in `schema`
// (made here, emptied by the caller).
SideResult run_server_plain(const Company& c, const Plan& p, const std::string& conninfo, const std::string& schema);

// What a station does: `cycles` times, write a new payslip on `write_date` (the employees
// station, station + stations, ...), read `reads` random payslips (none of `gone_dates`), and read
// with lock, rewrite and unlock a payslip of `pool_date`, adding one to its rewrite count (a
// "99" sends it to another payslip). Every write and rewrite is durable on its own.
struct StationPlan {
    int stations = 1;
    long cycles = 0;
    int reads = 4;
    int write_date = 0;
    int pool_date = 0;
    std::vector<int> gone_dates;
};

struct StationResult {
    double seconds = 0;
    long cycles = 0;
    long writes = 0;
    long rewrites = 0;
    long refused = 0;  // reads with lock answered "99"
    double cpu_s = 0;  // the station's own processor time (user and system) while timed
    bool ok = false;
    char error[512] = {};
};

// A station's payslip file: ours through the layer, or plain libpq. Failures throw.
class StationFile {
public:
    virtual ~StationFile() = default;
    virtual void write(const std::string& record) = 0;
    virtual void read(const std::string& key, std::string& record) = 0;
    // False when another holder has the payslip locked (nothing is then held).
    virtual bool read_locked(const std::string& key, std::string& record) = 0;
    // Rewrites the payslip durably, then gives its lock back.
    virtual void rewrite_unlock(const std::string& record) = 0;
};

// Our payslip file on the server (schema from the environment), open input-output.
std::unique_ptr<StationFile> ours_station_file(int station);
// Plain libpq on the payslip table in `schema`.
std::unique_ptr<StationFile> plain_station_file(const std::string& conninfo, const std::string& schema);

// Station `station` of the plan on the file `open` makes; `go` waits until every station is
// ready.
StationResult run_station(const Company& c, const StationPlan& p, int station,
                          const std::function<std::unique_ptr<StationFile>()>& open, const std::function<void()>& go);

// The rewrite count a station keeps in a payslip (its reserved area); zero before any.
long rewrite_count(const std::string& record);
void set_rewrite_count(std::string& record, long n);

}  // namespace zelta::bench
