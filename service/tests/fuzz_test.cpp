// Random L-LINK contents through the entry: no crash, no write outside L-LINK, and none
// outside the answers of the operation the code names.
#include "link_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace nvxtest;
namespace nvx = zelta::nvxlib;

namespace {

// Fully random bytes, or a request that looks like a real one (digits in the numeric fields,
// sometimes a stray byte), so the deep paths are reached too.
Image random_request(std::mt19937& rng)
{
    Image im;
    for (char& c : im.b)
        c = static_cast<char>(rng() & 0xFF);
    // About one request in four stays pure noise; the rest get plausible fields laid over it.
    if (rng() % 4 == 0)
        return im;
    auto digits = [&](Span f) {
        for (std::size_t i = 0; i < f.length; ++i)
            im.b[f.offset + i] = static_cast<char>('0' + rng() % 10);
    };
    // Months run from 0 to 13 and days from 0 to 32, so valid dates mix with ones just outside the
    // limits. The leading 1 keeps the zeros in place and is then cut off: day 5, month 6, year 29
    // gives 105060029 and so "05060029".
    auto date = [&](Span f) {
        const int year = static_cast<int>(rng() % 10000);
        const int month = static_cast<int>(rng() % 14);
        const int day = static_cast<int>(rng() % 33);
        const std::string s = std::to_string(100000000LL + day * 1000000LL + month * 10000LL + year).substr(1);
        im.put(f, s);
    };
    for (Span f : {Span(LLink::kDaysCode), Span(LLink::kCpf), Span(LLink::kCnpj), Span(LLink::kValue)})
        digits(f);
    date(LLink::kDateA);
    // A zero B selects adding days; without this branch the random dates would hardly ever reach
    // it.
    if (rng() % 3 == 0)
        im.put(LLink::kDateB, "00000000");
    else
        date(LLink::kDateB);
    if (rng() % 2)
        im.put(LLink::kFlag, "F");
    // Codes 00 to 06 include two, 00 and 06, for which answers_of() allows no change at all.
    im.put(LLink::kOpcode, "0" + std::to_string(rng() % 7));
    if (rng() % 5 == 0)  // one stray byte anywhere
        im.b[rng() % LLink::kLength] = static_cast<char>(rng() & 0xFF);
    return im;
}

// Lists the fields an operation may write. An operation that gains an answer field needs it added
// here, or both tests fail.
std::vector<Span> answers_of(int opcode)
{
    switch (opcode) {
    case 1:
        return {LLink::kFlag, LLink::kWeekday, LLink::kText, LLink::kDateWords, LLink::kMonthName,
                LLink::kDateB, LLink::kDaysCode};
    case 2:
        return {LLink::kFlag};
    case 3:
    case 4:
    case 5:
        return {LLink::kText};
    default:
        return {};
    }
}

std::string changed_outside(const Image& before, const Image& after, const std::vector<Span>& allowed)
{
    std::string out;
    for (std::size_t i = 0; i < LLink::kLength; ++i) {
        const bool inside = std::any_of(allowed.begin(), allowed.end(),
                                        [&](const Span& s) { return i >= s.offset && i < s.offset + s.length; });
        if (!inside && before.b[i] != after.b[i])
            out += std::to_string(i) + " ";
    }
    return out;
}

bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }); }

}  // namespace

TEST(Fuzz, RandomLinksInAGuardedAreaWriteOnlyTheirAnswers)
{
    // The record lies between two guards with different patterns, so a write before or after it
    // shows. run() gets a pointer into this string instead of the process-wide area.
    constexpr std::size_t kGuard = 64;
    std::mt19937 rng(332);
    for (int round = 0; round < 200000; ++round) {
        const Image in = random_request(rng);
        std::string area(kGuard, '\xA5');
        area += in.b;
        area += std::string(kGuard, '\x5A');
        nvx::run(area.data() + kGuard);

        ASSERT_EQ(area.substr(0, kGuard), std::string(kGuard, '\xA5')) << "round " << round;
        ASSERT_EQ(area.substr(kGuard + LLink::kLength), std::string(kGuard, '\x5A')) << "round " << round;
        const Image out(area.substr(kGuard, LLink::kLength));
        // The code is read from the input by the library's own accessor, since random bytes also
        // decode to a number. The const_cast is needed for the constructor; the image is only
        // read.
        const int opcode = LLink(const_cast<char*>(in.b.data())).opcode();
        ASSERT_EQ(changed_outside(in, out, answers_of(opcode)), "") << "round " << round << " op " << opcode;

        if (opcode == 1 || opcode == 2) {
            const std::string flag = out.get(LLink::kFlag);
            ASSERT_TRUE(flag == "S" || flag == "N") << "round " << round;
        }
        // An unchanged weekday proves nothing, as a refused date leaves the random byte in place.
        // A changed one must be 1 to 7.
        if (opcode == 1 && out.b != in.b && out.get(LLink::kWeekday) != in.get(LLink::kWeekday)) {
            ASSERT_TRUE(out.get(LLink::kWeekday) >= "1" && out.get(LLink::kWeekday) <= "7");
        }
        if (opcode == 1) {
            ASSERT_TRUE(out.get(LLink::kDaysCode) == in.get(LLink::kDaysCode) || all_digits(out.get(LLink::kDaysCode)));
            // The order matters: an untouched B may hold bytes that stoll would throw on, so it is
            // compared first and parsed only when it was written.
            ASSERT_TRUE(out.get(LLink::kDateB) == in.get(LLink::kDateB) || nvx::valid_date(std::stoll(out.get(LLink::kDateB))))
                << "round " << round;
        }
        if (opcode == 3 || opcode == 4) {
            const std::string t = out.get(LLink::kText);
            // The word tables hold letters without accents, and the rest of the text is blanks,
            // commas, full stops and '*', so a digit or a high byte means leftover input.
            ASSERT_TRUE(std::all_of(t.begin(), t.end(), [](char c) {
                return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' || c == '*' || c == ',' || c == '.';
            })) << "round " << round;
        }
    }
}

// The same requests through NVXLIB() and the process-wide area. call() overwrites the whole record
// first, so no round depends on the one before.
TEST(Fuzz, RandomLinksThroughTheCEntry)
{
    std::mt19937 rng(311);
    for (int round = 0; round < 50000; ++round) {
        const Image in = random_request(rng);
        const Image out = call(in);
        const int opcode = LLink(const_cast<char*>(in.b.data())).opcode();
        ASSERT_EQ(changed_outside(in, out, answers_of(opcode)), "") << "round " << round << " op " << opcode;
    }
}
