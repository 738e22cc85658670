/*
 * Checks the move of an employee from a provisional code (P, here 50) to a permanent one (N, here
 * 70). During the move the record under 50 names 70 as its target and a nameless copy under 70
 * names 50 as its source; at the end one unmarked record stands under 70. The first tests build
 * these states in memory and check the decisions and records that follow from them. The fixtures
 * then add a temporary root folder for the photo lookup and a real keyed file for finding the
 * employee of a payslip.
 */
#include "zelta/hire_confirmation.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

using namespace zelta;
namespace fs = std::filesystem;

namespace {

// Builds an unmarked employee with both code fields alike. The salary follows the code, 50 giving
// 5000, so records built for different codes differ in more than the code; an empty name makes a
// reservation.
Funcion named(std::int64_t code, const char* name)
{
    Funcion f;
    f.set_codifun(code);
    f.set_codifun_alt(code);
    f.set_nomefun(name);
    f.set_valosal(code * 100);
    return f;
}

// The provisional record in the middle of a move: an ordinary BRUNO that also names the code he is
// moving into.
Funcion moving(std::int64_t code, std::int64_t into)
{
    Funcion f = named(code, "BRUNO");
    f.set_confirming_into(into);
    return f;
}

TEST(HireConfirmation, WhatAConfirmationFindsAtItsStart)
{
    const Funcion plain = named(50, "BRUNO");
    const Funcion marked = moving(50, 70);
    const Funcion copy = confirmation_copy(marked, 70);
    Funcion named_copy = copy;  // a previous build's copy kept the name
    named_copy.set_nomefun("BRUNO");
    Funcion whole = plain;  // a build before the marks left the employee whole under both codes
    whole.set_codifun(70);
    whole.set_codifun_alt(70);
    // Differs from the whole copy in the salary alone. That one field is enough to turn TakeUp
    // into CodeTaken, so an unmarked record counts as a copy only when the rest of it agrees with
    // P.
    Funcion whole_changed = whole;
    whole_changed.set_valosal(1);
    const Funcion other = named(70, "CARLA");
    const Funcion reservation = named(70, "");
    const Funcion done = confirmed_employee(marked, 70);
    // This copy names 40 as its source, so a confirmation of 50 must not take it over although it
    // stands under the same permanent code.
    Funcion copy_of_another = confirmation_copy(moving(40, 70), 70);
    const Funcion blank = named(50, "");

    // p is the record found under 50 and n the one under the permanent code; a null pointer means
    // there is none. The name is passed separately because with P gone it is the only thing left
    // to compare N with: BRUNO under 70 is AlreadyDone, CARLA is Missing.
    struct Case {
        const char* name;
        const Funcion* p;
        const Funcion* n;
        std::int64_t permanent;
        ConfirmationStart want;
    };
    const Case cases[] = {
        {"N free", &plain, nullptr, 70, ConfirmationStart::Fresh},
        {"a stopped run's marks", &marked, &copy, 70, ConfirmationStart::TakeUp},
        {"a previous build's named copy", &marked, &named_copy, 70, ConfirmationStart::TakeUp},
        {"P marked, its copy gone", &marked, nullptr, 70, ConfirmationStart::TakeUp},
        {"a whole unmarked copy", &plain, &whole, 70, ConfirmationStart::TakeUp},
        {"a whole copy that differs", &plain, &whole_changed, 70, ConfirmationStart::CodeTaken},
        {"another employee under N", &plain, &other, 70, ConfirmationStart::CodeTaken},
        {"a code being added under N", &plain, &reservation, 70, ConfirmationStart::CodeTaken},
        {"another employee's copy under N", &plain, &copy_of_another, 70, ConfirmationStart::CodeTaken},
        {"P moving into another code", &marked, nullptr, 80, ConfirmationStart::OtherCode},
        {"P a reservation", &blank, nullptr, 70, ConfirmationStart::Missing},
        {"P a copy", &copy, nullptr, 90, ConfirmationStart::Missing},
        {"P gone, N holds it", nullptr, &done, 70, ConfirmationStart::AlreadyDone},
        {"P gone, N another", nullptr, &other, 70, ConfirmationStart::Missing},
        {"P gone, N its copy", nullptr, &copy, 70, ConfirmationStart::Missing},
        {"P gone, N free", nullptr, nullptr, 70, ConfirmationStart::Missing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(confirmation_start(c.p, c.n, c.permanent, plain.nomefun()), c.want) << c.name;
}

// The check before the run: a copy a confirmation of 50 goes on from leaves 70 free; anything
// else under 70 takes it, the employee moved there by an earlier run included.
TEST(HireConfirmation, WhetherThePermanentCodeIsTaken)
{
    const Funcion plain = named(50, "BRUNO");
    const Funcion marked = moving(50, 70);
    const Funcion copy = confirmation_copy(marked, 70);
    Funcion whole = plain;
    whole.set_codifun(70);
    whole.set_codifun_alt(70);
    const Funcion other = named(70, "CARLA");
    const Funcion done = confirmed_employee(marked, 70);
    const Funcion copy_of_another = confirmation_copy(moving(40, 70), 70);

    // A null p means that 50 was not read. A marked copy needs no p, since it names 50 itself. A
    // whole copy carries no mark, so it can be recognised only by comparing it with p, and without
    // p it counts as taken.
    struct Case {
        const char* name;
        const Funcion* p;
        const Funcion* n;
        bool taken;
    };
    const Case cases[] = {
        {"70 free", &plain, nullptr, false},
        {"a run's copy", &marked, &copy, false},
        {"a run's copy, 50 not read", nullptr, &copy, false},
        {"an older build's whole copy", &plain, &whole, false},
        {"a whole copy, 50 not read", nullptr, &whole, true},
        {"another employee", &plain, &other, true},
        {"the employee moved by an earlier run", nullptr, &done, true},
        {"another employee's copy", &plain, &copy_of_another, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(permanent_code_taken(50, c.p, c.n), c.taken) << c.name;
}

// The copy is one an older build passes over (a nameless record) and names the provisional
// code; the employee ends under the permanent code as the provisional record stands, unmarked.
TEST(HireConfirmation, TheRecordsEachStepWrites)
{
    Funcion p = moving(50, 70);
    // An ordinary field with a value of its own, so that the byte comparison further down also
    // shows that such data survives the move.
    p.set_observa("OBS");
    const Funcion copy = confirmation_copy(p, 70);
    EXPECT_TRUE(copy.is_reservation());
    EXPECT_TRUE(is_confirmation_copy(copy));
    // The name comes back at its full field length, so a blank name is a row of spaces and not an
    // empty string.
    EXPECT_EQ(copy.nomefun(), std::string(Funcion::kNomefun.length, ' '));
    EXPECT_EQ(copy.codifun(), 70);
    EXPECT_EQ(copy.codifun_alt(), 70);
    // The two marks point in opposite directions: the copy says where it came from, the
    // provisional record where it is going. A copy never carries both.
    EXPECT_EQ(copy.confirming_from(), 50);
    EXPECT_EQ(copy.confirming_into(), 0);
    EXPECT_EQ(copy.bytes().size(), Funcion::kLength);

    const Funcion done = confirmed_employee(p, 70);
    // The expected record is put together by hand from the provisional one: new codes, mark
    // cleared, nothing else touched. Comparing all the bytes would catch any field lost or altered
    // on the way.
    Funcion want = p;
    want.set_codifun(70);
    want.set_codifun_alt(70);
    want.clear_confirming();
    EXPECT_EQ(done.bytes(), want.bytes());
    EXPECT_FALSE(is_confirmation_copy(done));
    EXPECT_FALSE(is_confirmation_copy(p));
}

// While the employee moves, payslips may be filed under either code, so both are listed, the
// employee's own first. A copy lists just its own code and is refused like a reservation, as
// neither is an employee; an empty refusal means that posting is allowed.
TEST(HireConfirmation, WhereAnEmployeesPayslipsAreAndWhetherItMayBePosted)
{
    struct Case {
        const char* name;
        Funcion employee;
        std::vector<std::int64_t> codes;
        std::string refusal;
    };
    const Case cases[] = {
        {"plain", named(50, "BRUNO"), {50}, ""},
        {"moving", moving(50, 70), {50, 70}, unfinished_confirmation_message(70)},
        {"a copy", confirmation_copy(moving(50, 70), 70), {70}, "Funcionário inexistente !!!"},
        {"a reservation", named(50, ""), {50}, "Funcionário inexistente !!!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(payslip_codes(c.employee), c.codes) << c.name;
        EXPECT_EQ(posting_refusal(c.employee), c.refusal) << c.name;
    }
    // The table above takes this text from the function itself, so the exact wording is pinned
    // only here.
    EXPECT_EQ(unfinished_confirmation_message(70),
              "Efetivação para o código 70 não concluída. Confirme novamente para concluí-la !!!");
    EXPECT_EQ(already_confirmed_message(70), "Funcionário já efetivado no código 70 !!!");
}

// Points ZELTA_ROOT at a fresh temporary folder for one test. The variable belongs to the whole
// process, so its former value is put back afterwards, or the tests that follow would run with a
// folder that is gone.
class ConfirmationRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/zelta-hire-XXXXXX";
        dir_ = mkdtemp(tmpl);
        const char* old = std::getenv("ZELTA_ROOT");
        // Kept apart from the saved text, because a variable that was set but empty must be set
        // again, not removed.
        had_root_ = old != nullptr;
        if (old)
            old_root_ = old;
        setenv("ZELTA_ROOT", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        if (had_root_)
            setenv("ZELTA_ROOT", old_root_.c_str(), 1);
        else
            unsetenv("ZELTA_ROOT");
        // With an error code a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
    bool had_root_ = false;
    std::string old_root_;
};

// The photo is renamed before the record moves: while the employee moves it is found under
// either code, its own first.
TEST_F(ConfirmationRoot, ThePhotoIsFoundUnderEitherCodeWhileTheEmployeeMoves)
{
    // Which photos exist, whether the employee is marked as moving, and the code expected back.
    // With no photo at all the answer is the employee's own code, 50. Without the mark, a photo
    // under 70 belongs to somebody else and must not be shown for 50.
    struct Case {
        const char* name;
        bool under_50, under_70;
        bool marked;
        std::int64_t want;
    };
    const Case cases[] = {
        {"not renamed yet", true, false, true, 50},
        {"renamed", false, true, true, 70},
        {"under both", true, true, true, 50},
        {"under neither", false, false, true, 50},
        {"not moving: the other code's photo is another's", false, true, false, 50},
    };
    for (const Case& c : cases) {
        // Emptied for each case, as a photo left by the one before would change the answer.
        fs::remove_all(folders::photo_folder());
        fs::create_directories(folders::photo_folder());
        if (c.under_50)
            std::ofstream(folders::photo_folder() / folders::photo_name(50)) << "BM";
        if (c.under_70)
            std::ofstream(folders::photo_folder() / folders::photo_name(70)) << "BM";
        EXPECT_EQ(photo_code(c.marked ? moving(50, 70) : named(50, "BRUNO")), c.want) << c.name;
    }
}

// Adds an employee file to the temporary root. The base setup has to run first because it creates
// the folder used in the path, and the file is closed before the base teardown deletes that
// folder.
class PayslipEmployee : public ConfirmationRoot {
protected:
    void SetUp() override
    {
        ConfirmationRoot::SetUp();
        funcion_ = std::make_unique<KeyedFile>(dir_ / "FUNCION.NVX", Funcion::file_layout());
        // Opening for output creates the file empty; it is then opened again in the mode that
        // allows both reading and writing.
        ASSERT_TRUE(funcion_->open(OpenMode::Output).ok());
        funcion_->close();
        ASSERT_TRUE(funcion_->open(OpenMode::InputOutput).ok());
    }
    void TearDown() override
    {
        funcion_->close();
        ConfirmationRoot::TearDown();
    }
    void put(const Funcion& f) { ASSERT_TRUE(funcion_->write(f.bytes()).ok()); }
    // Another station's change, on an open of its own.
    void elsewhere(const std::function<void(KeyedFile&)>& change)
    {
        // The change goes through a second handle while funcion_ stays open, so the routine under
        // test finds it only through its own next read.
        KeyedFile other(dir_ / "FUNCION.NVX", Funcion::file_layout());
        ASSERT_TRUE(other.open(OpenMode::InputOutput).ok());
        change(other);
    }
    std::unique_ptr<KeyedFile> funcion_;
};

// Who a payslip filed under a code belongs to, in each state of a confirmation of 50 into 70,
// and with the move completed (or undone) between the routine's reads.
TEST_F(PayslipEmployee, APayslipsEmployeeInEachStateAndAcrossTheMove)
{
    const Funcion p = moving(50, 70);
    const Funcion copy = confirmation_copy(p, 70);
    const Funcion done = confirmed_employee(p, 70);
    put(named(10, "ANA"));
    put(p);
    put(copy);
    put(named(40, ""));  // a code being added

    // The routine does each read through a function like this one, which lets a test step in
    // between two reads. This one simply performs the read.
    const ReadThrough plain = [](const std::function<FileStatus()>& read) { return read(); };
    // An employee of -1 means that no record is expected, so its contents are not looked at. Code
    // 70 gives employee 50, because the copy found there leads to the provisional record. Code 40
    // is read with status "00" but yields a reservation.
    struct Case {
        const char* name;
        std::int64_t code;
        std::string status;
        std::int64_t employee;  // its code; 0: a reservation
    };
    for (const Case& c : {Case{"plain", 10, "00", 10}, Case{"filed under P", 50, "00", 50},
                          Case{"filed under N", 70, "00", 50}, Case{"no such code", 60, "23", -1},
                          Case{"a code being added", 40, "00", 0}}) {
        Funcion e;
        const FileStatus s = read_payslip_employee(*funcion_, c.code, e, plain);
        EXPECT_EQ(s.str(), c.status) << c.name;
        if (c.employee > 0) {
            EXPECT_EQ(e.codifun(), c.employee) << c.name;
            EXPECT_FALSE(e.is_reservation()) << c.name;
        } else if (c.employee == 0) {
            EXPECT_TRUE(e.is_reservation()) << c.name;
        }
    }

    // The move completes right after the copy under 70 was read: the code read again holds
    // the employee.
    int reads = 0;
    // The first read gets the copy under 70. Just before the second, 70 is rewritten as the
    // finished employee and 50 is removed, so the record the copy points to is gone. The answer
    // has to come from 70 again, and the bytes are compared with the finished record.
    const ReadThrough completing = [&](const std::function<FileStatus()>& read) {
        if (++reads == 2)
            elsewhere([&](KeyedFile& f) {
                ASSERT_TRUE(f.rewrite(done.bytes()).ok());
                ASSERT_TRUE(f.remove(p.bytes()).ok());
            });
        return read();
    };
    Funcion e;
    ASSERT_EQ(read_payslip_employee(*funcion_, 70, e, completing).str(), "00");
    EXPECT_EQ(e.bytes(), done.bytes());

    // A copy whose provisional record does not name it (another employee's code there) is no
    // employee: the payslip is no one's, never the other employee's.
    elsewhere([&](KeyedFile& f) {
        // The move above left the finished employee under 70 and nothing under 50. The copy is put
        // back first, then 50 is given to an unrelated employee without a mark.
        ASSERT_TRUE(f.rewrite(confirmation_copy(p, 70).bytes()).ok());
        ASSERT_TRUE(f.write(named(50, "OUTRO").bytes()).ok());
    });
    ASSERT_EQ(read_payslip_employee(*funcion_, 70, e, plain).str(), "00");
    EXPECT_TRUE(e.is_reservation());

    // Given up at a held record: "99", whichever read it was.
    const ReadThrough give_up = [](const std::function<FileStatus()>&) { return FileStatus("99"); };
    EXPECT_EQ(read_payslip_employee(*funcion_, 70, e, give_up).str(), "99");
}

}  // namespace
