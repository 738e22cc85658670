#pragma once
// What every module benchmark shares: its arguments, the data files written on its private data
// root (zelta::testing::DataRoot), and the timing of its runs. The company is company.h.
#include "company.h"

#include "zelta/keyed_file.h"
#include "zelta/records.h"

#include <functional>
#include <string>
#include <vector>

namespace zelta::bench {

// The offscreen platform, unless the caller named another (before the QApplication is made).
void offscreen_by_default();

// Argument `index` of the command line as a number not below `least`; `fallback` when it is
// not given.
long argument(int argc, char** argv, int index, long fallback, long least = 1);

// The data file `file_name` written with `count` records, record i made by `make(i)`, in one
// transaction: a new file (Output) or added to the one there (InputOutput). A failure is told
// and ends the program with status 3, as no figure after it would mean anything.
void load_records(const std::string& file_name, const FileLayout& layout, long count,
                  const std::function<std::string(long)>& make, OpenMode mode = OpenMode::Output);

// The company's employees (codes from 1) into a new FUNCION and its payslips into a new RECIBOS;
// `adjust`, when given, changes each employee before it is written.
void load_company(const Company& company, const std::function<void(Funcion&)>& adjust = {});

// How long `action` takes, in milliseconds.
double ms_of(const std::function<void()>& action);

// The best and the median of a series of times.
struct Figures {
    double best = 0;
    double median = 0;
};
Figures figures(std::vector<double> times);

}  // namespace zelta::bench
