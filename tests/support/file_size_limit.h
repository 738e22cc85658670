#pragma once
// A disk that fills while this process writes, for as long as the object lives: every file the
// process writes stops at `bytes` (RLIMIT_FSIZE), a write across it returns a short count and
// the next fails with EFBIG, as a full disk's ENOSPC would (SIGXFSZ is ignored, as the program
// would meet the failure, not die of it).
#include <sys/resource.h>

namespace zelta::testing {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return set_; }

private:
    rlimit old_{};
    bool set_ = false;
};

}  // namespace zelta::testing
