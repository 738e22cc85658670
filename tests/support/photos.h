#pragma once
// Photo files a form must refuse to show: a named pipe and a link out of the photo folder.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>

namespace zelta::testing {

// Employee `code`'s photo made a named pipe, for a form in this process. A form that reads it
// would wait for data for ever: the guard keeps the pipe's other end and, when it sees a reader
// of this process holding the pipe at two of its looks in a row (`patience` apart), lets go of
// that end, so the reader gets an empty file and the test fails instead of hanging (a reader
// that then tries again is let through as well). A reader that only opens the pipe and refuses
// it at once is never taken for one that waits.
class PipePhoto {
public:
    explicit PipePhoto(std::int64_t code, std::chrono::milliseconds patience = std::chrono::milliseconds(500));
    ~PipePhoto();
    PipePhoto(const PipePhoto&) = delete;
    PipePhoto& operator=(const PipePhoto&) = delete;

    // True when a reader waited on the pipe, or holds it open now.
    bool was_read();

private:
    bool reader_holds_it() const;
    std::filesystem::path path_;
    int end_ = -1;  // the guard's own end, read and write
    std::mutex mutex_;
    std::condition_variable stop_;
    bool done_ = false;
    bool waited_ = false;
    std::thread guard_;
};

// Employee `code`'s photo made a symbolic link to `target`, a file outside the photo folder.
void link_photo(std::int64_t code, const std::filesystem::path& target);

}  // namespace zelta::testing
