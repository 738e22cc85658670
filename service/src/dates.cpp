// Operation 01: validation and facts of a date, then date arithmetic, in the system's own
// calendar (every year divisible by 4 is a leap year; years 0000 to 9999).
#include "operations.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace zelta::nvxlib::detail {

namespace {

struct Date {
    int day;
    int month;
    int year;
};

constexpr int kLastYear = 9999;
constexpr std::int64_t kNoCount = 999999;

constexpr std::array<int, 12> kMonthLength{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::array<int, 12> kDaysBefore{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// "\xE7" "a": a hex escape would swallow a following hex letter.
constexpr std::array<const char*, 7> kWeekdayShort{
    "Domingo", "Segunda", "Ter\xE7" "a", "Quarta", "Quinta", "Sexta", "S\xE1" "bado"};
constexpr std::array<const char*, 7> kWeekdayFull{
    "Domingo", "Segunda-Feira", "Ter\xE7" "a-Feira", "Quarta-Feira", "Quinta-Feira", "Sexta-Feira",
    "S\xE1" "bado"};
constexpr std::array<const char*, 12> kMonthName{
    "Janeiro", "Fevereiro", "Mar\xE7o", "Abril", "Maio", "Junho",
    "Julho", "Agosto", "Setembro", "Outubro", "Novembro", "Dezembro"};

bool leap(int year) { return year % 4 == 0; }

int year_length(int year) { return leap(year) ? 366 : 365; }

int month_length(int month, int year) { return kMonthLength[month - 1] + (month == 2 && leap(year) ? 1 : 0); }

int day_of_year(const Date& d) { return d.day + kDaysBefore[d.month - 1] + (leap(d.year) && d.month >= 3 ? 1 : 0); }

// Days of all years before `year`, counted from 01/01/0000 (0000 itself is a leap year).
std::int64_t days_before_year(int year) { return 365LL * year + (year + 3) / 4; }

// Eight bytes DDMMYYYY. A byte that is not a digit makes the date invalid, so no garbage
// ever reaches a table.
std::optional<Date> validate(std::string_view ddmmyyyy)
{
    int v[8];
    for (int i = 0; i < 8; ++i) {
        const unsigned char c = static_cast<unsigned char>(ddmmyyyy[i]);
        if (c < '0' || c > '9')
            return std::nullopt;
        v[i] = c - '0';
    }
    const Date d{v[0] * 10 + v[1], v[2] * 10 + v[3], ((v[4] * 10 + v[5]) * 10 + v[6]) * 10 + v[7]};
    if (d.month < 1 || d.month > 12)
        return std::nullopt;
    if (d.day < 1 || d.day > month_length(d.month, d.year))
        return std::nullopt;
    return d;
}

bool all_zero_digits(std::string_view s) { return s.find_first_not_of('0') == std::string_view::npos; }

// Weekdays repeat every 28 years in this calendar. The year is folded into 1..28 and takes
// the weekdays of the Gregorian year 1988 + folded (1989..2016, no century year among them,
// leap exactly when the folded year is), so 01/03/1900..31/12/2099 agree with the Gregorian
// calendar. The year 0000 folds to 16.
int weekday(const Date& d)
{
    const int folded = d.year == 0 ? 16 : (d.year - 1) % 28 + 1;
    int y = 1988 + folded;
    static constexpr int kMonthOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (d.month < 3)
        y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + kMonthOffset[d.month - 1] + d.day) % 7 + 1;
}

// A plus L-DAYS-CODE days into L-DATE-B. A result past 31/12/9999 is refused ("N", L-DATE-B
// unchanged) rather than wrapped to the year 0000.
void add_days(LLink link, const Date& a)
{
    std::int64_t counter = link.days_code() + day_of_year(a);
    int year = a.year;
    while (counter > year_length(year)) {
        counter -= year_length(year);
        if (++year > kLastYear) {
            link.set_flag('N');
            return;
        }
    }
    int day = 0;
    int month = 1;
    if (leap(year) && counter == 60) {
        day = 29;
        month = 2;
    } else {
        if (leap(year) && counter > 60)
            --counter;  // the leap day is out; common-year month lengths apply
        while (month < 12 && counter > kMonthLength[month - 1]) {
            counter -= kMonthLength[month - 1];
            ++month;
        }
        day = static_cast<int>(counter);
    }
    link.set_date_b(day * 1000000LL + month * 10000LL + year);
}

// Days from A to B into L-DAYS-CODE; 999999 and "N" when B is earlier than A, and also when
// the count does not fit six digits (rather than keeping its low digits).
void days_between(LLink link, const Date& a, const Date& b)
{
    if (std::tie(b.year, b.month, b.day) < std::tie(a.year, a.month, a.day)) {
        link.set_days_code(kNoCount);
        link.set_flag('N');
        return;
    }
    const std::int64_t count =
        days_before_year(b.year) - days_before_year(a.year) + day_of_year(b) - day_of_year(a);
    if (count > max_value(LLink::kDaysCode)) {
        link.set_days_code(kNoCount);
        link.set_flag('N');
        return;
    }
    link.set_days_code(count);
}

}  // namespace

void date_info(LLink link)
{
    const bool b_given = !all_zero_digits(link.raw(LLink::kDateB));
    std::optional<Date> b;
    if (b_given) {
        b = validate(link.raw(LLink::kDateB));
        if (!b) {
            link.set_flag('N');
            return;
        }
        link.set_flag('S');
    }
    const std::optional<Date> a = validate(link.raw(LLink::kDateA));
    if (!a) {
        link.set_flag('N');
        return;
    }
    link.set_flag('S');

    const int wd = weekday(*a);
    link.set_weekday(wd);
    link.set_text1(kWeekdayShort[wd - 1]);
    link.set_text2(kWeekdayFull[wd - 1]);
    link.set_month_name(kMonthName[a->month - 1]);

    const std::string_view digits = link.raw(LLink::kDateA);
    std::string words(digits.substr(0, 2));
    words += " de ";
    words += kMonthName[a->month - 1];
    words += " de ";
    words += digits.substr(4, 4);
    link.set_date_words(words);

    if (b_given)
        days_between(link, *a, *b);
    else
        add_days(link, *a);
}

}  // namespace zelta::nvxlib::detail
