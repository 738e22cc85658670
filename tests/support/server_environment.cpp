// Linked into every GoogleTest program that runs on the server: the process's own schema for
// the whole run.
#include "server_home.h"

#include <gtest/gtest.h>

namespace {

class ServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override { zelta::testing::start_server_home(); }
    void TearDown() override { zelta::testing::stop_server_home(); }
};

[[maybe_unused]] ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

}  // namespace
