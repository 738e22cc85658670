/*
 * Tests that pin down, byte by byte, four fixed-length file records and four views over
 * process-wide shared memory. Each layout is restated here as a table of offsets and lengths, and
 * check_fields drives every row of a table through its setter and getter, comparing the whole
 * record each time. Beside the tables, further tests compare new records with hand-built strings,
 * follow keys from setter to file layout, and try values, lengths and indexes at and just past
 * their limits. The shared views hold no private copy: a view and a raw pointer to the same named
 * area see each other's writes, so those tests clear or overwrite the area before relying on its
 * contents.
 */
#include "zelta/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "zelta/shared_record.h"
#include "zelta/shared_records.h"

using namespace zelta;

namespace {

// One field as the record layout lists it (offset and length written here from the layout
// tables, never taken from the code under test) and the accessors that reach it.
template <class R>
struct FieldCase {
    std::string name;
    // Counted from zero, so a field occupies bytes offset to offset + length - 1.
    std::size_t offset;
    std::size_t length;
    // check_fields tells the two kinds apart by whether this function is set, so a text case must
    // fill it and a number case must leave it empty.
    std::function<void(R&, std::string_view)> set_text;  // empty for a number
    std::function<std::string(const R&)> get_text;
    std::function<bool(R&, std::int64_t)> set_number;    // empty for a text
    std::function<std::int64_t(const R&)> get_number;
};

// Callers have to name the record type, as in text<R>(...): the compiler can't deduce R through
// std::function from a member pointer or a lambda.
template <class R>
FieldCase<R> text(std::string name, std::size_t offset, std::size_t length,
                  std::function<void(R&, std::string_view)> set, std::function<std::string(const R&)> get)
{
    return {std::move(name), offset, length, std::move(set), std::move(get), {}, {}};
}

// The setter's bool matters here: check_fields expects true for a value that fits and false for
// one that is refused.
template <class R>
FieldCase<R> number(std::string name, std::size_t offset, std::size_t length,
                    std::function<bool(R&, std::int64_t)> set, std::function<std::int64_t(const R&)> get)
{
    return {std::move(name), offset, length, {}, {}, std::move(set), std::move(get)};
}

// The largest value n digits can hold, built one digit at a time: n = 3 goes 9, 99, 999. The
// widest field tested has 11 digits, so nines(n) + 1 stays far inside 64 bits.
std::int64_t nines(std::size_t n)
{
    std::int64_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v = v * 10 + 9;
    return v;
}

// A text that differs from blanks, "X", "S" and digits in every byte, with a Windows-1252
// letter in it so that bytes above 127 pass through untouched.
std::string distinctive_text(std::size_t n)
{
    // For n = 5 the result is "abc", the byte E7, then "e". A one-byte field gets "a".
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += (i % 7 == 3) ? '\xE7' : static_cast<char>('a' + i % 26);
    return s;
}

// Takes a copy, which matters most for the shared views: their bytes change underneath, so a
// before/after comparison needs a frozen "before".
template <class R>
std::string snapshot(const R& r)
{
    return std::string(r.bytes());
}

// The first position where `got` differs from `want`, or npos.
std::size_t first_difference(const std::string& got, const std::string& want)
{
    // Strings of unequal length are not compared byte by byte; the shorter length is reported, so
    // 5 bytes against 7 gives 5.
    if (got.size() != want.size())
        return std::min(got.size(), want.size());
    // This form of std::mismatch reads `want` for as many bytes as `got` has, which is only valid
    // because the sizes were found equal above.
    auto m = std::mismatch(got.begin(), got.end(), want.begin());
    return m.first == got.end() ? std::string::npos : static_cast<std::size_t>(m.first - got.begin());
}

// For every field: a distinctive value written through the setter lands on exactly the bytes
// of the field and nowhere else, and reads back through the getter. Numbers too wide or
// negative are refused without a trace. The fields together cover the record without gap or
// overlap, so no byte escapes the table.
template <class R>
void check_fields(const std::function<R()>& fresh, std::size_t record_length, std::vector<FieldCase<R>> cases)
{
    // The tables append repeated rows after the single fields, so they arrive out of order. The
    // walk below needs ascending offsets, and sorting the by-value copy leaves the caller's table
    // alone.
    std::sort(cases.begin(), cases.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    std::size_t next = 0;
    for (const auto& c : cases) {
        // `next` is the end of the previous field. In PARAMET-REC, PAR-KEY covers byte 0, so
        // PAR-CODIEMP must start at 1 and, being 3 long, PAR-RAZASOC at 4. A larger offset is a
        // gap, a smaller one an overlap.
        EXPECT_EQ(c.offset, next) << "gap or overlap before " << c.name;
        next = c.offset + c.length;
    }
    EXPECT_EQ(next, record_length) << "the fields do not reach the end of the record";

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each field starts from a fresh record, so a byte left behind by one case can't hide or
        // cause an error in the next.
        R rec = fresh();
        const std::string before = snapshot(rec);
        // The expectation is the untouched record with only this field's range replaced by text of
        // the same length. Any byte changed outside the range therefore shows up in the final
        // comparison.
        std::string want = before;
        if (c.set_text) {
            const std::string value = distinctive_text(c.length);
            c.set_text(rec, value);
            want.replace(c.offset, c.length, value);
            EXPECT_EQ(c.get_text(rec), value);
        } else {
            // A failed ASSERT returns from check_fields at once, so the remaining fields of the
            // table go unchecked in that run.
            ASSERT_TRUE(c.set_number(rec, nines(c.length)));
            want.replace(c.offset, c.length, std::string(c.length, '9'));
            EXPECT_EQ(c.get_number(rec), nines(c.length));

            const std::string written = snapshot(rec);
            // One above the maximum needs one digit more: for a 3-byte field 999 fits and 1000
            // must be refused. The snapshot taken just before proves that neither refusal wrote
            // anything.
            EXPECT_FALSE(c.set_number(rec, nines(c.length) + 1));
            EXPECT_FALSE(c.set_number(rec, -1));
            EXPECT_EQ(snapshot(rec), written) << "a refused number changed the record";

            // A small value must overwrite the whole field and not just its last digit: after 999,
            // storing 1 in three bytes has to give "001".
            ASSERT_TRUE(c.set_number(rec, 1));
            EXPECT_EQ(c.get_number(rec), 1);
            EXPECT_EQ(snapshot(rec).substr(c.offset, c.length), std::string(c.length - 1, '0') + "1");
            // Puts the nines back, because `want` was built with nines and the comparison after
            // the branch covers both kinds of field.
            c.set_number(rec, nines(c.length));
        }
        const std::string after = snapshot(rec);
        const std::size_t at = first_difference(after, want);
        EXPECT_EQ(at, std::string::npos) << "byte " << at << " is wrong (field at " << c.offset << ", length "
                                         << c.length << ")";
    }
}

// Takes the count first, then the piece to repeat; a count of zero gives an empty string.
std::string times(std::size_t n, const std::string& s)
{
    std::string r;
    for (std::size_t i = 0; i < n; ++i)
        r += s;
    return r;
}

std::string blanks(std::size_t n) { return std::string(n, ' '); }
std::string zeros(std::size_t n) { return std::string(n, '0'); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// PARAMET-REC

TEST(ParametRec, EveryFieldLiesAtItsOffset)
{
    using R = ParametRec;
    // Fields that occur once. The jumps after byte 108 and after byte 1572 are filled by the loops
    // below, and check_fields would report a missing row as a gap.
    std::vector<FieldCase<R>> cases = {
        number<R>("PAR-KEY", 0, 1, &R::set_par_key, &R::par_key),
        number<R>("PAR-CODIEMP", 1, 3, &R::set_codiemp, &R::codiemp),
        text<R>("PAR-RAZASOC", 4, 40, &R::set_razasoc, &R::razasoc),
        text<R>("PAR-RESERVED", 44, 20, &R::set_reserved, &R::reserved),
        text<R>("PAR-NOMECRA", 64, 25, &R::set_nomecra, &R::nomecra),
        number<R>("PAR-NGRUPOS", 89, 1, &R::set_ngrupos, &R::ngrupos),
        number<R>("PAR-DTSIS", 90, 8, &R::set_dtsis, &R::dtsis),
        text<R>("PAR-SENHPAR", 98, 10, &R::set_senhpar, &R::senhpar),
        text<R>("PAR-SEPARACAO", 108, 1, &R::set_separacao, &R::separacao),
        number<R>("PAR-ARREDOND", 1569, 1, &R::set_arredond, &R::arredond),
        number<R>("PAR-REFEREN", 1570, 3, &R::set_referen, &R::referen),
        text<R>("PAR-FILLER", 1775, 100, &R::set_filler, &R::filler),
    };
    for (int r = 1; r <= 20; ++r) {
        // Twenty rows of 3 + 15 + 15 + 1 + 15 = 49 bytes. Row 1 starts at 109, row 20 at 109 + 49
        // * 19 = 1040, and the table ends just before byte 1089, where the header lines begin.
        const std::size_t row = 109 + 49 * (r - 1);
        const std::string n = " row " + std::to_string(r);
        // Adapts a setter and getter that take a row number to the plain signatures of FieldCase.
        // The stored lambdas capture r and the member pointers by value because they run in
        // check_fields, long after this iteration's variables are gone.
        auto t = [&](const char* name, std::size_t off, std::size_t len, void (R::*set)(int, std::string_view),
                     std::string (R::*get)(int) const) {
            cases.push_back(text<R>(name + n, row + off, len, [=](R& x, std::string_view v) { (x.*set)(r, v); },
                                    [=](const R& x) { return (x.*get)(r); }));
        };
        t("TAB-CODIBCO", 0, 3, &R::set_tab_codibco, &R::tab_codibco);
        t("TAB-DEPARTA", 3, 15, &R::set_tab_departa, &R::tab_departa);
        t("TAB-SITUACA", 18, 15, &R::set_tab_situaca, &R::tab_situaca);
        t("TAB-LANCREC", 33, 1, &R::set_tab_lancrec, &R::tab_lancrec);
        t("TAB-PERIODO", 34, 15, &R::set_tab_periodo, &R::tab_periodo);
    }
    // Four header lines of 70 bytes fill 1089 to 1368 and four footer lines of 50 fill 1369 to
    // 1568, which leads straight to PAR-ARREDOND at 1569. Here i is captured by value for the same
    // reason as r above.
    for (int i = 1; i <= 4; ++i) {
        cases.push_back(text<R>("PAR-OBSCABE " + std::to_string(i), 1089 + 70 * (i - 1), 70,
                                [i](R& x, std::string_view v) { x.set_obscabe(i, v); },
                                [i](const R& x) { return x.obscabe(i); }));
        cases.push_back(text<R>("PAR-OBSRODA " + std::to_string(i), 1369 + 50 * (i - 1), 50,
                                [i](R& x, std::string_view v) { x.set_obsroda(i, v); },
                                [i](const R& x) { return x.obsroda(i); }));
    }
    for (int k = 1; k <= 7; ++k)
        cases.push_back(text<R>("PAR-NOTAS " + std::to_string(k), 1573 + (k - 1), 1,
                                [k](R& x, std::string_view v) { x.set_notas(k, v); },
                                [k](const R& x) { return x.notas(k); }));
    // A row is 30 bytes of text and 9 digits, 39 in all. Row 5 starts at 1580 + 39 * 4 = 1736 and
    // ends at 1774, right before PAR-FILLER.
    for (int i = 1; i <= 5; ++i) {
        const std::size_t row = 1580 + 39 * (i - 1);
        cases.push_back(text<R>("PAR-ADIDESC " + std::to_string(i), row, 30,
                                [i](R& x, std::string_view v) { x.set_adidesc(i, v); },
                                [i](const R& x) { return x.adidesc(i); }));
        cases.push_back(number<R>("PAR-ADIVALO " + std::to_string(i), row + 30, 9,
                                  [i](R& x, std::int64_t v) { return x.set_adivalo(i, v); },
                                  [i](const R& x) { return x.adivalo(i); }));
    }
    check_fields<R>([] { return R(); }, 1875, cases);
}

TEST(ParametRec, NewRecordHoldsTheCreationValuesByteForByte)
{
    // Written out in record order. The 980 blanks are the 20 table rows of 49 bytes, and the 480
    // are four header lines of 70 plus four footer lines of 50.
    const std::string want = "1" + zeros(3) + std::string(40, 'X') + std::string(20, 'X') + blanks(25) + "1" +
                             zeros(8) + blanks(10) + blanks(1) + blanks(980) + blanks(480) + "3" + "030" +
                             std::string(7, 'S') + times(5, blanks(30) + zeros(9)) + blanks(100);
    // Checks the hand-built string itself first, so that a miscounted piece is reported as such
    // and not as a fault in the record.
    ASSERT_EQ(want.size(), 1875u);
    ParametRec rec;
    EXPECT_EQ(ParametRec::kLength, 1875u);
    EXPECT_EQ(rec.bytes(), want);

    // What the readers rely on in a new installation.
    EXPECT_EQ(rec.separacao(), " ");
    // The getter returns the field at its full ten bytes, blanks included, so a test for "no text"
    // has to trim first.
    EXPECT_EQ(rtrim(rec.senhpar()), "");
    for (int r = 1; r <= 20; ++r)
        EXPECT_EQ(rec.tab_lancrec(r), " ");
    EXPECT_EQ(rec.dtsis(), 0);
    EXPECT_EQ(rec.arredond(), 3);
    EXPECT_EQ(rec.referen(), 30);
}

TEST(ParametRec, RowAndExtraCostBoundaries)
{
    // Both ends of the row arithmetic: TAB-PERIODO of row 20 starts at 1040 + 34 = 1074, and its
    // 15 bytes end at 1088.
    EXPECT_EQ(ParametRec::tab_codibco_field(1).offset, 109u);
    EXPECT_EQ(ParametRec::tab_codibco_field(20).offset, 1040u);
    const TextField last = ParametRec::tab_periodo_field(20);
    EXPECT_EQ(last.offset + last.length - 1, 1088u);

    EXPECT_EQ(ParametRec::adidesc_field(5).offset, 1736u);
    const NumField value = ParametRec::adivalo_field(5);
    EXPECT_EQ(value.offset, 1766u);
    EXPECT_EQ(value.offset + value.length - 1, 1774u);
    // Two decimals means the stored integer counts hundredths: the setter takes 123456789 for
    // 1.234.567,89, and no separator is stored.
    EXPECT_EQ(value.decimals, 2);

    // 1.234.567,89 in extra-cost row 5: the nine digits at 1766..1774, nothing after them moved.
    ParametRec rec;
    ASSERT_TRUE(rec.set_adivalo(5, 123456789));
    EXPECT_EQ(rec.bytes().substr(1766, 9), "123456789");
    EXPECT_EQ(rec.bytes().substr(1775), blanks(100));
}

TEST(ParametRec, BanknoteFlagsRunFromTheLargestNote)
{
    ParametRec rec;
    // The flags are single bytes, number 1 at 1573 and number 7 at 1579. The five between them
    // keep the "S" a new record is created with.
    rec.set_notas(1, ParametRec::kNo);
    rec.set_notas(7, ParametRec::kNo);
    EXPECT_EQ(rec.bytes().substr(1573, 7), "NSSSSSN");
    EXPECT_EQ(ParametRec::kBanknoteReais.front(), 100);
    EXPECT_EQ(ParametRec::kBanknoteReais.back(), 1);
}

TEST(ParametRec, FileAndKey)
{
    EXPECT_EQ(ParametRec::file_name(), "PARAMET.NVX");
    const FileLayout l = ParametRec::file_layout();
    EXPECT_EQ(l.record_length, 1875u);
    // One key, PAR-KEY, without duplicates. A new record already carries "1" there, so it has its
    // key before any setter is called.
    ASSERT_EQ(l.keys.size(), 1u);
    EXPECT_EQ(l.keys[0].offset, 0u);
    EXPECT_EQ(l.keys[0].length, 1u);
    EXPECT_FALSE(l.keys[0].duplicates);
    EXPECT_EQ(ParametRec().key(), "1");
}

// ---------------------------------------------------------------------------------------------
// EVENTOS-REC

TEST(EventosRec, EveryFieldOfEveryEntryLiesAtItsOffset)
{
    using R = EventosRec;
    std::vector<FieldCase<R>> cases = {number<R>("EVT-KEY", 0, 1, &R::set_evt_key, &R::evt_key)};
    for (int c = 1; c <= 150; ++c) {
        // After the one-byte key come 150 entries of 69 bytes, so entry c starts at 1 + 69 * (c -
        // 1) and the last byte used is 1 + 69 * 150 - 1 = 10350.
        const std::size_t e = 1 + 69 * (c - 1);
        const std::string n = " of " + std::to_string(c);
        auto t = [&](const char* name, std::size_t off, std::size_t len, void (R::*set)(int, std::string_view),
                     std::string (R::*get)(int) const) {
            cases.push_back(text<R>(name + n, e + off, len, [=](R& x, std::string_view v) { (x.*set)(c, v); },
                                    [=](const R& x) { return (x.*get)(c); }));
        };
        // The counterpart of t for numbers; it passes on the setter's bool so that check_fields
        // can see a refusal.
        auto m = [&](const char* name, std::size_t off, std::size_t len, bool (R::*set)(int, std::int64_t),
                     std::int64_t (R::*get)(int) const) {
            cases.push_back(number<R>(name + n, e + off, len, [=](R& x, std::int64_t v) { return (x.*set)(c, v); },
                                      [=](const R& x) { return (x.*get)(c); }));
        };
        // Offsets count from the start of the entry. The five texts take 56 bytes, the two amounts
        // 7 + 5, and the sign the last one, which makes 69.
        t("EVT-DESCEVE", 0, 29, &R::set_desceve, &R::desceve);
        t("EVT-REF", 29, 1, &R::set_ref, &R::ref);
        t("EVT-TIPO", 30, 10, &R::set_tipo, &R::tipo);
        t("EVT-BASE", 40, 11, &R::set_base, &R::base);
        t("EVT-FORMA", 51, 5, &R::set_forma, &R::forma);
        m("EVT-VALFIXO", 56, 7, &R::set_valfixo, &R::valfixo);
        m("EVT-PERFIXO", 63, 5, &R::set_perfixo, &R::perfixo);
        t("EVT-SINAL", 68, 1, &R::set_sinal, &R::sinal);
    }
    check_fields<R>([] { return R(); }, 10351, cases);
}

TEST(EventosRec, NewTableIsBlankWithKeyOne)
{
    // An empty entry isn't all blanks: 56 blanks, then 12 zeros for the two number fields, then a
    // blank sign. Anything that resets an entry has to reproduce this mix.
    const std::string entry = blanks(29) + " " + blanks(10) + blanks(11) + blanks(5) + zeros(7) + zeros(5) + " ";
    const std::string want = "1" + times(150, entry);
    ASSERT_EQ(want.size(), 10351u);
    EventosRec rec;
    EXPECT_EQ(rec.bytes(), want);
    for (int c = 1; c <= 150; ++c)
        EXPECT_FALSE(rec.registered(c)) << c;
    EXPECT_EQ(rec.key(), "1");
}

TEST(EventosRec, LastEntryEndsAtTheLastByte)
{
    EXPECT_EQ(EventosRec::entry_offset(1), 1u);
    // Entry 150 starts at 1 + 69 * 149 = 10282, and its sign, 68 bytes further on, is the record's
    // last byte, 10350.
    EXPECT_EQ(EventosRec::entry_offset(150), 1u + 69u * 149u);
    const TextField sinal = EventosRec::sinal_field(150);
    EXPECT_EQ(sinal.offset, 10350u);
    EXPECT_EQ(sinal.offset + sinal.length, EventosRec::kLength);
}

TEST(EventosRec, ValueSetsAreStoredAsTheSystemSpellsThem)
{
    EventosRec rec;
    // `off` counts from the start of the entry and `stored` is the value padded to the field's
    // full width, so comparing it also checks the trailing blanks.
    struct Case { void (EventosRec::*set)(int, std::string_view); std::string_view value; std::size_t off; std::string stored; };
    // The longest base value, with its 11 bytes, fills its field exactly. Each test of a shorter
    // value after a longer one, such as "Desconto" after "Vencimento", also shows that leftovers
    // are blanked out.
    const Case cases[] = {
        {&EventosRec::set_tipo, EventosRec::kTipoVencimento, 30, "Vencimento"},
        {&EventosRec::set_tipo, EventosRec::kTipoDesconto, 30, "Desconto  "},
        {&EventosRec::set_base, EventosRec::kBaseSalario, 40, "Sal\xE1rio    "},
        {&EventosRec::set_base, EventosRec::kBaseGrt, 40, "GRT        "},
        {&EventosRec::set_base, EventosRec::kBaseSalarioGrt, 40, "Sal\xE1rio+GRT"},
        {&EventosRec::set_forma, EventosRec::kFormaBanco, 51, "Banco"},
        {&EventosRec::set_forma, EventosRec::kFormaGrt, 51, "GRT  "},
        {&EventosRec::set_sinal, EventosRec::kSinalPlus, 68, "+"},
        {&EventosRec::set_sinal, EventosRec::kSinalMinus, 68, "-"},
        {&EventosRec::set_sinal, EventosRec::kSinalPercent, 68, " "},
        {&EventosRec::set_ref, EventosRec::kRefYes, 29, "S"},
        {&EventosRec::set_ref, EventosRec::kRefNo, 29, "N"},
    };
    // Entries count from 1, so pay code 37 has 36 entries before it and starts at 1 + 69 * 36 =
    // 2485.
    const std::size_t e = 1 + 69 * 36;  // pay code 37
    for (const auto& c : cases) {
        (rec.*c.set)(37, c.value);
        EXPECT_EQ(rec.bytes().substr(e + c.off, c.stored.size()), c.stored) << c.value;
    }
    EXPECT_EQ(EventosRec::kBaseSalario.size(), 7u);  // "á" is one byte

    // Seven nines is the most this field holds. Both numbers are kept in hundredths, so 100
    // percent is 10000 and just fits the five digits of EVT-PERFIXO.
    ASSERT_TRUE(rec.set_valfixo(37, 9999999));  // 99.999,99
    EXPECT_EQ(rec.bytes().substr(e + 56, 7), "9999999");
    ASSERT_TRUE(rec.set_perfixo(37, 10000));  // 100,00 %
    EXPECT_EQ(rec.bytes().substr(e + 63, 5), "10000");
}

TEST(EventosRec, RegisteredOnlyWithADescription)
{
    EventosRec rec;
    // Everything but the description is filled in first, and the description is then written as 29
    // blanks: neither makes the code count as registered. Only a non-blank description does.
    rec.set_tipo(40, EventosRec::kTipoDesconto);
    rec.set_base(40, EventosRec::kBaseGrt);
    rec.set_forma(40, EventosRec::kFormaGrt);
    rec.set_valfixo(40, 1500);
    rec.set_desceve(40, blanks(29));
    EXPECT_FALSE(rec.registered(40));
    rec.set_desceve(40, "X");
    EXPECT_TRUE(rec.registered(40));
    // The neighbours stay unregistered, so the description written for 40 neither spilled over nor
    // was looked up in the wrong entry.
    EXPECT_FALSE(rec.registered(39));
    EXPECT_FALSE(rec.registered(41));
}

TEST(EventosRec, BlankEntryRestoresOnlyThatEntry)
{
    EventosRec rec;
    // Three adjacent entries get the same contents, and only the middle one is blanked. Entry 21
    // lies at 1381 to 1449, so a clear that is a byte too long or too short damages 20 or 22 or
    // leaves a rest in 21.
    for (int c : {20, 21, 22}) {
        rec.set_desceve(c, "GRT F\xC9RIAS");
        rec.set_ref(c, "S");
        rec.set_tipo(c, EventosRec::kTipoVencimento);
        rec.set_base(c, EventosRec::kBaseGrt);
        rec.set_forma(c, EventosRec::kFormaGrt);
        rec.set_valfixo(c, 1);
        rec.set_perfixo(c, 1108);
        rec.set_sinal(c, "+");
    }
    const std::string before = rec.bytes();
    rec.blank_entry(21);
    const std::size_t e = 1 + 69 * 20;
    // The entry returns to the state of a new table, with zeros in the number fields and not
    // blanks.
    EXPECT_EQ(rec.bytes().substr(e, 69), blanks(56) + zeros(12) + " ");
    EXPECT_EQ(rec.bytes().substr(0, e), before.substr(0, e));
    EXPECT_EQ(rec.bytes().substr(e + 69), before.substr(e + 69));
}

TEST(EventosRec, FileAndKey)
{
    EXPECT_EQ(EventosRec::file_name(), "EVENTOS.NVX");
    const FileLayout l = EventosRec::file_layout();
    EXPECT_EQ(l.record_length, 10351u);
    ASSERT_EQ(l.keys.size(), 1u);
    EXPECT_EQ(l.keys[0].offset, 0u);
    EXPECT_EQ(l.keys[0].length, 1u);
    EXPECT_FALSE(l.keys[0].duplicates);
}

// ---------------------------------------------------------------------------------------------
// FUNCION

TEST(Funcion, EveryFieldLiesAtItsOffset)
{
    using R = Funcion;
    // The single fields run without a gap up to byte 180 and resume at 1381. The 1200 bytes
    // between belong to the slots added below.
    std::vector<FieldCase<R>> cases = {
        number<R>("CODIFUN", 0, 6, &R::set_codifun, &R::codifun),
        text<R>("NOMEFUN", 6, 45, &R::set_nomefun, &R::nomefun),
        number<R>("CODIFUN-ALT", 51, 6, &R::set_codifun_alt, &R::codifun_alt),
        text<R>("NOMECRA", 57, 15, &R::set_nomecra, &R::nomecra),
        number<R>("NUMECPF", 72, 11, &R::set_numecpf, &R::numecpf),
        text<R>("NUMERRG", 83, 17, &R::set_numerrg, &R::numerrg),
        number<R>("DATADMI", 100, 8, &R::set_datadmi, &R::datadmi),
        number<R>("DATDEMI", 108, 8, &R::set_datdemi, &R::datdemi),
        number<R>("VALOSAL", 116, 7, &R::set_valosal, &R::valosal),
        number<R>("VALOGRT", 123, 7, &R::set_valogrt, &R::valogrt),
        number<R>("VALOCXA", 130, 7, &R::set_valocxa, &R::valocxa),
        number<R>("DEPARTA", 137, 2, &R::set_departa, &R::departa),
        text<R>("NOCARGO", 139, 20, &R::set_nocargo, &R::nocargo),
        number<R>("SITUACA", 159, 2, &R::set_situaca, &R::situaca),
        number<R>("PERIODO", 161, 2, &R::set_periodo, &R::periodo),
        number<R>("NRGRUPO", 163, 1, &R::set_nrgrupo, &R::nrgrupo),
        number<R>("CODIBCO", 164, 2, &R::set_codibco, &R::codibco),
        number<R>("AGENCIA", 166, 7, &R::set_agencia, &R::agencia),
        number<R>("NRCONTA", 173, 7, &R::set_nrconta, &R::nrconta),
        number<R>("NDIGITO", 180, 1, &R::set_ndigito, &R::ndigito),
        text<R>("OBSERVA", 1381, 50, &R::set_observa, &R::observa),
        text<R>("FUN-RESERVED", 1431, 50, &R::set_fun_reserved, &R::fun_reserved),
    };
    for (int g = 1; g <= 4; ++g)
        for (int i = 1; i <= 20; ++i) {
            // Four groups of 20 slots, 15 bytes each, so a group takes 300 bytes. Group 3, slot 20
            // starts at 181 + 600 + 285 = 1066.
            const std::size_t s = 181 + 300 * (g - 1) + 15 * (i - 1);
            const std::string n = " g" + std::to_string(g) + " i" + std::to_string(i);
            // Like the earlier helpers, but the accessors take two indexes, group before slot;
            // both are captured by value for use after the loop.
            auto m = [&](const char* name, std::size_t off, std::size_t len, bool (R::*set)(int, int, std::int64_t),
                         std::int64_t (R::*get)(int, int) const) {
                cases.push_back(number<R>(name + n, s + off, len,
                                          [=](R& x, std::int64_t v) { return (x.*set)(g, i, v); },
                                          [=](const R& x) { return (x.*get)(g, i); }));
            };
            m("CODIEVE", 0, 3, &R::set_slot_codieve, &R::slot_codieve);
            m("VALFIXO", 3, 7, &R::set_slot_valfixo, &R::slot_valfixo);
            m("PERFIXO", 10, 5, &R::set_slot_perfixo, &R::slot_perfixo);
        }
    check_fields<R>([] { return R(); }, 1481, cases);
}

TEST(Funcion, NewRecordHoldsTheStartValues)
{
    // The 1200 zeros are the 80 slots: all three parts of a slot are numbers, so an empty slot has
    // no blanks in it.
    const std::string want = zeros(6) + blanks(45) + zeros(6) + blanks(15) + zeros(11) + blanks(17) + zeros(8) +
                             zeros(8) + zeros(7) + zeros(7) + zeros(7) + zeros(2) + blanks(20) + zeros(2) + zeros(2) +
                             zeros(1) + zeros(2) + zeros(7) + zeros(7) + zeros(1) + zeros(1200) + blanks(50) +
                             blanks(50);
    ASSERT_EQ(want.size(), 1481u);
    EXPECT_EQ(Funcion().bytes(), want);
}

TEST(Funcion, AReservationIsACodeWithABlankName)
{
    struct Case {
        const char* name;
        bool reservation;
    };
    // One non-blank byte anywhere makes a name, a leading blank doesn't undo it, and bytes above
    // 127 count like any other letter.
    const Case cases[] = {{"", true}, {"   ", true}, {"A", false}, {" JOS\xC9", false}, {"\xC9", false}};
    for (const Case& c : cases) {
        Funcion f;
        f.set_codifun(7);
        f.set_nomefun(c.name);
        EXPECT_EQ(f.is_reservation(), c.reservation) << "name \"" << c.name << "\"";
    }
    // Only the name decides: a reservation with a salary and department is still one.
    Funcion r;
    r.set_valosal(100000);
    r.set_departa(3);
    EXPECT_TRUE(r.is_reservation());
}

TEST(Funcion, Keys)
{
    Funcion f;
    // A reserved record: its alternate key is 45 blanks and "000000", ahead of every name.
    f.set_codifun(42);
    // key() is the code padded to six digits. alt_key() is the name followed by CODIFUN-ALT, a
    // separate field that set_codifun leaves alone, which is why it still reads "000000" here.
    EXPECT_EQ(f.key(), "000042");
    EXPECT_EQ(f.alt_key(), blanks(45) + "000000");

    f.set_nomefun("JOS\xC9 DA SILVA");
    // The second copy of the code has to be set by the caller, otherwise the alternate key would
    // keep ending in "000000".
    f.set_codifun_alt(42);
    EXPECT_EQ(f.alt_key(), "JOS\xC9 DA SILVA" + blanks(45 - 13) + "000042");
    EXPECT_EQ(f.alt_key().size(), 51u);

    ASSERT_TRUE(f.set_codifun(999999));
    EXPECT_EQ(f.key(), "999999");

    EXPECT_EQ(Funcion::file_name(), "FUNCION.NVX");
    const FileLayout l = Funcion::file_layout();
    EXPECT_EQ(l.record_length, 1481u);
    ASSERT_EQ(l.keys.size(), 2u);
    EXPECT_EQ(l.keys[0].offset, 0u);
    EXPECT_EQ(l.keys[0].length, 6u);
    EXPECT_FALSE(l.keys[0].duplicates);
    // The alternate key is one stretch, 45 bytes of name and 6 of code, bytes 6 to 56. It has to
    // allow duplicates, since records with a blank name and a zero second code all share the same
    // value.
    EXPECT_EQ(l.keys[1].offset, 6u);
    EXPECT_EQ(l.keys[1].length, 51u);
    EXPECT_TRUE(l.keys[1].duplicates);
}

TEST(Funcion, RgKeepsItsFirstSeventeenCharacters)
{
    Funcion f;
    // Twenty characters go into a 17-byte field: text that is too long is cut on the right, where
    // a number that is too wide would be refused.
    f.set_numerrg("12345678901234567890");
    EXPECT_EQ(f.numerrg(), "12345678901234567");
    EXPECT_EQ(f.bytes().substr(100, 8), zeros(8)) << "the cut text ran into DATADMI";
}

TEST(Funcion, AReservationIsACodeWhoseNameIsBlank)
{
    struct Case {
        const char* name;
        bool reservation;
    } cases[] = {{"", true},
                 {"   ", true},
                 {"ANA", false},
                 {" ANA", false},  // a leading blank is still a name
                 {"\xC1LVARO", false}};
    for (const Case& c : cases) {
        Funcion f;
        ASSERT_TRUE(f.set_codifun(121));
        f.set_nomefun(c.name);
        EXPECT_EQ(f.is_reservation(), c.reservation) << "name \"" << c.name << "\"";
    }
    // A name in the last position only is a name.
    Funcion tail;
    // Writes straight into byte 6 + 45 - 1 = 50, the last of the name, leaving 44 blanks before
    // it. A blank test that stops early would miss it.
    tail.bytes()[Funcion::kNomefun.offset + Funcion::kNomefun.length - 1] = 'Z';
    EXPECT_FALSE(tail.is_reservation());
    // The record the employee form writes for a new code: code, blanks, zeros.
    Funcion reserved;
    ASSERT_TRUE(reserved.set_codifun(999999));
    EXPECT_TRUE(reserved.is_reservation());
}

TEST(Funcion, ClearSlotEmptiesAllFifteenBytes)
{
    Funcion f;
    // Group 3 starts at 781, and its slot 20 lies 15 * 19 bytes further, at 1066. The three parts
    // join without separators: "150", "1234567", "99999".
    ASSERT_TRUE(f.set_slot_codieve(3, 20, 150));
    ASSERT_TRUE(f.set_slot_valfixo(3, 20, 1234567));
    ASSERT_TRUE(f.set_slot_perfixo(3, 20, 99999));
    EXPECT_EQ(f.bytes().substr(781 + 15 * 19, 15), "150123456799999");
    f.clear_slot(3, 20);
    // Comparing the whole record with a new one proves two things at once: the slot is back to its
    // zeros, and clearing it changed nothing around it.
    EXPECT_EQ(f.bytes(), Funcion().bytes());
}

TEST(Funcion, SlotGroupOfEachPayslipType)
{
    // The pairing is crossed and not one to one: payslip type 1 uses group 2, type 2 group 1, type
    // 3 group 4 and type 4 group 3. Other types give 0, which is no group: the slot accessors
    // throw on it, so callers must check first.
    const std::pair<int, int> cases[] = {{1, 2}, {2, 1}, {3, 4}, {4, 3}, {5, 0}, {6, 0}, {0, 0}, {7, 0}};
    for (auto [type, group] : cases)
        EXPECT_EQ(Funcion::slot_group_for_type(type), group) << "type " << type;
    // These tie the constants to places: kEveSal is the first group, at 181, and slot 20 of
    // kEveA13 starts at 1366, the last 15 bytes before OBSERVA.
    EXPECT_EQ(Funcion::slot_offset(Funcion::kEveSal, 1), 181u);
    EXPECT_EQ(Funcion::slot_offset(Funcion::kEveA13, 20), 1381u - 15u);
}

// ---------------------------------------------------------------------------------------------
// RECIBOS

TEST(Recibos, EveryFieldLiesAtItsOffset)
{
    using R = Recibos;
    std::vector<FieldCase<R>> cases = {
        number<R>("REC-CODIFUN", 0, 6, &R::set_rec_codifun, &R::rec_codifun),
        number<R>("REC-DATAREC", 6, 8, &R::set_rec_datarec, &R::rec_datarec),
        number<R>("REC-CODIFUN-ALT", 14, 6, &R::set_rec_codifun_alt, &R::rec_codifun_alt),
        number<R>("TIPOREC", 20, 1, &R::set_tiporec, &R::tiporec),
        number<R>("VLTOTAL", 741, 10, &R::set_vltotal, &R::vltotal),
        number<R>("VLBANCO", 751, 10, &R::set_vlbanco, &R::vlbanco),
        number<R>("VLCAIXA", 761, 10, &R::set_vlcaixa, &R::vlcaixa),
        text<R>("REC-RESERVED", 771, 100, &R::set_rec_reserved, &R::rec_reserved),
    };
    for (int i = 1; i <= 40; ++i) {
        // Forty lines of 3 + 7 + 1 + 7 = 18 bytes follow the 21-byte key, so they fill 21 to 740
        // and VLTOTAL comes next at 741.
        const std::size_t l = 21 + 18 * (i - 1);
        const std::string n = " line " + std::to_string(i);
        auto m = [&](const char* name, std::size_t off, std::size_t len, bool (R::*set)(int, std::int64_t),
                     std::int64_t (R::*get)(int) const) {
            cases.push_back(number<R>(name + n, l + off, len, [=](R& x, std::int64_t v) { return (x.*set)(i, v); },
                                      [=](const R& x) { return (x.*get)(i); }));
        };
        m("CODIEVE", 0, 3, &R::set_codieve, &R::codieve);
        m("REFEREN", 3, 7, &R::set_referen, &R::referen);
        // The earning or deduction mark is the one text among the line's numbers, so it is added
        // directly and not through m.
        cases.push_back(text<R>("VENCDES" + n, l + 10, 1, [=](R& x, std::string_view v) { x.set_vencdes(i, v); },
                                [=](const R& x) { return x.vencdes(i); }));
        m("VALOEVE", 11, 7, &R::set_valoeve, &R::valoeve);
    }
    check_fields<R>([] { return R(); }, 871, cases);
}

TEST(Recibos, NewPayslipHasEmptyLinesZeroTotalsBlankReserve)
{
    // Key zeros, forty empty lines, three ten-digit totals, then the reserve. Only the mark within
    // each line and the reserve are blank.
    const std::string want = zeros(21) + times(40, "000" + zeros(7) + " " + zeros(7)) + zeros(30) + blanks(100);
    ASSERT_EQ(want.size(), 871u);
    EXPECT_EQ(Recibos().bytes(), want);
}

TEST(Recibos, KeyOfThePayslipOfFifthMarch2010)
{
    Recibos rec;
    // A screen date is day, month, year read as one number, so 05/03/2010 loses its leading zero
    // and becomes 5032010. stored_date turns it round to 20100305, the order kept in the record.
    rec.set_key(123, Recibos::stored_date(5032010), 2);
    // The employee code is stored twice, before and after the date. That lets the alternate key,
    // date then employee then type, be a plain stretch of the record, bytes 6 to 20.
    EXPECT_EQ(rec.key(), "000123" "20100305" "000123" "2");
    EXPECT_EQ(rec.alt_key(), "20100305" "000123" "2");
    // make_key gives the same 21 bytes without a record, so a key can be built for a lookup alone.
    EXPECT_EQ(Recibos::make_key(123, 20100305, 2), rec.key());
    EXPECT_EQ(rec.rec_codifun(), 123);
    EXPECT_EQ(rec.rec_codifun_alt(), 123);
    EXPECT_EQ(rec.rec_datarec(), 20100305);
    EXPECT_EQ(rec.tiporec(), 2);
    EXPECT_EQ(rec.bytes().substr(21), Recibos().bytes().substr(21)) << "setting the key touched the lines";
    EXPECT_EQ(Recibos::screen_date(rec.rec_datarec()), 5032010);
}

TEST(Recibos, KeysSortByDate)
{
    // The screen digits compare the other way round; the stored ones sort by date.
    const std::string older = Recibos::make_key(7, Recibos::stored_date(31122009), 2);
    const std::string newer = Recibos::make_key(7, Recibos::stored_date(1012010), 1);
    EXPECT_LT(older, newer);
    Recibos a, b;
    // The older payslip has the larger employee code and the larger type, so the alternate key can
    // only sort right if the date comes first.
    a.set_key(900, Recibos::stored_date(31122009), 6);
    b.set_key(1, Recibos::stored_date(1012010), 1);
    EXPECT_LT(a.alt_key(), b.alt_key());
}

TEST(Recibos, DateConversions)
{
    // Every pair is checked in both directions. Zero stands for no date and stays zero both ways.
    struct Case { std::int64_t screen, stored; } cases[] = {
        {5032010, 20100305}, {31122009, 20091231}, {1012010, 20100101}, {0, 0}, {29022012, 20120229},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Recibos::stored_date(c.screen), c.stored) << c.screen;
        EXPECT_EQ(Recibos::screen_date(c.stored), c.screen) << c.stored;
    }
    // 1205032010 has ten digits; dropping the upper two leaves 05032010, which converts as usual.
    // Negative values are not reduced like this but throw.
    EXPECT_EQ(Recibos::stored_date(1205032010LL), 20100305) << "only the low eight digits are a date";
    EXPECT_THROW(Recibos::stored_date(-5032010), std::invalid_argument);
    EXPECT_THROW(Recibos::screen_date(-1), std::invalid_argument);
}

TEST(Recibos, KeyValuesThatDoNotFitAreRefused)
{
    // Each row breaks just one limit: six digits for the employee, eight for the date, one for the
    // type, and nothing below zero.
    const struct { std::int64_t employee, date, type; } cases[] = {
        {1000000, 20100305, 2}, {-1, 20100305, 2}, {123, 100000000, 2}, {123, -20100305, 2}, {123, 20100305, 10},
        {123, 20100305, -1},
    };
    for (const auto& c : cases) {
        Recibos rec;
        EXPECT_THROW(rec.set_key(c.employee, c.date, c.type), std::invalid_argument)
            << c.employee << " " << c.date << " " << c.type;
        // A refused key must leave no half-written parts, even when the value that doesn't fit is
        // the last one, the type.
        EXPECT_EQ(rec.bytes(), Recibos().bytes());
    }
    // Zero is accepted for all three parts, so an all-zero key can be built and doesn't throw.
    EXPECT_EQ(Recibos::make_key(0, 0, 0), zeros(21));
}

TEST(Recibos, LineBoundariesAndClear)
{
    EXPECT_EQ(Recibos::line_offset(1), 21u);
    const NumField v40 = Recibos::valoeve_field(40);
    EXPECT_EQ(v40.offset + v40.length - 1, 740u);

    Recibos rec;
    ASSERT_TRUE(rec.set_codieve(40, 150));
    ASSERT_TRUE(rec.set_referen(40, 3000));
    rec.set_vencdes(40, Recibos::kDeduction);
    ASSERT_TRUE(rec.set_valoeve(40, 9999999));
    // Read in order: pay code "150", reference "0003000", mark "D", amount "9999999".
    EXPECT_EQ(rec.bytes().substr(21 + 18 * 39, 18), "1500003000D9999999");
    rec.clear_line(40);
    EXPECT_EQ(rec.bytes(), Recibos().bytes());
}

TEST(Recibos, TotalsKeepTheirLowDigitsOnlyThroughTheIntendedMove)
{
    Recibos rec;
    EXPECT_FALSE(rec.set_vltotal(12345678912LL));  // 123.456.789,12 is too wide for 9(8)V99
    EXPECT_EQ(rec.vltotal(), 0);
    // The value has eleven digits and the field ten. The setter refuses it, while put_low_digits
    // drops the leading 1 and stores the rest, so it belongs only where losing high digits is
    // intended. VLBANCO, starting at 751, must stay as it was.
    put_low_digits(rec.bytes(), Recibos::kVltotal, 12345678912LL);
    EXPECT_EQ(rec.vltotal(), 2345678912LL);  // 23.456.789,12
    EXPECT_EQ(rec.bytes().substr(751), Recibos().bytes().substr(751));
}

TEST(Recibos, TypeNames)
{
    // The names are Windows-1252 bytes, with each accented letter or ordinal sign taking one byte.
    // That is why type 3 has a size of 16: 12 letters, a blank, two digits and the sign.
    const char* want[] = {"Adiantamento", "Sal\xE1rio", "Adiantamento 13\xBA", "13\xBA Sal\xE1rio", "Avulso",
                          "Rescis\xE3o"};
    for (int t = 1; t <= 6; ++t)
        EXPECT_EQ(Recibos::type_name(t), want[t - 1]) << t;
    EXPECT_EQ(Recibos::type_name(3).size(), 16u);
    // An unknown type yields an empty name and doesn't throw, unlike an index outside its range.
    for (int t : {0, 7, 9, -1})
        EXPECT_TRUE(Recibos::type_name(t).empty()) << t;
}

TEST(Recibos, FileAndKeys)
{
    EXPECT_EQ(Recibos::file_name(), "RECIBOS.NVX");
    const FileLayout l = Recibos::file_layout();
    EXPECT_EQ(l.record_length, 871u);
    ASSERT_EQ(l.keys.size(), 3u);
    EXPECT_EQ(l.keys[0].offset, 0u);
    EXPECT_EQ(l.keys[0].length, 21u);
    EXPECT_FALSE(l.keys[0].duplicates);
    EXPECT_EQ(l.keys[1].offset, 6u);
    EXPECT_EQ(l.keys[1].length, 15u);
    EXPECT_TRUE(l.keys[1].duplicates);
    // The storage's own key for the dates of one type: type, date, employee.
    Recibos r;
    r.set_key(123456, 20240305, 2);
    // The third key is made of separate pieces: the first is given by offset and length, the
    // others by `parts`, in order. Joined they read "2", "20240305", "123456", so entries group by
    // type, then date, then employee.
    const KeyDef& k = l.keys[2];
    std::string v = r.bytes().substr(k.offset, k.length);
    for (const KeyPart& p : k.parts)
        v += r.bytes().substr(p.offset, p.length);
    EXPECT_EQ(v, "220240305123456");
    EXPECT_TRUE(k.duplicates);
}

// ---------------------------------------------------------------------------------------------
// All four records

TEST(Records, BytesOfTheWrongLengthAreRefused)
{
    // Each constructor is wrapped in a function so one loop can try all four. The argument is
    // passed by value because the constructor takes the bytes over.
    const std::pair<std::size_t, std::function<void(std::string)>> cases[] = {
        {1875, [](std::string b) { ParametRec r(std::move(b)); }},
        {10351, [](std::string b) { EventosRec r(std::move(b)); }},
        {1481, [](std::string b) { Funcion r(std::move(b)); }},
        {871, [](std::string b) { Recibos r(std::move(b)); }},
    };
    for (const auto& [length, make] : cases) {
        // One byte short, one byte long and empty must all throw. Only the exact length is
        // accepted, since every offset depends on it.
        EXPECT_THROW(make(std::string(length - 1, '0')), std::invalid_argument) << length;
        EXPECT_THROW(make(std::string(length + 1, '0')), std::invalid_argument) << length;
        EXPECT_THROW(make(std::string()), std::invalid_argument) << length;
        EXPECT_NO_THROW(make(std::string(length, '0'))) << length;
    }
}

TEST(Records, ReadBytesComeBackUnchanged)
{
    // Whatever another station stored, damaged digits included, survives a load and a save.
    std::string bytes(871, '\0');
    // 37 is odd, so the first 256 positions run through all 256 byte values once. The record has
    // to carry them as they are, without checking or repairing number fields on load.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 37 % 256);
    Recibos rec(bytes);
    EXPECT_EQ(rec.bytes(), bytes);

    Recibos edited;
    edited.set_key(123, 20100305, 2);
    ASSERT_TRUE(edited.set_codieve(1, 1));
    ASSERT_TRUE(edited.set_referen(1, 3000));
    edited.set_vencdes(1, Recibos::kEarning);
    ASSERT_TRUE(edited.set_valoeve(1, 150000));
    ASSERT_TRUE(edited.set_vltotal(150000));
    // Rebuilds a second record from the first one's bytes alone, so what the getters return can
    // only have come from the stored layout.
    const Recibos loaded(edited.bytes());
    EXPECT_EQ(loaded.key(), edited.key());
    EXPECT_EQ(loaded.codieve(1), 1);
    EXPECT_EQ(loaded.referen(1), 3000);
    EXPECT_EQ(loaded.vencdes(1), "V");
    EXPECT_EQ(loaded.valoeve(1), 150000);
    EXPECT_EQ(loaded.vltotal(), 150000);
    // A line that was never written reads as pay code 0 after loading.
    EXPECT_EQ(loaded.codieve(2), 0);
}

TEST(Records, IndexesOutsideTheirRangeAreRefused)
{
    ParametRec p;
    EventosRec e;
    Funcion f;
    Recibos r;
    // The same four records serve every case below, and these copies are compared at the end: a
    // bad index must throw before anything is written.
    const std::string p0 = p.bytes(), e0 = e.bytes(), f0 = f.bytes(), r0 = r.bytes();
    // Indexes count from 1, so the cases take 0 and the first number past the end, for writes,
    // reads and clears alike. Note the difference from values: a number that is too wide returns
    // false, a bad index throws std::out_of_range.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"table row 0", [&] { p.set_tab_codibco(0, "001"); }},
        {"table row 21", [&] { p.set_tab_periodo(21, "x"); }},
        {"table row 21 read", [&] { (void)p.tab_lancrec(21); }},
        {"header line 0", [&] { p.set_obscabe(0, "x"); }},
        {"header line 5", [&] { (void)p.obscabe(5); }},
        {"footer line 5", [&] { p.set_obsroda(5, "x"); }},
        {"banknote 0", [&] { p.set_notas(0, "N"); }},
        {"banknote 8", [&] { p.set_notas(8, "N"); }},
        {"extra cost 0", [&] { p.set_adivalo(0, 1); }},
        {"extra cost 6", [&] { p.set_adidesc(6, "x"); }},
        {"pay code 0", [&] { e.set_desceve(0, "x"); }},
        {"pay code 151", [&] { e.set_valfixo(151, 1); }},
        {"pay code -1", [&] { (void)e.registered(-1); }},
        {"blank pay code 151", [&] { e.blank_entry(151); }},
        {"slot group 0", [&] { f.set_slot_codieve(0, 1, 1); }},
        {"slot group 5", [&] { f.set_slot_valfixo(5, 1, 1); }},
        {"slot 0", [&] { f.set_slot_perfixo(1, 0, 1); }},
        {"slot 21", [&] { f.clear_slot(4, 21); }},
        {"slot 21 read", [&] { (void)f.slot_codieve(1, 21); }},
        {"line 0", [&] { r.set_codieve(0, 1); }},
        {"line 41", [&] { r.set_vencdes(41, "V"); }},
        {"line 41 clear", [&] { r.clear_line(41); }},
    };
    for (const auto& [name, call] : cases)
        EXPECT_THROW(call(), std::out_of_range) << name;
    EXPECT_EQ(p.bytes(), p0);
    EXPECT_EQ(e.bytes(), e0);
    EXPECT_EQ(f.bytes(), f0);
    EXPECT_EQ(r.bytes(), r0);
}

// ---------------------------------------------------------------------------------------------
// Shared records

namespace {

// Views have no state of their own to start from, so a "new" one is the shared area after clear().
// Without that, each field case would begin with what the previous one wrote.
template <class V>
V fresh_view()
{
    V v = V::instance();
    v.clear();
    return v;
}

}  // namespace

TEST(SharedRecords, ViewFieldsLieAtTheirOffsets)
{
    {
        using V = WVd;
        // The same checks work for a view because it offers bytes() and field accessors as a
        // record does. The function is passed itself, so check_fields can reset the area before
        // every field.
        check_fields<V>(fresh_view<V>, 26,
                        {text<V>("VD-VERSION", 0, 13, &V::set_version, &V::version),
                         text<V>("VD-DATE", 13, 13, &V::set_date, &V::date)});
    }
    {
        using V = LFormularios;
        check_fields<V>(fresh_view<V>, 96,
                        {text<V>("LF-TITLE", 0, 50, &V::set_title, &V::title),
                         text<V>("LF-PDF-FLAG", 50, 1, &V::set_pdf_flag, &V::pdf_flag),
                         text<V>("LF-PRTFORM", 51, 2, &V::set_prtform, &V::prtform),
                         text<V>("LF-FORMKIND", 53, 10, &V::set_formkind, &V::formkind),
                         text<V>("LF-FORMSIZE", 63, 10, &V::set_formsize, &V::formsize),
                         text<V>("LF-PRTDIALG", 73, 1, &V::set_prtdialg, &V::prtdialg),
                         text<V>("LF-SETPRTDIALOG", 74, 1, &V::set_setprtdialog, &V::setprtdialog),
                         text<V>("LF-PREVIEW", 75, 1, &V::set_preview, &V::preview),
                         text<V>("LF-FONTFACE", 76, 20, &V::set_fontface, &V::fontface)});
    }
    {
        using V = LDadosPdf;
        check_fields<V>(fresh_view<V>, 102,
                        {text<V>("LP-FILE-NAME", 0, 12, &V::set_file_name, &V::file_name),
                         text<V>("LP-SUBJECT", 12, 40, &V::set_subject, &V::subject),
                         text<V>("LP-RECIPIENT", 52, 50, &V::set_recipient, &V::recipient)});
    }
    {
        using V = WRecKey;
        // The four parts match the first 21 bytes of a payslip record, in the same order and
        // widths.
        check_fields<V>(fresh_view<V>, 21,
                        {number<V>("employee code", 0, 6, &V::set_codifun, &V::codifun),
                         number<V>("date", 6, 8, &V::set_datarec, &V::datarec),
                         number<V>("employee code again", 14, 6, &V::set_codifun_alt, &V::codifun_alt),
                         number<V>("type", 20, 1, &V::set_tiporec, &V::tiporec)});
    }
}

TEST(SharedRecords, ViewsShareTheProcessWideBytes)
{
    WVd vd = WVd::instance();
    vd.set_version("ZELTA 10.06f ");
    vd.set_date(" - 22/06/2010");
    // The C entry point finds the area by name and length. It must be the very memory the view
    // works on, which the pointer comparison below confirms.
    const char* area = static_cast<const char*>(zelta_shared_record("W-VD", 26));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(std::string(area, 26), "ZELTA 10.06f  - 22/06/2010");
    EXPECT_EQ(vd.data(), area);
    // A view obtained later sees text written through an earlier one, since both refer to the same
    // bytes.
    EXPECT_EQ(WVd::instance().version(), "ZELTA 10.06f ");

    // A writer in another language fills the C area; the view reads it.
    char* lf = static_cast<char*>(zelta_shared_record("L-FORMULARIOS", 96));
    ASSERT_NE(lf, nullptr);
    // The area lives as long as the process and may hold bytes from another test, so it is blanked
    // before the title is written. The text goes in without a terminating zero; the blanks after
    // it mark its end.
    std::memset(lf, ' ', 96);
    std::memcpy(lf, "F010200-Listagem de Eventos", 27);
    // Byte 75 is LF-PREVIEW, which the view reads back below.
    lf[75] = '1';
    LFormularios req = LFormularios::instance();
    EXPECT_EQ(rtrim(req.title()), "F010200-Listagem de Eventos");
    EXPECT_EQ(req.preview(), "1");
    // Now the other direction: written through the view, read through the raw pointer at
    // LF-PRTFORM, byte 51.
    req.set_prtform("LA");
    EXPECT_EQ(std::string(lf + 51, 2), "LA");
    req.clear();
    EXPECT_EQ(std::string(lf, 96), blanks(96));

    LDadosPdf pdf = LDadosPdf::instance();
    pdf.set_recipient("ana@example.com");
    const char* lp = static_cast<const char*>(zelta_shared_record("L-DADOS-PDF", 102));
    // The recipient field starts at 52 and is 50 long; 15 characters of text leave 35 blanks,
    // which reach the end of the area.
    EXPECT_EQ(std::string(lp + 52, 50), "ana@example.com" + blanks(35));
}

TEST(SharedRecords, PayslipKeyIsLaidOutAsTheRecordKey)
{
    WRecKey k = WRecKey::instance();
    k.set_none();
    EXPECT_TRUE(k.is_none());
    const char* area = static_cast<const char*>(zelta_shared_record("W-REC-KEY", 21));
    EXPECT_EQ(std::string(area, 21), zeros(21));

    Recibos rec;
    rec.set_key(123, Recibos::stored_date(5032010), 2);
    // The record's key can be handed over as it is because both layouts agree, so no conversion
    // between the parts is needed.
    k.set_key(rec.key());
    EXPECT_FALSE(k.is_none());
    EXPECT_EQ(std::string(area, 21), "000123201003050001232");
    EXPECT_EQ(WRecKey::instance().codifun(), 123);
    EXPECT_EQ(k.datarec(), 20100305);
    EXPECT_EQ(k.codifun_alt(), 123);
    EXPECT_EQ(k.tiporec(), 2);
    EXPECT_EQ(k.key(), rec.key());

    // The payslip entry closing: employee part "000000", the rest kept.
    ASSERT_TRUE(k.set_codifun(0));
    EXPECT_EQ(std::string(area, 21), "000000201003050001232");
    EXPECT_FALSE(k.is_none());

    // Only 20 characters, the type being absent. A key of the wrong length throws and leaves the
    // area as it was, without writing the part that would fit.
    EXPECT_THROW(k.set_key("00012320100305000123"), std::invalid_argument);
    EXPECT_EQ(std::string(area, 21), "000000201003050001232");
}

TEST(Funcion, AReservationIsACodeWhoseNameIsAllBlanks)
{
    struct Case {
        const char* name;
        bool reservation;
    };
    // Covers a leading blank and a first letter above 127; both must count as a name, so the test
    // has to be for blanks and not for plain letters.
    const Case cases[] = {{"", true}, {"   ", true}, {"ANA", false}, {"  ANA", false}, {"\xC9RICA", false}};
    for (const Case& c : cases) {
        Funcion e;
        e.set_codifun(42);
        e.set_nomefun(c.name);
        EXPECT_EQ(e.is_reservation(), c.reservation) << '"' << c.name << '"';
    }
    // A name cut to its last byte is still a name.
    Funcion e;
    e.bytes()[Funcion::kNomefun.offset + Funcion::kNomefun.length - 1] = 'Z';
    EXPECT_FALSE(e.is_reservation());
}

TEST(Funcion, AHireConfirmationUnderWayIsReadFromTheReservedBytes)
{
    struct Case {
        const char* reserved;  // FUN-RESERVED's first bytes
        std::int64_t into;
        std::int64_t from;
        bool reservation;
    };
    // A mark is one capital letter followed by exactly six digits at the start of FUN-RESERVED. P
    // is read by confirming_into and E by confirming_from; each returns 0 when its own mark is
    // absent or malformed.
    const Case cases[] = {
        {"", 0, 0, false},
        {"P000070", 70, 0, false},       // the provisional record: still the employee
        {"E000050", 0, 50, true},        // the copy under the permanent code: no employee yet
        {"E999999", 0, 999999, true},
        {"X000070", 0, 0, false},        // another mark
        {"p000070", 0, 0, false},
        {" P000070", 0, 0, false},
        {"P", 0, 0, false},              // no code: no move
        {"E      ", 0, 0, false},
        {"P 00070", 0, 0, false},        // a blank among the digits
        {"P00007:", 0, 0, false},        // bytes whose low bits look like digits
        {"E0000-5", 0, 0, false},
        {"E00005\xB9", 0, 0, false},
        {"P+00070", 0, 0, false},
    };
    for (const Case& c : cases) {
        // The name is filled in on purpose: a reservation reported here can't come from a blank
        // name, only from a valid E mark.
        Funcion e;
        e.set_codifun(50);
        e.set_nomefun("ANA");
        e.set_fun_reserved(c.reserved);
        EXPECT_EQ(e.confirming_into(), c.into) << '"' << c.reserved << '"';
        EXPECT_EQ(e.confirming_from(), c.from) << '"' << c.reserved << '"';
        EXPECT_EQ(e.is_reservation(), c.reservation) << '"' << c.reserved << '"';
    }
}

TEST(Funcion, TheHireConfirmationMarksTouchOnlyTheirBytes)
{
    Funcion e;
    e.set_codifun(50);
    e.set_nomefun("ANA");
    e.set_observa("OBS");
    // The mark takes seven bytes, one letter and six digits. "KEPT" sits directly behind them, so
    // a write even one byte too long would damage it.
    e.set_fun_reserved(std::string(7, ' ') + "KEPT");
    const std::string before = e.bytes();
    e.set_confirming_into(70);
    EXPECT_EQ(e.fun_reserved().substr(0, 11), "P000070KEPT");
    // Both marks share the same seven bytes, so setting one replaces the other and a record
    // carries at most one at a time.
    e.set_confirming_from(123456);
    EXPECT_EQ(e.fun_reserved().substr(0, 11), "E123456KEPT");
    // Clearing writes blanks, not zeros, over the seven bytes, which is why the whole record
    // equals the earlier copy again.
    e.clear_confirming();
    EXPECT_EQ(e.bytes(), before);
}

TEST(Funcion, AReservationIsACodeWithoutAName)
{
    zelta::Funcion f;
    f.set_codifun(42);
    // A record whose name was never set counts the same as one whose name was set to a blank,
    // because a new record's name is already 45 blanks.
    EXPECT_TRUE(f.is_reservation());
    f.set_nomefun(" ");
    EXPECT_TRUE(f.is_reservation());
    f.set_nomefun("  Ana");
    EXPECT_FALSE(f.is_reservation());
}
