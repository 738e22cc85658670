#include "report_walk.h"

#include "zelta/hire_confirmation.h"
#include "zelta/posted_payslips.h"

#include <map>
#include <optional>
#include <utility>

namespace zelta::reports {

namespace {

FileStatus through(const ReadHand& hand, const Read& read) { return hand ? hand(read) : read(); }

WalkEnd damaged(const char* file, FileStatus status) { return {WalkEnd::Kind::Damaged, file, status}; }

// An employee's payslips by date and type.
using Slips = std::map<std::pair<std::int64_t, std::int64_t>, Recibos>;

// Adds the payslips filed under `code` dated within the spec. One already taken stays: a hire
// confirmation's move may have filed it under the other code between the two reads.
std::optional<WalkEnd> collect(KeyedFile& recibos, std::int64_t code, const WalkSpec& spec, const ReportReads& reads,
                               Slips& slips)
{
    Recibos from;
    from.set_key(code, spec.first_date, 0);
    FileStatus s = recibos.start(from.bytes(), 0, Relation::GreaterOrEqual);
    if (s == "23")
        return std::nullopt;
    if (!s.ok())
        return damaged("RECIBOS", s);
    std::string bytes;
    for (;;) {
        s = read_posted(bytes, [&] { return through(reads.payslip, [&] { return recibos.read_next(bytes); }); });
        if (s == "10")
            return std::nullopt;
        if (s == "99")
            return WalkEnd{WalkEnd::Kind::GaveUp, "RECIBOS", s};
        if (!s.ok())
            return damaged("RECIBOS", s);
        Recibos slip(bytes);
        // The code's payslips follow each other by date: past the last date, or past the
        // code, none can qualify any more.
        if (slip.rec_codifun() != code || slip.rec_datarec() > spec.last_date)
            return std::nullopt;
        if (slip.rec_datarec() >= spec.first_date)
            slips.try_emplace({slip.rec_datarec(), slip.tiporec()}, std::move(slip));
    }
}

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

        Slips slips;
        for (const std::int64_t code : payslip_codes(employee))
            if (auto end = collect(recibos, code, spec, reads, slips))
                return *end;
        for (const auto& [when, slip] : slips)
            if (!visit(employee, slip))
                return {WalkEnd::Kind::Stopped, {}, {}};
    }
}

}  // namespace zelta::reports
