/*
 * Runs one update from server to staging folder. download_updates checks the key and settings,
 * then for each table step lists the server folder and fetches the matching files with their
 * signatures into a temporary folder, where each is verified. Only after all six steps have passed
 * are the files copied into staging, so the fetched list carries state from the first half to the
 * second. The staging folder is then verified as a whole, even when a step failed, but not when
 * the key, the settings or the temporary folder was missing.
 */
#include "download.h"

#include "ftps.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zelta::update {

// No mask's text before the star begins another's, so a name belongs to at most one step. The
// order is the order of the transfers and of the indexes passed to step_started.
const std::array<DownloadStep, 6> kDownloadSteps{{
    {"0*.*", "Aguarde, atualizando programas ... 0"},
    {"9*.*", "Aguarde, atualizando programas ... 9"},
    {"NVX*.*", "Aguarde, atualizando bibliotecas ..."},
    {"F*.*", "Aguarde, atualizando formulários ..."},
    {"Sup*.*", "Aguarde, atualizando suporte ..."},
    {"2*.*", "Aguarde, atualizando dll's ..."},
}};

namespace {

// The name of PENDING-UPDATE-MARKER: staged last, so the shell never sees it before the files.
constexpr const char* kPendingMarker = "290909-Preferences.dll";

// Returns false so that a caller can report and leave in one statement; a null `why` just drops
// the text.
bool fail(std::string* why, const std::string& what)
{
    if (why)
        *why = what;
    return false;
}

bool ends_with(std::string_view s, std::string_view tail)
{
    // The size test comes first: with a shorter `s` the subtraction would wrap and substr would
    // throw.
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The cast matters where char is signed: byte 0xE9 would be negative there and count as a control
// character, which would refuse accented names.
bool has_control(std::string_view s)
{
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

// A private temporary folder, removed with what it holds when the download ends.
class PrivateFolder {
public:
    // mkdtemp writes the final name into the string itself and creates the folder for this user
    // alone. On failure path_ stays empty, which is what the caller tests and what keeps the
    // destructor from removing anything.
    explicit PrivateFolder(const fs::path& work)
    {
        std::string tmpl = (work / ".atualizacao.XXXXXX").string();
        if (::mkdtemp(tmpl.data()) != nullptr)
            path_ = tmpl;
    }
    ~PrivateFolder()
    {
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
    }
    // A copy would remove the same folder a second time, perhaps while the other object still uses
    // it.
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// write may take fewer bytes than asked, so the loop advances by what was taken until nothing is
// left. An interrupted call is repeated.
bool write_all(int fd, const char* data, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Fetches `name` into a new file of the private folder.
bool fetch_into(FtpsSession& server, const std::string& name, const fs::path& folder, std::string* why)
{
    const fs::path target = folder / name;
    // O_EXCL makes an existing name an error, so one run cannot fetch the same name twice into the
    // folder. The name is joined to the folder as it is; download_updates has passed it through
    // plain_file_name before.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(why, target.string() + ": " + std::strerror(errno));
    std::string fetch_why;
    bool ok = server.fetch(name, fd, &fetch_why);
    // close stands before `ok` so that it runs after a failed fetch too. A failing close also
    // counts, since a late write error may show only there; fetch_why is then empty and the
    // general text is used.
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        return fail(why, name + ": " + (fetch_why.empty() ? std::string("cannot be written") : fetch_why));
    return true;
}

// Copies `from` into `folder` under `name` whole or not at all: a hidden new file there,
// synced, then renamed over the name (a link at the name is replaced, never followed).
bool place(const fs::path& from, const fs::path& folder, const std::string& name, mode_t mode, std::string* why)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return fail(why, from.string() + ": " + std::strerror(errno));
    // The temporary file lies in the target folder because rename replaces a name in one step only
    // within one file system. Its leading dot makes verify_staging_folder pass over a leftover.
    std::string tmpl = (folder / ("." + name + ".XXXXXX")).string();
    const int out = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (out < 0) {
        // close may change errno, so the reason is kept first.
        const int e = errno;
        ::close(in);
        return fail(why, folder.string() + ": " + std::strerror(e));
    }
    // mkostemp creates the file with mode 0600; fchmod sets the wanted mode whatever the umask is.
    bool ok = ::fchmod(out, mode) == 0;
    char buf[65536];
    while (ok) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = write_all(out, buf, static_cast<std::size_t>(n));
    }
    const int e = errno;
    // The data is synced before the rename, so the final name should not come to stand for a file
    // whose content never reached the disk. Both calls come before `ok` so that they run after a
    // failed copy as well.
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (ok && ::rename(tmpl.c_str(), (folder / name).c_str()) == 0)
        return true;
    const int e2 = ok ? errno : e;
    ::unlink(tmpl.c_str());
    return fail(why, (folder / name).string() + ": " + std::strerror(e2));
}

// The umask can be read only by setting it, so it is replaced and put back at once. With umask 022
// the result is 0755, with 077 it is 0700.
mode_t program_file_mode()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0755 & ~mask;
}

}  // namespace

// Only the text before the first star counts, and case matters: "NVX*.*" takes "NVXlib" and
// "NVX1.dll" but not "nvx1.dll". A mask without a star is used whole, still as a beginning.
bool matches_mask(std::string_view name, std::string_view mask)
{
    const std::size_t star = mask.find('*');
    const std::string_view stem = mask.substr(0, star);
    return name.substr(0, stem.size()) == stem;
}

// Both kinds of separator are refused, and ".." anywhere, so "a..b" fails too. Bytes above 0x7f
// pass, which lets UTF-8 names through.
bool plain_file_name(std::string_view name)
{
    return !name.empty() && name.size() <= 255 && name.front() != '.' && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find("..") == std::string_view::npos &&
           !has_control(name);
}

ServerSettings::~ServerSettings()
{
    // sodium_memzero is used because a plain memset on memory about to be freed may be optimized
    // away.
    if (!password.empty())
        sodium_memzero(password.data(), password.size());
}

bool update_server_set()
{
    const char* host = std::getenv("ZELTA_UPDATE_HOST");
    return host != nullptr && *host != '\0';
}

bool read_server_settings(ServerSettings& s, std::string* why)
{
    auto setting = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? std::string(v) : std::string();
    };
    if (!update_server_set())
        return fail(why, "ZELTA_UPDATE_HOST is not set");
    std::string host = setting("ZELTA_UPDATE_HOST");
    // The last colon splits the value: "host:2121" gives port 2121 and "host". An IPv6 address
    // fails either here or at the host check, which allows no colon. Without a colon s.port keeps
    // its value.
    if (const std::size_t colon = host.rfind(':'); colon != std::string::npos) {
        const std::string port = host.substr(colon + 1);
        host.resize(colon);
        // Five digits at most keep atoi within int; the range test below then refuses 0 and, say,
        // 70000.
        if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return fail(why, "ZELTA_UPDATE_HOST: bad port");
        s.port = std::atoi(port.c_str());
        if (s.port < 1 || s.port > 65535)
            return fail(why, "ZELTA_UPDATE_HOST: bad port");
    }
    // A host name or an IPv4 address, nothing that could change the address we build.
    if (host.empty() || host.size() > 253 || host.front() == '-' || host.front() == '.' ||
        !std::all_of(host.begin(), host.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; }))
        return fail(why, "ZELTA_UPDATE_HOST: not a host name");
    s.host = host;

    s.account = setting("ZELTA_UPDATE_ACCOUNT");
    if (s.account.empty() || has_control(s.account))
        return fail(why, "ZELTA_UPDATE_ACCOUNT is not set or not an account name");

    const std::string pw_file = setting("ZELTA_UPDATE_PASSWORD_FILE");
    if (pw_file.empty())
        return fail(why, "ZELTA_UPDATE_PASSWORD_FILE is not set");
    // O_NONBLOCK keeps the open from hanging when the path is a FIFO, before fstat can tell what
    // it is. O_NOFOLLOW refuses a link as the last part of the path.
    const int fd = ::open(pw_file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return fail(why, "ZELTA_UPDATE_PASSWORD_FILE: " + std::string(std::strerror(errno)));
    // The checks use the open descriptor, so they hold for the very file that is read below. Mode
    // 0640 is refused, since 0640 & 077 is 040; 0600 passes.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        return fail(why, "ZELTA_UPDATE_PASSWORD_FILE must be a file of this user that nobody else can read");
    }
    // Room for the longest password, 255 bytes, and a line end of two. A longer text fills the
    // buffer, stops the loop and fails the length test below.
    char buf[257];
    std::size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf + got, sizeof buf - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || (got += static_cast<std::size_t>(n)) == sizeof buf)
            break;
    }
    ::close(fd);
    // Only line ends at the tail are dropped; spaces stay part of the password, and a line break
    // further in is refused by has_control.
    while (got > 0 && (buf[got - 1] == '\n' || buf[got - 1] == '\r'))
        --got;
    s.password.assign(buf, got);
    // The stack copy is wiped before the checks, so the failing return leaves none behind either.
    sodium_memzero(buf, sizeof buf);
    if (s.password.empty() || s.password.size() > 255 || has_control(s.password))
        return fail(why, "ZELTA_UPDATE_PASSWORD_FILE holds no usable password");

    // May stay empty; FtpsSession::perform then leaves curl's own certificate store in use.
    s.ca_file = setting("ZELTA_UPDATE_CA");
    return true;
}

bool verify_staging_folder(const fs::path& staging, const PublicKey& key, std::vector<std::string>* removed)
{
    bool all = true;
    std::error_code ec;
    // Names are gathered first because the second loop removes entries, and a directory iterator
    // need not cope with changes under it.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(staging, ec))
        names.push_back(e.path().filename().string());
    for (const std::string& name : names) {
        if (name.empty() || name.front() == '.' || ends_with(name, kSignatureSuffix))
            continue;
        const fs::path file = staging / name;
        // symlink_status looks at the link itself, so a link to a folder is not skipped as a
        // folder but has to verify like a file.
        if (fs::is_directory(fs::symlink_status(file, ec)))
            continue;
        if (verify_file(file, name, key))
            continue;
        fs::remove(file, ec);
        fs::remove(signature_path(file), ec);
        if (removed)
            removed->push_back(name);
        all = false;
    }
    return all;
}

DownloadResult download_updates(const fs::path& work, const fs::path& staging, const DownloadHooks& hooks)
{
    DownloadResult r;
    const auto key = configured_public_key();
    ServerSettings settings;
    if (!key) {
        r.why = std::string(kPublicKeySetting) + " is not set or not a key";
        return r;
    }
    if (!read_server_settings(settings, &r.why))
        return r;
    PrivateFolder folder(work);
    if (folder.path().empty()) {
        r.why = work.string() + ": " + std::strerror(errno);
        return r;
    }

    // Declared after the settings and the folder, so it is destroyed before them. No connection is
    // made yet; the first list call does that.
    FtpsSession server(settings, kServerFolder, hooks.tick);
    std::vector<std::string> fetched;  // in step order
    bool failed = false;
    for (std::size_t i = 0; i < kDownloadSteps.size() && !failed; ++i) {
        const DownloadStep& step = kDownloadSteps[i];
        // Counts the step before it runs: a failure in the step with index 2 leaves 3 here.
        r.steps_run = i + 1;
        if (hooks.step_started)
            hooks.step_started(i);
        std::vector<std::string> names;
        if (!server.list(names, &r.why)) {
            failed = true;
            break;
        }
        for (const std::string& listed : names) {
            if (listed == "." || listed == "..")
                continue;
            // A name is this step's when it, or what follows its last separator, falls under
            // the mask; such a name must be a plain file name.
            const std::size_t sep = listed.find_last_of("/\\");
            const std::string_view last = sep == std::string::npos ? std::string_view(listed)
                                                                   : std::string_view(listed).substr(sep + 1);
            // Testing both forms makes "sub/0a.exe" count for the "0" mask, so the name check
            // below fails the run, while "sub/x.txt" matches nothing and is passed over.
            if (!matches_mask(listed, step.mask) && !matches_mask(last, step.mask))
                continue;
            if (ends_with(last, kSignatureSuffix))
                continue;  // fetched with its file
            if (!plain_file_name(listed)) {
                r.why = "the server named a file \"" + listed + "\"";
                failed = true;
                break;
            }
            // A listing may repeat a name; a second fetch would fail on O_EXCL and end the run.
            if (std::find(fetched.begin(), fetched.end(), listed) != fetched.end())
                continue;
            const std::string sig = listed + kSignatureSuffix;
            std::string why;
            // A missing signature fails the run just as a bad one does. The fetches write to r.why
            // and the verification to `why`, so an empty r.why below means the verification
            // failed.
            if (!fetch_into(server, listed, folder.path(), &r.why) || !fetch_into(server, sig, folder.path(), &r.why) ||
                !verify_file(folder.path() / listed, listed, *key, &why)) {
                if (r.why.empty())
                    r.why = why;
                // The break leaves only the loop over names; the flag ends the loop over steps.
                failed = true;
                break;
            }
            fetched.push_back(listed);
        }
    }

    if (!failed) {
        // The marker last: the shell offers the install only once every file is there.
        std::stable_partition(fetched.begin(), fetched.end(), [](const std::string& n) { return n != kPendingMarker; });
        const mode_t mode = program_file_mode();
        for (const std::string& name : fetched) {
            // The signature goes first, so a new name never stands in staging without one. With
            // mode 0700 the signature gets 0600.
            if (!place(signature_path(folder.path() / name), staging, name + kSignatureSuffix, 0644 & mode, &r.why) ||
                !place(folder.path() / name, staging, name, mode, &r.why)) {
                failed = true;
                break;
            }
            r.staged.push_back(name);
        }
    }

    std::vector<std::string> removed;
    if (!verify_staging_folder(staging, *key, &removed)) {
        // An earlier reason is kept. front() has an element here, because a false result comes
        // with at least one removed name.
        if (!failed)
            r.why = "staged file without a valid signature: " + removed.front();
        failed = true;
    }
    if (failed)
        r.outcome = Outcome::Failed;
    else
        r.outcome = fetched.empty() ? Outcome::NothingMatched : Outcome::Staged;
    return r;
}

}  // namespace zelta::update
