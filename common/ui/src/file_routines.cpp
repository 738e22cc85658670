#include "zelta/ui/file_routines.h"

#include "zelta/folders.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/form.h"
#include "zelta/ui/message_box.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace zelta::ui {

namespace {

QString name_text(std::string_view file_name) { return QString::fromLatin1(file_name.data(), int(file_name.size())); }
QString status_text(FileStatus s) { return QString::fromLatin1(s.code, 2); }

// A lost connection's words, around the server's host:port.
const char* const kLostHead = "Conexão com o servidor de dados ";
const char* const kLostTail = " perdida: refaça o trabalho não gravado !!! ";

// The key of a single-record file: the record "1".
void set_single_key(std::string& record)
{
    if (!record.empty())
        record[0] = '1';
}

// While WAIT-FOR-RECORD pauses, the run is still inside its step: the operator's keys and
// clicks are held back, but Esc ends the wait.
class WaitKeys : public QObject {
public:
    WaitKeys() { qApp->installEventFilter(this); }
    ~WaitKeys() override { qApp->removeEventFilter(this); }
    WaitKeys(const WaitKeys&) = delete;
    WaitKeys& operator=(const WaitKeys&) = delete;

    bool escaped = false;
    QEventLoop* loop = nullptr;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
                escaped = true;
                if (loop != nullptr)
                    loop->quit();
            }
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
        }
    }
};

}  // namespace

QString message_text(const QString& words)
{
    QString m = words.left(kMessageLength);
    return m.leftJustified(kMessageLength, QLatin1Char(' '));
}

QString server_failure_message(std::string_view file_name, FileStatus status)
{
    const ServerFailure f = server_failure(file_name);
    if (f.fault == ServerFault::None || !(f.status == status))
        return {};
    const QString server = QString::fromStdString(f.server);
    QString words;
    switch (f.fault) {
    case ServerFault::None:
        return {};
    case ServerFault::SettingHoldsPassword:
        words = QString::fromUtf8("Configuração ZELTA_DATABASE recusada: contém senha (use o arquivo de senhas)");
        break;
    case ServerFault::SettingInvalid:
        words = QString::fromUtf8("Configuração ZELTA_DATABASE inválida");
        break;
    case ServerFault::SchemaNameTooLong:
        words = QString::fromUtf8("Configuração ZELTA_DATABASE_SCHEMA recusada: nome com mais de 63 bytes");
        break;
    case ServerFault::SchemaNameUnencodable:
        words = QString::fromUtf8("Configuração ZELTA_DATABASE_SCHEMA recusada: nome com caracteres que o servidor não aceita");
        break;
    case ServerFault::Unreachable:
        words = QStringLiteral("Servidor de dados ") + server + QString::fromUtf8(" inacessível");
        break;
    case ServerFault::Authentication:
        words = QStringLiteral("Servidor de dados ") + server + QString::fromUtf8(": senha/autenticação recusada");
        break;
    case ServerFault::DatabaseMissing:
        words = QStringLiteral("Banco de dados inexistente no servidor de dados ") + server;
        break;
    case ServerFault::NoConnectRight:
        words = QString::fromUtf8("Sem permissão de conexão ao servidor de dados ") + server;
        break;
    case ServerFault::NoFreeConnections:
        words = QStringLiteral("Servidor de dados ") + server + QString::fromUtf8(" sem conexões livres");
        break;
    case ServerFault::ConnectionRefused:
        words = QStringLiteral("Servidor de dados ") + server + QString::fromUtf8(" recusou a conexão");
        break;
    case ServerFault::SessionRefused:
        words = QStringLiteral("Servidor de dados ") + server + QString::fromUtf8(": configuração da sessão recusada");
        break;
    case ServerFault::OutOfLocks:
        // Whatever the run did went with its rollback; the administrator raises the setting.
        words = QStringLiteral("Servidor de dados ") + server +
                QStringLiteral(" sem bloqueios (max_locks_per_transaction): nada gravado");
        break;
    case ServerFault::Lost:
        return message_text(QString::fromUtf8(kLostHead) + server + QString::fromUtf8(kLostTail) +
                            name_text(file_name) + QStringLiteral(" Erro.: ") + status_text(status));
    case ServerFault::SchemaMissing:
        words = QStringLiteral("Esquema ") + QString::fromStdString(server_schema()) +
                QStringLiteral(" inexistente no servidor de dados ") + server;
        break;
    case ServerFault::Permission:
        words = QString::fromUtf8("Sem permissão no servidor de dados ") + server;
        break;
    }
    return message_text(words + QStringLiteral(" !!! ") + name_text(file_name) + QStringLiteral(" Erro.: ") +
                        status_text(status));
}

bool tells_lost_connection(const QString& message)
{
    return message.startsWith(QString::fromUtf8(kLostHead)) && message.contains(QString::fromUtf8(kLostTail));
}

namespace {

// What every status message says alike: a full disk, or the server's failure.
QString shared_words(std::string_view file_name, FileStatus status)
{
    if (status == "34")
        return disk_full_message(file_name, status);
    return server_failure_message(file_name, status);
}

}  // namespace

QString missing_file_message(std::string_view file_name)
{
    if (QString m = server_failure_message(file_name, "35"); !m.isEmpty())
        return m;
    return message_text(QStringLiteral("Arquivo ") + name_text(file_name) + QStringLiteral(" Inexistente !!!"));
}

QString damaged_file_message(std::string_view file_name, FileStatus status)
{
    if (QString m = shared_words(file_name, status); !m.isEmpty())
        return m;
    return message_text(QStringLiteral("Arquivo ") + name_text(file_name) + QStringLiteral(" Danificado !!! Erro.: ") +
                        status_text(status));
}

// An open that met another station's transaction scope: the file is busy, never damaged.
QString busy_file_message(std::string_view file_name)
{
    return message_text(QStringLiteral("Arquivo ") + name_text(file_name) +
                        QString::fromUtf8(" sendo acessado por outra estação. Tente novamente !!! Erro.: 99"));
}

QString disk_full_message(std::string_view file_name, FileStatus status)
{
    return message_text(QStringLiteral("Arquivo ") + name_text(file_name) +
                        QString::fromUtf8(" sem espaço em disco !!! Erro.: ") + status_text(status));
}

QString settings_held_message() { return message_text(QString::fromUtf8("Arquivo de Parâmetros sendo acessado!!!")); }

QString retry_question() { return message_text(QStringLiteral("Registro sendo acessado. Tenta novamente ?")); }

QString write_error_message(std::string_view file_name, FileStatus status)
{
    if (QString m = shared_words(file_name, status); !m.isEmpty())
        return m;
    return message_text(QString::fromUtf8("Erro gravação ") + name_text(file_name) + QStringLiteral(".NVX ! Erro: ") +
                        status_text(status));
}

QString file_action_message(std::string_view file_name, FileAction action, FileStatus status)
{
    if (QString m = shared_words(file_name, status); !m.isEmpty())
        return m;
    const char* words = action == FileAction::Read ? "leitura" : action == FileAction::Write ? "gravação" : "exclusão";
    return message_text(QStringLiteral("Erro ") + status_text(status) + QLatin1Char(' ') + QString::fromUtf8(words) +
                        QLatin1Char(' ') + name_text(file_name) + QStringLiteral(".NVX"));
}

void show_error_and_close(Form& form, const QString& message)
{
    form.ShowMessageBox(message, kStop);
    form.end_operation();
    form.CloseForm();
}

bool check_file_status(Form& form, std::string_view file_name, FileStatus open_status)
{
    if (open_status.ok())
        return true;
    if (open_status == "35")
        show_error_and_close(form, missing_file_message(file_name));
    else if (open_status == "34")
        show_error_and_close(form, disk_full_message(file_name, open_status));
    else if (open_status == "99")
        show_error_and_close(form, busy_file_message(file_name));
    else
        show_error_and_close(form, damaged_file_message(file_name, open_status));
    return false;
}

bool check_settings_file(Form& form, KeyedFile& paramet, ParametRec& settings, SettingsRecord record)
{
    if (!check_file_status(form, "PARAMET", paramet.status()))
        return false;
    ParametRec probe;  // the creation values, kept when the record is missing
    std::string& rec = probe.bytes();
    set_single_key(rec);
    const FileStatus read = paramet.read(rec, 0, Lock::Yes);
    if (read == "99") {
        paramet.close();
        show_error_and_close(form, settings_held_message());
        return false;
    }
    if (!read.ok() && !(read == "23")) {
        // Never go on with settings that were not read.
        show_error_and_close(form, damaged_file_message("PARAMET", read));
        return false;
    }
    if (read == "23" && record == SettingsRecord::Required) {
        paramet.close();
        show_error_and_close(form, damaged_file_message("PARAMET", read));
        return false;
    }
    if (read == "23")
        rec = ParametRec().bytes();
    settings = std::move(probe);
    return true;
}

bool open_checked(Form& form, KeyedFile& file, std::string_view file_name, OpenMode mode)
{
    file.open(mode);
    return check_file_status(form, file_name, file.status());
}

bool read_settings(Form& form, ParametRec& settings, SettingsRecord record)
{
    KeyedFile paramet(folders::data_file(ParametRec::file_name()), ParametRec::file_layout());
    paramet.open(OpenMode::Input);
    if (!check_settings_file(form, paramet, settings, record))
        return false;
    paramet.close();
    return true;
}

std::optional<FileStatus> read_pay_code_table(Form& form, EventosRec& table, Lock lock)
{
    KeyedFile eventos(folders::data_file(EventosRec::file_name()), EventosRec::file_layout());
    if (!open_checked(form, eventos, "EVENTOS", OpenMode::Input))
        return std::nullopt;
    std::string rec = table.bytes();
    set_single_key(rec);
    const FileStatus s = read_with_retry(form, eventos, rec, 0, lock);
    eventos.close();  // also after a No to the retry question
    if (s.ok()) {
        table = EventosRec(std::move(rec));
    } else if (!(s == "23") && !(s == "99")) {
        // Descriptions that were never read would stand blank beside every code.
        show_error_and_close(form, damaged_file_message("EVENTOS", s));
        return std::nullopt;
    }
    return s;
}

int ask_retry(Form& form) { return form.ShowMessageBox(retry_question(), kQuestion); }

FileStatus read_with_retry(Form& form, const std::function<FileStatus()>& read)
{
    for (;;) {
        const FileStatus s = read();
        if (!(s == "99") || ask_retry(form) == kNo)
            return s;
    }
}

FileStatus read_with_retry(Form& form, KeyedFile& file, std::string& record, int key_index, Lock lock)
{
    std::string buffer = record;
    const FileStatus s = read_with_retry(form, [&] { return file.read(buffer, key_index, lock); });
    if (s.ok())
        record = std::move(buffer);
    return s;
}

FileStatus read_positioned(Form& form, KeyedFile& file, std::string& record, int key_index, Relation rel)
{
    if (const FileStatus s = file.start(record, key_index, rel); !s.ok())
        return s;
    std::string buffer = record;
    const bool backwards = rel == Relation::Less || rel == Relation::LessOrEqual;
    const FileStatus s = read_with_retry(
        form, [&] { return backwards ? file.read_previous(buffer, Lock::Yes) : file.read_next(buffer, Lock::Yes); });
    if (s.ok())
        record = std::move(buffer);
    return s;
}

FileStatus wait_for_record(QWidget* waiting_frame, const std::function<FileStatus()>& read, int pause_ms)
{
    FileStatus s = read();
    if (s == "99") {
        WaitKeys keys;
        while (s == "99") {
            if (waiting_frame != nullptr) {
                waiting_frame->setVisible(true);
                Refresh(waiting_frame);
            }
            // The pause keeps the window painted; the operator's only key is Esc.
            QEventLoop pause;
            keys.loop = &pause;
            QTimer::singleShot(pause_ms > 0 ? pause_ms : 1, &pause, &QEventLoop::quit);
            if (!keys.escaped)
                pause.exec();
            keys.loop = nullptr;
            if (keys.escaped)
                break;  // given up, as a No to the retry question; the record is not read again
            s = read();
        }
    }
    if (waiting_frame != nullptr)
        waiting_frame->setVisible(false);
    return s;
}

FileStatus change_when_free(QWidget* waiting_frame, KeyedFile& file, const std::function<FileStatus()>& change)
{
    // Another holder's read with lock answers "99" at once while its scope runs: a read of a key
    // no record has (the keys are digits) asks that without waiting, and takes no lock.
    std::string probe(file.layout().record_length, '\xFF');
    return wait_for_record(waiting_frame, [&] {
        if (file.read(probe, 0, Lock::Yes) == "99")
            return FileStatus("99");
        return change();
    });
}

namespace {

// The begin of a run's scope, waiting while another station's scope runs: "00" begun, "99"
// given up at the wait, else the failure (shown).
FileStatus begin_scope(Form& form, QWidget* waiting_frame, KeyedFile& file, std::string_view file_name,
                       std::optional<TransactionScope>& scope)
{
    const FileStatus begun = change_when_free(waiting_frame, file, [&] {
        scope.emplace(file);
        const FileStatus s = scope->status();
        if (!s.ok())
            scope.reset();
        return s;
    });
    if (!begun.ok() && !(begun == "99"))
        form.ShowMessageBox(damaged_file_message(file_name, begun), kStop);
    return begun;
}

}  // namespace

std::string RunScope::key_of(const std::string& record) const
{
    const KeyDef& k = file_.layout().keys[0];
    return record.substr(k.offset, k.length);
}

// A record of the walk read, with its lock or without: one waited for in an earlier round is
// passed again, and stays held if this round waits for a record after it.
FileStatus RunScope::passed(FileStatus s, const std::string& record)
{
    if (s.ok() && !kept_.empty()) {
        const std::string key = key_of(record);
        if (std::find(kept_.begin(), kept_.end(), key) != kept_.end() &&
            std::find(passed_.begin(), passed_.end(), key) == passed_.end())
            passed_.push_back(key);
    }
    return s;
}

// A record held elsewhere is waited for with its lock, whatever lock the walk's read asked for.
FileStatus RunScope::read(std::string& record, int key_index, Lock lock)
{
    const FileStatus s = file_.read(record, key_index, lock);
    if (s == "99")
        wait_for([this, key = record, key_index](std::string& found) {
            found = key;
            return file_.read(found, key_index, Lock::Yes);
        });
    return passed(s, record);
}

FileStatus RunScope::read_next(std::string& record, Lock lock)
{
    const FileStatus s = file_.read_next(record, lock);
    if (s == "99")
        wait_for_next();
    return passed(s, record);
}

FileStatus RunScope::read_previous(std::string& record, Lock lock)
{
    const FileStatus s = file_.read_previous(record, lock);
    if (s == "99")
        wait_for([this](std::string& found) { return file_.read_previous(found, Lock::Yes); });
    return passed(s, record);
}

void RunScope::keep(const std::string& record)
{
    const std::string key = key_of(record);
    if (std::find(kept_.begin(), kept_.end(), key) == kept_.end())
        kept_.push_back(key);
}

// Only the records waited for that this round passed before the one it waits for now stay
// held: a run never waits holding a record that comes after that one in its walk.
void RunScope::let_go_of_those_ahead()
{
    std::string rec(file_.layout().record_length, ' ');
    const KeyDef& k = file_.layout().keys[0];
    std::erase_if(kept_, [&](const std::string& key) {
        if (std::find(passed_.begin(), passed_.end(), key) != passed_.end())
            return false;
        rec.replace(k.offset, k.length, key);
        file_.unlock(rec);
        return true;
    });
}

void RunScope::release(const std::string& record)
{
    const std::string key = key_of(record);
    std::erase(kept_, key);
    std::erase(passed_, key);
    file_.unlock(record);
}

FileStatus RunScope::wait_for(const std::string& record)
{
    return wait_for([this, key = record](std::string& found) {
        found = key;
        return file_.read(found, 0, Lock::Yes);
    });
}

FileStatus RunScope::wait_for_next()
{
    // A "99" leaves the walk's position on the held record, a rollback too: the same read
    // meets it again.
    return wait_for([this](std::string& found) { return file_.read_next(found, Lock::Yes); });
}

FileStatus RunScope::wait_for(std::function<FileStatus(std::string& record)> read)
{
    wait_read_ = std::move(read);
    return "99";
}

struct RunInScope {
    static RunOutcome run(Form& form, QWidget* waiting_frame, KeyedFile& file, std::string_view file_name,
                          const std::function<FileStatus(RunScope&)>& body)
    {
        RunScope run(file);
        for (;;) {
            ++run.round_;
            run.wait_read_ = nullptr;
            run.undone_ = nullptr;
            run.passed_.clear();
            FileStatus s;
            {
                std::optional<TransactionScope> scope;
                s = begin_scope(form, waiting_frame, file, file_name, scope);
                if (!s.ok())
                    return {s == "99" ? RunEnd::GaveUp : RunEnd::Failed, s};
                s = body(run);
                if (!run.wait_read_) {
                    if (s == "99") {
                        // Met otherwise than through a wait: a failure, never a silent end.
                        scope.reset();
                        run.undo_shown();
                        form.ShowMessageBox(busy_file_message(file_name), kStop);
                        return {RunEnd::Failed, s};
                    }
                    if (!s.ok()) {
                        run.undo_shown();
                        return {RunEnd::Failed, s};
                    }
                    s = scope->commit();
                    if (!s.ok())  // what landed of it, if anything, is the caller's to say
                        return {RunEnd::CommitFailed, s};
                    return {RunEnd::Committed, s};
                }
                // Rolled back: nothing of the round lands, and the locks held at its begin are
                // held again, but for those another station held for an instant (the rollback
                // still answers "00"): not held, they are read again under their locks in the
                // next round. Any other answer (a lost connection, a lock table full) leaves the
                // run not knowing what it holds: it ends.
                const FileStatus back = file.rollback();
                run.undo_shown();
                if (!back.ok()) {
                    form.ShowMessageBox(damaged_file_message(file_name, back), kStop);
                    return {RunEnd::Failed, back};
                }
            }
            run.let_go_of_those_ahead();
            // Outside any scope: the record's holder saves it at once, and the read takes its lock.
            std::string found(file.layout().record_length, ' ');
            s = wait_for_record(waiting_frame, [&] { return run.wait_read_(found); });
            if (s == "99")
                return {RunEnd::GaveUp, s};
            if (s.ok()) {
                run.keep(found);
            } else if (!(s == "23") && !(s == "10")) {  // "23", "10": gone meanwhile; the next round decides without it
                form.ShowMessageBox(damaged_file_message(file_name, s), kStop);
                return {RunEnd::Failed, s};
            }
        }
    }
};

RunOutcome run_in_scope(Form& form, QWidget* waiting_frame, KeyedFile& file, std::string_view file_name,
                        const std::function<FileStatus(RunScope&)>& body)
{
    return RunInScope::run(form, waiting_frame, file, file_name, body);
}

bool load_whole_record(Form& form, KeyedFile& file, std::string_view file_name, std::string& record)
{
    file.open(OpenMode::InputOutput);
    if (file_name == "PARAMET") {
        ParametRec probe;
        if (!check_settings_file(form, file, probe))
            return false;
    } else if (!check_file_status(form, file_name, file.status())) {
        return false;
    }
    set_single_key(record);
    const FileStatus s = read_with_retry(form, file, record);
    if (s == "99") {
        // The operator gave up: the form closes, nothing read is ever shown or saved.
        file.unlock();
        form.end_operation();
        form.CloseForm();
        return false;
    }
    if (!s.ok() && !(s == "23")) {
        file.unlock();
        show_error_and_close(form, damaged_file_message(file_name, s));
        return false;
    }
    file.unlock();
    return true;
}

bool save_whole_record(Form& form, KeyedFile& file, std::string_view file_name, std::string& record,
                       const std::function<void(std::string& stored)>& put_own_fields)
{
    std::string stored = record;
    set_single_key(stored);
    FileStatus s = file.read(stored, 0, Lock::Yes);
    if (s.ok()) {
        put_own_fields(stored);
        s = file.rewrite(stored);
    } else if (s == "23") {
        // The record has gone: the working copy creates it again.
        stored = record;
        s = file.write(stored);
    }
    file.unlock();
    if (!s.ok()) {
        form.ShowMessageBox(write_error_message(file_name, s), kStop);
        return false;
    }
    record = std::move(stored);
    return true;
}

void copy_field(std::string& to, const std::string& from, std::size_t offset, std::size_t length)
{
    to.replace(offset, length, from, offset, length);
}

void copy_field(std::string& to, const std::string& from, TextField f) { copy_field(to, from, f.offset, f.length); }
void copy_field(std::string& to, const std::string& from, NumField f) { copy_field(to, from, f.offset, f.length); }

}  // namespace zelta::ui
