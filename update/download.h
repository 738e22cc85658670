#pragma once
// The download of new program files (DOWNLOAD-UPDATES without its form): the six steps of the
// download table, each fetching from the update server's folder the files whose names begin as
// its mask says, over FTP with TLS (libcurl, in this process), into a private temporary folder
// of the work folder. Each file and its signature are checked there; only when every step has
// succeeded do the files go into the staging folder, whole and verified, the pending-update
// marker last. A failing step leaves the staging folder as it was.
#include "signature.h"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelta::update {

// The server folder and the six steps, in their order.
inline constexpr const char* kServerFolder = "/arquivos/suporte/ZELTA";

struct DownloadStep {
    const char* mask;    // "0*.*": the names that begin with "0"
    const char* status;  // the caption of Cm_Status while the step runs (UTF-8)
};
extern const std::array<DownloadStep, 6> kDownloadSteps;

// Whether `name` falls under `mask`: it begins with the mask's text before its first "*".
// "*.*" matches names with or without a dot, as the masks did on the maker's platform.
bool matches_mask(std::string_view name, std::string_view mask);

// A name the server may give us: a plain file name (no folder, no "..", no leading dot, no
// control character, not empty, at most 255 bytes).
bool plain_file_name(std::string_view name);

// The update server's settings (installation settings, README):
//   ZELTA_UPDATE_HOST           host name, optionally ":port" (default 21)
//   ZELTA_UPDATE_ACCOUNT        the account
//   ZELTA_UPDATE_PASSWORD_FILE  a file holding the password, owned by this user and readable by
//                               nobody else (the password is never on a command line or in a log)
//   ZELTA_UPDATE_CA             optional: the certificate(s) that vouch for the server's TLS
//                               certificate (default: the system's)
struct ServerSettings {
    std::string host;
    int port = 21;
    std::string account;
    std::string password;  // wiped when the settings go
    std::string ca_file;

    ServerSettings() = default;
    ServerSettings(const ServerSettings&) = delete;
    ServerSettings& operator=(const ServerSettings&) = delete;
    ~ServerSettings();
};

// Whether an update server is set at all (ZELTA_UPDATE_HOST not empty); whether it is usable
// is for read_server_settings to say.
bool update_server_set();

// Reads the settings; false with `why` when one is missing or unsafe.
bool read_server_settings(ServerSettings& settings, std::string* why);

enum class Outcome {
    Staged,          // every step succeeded and at least one file was staged
    NothingMatched,  // every step succeeded, no file on the server matched a mask
    Failed,          // a step failed, a setting is missing, or a staged file failed its check
};

struct DownloadHooks {
    // Before each step, with its index (0..5).
    std::function<void(std::size_t step)> step_started;
    // Called now and then while a transfer runs (to repaint).
    std::function<void()> tick;
};

struct DownloadResult {
    Outcome outcome = Outcome::Failed;
    std::size_t steps_run = 0;       // steps started
    std::vector<std::string> staged; // names put into the staging folder by this run
    std::string why;                 // the first failure, for the developer (no secret in it)
};

// The whole download into `staging`, with the private temporary folder made inside `work`.
// Afterwards every file of the staging folder is verified: one that fails is removed (with its
// signature) and the download counts as failed.
DownloadResult download_updates(const std::filesystem::path& work, const std::filesystem::path& staging,
                                const DownloadHooks& hooks = {});

// The check of the staging folder alone: every file but the signatures and hidden files must
// verify with `key`; the ones that do not are removed with their signature. False when any was
// removed. `removed` gets their names.
bool verify_staging_folder(const std::filesystem::path& staging, const PublicKey& key,
                           std::vector<std::string>* removed = nullptr);

}  // namespace zelta::update
