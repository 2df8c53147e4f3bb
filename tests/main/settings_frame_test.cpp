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

TEST_F(SettingsFrameTest, TypingIntoTheIdleFieldStoresOnlyThirtyOrMore) {
    click(idle_field());
    press(kEnd);
    wakes();

    press(kBackspace);  // 300 -> 30: stored at once, the recorder woken
    EXPECT_EQ(db::get_setting(app->db, "idle_secs", ""), "30");
    EXPECT_EQ(wakes(), 1);
    EXPECT_EQ(idle_field_text(), "30");

    press(kBackspace);  // 30 -> 3: below the floor, not stored, and the field shows 30 again
    EXPECT_EQ(db::get_setting(app->db, "idle_secs", ""), "30");
    EXPECT_EQ(wakes(), 0);
    EXPECT_EQ(idle_field_text(), "30");

    // At the end of the field a sign makes no number and springs back; a digit makes 300.
    ImGui::GetIO().AddInputCharacter('+');
    frame(ImGui::GetIO().MousePos);
    EXPECT_EQ(idle_field_text(), "30");
    EXPECT_EQ(db::get_setting(app->db, "idle_secs", ""), "30");
    ImGui::GetIO().AddInputCharacter('0');
    frame(ImGui::GetIO().MousePos);
    EXPECT_EQ(db::get_setting(app->db, "idle_secs", ""), "300");
    EXPECT_EQ(idle_field_text(), "300");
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
