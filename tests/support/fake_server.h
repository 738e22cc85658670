#pragma once
// A PostgreSQL server that takes no login: it answers every client's start-up the one way it was
// made to (asks for a password it never takes, refuses with an SQLSTATE, or says nothing), so
// that a test meets answers a real server gives only in states it cannot be put in at will.
#include <atomic>
#include <string>
#include <thread>

namespace zelta::testing {

class FakeServer {
public:
    enum class Answer {
        Password,  // asks for a cleartext password (the client with none gives up)
        Refuse,    // a FATAL ErrorResponse with the SQLSTATE given
        Silence,   // takes the start-up and never answers it (gives up after half a minute)
    };
    // On TCP at 127.0.0.1 (a port of its own), or, with `folder`, on the socket of port 5432 in it.
    explicit FakeServer(Answer answer, std::string sqlstate = {}, const std::string& folder = {});
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    bool listening() const { return fd_ >= 0; }
    int port() const { return port_; }

private:
    bool readable(int fd, int limit_ms = -1);
    void serve();
    void answer(int client);

    Answer answer_;
    std::string sqlstate_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace zelta::testing
