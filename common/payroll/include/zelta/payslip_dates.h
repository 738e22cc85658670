#pragma once
// The payslip-date list: the distinct dates on which posted payslips exist, newest first, of
// one payslip type or of all types (an unposted payslip gives no date: the employee form's
// Excluir clears one with its employee). The date combos of the payslip print, the purge and the
// reports are filled from it.
//
// The dates are walked on RECIBOS' alternate key (date, code, type), or for one type on the
// storage's key (type, date, code): from the newest payslip, each date found moves the position
// straight below that date, so a list reads one payslip per date, not the whole file.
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
