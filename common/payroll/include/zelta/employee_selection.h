#pragma once
// The employee selection every listing, batch run and badge run makes over FUNCION: the panel's
// values (code range, admission range, department, bank, situation, group, admitted or
// dismissed), their input checks, the verdict on one employee, and the pass that reads the
// employees forwards in code order from the first code of the range.
//
// A form reads its panel into an EmployeeFilter, checks it (check_selection), then
//
//     EmployeeSelection pass(funcion, filter, options);
//     Funcion e;
//     if (pass.start())
//         while (pass.next(e)) { ... the employee ... }
//     pass.ending() / pass.status()  // why it ended: end of file, past the range, the
//                                    // operator gave up on a held record, a damaged file
//
// The verdict is the same whatever order a module tests the filters in; the code range's end is
// tested first, as it ends the pass. A reservation (a code whose name is still blank, or the copy
// a hire confirmation keeps under the permanent code: zelta/hire_confirmation.h) is not an
// employee and is never selected.
#include "zelta/hire_confirmation.h"  // read_payslip_employee: who a payslip's employee is
#include "zelta/keyed_file.h"
#include "zelta/records.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zelta {

struct EmployeeFilter {
    enum class Employment { All, Admitted, Dismissed };

    std::int64_t code_first = 0;  // 0: no code range (the last code is then not applied)
    std::int64_t code_last = 0;
    // The combos' ListIndex: 1 "Todos", k (2..21) the settings-table row k - 1.
    int departa_item = 1;
    int codibco_item = 1;
    int situaca_item = 1;
    std::int64_t group = 0;  // 0: every group
    Employment employment = Employment::All;
    std::int64_t admission_first = 0;  // DDMMYYYY; 0: no admission range
    std::int64_t admission_last = 0;
};

// The panel field a refused check puts the focus on.
enum class SelectionField { None, CodeFirst, AdmissionFirst };

struct SelectionCheck {
    SelectionField focus = SelectionField::None;
    std::string message;  // UTF-8, empty when accepted
    bool ok() const { return focus == SelectionField::None; }
};

// The date check of NVXLIB's operation 01 on (first, last), both DDMMYYYY: true when both are
// valid dates and the last is not earlier than the first. libzelta_payroll cannot call NVXLIB itself.
using DateRangeCheck = std::function<bool(std::int64_t first, std::int64_t last)>;

// The panel checks, in the system's order; the first refusal decides:
//   first code greater than the last           "Código inválido !!!"  focus on the first code
//   exactly one admission date given           "Data inválida !!!"    focus on the first date
//   both given and operation 01 refuses them   "Data inválida !!!"    focus on the first date
// `date_range` is called only when both dates are given.
SelectionCheck check_selection(const EmployeeFilter& filter, const DateRangeCheck& date_range);

// DDMMYYYY as YYYYMMDD, so that dates compare in time order.
std::int64_t yyyymmdd_of(std::int64_t ddmmyyyy);
// YYYYMMDD as DDMMYYYY.
std::int64_t ddmmyyyy_of(std::int64_t yyyymmdd);

enum class Verdict {
    Selected,
    Skipped,    // fails a filter, or a reservation
    PastRange,  // beyond the last code of the range: no later employee can pass
};

Verdict judge_employee(const Funcion& employee, const EmployeeFilter& filter);

class EmployeeSelection {
public:
    enum class Ending {
        Running,
        NothingFromStart,  // no employee at or after the first code
        EndOfFile,
        PastRange,
        GaveUp,   // a held record, and on_locked answered false
        Damaged,  // a positioning or read that failed otherwise; status() tells it
    };

    struct Options {
        // Called each time the next record is held by another station ("99"): true reads it
        // again, false gives the pass up. Unset: give up at once.
        std::function<bool()> on_locked;
        // Release this holder's record locks after each read (a pass that rewrites nothing).
        bool unlock_after_read = true;
        // Read with a lock (a pass that rewrites the employees it selects).
        Lock lock = Lock::No;
        // The pass's read of the next record, with `lock` (a batch run's, which keeps count of
        // the records its walk passed: zelta/ui/file_routines.h). Unset: the file's read next.
        std::function<FileStatus(std::string& record, Lock lock)> read_next;
    };

    // `funcion` is open for input or input-output.
    EmployeeSelection(KeyedFile& funcion, EmployeeFilter filter, Options options);

    // Positions on the first employee whose code is not less than the first code (the first of
    // the file when it is 0). False when there is none, or the file failed.
    bool start();
    // Reads on to the next selected employee: true with it in `employee`; false when the pass
    // has ended (ending() says how).
    bool next(Funcion& employee);

    Ending ending() const { return ending_; }
    // The status of the operation that ended the pass ("10" end of file, "99" given up, the
    // damaged file's status ...).
    FileStatus status() const { return status_; }
    // Employees read so far (selected or not).
    long records_read() const { return read_; }

private:
    KeyedFile& file_;
    EmployeeFilter filter_;
    Options options_;
    Ending ending_ = Ending::Running;
    FileStatus status_;
    long read_ = 0;
};

}  // namespace zelta
