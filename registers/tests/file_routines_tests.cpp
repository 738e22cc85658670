// The common file routines (zelta/ui/file_routines.h) inside a form's step, against real files
// and a second station.
#include "boxes.h"
#include "data_root.h"
#include "fake_server.h"
#include "forms.h"
#include "hands.h"
#include "pauses.h"
#include "server_home.h"
#include "station.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form.h"
#include "zelta/ui/message_box.h"

#include <QTest>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace zelta;
using namespace zelta::ui;
using namespace zelta::testing;

namespace {

// A form whose procedure program runs the test's step.
class StepForm : public Form {
public:
    std::function<void()> step;
    std::function<void()> on_closed;  // the Closed event, as a form's closes its files
    bool reached_end = false;  // the step ran past the routine

protected:
    void procedure() override
    {
        if (step)
            step();
        end_operation();
    }
    void closed() override
    {
        if (on_closed)
            on_closed();
    }
};

// Sets an environment variable (unsets it when `value` is null) while it lives.
class EnvSet {
public:
    EnvSet(const char* name, const char* value) : name_(name)
    {
        if (const char* v = std::getenv(name)) {
            had_ = true;
            old_ = v;
        }
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvSet()
    {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }
    EnvSet(const EnvSet&) = delete;
    EnvSet& operator=(const EnvSet&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

const QString kBlankWord(15, QLatin1Char(' '));

KeyedFile settings_file() { return KeyedFile(folders::data_file("PARAMET.NVX"), ParametRec::file_layout()); }
KeyedFile pay_code_file() { return KeyedFile(folders::data_file("EVENTOS.NVX"), EventosRec::file_layout()); }

ParametRec some_settings()
{
    ParametRec p;
    p.set_nomecra("ACME LTDA");
    p.set_dtsis(22062010);
    p.set_tab_departa(3, "Vendas");
    return p;
}

// A small file for the runs: records "1a00000000", "2b00000000", "3c00000000" (primary key the
// first byte, an alternate key the second, the last byte the times the record was changed).
const FileLayout kRunLayout{10, {{0, 1}, {1, 1, true}}};

std::filesystem::path run_file()
{
    const auto path = folders::data_file("ESPERA.NVX");
    KeyedFile w(path, kRunLayout);
    w.open(OpenMode::Output);
    for (const char* r : {"1a00000000", "2b00000000", "3c00000000"})
        w.write(r);
    return path;
}

std::string stored(const std::filesystem::path& path, char key)
{
    KeyedFile f(path, kRunLayout);
    f.open(OpenMode::Input);
    std::string rec = std::string(1, key) + std::string(9, ' ');
    const FileStatus s = f.read(rec);
    return s.ok() ? rec : "read " + s.str();
}

// Another station's read with lock of `key`, given back at once: its status.
std::string lock_elsewhere(const std::filesystem::path& path, char key)
{
    KeyedFile f(path, kRunLayout);
    f.open(OpenMode::InputOutput);
    std::string rec = std::string(1, key) + std::string(9, ' ');
    return f.read(rec, 0, Lock::Yes).str();
}

// Where a run of the tests below runs: a form shown with its waiting frame hidden, and the
// run's own open of the file at `path` for update.
struct RunPlace {
    StepForm form;
    Frame frame{&form};
    KeyedFile f;
    explicit RunPlace(const std::filesystem::path& path) : f(path, kRunLayout)
    {
        frame.setVisible(false);
        form.show();
        f.open(OpenMode::InputOutput);
    }
};

}  // namespace

class FileRoutinesTests : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DataRoot> root_;

private slots:
    void init() { root_ = std::make_unique<DataRoot>(); }
    void cleanup() { root_.reset(); }

    void messages_have_their_texts_and_120_characters_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("words");
        QTest::newRow("missing") << missing_file_message("EVENTOS") << "Arquivo EVENTOS Inexistente !!!";
        QTest::newRow("damaged") << damaged_file_message("FUNCION", "30") << "Arquivo FUNCION Danificado !!! Erro.: 30";
        QTest::newRow("disk full") << disk_full_message("RECIBOS", "34")
                                   << QString::fromUtf8("Arquivo RECIBOS sem espaço em disco !!! Erro.: 34");
        QTest::newRow("settings held") << settings_held_message()
                                       << QString::fromUtf8("Arquivo de Parâmetros sendo acessado!!!");
        QTest::newRow("retry") << retry_question() << "Registro sendo acessado. Tenta novamente ?";
        QTest::newRow("write PARAMET") << write_error_message("PARAMET", "99")
                                       << QString::fromUtf8("Erro gravação PARAMET.NVX ! Erro: 99");
        QTest::newRow("write EVENTOS") << write_error_message("EVENTOS", "23")
                                       << QString::fromUtf8("Erro gravação EVENTOS.NVX ! Erro: 23");
        QTest::newRow("read") << file_action_message("RECIBOS", FileAction::Read, "30")
                              << QString::fromUtf8("Erro 30 leitura RECIBOS.NVX");
        QTest::newRow("write a record") << file_action_message("RECIBOS", FileAction::Write, "22")
                                        << QString::fromUtf8("Erro 22 gravação RECIBOS.NVX");
        QTest::newRow("delete") << file_action_message("FUNCION", FileAction::Delete, "99")
                                << QString::fromUtf8("Erro 99 exclusão FUNCION.NVX");
        // A full disk is said as such, whatever was being done.
        const QString full = QString::fromUtf8("Arquivo FUNCION sem espaço em disco !!! Erro.: 34");
        QTest::newRow("34 damaged") << damaged_file_message("FUNCION", "34") << full;
        QTest::newRow("34 write") << write_error_message("FUNCION", "34") << full;
        QTest::newRow("34 write a record") << file_action_message("FUNCION", FileAction::Write, "34") << full;
        QTest::newRow("34 delete") << file_action_message("FUNCION", FileAction::Delete, "34") << full;
        QTest::newRow("too long") << message_text(QString(130, QLatin1Char('x'))) << QString(120, QLatin1Char('x'));
    }

    void messages_have_their_texts_and_120_characters()
    {
        QFETCH(QString, message);
        QFETCH(QString, words);
        QCOMPARE(message.size(), 120);
        QCOMPARE(message.left(words.size()), words);
        QCOMPARE(message.mid(words.size()).trimmed(), QString());
    }

    // A server that cannot be used is said as the server's, by every status routine, never as a
    // damaged or missing file; another file, and another status, keep their own words. A server
    // named as long as "10.100.200.300:54321" leaves each message whole within its 120 characters.
    void server_failures_are_said_as_the_servers_data()
    {
        // %1: a folder where no server listens (or a fake one does); %S: the test server; %H, %P:
        // the fake server on TCP, by a name that makes "%H:%P" (%N in the words) 20 characters long.
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QByteArray>("schema");
        QTest::addColumn<QByteArray>("fake");  // what a fake server answers: "password", an SQLSTATE; "" none
        QTest::addColumn<QString>("words");
        const QByteArray fake_tcp("host=%H hostaddr=127.0.0.1 port=%P dbname=zelta connect_timeout=10");
        QTest::newRow("password in the setting")
            << QByteArray("host=%1 port=5432 dbname=zelta password=segredo1") << QByteArray("zelta") << QByteArray()
            << QString::fromUtf8("Configuração ZELTA_DATABASE recusada: contém senha (use o arquivo de senhas) !!! "
                                 "FUNCION Erro.: 37");
        QTest::newRow("no server") << QByteArray("host=%1 port=5432 dbname=zelta") << QByteArray("zelta")
                                   << QByteArray()
                                   << QString::fromUtf8("Servidor de dados %1:5432 inacessível !!! FUNCION Erro.: 30");
        QTest::newRow("password refused")
            << QByteArray("host=%1 port=5432 dbname=zelta connect_timeout=10") << QByteArray("zelta")
            << QByteArray("password")
            << QString::fromUtf8("Servidor de dados %1:5432: senha/autenticação recusada !!! FUNCION Erro.: 30");
        QTest::newRow("schema name cut by the server")
            << QByteArray("host=%1 port=5432 dbname=zelta") << QByteArray(64, 's') << QByteArray()
            << QString::fromUtf8("Configuração ZELTA_DATABASE_SCHEMA recusada: nome com mais de 63 bytes !!! "
                                 "FUNCION Erro.: 30");
        QTest::newRow("schema name the server cannot take")
            << QByteArray("%S") << QByteArray("zelta\xff") << QByteArray()
            << QString::fromUtf8("Configuração ZELTA_DATABASE_SCHEMA recusada: nome com caracteres que o servidor não "
                                 "aceita !!! FUNCION Erro.: 30");
        const struct {
            const char* row;
            const char* sqlstate;
            const char* words;
        } refusals[] = {
            {"login refused", "28P01", "Servidor de dados %N: senha/autenticação recusada"},
            {"no such database", "3D000", "Banco de dados inexistente no servidor de dados %N"},
            {"no right to connect", "42501", "Sem permissão de conexão ao servidor de dados %N"},
            {"no free connection", "53300", "Servidor de dados %N sem conexões livres"},
            {"out of room for locks", "53200",
             "Servidor de dados %N sem bloqueios (max_locks_per_transaction): nada gravado"},
            {"starting up", "57P03", "Servidor de dados %N inacessível"},
            {"session settings refused", "22023", "Servidor de dados %N: configuração da sessão recusada"},
            {"another refusal", "XX000", "Servidor de dados %N recusou a conexão"},
        };
        for (const auto& r : refusals)
            QTest::newRow(r.row) << fake_tcp << QByteArray("zelta") << QByteArray(r.sqlstate)
                                 << QString::fromUtf8(r.words) + QStringLiteral(" !!! FUNCION Erro.: 30");
    }

    void server_failures_are_said_as_the_servers()
    {
        QFETCH(QByteArray, setting);
        QFETCH(QByteArray, schema);
        QFETCH(QByteArray, fake);
        QFETCH(QString, words);
        if (setting == "%S") {
            if (!data_on_server())
                QSKIP("the server's own answer: the SQLite files have no server");
            setting = QByteArray::fromStdString(server_setting());
        }
        const QByteArray folder = QByteArray::fromStdString(root_->path().string());
        std::optional<FakeServer> server;
        if (fake == "password")
            server.emplace(FakeServer::Answer::Password, std::string(), folder.toStdString());
        else if (!fake.isEmpty())
            server.emplace(FakeServer::Answer::Refuse, fake.toStdString());
        if (server)
            QVERIFY(server->listening());
        if (setting.contains("%H")) {
            const QByteArray port = QByteArray::number(server->port());
            const QByteArray host(19 - port.size(), 'x');
            setting.replace("%H", host).replace("%P", port);
            words.replace(QStringLiteral("%N"), QString::fromLatin1(host + ':' + port));
        }
        // The password the client would give: none.
        const EnvSet no_password("PGPASSWORD", nullptr), no_file("PGPASSFILE", (folder + "/none").constData());
        // The data root puts both settings back.
        ::setenv("ZELTA_DATABASE", setting.replace("%1", folder).constData(), 1);
        ::setenv("ZELTA_DATABASE_SCHEMA", schema.constData(), 1);
        const QString said = message_text(words.contains("%1") ? words.arg(QString::fromUtf8(folder)) : words);
        const QString status = said.trimmed().right(2);
        if (fake.size() == 5)  // the long server name: the words are whole, "Erro.: nn" included
            QCOMPARE(said.trimmed(), words);
        Boxes boxes;
        StepForm form;
        KeyedFile funcion(folders::data_file(Funcion::file_name()), Funcion::file_layout());
        form.step = [&] {
            if (!open_checked(form, funcion, "FUNCION", OpenMode::Input))
                return;
            form.reached_end = true;
        };
        QVERIFY(form.run("ABRAR"));
        QCOMPARE(boxes.texts(), QStringList{said.trimmed()});
        QVERIFY(form.form_closed());
        const FileStatus st(status.toLatin1().constData());
        QCOMPARE(damaged_file_message("FUNCION", st), said);
        QCOMPARE(file_action_message("FUNCION", FileAction::Read, st), said);
        QCOMPARE(file_action_message("FUNCION", FileAction::Write, st), said);
        QCOMPARE(write_error_message("FUNCION", st), said);
        QCOMPARE(damaged_file_message("RECIBOS", st), message_text("Arquivo RECIBOS Danificado !!! Erro.: " + status));
        QCOMPARE(damaged_file_message("FUNCION", "39"), message_text("Arquivo FUNCION Danificado !!! Erro.: 39"));
        QCOMPARE(missing_file_message("FUNCION"), message_text("Arquivo FUNCION Inexistente !!!"));
    }

    // A form that held a record when its connection to the server was lost says so once: its
    // step goes on to its end (a second failure of the file is not said again) and the form
    // leaves, so that its files are opened anew. Connected again, a "30" of the file's own (a
    // record of the wrong length, found by the form itself) is said as the file's, not as the loss.
    void a_lost_connection_is_said_once_and_the_form_leaves()
    {
        if (!data_on_server())
            QSKIP("a connection to the server lost: the SQLite files have none");
        write_settings(some_settings());
        KeyedFile f = settings_file();
        QCOMPARE(f.open(OpenMode::InputOutput).str(), std::string("00"));
        std::string rec = ParametRec().bytes();
        QCOMPARE(f.read(rec, 0, Lock::Yes).str(), std::string("00"));
        // The server ends the holder's session (a restart, a network cut), and it is gone.
        QCOMPARE(server_value("SELECT count(pg_terminate_backend(l.pid, 30000)) FROM pg_locks l WHERE l.locktype = "
                              "'advisory' AND l.classid::bigint = ('" +
                              server_table(folders::data_file("PARAMET.NVX")) +
                              "'::regclass::oid::bigint & 4294967295) AND l.pid <> pg_backend_pid()"),
                 std::string("1"));
        const QString said = message_text(
            QString::fromUtf8("Conexão com o servidor de dados 127.0.0.1:") +
            QString::fromStdString(server_value("SHOW port")) +
            QString::fromUtf8(" perdida: refaça o trabalho não gravado !!! PARAMET Erro.: 30"));
        QVERIFY(tells_lost_connection(said));
        QVERIFY(tells_lost_connection(said.trimmed()));
        QVERIFY(!tells_lost_connection(damaged_file_message("PARAMET", "30")));

        Boxes boxes;
        StepForm form;
        form.on_closed = [&] { f.close(); };
        auto save = [&] { return save_whole_record(form, f, "PARAMET", rec, [](std::string&) {}); };
        form.step = [&] {
            QVERIFY(!save());
            QVERIFY(!save());
            form.reached_end = true;
        };
        QVERIFY(form.run_button("Salvar"));
        QCOMPARE(boxes.texts(), QStringList{said.trimmed()});
        QVERIFY(form.reached_end);
        QVERIFY(form.form_closed());
        QVERIFY(!f.is_open());
        QVERIFY(!form.run_button("Salvar"));
        QCOMPARE(boxes.texts().size(), 1);
        QCOMPARE(read_settings().bytes(), some_settings().bytes());

        // Opened again, the form works; the server's failure is over.
        StepForm again;
        ParametRec changed = some_settings();
        changed.set_nomecra("OUTRA LTDA");
        again.step = [&] {
            if (!load_whole_record(again, f, "PARAMET", rec))
                return;
            again.reached_end =
                save_whole_record(again, f, "PARAMET", rec, [&](std::string& stored) { stored = changed.bytes(); });
        };
        QVERIFY(again.run("ABRAR"));
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY(again.reached_end);
        QVERIFY(!again.form_closed());
        QCOMPARE(read_settings().bytes(), changed.bytes());
        const QString own = message_text(QStringLiteral("Arquivo PARAMET Danificado !!! Erro.: 30"));
        QCOMPARE(damaged_file_message("PARAMET", "30"), own);
        again.step = [&] { again.ShowMessageBox(damaged_file_message("PARAMET", "30"), kStop); };
        QVERIFY(again.run("DANIFICADO"));
        QCOMPARE(boxes.texts().last(), own.trimmed());
        QVERIFY(!again.form_closed());
        f.close();
    }

    void check_file_status_reports_and_closes_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("00") << QByteArray("00") << QString();
        QTest::newRow("35") << QByteArray("35") << "Arquivo RECIBOS Inexistente !!!";
        QTest::newRow("30") << QByteArray("30") << "Arquivo RECIBOS Danificado !!! Erro.: 30";
        QTest::newRow("39") << QByteArray("39") << "Arquivo RECIBOS Danificado !!! Erro.: 39";
        QTest::newRow("34") << QByteArray("34") << QString::fromUtf8("Arquivo RECIBOS sem espaço em disco !!! Erro.: 34");
        QTest::newRow("99: busy, not damaged")
            << QByteArray("99")
            << QString::fromUtf8("Arquivo RECIBOS sendo acessado por outra estação. Tente novamente !!! Erro.: 99");
    }

    void check_file_status_reports_and_closes()
    {
        QFETCH(QByteArray, status);
        QFETCH(QString, text);
        Boxes boxes;
        StepForm form;
        form.step = [&] {
            if (!check_file_status(form, "RECIBOS", FileStatus(status.constData())))
                return;
            form.reached_end = true;
        };
        QVERIFY(form.run("ABRAR"));
        QCOMPARE(QString::fromStdString(form.operation()), kBlankWord);
        if (text.isEmpty()) {
            QVERIFY(boxes.shown.empty());
            QVERIFY(form.reached_end);
            QVERIFY(!form.form_closed());
        } else {
            QCOMPARE(boxes.texts(), QStringList{text});
            QCOMPARE(boxes.shown[0].style, 16);
            QCOMPARE(boxes.shown[0].text.size(), 120);
            QVERIFY(!form.reached_end);
            QVERIFY(form.form_closed());
        }
    }

    void settings_probe_loads_the_record()
    {
        write_settings(some_settings());
        Boxes boxes;
        StepForm form;
        KeyedFile f = settings_file();
        ParametRec got;
        got.set_nomecra("lixo");
        form.step = [&] {
            f.open(OpenMode::Input);
            if (!check_settings_file(form, f, got))
                return;
            form.reached_end = true;
        };
        form.run("ABRAR");
        QVERIFY(form.reached_end);
        QVERIFY(boxes.shown.empty());
        QCOMPARE(got.bytes(), some_settings().bytes());
        QVERIFY(f.is_open());  // the caller closes it
    }

    void settings_probe_refuses_a_held_record_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("input") << int(OpenMode::Input);
        QTest::newRow("input-output") << int(OpenMode::InputOutput);
    }

    void settings_probe_refuses_a_held_record()
    {
        QFETCH(int, mode);
        write_settings(some_settings());
        Holder other("PARAMET.NVX");
        QVERIFY(other.held());
        Boxes boxes;
        StepForm form;
        KeyedFile f = settings_file();
        ParametRec got;
        form.step = [&] {
            f.open(OpenMode(mode));
            if (!check_settings_file(form, f, got))
                return;
            form.reached_end = true;
        };
        form.run("ABRAR");
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Arquivo de Parâmetros sendo acessado!!!")});
        QCOMPARE(boxes.shown[0].style, 16);
        QVERIFY(!f.is_open());
        QVERIFY(form.form_closed());
        QVERIFY(!form.reached_end);
    }

    void settings_probe_without_or_with_a_bad_record_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<bool>("required");
        QTest::newRow("record missing: creation values") << false << false;
        QTest::newRow("record missing where required: refused") << false << true;
        QTest::newRow("record unreadable: damaged file") << true << false;
    }

    void settings_probe_without_or_with_a_bad_record()
    {
        QFETCH(bool, damaged);
        QFETCH(bool, required);
        write_settings(some_settings());
        if (damaged)
            damage_record("PARAMET.NVX", "1short");
        else
            delete_record("PARAMET.NVX");
        Boxes boxes;
        StepForm form;
        KeyedFile f = settings_file();
        ParametRec got = some_settings();
        form.step = [&] {
            f.open(OpenMode::Input);
            if (!check_settings_file(form, f, got,
                                     required ? SettingsRecord::Required : SettingsRecord::MayBeMissing))
                return;
            form.reached_end = true;
        };
        form.run("ABRAR");
        if (damaged) {
            QCOMPARE(boxes.texts(), QStringList{"Arquivo PARAMET Danificado !!! Erro.: 30"});
            QVERIFY(form.form_closed());
            QCOMPARE(got.bytes(), some_settings().bytes());  // untouched
        } else if (required) {
            QCOMPARE(boxes.texts(), QStringList{"Arquivo PARAMET Danificado !!! Erro.: 23"});
            QVERIFY(form.form_closed());
            QVERIFY(!form.reached_end);
            QVERIFY(!f.is_open());
        } else {
            QVERIFY(boxes.shown.empty());
            QVERIFY(form.reached_end);
            QCOMPARE(got.bytes(), ParametRec().bytes());
        }
    }

    void pay_code_table_read_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("answered");  // "none": the form closes
        QTest::addColumn<QString>("text");
        QTest::newRow("on file") << "stored" << "00" << QString();
        QTest::newRow("no record: the table as it was") << "no record" << "23" << QString();
        QTest::newRow("held, given up") << "held" << "99" << "Registro sendo acessado. Tenta novamente ?";
        QTest::newRow("record unreadable") << "damaged" << "none" << "Arquivo EVENTOS Danificado !!! Erro.: 30";
        QTest::newRow("no file") << "missing" << "none" << "Arquivo EVENTOS Inexistente !!!";
    }

    void pay_code_table_read()
    {
        QFETCH(QString, state);
        QFETCH(QString, answered);
        QFETCH(QString, text);
        EventosRec stored;
        stored.set_desceve(150, "GRATIFICACAO");
        if (state != "missing")
            write_pay_codes(stored);
        if (state == "no record")
            delete_record("EVENTOS.NVX");
        if (state == "damaged")
            damage_record("EVENTOS.NVX", "1short");
        std::unique_ptr<Holder> other;
        if (state == "held") {
            other = std::make_unique<Holder>("EVENTOS.NVX");
            QVERIFY(other->held());
        }
        Boxes boxes({kNo});
        StepForm form;
        EventosRec table;
        table.set_desceve(1, "ANTES");
        const EventosRec before = table;
        std::optional<FileStatus> got;
        form.step = [&] {
            got = read_pay_code_table(form, table);
            form.reached_end = true;
        };
        form.run("ABRAR");
        QCOMPARE(boxes.texts(), text.isEmpty() ? QStringList() : QStringList{text});
        QCOMPARE(got ? QString::fromStdString(got->str()) : QStringLiteral("none"), answered);
        QCOMPARE(form.form_closed(), answered == "none");
        QCOMPARE(table.bytes(), answered == "00" ? stored.bytes() : before.bytes());
        // The file is closed again: no lock of this form is left on the record.
        if (other)
            other->release();
        if (state == "stored" || state == "held") {
            Holder after("EVENTOS.NVX");
            QVERIFY(after.held());
        }
    }

    void read_with_retry_asks_until_the_record_is_free()
    {
        write_settings(some_settings());
        auto other = std::make_unique<Holder>("PARAMET.NVX");
        QVERIFY(other->held());
        Boxes boxes;  // Yes to every question
        boxes.on_box = [&](const Box&) {
            if (boxes.shown.size() == 2)
                other->release();  // free after the second question
        };
        StepForm form;
        KeyedFile f = settings_file();
        std::string rec = ParametRec().bytes();
        FileStatus got;
        form.step = [&] {
            f.open(OpenMode::InputOutput);
            got = read_with_retry(form, f, rec);
        };
        form.run("ABRAR");
        QCOMPARE(got.str(), std::string("00"));
        QCOMPARE(rec, some_settings().bytes());
        QCOMPARE(boxes.texts(), QStringList(2, "Registro sendo acessado. Tenta novamente ?"));
        QCOMPARE(boxes.shown[0].style, 36);
        QVERIFY(!form.form_closed());
    }

    void read_with_retry_gives_up_on_no()
    {
        write_settings(some_settings());
        Holder other("PARAMET.NVX");
        Boxes boxes({kNo});
        StepForm form;
        KeyedFile f = settings_file();
        std::string rec = ParametRec().bytes();
        const std::string before = rec;
        FileStatus got;
        form.step = [&] {
            f.open(OpenMode::InputOutput);
            got = read_with_retry(form, f, rec);
        };
        form.run("ABRAR");
        QCOMPARE(got.str(), std::string("99"));
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(rec, before);
        QVERIFY(!form.form_closed());  // what giving up means is the caller's
    }

    void read_with_retry_with_or_without_lock_data()
    {
        QTest::addColumn<bool>("lock");
        QTest::newRow("with lock") << true;
        QTest::newRow("without lock") << false;
    }

    void read_with_retry_with_or_without_lock()
    {
        // Either way a held record asks; what differs is whether the read leaves it locked.
        QFETCH(bool, lock);
        write_settings(some_settings());
        auto other = std::make_unique<Holder>("PARAMET.NVX");
        Boxes boxes;
        boxes.on_box = [&](const Box&) { other->release(); };
        StepForm form;
        KeyedFile f = settings_file();
        std::string rec = ParametRec().bytes();
        FileStatus got;
        form.step = [&] {
            f.open(OpenMode::InputOutput);
            got = read_with_retry(form, f, rec, 0, lock ? Lock::Yes : Lock::No);
        };
        form.run("LER");
        QCOMPARE(got.str(), std::string("00"));
        QCOMPARE(rec, some_settings().bytes());
        QCOMPARE(boxes.texts(), QStringList{"Registro sendo acessado. Tenta novamente ?"});
        KeyedFile again = settings_file();
        again.open(OpenMode::InputOutput);
        std::string probe = ParametRec().bytes();
        QCOMPARE(again.read(probe, 0, Lock::Yes).str(), std::string(lock ? "99" : "00"));
    }

    void read_with_retry_around_a_read_next()
    {
        // A listing's read next: Yes reads the same record again once it is free; No gives up.
        const FileLayout layout{10, {{0, 1}}};
        const auto path = folders::data_file("LISTA.NVX");
        {
            KeyedFile w(path, layout);
            QVERIFY(w.open(OpenMode::Output).ok());
            for (const char* r : {"1aaaaaaaaa", "2bbbbbbbbb", "3ccccccccc"})
                QVERIFY(w.write(r).ok());
            w.close();
        }
        auto holder = std::make_unique<KeyedFile>(path, layout);
        QVERIFY(holder->open(OpenMode::InputOutput).ok());
        std::string held = "2         ";
        QVERIFY(holder->read(held, 0, Lock::Yes).ok());
        for (const int answer : {int(kYes), int(kNo)}) {
            Boxes boxes({answer});
            boxes.on_box = [&](const Box&) {
                if (answer == kYes)
                    holder->unlock();
            };
            StepForm form;
            KeyedFile f(path, layout);
            QVERIFY(f.open(OpenMode::Input).ok());
            QStringList listed;
            FileStatus last;
            form.step = [&] {
                std::string rec = "0         ";
                if (!f.start(rec, 0, Relation::GreaterOrEqual).ok())
                    return;
                for (;;) {
                    last = read_with_retry(form, [&] { return f.read_next(rec); });
                    if (!last.ok())
                        return;
                    listed << QString::fromLatin1(rec.c_str());
                }
            };
            form.run("LISTA");
            QCOMPARE(boxes.shown.size(), std::size_t(1));
            if (answer == kYes) {
                QCOMPARE(listed, (QStringList{"1aaaaaaaaa", "2bbbbbbbbb", "3ccccccccc"}));
                QCOMPARE(last.str(), std::string("10"));
                QVERIFY(holder->read(held, 0, Lock::Yes).ok());  // held again for the No
            } else {
                QCOMPARE(listed, QStringList{"1aaaaaaaaa"});
                QCOMPARE(last.str(), std::string("99"));
            }
        }
    }

    void load_whole_record_outcomes_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("stored") << "stored" << QStringList{} << true;
        QTest::newRow("file missing") << "missing file" << QStringList{"Arquivo EVENTOS Inexistente !!!"} << false;
        QTest::newRow("record missing") << "missing record" << QStringList{} << true;
        QTest::newRow("record unreadable") << "damaged" << QStringList{"Arquivo EVENTOS Danificado !!! Erro.: 30"}
                                           << false;
        QTest::newRow("held, No") << "held" << QStringList{"Registro sendo acessado. Tenta novamente ?"} << false;
    }

    void load_whole_record_outcomes()
    {
        QFETCH(QString, situation);
        QFETCH(QStringList, texts);
        QFETCH(bool, loaded);
        EventosRec stored;
        stored.set_desceve(40, "PREMIO");
        if (situation != "missing file")
            write_pay_codes(stored);
        if (situation == "missing record")
            delete_record("EVENTOS.NVX");
        if (situation == "damaged")
            damage_record("EVENTOS.NVX", "1");
        std::unique_ptr<Holder> other;
        if (situation == "held")
            other = std::make_unique<Holder>("EVENTOS.NVX");
        Boxes boxes({kNo});
        StepForm form;
        KeyedFile f = pay_code_file();
        EventosRec creation;
        creation.set_desceve(1, "CRIADO");
        std::string rec = creation.bytes();
        form.step = [&] {
            if (!load_whole_record(form, f, "EVENTOS", rec))
                return;
            form.reached_end = true;
        };
        form.run("ABRAR");
        QCOMPARE(boxes.texts(), texts);
        for (const Box& b : boxes.shown)
            QCOMPARE(b.style, situation == "held" ? 36 : 16);
        QCOMPARE(form.reached_end, loaded);
        QCOMPARE(form.form_closed(), !loaded);
        QCOMPARE(QString::fromStdString(form.operation()), kBlankWord);
        if (situation == "stored")
            QCOMPARE(rec, stored.bytes());
        else
            QCOMPARE(rec, creation.bytes());  // missing: the creation values; otherwise never read
        if (situation == "stored") {
            // Nothing stays locked while the operator works.
            Holder later("EVENTOS.NVX");
            QVERIFY(later.held());
            QVERIFY(f.is_open());
        }
    }

    void save_keeps_what_others_saved_meanwhile()
    {
        write_settings(some_settings());
        Boxes boxes;
        StepForm form;
        KeyedFile f = settings_file();
        std::string rec = ParametRec().bytes();
        form.step = [&] { (void)load_whole_record(form, f, "PARAMET", rec); };
        form.run("ABRAR");
        // Another station stamps a new date; this form changes the badge name only.
        QCOMPARE(change_elsewhere("PARAMET.NVX", ParametRec::kParDtsis.offset, "01022011"), std::string("00"));
        ParametRec mine(rec);
        mine.set_nomecra("NOVA");
        rec = mine.bytes();
        bool saved = false;
        form.step = [&] {
            saved = save_whole_record(form, f, "PARAMET", rec, [&](std::string& stored) {
                copy_field(stored, rec, ParametRec::kParNomecra);
            });
        };
        form.run_button("Salvar");
        QVERIFY(saved);
        QVERIFY(boxes.shown.empty());
        ParametRec expected = some_settings();
        expected.set_dtsis(1022011);
        expected.set_nomecra("NOVA");
        QCOMPARE(read_settings().bytes(), expected.bytes());
        QCOMPARE(rec, expected.bytes());  // the working copy is now the stored record
        Holder later("PARAMET.NVX");
        QVERIFY(later.held());  // unlocked after the save
    }

    void save_of_a_held_record_is_refused_and_kept()
    {
        write_settings(some_settings());
        Boxes boxes;
        StepForm form;
        KeyedFile f = settings_file();
        std::string rec = ParametRec().bytes();
        form.step = [&] { (void)load_whole_record(form, f, "PARAMET", rec); };
        form.run("ABRAR");
        ParametRec mine(rec);
        mine.set_nomecra("NOVA");
        rec = mine.bytes();
        auto other = std::make_unique<Holder>("PARAMET.NVX");
        bool saved = true;
        auto save = [&] {
            saved = save_whole_record(form, f, "PARAMET", rec, [&](std::string& stored) {
                copy_field(stored, rec, ParametRec::kParNomecra);
            });
        };
        form.step = save;
        form.run_button("Salvar");
        QVERIFY(!saved);
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Erro gravação PARAMET.NVX ! Erro: 99")});
        QCOMPARE(boxes.shown[0].style, 16);
        QCOMPARE(rec, mine.bytes());
        other->release();
        QCOMPARE(read_settings().bytes(), some_settings().bytes());
        form.run_button("Salvar");
        QVERIFY(saved);
        QCOMPARE(read_settings().nomecra(), std::string("NOVA") + std::string(21, ' '));
    }

    void save_creates_a_record_that_has_gone()
    {
        write_pay_codes(EventosRec());
        Boxes boxes;
        StepForm form;
        KeyedFile f = pay_code_file();
        std::string rec = EventosRec().bytes();
        form.step = [&] { (void)load_whole_record(form, f, "EVENTOS", rec); };
        form.run("ABRAR");
        delete_record("EVENTOS.NVX");
        EventosRec mine(rec);
        mine.set_desceve(50, "VOLTOU");
        rec = mine.bytes();
        bool saved = false;
        form.step = [&] { saved = save_whole_record(form, f, "EVENTOS", rec, [](std::string&) {}); };
        form.run_button("Salvar");
        QVERIFY(saved);
        QVERIFY(boxes.shown.empty());
        QCOMPARE(read_pay_codes().bytes(), mine.bytes());
    }

    void wait_for_record_waits_without_spinning()
    {
        write_settings(some_settings());
        auto other = std::make_unique<Holder>("PARAMET.NVX");
        StepForm form;
        Frame frame(QStringLiteral("Registro sendo acessado, Aguarde liberação !!!"), &form);
        frame.setVisible(false);
        form.show();
        KeyedFile f = settings_file();
        f.open(OpenMode::InputOutput);
        std::string rec = ParametRec().bytes();
        int reads = 0;
        bool shown_while_waiting = false;
        // Taken before the releaser starts: its 400 ms count from here at the earliest.
        const auto start = std::chrono::steady_clock::now();
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            other->release();
        });
        const FileStatus s = wait_for_record(&frame, [&] {
            ++reads;
            if (reads > 1)
                shown_while_waiting = shown_while_waiting || frame.isVisible();
            return f.read(rec, 0, Lock::Yes);
        });
        const auto waited = std::chrono::steady_clock::now() - start;
        releaser.join();
        QCOMPARE(s.str(), std::string("00"));
        QCOMPARE(rec, some_settings().bytes());
        QVERIFY(shown_while_waiting);
        QVERIFY(!frame.isVisible());
        QVERIFY(waited >= std::chrono::milliseconds(350));
        QVERIFY2(reads <= 12, qPrintable(QString::number(reads)));  // about one read per pause, not thousands
    }

    void wait_for_record_ends_at_esc_and_keeps_the_window_painted()
    {
        write_settings(some_settings());
        auto other = std::make_unique<Holder>("PARAMET.NVX");
        QVERIFY(other->held());
        // Were Esc not heard, the other station lets go after a while so that the test ends.
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::seconds(6));
            other->release();
        });
        struct Painted : QWidget {
            using QWidget::QWidget;
            int paints = 0;
            void paintEvent(QPaintEvent*) override { ++paints; }
        };
        StepForm form;
        auto* layout = new QVBoxLayout(&form);
        auto* field = new MaskedEdit(QStringLiteral("X(10)"), &form);
        auto* picture = new Painted(&form);
        picture->setMinimumSize(40, 40);
        Frame frame(QStringLiteral("Registro sendo acessado, Aguarde liberação !!!"), &form);
        layout->addWidget(field);
        layout->addWidget(picture);
        layout->addWidget(&frame);
        frame.setVisible(false);
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        field->setFocus();
        KeyedFile f = settings_file();
        f.open(OpenMode::InputOutput);
        std::string rec = ParametRec().bytes();
        int reads = 0;
        int paints_while_waiting = 0;
        std::optional<int> before;
        WhenShown frame_shown(&frame, [&] {
            QTest::keyClicks(field, "abc");  // the run is busy: typing is not taken
            before = picture->paints;
            picture->update();
        });
        // Esc once the window has been painted and the record read again while waiting.
        When painted([&] { return before && picture->paints > *before && reads >= 2; },
                     [&] {
                         paints_while_waiting = picture->paints - *before;
                         QTest::keyClick(field, Qt::Key_Escape);
                     });
        const auto start = std::chrono::steady_clock::now();
        const FileStatus s = wait_for_record(&frame, [&] {
            ++reads;
            return f.read(rec, 0, Lock::Yes);
        });
        const auto waited = std::chrono::steady_clock::now() - start;
        const bool still_held = other->held();
        releaser.join();
        QCOMPARE(s.str(), std::string("99"));  // given up, as a No at the retry question
        QVERIFY2(waited < std::chrono::seconds(3), "Esc did not end the wait");
        QVERIFY(still_held);
        QVERIFY(frame_shown.seen());
        QVERIFY(!frame.isVisible());
        QVERIFY(painted.seen());
        QVERIFY(paints_while_waiting > 0);
        QCOMPARE(field->text(), QString());
        QVERIFY(reads >= 2);
        QCOMPARE(rec, ParametRec().bytes());  // nothing read
    }

    void run_in_a_scope_given_up_at_esc_leaves_nothing()
    {
        // A batch run changes one record, then waits for one that another holder keeps; Esc
        // ends the run before its commit, and the change never lands.
        const FileLayout layout{10, {{0, 1}}};
        const auto path = folders::data_file("ESPERA.NVX");
        {
            KeyedFile w(path, layout);
            QVERIFY(w.open(OpenMode::Output).ok());
            QVERIFY(w.write("1aaaaaaaaa").ok());
            QVERIFY(w.write("2bbbbbbbbb").ok());
            w.close();
        }
        KeyedFile holder(path, layout);
        QVERIFY(holder.open(OpenMode::InputOutput).ok());
        std::string held = "2         ";
        QVERIFY(holder.read(held, 0, Lock::Yes).ok());

        StepForm form;
        Frame frame(&form);
        frame.setVisible(false);
        form.show();
        KeyedFile f(path, layout);
        QVERIFY(f.open(OpenMode::InputOutput).ok());
        FileStatus waited;
        bool committed = false;
        form.step = [&] {
            TransactionScope scope(f);
            std::string first = "1         ";
            if (!f.read(first, 0, Lock::Yes).ok() || !f.rewrite("1zzzzzzzzz").ok())
                return;
            std::string second = "2         ";
            waited = wait_for_record(&frame, [&] { return f.read(second, 0, Lock::Yes); }, 20);
            if (waited == "99")
                return;  // the operator gave up: the scope is left uncommitted
            committed = scope.commit().ok();
        };
        WhenShown wait(&frame, [&] { QTest::keyClick(&form, Qt::Key_Escape); });
        form.run("PROCESSA");
        QVERIFY(wait.seen());
        QCOMPARE(waited.str(), std::string("99"));
        QVERIFY(!committed);
        QVERIFY(!form.form_closed());  // Esc ends the wait, not the form
        holder.close();
        QVERIFY(f.unlock().ok());  // what the run held, given back by its caller
        KeyedFile check(path, layout);
        QVERIFY(check.open(OpenMode::Input).ok());
        std::string first = "1         ";
        QVERIFY(check.read(first).ok());
        QCOMPARE(first, std::string("1aaaaaaaaa"));
    }

    // However the body meets the record another station holds, RUN-IN-SCOPE waits for it outside
    // the scope: meanwhile the holder's save lands, and every other record is free, one the
    // round changed as well as one it has not reached: the run holds no more than it held at its
    // begin. Then the body runs again and every record is changed once.
    void run_in_scope_waits_outside_the_scope_data()
    {
        QTest::addColumn<QString>("how");
        for (const char* how : {"read by key", "read by alternate key", "read next", "read previous",
                                "read without lock", "walk without lock"})
            QTest::newRow(how) << QString(how);
    }
    void run_in_scope_waits_outside_the_scope()
    {
        QFETCH(QString, how);
        const auto path = run_file();
        KeyedFile holder(path, kRunLayout);
        QVERIFY(holder.open(OpenMode::InputOutput).ok());
        std::string held = "2         ";
        QVERIFY(holder.read(held, 0, Lock::Yes).ok());

        StepForm form;
        Frame frame(&form);
        frame.setVisible(false);
        form.show();
        KeyedFile f(path, kRunLayout);
        QVERIFY(f.open(OpenMode::InputOutput).ok());
        const bool backwards = how == "read previous";
        // One change of the record in `rec`, read under its lock.
        const auto change = [&](std::string& rec) {
            ++rec[9];
            return f.rewrite(rec);
        };
        const auto body = [&](RunScope& run) -> FileStatus {
            if (how.startsWith("read by") || how == "read without lock") {
                for (const char* key : {"1a", "2b", "3c"}) {
                    std::string rec = how == "read by alternate key" ? std::string(" ") + key[1] : std::string(1, key[0]);
                    rec.resize(10, ' ');
                    FileStatus s;
                    if (how == "read without lock") {
                        s = f.read(rec);
                        if (s == "99")
                            return run.wait_for(rec);
                    } else {
                        s = run.read(rec, how == "read by alternate key" ? 1 : 0);
                    }
                    if (!s.ok())
                        return s;
                    if (const FileStatus w = change(rec); !w.ok())
                        return w;
                }
                return FileStatus();
            }
            if (FileStatus s = f.start(backwards ? "9         " : "0         ", 0,
                                       backwards ? Relation::LessOrEqual : Relation::GreaterOrEqual);
                !s.ok())
                return s;
            for (std::string rec(10, ' ');;) {
                FileStatus s;
                if (how == "walk without lock") {
                    s = f.read_next(rec);
                    if (s == "99")
                        return run.wait_for_next();
                } else {
                    s = backwards ? run.read_previous(rec) : run.read_next(rec);
                }
                if (s == "10")
                    return FileStatus();
                if (!s.ok())
                    return s;
                if (const FileStatus w = change(rec); !w.ok())
                    return w;
            }
        };
        std::vector<int> rounds;
        RunOutcome outcome{RunEnd::Failed, "30"};
        form.step = [&] {
            outcome = run_in_scope(form, &frame, f, "ESPERA", [&](RunScope& run) {
                rounds.push_back(run.round());
                return body(run);
            });
        };
        // The record the round passed before the held one: 1, or 3 walking backwards.
        const char passed = backwards ? '3' : '1';
        const char ahead = backwards ? '1' : '3';
        std::string passed_then, ahead_then, saved;
        WhenShown wait(&frame, [&] {
            passed_then = lock_elsewhere(path, passed);
            ahead_then = lock_elsewhere(path, ahead);
            saved = holder.rewrite("2bSAVED000").str();  // gives the record back
            holder.unlock();  // were the save refused, the run must not wait for ever
        });
        Boxes boxes;
        form.run("PROCESSA");
        QVERIFY(wait.seen());
        QCOMPARE(passed_then, std::string("00"));
        QCOMPARE(ahead_then, std::string("00"));
        QCOMPARE(saved, std::string("00"));
        QVERIFY(outcome.end == RunEnd::Committed);
        QCOMPARE(outcome.status.str(), std::string("00"));
        QCOMPARE(rounds, (std::vector<int>{1, 2}));
        QVERIFY(!frame.isVisible());
        QVERIFY(boxes.shown.empty());
        QCOMPARE(stored(path, '1'), std::string("1a00000001"));
        QCOMPARE(stored(path, '2'), std::string("2bSAVED001"));
        QCOMPARE(stored(path, '3'), std::string("3c00000001"));
    }

    // How a run ends when no record keeps it waiting, or when the operator gives up at the wait:
    // nothing lands but a commit's, and no box is shown but for a failure of the routine's own,
    // or a "99" the body met and handed to no wait, which is told as the busy file.
    void run_in_scope_ends_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("waits");
        QTest::addColumn<QString>("told");
        QTest::newRow("nothing held") << "commit" << int(RunEnd::Committed) << "00" << false << QString();
        QTest::newRow("the body fails") << "fail" << int(RunEnd::Failed) << "30" << false << QString();
        QTest::newRow("a 99 handed to no wait") << "99" << int(RunEnd::Failed) << "99" << false
                                                << "Arquivo ESPERA sendo acessado por outra";
        QTest::newRow("Esc at the wait") << "esc" << int(RunEnd::GaveUp) << "99" << true << QString();
    }
    void run_in_scope_ends()
    {
        QFETCH(QString, what);
        QFETCH(int, end);
        QFETCH(QString, status);
        QFETCH(bool, waits);
        QFETCH(QString, told);
        const auto path = run_file();
        KeyedFile holder(path, kRunLayout);
        QVERIFY(holder.open(OpenMode::InputOutput).ok());
        std::string held = "2         ";
        if (waits)
            QVERIFY(holder.read(held, 0, Lock::Yes).ok());
        StepForm form;
        Frame frame(&form);
        frame.setVisible(false);
        form.show();
        KeyedFile f(path, kRunLayout);
        QVERIFY(f.open(OpenMode::InputOutput).ok());
        int rounds = 0;
        RunOutcome outcome{RunEnd::Failed, "30"};
        form.step = [&] {
            outcome = run_in_scope(form, &frame, f, "ESPERA", [&](RunScope& run) -> FileStatus {
                ++rounds;
                for (const char* key : {"1         ", "2         "}) {
                    std::string rec = key;
                    if (const FileStatus s = run.read(rec); !s.ok())
                        return s;
                    ++rec[9];
                    if (const FileStatus w = f.rewrite(rec); !w.ok())
                        return w;
                    if (what == "fail")
                        return FileStatus("30");
                    if (what == "99")
                        return FileStatus("99");
                }
                return FileStatus();
            });
        };
        WhenShown wait(&frame, [&] { QTest::keyClick(&form, Qt::Key_Escape); });
        Boxes boxes;
        form.run("PROCESSA");
        QCOMPARE(wait.seen(), waits);
        QCOMPARE(int(outcome.end), end);
        QCOMPARE(QString::fromStdString(outcome.status.str()), status);
        QCOMPARE(rounds, 1);
        if (told.isEmpty()) {
            QVERIFY(boxes.shown.empty());
        } else {
            QCOMPARE(boxes.shown.size(), std::size_t(1));
            QVERIFY2(boxes.last_text().startsWith(told), qPrintable(boxes.last_text()));
        }
        QVERIFY(!form.form_closed());
        const bool landed = what == "commit";
        // A record the run changed is given back with its change, whether it landed or not.
        QCOMPARE(lock_elsewhere(path, '1'), std::string("00"));
        QCOMPARE(f.unlock().str(), std::string("00"));
        holder.close();
        QCOMPARE(stored(path, '1'), std::string(landed ? "1a00000001" : "1a00000000"));
        QCOMPARE(stored(path, '2'), std::string(landed ? "2b00000001" : "2b00000000"));
    }

    // A run keeps the records it waited for from round to round, but only those its round passed
    // before the record it waits for now: it never waits holding a record that comes after that
    // one in its walk, so a run walking the other way round meets no circle. A record deleted
    // while it is waited for lets the run go on without it.
    void run_in_scope_keeps_only_what_comes_before_the_wait()
    {
        const auto path = run_file();
        KeyedFile x(path, kRunLayout), y(path, kRunLayout);
        QVERIFY(x.open(OpenMode::InputOutput).ok());
        QVERIFY(y.open(OpenMode::InputOutput).ok());
        std::string held = "3         ";
        QVERIFY(x.read(held, 0, Lock::Yes).ok());
        StepForm form;
        Frame frame(&form);
        frame.setVisible(false);
        form.show();
        KeyedFile f(path, kRunLayout);
        QVERIFY(f.open(OpenMode::InputOutput).ok());
        std::vector<int> rounds;
        RunOutcome outcome{RunEnd::Failed, "30"};
        form.step = [&] {
            outcome = run_in_scope(form, &frame, f, "ESPERA", [&](RunScope& run) -> FileStatus {
                rounds.push_back(run.round());
                for (const char* key : {"1         ", "2         ", "3         "}) {
                    std::string rec = key;
                    if (const FileStatus s = run.read(rec); s == "23") {
                        continue;
                    } else if (!s.ok()) {
                        return s;
                    }
                    ++rec[9];
                    if (const FileStatus w = f.rewrite(rec); !w.ok())
                        return w;
                }
                return FileStatus();
            });
        };
        // First wait, for 3: another station takes 1 before 3 is let go.
        std::string first_then, second_then, third_then;
        WhenShown first(&frame, [&] {
            std::string one = "1         ";
            first_then = y.read(one, 0, Lock::Yes).str();
            x.unlock();
        });
        // Second wait, for 1: 3 comes after it and is free meanwhile; then 1's holder deletes it.
        When second([&] { return rounds.size() == 2 && frame.isVisible(); },
                    [&] {
                        second_then = lock_elsewhere(path, '3');
                        third_then = lock_elsewhere(path, '2');
                        std::string one = "1         ";
                        QVERIFY(y.read(one, 0, Lock::Yes).ok());
                        QVERIFY(y.remove(one).ok());
                    });
        Boxes boxes;
        form.run("PROCESSA");
        QVERIFY(first.seen());
        QVERIFY(second.seen());
        QCOMPARE(first_then, std::string("00"));
        QCOMPARE(second_then, std::string("00"));
        QCOMPARE(third_then, std::string("00"));
        QVERIFY(outcome.end == RunEnd::Committed);
        QCOMPARE(rounds, (std::vector<int>{1, 2, 3}));
        QVERIFY(boxes.shown.empty());
        QCOMPARE(stored(path, '1'), std::string("read 23"));
        QCOMPARE(stored(path, '2'), std::string("2b00000001"));
        QCOMPARE(stored(path, '3'), std::string("3c00000001"));
        QVERIFY(f.unlock().ok());
    }

    // A run that waits for two records in turn keeps the first while it waits for the second,
    // however its walk passes the first again: with its lock, or without it (a walk that only
    // looks at the record and changes others). Meanwhile a record the round changed is free.
    void run_in_scope_keeps_the_first_record_while_it_waits_for_the_second_data()
    {
        QTest::addColumn<QString>("how");
        for (const char* how : {"read by key", "read next", "read by key without lock", "walk without lock"})
            QTest::newRow(how) << QString(how);
    }
    void run_in_scope_keeps_the_first_record_while_it_waits_for_the_second()
    {
        QFETCH(QString, how);
        const bool looks = how.endsWith("without lock");  // record 1 only looked at, never changed
        const auto path = run_file();
        KeyedFile x(path, kRunLayout), y(path, kRunLayout);
        QVERIFY(x.open(OpenMode::InputOutput).ok());
        QVERIFY(y.open(OpenMode::InputOutput).ok());
        std::string one = "1         ", three = "3         ";
        QVERIFY(x.read(one, 0, Lock::Yes).ok());
        QVERIFY(y.read(three, 0, Lock::Yes).ok());
        RunPlace place(path);
        StepForm& form = place.form;
        Frame& frame = place.frame;
        KeyedFile& f = place.f;
        QVERIFY(f.is_open());
        std::vector<int> rounds;
        RunOutcome outcome{RunEnd::Failed, "30"};
        form.step = [&] {
            outcome = run_in_scope(form, &frame, f, "ESPERA", [&](RunScope& run) -> FileStatus {
                rounds.push_back(run.round());
                const bool by_key = how.startsWith("read by key");
                if (!by_key && !f.start("0         ", 0, Relation::GreaterOrEqual).ok())
                    return FileStatus("30");
                for (const char* key : {"1         ", "2         ", "3         "}) {
                    std::string rec = key;
                    FileStatus s = by_key ? run.read(rec, 0, looks ? Lock::No : Lock::Yes)
                                          : run.read_next(rec, looks ? Lock::No : Lock::Yes);
                    if (!s.ok())
                        return s;
                    if (looks && rec[0] == '1')
                        continue;
                    if (looks && !(s = run.read(rec)).ok())  // the lock of a record it will change
                        return s;
                    ++rec[9];
                    if (const FileStatus w = f.rewrite(rec); !w.ok())
                        return w;
                }
                return FileStatus();
            });
        };
        WhenShown first(&frame, [&] { x.unlock(); });
        std::string first_then, second_then;
        When second([&] { return rounds.size() == 2 && frame.isVisible(); },
                    [&] {
                        first_then = lock_elsewhere(path, '1');
                        second_then = lock_elsewhere(path, '2');
                        y.unlock();
                    });
        Boxes boxes;
        form.run("PROCESSA");
        QVERIFY(first.seen());
        QVERIFY(second.seen());
        QCOMPARE(first_then, std::string("99"));  // kept while the run waits for 3
        QCOMPARE(second_then, std::string("00"));
        QVERIFY(outcome.end == RunEnd::Committed);
        QCOMPARE(rounds, (std::vector<int>{1, 2, 3}));
        QVERIFY(boxes.shown.empty());
        QVERIFY(f.unlock().ok());  // the record only looked at is still held: its caller gives it back
        QCOMPARE(stored(path, '1'), std::string(looks ? "1a00000000" : "1a00000001"));
        QCOMPARE(stored(path, '2'), std::string("2b00000001"));
        QCOMPARE(stored(path, '3'), std::string("3c00000001"));
    }

    // A rollback takes back a kept record that its round changed; another station that holds it
    // for that instant (its lock's first step, before it sees the scope) keeps it from being
    // taken back. The record is then not the run's: the run is not told of a damaged file, its
    // next round meets the record held and waits for it, and every record is changed once.
    void run_in_scope_goes_on_when_a_rollback_cannot_take_a_record_back()
    {
        const auto path = run_file();
        KeyedFile x(path, kRunLayout), y(path, kRunLayout), other(path, kRunLayout);
        QVERIFY(x.open(OpenMode::InputOutput).ok());
        QVERIFY(y.open(OpenMode::InputOutput).ok());
        QVERIFY(other.open(OpenMode::InputOutput).ok());
        std::string two = "2         ";
        QVERIFY(x.read(two, 0, Lock::Yes).ok());
        RunPlace place(path);
        StepForm& form = place.form;
        Frame& frame = place.frame;
        KeyedFile& f = place.f;
        QVERIFY(f.is_open());

        // The other station's read with lock of 2, run on a thread of its own and held between
        // its two steps (it has the record's lock, not yet the scope test) until the round has
        // rolled back: the pause the storage's tests use, so the server runs its own statement.
        std::optional<PauseBetweenLockSteps> pause;
        std::atomic<bool> holds_two{false};
        FileStatus other_read;
        std::thread station;
        const auto take_two_meanwhile = [&] {
            pause.emplace(path, [&] {
                holds_two = true;
                wait_until([&] { return !scope_runs(path); });
            });
            QVERIFY2(pause->ok(), pause->why_not().c_str());
            station = std::thread([&] {
                std::string rec = "2         ";
                other_read = other.read(rec, 0, Lock::Yes);
            });
            QVERIFY2(wait_until([&] { return holds_two.load(); }), "the station never took 2");
        };
        const auto let_the_station_go = [&] {
            if (station.joinable())
                station.join();
        };

        std::vector<int> rounds;
        RunOutcome outcome{RunEnd::Failed, "30"};
        form.step = [&] {
            outcome = run_in_scope(form, &frame, f, "ESPERA", [&](RunScope& run) -> FileStatus {
                rounds.push_back(run.round());
                for (const char* key : {"1         ", "2         ", "3         "}) {
                    std::string rec = key;
                    if (rec[0] == '3' && run.round() == 2)
                        take_two_meanwhile();  // 2, kept and changed in this round, is free
                    if (const FileStatus s = run.read(rec); !s.ok())
                        return s;
                    ++rec[9];
                    if (const FileStatus w = f.rewrite(rec); !w.ok())
                        return w;
                }
                return FileStatus();
            });
        };
        // First wait, for 2: 3 is taken before 2 is let go.
        WhenShown first(&frame, [&] {
            std::string three = "3         ";
            QVERIFY(y.read(three, 0, Lock::Yes).ok());
            x.unlock();
        });
        // Second wait, for 3, after the rollback: the station's lock of 2 goes on to its end.
        When second([&] { return rounds.size() == 2 && frame.isVisible(); },
                    [&] {
                        let_the_station_go();
                        y.unlock();
                    });
        // Third wait, for 2, which the station holds.
        std::string two_then;
        When third([&] { return rounds.size() == 3 && frame.isVisible(); },
                   [&] {
                       two_then = other_read.str();
                       other.unlock();
                   });
        Boxes boxes;
        form.run("PROCESSA");
        let_the_station_go();
        QVERIFY(pause && pause->paused());  // the station held 2 at the rollback
        pause.reset();
        QVERIFY(first.seen());
        QVERIFY(second.seen());
        QVERIFY(third.seen());
        QCOMPARE(two_then, std::string("00"));  // the station took 2 once the scope had ended
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.shown.empty() ? QString() : boxes.last_text()));
        QVERIFY(outcome.end == RunEnd::Committed);
        QCOMPARE(rounds, (std::vector<int>{1, 2, 3, 4}));
        QCOMPARE(stored(path, '1'), std::string("1a00000001"));
        QCOMPARE(stored(path, '2'), std::string("2b00000001"));
        QCOMPARE(stored(path, '3'), std::string("3c00000001"));
        QVERIFY(f.unlock().ok());
    }

    // A rollback that fails (the connection to the server lost with the scope) leaves the run
    // not knowing what it holds: it ends there, told in the server's words, without waiting for
    // the record its round met, and nothing of the round lands.
    void run_in_scope_ends_when_its_rollback_fails()
    {
        if (!zelta::testing::data_on_server())
            QSKIP("the local files' rollback fails only with the machine itself");
        const auto path = run_file();
        KeyedFile x(path, kRunLayout);
        QVERIFY(x.open(OpenMode::InputOutput).ok());
        std::string two = "2         ";
        QVERIFY(x.read(two, 0, Lock::Yes).ok());
        RunPlace place(path);
        StepForm& form = place.form;
        Frame& frame = place.frame;
        KeyedFile& f = place.f;
        QVERIFY(f.is_open());
        const char* schema = std::getenv("ZELTA_DATABASE_SCHEMA");
        QVERIFY(schema != nullptr);
        int rounds = 0, wait_reads = 0;
        std::string ended;
        RunOutcome outcome{RunEnd::Committed, "00"};
        form.step = [&] {
            outcome = run_in_scope(form, &frame, f, "ESPERA", [&](RunScope& run) -> FileStatus {
                ++rounds;
                std::string rec = "1         ";
                if (const FileStatus s = run.read(rec); !s.ok())
                    return s;
                ++rec[9];
                if (const FileStatus w = f.rewrite(rec); !w.ok())
                    return w;
                // The run's own connection, the one of this schema inside a transaction, ends.
                ended = zelta::testing::server_value(
                    std::string("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity WHERE pid <> "
                                "pg_backend_pid() AND state LIKE 'idle in transaction%' AND query LIKE '%\"") +
                    schema + "\"%'");
                return run.wait_for([&](std::string& found) {
                    ++wait_reads;
                    found = "2         ";
                    return f.read(found, 0, Lock::Yes);
                });
            });
        };
        Boxes boxes;
        form.run("PROCESSA");
        x.close();
        QCOMPARE(ended, std::string("t"));
        QVERIFY(outcome.end == RunEnd::Failed);
        QCOMPARE(outcome.status.str(), std::string("30"));
        QCOMPARE(rounds, 1);
        QCOMPARE(wait_reads, 0);
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QVERIFY2(tells_lost_connection(boxes.last_text()), qPrintable(boxes.last_text()));
        QCOMPARE(stored(path, '1'), std::string("1a00000000"));
    }

    void wait_for_record_hides_the_frame_when_free_at_once()
    {
        write_settings(some_settings());
        StepForm form;
        Frame frame(&form);
        frame.setVisible(true);
        form.show();
        KeyedFile f = settings_file();
        f.open(OpenMode::Input);
        std::string rec = ParametRec().bytes();
        QCOMPARE(wait_for_record(&frame, [&] { return f.read(rec); }).str(), std::string("00"));
        QVERIFY(!frame.isVisible());
    }
};

QTEST_MAIN(FileRoutinesTests)
#include "file_routines_tests.moc"
