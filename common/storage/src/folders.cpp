#include "zelta/folders.h"

#include "zelta/cp1252.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <vector>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zelta::folders {

namespace {

fs::path home()
{
    if (const char* h = std::getenv("HOME"); h && *h)
        return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

}  // namespace

fs::path data_root()
{
    if (const char* r = std::getenv("ZELTA_ROOT"); r && *r)
        return r;
    return home();
}

fs::path system_folder() { return data_root() / "NorvexTecnologias" / "ZELTA"; }
fs::path data_folder() { return system_folder() / "Arquivos"; }
fs::path photo_folder() { return system_folder() / "Fotos"; }
fs::path staging_folder() { return system_folder() / "Atual"; }
fs::path work_folder() { return home() / "NorvexTecnologias" / "Temp"; }

fs::path program_folder()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return fs::current_path();
    return exe.parent_path();
}

fs::path data_file(const std::string& name) { return data_folder() / name; }
fs::path work_file(const std::string& name) { return work_folder() / name; }

bool make_folder(const fs::path& p, std::string* error)
{
    std::error_code ec;
    fs::create_directories(p, ec);
    if (ec && !fs::is_directory(p)) {
        if (error)
            *error = p.string() + ": " + ec.message();
        return false;
    }
    return true;
}

bool ensure_work_folder(std::string* error)
{
    const fs::path w = work_folder();
    if (!make_folder(w.parent_path(), error))
        return false;
    if (::mkdir(w.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = w.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::lstat(w.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (error)
            *error = w.string() + ": não é uma pasta";
        return false;
    }
    if (st.st_uid != ::getuid()) {
        if (error)
            *error = w.string() + ": pertence a outro usuário";
        return false;
    }
    if ((st.st_mode & 077) != 0 && ::chmod(w.c_str(), 0700) != 0) {
        if (error)
            *error = w.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

int open_private(const fs::path& p, int flags, int mode)
{
    return ::open(p.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

namespace {

constexpr std::string_view kHiddenPrefix = ".zelta-";

// A hidden name of `folder` no file has: ".zelta-" and six random letters or digits.
fs::path hidden_name(const fs::path& folder)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string name(kHiddenPrefix);
    for (int i = 0; i < 6; ++i)
        name += kLetters[random() % (sizeof kLetters - 1)];
    return folder / name;
}

// A file system that keeps no locks (an NFS mount without its lock service, some FUSE mounts):
// there the age of a hidden file alone tells it abandoned.
bool keeps_no_locks(int e) { return e == ENOLCK || e == EOPNOTSUPP || e == ENOSYS || e == EINVAL; }

// Takes the hold that tells a file in use from an abandoned one. Waits only for a clearer that
// is looking at the file this instant.
bool hold(int fd)
{
    int r;
    do
        r = ::flock(fd, LOCK_EX);
    while (r != 0 && errno == EINTR);
    return r == 0 || keeps_no_locks(errno);
}

// Whether `path` still names the file open at `fd` (a clearer may have removed the name
// between its making and its hold).
bool names(const fs::path& path, int fd)
{
    struct stat by_name {}, by_fd {};
    return ::lstat(path.c_str(), &by_name) == 0 && ::fstat(fd, &by_fd) == 0 && by_name.st_dev == by_fd.st_dev &&
           by_name.st_ino == by_fd.st_ino;
}

// Removes `path` when it is a file no station holds that has not changed for a while, by the
// folder's own clock (`now`: the time a file just made there bears), not this machine's.
bool clear_if_abandoned(const fs::path& path, std::time_t now)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool cleared = false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime >= kAbandonedAfterSeconds &&
        (::flock(fd, LOCK_EX | LOCK_NB) == 0 || keeps_no_locks(errno)) && names(path, fd))
        cleared = ::unlink(path.c_str()) == 0;
    ::close(fd);
    return cleared;
}

bool unsupported(int e) { return e == EOPNOTSUPP || e == EISDIR || e == EINVAL || e == ENOSYS; }

// The folder's clock: the time the file at `fd`, just made there, bears.
std::time_t folder_now(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_mtime : std::time(nullptr);
}

void clear_abandoned_files(const fs::path& folder, std::time_t now)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> hidden;
    while (const dirent* e = ::readdir(dir))
        if (std::string_view(e->d_name).substr(0, kHiddenPrefix.size()) == kHiddenPrefix)
            hidden.emplace_back(e->d_name);
    ::closedir(dir);
    bool any = false;
    for (const auto& name : hidden)
        any = clear_if_abandoned(folder / name, now) || any;
    if (any)
        sync_folder(folder);
}

}  // namespace

void clear_abandoned_files(const fs::path& folder) { clear_abandoned_files(folder, std::time(nullptr)); }

int open_unnamed_file(const fs::path& folder, fs::path& named, std::string* error)
{
    named.clear();
    const auto fail = [&] {
        if (error)
            *error = folder.string() + ": " + std::strerror(errno);
        return -1;
    };
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (!hold(fd)) {
            const int e = errno;
            ::close(fd);
            errno = e;
            return fail();
        }
        clear_abandoned_files(folder, folder_now(fd));
        return fd;
    }
    if (!unsupported(errno))
        return fail();
    for (int tries = 0;; ++tries) {
        const fs::path name = hidden_name(folder);
        fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST && tries < 100)
            continue;
        if (fd < 0)
            return fail();
        if (!hold(fd)) {
            const int e = errno;
            ::unlink(name.c_str());
            ::close(fd);
            errno = e;
            return fail();
        }
        if (!names(name, fd)) {  // cleared before its hold: another name
            ::close(fd);
            if (tries < 100)
                continue;
            errno = ENOENT;
            return fail();
        }
        clear_abandoned_files(folder, folder_now(fd));
        named = name;
        return fd;
    }
}

bool sync_folder(const fs::path& folder)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return errno == EACCES;  // a folder one may write but not read cannot be synced by anyone
    // Some file systems cannot sync a folder (EINVAL): their entries are written as they change.
    const bool ok = ::fsync(dir) == 0 || errno == EINVAL;
    const int e = errno;
    ::close(dir);
    errno = e;
    return ok;
}

bool name_file(int fd, const fs::path& named, const fs::path& final)
{
    const fs::path folder = final.has_parent_path() ? final.parent_path() : fs::path(".");
    fs::path from = named;
    if (from.empty()) {
        // An unnamed file takes a hidden name first (a link never replaces), held as the file
        // is, then the name in one step.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        for (;;) {
            from = hidden_name(folder);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, from.c_str(), AT_SYMLINK_FOLLOW) == 0)
                break;
            if (errno != EEXIST)
                return false;
        }
    }
    struct stat before {};
    const bool replaces = ::lstat(final.c_str(), &before) == 0;
    if (::rename(from.c_str(), final.c_str()) != 0) {
        const int e = errno;
        if (named.empty())
            ::unlink(from.c_str());
        errno = e;
        return false;
    }
    if (!sync_folder(folder)) {
        // A name that may not outlast a power cut is told as a failure. A new name is taken back;
        // one that replaced a file keeps the new whole file, the earlier one being gone.
        const int e = errno;
        if (!replaces)
            ::unlink(final.c_str());
        errno = e;
        return false;
    }
    return true;
}

NameClaim::~NameClaim() { release(); }

void NameClaim::release()
{
    if (fd_ < 0)
        return;
    // The name goes while it is held, so no clearer removes another station's claim of it.
    ::unlink(claim_.c_str());
    ::close(fd_);
    fd_ = -1;
    claim_.clear();
}

bool NameClaim::take(const fs::path& final)
{
    release();
    const fs::path folder = final.has_parent_path() ? final.parent_path() : fs::path(".");
    const fs::path claim = folder / (std::string(kHiddenPrefix) + final.filename().string() + ".claim");
    const auto stands = [&final] {
        struct stat st {};
        if (::lstat(final.c_str(), &st) == 0) {
            errno = EEXIST;
            return true;
        }
        return false;
    };
    if (stands())
        return false;
    for (int tries = 0;; ++tries) {
        const int fd = ::open(claim.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
        // EEXIST: held by another station, or left by one killed while it held it (the next
        // unnamed file made in the folder clears it once abandoned): the number is passed over.
        if (fd < 0)
            return false;
        if (!hold(fd)) {
            const int e = errno;
            ::unlink(claim.c_str());
            ::close(fd);
            errno = e;
            return false;
        }
        if (!names(claim, fd)) {  // cleared between its making and its hold: made again
            ::close(fd);
            if (tries < 3)
                continue;
            errno = EEXIST;
            return false;
        }
        fd_ = fd;
        claim_ = claim;
        break;
    }
    // A station that named it and let its claim go between the look above and this claim.
    if (stands()) {
        release();
        errno = EEXIST;
        return false;
    }
    return true;
}

bool write_whole_at(int fd, const std::string& bytes, off_t at)
{
    return write_whole_at(fd, bytes.data(), bytes.size(), at);
}

namespace {

// Every byte of `size` at `at` through `io` (pread or pwrite), a part at a time; EINTR retried,
// an end met early (nothing moved) told as EIO.
template <typename Buffer, typename Io>
bool whole_at(int fd, Buffer bytes, std::size_t size, off_t at, Io io)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = io(fd, bytes + done, size - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool write_whole_at(int fd, const char* bytes, std::size_t size, off_t at)
{
    return whole_at(fd, bytes, size, at, ::pwrite);
}

bool read_whole_at(int fd, std::string& bytes, off_t at)
{
    return whole_at(fd, bytes.data(), bytes.size(), at, ::pread);
}

ReadResult read_file_nofollow(const fs::path& p, std::size_t max_bytes, std::string& out, std::string* error)
{
    const auto set = [error](const std::string& text) {
        if (error)
            *error = text;
    };
    const auto errno_text = [&p] { return p.filename().string() + ": " + std::strerror(errno); };
    // O_NONBLOCK: opening a named pipe must not wait for a writer; it is then refused below.
    const int fd = open_private(p, O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        const int e = errno;
        set(errno_text());
        if (e == ENOENT)
            return ReadResult::Missing;
        if (e == ELOOP)
            return ReadResult::NotAFile;
        return ReadResult::Error;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        set(p.filename().string() + ": não é um arquivo");
        ::close(fd);
        return ReadResult::NotAFile;
    }
    if (static_cast<std::size_t>(st.st_size) > max_bytes) {
        set(p.filename().string() + ": grande demais");
        ::close(fd);
        return ReadResult::TooLarge;
    }
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            set(errno_text());
            ::close(fd);
            return ReadResult::Error;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    ::close(fd);
    out = std::move(bytes);
    return ReadResult::Ok;
}

namespace {

constexpr std::size_t kMaxPhotoBytes = 32 * 1024 * 1024;

bool iequals_prefix(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

}  // namespace

std::string photo_name(std::int64_t code)
{
    char name[16];
    std::snprintf(name, sizeof name, "%06lld.bmp", static_cast<long long>(code % 1'000'000));
    return name;
}

PhotoRead read_photo(std::string_view field, std::string& bytes, std::string* error)
{
    std::string text(field);
    std::replace(text.begin(), text.end(), '\0', ' ');
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    // The system names a photo by its path on the current drive; only that folder is served.
    constexpr std::string_view kPhotoPrefix = "\\NorvexTecnologias\\ZELTA\\Fotos\\";
    const std::string name = iequals_prefix(text, kPhotoPrefix) ? text.substr(kPhotoPrefix.size()) : text;
    const bool plain = !name.empty() && name != "." && name.find_first_of("/\\:") == std::string::npos &&
                       name.find("..") == std::string::npos &&
                       std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    const auto answer = [error](PhotoRead result, const std::string& why) {
        if (error)
            *error = why;
        return result;
    };
    if (!plain)
        return answer(PhotoRead::Refused, from_cp1252(text));
    std::string why;
    switch (read_file_nofollow(photo_folder() / from_cp1252(name), kMaxPhotoBytes, bytes, &why)) {
    case ReadResult::Ok:
        return answer(PhotoRead::Ok, from_cp1252(name));
    case ReadResult::Missing:
        return answer(PhotoRead::Missing, from_cp1252(name));
    case ReadResult::NotAFile:
        return answer(PhotoRead::Refused, from_cp1252(name));
    default:
        return answer(PhotoRead::Unreadable, why);
    }
}

}  // namespace zelta::folders
