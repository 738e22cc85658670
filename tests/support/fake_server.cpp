/*
 * Plays the first exchange of the PostgreSQL protocol to its clients, one at a time, on a thread
 * of its own. The constructor sets up the listening socket before the thread starts, so fd_ and
 * port_ do not change while it runs. The thread accepts a client, reads its start-up, sends the
 * one reply chosen by answer_ and drains the connection until the client goes. The destructor
 * raises stop_, which the waits look at between short polls, and joins the thread before it closes
 * the socket.
 */
#include "fake_server.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <utility>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zelta::testing {

namespace {

// The protocol's request codes that come before the start-up message.
constexpr std::uint32_t kSslRequest = 80877103, kGssRequest = 80877104;

// High byte first, as the protocol sends it: 00 00 00 08 gives 8. The bytes are read as unsigned,
// since a negative char would spread its sign over the higher bytes.
std::uint32_t be32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) << 24 | std::uint32_t(u[1]) << 16 | std::uint32_t(u[2]) << 8 | u[3];
}

void put32(std::string& s, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s += static_cast<char>((v >> shift) & 0xFF);
}

bool send_all(int fd, const std::string& bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        // A socket may take fewer bytes than offered, so the rest is sent from where this write
        // stopped.
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0)
            return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

FakeServer::FakeServer(Answer answer, std::string sqlstate, const std::string& folder)
    : answer_(answer), sqlstate_(std::move(sqlstate))
{
    if (folder.empty()) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        // The port in the address is still 0 here, which lets the system choose a free one;
        // getsockname then writes the chosen port back into the address.
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) == 0 && ::listen(fd_, 8) == 0) {
            port_ = ntohs(a.sin_port);
        } else if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    } else {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const std::string path = folder + "/.s.PGSQL.5432";
        // The name must fit with its closing zero. A longer one leaves fd_ at -1, so listening()
        // is false and no thread starts.
        if (path.size() < sizeof a.sun_path) {
            std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
            fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd_ >= 0 && (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0)) {
                ::close(fd_);
                fd_ = -1;
            }
            port_ = 5432;
        }
    }
    if (fd_ >= 0)
        thread_ = std::thread([this] { serve(); });
}

FakeServer::~FakeServer()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (fd_ >= 0)
        ::close(fd_);
}

// Waits for `fd` to be readable, a moment at a time, until the end (or `limit_ms`).
bool FakeServer::readable(int fd, int limit_ms)
{
    // Slices of 50 ms bound the time until stop_ is noticed. A limit of 30000 allows 600 of them;
    // a negative limit leaves only stop_ to end the wait.
    pollfd p{fd, POLLIN, 0};
    for (int waited = 0; !stop_ && (limit_ms < 0 || waited < limit_ms); waited += 50)
        if (::poll(&p, 1, 50) > 0)
            return true;
    return false;
}

void FakeServer::serve()
{
    while (readable(fd_)) {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0)
            continue;
        answer(c);
        ::close(c);
    }
}

void FakeServer::answer(int client)
{
    // The start-up message, after any request for encryption, which is declined.
    char b[4096];
    for (;;) {
        if (!readable(client))
            return;
        const ssize_t n = ::read(client, b, sizeof b);
        if (n <= 0)
            return;
        // A request for encryption is 8 bytes: its own length, then the code. After the "N" the
        // client may go on unencrypted on the same connection, so the loop reads again.
        if (n == 8 && be32(b) == 8 && (be32(b + 4) == kSslRequest || be32(b + 4) == kGssRequest)) {
            if (!send_all(client, "N"))
                return;
            continue;
        }
        break;
    }
    std::string reply;
    switch (answer_) {
    case Answer::Password:
        // The length 8 is given because the text holds zeros, the first of which would otherwise
        // end it.
        reply = std::string("R") + std::string("\0\0\0\x08\0\0\0\x03", 8);  // AuthenticationCleartextPassword
        break;
    case Answer::Refuse: {
        std::string fields;
        for (const auto& [code, text] : {std::pair<char, std::string>{'S', "FATAL"},
                                         {'V', "FATAL"},
                                         {'C', sqlstate_},
                                         {'M', "refused by the fake server"}}) {
            fields += code;
            fields += text;
            fields += '\0';
        }
        fields += '\0';
        reply = "E";
        // The length counts itself but not the leading "E". With an SQLSTATE of five characters
        // the fields take 7 + 7 + 7 + 28 + 1 = 50 bytes, and the length says 54.
        put32(reply, static_cast<std::uint32_t>(fields.size() + 4));
        reply += fields;
        break;
    }
    case Answer::Silence:
        break;
    }
    if (!reply.empty() && !send_all(client, reply))
        return;
    // Then until the client goes; a silent one, that waits for nothing, goes within half a minute.
    const int limit_ms = answer_ == Answer::Silence ? 30000 : -1;
    while (readable(client, limit_ms) && ::read(client, b, sizeof b) > 0) {
    }
}

}  // namespace zelta::testing
