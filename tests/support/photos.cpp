#include "photos.h"

#include "zelta/folders.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zelta::testing {

PipePhoto::PipePhoto(std::int64_t code, std::chrono::milliseconds patience)
    : path_(folders::photo_folder() / folders::photo_name(code))
{
    folders::make_folder(folders::photo_folder());
    fs::remove(path_);
    // Holding both ends, the guard never waits itself, and a reader's open never waits either:
    // a reader that waits does so in its reads, holding the pipe where the guard can see it.
    if (::mkfifo(path_.c_str(), 0600) != 0 || (end_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC)) < 0)
        std::abort();
    guard_ = std::thread([this, patience] {
        std::unique_lock lock(mutex_);
        bool seen = false;
        while (!stop_.wait_for(lock, patience, [this] { return done_; })) {
            if (end_ < 0) {
                // Freed once already (the test fails anyway): a reader that tries again now waits
                // in its open, which a writer's open ends.
                const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
                continue;
            }
            const bool holds = reader_holds_it();
            if (holds && seen) {
                waited_ = true;
                ::close(end_);  // the last writer gone: the reader's read ends empty
                end_ = -1;
            }
            seen = holds;
        }
    });
}

PipePhoto::~PipePhoto()
{
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    stop_.notify_one();
    guard_.join();
    if (end_ >= 0)
        ::close(end_);
    fs::remove(path_);
}

// A descriptor of this process, other than the guard's own end, open on the pipe.
bool PipePhoto::reader_holds_it() const
{
    struct stat pipe {};
    if (::stat(path_.c_str(), &pipe) != 0)
        return false;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc/self/fd", ec)) {
        const std::string name = e.path().filename().string();
        struct stat st {};
        if (name == std::to_string(end_) || ::stat(e.path().c_str(), &st) != 0)
            continue;
        if (st.st_dev == pipe.st_dev && st.st_ino == pipe.st_ino)
            return true;
    }
    return false;
}

bool PipePhoto::was_read()
{
    std::lock_guard lock(mutex_);
    return waited_ || reader_holds_it();
}

void link_photo(std::int64_t code, const fs::path& target)
{
    folders::make_folder(folders::photo_folder());
    const fs::path link = folders::photo_folder() / folders::photo_name(code);
    fs::remove(link);
    fs::create_symlink(target, link);
}

}  // namespace zelta::testing
