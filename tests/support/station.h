#pragma once
// Another station, as the tests see it: the program zelta_station run as a separate process.
#include "child_process.h"

#include <string>
#include <vector>

namespace zelta::testing {

// The station program with `args` (see station_main.cpp), talked to one line at a time.
class Station {
public:
    explicit Station(std::vector<std::string> args);
    std::string line() { return child_.line(); }  // the next line it prints, "" after 10 s
    bool say(const std::string& line) { return child_.send(line); }
    int wait() { return child_.wait_exit(); }  // until it has ended

private:
    ChildProcess child_;
};

// Holds a record of `file_name` ("PARAMET.NVX", "FUNCION.NVX" ...) with its lock, from another
// process, until release() or the end of the object. `key`: the primary key's bytes.
class Holder {
public:
    explicit Holder(const std::string& file_name, const std::string& key = "1");
    // Another station's transaction scope on `file_name` instead, begun at once; release()
    // commits it.
    struct Scope {};
    Holder(Scope, const std::string& file_name);
    // Lets the record go before the station ends: a killed station's server session gives
    // its locks back only once it has noticed, some time later on a busy machine.
    ~Holder();
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    // The record is held ("held 00").
    bool held() const { return held_; }
    // Lets the record go; true once it has.
    bool release();
    // The holder's Salvar: `bytes` written at `offset` of the record held (which gives its lock
    // back), unless another station's scope runs on the file, which a form waits for: "99" then,
    // nothing changed. Answers the status.
    std::string save(std::size_t offset, const std::string& bytes);

private:
    explicit Holder(std::vector<std::string> args);
    Station station_;
    bool held_ = false;
};

// Another station's save of record "1" of `file_name`: `bytes` written at `offset`, the rest as
// stored. Answers the rewrite's status ("00", "99" ...).
std::string change_elsewhere(const std::string& file_name, std::size_t offset, const std::string& bytes);
// The same for the record whose primary key is `key`.
std::string change_elsewhere(const std::string& file_name, std::size_t offset, const std::string& bytes,
                             const std::string& key);
// Another station adds the record `bytes` (the whole record) / deletes the record whose primary
// key is `key`. Each answers the operation's status ("00", "22", "23", "99" ...).
std::string write_elsewhere(const std::string& file_name, const std::string& bytes);
std::string delete_elsewhere(const std::string& file_name, const std::string& key);

}  // namespace zelta::testing
