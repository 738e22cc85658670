#pragma once
// The hire confirmation's rule in one place: who a payslip's employee is while an employee moves
// from its provisional code P to its permanent code N, whether an employee may be posted now, and
// what the confirmation (batch/hireconfirm) finds when it starts. Every reader of employees and
// payslips and every posting asks here; the form only runs the steps.
//
// The steps and the marks (FUN-RESERVED, docs/records.md). The run holds P's record lock from
// its start (waited for before any scope) to its end, so a second confirmation of the employee
// waits for it and then finds either the marks of a stopped run or the move completed. It takes
// P and N in code order, as the walks of the employees do: with N below P, N's lock (when N is
// there) before P's, and N held from then, or from step 1, to its end.
//
//   state            FUNCION                          RECIBOS        readers see the employee as
//   ---------------  -------------------------------  -------------  ---------------------------
//   plain            P                                under P        P
//   MARKED           P "P"+N, N "E"+P (nameless)      under P        P (N passed over)
//   MOVED            P "P"+N, N "E"+P (nameless)      under N        P, its payslips under N
//   done             N                                under N        N
//
//   plain  --[1: one FUNCION scope: N written, P marked]-->  MARKED
//   MARKED --[2: locks of P's payslips waited for (only P's: the record past them is looked at,
//             never locked), then one RECIBOS scope: each written under N, then its old key
//             deleted]-->  MOVED
//   MOVED  --[3: the photo renamed; payslips still under P moved again (step 2), or the run
//             refuses to go on; one FUNCION scope: N rewritten from P as it stands, unmarked,
//             and P deleted]-->  done
//
// A stop at each step, and what completes it:
//   during 1 (Esc, a refusal, a failed commit, a kill)   plain: the scope landed nothing.
//   after 1, before any change sent to RECIBOS (Esc at
//     a held payslip or at another station's scope)      the run that wrote N itself deletes it
//                                                        and unmarks P (plain); a run that took
//                                                        up a stopped run's marks leaves them.
//   a kill after 1                                       MARKED, said by every posting and by
//                                                        the next confirmation, which goes on
//                                                        from step 2.
//   step 2 failed or doubtful (a refused write, a
//     commit that failed or whose answer was lost)        MARKED or MOVED: the marks stay, the
//                                                        run says unfinished_confirmation_message
//                                                        and the next confirmation completes.
//   a kill or a failure in 3                             MOVED: the next confirmation finds
//                                                        nothing under P to move and ends step 3.
//
// What holds for readers meanwhile: postings of P are refused (posting_refusal); listings pass
// over the copy N (is_confirmation_copy); a payslip's employee is read through
// read_payslip_employee and an employee's payslips under payslip_codes, so a stopped
// confirmation's payslips are P's, once. A walk that reads while a confirmation completes may
// meet the move half way: a payslip read under one code before the move and under the other
// after it, or an employee read as P and again as N; each single read is whole.
#include "zelta/keyed_file.h"
#include "zelta/records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelta {

// The words (UTF-8) for an employee whose hire confirmation into `permanent` has not been
// completed: a confirmation that stops half way says them, and every posting for the employee is
// refused with them until the next confirmation completes the move.
std::string unfinished_confirmation_message(std::int64_t permanent);

// The words (UTF-8) for a confirmation whose run has begun and finds the move into `permanent`
// completed meanwhile by another station. Before the run the check says "Código efetivo já
// existente !!!" for the same files (permanent_code_taken).
std::string already_confirmed_message(std::int64_t permanent);

// Why `employee` (a record read by its code) may not be posted now; empty when it may:
//   a reservation or a confirmation's copy      "Funcionário inexistente !!!"
//   a confirmation into N that stands half done  unfinished_confirmation_message(N)
// Dismissal and the situation's table are the posting's own rules, not asked here.
std::string posting_refusal(const Funcion& employee);

// The copy a confirmation keeps under the permanent code until the move is done: no employee,
// passed over by every listing, the employee form's browse included.
bool is_confirmation_copy(const Funcion& record);

// The codes an employee's payslips are filed under: its own, and while it moves, the permanent
// code its moved payslips are already under.
std::vector<std::int64_t> payslip_codes(const Funcion& employee);

// The code whose photo is the employee's: the photo is renamed before the employee's record
// moves, so while it moves it is found under either code (its own first).
std::int64_t photo_code(const Funcion& employee);

// Runs one read, repeating it while the record is held as the caller decides; answers the last
// status ("99": given up).
using ReadThrough = std::function<FileStatus(const std::function<FileStatus()>& read)>;

// Reads by key (without lock) the employee a payslip filed under `code` belongs to: the record
// under `code`, or, when that is a confirmation's copy, the provisional record that names it.
// A move completed between the reads is followed: the code is read again and holds the employee
// then. Answers the failed read's status ("23": no such code), else "00" with the record in
// `employee` (still a reservation when no provisional record names the copy: no employee).
FileStatus read_payslip_employee(KeyedFile& funcion, std::int64_t code, Funcion& employee, const ReadThrough& read);

// The check before a confirmation's run: whether the permanent code is taken ("Código efetivo já
// existente !!!"). `p` / `n`: the records under each code, null when the code holds none (`p`
// null too while the provisional record has not been read: only a copy naming `provisional`
// leaves the code free then). A code that holds the copy a confirmation of the employee goes on
// from (another station's run under way, or a stopped one) is not taken; the employee itself,
// moved there by an earlier run, takes it.
bool permanent_code_taken(std::int64_t provisional, const Funcion* p, const Funcion* n);

// What a confirmation of `provisional` into `permanent` finds once it holds the provisional
// record's lock. `p` / `n`: the records under each code, null when the code holds none; `name`:
// the name the operator confirmed (NOMEFUN's bytes).
enum class ConfirmationStart {
    Fresh,          // N free: write the copy
    TakeUp,         // N holds this employee's copy (a stopped run's, or an older build's whole
                    // unmarked one): go on from it
    Missing,        // "Funcionário inexistente !!!"
    CodeTaken,      // "Código efetivo já existente !!!"
    OtherCode,      // P moves into another code: unfinished_confirmation_message(that code)
    AlreadyDone,    // P gone, N holds the employee named so: another station completed the
                    // move since the check, already_confirmed_message(N)
};
ConfirmationStart confirmation_start(const Funcion* p, const Funcion* n, std::int64_t permanent,
                                     const std::string& name);

// The records each step writes: the copy (nameless, so that an older build passes it over as a
// reservation; the last step rewrites it whole) and the employee as it ends under `permanent`.
Funcion confirmation_copy(const Funcion& provisional, std::int64_t permanent);
Funcion confirmed_employee(const Funcion& provisional, std::int64_t permanent);

}  // namespace zelta
