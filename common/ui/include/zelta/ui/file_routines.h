#pragma once
// The file-status, retry and single-record routines that every module form uses, with the
// system's texts and box styles. A form passes itself, the file and the file's seven-character
// name ("PARAMET", "EVENTOS", "FUNCION", "RECIBOS").
//
//     void abrar() {
//         funcion_.open(OpenMode::Input);
//         if (!check_file_status(*this, "FUNCION", funcion_.status())) return;
//         ...
//     }
//
// The routines that close the form (SHOW-ERROR-AND-CLOSE and the ones that reach it) blank the
// operation word and call CloseForm: inside a step that ends the step there and then, so the
// caller's next line never runs. Called outside a step they return false, and the caller must
// stop; hence [[nodiscard]].
//
// Every message is its words followed by blanks to 120 characters (message_text), so a short
// message never shows the tail of an earlier, longer one.
#include "zelta/keyed_file.h"
#include "zelta/records.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace zelta::ui {

class Form;

constexpr int kMessageLength = 120;

// The words blank-filled (or cut) to 120 characters.
QString message_text(const QString& words);

// The system's messages, each already 120 characters long. They are one table of file-status
// texts: a full disk ("34") is said as such whatever was being done, since the file is not
// damaged and room on the disk mends it; a status the installation's server caused (the layer's
// server_failure: unreachable, lost, a refused login, setting or right, a missing database or
// schema, no free connection, no room for locks) is said as the server's, never as a damaged or
// missing file; any other status gets the words of its message.
QString missing_file_message(std::string_view file_name);                       // "Arquivo X Inexistente !!!"
QString damaged_file_message(std::string_view file_name, FileStatus status);    // "Arquivo X Danificado !!! Erro.: nn"
QString busy_file_message(std::string_view file_name);                          // "Arquivo X sendo acessado ... Erro.: 99"
QString disk_full_message(std::string_view file_name, FileStatus status);       // "Arquivo X sem espaço em disco !!! Erro.: 34"
QString settings_held_message();                                                // "Arquivo de Parâmetros sendo acessado!!!"
QString retry_question();                                                       // "Registro sendo acessado. Tenta novamente ?"
QString write_error_message(std::string_view file_name, FileStatus status);     // "Erro gravação X.NVX ! Erro: nn"
// A record's read, write or delete that failed: "Erro nn leitura X.NVX", "Erro nn gravação X.NVX",
// "Erro nn exclusão X.NVX".
enum class FileAction { Read, Write, Delete };
QString file_action_message(std::string_view file_name, FileAction action, FileStatus status);
// The server's words for `status` of the file when the server caused it, e.g. "Servidor de dados
// 10.0.0.5:5432 inacessível !!! PARAMET Erro.: 30"; empty when the file itself answered it.
QString server_failure_message(std::string_view file_name, FileStatus status);
// The message tells a connection to the server lost in the middle of the work ("Conexão com o
// servidor de dados ... perdida: refaça o trabalho não gravado"): the form that shows it leaves
// (Form::ShowMessageBox).
bool tells_lost_connection(const QString& message);

// SHOW-ERROR-AND-CLOSE: `message` in a stop box, the operation word blanked, CloseForm. Inside a
// step it does not return. The files the opening had opened stay open for the form's Closed
// event to close.
void show_error_and_close(Form& form, const QString& message);

// CHECK-FILE-STATUS after the OPEN of a data file other than the settings file: "00" returns
// true; "35" reports the missing file, any other status the damaged file (SHOW-ERROR-AND-CLOSE).
[[nodiscard]] bool check_file_status(Form& form, std::string_view file_name, FileStatus open_status);

// CHECK-FILE-STATUS after the OPEN of the settings file PARAMET (the status is the file's):
// the open's status is checked as above; then record "1" is read with a lock into `settings`,
// which loads the module's copy and probes for another station holding it:
//   "99"  "Arquivo de Parâmetros sendo acessado!!!": the file is closed and the form closes;
//   "23"  the record is missing: `settings` gets the record's creation values and true returns
//         (with SettingsRecord::Required it is refused as a damaged file: "... Erro.: 23", the
//         file closed and the form closing, for a module that must never work without it);
//   "00"  `settings` holds the record; true;
//   else  the record cannot be read: "Arquivo PARAMET Danificado !!! Erro.: nn" and the form
//         closes, so that no module works with settings that were never read.
// The file stays open (with the lock in input-output mode): the caller closes or unlocks it.
enum class SettingsRecord { MayBeMissing, Required };
[[nodiscard]] bool check_settings_file(Form& form, KeyedFile& paramet, ParametRec& settings,
                                       SettingsRecord record = SettingsRecord::MayBeMissing);

// OPEN and CHECK-FILE-STATUS of a data file other than the settings file, in one step of an
// opening:
//     if (!open_checked(*this, funcion_, "FUNCION", OpenMode::Input)) return;
[[nodiscard]] bool open_checked(Form& form, KeyedFile& file, std::string_view file_name, OpenMode mode);

// The settings read of a form's opening: PARAMET opened for input, CHECK-FILE-STATUS with the
// probe into `settings` (check_settings_file), and closed again, so the form holds no lock on it.
// False when refused (shown already; the form closes).
[[nodiscard]] bool read_settings(Form& form, ParametRec& settings,
                                 SettingsRecord record = SettingsRecord::MayBeMissing);

// The pay-code table read of an opening: EVENTOS opened for input (CHECK-FILE-STATUS), its record
// "1" read with READ-WITH-RETRY (with `lock`, given back at once), and the file closed again.
// Answers "00" with the record in `table`, "23" (no record on file) or "99" (the operator gave
// up) with `table` as it was. A refused open, or a record that cannot be read ("Arquivo EVENTOS
// Danificado !!! Erro.: nn"), is shown and closes the form: nothing is answered then.
std::optional<FileStatus> read_pay_code_table(Form& form, EventosRec& table, Lock lock = Lock::Yes);

// ASK-RETRY: "Registro sendo acessado. Tenta novamente ?" as a Yes/No question; the answer (6 / 7).
int ask_retry(Form& form);

// READ-WITH-RETRY: reads by key `key_index`, with a lock unless `lock` is Lock::No; while
// another station holds the record the operator is asked, and Yes reads again at once. Answers
// the read's status, unexamined ("00", "23", an error); "99" only when the operator answered No
// (gave up). `record` changes only when the read delivers.
FileStatus read_with_retry(Form& form, KeyedFile& file, std::string& record, int key_index = 0,
                           Lock lock = Lock::Yes);
// READ-WITH-RETRY around any read, e.g. the read next of a listing:
//     s = read_with_retry(*this, [&] { return funcion_.read_next(rec); });
// `read` runs again at each Yes (a read refused with "99" leaves the position on the record).
FileStatus read_with_retry(Form& form, const std::function<FileStatus()>& read);

// The browsing read of a form's Anterior / Próximo: positions on key `key_index` at the key in
// `record` by `rel` and reads the record positioned on with a lock, through READ-WITH-RETRY.
// Answers the start's status when it fails ("23": nothing in that direction), else the read's:
// "00" with `record` holding the record, locked; "10" at the end; "99" given up; an error.
FileStatus read_positioned(Form& form, KeyedFile& file, std::string& record, int key_index, Relation rel);

// WAIT-FOR-RECORD, inside batch and report loops: runs `read` (a read by key, read next or read
// previous, with or without lock) until it answers anything but "99". While it answers "99" the
// form's waiting frame is shown and painted, and the loop pauses a short while before each new
// read (it never spins); the window stays painted meanwhile and takes no keys or clicks but Esc.
// Esc ends the wait: "99" is answered, as READ-WITH-RETRY answers a No, and the caller ends its
// run the same way (a run inside a transaction scope leaves it uncommitted, so nothing of it
// lands). The frame is hidden when the wait ends. Answers the status of the last read.
FileStatus wait_for_record(QWidget* waiting_frame, const std::function<FileStatus()>& read,
                           int pause_ms = 100);

// WAIT-FOR-SCOPE: `change` (a write, rewrite or delete on `file`, or the begin of a scope) is run
// once no other station's transaction scope runs on the file. The storage layer would make it
// wait for such a scope with the window frozen; here the wait is WAIT-FOR-RECORD's, with the
// waiting frame and Esc. A "99" of `change` itself (a record held, a scope begun meanwhile) is
// waited for the same way. Answers the status of `change`, or "99" when the operator gave up
// (`change` then did nothing).
FileStatus change_when_free(QWidget* waiting_frame, KeyedFile& file, const std::function<FileStatus()>& change);

// RUN-IN-SCOPE: a run's changes of `file` (`file_name` its seven characters) made by `body`
// inside one transaction scope, so that all of them land or none does, without ever waiting for
// a record while the scope is held. A scope keeps every other station from locking or changing
// any record of the file: a run that waited inside it would freeze them all, and the station
// holding the record it waits for could not save it (the save waits for the scope): a deadlock.
//
//     const RunOutcome r = run_in_scope(*this, frame, funcion_, "FUNCION", [&](RunScope& run) {
//         ... walk; for each record to change:
//         FileStatus s = run.read(rec);            // with its lock
//         if (s == "99") return s;                 // held elsewhere: the round ends here
//         if (nothing to change) { run.release(rec); continue; }
//         ... funcion_.rewrite(rec) ...
//         return FileStatus("00");
//     });
//
// The body reads every record it will change with its lock through the RunScope it is handed.
// A record another station holds is not waited for: the read answers "99" and the body returns
// at once. The routine then rolls the scope back (nothing of the round lands), waits outside any
// scope with `waiting_frame` shown (WAIT-FOR-RECORD: Esc gives up) until it has taken that
// record's lock, and runs the body again from its start in a new scope (waiting first, the
// same way, while another station's scope runs).
//
// What a run holds does not grow with what it changes: a change gives its record's lock back,
// and a rollback does not take back a lock first taken inside the scope, so while the run waits
// every other station saves and posts every record but the one waited for. The records waited
// for are kept from round to round, so each round gets past them, but only those the round had
// passed before the record it waits for now: a run holds, while it waits, only records that
// come before that one in its walk, so two runs that walk the records in one order never wait
// for each other in a circle. A record is passed when the body's walk reads it through the
// RunScope, with its lock or without (a walk that only looks at most records reads them without
// lock and takes the lock of those it will change): every read of the walk goes through the
// RunScope, in the walk's own order, whatever key it reads by.
//
// A rollback takes a kept record's lock back only while nobody else holds it (another
// station's lock take holds it for an instant before it sees the scope and lets go): one it
// could not take back is not held, and the next round reads it again under its lock, as it
// reads every record it will change. A rollback that fails otherwise (the connection lost, no
// room for locks) ends the run, told through the file-status table: the run cannot know what
// it still holds.
//
// The body shows no box: one shown inside the scope would hold every other station as long as
// it stands. It keeps what it has to say and answers a failure; the caller says it after the
// run. A "99" the body met and did not hand to a wait (a change of a record another station
// holds) is a failure, told as the busy file, never a silent end.
//
// The body may run more than once: it starts its walk afresh and resets what it counts or
// shows each time; it decides on the records as read under their locks; it lets a record go
// that it read and will not change (release), and it never gives every lock back (unlock)
// while it runs. What a round showed (counts of what it read or changed) is undone with it:
// the body hands the RunScope how to put it back (on_undone), which runs when the round is
// rolled back (to wait, or on a failure), before any wait or box, so that the form shows only
// what stands while it waits.
//
// The locks the run took stay held when it ends, but for those of the records whose changes a
// commit landed or that it let go: the caller gives them back (unlock) when it is done.
class RunScope {
public:
    // A read by key `key_index`, with the record's lock unless `lock` is Lock::No. "99":
    // another station holds the record; the body returns, and the run waits for it (with its
    // lock, either way).
    FileStatus read(std::string& record, int key_index = 0, Lock lock = Lock::Yes);
    // The next / previous record of the body's walk, with its lock unless `lock` is Lock::No;
    // "99" as above.
    FileStatus read_next(std::string& record, Lock lock = Lock::Yes);
    FileStatus read_previous(std::string& record, Lock lock = Lock::Yes);
    // Lets go of a record the body read with its lock and will not change.
    void release(const std::string& record);
    // A "99" the body met otherwise: the run waits for the record of `record`'s primary key (a
    // rewrite or delete refused), for the record at the position of the body's own walk (a read
    // next, with or without lock, refused: the position stays on the held record), or for the
    // record that `read` (a read with lock into its argument, run again outside the scope)
    // meets. Each answers "99", for the body to return.
    FileStatus wait_for(const std::string& record);
    FileStatus wait_for_next();
    FileStatus wait_for(std::function<FileStatus(std::string& record)> read);
    // What the round showed, put back (its counters at zero) when the round is rolled back;
    // each round hands its own.
    void on_undone(std::function<void()> put_back) { undone_ = std::move(put_back); }
    // 1 on the body's first run; one more after each wait.
    int round() const { return round_; }
    KeyedFile& file() const { return file_; }

private:
    friend struct RunInScope;
    explicit RunScope(KeyedFile& file) : file_(file) {}
    std::string key_of(const std::string& record) const;
    FileStatus passed(FileStatus s, const std::string& record);
    void keep(const std::string& record);  // a record waited for, now held
    void let_go_of_those_ahead();
    void undo_shown()
    {
        if (undone_)
            undone_();
    }

    KeyedFile& file_;
    int round_ = 0;
    std::function<FileStatus(std::string&)> wait_read_;  // set when the round met a held record
    std::function<void()> undone_;     // what the round showed, put back
    // Primary keys of the records waited for, held since their wait unless a rollback could not
    // take one back (the round's read under its lock then takes it again).
    std::vector<std::string> kept_;
    std::vector<std::string> passed_;  // those of them this round's walk has read again, by any read
};

enum class RunEnd {
    Committed,     // the body answered "00" and every change landed
    GaveUp,        // Esc at a wait: nothing landed; nothing is shown
    Failed,        // the body answered a failure, or a begin or a wait failed (the routine
                   // showed "Arquivo X Danificado !!! Erro.: nn", or for a "99" the body kept
                   // "Arquivo X sendo acessado ..."): nothing landed
    CommitFailed,  // the commit answered `status`, for the caller to show
};
struct RunOutcome {
    RunEnd end;
    FileStatus status;  // "00" when committed, else the status behind the end
};
RunOutcome run_in_scope(Form& form, QWidget* waiting_frame, KeyedFile& file, std::string_view file_name,
                        const std::function<FileStatus(RunScope&)>& body);

// LOAD-WHOLE-RECORD, the opening of a single-record file (PARAMET, EVENTOS): opens `file` for
// input and output (it stays open until the form closes), CHECK-FILE-STATUS (for PARAMET with the
// probe), READ-WITH-RETRY of record "1", UNLOCK. On entry `record` holds the record's creation
// values (key "1"): they stay when the file holds no record ("23"), and the first save creates
// it. A No to the retry question closes the form without a further message; a record that
// cannot be read is reported as a damaged file and closes the form. True when `record` is the
// form's working copy.
[[nodiscard]] bool load_whole_record(Form& form, KeyedFile& file, std::string_view file_name, std::string& record);

// SAVE-WHOLE-RECORD of a single-record file: the stored record is read again with its lock,
// `put_own_fields` puts this form's own fields into it (from the form's working copy), and it is
// rewritten, so what other stations and modules saved since the form opened is kept. When the
// record has gone from the file the working copy is written, which creates it. A failure (the
// record held by another station, a refused rewrite) shows "Erro gravação X.NVX ! Erro: nn" in a
// stop box and leaves `record` as it was; on success `record` becomes the record as stored. The
// file is unlocked either way. True when the record was stored.
bool save_whole_record(Form& form, KeyedFile& file, std::string_view file_name, std::string& record,
                       const std::function<void(std::string& stored)>& put_own_fields);

// Copies the bytes of one field from `from` into `to` (both records of one layout).
void copy_field(std::string& to, const std::string& from, std::size_t offset, std::size_t length);
void copy_field(std::string& to, const std::string& from, TextField f);
void copy_field(std::string& to, const std::string& from, NumField f);

}  // namespace zelta::ui
