#pragma once
// The payslips a reader takes. An unposted payslip (Recibos::unposted: a reservation whose lines
// gave totals the record cannot hold, left so by a posting that never ended) is no payslip to any
// list, report, print run, date list or carry; only a posting of its key uses it, posting anew
// over it. Every walk over RECIBOS reads through `read_posted`, so none can take it for a posted
// payslip.
#include "zelta/keyed_file.h"

#include <functional>
#include <string>

namespace zelta {

// Runs `read` (the walk's next read into `bytes`: a read next or previous, or a wait around one)
// again while it gives an unposted payslip. Answers the status of the last read: "00" with a
// posted payslip in `bytes`, or whatever else it answered ("10" at the end, "99", a failure).
FileStatus read_posted(const std::string& bytes, const std::function<FileStatus()>& read);

}  // namespace zelta
