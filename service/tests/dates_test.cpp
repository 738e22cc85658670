// Operation 01: date validation, date facts and date arithmetic, by the byte protocol and by
// the typed calls. Dates are written DDMMYYYY.
#include "link_image.h"

#include "zelta/cp1252.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

using namespace nvxtest;
namespace nvx = zelta::nvxlib;

namespace {

// Operation 01 with date A only: B 0 and no days to add.
Image check_a(std::string_view a)
{
    // The zero B and zero day count send the request down the adding path with nothing to add, so
    // B comes back equal to a valid A. Fields not set here keep the '~' background, which is what
    // lets a stray write be seen.
    Image im;
    im.put(LLink::kDateA, a).put(LLink::kDateB, "00000000").put(LLink::kDaysCode, "000000").put(LLink::kOpcode, "01");
    return im;
}

// A nonzero B asks for the count of days from A to B. The count field starts as 123456, an answer
// none of the tables expects, so a count that was not written cannot pass for a right one.
Image between(std::string_view a, std::string_view b)
{
    Image im;
    im.put(LLink::kDateA, a).put(LLink::kDateB, b).put(LLink::kDaysCode, "123456").put(LLink::kOpcode, "01");
    return im;
}

// A B of eight zeros is what selects adding: the days go in L-DAYS-CODE and the result comes back
// in L-DATE-B, over those zeros.
Image plus(std::string_view a, std::string_view days)
{
    Image im;
    im.put(LLink::kDateA, a).put(LLink::kDateB, "00000000").put(LLink::kDaysCode, days).put(LLink::kOpcode, "01");
    return im;
}

// Turns the digits of the byte protocol into the number the typed calls take. stoll reads base 10,
// so leading zeros just drop out: "01010000" becomes 1010000. It throws when the text does not
// start with a number, so callers here pass plain digits.
std::int64_t num(std::string_view digits) { return std::stoll(std::string(digits)); }

}  // namespace

// The calendar under test has a 29 February in every year divisible by 4, with no exception for
// centuries: 1900, 2100 and 0000 are leap years here. Swapping in a Gregorian check would break
// the rows for 1900 and 2100.
TEST(DateValidation, MonthEndsAndLeapYearsOfTheSystemCalendar)
{
    // The rows go in pairs around each limit: day 30 against 31 in the short months, day 0 and 32,
    // month 0 and 13. Year 0000 is a real year, so 01010000 is valid while 00000000 fails on its
    // day and month.
    struct Case { const char* date; bool valid; } cases[] = {
        {"29022000", true},  {"29021900", true},  {"29022100", true},  {"29020000", true},
        {"29022012", true},  {"29022010", false}, {"29022011", false}, {"30022012", false},
        {"28022010", true},  {"30042010", true},  {"31042010", false}, {"31012010", true},
        {"32012010", false}, {"31122010", true},  {"31129999", true},  {"01010000", true},
        {"30062010", true},  {"31062010", false}, {"31082010", true},  {"31092010", false},
        {"00012010", false}, {"01002010", false}, {"01132010", false}, {"00000000", false},
        {"99999999", false},
    };
    for (const auto& c : cases) {
        // Both ways in must agree on each row: the 332-byte image through the C entry, and the
        // same date as a number through the typed call.
        const Image in = check_a(c.date);
        const Image out = call(in);
        EXPECT_EQ(out.get(LLink::kFlag), c.valid ? "S" : "N") << c.date;
        EXPECT_EQ(nvx::valid_date(num(c.date)), c.valid) << c.date;
        // A valid date also gets its weekday, names and words written, so the check that nothing
        // but the flag changed holds for refused dates alone.
        if (!c.valid) {
            EXPECT_EQ(changed_outside(in, out, {LLink::kFlag}), "") << c.date;
        }
    }
}

// These dates can be tried by the byte protocol alone, since the typed call takes a number. The
// literal with \xB0 is split in two because a hex escape takes in the hex digits that follow it,
// and "62010" would become part of the escape.
TEST(DateValidation, ANonDigitByteMakesTheDateInvalid)
{
    // Bytes whose low four bits look like digits ("r" is 0x72, 0xB2 ends in 2) are not digits.
    for (const char* date : {"2A062010", " 1062010", "22/06/10", "2206201 ", "22062O10", "r2062010",
                             "22\xB0" "62010", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "        "}) {
        const Image in = check_a(date);
        const Image out = call(in);
        EXPECT_EQ(out.get(LLink::kFlag), "N") << date;
        EXPECT_EQ(changed_outside(in, out, {LLink::kFlag}), "") << date;
    }
    // The same in B: refused before A is looked at.
    const Image in = between("22062010", "3006:010");
    // ':' is 0x3A, the byte right after '9', so it catches a digit test whose upper limit is one
    // too high. A is a valid date here, so the "N" can come only from B.
    const Image out = call(in);
    EXPECT_EQ(out.get(LLink::kFlag), "N");
    EXPECT_EQ(changed_outside(in, out, {LLink::kFlag}), "");
}

// Callers may reuse one record for several calls. A refused date must therefore leave the former
// answers as they were, and the flag is the sole sign that they do not belong to this request.
TEST(DateValidation, AnInvalidDateWritesOnlyTheFlag)
{
    // B invalid (A valid), B valid and A invalid: the answers of an earlier call stay.
    for (auto [a, b] : {std::pair{"22062010", "31042010"}, std::pair{"31042010", "22062010"},
                        std::pair{"00000000", "22062010"}}) {
        Image in = between(a, b);
        // The flag starts as "S" so that the "N" must have been written by this call. The other
        // fields hold plausible answers instead of the background, and the 123456 from between()
        // has to survive as well.
        in.put(LLink::kFlag, "S").put(LLink::kWeekday, "4").put(LLink::kText, "earlier").put(LLink::kMonthName, "Maio");
        in.put(LLink::kDateWords, "earlier words");
        const Image out = call(in);
        EXPECT_EQ(out.get(LLink::kFlag), "N") << a << " " << b;
        EXPECT_EQ(changed_outside(in, out, {LLink::kFlag}), "") << a << " " << b;
        // The typed call reports an invalid date on either side by an empty optional, with no flag
        // to look at.
        EXPECT_FALSE(nvx::days_between(num(a), num(b)).has_value());
    }
}

// Weekdays run from 1 for Sunday to 7 for Saturday. The rows around 29 February 1900 and 2100 pin
// the extra day: 1 January 2100 is a Friday in both calendars, but 1 March comes 60 days later
// here, not 59, so it is a Tuesday where the Gregorian one is a Monday.
TEST(DateFacts, WeekdayNamesAndWordsIncludingTheYearsWhereTheCalendarsDiffer)
{
    // The names are written in the source with accents and pass through to_cp1252 before any
    // comparison, because field widths count bytes and an accented letter takes one byte in
    // Windows-1252.
    struct Case { const char* date; int weekday; const char* shortname; const char* fullname; const char* month; const char* words; } cases[] = {
        {"22062010", 3, "Terça", "Terça-Feira", "Junho", "22 de Junho de 2010"},
        {"05092010", 1, "Domingo", "Domingo", "Setembro", "05 de Setembro de 2010"},
        {"29022000", 3, "Terça", "Terça-Feira", "Fevereiro", "29 de Fevereiro de 2000"},
        {"01012010", 6, "Sexta", "Sexta-Feira", "Janeiro", "01 de Janeiro de 2010"},
        {"01032010", 2, "Segunda", "Segunda-Feira", "Março", "01 de Março de 2010"},
        {"26062010", 7, "Sábado", "Sábado", "Junho", "26 de Junho de 2010"},
        {"23062010", 4, "Quarta", "Quarta-Feira", "Junho", "23 de Junho de 2010"},
        {"24062010", 5, "Quinta", "Quinta-Feira", "Junho", "24 de Junho de 2010"},
        {"31122099", 5, "Quinta", "Quinta-Feira", "Dezembro", "31 de Dezembro de 2099"},
        {"01012100", 6, "Sexta", "Sexta-Feira", "Janeiro", "01 de Janeiro de 2100"},
        {"29022100", 2, "Segunda", "Segunda-Feira", "Fevereiro", "29 de Fevereiro de 2100"},
        {"01032100", 3, "Terça", "Terça-Feira", "Março", "01 de Março de 2100"},
        {"01011900", 1, "Domingo", "Domingo", "Janeiro", "01 de Janeiro de 1900"},
        {"29021900", 4, "Quarta", "Quarta-Feira", "Fevereiro", "29 de Fevereiro de 1900"},
        {"01031900", 5, "Quinta", "Quinta-Feira", "Março", "01 de Março de 1900"},
        {"01010000", 5, "Quinta", "Quinta-Feira", "Janeiro", "01 de Janeiro de 0000"},
        {"01082016", 2, "Segunda", "Segunda-Feira", "Agosto", "01 de Agosto de 2016"},
        {"01080029", 3, "Terça", "Terça-Feira", "Agosto", "01 de Agosto de 0029"},
        {"11119999", 2, "Segunda", "Segunda-Feira", "Novembro", "11 de Novembro de 9999"},
    };
    for (const auto& c : cases) {
        Image in = check_a(c.date);
        // L-TEXT starts full of '#', so a name stored without blanking the rest of its half leaves
        // marks that the comparison below finds.
        in.put(LLink::kText, std::string(210, '#'));
        const Image out = call(in);
        ASSERT_EQ(out.get(LLink::kFlag), "S") << c.date;
        EXPECT_EQ(out.get(LLink::kWeekday), std::to_string(c.weekday)) << c.date;
        // The expected fields are built with put(), which blank-fills to the field width. L-TEXT1
        // and L-TEXT2 together cover L-TEXT, so none of the '~' background is left in what gets
        // compared.
        Image want;
        want.put(LLink::kText1, zelta::to_cp1252(c.shortname)).put(LLink::kText2, zelta::to_cp1252(c.fullname));
        want.put(LLink::kMonthName, zelta::to_cp1252(c.month)).put(LLink::kDateWords, zelta::to_cp1252(c.words));
        EXPECT_EQ(out.get(LLink::kText), want.get(LLink::kText)) << c.date;
        EXPECT_EQ(out.get(LLink::kMonthName), want.get(LLink::kMonthName)) << c.date;
        EXPECT_EQ(out.get(LLink::kDateWords), want.get(LLink::kDateWords)) << c.date;

        // The typed call returns the same bytes without the blank fill. The ASSERT has to come
        // first, because the lines after it read through the optional.
        const auto facts = nvx::date_facts(num(c.date));
        ASSERT_TRUE(facts.has_value()) << c.date;
        EXPECT_EQ(facts->weekday, c.weekday);
        EXPECT_EQ(facts->weekday_short, zelta::to_cp1252(c.shortname));
        EXPECT_EQ(facts->weekday_full, zelta::to_cp1252(c.fullname));
        EXPECT_EQ(facts->month_name, zelta::to_cp1252(c.month));
        EXPECT_EQ(facts->words, zelta::to_cp1252(c.words));
    }
}

// Spells the bytes out instead of using to_cp1252, so a fault in the conversion cannot hide on
// both sides. "Ter\xE7" and "a" are separate literals because 'a' is a hex digit and would join
// the escape; the 'o' in "Mar\xE7o" is not one. Widths add up as 5 + 100 and 6 + 99, both 105.
TEST(DateFacts, AnswersAreTheWindows1252BytesBlankFilled)
{
    const Image out = call(check_a("22062010"));
    EXPECT_EQ(out.get(LLink::kText1), "Ter\xE7" "a" + std::string(100, ' '));
    EXPECT_EQ(out.get(LLink::kMonthName), "Junho    ");
    EXPECT_EQ(out.get(LLink::kDateWords), "22 de Junho de 2010      ");
    EXPECT_EQ(call(check_a("01032010")).get(LLink::kMonthName), "Mar\xE7o    ");
    EXPECT_EQ(call(check_a("26062010")).get(LLink::kText2), "S\xE1" "bado" + std::string(99, ' '));
}

// Between these two dates the library's calendar and the Gregorian one agree, since 2000 is a leap
// year in both. That makes std::chrono an independent reference; one day earlier or later the
// extra 29 February shifts the weekday by one.
TEST(DateFacts, WeekdaysAreGregorianFromMarch1900ToDecember2099)
{
    using namespace std::chrono;
    for (sys_days d = sys_days{March / 1 / 1900}; d <= sys_days{December / 31 / 2099}; d += days{1}) {
        const year_month_day ymd{d};
        // Builds DDMMYYYY as a number: 1 March 1900 gives 1 x 1000000 + 3 x 10000 + 1900 =
        // 1031900.
        const std::int64_t date = static_cast<unsigned>(ymd.day()) * 1000000LL +
                                  static_cast<unsigned>(ymd.month()) * 10000LL + static_cast<int>(ymd.year());
        const auto facts = nvx::date_facts(date);
        ASSERT_TRUE(facts.has_value()) << date;
        // c_encoding() counts from 0 for Sunday, the library from 1, hence the + 1.
        ASSERT_EQ(facts->weekday, static_cast<int>(weekday{d}.c_encoding()) + 1) << date;
    }
}

TEST(DateFacts, WeekdaysRunOnWithoutAGapFromYear0001To9999)
{
    // In this calendar every year divisible by 4 has 366 days, so 1 January moves on by
    // 2 weekdays after a leap year and by 1 otherwise.
    int previous = nvx::date_facts(1010001)->weekday;
    for (int year = 2; year <= 9999; ++year) {
        // The step depends on the year just ended, so year - 1 is tested: going into year 5 passes
        // leap year 4 and moves 2. Taking 1 off before the modulo and adding it after keeps the
        // result in 1 to 7: from 7, a step of 2 gives (6 + 2) % 7 + 1 = 2.
        const int expected = (previous - 1 + ((year - 1) % 4 == 0 ? 2 : 1)) % 7 + 1;
        const int got = nvx::date_facts(1010000 + year)->weekday;
        ASSERT_EQ(got, expected) << year;
        previous = got;
    }
}

// Adding must use the same leap rule as validation: 28021900 plus 1 is 29021900. From 1 March
// 2011, 365 days reach 29 February 2012 and not 1 March, because that span holds a leap day.
TEST(DateArithmetic, AddingDaysAcrossMonthAndYearEnds)
{
    // The largest count, 999999, is 684 four-year cycles of 1461 days plus 675 days. From 01010000
    // that is year 2736, then its 366 days, then 309 more, which ends on 06112737.
    struct Case { const char* a; const char* days; const char* b; } cases[] = {
        {"10062010", "000000", "10062010"}, {"31122012", "000000", "31122012"}, {"31122010", "000001", "01012011"},
        {"28022012", "000001", "29022012"}, {"29022012", "000000", "29022012"}, {"29022012", "000001", "01032012"},
        {"31122011", "000060", "29022012"}, {"01032011", "000365", "29022012"}, {"01032012", "000365", "01032013"},
        {"01012010", "000800", "11032012"}, {"01012012", "000500", "15052013"}, {"28022100", "000001", "29022100"},
        {"28021900", "000001", "29021900"}, {"28022011", "000001", "01032011"}, {"31121999", "000001", "01012000"},
        {"31120000", "000001", "01010001"}, {"01010000", "999999", "06112737"}, {"31129998", "000001", "01019999"},
        {"01019999", "000364", "31129999"}, {"31129999", "000000", "31129999"},
    };
    for (const auto& c : cases) {
        const Image in = plus(c.a, c.days);
        const Image out = call(in);
        EXPECT_EQ(out.get(LLink::kFlag), "S") << c.a << "+" << c.days;
        EXPECT_EQ(out.get(LLink::kDateB), c.b) << c.a << "+" << c.days;
        // The inputs must come back as sent; the result belongs in L-DATE-B alone.
        EXPECT_EQ(out.get(LLink::kDaysCode), c.days);
        EXPECT_EQ(out.get(LLink::kDateA), c.a);
        // Comparing an optional with a number fails when the optional is empty, so this also
        // proves the call was not refused.
        EXPECT_EQ(nvx::add_days(num(c.a), num(c.days)), num(c.b)) << c.a << "+" << c.days;
    }
}

// Year 9999 has 365 days, so from 1 January 364 days still fit and 365 do not. The limit is on the
// resulting date, not on the count, which is within its six digits in these rows.
TEST(DateArithmetic, AddingPastTheLastDayOfYear9999IsRefusedNotWrapped)
{
    for (auto [a, days] : {std::pair{"31129999", "000001"}, std::pair{"01019999", "000365"},
                           std::pair{"01019000", "999999"}, std::pair{"01037263", "999999"}}) {
        Image in = plus(a, days);
        const Image out = call(in);
        EXPECT_EQ(out.get(LLink::kFlag), "N") << a << "+" << days;
        // B still holds the zeros it was sent with, so a caller has to look at the flag before
        // using it.
        EXPECT_EQ(out.get(LLink::kDateB), "00000000") << a << "+" << days;
        EXPECT_EQ(out.get(LLink::kDaysCode), days);
        EXPECT_FALSE(nvx::add_days(num(a), num(days)).has_value());
    }
}

// The day count is read leniently while dates refuse a byte that is not a digit. Sharing one
// strict reader between them would break callers that leave the count blank.
TEST(DateArithmetic, DaysToAddAreReadByTheirLowFourBits)
{
    // A blank L-DAYS-CODE (as in a fresh L-LINK) adds nothing; other bytes never exceed a digit.
    EXPECT_EQ(call(plus("22062010", "      ")).get(LLink::kDateB), "22062010");
    EXPECT_EQ(call(plus("22062010", "00001:")).get(LLink::kDateB), "11072010");  // ':' reads as 9: 19 days
}

TEST(DateArithmetic, DaysBetweenAcrossYearEndsAndLeapDays)
{
    // A count of 999999 is ambiguous by itself: it is the true distance from 24027262 to 31129999,
    // and also the filler when B lies before A or the span needs seven digits. The flag tells them
    // apart. One day more, 01010000 to 07112737, is 1000000 days and gets "N".
    struct Case { const char* a; const char* b; const char* days; const char* flag; } cases[] = {
        {"10062010", "10062010", "000000", "S"}, {"10062010", "09062010", "999999", "N"},
        {"01012010", "31122010", "000364", "S"}, {"29022012", "01032012", "000001", "S"},
        {"01032011", "01032012", "000366", "S"}, {"31121999", "01012000", "000001", "S"},
        {"15062005", "22062010", "001833", "S"}, {"01012100", "01012101", "000366", "S"},
        {"01011900", "01011901", "000366", "S"}, {"28021900", "01031900", "000002", "S"},
        {"31122011", "01012012", "000001", "S"}, {"01010000", "01010001", "000366", "S"},
        {"31120000", "01010001", "000001", "S"}, {"01012011", "31122010", "999999", "N"},
        {"22062010", "21062010", "999999", "N"}, {"22062010", "22052010", "999999", "N"},
        {"01010000", "06112737", "999999", "S"}, {"24027262", "31129999", "999999", "S"},
        // Spans that do not fit six digits: 999999 and "N", never the low digits of the count.
        {"01010000", "07112737", "999999", "N"}, {"01010000", "31129999", "999999", "N"},
        {"23027262", "31129999", "999999", "N"},
    };
    for (const auto& c : cases) {
        const Image in = between(c.a, c.b);
        const Image out = call(in);
        EXPECT_EQ(out.get(LLink::kDaysCode), c.days) << c.a << ".." << c.b;
        EXPECT_EQ(out.get(LLink::kFlag), c.flag) << c.a << ".." << c.b;
        EXPECT_EQ(out.get(LLink::kDateA), c.a);
        EXPECT_EQ(out.get(LLink::kDateB), c.b);
        // The facts of A are written whatever the count.
        EXPECT_NE(out.get(LLink::kWeekday), "~");
        const auto typed = nvx::days_between(num(c.a), num(c.b));
        // The typed call has no filler value: where the byte protocol answers 999999 with "N", it
        // returns an empty optional.
        if (std::string(c.flag) == "S") {
            EXPECT_EQ(typed, num(c.days)) << c.a << ".." << c.b;
        } else {
            EXPECT_FALSE(typed.has_value()) << c.a << ".." << c.b;
        }
    }
}

// Ties the two operations together over random input, so an error in one that the tables miss
// shows up as a disagreement with the other.
TEST(DateArithmetic, CountingBackTheDaysAddedGivesTheSameCount)
{
    // A fixed seed gives the same sequence in each run, so a failure can be repeated.
    std::mt19937 rng(1833);
    for (int i = 0; i < 20000; ++i) {
        const int year = static_cast<int>(rng() % 10000);
        const int month = static_cast<int>(rng() % 12) + 1;
        // Days stop at 28, which exists in every month, so the start date is valid without a
        // check.
        const int day = static_cast<int>(rng() % 28) + 1;
        const std::int64_t a = day * 1000000LL + month * 10000LL + year;
        const std::int64_t n = rng() % 1000000;
        const auto b = nvx::add_days(a, n);
        if (!b) {
            // Refused only when the result would lie past 31/12/9999.
            const auto to_end = nvx::days_between(a, 31129999);
            // The distance to the last day must be smaller than n. It is then below 999999 too,
            // which is why days_between has to return a value here: from 01019999 it gives 364,
            // and adding 365 is rightly refused.
            ASSERT_TRUE(to_end.has_value() && *to_end < n) << a << "+" << n;
            continue;
        }
        ASSERT_TRUE(nvx::valid_date(*b)) << a << "+" << n;
        // n has at most six digits, so the way back fits the count and must give exactly n.
        ASSERT_EQ(nvx::days_between(a, *b), n) << a << "+" << n;
    }
}

// The wrong numbers are close to good ones: dropping the sign of -22062010 or the first digit of
// 122062010 would leave a valid date. Day counts are limited to 0 to 999999, as in the six-digit
// field.
TEST(DateTyped, OutOfRangeArgumentsAreInvalid)
{
    EXPECT_FALSE(nvx::valid_date(0));
    EXPECT_FALSE(nvx::valid_date(-22062010));
    EXPECT_FALSE(nvx::valid_date(122062010));
    EXPECT_FALSE(nvx::add_days(22062010, -1).has_value());
    EXPECT_FALSE(nvx::add_days(22062010, 1000000).has_value());
    // Zero as B means adding days in the byte protocol, but days_between has no such meaning and
    // treats it as an invalid date.
    EXPECT_FALSE(nvx::days_between(22062010, 0).has_value());
    EXPECT_FALSE(nvx::days_between(0, 22062010).has_value());
}
