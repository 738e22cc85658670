/*
 * Drives the zelta_station program from the tests, one text line per request and one per answer. A
 * Holder keeps its process running between requests so that a lock or scope lasts, while the
 * *_elsewhere functions each start a process, take its single answer and wait for its end. Record
 * bytes travel as hex, so that any byte value fits in an argument or a line.
 */
#include "station.h"

#include <cstdio>
#include <cstdlib>

namespace zelta::testing {

namespace {
std::vector<std::string> station_args(std::vector<std::string> args)
{
    args.insert(args.begin(), ZELTA_STATION);
    return args;
}
}  // namespace

Station::Station(std::vector<std::string> args) : child_(station_args(std::move(args)))
{
    if (!child_.started()) {
        std::fprintf(stderr, "cannot start %s\n", ZELTA_STATION);
        std::abort();
    }
}

Holder::Holder(std::vector<std::string> args) : station_(std::move(args)) { held_ = station_.line() == "held 00"; }

Holder::Holder(const std::string& file_name, const std::string& key) : Holder(std::vector<std::string>{"hold", file_name, key}) {}

Holder::Holder(Scope, const std::string& file_name) : Holder(std::vector<std::string>{"scope", file_name}) {}

Holder::~Holder()
{
    // False after a successful release(), so the request is not sent twice.
    if (held_)
        release();
}

bool Holder::release()
{
    if (!station_.say("release") || station_.line() != "released 00")
        return false;
    // Reached only on "released 00"; after any other answer held_ stays true and the destructor
    // tries again.
    held_ = false;
    return true;
}

namespace {
std::string hex_of(const std::string& bytes);
}

std::string Holder::save(std::size_t offset, const std::string& bytes)
{
    if (!station_.say("save " + std::to_string(offset) + " " + hex_of(bytes)))
        return "no station";
    const std::string l = station_.line();
    // "saved 99" gives "99"; a line without the prefix, such as "" on a timeout, comes back whole.
    return l.rfind("saved ", 0) == 0 ? l.substr(6) : l;
}

namespace {

std::string hex_of(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    // Unsigned, or a byte such as 0xC9 could give a negative index; here it gives 12 and 9, "c9".
    for (unsigned char b : bytes) {
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 15]);
    }
    return hex;
}

// Runs the station once and answers the status of its one line ("<mode> <status>").
std::string run_once(std::vector<std::string> args)
{
    // Taken before args is moved from.
    const std::string prefix = args.front() + " ";
    Station s(std::move(args));
    const std::string l = s.line();
    s.wait();
    // "put 00" gives "00", but "open 35" stays whole, so a failed open is not mistaken for the
    // operation's status.
    return l.rfind(prefix, 0) == 0 ? l.substr(prefix.size()) : l;
}

}  // namespace

std::string change_elsewhere(const std::string& file_name, std::size_t offset, const std::string& bytes)
{
    return run_once({"put", file_name, std::to_string(offset), hex_of(bytes)});
}

std::string change_elsewhere(const std::string& file_name, std::size_t offset, const std::string& bytes,
                             const std::string& key)
{
    return run_once({"put", file_name, std::to_string(offset), hex_of(bytes), key});
}

std::string write_elsewhere(const std::string& file_name, const std::string& bytes)
{
    return run_once({"write", file_name, hex_of(bytes)});
}

std::string delete_elsewhere(const std::string& file_name, const std::string& key)
{
    return run_once({"delete", file_name, key});
}

}  // namespace zelta::testing
