/*
 * Lays out one employee's data as two fixed-position badge records and prints the one that fits
 * the run's model. BadgeRecords::fill() comes first, then BadgeJob::write() for each badge and
 * close() at the end. The job keeps its place on the sheet between writes, so one BadgeJob serves
 * a whole run.
 */
#include "badge_print.h"

#include "zelta/badge_rules.h"
#include "zelta/hire_confirmation.h"
#include "zelta/picture.h"

namespace zelta::reports {

namespace {

constexpr std::string_view kHorizontalGroup = "DETH    ";
constexpr std::string_view kVerticalGroup = "DETV    ";

}  // namespace

// fill() writes only the fields and the two photo control bytes, so the zeros between them have to
// come from here.
BadgeRecords::BadgeRecords() : deth_(kHorizontalLength, '\0'), detv_(kVerticalLength, '\0') {}

void BadgeRecords::fill(const Funcion& e, const ParametRec& settings)
{
    const std::string code = edit("999999", e.codifun());
    const std::string photo = badge_photo_path(photo_code(e));
    const std::string cpf = badge_cpf(e.numecpf());
    const std::int64_t row = e.departa();
    // Department rows count from 1; a number outside the table gives an empty name. The range is
    // tested on the 64-bit value, before the cast could cut a large number down to a valid row.
    const std::string department = row >= 1 && row <= ParametRec::kTableRows ? settings.tab_departa(static_cast<int>(row)) : "";

    deth_[kDhFotoControl] = 'B';
    put_text(deth_, kDhCodifun, code);
    put_text(deth_, kDhNocargo, e.nocargo());
    put_text(deth_, kDhFoto, photo);
    put_text(deth_, kDhNomecra, e.nomecra());
    put_text(deth_, kDhEmpresa, settings.nomecra());
    put_text(deth_, kDhDeparta, department);
    put_text(deth_, kDhCodifun2, code);
    put_text(deth_, kDhCpf, cpf);
    put_text(deth_, kDhRg, e.numerrg());
    put_text(deth_, kDhNomefun, e.nomefun());

    detv_[kDvFotoControl] = 'B';
    put_text(detv_, kDvEmpresa, settings.nomecra());
    put_text(detv_, kDvDeparta, department);
    put_text(detv_, kDvFoto, photo);
    put_text(detv_, kDvCpf, cpf);
    put_text(detv_, kDvRg, e.numerrg());
    put_text(detv_, kDvCodifun, code);
    put_text(detv_, kDvCodifun2, code);
    put_text(detv_, kDvNomecra, e.nomecra());
    put_text(detv_, kDvNocargo, e.nocargo());
    // The vertical badge has three name fields of 23 characters in place of the horizontal one's
    // single 45.
    const auto lines = split_name_lines(e.nomefun());
    put_text(detv_, kDvLinha1, lines[0]);
    put_text(detv_, kDvLinha2, lines[1]);
    put_text(detv_, kDvLinha3, lines[2]);
}

std::string badge_overlay(BadgeModel model, int colour)
{
    // The remainder keeps the colour to one digit and the name to 8 characters: vertical with
    // colour 3 gives "FCRACV3 ", and colour 12 prints as 2.
    return std::string(model == BadgeModel::Horizontal ? "FCRACH" : "FCRACV") + static_cast<char>('0' + colour % 10) + " ";
}

BadgeJob::BadgeJob(BadgeModel model, int colour, QWidget* parent)
    : model_(model), overlay_(badge_overlay(model, colour)), parent_(parent)
{
}

print::Status BadgeJob::write(const BadgeRecords& badge)
{
    if (!job_.is_open())
        if (print::Status s = job_.open(overlay_, print::JobOptions{{}, parent_}); !s.ok())
            return s;
    const bool horizontal = model_ == BadgeModel::Horizontal;
    const int per_sheet = horizontal ? 3 : 2;
    // Horizontal: counter_ starts at 66, and 67 > 3 starts a sheet and sets it to 1; the next two
    // badges make it 2 and 3, and the fourth, 4 > 3, starts another.
    const bool new_sheet = counter_ + 1 > per_sheet;
    const print::Status s = job_.write(horizontal ? kHorizontalGroup : kVerticalGroup,
                                       horizontal ? badge.horizontal() : badge.vertical(),
                                       new_sheet ? print::Advance::Page : print::Advance::Line);
    if (!s.ok())
        return s;
    // Counted only after a successful write, so a failed badge takes up no place on the sheet.
    counter_ = new_sheet ? 1 : counter_ + 1;
    ++badges_;
    return s;
}

print::Status BadgeJob::close()
{
    if (!job_.is_open())
        return print::Status::success();
    // The counts are left alone, so badges() still answers after closing.
    return job_.close();
}

}  // namespace zelta::reports
