#include "report_walk.h"

#include "zelta/posted_payslips.h"

namespace zelta::reports {

namespace {

FileStatus through(const ReadHand& hand, const Read& read) { return hand ? hand(read) : read(); }

WalkEnd damaged(const char* file, FileStatus status) { return {WalkEnd::Kind::Damaged, file, status}; }

}  // namespace

WalkEnd walk_payslips(KeyedFile& funcion, KeyedFile& recibos, const WalkSpec& spec, const ReportReads& reads,
                      const std::function<bool(const Funcion&, const Recibos&)>& visit)
{
    // The first key in either order: code 0, or (45 blanks, 000000).
    Funcion first;
    const int key_index = spec.order == Order::Code ? 0 : 1;
    FileStatus s = funcion.start(first.bytes(), key_index, Relation::GreaterOrEqual);
    if (s == "23")
        return {};
    if (!s.ok())
        return damaged("FUNCION", s);

    std::string bytes;
    for (;;) {
        s = through(reads.employee, [&] { return funcion.read_next(bytes); });
        if (s == "10")
            return {};
        if (s == "99")
            return {WalkEnd::Kind::GaveUp, "FUNCION", s};
        if (!s.ok())
            return damaged("FUNCION", s);
        const Funcion employee(bytes);
        if (judge_employee(employee, spec.filter) != Verdict::Selected)
            continue;

        Recibos from;
        from.set_key(employee.codifun(), spec.first_date, 0);
        s = recibos.start(from.bytes(), 0, Relation::GreaterOrEqual);
        if (s == "23")
            continue;
        if (!s.ok())
            return damaged("RECIBOS", s);
        std::string slip_bytes;
        for (;;) {
            s = read_posted(slip_bytes,
                            [&] { return through(reads.payslip, [&] { return recibos.read_next(slip_bytes); }); });
            if (s == "10")
                break;
            if (s == "99")
                return {WalkEnd::Kind::GaveUp, "RECIBOS", s};
            if (!s.ok())
                return damaged("RECIBOS", s);
            const Recibos slip(slip_bytes);
            // The employee's payslips follow each other by date: past the last date, or past
            // the employee, none of this employee's can qualify any more.
            if (slip.rec_codifun() != employee.codifun() || slip.rec_datarec() > spec.last_date)
                break;
            if (slip.rec_datarec() < spec.first_date)
                continue;
            if (!visit(employee, slip))
                return {WalkEnd::Kind::Stopped, {}, {}};
        }
    }
}

}  // namespace zelta::reports
