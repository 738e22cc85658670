/*
 * Lists a server folder and fetches files from it with libcurl, over FTP that must switch to TLS.
 * The constructor prepares one curl handle and the folder's URL; list and fetch both go through
 * perform, which sets every option afresh, runs the transfer and turns its result into true or a
 * reason. Received bytes flow through write_cb into a string or a file descriptor. All calls share
 * the one handle, so a session must not run two transfers at once.
 */
#include "ftps.h"

#include "download.h"

#include <curl/curl.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <unistd.h>

namespace zelta::update {

namespace {

// One target per transfer: a non-null `text` wins, otherwise the bytes go to `fd`. The flags carry
// the reason for a stop out of the callback, which can tell curl only that it failed.
struct Sink {
    std::string* text = nullptr;  // the listing
    int fd = -1;                  // or a file
    std::uint64_t written = 0;
    bool write_failed = false;
    bool too_large = false;  // the server sent more than a program file can be
};

// Returning anything but the size of the block makes curl end the transfer with a write error.
size_t write_cb(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink->text != nullptr) {
        if (sink->text->size() + n > (1u << 20))  // a listing of a megabyte is no listing of ours
            return 0;
        sink->text->append(data, n);
        return n;
    }
    // A server that announced no size, or a wrong one, is stopped at the cap, not at a full disk.
    if (n > kMaxProgramFileBytes - sink->written) {
        // `written` never passes the cap, so the subtraction in the test cannot wrap, while adding
        // `n` to it might. Nothing of the block that would cross the cap is written.
        sink->too_large = true;
        return 0;
    }
    sink->written += n;
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(sink->fd, data + done, n - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            sink->write_failed = true;
            return 0;
        }
        done += static_cast<size_t>(w);
    }
    return n;
}

// Points at the session's callback and remembers when it last ran.
struct Ticker {
    std::function<void()>* tick;
    std::chrono::steady_clock::time_point last;
};

int progress_cb(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Ticker*>(user);
    const auto now = std::chrono::steady_clock::now();
    // curl may call this many times a second; the callback runs at most about ten times. An empty
    // function is skipped, since calling it would throw.
    if (*t->tick && now - t->last > std::chrono::milliseconds(100)) {
        t->last = now;
        (*t->tick)();
    }
    // Any other value may make curl abort the transfer.
    return 0;
}

}  // namespace

FtpsSession::FtpsSession(const ServerSettings& settings, std::string folder, std::function<void()> tick)
    : settings_(settings), tick_(std::move(tick))
{
    // curl's global setup belongs to the process, so sessions share one call, even when several
    // threads create them.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    curl_ = curl_easy_init();
    // An absolute server folder: "%2F" makes curl start at the root, not the account's home.
    base_url_ = "ftp://" + settings.host + ":" + std::to_string(settings.port) + "/%2F";
    // Leading slashes go because "%2F" already stands for the root: "/arquivos/suporte/ZELTA"
    // becomes "/%2Farquivos/suporte/ZELTA/".
    std::size_t i = 0;
    while (i < folder.size() && folder[i] == '/')
        ++i;
    base_url_ += folder.substr(i);
    // The closing slash makes curl treat the URL as a folder to list, and lets fetch append a file
    // name directly.
    if (base_url_.back() != '/')
        base_url_ += '/';
}

FtpsSession::~FtpsSession()
{
    if (curl_ != nullptr)
        curl_easy_cleanup(static_cast<CURL*>(curl_));
}

// `names` is replaced only on success and stays untouched after a failure. Both LF and CRLF line
// ends are taken, empty lines are dropped, and a last line without an end still counts.
bool FtpsSession::list(std::vector<std::string>& names, std::string* why)
{
    std::string text;
    if (!perform(base_url_, true, text, -1, why))
        return false;
    names.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            names.push_back(line);
        start = end + 1;
    }
    return true;
}

// The descriptor stays the caller's to close. After a failure it may already hold part of the
// file.
bool FtpsSession::fetch(const std::string& name, int fd, std::string* why)
{
    CURL* c = static_cast<CURL*>(curl_);
    // Escaping keeps the name one part of the URL: "a b#1.dll" becomes "a%20b%231.dll", where a
    // bare "#" would cut the name short.
    char* escaped = curl_easy_escape(c, name.c_str(), static_cast<int>(name.size()));
    if (escaped == nullptr) {
        if (why)
            *why = "out of memory";
        return false;
    }
    const std::string url = base_url_ + escaped;
    curl_free(escaped);
    std::string unused;
    return perform(url, false, unused, fd, why);
}

bool FtpsSession::perform(const std::string& url, bool list_only, std::string& into, int fd, std::string* why)
{
    CURL* c = static_cast<CURL*>(curl_);
    if (c == nullptr) {
        if (why)
            *why = "libcurl cannot start";
        return false;
    }
    // Clears the options of the last transfer, and with them its pointers to dead stack variables,
    // but keeps the open connection for reuse. Every option must therefore be set again below.
    curl_easy_reset(c);
    Sink sink;
    if (list_only)
        sink.text = &into;
    else
        sink.fd = fd;
    Ticker ticker{&tick_, std::chrono::steady_clock::now()};
    char error[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    // Both the control and the data connection must be encrypted; a server that refuses TLS fails
    // the transfer before the password is sent.
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The certificate must also carry the host name in the URL, not merely come from an accepted
    // issuer.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings_.ca_file.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, settings_.ca_file.c_str());
    curl_easy_setopt(c, CURLOPT_USERNAME, settings_.account.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, settings_.password.c_str());
    curl_easy_setopt(c, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    // The data connection goes to the host of the control connection, whatever address the
    // server's PASV reply gives.
    curl_easy_setopt(c, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);  // image mode: byte for byte
    // A listing of bare names, one on each line, is what list parses; the long form would add
    // sizes and dates.
    curl_easy_setopt(c, CURLOPT_DIRLISTONLY, list_only ? 1L : 0L);
    // Keeps curl from using signals for its timeouts, which would disturb a program with threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // A server that stops sending ends the transfer instead of freezing the station.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Together with the limit above: less than one byte a second for 60 seconds ends the transfer,
    // while a slow but moving one may take as long as it needs.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    // A file whose announced size is past the cap is refused before its transfer starts.
    if (!list_only)
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxProgramFileBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_cb);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    // Without this curl never calls progress_cb.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress_cb);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ticker);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

    const CURLcode rc = curl_easy_perform(c);
    // The buffers above live on this stack: detach them before returning.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    // Replaces the handle's copy of the password, as the handle lives on between transfers.
    curl_easy_setopt(c, CURLOPT_PASSWORD, "");
    // Tested before the general result, because a stop by write_cb arrives as a plain write error
    // and would hide the real reason.
    if (sink.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
        if (why)
            *why = "larger than a program file can be";
        return false;
    }
    if (rc != CURLE_OK) {
        if (why)
            *why = std::string(curl_easy_strerror(rc)) + (error[0] ? std::string(": ") + error : std::string());
        return false;
    }
    if (sink.write_failed) {
        if (why)
            *why = "write failed";
        return false;
    }
    if (!list_only) {
        // A transfer shorter than the size the server announced is a broken one.
        curl_off_t expected = -1;
        curl_off_t got = 0;
        curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        curl_easy_getinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &got);
        // A value of -1 means the server gave no size, so there is nothing to compare.
        if (expected >= 0 && got != expected) {
            if (why)
                *why = "partial transfer";
            return false;
        }
    }
    return true;
}

}  // namespace zelta::update
