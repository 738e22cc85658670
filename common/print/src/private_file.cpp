/*
 * Replaces and removes files with POSIX calls, reporting failure as false plus an optional text
 * made from errno. replace_file does every fallible step on a temporary name and touches the
 * target only in the final rename, which swaps it in one step.
 */
#include "private_file.h"

#include "zelta/folders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace zelta::print::detail {

namespace {

void set(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

std::string errno_text(const std::filesystem::path& p)
{
    return p.filename().string() + ": " + std::strerror(errno);
}

}  // namespace

bool replace_file(const std::filesystem::path& p, const std::string& bytes, std::string* error)
{
    std::random_device rd;
    std::filesystem::path tmp;
    int fd = -1;
    // Only a name already taken is worth another random suffix; other errors end the attempt at
    // once.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(rd()));
        tmp = p;
        tmp += suffix;
        fd = zelta::folders::open_private(tmp, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && errno != EEXIST) {
            set(error, errno_text(p));
            return false;
        }
    }
    if (fd < 0) {
        set(error, errno_text(p));
        return false;
    }
    std::size_t done = 0;
    bool good = true;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so `done` advances by what was taken and the loop
        // sends the rest.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            good = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (good && ::fsync(fd) != 0)
        good = false;
    // The text is made before close, which could overwrite errno.
    if (!good)
        set(error, errno_text(p));
    if (::close(fd) != 0 && good) {
        set(error, errno_text(p));
        good = false;
    }
    if (good && ::rename(tmp.c_str(), p.c_str()) != 0) {
        set(error, errno_text(p));
        good = false;
    }
    if (!good)
        ::unlink(tmp.c_str());
    return good;
}

bool remove_if_present(const std::filesystem::path& p, std::string* error)
{
    // A missing folder also gives ENOENT and counts as removed.
    if (::unlink(p.c_str()) == 0 || errno == ENOENT)
        return true;
    set(error, errno_text(p));
    return false;
}

}  // namespace zelta::print::detail
