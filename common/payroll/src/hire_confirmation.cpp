/*
 * Holds the rules for moving an employee from a provisional code to a permanent one in steps that
 * can be interrupted and taken up again. During the move the provisional record names its target
 * in confirming_into, and a nameless copy under the permanent code names its source in
 * confirming_from. From these two marks the functions tell whose payslips and photo a code has,
 * whether the permanent code is free, and how a confirmation starts or resumes. The records are
 * only built here; the caller writes them.
 */
#include "zelta/hire_confirmation.h"

#include "zelta/folders.h"

#include <filesystem>
#include <system_error>

namespace zelta {

std::string unfinished_confirmation_message(std::int64_t permanent)
{
    return "Efetivação para o código " + std::to_string(permanent) +
           " não concluída. Confirme novamente para concluí-la !!!";
}

std::string already_confirmed_message(std::int64_t permanent)
{
    return "Funcionário já efetivado no código " + std::to_string(permanent) + " !!!";
}

// An empty text means the posting may go on; an employee in the middle of a confirmation is
// refused until it is completed.
std::string posting_refusal(const Funcion& employee)
{
    if (employee.is_reservation())
        return "Funcionário inexistente !!!";
    if (const std::int64_t into = employee.confirming_into(); into != 0)
        return unfinished_confirmation_message(into);
    return {};
}

bool is_confirmation_copy(const Funcion& record) { return record.confirming_from() != 0; }

std::vector<std::int64_t> payslip_codes(const Funcion& employee)
{
    std::vector<std::int64_t> codes{employee.codifun()};
    // Until the move ends, payslips may be filed under either code, so both are given, the
    // employee's own first.
    if (const std::int64_t into = employee.confirming_into(); into != 0 && into != employee.codifun())
        codes.push_back(into);
    return codes;
}

std::int64_t photo_code(const Funcion& employee)
{
    const std::int64_t into = employee.confirming_into();
    if (into == 0)
        return employee.codifun();
    std::error_code ec;
    // The permanent code is used only when its photo is there and the provisional one is not; with
    // neither found, the employee's own code stands.
    if (std::filesystem::exists(folders::photo_folder() / folders::photo_name(employee.codifun()), ec) ||
        !std::filesystem::exists(folders::photo_folder() / folders::photo_name(into), ec))
        return employee.codifun();
    return into;
}

FileStatus read_payslip_employee(KeyedFile& funcion, std::int64_t code, Funcion& employee, const ReadThrough& read)
{
    auto by_key = [&](std::int64_t c, Funcion& into) {
        into = Funcion();
        into.set_codifun(c);
        return read([&] { return funcion.read(into.bytes()); });
    };
    // The second pass follows a move that completed between the reads of the first: the code
    // holds the employee then, or a new confirmation's copy whose provisional record names it.
    FileStatus s;
    for (int pass = 0; pass < 2; ++pass) {
        s = by_key(code, employee);
        const std::int64_t provisional = s.ok() ? employee.confirming_from() : 0;
        if (provisional == 0)
            return s;
        Funcion live;
        s = by_key(provisional, live);
        // Both marks must agree: if 500 is a copy made from 90, record 90 is the answer only while
        // it still names 500.
        if (s.ok() && live.confirming_into() == code) {
            employee = std::move(live);
            return s;
        }
        // A missing provisional record is no failure yet: the move may just have ended, so the
        // next pass reads the permanent code again.
        if (!s.ok() && s != "23")
            return s;
    }
    return FileStatus("00");  // a copy no provisional record names: no employee
}

namespace {

// Two employee records that are the same employee under different codes.
bool same_employee(const Funcion& a, const Funcion& b)
{
    const std::string& x = a.bytes();
    const std::string& y = b.bytes();
    const std::size_t code_end = Funcion::kCodifun.offset + Funcion::kCodifun.length;
    const std::size_t alt = Funcion::kCodifunAlt.offset;
    const std::size_t alt_end = alt + Funcion::kCodifunAlt.length;
    // The two code fields are left out of the comparison, because they are what a confirmation
    // changes.
    return x.compare(code_end, alt - code_end, y, code_end, alt - code_end) == 0 &&
           x.compare(alt_end, std::string::npos, y, alt_end, std::string::npos) == 0;
}

// `n`, under the permanent code, is what a confirmation of `p` goes on from: the copy its
// marks name, or one an older build left whole and unmarked.
bool goes_on_from(const Funcion& p, const Funcion& n)
{
    if (n.confirming_from() == p.codifun())
        return true;
    return n.confirming_from() == 0 && n.confirming_into() == 0 && same_employee(n, p);
}

}  // namespace

bool permanent_code_taken(std::int64_t provisional, const Funcion* p, const Funcion* n)
{
    // A copy marked with this provisional code does not block it, even when the provisional record
    // is gone.
    if (n == nullptr || n->confirming_from() == provisional)
        return false;
    return p == nullptr || !goes_on_from(*p, *n);
}

ConfirmationStart confirmation_start(const Funcion* p, const Funcion* n, std::int64_t permanent,
                                     const std::string& name)
{
    if (p == nullptr) {
        // With the provisional record gone there is nothing to compare but the name, so a live,
        // unmarked employee of that name counts as the finished move.
        if (n != nullptr && !n->is_reservation() && n->confirming_into() == 0 && n->nomefun() == name)
            return ConfirmationStart::AlreadyDone;
        return ConfirmationStart::Missing;
    }
    if (p->is_reservation())
        return ConfirmationStart::Missing;
    const std::int64_t into = p->confirming_into();
    // A confirmation begun for one code must be finished there before another can be chosen.
    if (into != 0 && into != permanent)
        return ConfirmationStart::OtherCode;
    // A mark with no copy under the permanent code means the earlier run stopped between the two,
    // so it is resumed rather than started fresh.
    if (n == nullptr)
        return into == 0 ? ConfirmationStart::Fresh : ConfirmationStart::TakeUp;
    return goes_on_from(*p, *n) ? ConfirmationStart::TakeUp : ConfirmationStart::CodeTaken;
}

Funcion confirmation_copy(const Funcion& provisional, std::int64_t permanent)
{
    Funcion copy = provisional;
    copy.set_codifun(permanent);
    copy.set_codifun_alt(permanent);
    // The blank name keeps the copy from passing for the live employee, who stays under the
    // provisional code until the move ends.
    copy.set_nomefun("");
    copy.set_confirming_from(provisional.codifun());
    return copy;
}

Funcion confirmed_employee(const Funcion& provisional, std::int64_t permanent)
{
    Funcion moved = provisional;
    moved.set_codifun(permanent);
    moved.set_codifun_alt(permanent);
    // The provisional record carries the confirming_into mark; left in, it would make
    // posting_refusal turn down the permanent employee.
    moved.clear_confirming();
    return moved;
}

}  // namespace zelta
