#pragma once
// The payslips a reader takes. An unposted payslip (Recibos::unposted: a reservation whose lines
// gave totals the record cannot hold, left so by a posting that never ended) is no payslip to any
// list, report, print run, date list or carry.
//
// The walks that read through `read_posted`, so that none takes it for a posted payslip: the
// payslip entry's browse and its carries, the payslip lookup, the date lists (payslip_dates),
// the list reports, the management analysis, the payslip print run, and the employee form's
// check for an employee's payslips before Excluir.
// The ones that take every record, unposted too, on purpose: a posting of its key (posts anew
// over it, the automatic run as well); the employee form's Excluir, which deletes the employee's
// unposted payslips with it (one held by another station is a posting under way: it keeps the
// employee); the purge run, which deletes every payslip of its date and employee; the hire
// confirmation, which moves every payslip of the code; and zelta-move-files, which copies the
// files whole.
#include "zelta/keyed_file.h"

#include <functional>
#include <string>

namespace zelta {

// Runs `read` (the walk's next read into `bytes`: a read next or previous, or a wait around one)
// again while it gives an unposted payslip. Answers the status of the last read: "00" with a
// posted payslip in `bytes`, or whatever else it answered ("10" at the end, "99", a failure).
FileStatus read_posted(const std::string& bytes, const std::function<FileStatus()>& read);

}  // namespace zelta
