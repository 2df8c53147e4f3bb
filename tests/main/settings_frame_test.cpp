// The Settings page in whole frames of a headless toolkit context: the pointer and keys are
// driven by hand, and the store, the log-in entry and status_text are read back.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "db/settings.h"
#include "main/settings_fixture.h"
#include "platform/platform.h"

namespace qm::test {
namespace {

TEST_F(SettingsFrameTest, TheStartWithComputerBoxWritesAndRemovesTheEntry) {
    const std::string entry = env.config + "/autostart/quillmere.desktop";
    const auto controls = left_controls();
    ASSERT_FALSE(controls.empty());
    const ImVec2 box = controls[0];
    click(box);
    EXPECT_TRUE(std::filesystem::exists(entry));
    EXPECT_EQ(app->status_text, "Quillmere will start in the taskbar and record from log in.");
    click(box);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(app->status_text, "Quillmere will only record while it is open.");
}

TEST_F(SettingsFrameTest, AFailedChangeIsReportedAndTheBoxShowsTheRealState) {
    // A file where the autostart folder belongs: the entry cannot be written.
    ASSERT_TRUE(qm::platform::write_file(env.config + "/autostart", std::string("x")));
    const auto controls = left_controls();
    ASSERT_FALSE(controls.empty());
    click(controls[0]);
    EXPECT_EQ(app->status_text, "Could not change that: Not a directory (os error 20)");
    // Clicking again asks to turn it on again, since the box still shows off.
    app->status_text.clear();
    click(controls[0]);
    EXPECT_EQ(app->status_text, "Could not change that: Not a directory (os error 20)");
}

// The field shows what is typed and stores it when the edit ends, as one whole number.
TEST_F(SettingsFrameTest, TheIdleFieldStoresWhatWasTypedWhenTheEditEnds) {
    const ImVec2 field = idle_field();
    const auto stored = [&] { return db::get_setting(app->db, "idle_secs", ""); };
    const auto select_all_and_type = [&](const char* text) {
        click(field);
        press(kA, true);
        type(text);
    };
    wakes();

    // Select all over 300, type 45: nothing springs back or is stored while typing.
    select_all_and_type("4");
    EXPECT_EQ(idle_field_text(), "4");
    type("5");
    EXPECT_EQ(idle_field_text(), "45");
    EXPECT_EQ(stored(), "");
    EXPECT_EQ(wakes(), 0);
    press(kTab);
    EXPECT_EQ(stored(), "45");
    EXPECT_EQ(wakes(), 1);

    // Below the floor: the floor is stored.
    select_all_and_type("3");
    press(kTab);
    EXPECT_EQ(stored(), "30");
    EXPECT_EQ(wakes(), 1);

    // Enter ends an edit too; typed in front of the old text, and written back plain.
    select_all_and_type("130");
    press(kEnter);
    EXPECT_EQ(stored(), "130");
    EXPECT_EQ(wakes(), 1);
    click(field);
    press(kHome);
    type("+0");
    EXPECT_EQ(idle_field_text(), "+0130");
    press(kEnter);
    EXPECT_EQ(stored(), "130");
    frame(ImVec2(0, 0));
    EXPECT_EQ(wakes(), 1);

    // Text that does not read keeps the old value, and the field shows it again.
    for (const char* unreadable : {"4x", "-", "1 2"}) {
        SCOPED_TRACE(unreadable);
        select_all_and_type(unreadable);
        press(kTab);
        EXPECT_EQ(stored(), "130");
        EXPECT_EQ(wakes(), 0);
        frame(ImVec2(0, 0));
        click(field);
        EXPECT_EQ(idle_field_text(), "130");
    }

    // Escape gives the edit up.
    select_all_and_type("90");
    press(kEscape);
    EXPECT_EQ(stored(), "130");

    // A click elsewhere on the page ends the edit too.
    select_all_and_type("600");
    EXPECT_EQ(stored(), "130");
    click(ImVec2(field.x + 300.0f, field.y));
    EXPECT_EQ(stored(), "600");
}

TEST_F(SettingsFrameTest, UpdatesCardWhileACheckRunsAndAfterItEnds) {
    // A check held until the test lets it answer.
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    app->update_job.start([&] {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return release; });
        return update::UpdateCheckResult{update::NoNewerVersion{}};
    });
    // While the check runs the Updates card has no button at all.
    EXPECT_EQ(left_controls().size(), 3u);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    cv.notify_all();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!app->update_job.empty() && std::chrono::steady_clock::now() < end) frame(ImVec2(0, 0));
    EXPECT_EQ(app->status_text, "Quillmere is up to date.");
    // Then "Check for updates" is there, and a click starts a check (which, with the build's
    // empty host, fails at once).
    const auto controls = left_controls();
    ASSERT_EQ(controls.size(), 4u);
    click(controls[3]);
    const auto end2 = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (app->status_text != "builder error" && std::chrono::steady_clock::now() < end2) frame(ImVec2(0, 0));
    EXPECT_EQ(app->status_text, "builder error");
    EXPECT_TRUE(app->update_job.empty());
}

TEST_F(SettingsFrameTest, AnOfferedReleaseThatFailsToInstallStaysOffered) {
    update::Release offer;
    offer.version = "0.7.0";
    offer.platforms.linux = {"https://elsewhere.example/quillmere", std::string(64, 'a')};
    app->update_offer = offer;
    const auto controls = left_controls();
    ASSERT_EQ(controls.size(), 4u);
    const WindowCommands commands = click(controls[3]);
    EXPECT_EQ(app->status_text, "Update source was rejected.");
    EXPECT_FALSE(commands.close);
    ASSERT_TRUE(app->update_offer);
    EXPECT_EQ(app->update_offer->version, "0.7.0");
}

TEST_F(SettingsFrameTest, APageAskingToCloseClosesTheWindowOnce) {
    EXPECT_FALSE(frame(ImVec2(0, 0)).close);
    app->close_requested = true;
    EXPECT_TRUE(frame(ImVec2(0, 0)).close);
    EXPECT_FALSE(app->close_requested);
    EXPECT_FALSE(frame(ImVec2(0, 0)).close);
}

TEST_F(SettingsFrameTest, TheFrameTakesTheCheckAnswerOnce) {
    app->update_job.start([] { return update::UpdateCheckResult{update::CheckFailure{"builder error"}}; });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!app->update_job.empty() && std::chrono::steady_clock::now() < end) frame(ImVec2(0, 0));
    EXPECT_EQ(app->status_text, "builder error");
    app->status_text = "something later";
    frame(ImVec2(0, 0));
    EXPECT_EQ(app->status_text, "something later");

    // A worker that ends without answering is reported as such.
    app->update_job.start([]() -> update::UpdateCheckResult { throw std::runtime_error("gone"); });
    const auto end2 = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!app->update_job.empty() && std::chrono::steady_clock::now() < end2) frame(ImVec2(0, 0));
    EXPECT_EQ(app->status_text, "Update check stopped before it finished.");
}

}  // namespace
}  // namespace qm::test
