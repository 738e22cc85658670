#pragma once
// The payslip-date list: the distinct dates on which payslips exist, newest first, of one
// payslip type or of all types. The date combos of the payslip print, the purge and the reports
// are filled from it.
//
// The dates are walked on RECIBOS' alternate key (date, code, type): from the newest payslip,
// each date found moves the position straight below that date, so a list of all types reads
// one payslip per date, not the whole file. With one type, the payslips of a date are read
// backwards until one of that type is found (all of them for a date without that type).
#include "zelta/keyed_file.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace zelta {

struct PayslipDateOptions {
    int type = 0;  // 1..6: only payslips of that type; 0: every type
    // Called each time the next payslip is held by another station ("99"): true reads it
    // again (the caller shows its waiting frame and pauses), false gives the list up.
    std::function<bool()> on_locked;
};

// `recibos` is open for input or input-output. `dates` receives the dates as YYYYMMDD, newest
// first. Answers "00" when the walk ended normally (an empty file included), "99" when given up
// on a held payslip, or the status of the failed positioning or read (a damaged file); `dates`
// then holds the dates found before the failure.
FileStatus payslip_dates(KeyedFile& recibos, std::vector<std::int64_t>& dates, const PayslipDateOptions& options = {});

}  // namespace zelta
