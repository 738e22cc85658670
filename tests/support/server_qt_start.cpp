// Linked into every Qt Test program that runs on the server: the process's own schema from
// before main() until the program ends.
#include "server_home.h"

namespace {

struct ServerHome {
    ServerHome() { zelta::testing::start_server_home(); }
    ~ServerHome() { zelta::testing::stop_server_home(); }
} const server_home;

}  // namespace
