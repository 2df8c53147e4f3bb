// A test with its own Xvfb and X client, seen as the only desktop: no Wayland variables.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/temp_env.h"
#include "support/xserver.h"
#include "x_client.h"

namespace qm::test {

class XTest : public ::testing::Test {
protected:
    TempEnv env;
    XServer server;
    std::unique_ptr<XClient> client;
    const std::string self_exe = std::filesystem::canonical("/proc/self/exe").string();

    void SetUp() override {
        ASSERT_TRUE(server.ok()) << "Xvfb did not start";
        set_env("DISPLAY", server.display.c_str());
        set_env("WAYLAND_DISPLAY", nullptr);
        set_env("XDG_SESSION_TYPE", nullptr);
        client = std::make_unique<XClient>(server.display);
        ASSERT_NE(client->display, nullptr);
    }
    void TearDown() override {
        client.reset();
        set_env("DISPLAY", nullptr);
    }
};

}  // namespace qm::test
