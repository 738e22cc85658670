// The entry and its dispatch: the byte protocol on the process-wide L-LINK.
#include "link_image.h"

#include "zelta/shared_record.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <random>

using namespace nvxtest;

namespace {

// Each byte comes from the caller's generator, so a fixed seed gives the same images in every run.
// Tests then overwrite just the fields they need.
Image random_image(std::mt19937& rng)
{
    Image im;
    for (char& c : im.b)
        c = static_cast<char>(rng() & 0xFF);
    return im;
}

// A valid date-check request: A 22/06/2010, no B, no days.
Image date_request(std::string_view opcode)
{
    Image im;
    im.put(LLink::kDateA, "22062010").put(LLink::kDateB, "00000000").put(LLink::kDaysCode, "000000");
    im.put(LLink::kOpcode, opcode);
    return im;
}

}  // namespace

TEST(Entry, IsExportedByNameFromTheLibraryInTheProgramFolder)
{
    const std::filesystem::path file(NVXLIB_FILE);
    EXPECT_EQ(file.filename(), "NVXLIB.so");
    void* handle = dlopen(file.c_str(), RTLD_NOW);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto entry = reinterpret_cast<void (*)()>(dlsym(handle, "NVXLIB"));
    ASSERT_NE(entry, nullptr);

    // The entry takes no arguments: this record, found by name and size, carries the request in
    // and the answers out.
    char* area = static_cast<char*>(zelta_shared_record("L-LINK", 332));
    const Image in = date_request("01");
    std::memcpy(area, in.b.data(), 332);
    entry();
    // Raw offsets stand here instead of field names, which pins where the answers lie in the 332
    // bytes.
    EXPECT_EQ(area[311], 'S');
    EXPECT_EQ(area[18], '3');  // Tuesday
    EXPECT_EQ(std::string(area + 10, 8), "22062010");
    dlclose(handle);
}

TEST(Entry, CodesOutsideOneToFiveChangeNoByte)
{
    std::mt19937 rng(20100622);
    // The second character counts as units: "1 " reads as 10 and "5 " as 50, so both are out of
    // range although each holds a valid digit.
    for (const char* code : {"00", "06", "10", "99", "  ", "1 ", "0:", "\xFF\xFF", "5 ", "60"}) {
        for (int round = 0; round < 20; ++round) {
            Image in = random_image(rng);
            in.put(LLink::kOpcode, code);
            EXPECT_EQ(call(in).b, in.b) << "code \"" << code << "\"";
        }
    }
}

TEST(Entry, CodeIsReadAsTwoLowNibbles)
{
    // A blank counts as the digit 0; so does any byte whose low four bits are 0.
    for (const char* code : {"01", " 1", "p1", "\xF0" "1"}) {
        // 'p' is 0x70, so it reads as 0 and "p1" as 01. The literal "\xF0" "1" is split because
        // \xF01 would be taken as one hex escape.
        const Image out = call(date_request(code));
        EXPECT_EQ(out.get(LLink::kFlag), "S") << code;
        EXPECT_EQ(out.get(LLink::kWeekday), "3") << code;
    }
    const Image in = date_request("1 ");
    EXPECT_EQ(call(in).b, in.b);
}

TEST(Entry, EachOperationWritesOnlyItsOwnAnswers)
{
    std::mt19937 rng(7);
    Image base = random_image(rng);

    Image d = base;
    d.put(LLink::kDateA, "22062010").put(LLink::kDateB, "00000000").put(LLink::kDaysCode, "000010").put(LLink::kOpcode, "01");
    Image out = call(d);
    // With B zero and ten days given, B is the answer: 22 June plus 10 is 2 July. So B may change
    // and the day count may not.
    EXPECT_EQ(changed_outside(d, out, {LLink::kFlag, LLink::kWeekday, LLink::kText, LLink::kDateWords,
                                       LLink::kMonthName, LLink::kDateB}), "");
    EXPECT_EQ(out.get(LLink::kDaysCode), "000010");
    EXPECT_EQ(out.get(LLink::kDateB), "02072010");

    // B is now given and wins over the 000010 still in the day field. That field becomes the
    // answer: 365, as no 29 February lies between the dates.
    d.put(LLink::kDateB, "22062011");
    out = call(d);
    EXPECT_EQ(changed_outside(d, out, {LLink::kFlag, LLink::kWeekday, LLink::kText, LLink::kDateWords,
                                       LLink::kMonthName, LLink::kDaysCode}), "");
    EXPECT_EQ(out.get(LLink::kDaysCode), "000365");

    Image t = base;
    t.put(LLink::kFlag, "F").put(LLink::kCpf, "52998224725").put(LLink::kOpcode, "02");
    out = call(t);
    EXPECT_EQ(changed_outside(t, out, {LLink::kFlag}), "");
    EXPECT_EQ(out.get(LLink::kFlag), "S");

    for (const char* code : {"03", "04", "05"}) {
        Image w = base;
        w.put(LLink::kValue, "00000012345").put(LLink::kOpcode, code);
        out = call(w);
        EXPECT_EQ(changed_outside(w, out, {LLink::kText}), "") << code;
        // The flag still holds its random byte, so this shows that the words operations give no S
        // or N.
        EXPECT_EQ(out.get(LLink::kFlag), base.get(LLink::kFlag)) << code;
    }
}

TEST(Entry, TheSameRequestTwiceGivesTheSameAnswers)
{
    Image in = date_request("01");
    in.put(LLink::kDateB, "01012000");
    in.put(LLink::kDateA, "31121999");
    const Image first = call(in);
    EXPECT_EQ(first.get(LLink::kDaysCode), "000001");
    // An equal second answer shows that nothing left by the first call leaks into the next.
    EXPECT_EQ(call(in).b, first.b);

    Image w;
    w.put(LLink::kValue, "12345678989").put(LLink::kOpcode, "03");
    const Image words = call(w);
    EXPECT_EQ(call(w).b, words.b);
}

TEST(TypedCalls, LeaveTheProcessWideLinkAlone)
{
    char* area = LLink::instance().data();
    std::string before(332, '~');
    // A filler that no answer would produce makes any write to the shared area visible in the last
    // check.
    std::memcpy(area, before.data(), 332);
    EXPECT_TRUE(zelta::nvxlib::valid_date(22062010));
    // 1 January is written 1012010 because a leading 0 would make the literal octal.
    EXPECT_EQ(zelta::nvxlib::days_between(1012010, 31122010), 364);
    EXPECT_TRUE(zelta::nvxlib::cpf_valid(52998224725));
    EXPECT_FALSE(zelta::nvxlib::value_in_words(100).empty());
    EXPECT_EQ(zelta::nvxlib::fold_text("abc"), "ABC");
    EXPECT_EQ(std::string(area, 332), before);
}
