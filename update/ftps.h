#pragma once
// The update server's FTP over TLS, with libcurl in this process: the listing of the server
// folder and the fetch of one file into an open file. TLS on the control and data connections is
// required and the server's certificate and name are checked; the account and password go to
// the server only inside TLS.
#include <functional>
#include <string>
#include <vector>

namespace zelta::update {

struct ServerSettings;

class FtpsSession {
public:
    FtpsSession(const ServerSettings& settings, std::string folder, std::function<void()> tick);
    ~FtpsSession();
    FtpsSession(const FtpsSession&) = delete;
    FtpsSession& operator=(const FtpsSession&) = delete;

    // The names in the folder, as the server gives them (unchecked).
    bool list(std::vector<std::string>& names, std::string* why);
    // Writes the file `name` of the folder into `fd` (from its start); true only for a whole
    // transfer that the server closed as complete. A file past kMaxProgramFileBytes fails: at
    // once when the server announces its size, else when the cap is reached.
    bool fetch(const std::string& name, int fd, std::string* why);

private:
    bool perform(const std::string& url, bool list_only, std::string& into, int fd, std::string* why);

    const ServerSettings& settings_;
    std::string base_url_;
    std::function<void()> tick_;
    void* curl_ = nullptr;
};

}  // namespace zelta::update
