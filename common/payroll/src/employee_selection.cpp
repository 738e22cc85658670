/*
 * Checks an employee filter and walks the employee file in code order, handing out the records
 * that match it. start() positions the file at the first code, and next() then reads on, judging
 * each record until one is selected or the walk ends. The reason for the end is kept in ending_
 * and the last file status in status_; once ending_ leaves Running, next() answers false without
 * reading.
 */
#include "zelta/employee_selection.h"

namespace zelta {

SelectionCheck check_selection(const EmployeeFilter& f, const DateRangeCheck& date_range)
{
    if (f.code_first > f.code_last)
        return {SelectionField::CodeFirst, "Código inválido !!!"};
    // The admission dates go together: both zero means no date filter, and one alone is refused.
    if ((f.admission_first == 0) != (f.admission_last == 0))
        return {SelectionField::AdmissionFirst, "Data inválida !!!"};
    // Without a date_range callback a given range cannot be checked, so it is refused.
    if (f.admission_first != 0 && !(date_range && date_range(f.admission_first, f.admission_last)))
        return {SelectionField::AdmissionFirst, "Data inválida !!!"};
    return {};
}

std::int64_t yyyymmdd_of(std::int64_t d)
{
    d %= 100000000;
    // Day, month and year swap places: 25122023 gives 2023 * 10000 + 12 * 100 + 25 = 20231225.
    return d % 10000 * 10000 + d / 10000 % 100 * 100 + d / 1000000;
}

std::int64_t ddmmyyyy_of(std::int64_t d)
{
    d %= 100000000;
    return d % 100 * 1000000 + d / 100 % 100 * 10000 + d / 10000;
}

namespace {

// A combo item other than "Todos" matches the employees whose row field holds its row.
bool row_matches(int item, std::int64_t row) { return item == 1 || row == item - 1; }

}  // namespace

Verdict judge_employee(const Funcion& e, const EmployeeFilter& f)
{
    // Tested before the other conditions because the walk is in code order: nothing after this
    // record can be in range, whatever it holds. A first code of 0 switches the upper limit off.
    if (f.code_first != 0 && e.codifun() > f.code_last)
        return Verdict::PastRange;
    if (e.is_reservation())
        return Verdict::Skipped;
    if (!row_matches(f.departa_item, e.departa()) || !row_matches(f.codibco_item, e.codibco()) ||
        !row_matches(f.situaca_item, e.situaca()))
        return Verdict::Skipped;
    if (f.group != 0 && e.nrgrupo() != f.group)
        return Verdict::Skipped;
    if (f.employment == EmployeeFilter::Employment::Admitted && e.datdemi() != 0)
        return Verdict::Skipped;
    if (f.employment == EmployeeFilter::Employment::Dismissed && e.datdemi() == 0)
        return Verdict::Skipped;
    if (f.admission_first != 0) {
        const std::int64_t admitted = yyyymmdd_of(e.datadmi());
        // Compared with the year leading, since as DDMMYYYY 31012020 would count as later than
        // 01022020. A record with no admission date gives 0 and falls below the range.
        if (admitted < yyyymmdd_of(f.admission_first) || admitted > yyyymmdd_of(f.admission_last))
            return Verdict::Skipped;
    }
    return Verdict::Selected;
}

EmployeeSelection::EmployeeSelection(KeyedFile& funcion, EmployeeFilter filter, Options options)
    : file_(funcion), filter_(filter), options_(std::move(options))
{
}

bool EmployeeSelection::start()
{
    Funcion key;
    if (!key.set_codifun(filter_.code_first % 1000000)) {
        ending_ = Ending::NothingFromStart;
        return false;
    }
    status_ = file_.start(key.bytes(), 0, Relation::GreaterOrEqual);
    if (status_ == "23") {
        ending_ = Ending::NothingFromStart;
        return false;
    }
    if (!status_.ok()) {
        ending_ = Ending::Damaged;
        return false;
    }
    ending_ = Ending::Running;
    return true;
}

bool EmployeeSelection::next(Funcion& employee)
{
    std::string rec;
    while (ending_ == Ending::Running) {
        status_ = options_.read_next ? options_.read_next(rec, options_.lock) : file_.read_next(rec, options_.lock);
        if (status_ == "99") {
            // Repeats the same read for as long as the callback agrees; with no callback the first
            // held record ends the walk.
            if (options_.on_locked && options_.on_locked())
                continue;
            ending_ = Ending::GaveUp;
            break;
        }
        if (status_ == "10") {
            ending_ = Ending::EndOfFile;
            break;
        }
        // Any other failure would only repeat on the next read: the file is damaged.
        if (!status_.ok() || rec.size() != Funcion::kLength) {
            // A read that succeeded but gave a record of the wrong length gets a failure status,
            // so status_ never says "00" beside Damaged.
            if (status_.ok())
                status_ = "30";
            ending_ = Ending::Damaged;
            break;
        }
        ++read_;
        if (options_.unlock_after_read)
            file_.unlock();
        // The caller's record is overwritten by skipped records too, so after a false answer it
        // may hold an employee that was not selected.
        employee = Funcion(std::move(rec));
        switch (judge_employee(employee, filter_)) {
        case Verdict::Selected:
            return true;
        case Verdict::PastRange:
            // This break leaves only the switch; the changed ending_ is what stops the loop.
            ending_ = Ending::PastRange;
            break;
        case Verdict::Skipped:
            break;
        }
        rec.clear();
    }
    return false;
}

}  // namespace zelta
