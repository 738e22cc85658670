#include "zelta/payslip_dates.h"

#include "zelta/posted_payslips.h"
#include "zelta/records.h"

namespace zelta {

namespace {

constexpr int kAltKey = 1;
constexpr int kTypeKey = 2;  // (type, date, employee)
constexpr std::size_t kDateLength = Recibos::kRecDatarec.length;
constexpr std::size_t kTypeLength = Recibos::kTiporec.length;
static_assert(Recibos::kRecDatarec.offset == Recibos::kAltKeyOffset, "the alternate key starts with the date");

}  // namespace

FileStatus payslip_dates(KeyedFile& recibos, std::vector<std::int64_t>& dates, const PayslipDateOptions& options)
{
    dates.clear();
    std::string rec(Recibos::kLength, ' ');
    // Above every stored key (of the type): the walk starts at the newest payslip.
    rec.replace(Recibos::kAltKeyOffset, Recibos::kAltKeyLength, Recibos::kAltKeyLength, '\xFF');
    const bool one_type = options.type != 0;
    const int key = one_type ? kTypeKey : kAltKey;
    if (one_type && !put_number(rec, Recibos::kTiporec, options.type))
        return "00";  // no payslip has a type wider than its field
    // A held payslip is read again while the caller waits for it.
    const auto waiting = [&](const std::function<FileStatus()>& read) {
        for (;;) {
            const FileStatus s = read();
            if (s != "99" || !options.on_locked || !options.on_locked())
                return s;
        }
    };
    // The type's oldest date of a posted payslip ends the walk, which then never stands on
    // another type's payslip.
    std::int64_t oldest = -1;
    if (one_type) {
        FileStatus s = recibos.start(rec, key, Relation::Equal, kTypeLength);
        if (s == "23")
            return "00";
        if (!s.ok())
            return s;
        std::string first = rec;
        s = read_posted(first, [&] { return waiting([&] { return recibos.read_next(first); }); });
        if (s == "10")
            return "00";
        if (!s.ok())
            return s;
        if (get_number(first, Recibos::kTiporec) != options.type)
            return "00";  // no payslip of the type is posted
        oldest = get_number(first, Recibos::kRecDatarec);
    }
    FileStatus s = one_type ? recibos.start(rec, key, Relation::LessOrEqual, kTypeLength + kDateLength)
                            : recibos.start(rec, key, Relation::LessOrEqual);
    if (s == "23")
        return "00";
    if (!s.ok())
        return s;
    for (;;) {
        s = read_posted(rec, [&] { return waiting([&] { return recibos.read_previous(rec); }); });
        if (s == "10")
            return "00";
        if (!s.ok())
            return s;
        if (rec.size() != Recibos::kLength)
            return "30";
        if (one_type && get_number(rec, Recibos::kTiporec) != options.type)
            return "00";  // below the type's first date
        const std::int64_t date = get_number(rec, Recibos::kRecDatarec);
        dates.push_back(date);
        if (date == oldest)
            return "00";
        // Straight below this date: the greatest key whose date part is smaller.
        s = recibos.start(rec, key, Relation::Less, one_type ? kTypeLength + kDateLength : kDateLength);
        if (s == "23")
            return "00";
        if (!s.ok())
            return s;
    }
}

}  // namespace zelta
