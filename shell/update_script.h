#pragma once
// The update script: the shell's counterpart of "Atualizar.bat". Written whole at every close
// of the main form into the private work folder (and copied to the desktop folder when there is
// one); when run it waits until that Zelta has ended, installs every staged program file whose
// signature the verifier accepts over the program folder, and removes the work-folder script.
// Other stations' users can write the staging folder, so each file is first copied into a new
// private folder inside the work folder; that copy is verified and that copy is installed, as a
// new file of the installing user with a fixed mode (0755 for programs and libraries, else 0644).
// A signature file that is not a regular file of at most a signature's size (a pipe, a link, a
// longer file) installs nothing of its name. A staged file that is not a regular file, or is
// larger than a program file can be, is not copied; each file not installed is named on the
// standard error with why.
#include "signature.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace zelta::shell {

// Names on this platform.
inline constexpr const char* kUpdateScriptName = "Atualizar.sh";
// PENDING-UPDATE-MARKER: its presence in the staging folder means staged files wait.
inline constexpr const char* kPendingMarkerName = "290909-Preferences.dll";
// The largest program file the update script installs, the download's and the verifier's cap
// too: a larger staged file is refused before it is copied.
using update::kMaxProgramFileBytes;
// The program of the program folder that checks a staged file's signature: run as
// `zelta-verify-update FILE`, exit status 0 only for a file that may be installed.
inline constexpr const char* kVerifierName = "zelta-verify-update";

struct UpdatePlaces {
    std::filesystem::path script;          // the work-folder script (the one that is removed)
    std::filesystem::path staging;         // files waiting to be installed
    std::filesystem::path program_folder;  // where they go
    std::filesystem::path program;         // the running executable
    long pid = 0;                          // its process, waited for
    std::string update_key;                // the maker's public key this Zelta has (hex), or ""
};

// The places of this run: work folder, staging folder, program folder, this process, and the
// maker's key of ZELTA_UPDATE_KEY when it is one (64 hex digits), which the script hands to the
// verifier so that it also works when run from a session without the setting.
UpdatePlaces current_update_places();

// The script's text for `places`.
std::string update_script_text(const UpdatePlaces& places);

// Writes `content` to `target` whole or not at all: a new private file beside it, synced, then
// renamed over it (a link at `target` is replaced, never followed). False with `error` set.
bool write_whole(const std::filesystem::path& target, const std::string& content, std::string* error);

// The desktop folder, or an empty path when there is none.
std::filesystem::path desktop_folder();

// Whether PENDING-UPDATE-MARKER is in the staging folder. Only its plain absence counts as no
// update pending; a marker that cannot be looked at counts as present.
bool update_pending();

}  // namespace zelta::shell
