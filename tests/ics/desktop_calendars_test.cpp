// The desktop-calendar texts, and opening the system's account settings.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "ics/desktop_calendars.h"
#include "platform/platform.h"
#include "support/temp_env.h"

namespace qm::ics {
namespace {

// Both texts are compared whole, so any change to their wording has to be made here as well.
TEST(DesktopCalendars, FixedTexts) {
    EXPECT_EQ(read_desktop_calendars(),
              "Quillmere cannot read this computer's calendars yet. Bring in a calendar file below and it works the "
              "same way.");
    EXPECT_EQ(desktop_calendar_worker().text, "Quillmere cannot read this computer's calendars yet.");
}

// PATH points at a folder of our own for the length of a test.
struct AccountSettings : ::testing::Test {
    test::TempEnv env;
    // PATH is saved when the fixture is built, before the constructor body replaces it; an unset
    // PATH is saved as an empty string.
    std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    AccountSettings() { test::set_env("PATH", env.root.c_str()); }
    ~AccountSettings() override { test::set_env("PATH", saved_path.c_str()); }
};

TEST_F(AccountSettings, StartsTheOnlineAccountsPanel) {
    const std::string out = env.root + "/called";
    // The fake program writes its arguments to a .tmp file and then moves it into place, so the
    // poll below never reads a half-written file.
    ASSERT_TRUE(platform::write_file(env.root + "/gnome-control-center",
                                     "#!/bin/sh\nprintf '%s' \"$*\" > " + out + ".tmp && /bin/mv " + out + ".tmp " + out + "\n"));
    ASSERT_TRUE(platform::chmod_path(env.root + "/gnome-control-center", 0755));
    // No sentence back means the panel was started; the call does not wait for the program, which
    // is why the result file is polled for.
    EXPECT_EQ(open_account_settings(), std::nullopt);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!platform::path_exists(out) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto called = platform::read_file(out);
    ASSERT_TRUE(called);
    EXPECT_EQ(std::string(called->begin(), called->end()), "online-accounts");
}

TEST_F(AccountSettings, GivesTheFixedSentenceWhenItCannotStart) {
    // Nothing named gnome-control-center sits in the fixture's folder, so the start fails and the
    // fixed sentence comes back.
    EXPECT_EQ(open_account_settings(), "Open your computer's settings and add the account under Online Accounts.");
}

}  // namespace
}  // namespace qm::ics
