#include "zelta/folders.h"

#include "zelta/cp1252.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

int open_unnamed_file(const fs::path& folder, fs::path& named, std::string* error)
{
    named.clear();
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        if (error)
            *error = folder.string() + ": " + std::strerror(errno);
        return -1;
    }
    std::string name = (folder / ".zelta-XXXXXX").string();
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = folder.string() + ": " + std::strerror(errno);
        return -1;
    }
    named = name;
    return fd;
}

bool name_file(int fd, const fs::path& named, const fs::path& final)
{
    if (!named.empty()) {
        // link, not rename: a file already at `final` is never replaced.
        if (::link(named.c_str(), final.c_str()) != 0)
            return false;
        ::unlink(named.c_str());
        return true;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, final.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool write_whole_at(int fd, const std::string& bytes, off_t at)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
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

bool read_whole_at(int fd, std::string& bytes, off_t at)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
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
