#include "zelta/folders.h"

#include <cerrno>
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

}  // namespace zelta::folders
