#pragma once
// Files of the station's private work folder (and the photo folder): opened without following
// links, read with a size limit, written whole through a temporary file so that a reader never
// sees half a file and a failed write leaves no file behind.
#include "zelta/folders.h"

#include <filesystem>
#include <string>

namespace zelta::print::detail {

// The read is the folders' own, shared with the forms that show photos.
using zelta::folders::ReadResult;
using zelta::folders::read_file_nofollow;

// Replaces `p` with `bytes`: written to a new temporary file beside it (O_EXCL, O_NOFOLLOW),
// flushed, then renamed over `p`. A link at `p` is replaced, never followed. On failure the
// temporary file is removed and `error` says why.
bool replace_file(const std::filesystem::path& p, const std::string& bytes, std::string* error);

// Removes `p` when it exists (a link is removed, not followed). False when it is there and
// cannot be removed.
bool remove_if_present(const std::filesystem::path& p, std::string* error);

}  // namespace zelta::print::detail
