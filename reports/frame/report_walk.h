#pragma once
// The walk every list report makes: the selected employees in code or name order, and for each
// one every payslip dated within the report's dates, by date and, within a date, by type.
// Reservations (a code whose name is still blank) are not employees and are passed over.
//
// The reads go through the form's hands, so that a held employee record asks the operator
// (READ-WITH-RETRY) and a held payslip waits with the waiting frame (WAIT-FOR-RECORD); either
// answering "99" means the operator gave up, and the report ends with what it has printed.
// A read that fails otherwise ends the walk as a damaged file: a damaged record is never
// listed.
#include "zelta/employee_selection.h"
#include "zelta/keyed_file.h"
#include "zelta/records.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zelta::reports {

enum class Order { Code, Name };

using Read = std::function<FileStatus()>;
// Runs a read, repeating it while the record is held as the form decides; answers the last
// status ("99": given up).
using ReadHand = std::function<FileStatus(const Read&)>;

struct ReportReads {
    ReadHand employee;  // unset: one read, a held record gives up at once
    ReadHand payslip;
};

struct WalkSpec {
    Order order = Order::Name;
    EmployeeFilter filter;          // the group, and for the bank totals the bank's row
    std::int64_t first_date = 0;    // YYYYMMDD, both included
    std::int64_t last_date = 0;
};

struct WalkEnd {
    enum class Kind { Done, GaveUp, Damaged, Stopped };
    Kind kind = Kind::Done;
    std::string file;  // "FUNCION" or "RECIBOS" when Damaged
    FileStatus status;
};

// `visit` is called for each payslip; false stops the walk (Stopped), as a print failure does.
WalkEnd walk_payslips(KeyedFile& funcion, KeyedFile& recibos, const WalkSpec& spec, const ReportReads& reads,
                      const std::function<bool(const Funcion&, const Recibos&)>& visit);

// The bank row of the bank totals as the employee filter's bank item (item 1 is "every bank").
inline int bank_item_of_row(int row) { return row + 1; }

}  // namespace zelta::reports
