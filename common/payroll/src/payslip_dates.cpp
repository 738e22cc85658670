#include "zelta/payslip_dates.h"

#include "zelta/records.h"

namespace zelta {

namespace {

constexpr int kAltKey = 1;
constexpr std::size_t kDateLength = Recibos::kRecDatarec.length;
static_assert(Recibos::kRecDatarec.offset == Recibos::kAltKeyOffset, "the alternate key starts with the date");

}  // namespace

FileStatus payslip_dates(KeyedFile& recibos, std::vector<std::int64_t>& dates, const PayslipDateOptions& options)
{
    dates.clear();
    std::string rec(Recibos::kLength, ' ');
    // Above every stored key: the walk starts at the newest payslip.
    rec.replace(Recibos::kAltKeyOffset, Recibos::kAltKeyLength, Recibos::kAltKeyLength, '\xFF');
    FileStatus s = recibos.start(rec, kAltKey, Relation::LessOrEqual);
    if (s == "23")
        return "00";
    if (!s.ok())
        return s;
    for (;;) {
        s = recibos.read_previous(rec);
        if (s == "99") {
            if (options.on_locked && options.on_locked())
                continue;
            return s;
        }
        if (s == "10")
            return "00";
        if (!s.ok())
            return s;
        if (rec.size() != Recibos::kLength)
            return "30";
        if (options.type != 0 && get_number(rec, Recibos::kTiporec) != options.type)
            continue;
        const std::int64_t date = get_number(rec, Recibos::kRecDatarec);
        dates.push_back(date);
        // Straight below this date: the greatest key whose date part is smaller.
        s = recibos.start(rec, kAltKey, Relation::Less, kDateLength);
        if (s == "23")
            return "00";
        if (!s.ok())
            return s;
    }
}

}  // namespace zelta
