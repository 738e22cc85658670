// Preloaded into a test program, this makes every folder behave as one on a file system without
// unnamed files or hard links (vfat, exFAT, many FUSE mounts): an open with O_TMPFILE is refused
// as unsupported, link and linkat as not permitted, as those file systems answer.
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

namespace {

bool tmpfile_flags(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

template <typename F>
F next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

mode_t mode_of(int flags, va_list& args)
{
    return (flags & O_CREAT) || tmpfile_flags(flags) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

// Every open of a path: O_TMPFILE refused, anything else passed to the real function, with the
// mode when the flags carry one.
template <typename Real, typename... Place>
int open_without_tmpfile(Real real, int flags, va_list& args, Place... place)
{
    const mode_t mode = mode_of(flags, args);
    if (tmpfile_flags(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real(place..., flags, mode);
}

}  // namespace

extern "C" {

using OpenPath = int (*)(const char*, int, ...);
using OpenAt = int (*)(int, const char*, int, ...);

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    static const auto real = next<OpenPath>("open");
    const int fd = open_without_tmpfile(real, flags, args, path);
    va_end(args);
    return fd;
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    static const auto real = next<OpenPath>("open64");
    const int fd = open_without_tmpfile(real, flags, args, path);
    va_end(args);
    return fd;
}

int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    static const auto real = next<OpenAt>("openat");
    const int fd = open_without_tmpfile(real, flags, args, dir, path);
    va_end(args);
    return fd;
}

int openat64(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    static const auto real = next<OpenAt>("openat64");
    const int fd = open_without_tmpfile(real, flags, args, dir, path);
    va_end(args);
    return fd;
}

int link(const char*, const char*)
{
    errno = EPERM;
    return -1;
}

int linkat(int, const char*, int, const char*, int)
{
    errno = EPERM;
    return -1;
}

}  // extern "C"
