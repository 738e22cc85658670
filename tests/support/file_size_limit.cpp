/*
 * Lowers the process's file size limit and, if that succeeded, puts the old one back at the end.
 */
#include "file_size_limit.h"

#include <csignal>

namespace zelta::testing {

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    if (::getrlimit(RLIMIT_FSIZE, &old_) != 0)
        return;
    rlimit limit = old_;
    // A lowered hard limit could not be raised again without privilege.
    limit.rlim_cur = bytes;
    set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (set_)
        ::setrlimit(RLIMIT_FSIZE, &old_);
}

}  // namespace zelta::testing
