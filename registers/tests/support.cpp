/*
 * Sets up the surroundings of a register test and works on record "1" from three sides: through
 * KeyedFile in this process, through plain SQLite below it, and from a second process. A TestRoot
 * has to exist before the other helpers run, since the data paths they ask for belong to its
 * folder. Holder and change_elsewhere drive a Station by a line protocol, one answer line read for
 * each command, so the other process has acted before the test goes on.
 */
#include "support.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/ui/form.h"
#include "zelta/ui/message_box.h"
#include "zelta/ui/module.h"
#include "zelta/ui/module_loader.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace regtest {

using namespace zelta;

TestRoot::TestRoot()
{
    const QByteArray p = dir_.path().toUtf8();
    ::setenv("HOME", p.constData(), 1);
    ::setenv("ZELTA_ROOT", p.constData(), 1);
    ::unsetenv("ZELTA_PRINT_TO_PDF");
    ::unsetenv("ZELTA_ACCESS_WORD");
    folders::make_folder(folders::data_folder());
}

TestRoot::~TestRoot() = default;

Boxes::Boxes(std::vector<int> answers) : answers_(std::move(answers))
{
    // The handler captures this object, so it must outlive every box shown; the destructor puts an
    // empty handler back. The box is recorded before on_box runs, so last_text() already gives its
    // text there.
    ui::set_message_box_handler([this](const QString& t, int s) {
        shown.push_back({t, s});
        if (on_box)
            on_box(shown.back());
        // With one scripted answer, the first question takes it and the second gets kYes; a plain
        // box in between uses none up.
        if (s == ui::kQuestion || s == ui::kQuestionDefaultNo)
            return next_ < answers_.size() ? answers_[next_++] : int(ui::kYes);
        return int(ui::kOk);
    });
}

Boxes::~Boxes() { ui::set_message_box_handler({}); }

namespace {
QString without_blanks(QString t)
{
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    return t;
}
}  // namespace

QString Boxes::last_text() const { return shown.empty() ? QString() : without_blanks(shown.back().text); }

QStringList Boxes::texts() const
{
    QStringList l;
    for (const Box& b : shown)
        l << without_blanks(b.text);
    return l;
}

QDialog* create_form(const char* library, const char* form)
{
    const auto path = ui::module_library_path(library);
    // The form's code lives in this library, so the handle stays open after the dialog is
    // returned.
    void* handle = dlopen(path.c_str(), RTLD_NOW);
    if (handle == nullptr) {
        qWarning("%s", dlerror());
        return nullptr;
    }
    auto forms = reinterpret_cast<zelta_module_forms_fn>(dlsym(handle, ZELTA_MODULE_FORMS_SYMBOL));
    if (forms == nullptr)
        return nullptr;
    // The table ends at the entry with a null name. The dialog is created without a parent, so the
    // caller owns it.
    for (const zelta_form_entry* e = forms(); e->name != nullptr; ++e)
        if (std::string(e->name) == form)
            return e->create(nullptr);
    return nullptr;
}

void show_and_open(QDialog* form)
{
    form->show();
    form->activateWindow();
    (void)QTest::qWaitForWindowActive(form);
    // No modal loop runs here, so the Opened event is delivered by hand once the wait for
    // activation is over. A dialog that is no ui::Form is just shown.
    if (auto* f = qobject_cast<ui::Form*>(form))
        f->deliver_opened();
}

QDialog* open_form(const char* library, const char* form)
{
    QDialog* d = create_form(library, form);
    if (d != nullptr)
        show_and_open(d);
    return d;
}

namespace {

template <typename Rec>
void write_record(const Rec& rec)
{
    KeyedFile f(folders::data_file(Rec::file_name()), Rec::file_layout());
    // A failed setup ends the test program, while read_record() only warns and returns the bytes
    // it has.
    if (!f.open(OpenMode::Output).ok() || !f.write(rec.bytes()).ok())
        qFatal("cannot write %s", Rec::file_name().c_str());
    f.close();
}

template <typename Rec>
Rec read_record()
{
    KeyedFile f(folders::data_file(Rec::file_name()), Rec::file_layout());
    Rec rec;
    // The buffer starts as a fresh record, which gives read() the full record length to work with.
    std::string bytes = rec.bytes();
    if (!f.open(OpenMode::Input).ok() || !f.read(bytes).ok())
        qWarning("cannot read %s", Rec::file_name().c_str());
    return Rec(std::move(bytes));
}

}  // namespace

void write_settings(const ParametRec& rec) { write_record(rec); }
ParametRec read_settings() { return read_record<ParametRec>(); }
void write_pay_codes(const EventosRec& rec) { write_record(rec); }
EventosRec read_pay_codes() { return read_record<EventosRec>(); }

void delete_record(const char* file_name)
{
    const bool eventos = std::string(file_name) == EventosRec::file_name();
    const FileLayout layout = eventos ? EventosRec::file_layout() : ParametRec::file_layout();
    KeyedFile f(folders::data_file(file_name), layout);
    // Blanks with '1' in the first byte are enough to name the record to remove.
    std::string rec(layout.record_length, ' ');
    rec[0] = '1';
    f.open(OpenMode::InputOutput);
    if (!f.remove(rec).ok())
        qWarning("cannot delete the record of %s", file_name);
    f.close();
}

void damage_record(const char* file_name, const std::string& bytes)
{
    sqlite3* db = nullptr;
    const std::string path = folders::data_file(file_name).string();
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        qFatal("cannot open %s", path.c_str());
    sqlite3_stmt* st = nullptr;
    // There is no WHERE, so every row is overwritten; this suits files that hold the single
    // record. If the prepare fails, st stays null and the step below does not return SQLITE_DONE,
    // so that check covers both.
    sqlite3_prepare_v2(db, "UPDATE records SET data = ?1", -1, &st, nullptr);
    sqlite3_bind_blob(st, 1, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE)
        qFatal("cannot damage %s", path.c_str());
    sqlite3_finalize(st);
    sqlite3_close(db);
}

void type_text(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        // The key code is 0 and only the text counts, so characters without a key of their own can
        // be typed too.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// ---------------------------------------------------------------- Station

namespace {
std::vector<std::string> station_args(std::vector<std::string> args)
{
    // The program path goes first, so "hold" arrives as the station's argv[1] and the file name as
    // argv[2].
    args.insert(args.begin(), REGISTERS_STATION);
    return args;
}
}  // namespace

Station::Station(std::vector<std::string> args) : child_(station_args(std::move(args)))
{
    if (!child_.started())
        qFatal("cannot start the station");
}

Station::~Station() = default;

std::string Station::line() { return child_.line(); }

void Station::say(const std::string& l)
{
    if (!child_.send(l))
        qWarning("station: short write");
}

void Station::wait() { child_.wait_exit(); }

// Waits for the station's answer, so the lock is in place when held() is true. Another status, or
// the empty line of a timeout, leaves it false.
Holder::Holder(const char* file_name) : station_({"hold", file_name}) { held_ = station_.line() == "held 00"; }

void Holder::release()
{
    station_.say("release");
    // Only a confirmed unlock clears held_.
    held_ = station_.line() != "released 00";
}

std::string change_elsewhere(const char* file_name, std::size_t offset, const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    // Hex lets zero bytes pass through a command-line argument: the bytes 0x0f 0x41 become "0f41".
    // The unsigned type keeps the index within 0 to 15 for bytes above 127.
    for (unsigned char b : bytes) {
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 15]);
    }
    Station s({"put", file_name, std::to_string(offset), hex});
    const std::string l = s.line();
    s.wait();
    // Drops the leading "put ", so "put 00" gives "00"; a shorter line, such as the empty one of a
    // timeout, is returned unchanged.
    return l.size() > 4 ? l.substr(4) : l;
}

}  // namespace regtest
