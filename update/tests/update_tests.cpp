// The program update against a real FTP server with TLS (pyftpdlib on 127.0.0.1, a self-signed
// certificate made here with openssl): the form's steps, the signatures, the names the server
// gives, broken transfers and refused logins; then the shell's update script installing what
// was staged with the real verifier.
#include "boxes.h"
#include "data_root.h"
#include "download.h"
#include "forms.h"
#include "hands.h"
#include "signature.h"
#include "station.h"
#include "update_script.h"

#include "zelta/folders.h"
#include "zelta/records.h"
#include "zelta/ui/form.h"
#include "zelta/ui/message_box.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <sodium.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;
using namespace zelta::testing;
using namespace zelta;

namespace {

// The library and form names passed to open_form() and create_form(); the form name is the one the
// module registers.
const char* kLib = "040300-ProgramUpdate.DLL";
const char* kForm = "040300-ProgramUpdate";
// These texts are compared whole with the boxes shown, so a change of a single character in the
// form's messages fails the tests.
const QString kSuccess = QString::fromUtf8("Sair do programa para efetivar as atualizações !!!");
const QString kError = QString::fromUtf8("Erro no download das atualizações !!!");
const QString kNothing = QString::fromUtf8("Não há atualizações disponíveis !!!");
const QString kNoServer = QString::fromUtf8("Servidor de atualizações não configurado (ZELTA_UPDATE_HOST) !!!");

std::string read_file(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    if (!f)
        return "<none>";
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Makes missing parent folders, replaces the content and then sets exactly the given permissions.
// The default is 0600, which the password file needs: the client refuses one that its group or
// others can read.
void write_file(const fs::path& p, const std::string& content, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
    fs::permissions(p, perms);
}

// A fresh Ed25519 pair for each object. The tests sign with maker_ and use a second pair where a
// signature must come from someone else.
struct KeyPair {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    KeyPair() { crypto_sign_keypair(pk, sk); }
    std::string hex() const
    {
        // Two digits for each of the 32 bytes and the closing NUL that sodium_bin2hex writes: 65
        // characters.
        char h[2 * crypto_sign_PUBLICKEYBYTES + 1];
        sodium_bin2hex(h, sizeof h, pk, sizeof pk);
        return h;
    }
};

// The maker's signature: Ed25519ph over the context, the name and the bytes.
std::string sign_stream(const KeyPair& key, const std::string& name, std::istream& bytes)
{
    crypto_sign_state st;
    crypto_sign_init(&st);
    // The length 15 takes the 14 characters of the context and the literal's own NUL. For the name
    // "Suporte" the head is 15 + 7 + 1 = 23 bytes. It must equal what verify_file() hashes before
    // the file's bytes.
    const std::string head = std::string("ZELTA-UPDATE-1", 15) + name + std::string(1, '\0');
    crypto_sign_update(&st, reinterpret_cast<const unsigned char*>(head.data()), head.size());
    std::vector<char> buf(1 << 20);
    // The last read usually comes up short and sets the stream's fail state, though it did deliver
    // bytes; gcount() > 0 lets those be hashed. The read after it delivers none and ends the loop.
    while (bytes.read(buf.data(), static_cast<std::streamsize>(buf.size())) || bytes.gcount() > 0)
        crypto_sign_update(&st, reinterpret_cast<const unsigned char*>(buf.data()), static_cast<std::size_t>(bytes.gcount()));
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_final_create(&st, sig, nullptr, key.sk);
    return std::string(reinterpret_cast<char*>(sig), sizeof sig);
}

// The same signature for bytes held in memory. Passing a name other than the file's makes a
// signature that is right in itself but does not fit the file.
std::string sign(const KeyPair& key, const std::string& name, const std::string& bytes)
{
    std::istringstream in(bytes);
    return sign_stream(key, name, in);
}

// A sparse file of `size` bytes (zeros) with the maker's signature beside it: big files that
// take no room.
void sparse_signed(const KeyPair& key, const fs::path& file, std::uint64_t size)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc).close();
    // Growing the empty file by its size leaves a hole that reads as zeros, so hundreds of
    // megabytes need hardly any disk space. Signing still reads every byte, in pieces of 1 MiB.
    fs::resize_file(file, size);
    std::ifstream in(file, std::ios::binary);
    write_file(update::signature_path(file), sign_stream(key, file.filename().string(), in));
}

// The certificate and key of the test server, made once for the whole run.
struct Certificate {
    fs::path dir;
    fs::path cert;
    fs::path key;
};

// The FTP server, started by the test and stopped with it.
class Server {
public:
    // What a test may change about the server. Each field becomes a command line option of the
    // server script, and a field left at its default adds no option, except the password file,
    // which is passed every time.
    struct Options {
        // Names passed with --extra. The tests use them for names in the listing that stand for no
        // file in the folder.
        std::vector<std::string> extra;
        // Files whose size the server does not tell, so that the client has to find the cap while
        // it receives.
        std::vector<std::string> no_size;
        std::string break_name;
        bool plain = false;
        std::string password_file;  // the server's own; the client's setting unless changed
    };

    Server(const fs::path& root, const Certificate& c, const fs::path& log, const fs::path& transfers, const Options& o)
    {
        // The arguments go to the process as a list, without a shell, so paths and names with
        // blanks or control characters arrive unchanged.
        std::vector<std::string> argv{"/usr/bin/python3",
                                      FTPS_SERVER,
                                      "--root",
                                      root.string(),
                                      "--user",
                                      "zeltaupd",
                                      "--password-file",
                                      o.password_file,
                                      "--cert",
                                      c.cert.string(),
                                      "--key",
                                      c.key.string(),
                                      "--log",
                                      log.string(),
                                      "--transfers",
                                      transfers.string()};
        for (const std::string& e : o.extra) {
            argv.push_back("--extra");
            argv.push_back(e);
        }
        for (const std::string& n : o.no_size) {
            argv.push_back("--no-size");
            argv.push_back(n);
        }
        if (!o.break_name.empty()) {
            argv.push_back("--break");
            argv.push_back(o.break_name);
        }
        if (o.plain)
            argv.push_back("--plain");
        child_ = std::make_unique<testing::ChildProcess>(argv);
        // The server's first line of output is its port. Text that is no number gives 0, which
        // start_server() reports as a failed start.
        port_ = std::atoi(child_->line(15000).c_str());
    }
    int port() const { return port_; }

private:
    std::unique_ptr<testing::ChildProcess> child_;
    int port_ = 0;
};

}  // namespace

// Each test gets its own data root, server folder and settings from init() and gives them back in
// cleanup(). The usual course is to publish files, call start_server(), run the form through
// confirm() and then compare the boxes, the server's logs and the staging folder. The server is
// not started by init(), because a test sets its options and faults first.
class UpdateTests : public QObject {
    Q_OBJECT

    Certificate cert_;
    std::unique_ptr<DataRoot> root_;
    std::unique_ptr<Server> server_;
    // One key pair for the whole run. init() puts its public half into ZELTA_UPDATE_KEY, and
    // publish() signs with its secret half.
    KeyPair maker_;
    fs::path server_folder_;  // /arquivos/suporte/ZELTA as the server shows it
    // One line for each file asked for, signatures included. The log shows what the client
    // requested, while transfers_log_ shows how each transfer ended.
    fs::path server_log_;
    fs::path transfers_log_;  // each transfer's end: "NAME whole" or "NAME cut"
    fs::path password_file_;

    fs::path home() const { return root_->path(); }

    // A file on the server with its signature.
    void publish(const std::string& name, const std::string& bytes)
    {
        // The file and its signature are written from the same bytes and name. A test that wants a
        // fault changes one of the two afterwards.
        write_file(server_folder_ / name, bytes);
        write_file(server_folder_ / (name + ".sig"), sign(maker_, name, bytes));
    }

    void start_server(Server::Options o = {})
    {
        // By default the server and the client read the same password file, so the login succeeds
        // unless a test names another file.
        if (o.password_file.empty())
            o.password_file = password_file_.string();
        server_ = std::make_unique<Server>(home() / "servidor", cert_, server_log_, transfers_log_, o);
        // In a helper QVERIFY returns only from the helper: on a failed start the host stays as it
        // was and the calling test goes on, already marked as failed.
        QVERIFY(server_->port() > 0);
        ::setenv("ZELTA_UPDATE_HOST", ("127.0.0.1:" + std::to_string(server_->port())).c_str(), 1);
    }

    // The requested files in the order the server logged them, without signatures: "Suporte" then
    // "Suporte.sig" gives only "Suporte".
    std::vector<std::string> fetched_in_order() const
    {
        std::vector<std::string> names;
        if (!fs::exists(server_log_))
            return names;
        std::istringstream in(read_file(server_log_));
        for (std::string line; std::getline(in, line);)
            if (line.size() < 4 || line.substr(line.size() - 4) != ".sig")
                names.push_back(line);
        return names;
    }

    std::vector<std::string> staged() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        // With the error code a missing staging folder gives an empty list and no exception, so
        // "nothing staged" holds whether or not the folder was made.
        for (const auto& e : fs::directory_iterator(folders::staging_folder(), ec))
            names.push_back(e.path().filename().string());
        // A directory is read in no particular order; sorting lets the tests compare with a fixed
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Opens the form, presses "Confirma"; the texts of the boxes shown, and the form's status
    // line as it was when the form closed.
    struct Run {
        QStringList boxes;
        std::vector<int> styles;
        QString status;
        bool closed = false;
        bool waiting_panel_shown = false;
    };
    // The click runs the whole download before it returns, so the results can be read on the next
    // line without waiting. The caller must have set up the server and the settings beforehand.
    Run confirm()
    {
        Run r;
        // Made before the form and destroyed after it, so boxes shown while the form opens are
        // recorded too.
        Boxes boxes;
        std::unique_ptr<QDialog> form(open_form(kLib, kForm));
        // An empty Run has no boxes and closed is false, so the caller's comparisons fail and
        // nothing is dereferenced.
        if (!form)
            return r;
        auto* status = control<QLabel>(form.get(), "Cm_Status");
        QWidget* site = control<QWidget>(form.get(), "Frm_Site");
        if (site->isVisible())
            qWarning("Frm_Site visible before the download");
        control<QPushButton>(form.get(), "CmCommand5")->click();
        r.boxes = boxes.texts();
        for (const Box& b : boxes.shown)
            r.styles.push_back(b.style);
        r.status = status->text();
        // The form has closed by now, which makes isVisible() false for everything in it.
        // isHidden() still tells whether the panel itself was ever switched on.
        r.waiting_panel_shown = !site->isHidden();
        r.closed = static_cast<ui::Form*>(form.get())->form_closed();
        return r;
    }

    // The form shown and opened without waiting for it to become active: it closes at once.
    QDialog* opened_form_that_closes()
    {
        // The caller owns the dialog returned and takes it into a unique_ptr; it may be null.
        QDialog* d = create_form(kLib, kForm);
        if (d != nullptr) {
            d->show();
            // Delivers the opening by hand, so the form's first operation has run when this
            // function returns.
            static_cast<ui::Form*>(d)->deliver_opened();
        }
        return d;
    }

    // The six steps' files, one per mask, in an order unlike the steps'.
    const std::vector<std::pair<std::string, std::string>> release_{
        {"290909-Preferences.dll", "marcador"},
        {"Suporte", "suporte v2"},
        {"FRECIBO.ovl", "formulario v2"},
        {"NVXLIB.so", "biblioteca v2"},
        {"900000-Extra.so", "modulo 9 v2"},
        {"000000-ZELTA", std::string("\x7f" "ELF programa\0v2\n", 17)},
    };
    // In release_ the program's bytes have an explicit length of 17, which keeps the part after
    // the embedded NUL. Its first literal is split after "\x7f" because the E that follows would
    // otherwise be read as another hex digit.
    void publish_release()
    {
        for (const auto& [name, bytes] : release_)
            publish(name, bytes);
    }

private slots:
    void initTestCase()
    {
        // Hashing and signing in the tests use libsodium directly, so it has to be ready before
        // the first of them.
        QVERIFY(sodium_init() >= 0);
        // The process id in the folder's name keeps two runs at the same time from sharing a
        // certificate.
        cert_.dir = fs::temp_directory_path() / ("zelta-ftps-" + std::to_string(::getpid()));
        fs::create_directories(cert_.dir);
        cert_.cert = cert_.dir / "server.crt";
        cert_.key = cert_.dir / "server.key";
        const int rc = QProcess::execute(
            "openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
                        "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout",
                        QString::fromStdString(cert_.key.string()), "-out", QString::fromStdString(cert_.cert.string())});
        QCOMPARE(rc, 0);
    }

    void cleanupTestCase()
    {
        // The error code keeps a failed removal from throwing out of the clean-up.
        std::error_code ec;
        fs::remove_all(cert_.dir, ec);
    }

    // Qt Test calls this before each test and again for each data row, so no row sees the files or
    // settings of the row before.
    void init()
    {
        root_ = std::make_unique<DataRoot>();
        // The form's opening probes the settings file; a default record is enough for it to go on.
        write_settings(ParametRec());
        server_folder_ = home() / "servidor" / "arquivos" / "suporte" / "ZELTA";
        fs::create_directories(server_folder_);
        server_log_ = home() / "servidor.log";
        transfers_log_ = home() / "transferencias.log";
        password_file_ = home() / "senha-atualizacao";
        // The line end is there on purpose: settings_are_checked() expects the password to be read
        // without it.
        write_file(password_file_, "s3nh4up\n");
        ::setenv("ZELTA_UPDATE_ACCOUNT", "zeltaupd", 1);
        ::setenv("ZELTA_UPDATE_PASSWORD_FILE", password_file_.c_str(), 1);
        ::setenv("ZELTA_UPDATE_CA", cert_.cert.c_str(), 1);
        ::setenv("ZELTA_UPDATE_KEY", maker_.hex().c_str(), 1);
    }

    void cleanup()
    {
        // The server goes first, because its folder, logs and password file lie under the data
        // root removed next.
        server_.reset();
        root_.reset();
        // The environment belongs to the whole process; a setting left here would reach the next
        // test.
        for (const char* v : {"ZELTA_UPDATE_HOST", "ZELTA_UPDATE_ACCOUNT", "ZELTA_UPDATE_PASSWORD_FILE",
                              "ZELTA_UPDATE_CA", "ZELTA_UPDATE_KEY"})
            ::unsetenv(v);
    }

    // ------------------------------------------------------------------ the form

    void opening_checks_the_settings_file_and_makes_the_staging_folder()
    {
        Boxes boxes;
        std::unique_ptr<QDialog> form(open_form(kLib, kForm));
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QString::fromUtf8("Atualização de Programas"));
        // An empty list means that opening the form showed no box at all.
        QCOMPARE(boxes.texts(), QStringList{});
        // The folder exists before "Confirma" is pressed: opening the form makes it.
        QVERIFY(fs::is_directory(folders::staging_folder()));
        QVERIFY(!control<QWidget>(form.get(), "Frm_Site")->isVisible());
        QVERIFY(control<QWidget>(form.get(), "Frm_Site5")->isVisible());
        QCOMPARE(control<QLabel>(form.get(), "CmStatic133")->text(),
                 QString::fromUtf8("A execução desta rotina atualizará os programas do sistema.") + QString(27, ' ') +
                     QString::fromUtf8("Esse processo pode demorar."));
        QCOMPARE(control<QLabel>(form.get(), "Cm_Status")->text(), QString::fromUtf8("Aguarde, atualizando programas ..."));
        // "Sair" closes at once, nothing is fetched.
        start_server();
        control<QPushButton>(form.get(), "CmCommand6")->click();
        QVERIFY(static_cast<ui::Form*>(form.get())->form_closed());
        QCOMPARE(boxes.texts(), QStringList{});
        QCOMPARE(read_file(server_log_), std::string("<none>"));
    }

    void enter_presses_the_focused_button()
    {
        // No ENTER-AS-TAB on this form: Enter on "Sair" closes it, nothing is fetched.
        publish("000000-ZELTA", "programa");
        start_server();
        Boxes boxes;
        std::unique_ptr<QDialog> form(open_form(kLib, kForm));
        QVERIFY(form);
        auto* sair = control<QPushButton>(form.get(), "CmCommand6");
        sair->setFocus();
        // Focus arrives through the event loop, so this waits for it. A key sent too early would
        // not test the focused button.
        QTRY_VERIFY(sair->hasFocus());
        QTest::keyClick(sair, Qt::Key_Return);
        QVERIFY(static_cast<ui::Form*>(form.get())->form_closed());
        QCOMPARE(boxes.texts(), QStringList{});
        // A file was published and the server was running, so an empty list shows that Enter did
        // not press "Confirma".
        QVERIFY(fetched_in_order().empty());
    }

    void opening_without_settings_file_closes_before_anything()
    {
        // Removes what init() wrote, so only the missing settings file differs from a normal
        // opening.
        remove_file(folders::data_file("PARAMET.NVX"));
        Boxes boxes;
        std::unique_ptr<QDialog> form(opened_form_that_closes());
        QVERIFY(form);
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Arquivo PARAMET Inexistente !!!")});
        QCOMPARE(boxes.shown[0].style, 16);
        QVERIFY(static_cast<ui::Form*>(form.get())->form_closed());
        // The opening stops at the failed check, before the line that makes the staging folder.
        QVERIFY(!fs::exists(folders::staging_folder()));
    }

    void opening_with_settings_held_elsewhere_closes()
    {
        Holder holder("PARAMET.NVX");
        // Confirms that the file is really held; otherwise the form would open normally and the
        // test would fail for a misleading reason.
        QVERIFY(holder.held());
        Boxes boxes;
        std::unique_ptr<QDialog> form(opened_form_that_closes());
        QVERIFY(form);
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Arquivo de Parâmetros sendo acessado!!!")});
        QVERIFY(static_cast<ui::Form*>(form.get())->form_closed());
    }

    // ------------------------------------------------------------------ downloads

    void six_steps_in_order_stage_signed_files()
    {
        publish_release();
        // It lies in the listed folder without a signature. Had a step taken it, the missing
        // signature would have failed the whole download.
        write_file(server_folder_ / "LEIAME.txt", "no mask takes it");
        // A link planted in the staging folder under a name of the release is replaced, not
        // followed.
        fs::create_directories(folders::staging_folder());
        write_file(home() / "alvo", "intocado");
        fs::create_symlink(home() / "alvo", folders::staging_folder() / "Suporte");
        start_server();
        const Run r = confirm();
        QCOMPARE(r.boxes, QStringList{kSuccess});
        // Writing through the planted link would have changed this file; the next line checks that
        // a real file has taken the link's place.
        QCOMPARE(read_file(home() / "alvo"), std::string("intocado"));
        QVERIFY(!fs::is_symlink(folders::staging_folder() / "Suporte"));
        // The form passes kExclamation with this text, expected here by its number.
        QCOMPARE(r.styles, std::vector<int>{48});
        QVERIFY(r.closed);
        // The status line keeps the text of the last step begun, so this one shows that the sixth
        // step was reached.
        QCOMPARE(r.status, QString::fromUtf8("Aguarde, atualizando dll's ..."));
        QVERIFY(r.waiting_panel_shown);
        // Steps 0, 9, NVX, F, Sup, 2: each file in its step's turn.
        QCOMPARE(fetched_in_order(), (std::vector<std::string>{"000000-ZELTA", "900000-Extra.so", "NVXLIB.so",
                                                               "FRECIBO.ovl", "Suporte", "290909-Preferences.dll"}));
        for (const auto& [name, bytes] : release_) {
            QCOMPARE(read_file(folders::staging_folder() / name), bytes);
            QCOMPARE(read_file(folders::staging_folder() / (name + ".sig")).size(), std::size_t(64));
        }
        QVERIFY(!fs::exists(folders::staging_folder() / "LEIAME.txt"));
        // Six files, each with its signature, make twelve entries.
        QCOMPARE(staged().size(), 2 * release_.size());  // nothing else, no leftovers
        // The shell's own test for waiting files must see what the form has staged; otherwise
        // nothing would be installed at the end.
        QVERIFY(shell::update_pending());
        // The private folder is gone; no password anywhere in the work folder.
        for (const auto& e : fs::recursive_directory_iterator(folders::work_folder()))
            QVERIFY2(read_file(e.path()).find("s3nh4up") == std::string::npos, e.path().c_str());
        // The work folder must be empty again. The staging folder is therefore not inside it, or
        // its twelve files would be counted here.
        QCOMPARE(std::distance(fs::directory_iterator(folders::work_folder()), fs::directory_iterator()), 0);
    }

    void rejected_downloads_stage_nothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("files_fetched");  // before the failure, signatures not counted
        // The four are 000000-ZELTA, 900000-Extra.so and NVXLIB.so from steps 1 to 3, and
        // FRECIBO.ovl itself, which has to be fetched before its signature can be found wrong.
        QTest::newRow("tampered file") << "tampered" << 4;
        QTest::newRow("signed with another key") << "other key" << 4;
        QTest::newRow("signature made for another name") << "renamed" << 4;
        QTest::newRow("no signature") << "unsigned" << 4;
        QTest::newRow("name with a folder") << "folder" << 4;  // listed after FRECIBO.ovl
        QTest::newRow("name with ..") << "dotdot" << 3;        // listed first
        QTest::newRow("name with a control character") << "control" << 4;
        QTest::newRow("broken transfer") << "broken" << 4;
        // From here on the rows fail before any file is asked for, either in the client's own
        // settings or while connecting, hence 0.
        QTest::newRow("refused login") << "login" << 0;
        QTest::newRow("server without TLS") << "plain" << 0;
        QTest::newRow("certificate not trusted") << "untrusted" << 0;
        QTest::newRow("password file others can read") << "open password" << 0;
        QTest::newRow("password file its group can read") << "group password" << 0;
        QTest::newRow("no maker's key") << "no key" << 0;
    }

    // Each fault lands in step 4 (the forms) where it is about one file: steps 1 to 3 fetched
    // their files, which must not be staged either.
    void rejected_downloads_stage_nothing()
    {
        QFETCH(QString, fault);
        QFETCH(int, files_fetched);
        publish_release();
        Server::Options o;
        const std::string f = "FRECIBO.ovl";
        if (fault == "tampered") {
            // The signature made for "formulario v2" stays beside the changed content. Both texts
            // have the same length, so a comparison of sizes would not notice the change.
            write_file(server_folder_ / f, "formulario v3");
        } else if (fault == "other key") {
            // The signature is correct for the name and the bytes, but ZELTA_UPDATE_KEY still
            // holds maker_'s key.
            KeyPair other;
            write_file(server_folder_ / (f + ".sig"), sign(other, f, "formulario v2"));
        } else if (fault == "renamed") {
            // The right key and the right bytes: only the name inside the signature differs, so
            // this row fails only because the name is part of what is signed.
            write_file(server_folder_ / (f + ".sig"), sign(maker_, "FOUTRO.ovl", "formulario v2"));
        } else if (fault == "unsigned") {
            fs::remove(server_folder_ / (f + ".sig"));
        } else if (fault == "folder") {
            o.extra = {"Fpasta/evil.so"};
        } else if (fault == "dotdot") {
            o.extra = {"../../F.so"};
        } else if (fault == "control") {
            o.extra = {"Fx\tDELE y"};
        } else if (fault == "broken") {
            // The larger file is signed correctly, so the interrupted transfer is the only reason
            // to refuse it.
            publish(f, std::string(300000, 'x'));
            o.break_name = f;
        } else if (fault == "login") {
            // Only the server gets this password; the client goes on reading password_file_, and
            // the login fails.
            o.password_file = (home() / "outra-senha").string();
            write_file(o.password_file, "outrasenha");
        } else if (fault == "plain") {
            o.plain = true;
        } else if (fault == "untrusted") {
            // A second certificate with the same subject becomes the client's trust anchor, while
            // the server keeps presenting the first one.
            const fs::path self_made = home() / "outro.crt";
            QCOMPARE(QProcess::execute("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt",
                                                   "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                                                   "/CN=localhost", "-keyout", QString::fromStdString((home() / "outro.key").string()),
                                                   "-out", QString::fromStdString(self_made.string())}),
                     0);
            ::setenv("ZELTA_UPDATE_CA", self_made.c_str(), 1);
        } else if (fault == "open password") {
            // Adds one bit to the file's 0600, giving 0604. The password itself stays right, so
            // the login would work if the file were accepted.
            fs::permissions(password_file_, fs::perms::others_read, fs::perm_options::add);
        } else if (fault == "group password") {
            // The same for the group: 0600 becomes 0640.
            fs::permissions(password_file_, fs::perms::group_read, fs::perm_options::add);
        } else if (fault == "no key") {
            ::unsetenv("ZELTA_UPDATE_KEY");
        }
        // Comes after the fault is in place, because the options are read only when the server
        // starts.
        start_server(o);
        const Run r = confirm();
        // The user sees the same text for every fault; the rows differ only in how far the
        // download got.
        QCOMPARE(r.boxes, QStringList{kError});
        QCOMPARE(r.styles, std::vector<int>{48});
        QVERIFY(r.closed);
        // The check that matters most here: the good files of steps 1 to 3 must not be left for
        // installation when a later file fails.
        QCOMPARE(staged(), std::vector<std::string>{});
        QCOMPARE(int(fetched_in_order().size()), files_fetched);
        if (files_fetched > 0) {
            // Steps 5 and 6 never ran; the status line names step 4.
            QCOMPARE(r.status, QString::fromUtf8("Aguarde, atualizando formulários ..."));
        }
    }

    // The server may send any size. A program file or signature past the cap fails the download
    // before its transfer when the server tells its size, and at the cap when it does not; the
    // file carries the maker's signature, so only the cap refuses it, and nothing is staged.
    void a_file_past_the_cap_stops_the_download_data()
    {
        // The column holds the name of the file made too big, which may also be a signature.
        QTest::addColumn<QString>("big");
        QTest::addColumn<bool>("size_told");
        QTest::newRow("file, its size told") << "FRECIBO.ovl" << true;
        QTest::newRow("file, its size not told") << "FRECIBO.ovl" << false;
        QTest::newRow("signature, its size told") << "FRECIBO.ovl.sig" << true;
    }

    void a_file_past_the_cap_stops_the_download()
    {
        QFETCH(QString, big);
        QFETCH(bool, size_told);
        const std::string name = big.toStdString();
        const std::uint64_t cap = update::kMaxProgramFileBytes;
        publish_release();
        if (name == "FRECIBO.ovl") {
            // Told, one byte past the cap; not told, more than a connection's buffers hold, so
            // the server cannot have sent it all before the download stops.
            sparse_signed(maker_, server_folder_ / name, size_told ? cap + 1 : cap + (64ULL << 20));
        } else {
            // Grows the 64-byte signature with zeros to one byte past the cap. The program file
            // beside it stays small and correct.
            fs::resize_file(server_folder_ / name, cap + 1);
        }
        Server::Options o;
        if (!size_told)
            o.no_size = {name};
        start_server(o);
        const Run r = confirm();
        QCOMPARE(r.boxes, QStringList{kError});
        QCOMPARE(staged(), std::vector<std::string>{});
        QCOMPARE(r.status, QString::fromUtf8("Aguarde, atualizando formulários ..."));
        const auto transfers = [&] { return read_file(transfers_log_); };
        if (size_told) {
            // Reads the log itself and not fetched_in_order(), which drops signatures and would
            // hide a request for the oversized ".sig".
            std::istringstream asked(read_file(server_log_));
            for (std::string line; std::getline(asked, line);)
                QVERIFY2(line != name, "its transfer began");
        } else {
            // The server notes the end of a transfer in its own time, possibly after the form has
            // closed, so the log is read again until the line appears or a minute has passed.
            QTRY_VERIFY_WITH_TIMEOUT(transfers().find(name + " cut\n") != std::string::npos, 60000);
        }
        // Holds for all rows: the oversized file must not have been sent to its end.
        QVERIFY(transfers().find(name + " whole\n") == std::string::npos);
    }

    void nothing_matched_says_so()
    {
        // The listing is not empty, so this result comes from the masks and not from an empty
        // folder.
        write_file(server_folder_ / "LEIAME.txt", "x");
        start_server();
        const Run r = confirm();
        QCOMPARE(r.boxes, QStringList{kNothing});
        // This box uses kInformation, expected as 64: finding nothing new is not an error.
        QCOMPARE(r.styles, std::vector<int>{64});
        QVERIFY(r.closed);
        QCOMPARE(r.status, QString::fromUtf8("Aguarde, atualizando dll's ..."));  // all six steps ran
        QCOMPARE(staged(), std::vector<std::string>{});
    }

    void no_update_server_says_so_and_tries_nothing()
    {
        publish_release();
        start_server();
        // An unset and an empty host must be treated alike. The cast gives both list elements the
        // same type, which the loop's braced list needs.
        for (const char* host : {static_cast<const char*>(nullptr), ""}) {
            if (host)
                ::setenv("ZELTA_UPDATE_HOST", host, 1);
            else
                ::unsetenv("ZELTA_UPDATE_HOST");
            const Run r = confirm();
            QCOMPARE(r.boxes, QStringList{kNoServer});
            QCOMPARE(r.styles, std::vector<int>{48});
            QVERIFY(r.closed);
            // The message comes before the first step, so the panel that covers the buttons was
            // not shown.
            QVERIFY(!r.waiting_panel_shown);
            QCOMPARE(r.status, QString::fromUtf8("Aguarde, atualizando programas ..."));  // no step began
            QVERIFY(fetched_in_order().empty());
            QCOMPARE(staged(), std::vector<std::string>{});
        }
    }

    void unsigned_file_already_in_staging_is_removed()
    {
        // Put there by someone else: the check of the staging folder removes it.
        publish("000000-ZELTA", "programa");
        // The file is in place before the form is opened and has no signature beside it.
        write_file(folders::staging_folder() / "020100-PayslipEntry.so", "de outra origem");
        start_server();
        const Run r = confirm();
        QCOMPARE(r.boxes, QStringList{kError});
        // The downloaded file and its signature stay, since they pass the check; only the foreign
        // file goes. The form still reports an error, because the folder held something that could
        // not be verified.
        QCOMPARE(staged(), (std::vector<std::string>{"000000-ZELTA", "000000-ZELTA.sig"}));
    }

    void names_and_masks()
    {
        struct Case {
            const char* name;
            bool plain;
        };
        // Each refused name breaks one rule: two dots in a row, a leading dot, either kind of
        // slash, a control character (0x7f counts as one) or no characters at all. The mere
        // presence of a dot, as in "NVXLIB.so", is allowed.
        for (const Case& c : {Case{"000000-ZELTA", true}, Case{"NVXLIB.so", true}, Case{"a..b", false},
                              Case{"..", false}, Case{".hidden", false}, Case{"x/y", false}, Case{"x\\y", false},
                              Case{"x\ny", false}, Case{"x\x7fy", false}, Case{"", false}})
            QVERIFY2(update::plain_file_name(c.name) == c.plain, c.name);
        // One character more than the 255 bytes that common Linux file systems allow in a name.
        QVERIFY2(!update::plain_file_name(std::string(256, 'a')), "too long");
        QVERIFY(update::matches_mask("000000-ZELTA", "0*.*"));  // no dot: still a program file
        QVERIFY(update::matches_mask("NVXLIB.so", "NVX*.*"));
        // "NVLIB.so" lacks the X of the prefix.
        QVERIFY(!update::matches_mask("NVLIB.so", "NVX*.*"));
        // Masks are matched with regard to case, so "sup" is not "Sup".
        QVERIFY(!update::matches_mask("sup.exe", "Sup*.*"));
    }

    void settings_are_checked()
    {
        struct Case {
            const char* host;
            bool ok;
            int port;
        };
        // A host without a port gets 21. Ports run from 1 to 65535, so both ends are accepted, and
        // 0 and 65536 are refused. A colon with nothing after it is refused too and does not fall
        // back to 21.
        for (const Case& c : {Case{"atualiza.norvex.com.br", true, 21}, Case{"127.0.0.1:2121", true, 2121},
                              Case{"h:1", true, 1}, Case{"h:65535", true, 65535}, Case{"h:65536", false, 0},
                              Case{"h;rm -rf ~", false, 0}, Case{"h/x", false, 0}, Case{"h@evil", false, 0},
                              Case{"-oProxyCommand", false, 0}, Case{"h:0", false, 0}, Case{"h:99999", false, 0},
                              Case{"h:", false, 0}, Case{"", false, 0}}) {
            ::setenv("ZELTA_UPDATE_HOST", c.host, 1);
            // A new object for each case, so no value read for an earlier host can satisfy the
            // comparisons.
            update::ServerSettings s;
            std::string why;
            QVERIFY2(update::read_server_settings(s, &why) == c.ok, c.host);
            if (c.ok) {
                QCOMPARE(s.port, c.port);
                // The file holds "s3nh4up" and a line end; the line end must not become part of
                // the password.
                QCOMPARE(s.password, std::string("s3nh4up"));
            }
        }
        ::setenv("ZELTA_UPDATE_HOST", "localhost", 1);
        // A password file reached through a link, or of no use, is refused.
        const fs::path link = home() / "link";
        // The link points to the good password file, so only its being a link can cause the
        // refusal.
        fs::create_symlink(password_file_, link);
        ::setenv("ZELTA_UPDATE_PASSWORD_FILE", link.c_str(), 1);
        update::ServerSettings s1;
        QVERIFY(!update::read_server_settings(s1, nullptr));
        // Once the line end is removed nothing is left, and an empty password is not accepted.
        write_file(home() / "vazia", "\n");
        ::setenv("ZELTA_UPDATE_PASSWORD_FILE", (home() / "vazia").c_str(), 1);
        update::ServerSettings s2;
        QVERIFY(!update::read_server_settings(s2, nullptr));
        ::setenv("ZELTA_UPDATE_PASSWORD_FILE", password_file_.c_str(), 1);
        ::setenv("ZELTA_UPDATE_ACCOUNT", "conta\r\nDELE x", 1);
        // The good password file is set again, so the line break in the account is all that is
        // left to refuse. FTP commands end at a line break, and the rest of such a name would
        // become a command of its own.
        update::ServerSettings s3;
        QVERIFY(!update::read_server_settings(s3, nullptr));
    }

    // ------------------------------------------------------------------ the verifier

    void verifier_accepts_only_the_makers_signature()
    {
        const fs::path dir = home() / "v";
        const std::string bytes = "conteudo";
        write_file(dir / "020100-PayslipEntry.so", bytes);
        write_file(dir / "020100-PayslipEntry.so.sig", sign(maker_, "020100-PayslipEntry.so", bytes));
        // Runs the real verifier program and returns its exit code: 0 for an accepted file, 1 for
        // a refused one, 2 when there is no usable key. The child process takes ZELTA_UPDATE_KEY
        // from this process's environment.
        auto verify = [&](const fs::path& file) {
            return QProcess::execute(VERIFIER, {QString::fromStdString(file.string())});
        };
        QCOMPARE(verify(dir / "020100-PayslipEntry.so"), 0);
        // Another name for the same bytes and signature.
        fs::copy_file(dir / "020100-PayslipEntry.so", dir / "000000-ZELTA");
        fs::copy_file(dir / "020100-PayslipEntry.so.sig", dir / "000000-ZELTA.sig");
        // Bytes and signature are the accepted ones, but the signature was made over
        // "020100-PayslipEntry.so", so the new name gives a different hash.
        QCOMPARE(verify(dir / "000000-ZELTA"), 1);
        // A link to a signed file is not the file.
        fs::create_symlink(dir / "020100-PayslipEntry.so", dir / "link.so");
        fs::copy_file(dir / "020100-PayslipEntry.so.sig", dir / "link.so.sig");
        QCOMPARE(verify(dir / "link.so"), 1);
        // A signature file with a byte too many.
        write_file(dir / "x.so", bytes);
        // The added byte makes 65. The first 64 are a correct signature, so this fails only if the
        // length is checked exactly.
        write_file(dir / "x.so.sig", sign(maker_, "x.so", bytes) + "!");
        QCOMPARE(verify(dir / "x.so"), 1);
        QCOMPARE(verify(dir / "nao-existe.so"), 1);
        // Without the key nothing is accepted.
        ::unsetenv("ZELTA_UPDATE_KEY");
        // The same file that was accepted above, now without a key to check it against.
        QCOMPARE(verify(dir / "020100-PayslipEntry.so"), 2);
        ::setenv("ZELTA_UPDATE_KEY", "1234", 1);
        // Four digits where 64 are needed: a malformed key has the same effect as none.
        QCOMPARE(verify(dir / "020100-PayslipEntry.so"), 2);
    }

    // The staging check measures a file before it reads it: one past the cap (one byte past it,
    // or a sparse file of 8 GiB planted there) is removed unread, even with the maker's
    // signature; one of the cap's size is read and kept. The verifier answers the same.
    void the_staging_check_refuses_a_file_past_the_cap()
    {
        const std::uint64_t cap = update::kMaxProgramFileBytes;
        const fs::path staging = folders::staging_folder();
        // Exactly 268435456 bytes: the cap itself is still allowed, and the refusal starts one
        // byte later.
        sparse_signed(maker_, staging / "000000-ZELTA", cap);
        sparse_signed(maker_, staging / "020100-PayslipEntry.so", cap + 1);
        fs::create_directories(staging);
        std::ofstream(staging / "030100-BankTotals.so").close();
        fs::resize_file(staging / "030100-BankTotals.so", 8ULL << 30);
        // verify_file() opens the signature before the file, so one of the right length must be
        // there for the check to get as far as the file's size.
        write_file(staging / "030100-BankTotals.so.sig", std::string(64, '\0'));

        const auto verify = [&](const char* name) {
            return QProcess::execute(VERIFIER, {QString::fromStdString((staging / name).string())});
        };
        QCOMPARE(verify("000000-ZELTA"), 0);
        // The signature is valid for all of its bytes, so only the size can have refused it.
        QCOMPARE(verify("020100-PayslipEntry.so"), 1);

        const auto key = update::parse_public_key(maker_.hex());
        QVERIFY(key.has_value());
        std::vector<std::string> removed;
        // False because files had to be removed, even though one good file remains.
        QVERIFY(!update::verify_staging_folder(staging, *key, &removed));
        std::sort(removed.begin(), removed.end());
        // The list names the program files only; the comparison after it shows that their
        // signatures have left the folder too.
        QCOMPARE(removed, (std::vector<std::string>{"020100-PayslipEntry.so", "030100-BankTotals.so"}));
        QCOMPARE(staged(), (std::vector<std::string>{"000000-ZELTA", "000000-ZELTA.sig"}));
    }

    // ------------------------------------------------------------------ installation

    void shell_installs_the_verified_download()
    {
        publish_release();
        start_server();
        QCOMPARE(confirm().boxes, QStringList{kSuccess});
        // Another station's user changes a staged file after the download.
        write_file(folders::staging_folder() / "NVXLIB.so", "biblioteca trocada");

        shell::UpdatePlaces p;
        p.script = folders::work_file("Atualizar.sh");
        p.staging = folders::staging_folder();
        p.program_folder = home() / "programa";
        // The path does not exist, so the test cannot start a real program from it.
        p.program = "/nonexistent/000000-ZELTA";
        p.pid = 999999999;  // ended: nothing to wait for
        p.update_key = maker_.hex();
        fs::create_directories(p.program_folder);
        // The script has to find the verifier in the program folder under this name.
        fs::copy_file(VERIFIER, p.program_folder / "zelta-verify-update");
        // An installed older version, which shows later whether the refused file has replaced it.
        write_file(p.program_folder / "NVXLIB.so", "biblioteca v1");
        std::string error;
        QVERIFY(shell::write_whole(p.script, shell::update_script_text(p), &error));
        // The script works with the key this Zelta had, also when run from a bare session.
        ::unsetenv("ZELTA_UPDATE_KEY");
        // The exit code is 0 although one file is refused: the others are installed all the same.
        QCOMPARE(QProcess::execute("/bin/sh", {QString::fromStdString(p.script.string())}), 0);

        for (const auto& [name, bytes] : release_) {
            if (name == "NVXLIB.so")
                continue;
            QCOMPARE(read_file(p.program_folder / name), bytes);
            // Signatures are needed only for the check and do not end up in the program folder.
            QVERIFY(!fs::exists(p.program_folder / (name + ".sig")));
        }
        // The program gets execute permission and the form file does not, though both were
        // published with write_file()'s 0600.
        QCOMPARE(fs::status(p.program_folder / "000000-ZELTA").permissions(), fs::perms(0755));
        QCOMPARE(fs::status(p.program_folder / "FRECIBO.ovl").permissions(), fs::perms(0644));
        // The refused file leaves the installed version as it was.
        QCOMPARE(read_file(p.program_folder / "NVXLIB.so"), std::string("biblioteca v1"));
        // What was installed has left the staging folder; the refused file and its signature are
        // still there.
        QCOMPARE(staged(), (std::vector<std::string>{"NVXLIB.so", "NVXLIB.so.sig"}));
        // The script removes itself at the end, so it cannot be run a second time by mistake.
        QVERIFY(!fs::exists(p.script));
    }
};

// Supplies main() with the Qt application the forms need and runs the private slots. The .moc file
// has to be included because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(UpdateTests)
#include "update_tests.moc"
