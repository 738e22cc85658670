// A run in a transaction scope (zelta/ui/file_routines.h) whose rollback meets, at a record it
// kept, another station's lock take of that instant; on both homes.
#include "boxes.h"
#include "data_root.h"
#include "forms.h"
#include "pauses.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

using namespace zelta;
using namespace zelta::ui;
using namespace zelta::testing;

namespace {

// A form whose procedure runs the test's run.
class RunForm : public Form {
public:
    std::function<void()> step;

protected:
    void procedure() override
    {
        if (step)
            step();
        end_operation();
    }
};

// Records "1a00000000", "2b00000000", "3c00000000": primary key the first byte, the last byte
// the times the record was changed.
const FileLayout kLayout{10, {{0, 1}, {1, 1, true}}};

}  // namespace

class RunInScopeTests : public QObject {
    Q_OBJECT

private slots:
    // The run keeps record 1 it waited for; its next round rewrites it (which gives its lock up
    // until the scope ends) and then meets record 2 held. As it rolls back, another station's
    // read with lock has record 1 for the instant it needs to see the scope and let go: the
    // take-back is refused. That is no damage: the record is simply not held, the next round
    // reads it again under its lock, and the run lands whole, each record changed once.
    void a_take_back_refused_at_the_rollback_is_no_damage()
    {
        DataRoot root;
        const auto path = folders::data_file("ESPERA.NVX");
        {
            KeyedFile w(path, kLayout);
            QVERIFY(w.open(OpenMode::Output).ok());
            for (const char* r : {"1a00000000", "2b00000000", "3c00000000"})
                QVERIFY(w.write(r).ok());
        }
        KeyedFile x(path, kLayout), y(path, kLayout), z(path, kLayout), f(path, kLayout);
        for (KeyedFile* k : {&x, &y, &z, &f})
            QVERIFY(k->open(OpenMode::InputOutput).ok());
        std::string one = "1         ";
        QVERIFY(x.read(one, 0, Lock::Yes).ok());

        RunForm form;
        Frame frame(&form);
        frame.setVisible(false);
        form.show();
        std::vector<int> rounds;
        std::optional<PauseBetweenLockSteps> pause;
        std::atomic<bool> z_paused{false};
        std::thread z_reads;
        FileStatus z_read = "  ";
        RunOutcome outcome{RunEnd::Failed, "30"};
        form.step = [&] {
            outcome = run_in_scope(form, &frame, f, "ESPERA", [&](RunScope& run) -> FileStatus {
                rounds.push_back(run.round());
                for (const char* key : {"1         ", "2         ", "3         "}) {
                    std::string rec = key;
                    if (const FileStatus s = run.read(rec); !s.ok())
                        return s;
                    ++rec[9];
                    if (const FileStatus w = f.rewrite(rec); !w.ok())
                        return w;
                    if (run.round() != 2 || key[0] != '1')
                        continue;
                    // Station z takes record 1 and stays between its two steps until this
                    // round's scope is over.
                    pause.emplace(path, [&] {
                        z_paused = true;
                        wait_until([&] { return !scope_runs(path); });
                    });
                    if (!pause->ok())
                        return FileStatus("30");
                    z_reads = std::thread([&] {
                        std::string r = "1         ";
                        z_read = z.read(r, 0, Lock::Yes);
                        z.unlock();
                    });
                    if (!wait_until([&] { return z_paused.load(); }))
                        return FileStatus("30");  // station z never took record 1
                }
                return FileStatus();
            });
        };
        // First wait, for 1: y takes 2, then x lets 1 go.
        WhenShown first(&frame, [&] {
            std::string two = "2         ";
            QVERIFY(y.read(two, 0, Lock::Yes).ok());
            x.unlock();
        });
        // Second wait, for 2.
        When second([&] { return rounds.size() == 2 && frame.isVisible(); }, [&] { y.unlock(); });
        Watchdog watchdog;
        Boxes boxes;
        form.run("PROCESSA");
        if (z_reads.joinable())
            z_reads.join();
        QVERIFY(pause && pause->ok());
        QVERIFY(pause->paused());
        pause.reset();
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.last_text()));
        QVERIFY(first.seen());
        QVERIFY(second.seen());
        QVERIFY(outcome.end == RunEnd::Committed);
        QCOMPARE(outcome.status.str(), std::string("00"));
        QCOMPARE(z_read.str(), std::string("00"));  // no scope ran once it looked
        QVERIFY(rounds.size() >= 3);
        QVERIFY(f.unlock().ok());
        for (const std::string landed : {"1a00000001", "2b00000001", "3c00000001"}) {
            std::string rec = landed.substr(0, 1) + std::string(9, ' ');
            QCOMPARE(f.read(rec).str(), std::string("00"));
            QCOMPARE(rec, landed);
        }
    }

    // What a round showed (here the count of records it changed) is put back whenever the round
    // is undone, by the time the run's box or its waiting frame is up: when the body fails, when
    // a change meets a record another station holds (told as the busy file), and when the round
    // is rolled back to wait for a record. Only what a committed round showed stays.
    void what_a_round_showed_goes_back_whenever_the_round_is_undone()
    {
        enum class Way { BodyFails, ChangeMeetsAHeldRecord, WaitsForAHeldRecord };
        struct Case {
            const char* name;
            Way way;
            RunEnd end;
            int boxes;       // the busy file's box
            int shown_after;
        };
        const Case cases[] = {
            {"the body fails", Way::BodyFails, RunEnd::Failed, 0, 0},
            {"a change meets a record held elsewhere", Way::ChangeMeetsAHeldRecord, RunEnd::Failed, 1, 0},
            {"the round waits for a record held elsewhere", Way::WaitsForAHeldRecord, RunEnd::Committed, 0, 3},
        };
        for (const Case& c : cases) {
            DataRoot root;
            const auto path = folders::data_file("ESPERA.NVX");
            {
                KeyedFile w(path, kLayout);
                QVERIFY(w.open(OpenMode::Output).ok());
                for (const char* r : {"1a00000000", "2b00000000", "3c00000000"})
                    QVERIFY(w.write(r).ok());
            }
            KeyedFile y(path, kLayout), f(path, kLayout);
            QVERIFY(y.open(OpenMode::InputOutput).ok());
            QVERIFY(f.open(OpenMode::InputOutput).ok());
            if (c.way != Way::BodyFails) {
                std::string two = "2         ";
                QVERIFY(y.read(two, 0, Lock::Yes).ok());  // another station holds record 2
            }

            RunForm form;
            Frame frame(&form);
            frame.setVisible(false);
            form.show();
            int shown = 0;
            std::vector<int> shown_at_box, shown_at_wait;
            RunOutcome outcome{RunEnd::GaveUp, "  "};
            form.step = [&] {
                outcome = run_in_scope(form, &frame, f, "ESPERA", [&](RunScope& run) -> FileStatus {
                    shown = 0;
                    run.on_undone([&] { shown = 0; });
                    for (const char* key : {"1         ", "2         ", "3         "}) {
                        std::string rec = key;
                        if (c.way == Way::ChangeMeetsAHeldRecord && key[0] == '2')
                            return f.rewrite("2b00000001");  // "99", handed to no wait
                        if (const FileStatus s = run.read(rec); !s.ok())
                            return s;
                        ++rec[9];
                        if (const FileStatus w = f.rewrite(rec); !w.ok())
                            return w;
                        ++shown;
                        if (c.way == Way::BodyFails && key[0] == '2')
                            return FileStatus("30");
                    }
                    return FileStatus();
                });
            };
            std::optional<WhenShown> wait;
            if (c.way == Way::WaitsForAHeldRecord)
                wait.emplace(&frame, [&] {
                    shown_at_wait.push_back(shown);
                    y.unlock();
                });
            Watchdog watchdog;
            Boxes boxes;
            boxes.on_box = [&](const Box&) { shown_at_box.push_back(shown); };
            form.run("PROCESSA");
            QVERIFY2(outcome.end == c.end, c.name);
            QVERIFY2(static_cast<int>(boxes.shown.size()) == c.boxes, qPrintable(boxes.last_text()));
            for (const int at_box : shown_at_box)
                QVERIFY2(at_box == 0, c.name);
            if (wait) {
                QVERIFY2(wait->seen(), c.name);
                QCOMPARE(shown_at_wait, std::vector<int>{0});
            }
            QVERIFY2(shown == c.shown_after, c.name);
            QVERIFY(f.unlock().ok());
            y.unlock();
            // Only a committed run changed the file.
            const bool landed = c.end == RunEnd::Committed;
            for (const std::string stored : {"1a0000000", "2b0000000", "3c0000000"}) {
                std::string rec = stored.substr(0, 1) + std::string(9, ' ');
                QVERIFY(f.read(rec).ok());
                QCOMPARE(rec, stored + (landed ? '1' : '0'));
            }
        }
    }
};

QTEST_MAIN(RunInScopeTests)
#include "run_in_scope_tests.moc"
