/*
 * Runs a test's action in the gap between the two steps of taking a lock, and tells whether a
 * scope is running on a file. For a local file a hook calls the action. On the server the
 * constructor takes an advisory lock that the reader's statement stops at, and a watcher thread
 * runs the action once it sees that statement waiting, then lets it go. From then on the
 * connection held_ belongs to the watcher until the destructor has joined it.
 */
#include "pauses.h"

#include "keyed_file_server.h"
#include "keyed_file_shared.h"
#include "server_home.h"
#include "zelta/keyed_file.h"

#include <libpq-fe.h>

#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace zelta::testing {

namespace {

// The first value of `sql`'s answer on `c` ("" when it fails).
std::string value_of(PGconn* c, const std::string& sql)
{
    PGresult* r = PQexec(c, sql.c_str());
    std::string v;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0)
        v = PQgetvalue(r, 0, 0);
    PQclear(r);
    return v;
}

}  // namespace

PauseBetweenLockSteps::PauseBetweenLockSteps(const std::filesystem::path& file, std::function<void()> between)
    : between_(std::move(between))
{
    server_ = resolve_home(file, Home::Automatic) == Home::Server;
    if (!server_) {
        detail::set_between_lock_steps([this] {
            if (paused_)
                return;
            paused_ = true;  // before: `between` may take locks of its own
            between_();
        });
        return;
    }
    // The early returns below leave why_not_ set and no watcher running; the destructor still
    // closes the connection.
    held_ = PQconnectdb(server_setting().c_str());
    if (PQstatus(held_) != CONNECTION_OK) {
        why_not_ = "no connection to the server";
        return;
    }
    // With `true` an unknown setting gives a null instead of an error, and that reads as "" here.
    if (value_of(held_, "SELECT current_setting('zelta.pause_between_lock_steps', true)") != "on") {
        why_not_ = "the server does not pause between lock steps (tests/pg/cluster.sh --pauses)";
        return;
    }
    const std::string oid = value_of(held_, "SELECT '" + server_table(file) + "'::regclass::oid::int8");
    if (oid.empty()) {
        why_not_ = "no table of " + file.string() + " on the server";
        return;
    }
    key_ = std::to_string(detail::pause_between_lock_steps_key(std::stoll(oid)));
    PGresult* r = PQexec(held_, ("SELECT pg_advisory_lock(" + key_ + ")").c_str());
    const bool taken = PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
    if (!taken) {
        why_not_ = "the pause's lock could not be taken";
        return;
    }
    watcher_ = std::thread([this] { watch(); });
}

// The reader's statement waiting for the pause's lock is the moment: `between` runs, then the
// lock goes and the statement takes its second step.
void PauseBetweenLockSteps::watch()
{
    // pg_locks shows a 64-bit key in two halves, the high one in classid and the low one in objid,
    // with objsubid 1. Key 4294967301 appears as 1 and 5.
    const std::string waiting = "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted AND "
                                "objsubid = 1 AND classid::int8 * 4294967296 + objid::int8 = " + key_;
    while (!stop_) {
        const std::string n = value_of(held_, waiting);
        if (n.empty())
            break;
        if (n != "0") {
            // Here paused_ is set after the action, so once it is true the action has finished.
            between_();
            paused_ = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Reached on each way out of the loop, as a statement still waiting for the lock would
    // otherwise stay stopped.
    PQclear(PQexec(held_, "SELECT pg_advisory_unlock_all()"));
}

bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds deadline)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    // The condition is asked before the clock, so it gets one look even with a deadline of zero.
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

PauseBetweenLockSteps::~PauseBetweenLockSteps()
{
    if (!server_) {
        // The hook points at this object and must not outlive it.
        detail::set_between_lock_steps(nullptr);
        return;
    }
    stop_ = true;
    if (watcher_.joinable())
        watcher_.join();
    PQfinish(held_);
}

bool scope_runs(const std::filesystem::path& file)
{
    // The scope's key is the table's oid alone, which fits the low half and leaves classid 0.
    if (resolve_home(file, Home::Automatic) == Home::Server)
        return server_value("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted AND objsubid = 1 AND "
                            "classid = 0 AND objid = '" + server_table(file) + "'::regclass::oid") != "0";
    const int fd = ::open((file.string() + ".lck").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(1ULL << 62);  // the scope byte
    fl.l_len = 1;
    // The call takes no lock: it reports one that would block a read lock, or F_UNLCK when there
    // is none. Shared holders of the byte therefore do not count as a running scope.
    const bool held = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

}  // namespace zelta::testing
