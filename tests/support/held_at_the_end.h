#pragma once
// A run that meets, at the end of its walk, a record another station holds: what the other
// stations see while it waits there.
#include "forms.h"
#include "station.h"

#include <QWidget>

#include <cstddef>
#include <string>

namespace zelta::testing {

// Another station holds the record `held_key` of `file_name` (the last of the run's walk) from
// now on. When the run's waiting frame `frame` shows, the record locks held on the file are
// counted, another station saves `bytes` at `offset` of the record `early_key` (one the run has
// passed), and then the holder lets go, so that the run goes on.
class HeldAtTheEnd {
public:
    HeldAtTheEnd(QWidget* frame, const std::string& file_name, const std::string& held_key,
                 const std::string& early_key, std::size_t offset, const std::string& bytes);
    HeldAtTheEnd(const HeldAtTheEnd&) = delete;
    HeldAtTheEnd& operator=(const HeldAtTheEnd&) = delete;
    bool held() const { return holder_.held(); }
    bool seen() const { return wait_.seen(); }
    // The record locks every station held on the file at the wait (the holder's one among them;
    // -1 when they could not be counted), and the status of the early save.
    long locks() const { return locks_; }
    const std::string& early_save() const { return early_; }

private:
    Holder holder_;
    long locks_ = -1;
    std::string early_;
    WhenShown wait_;
};

}  // namespace zelta::testing
