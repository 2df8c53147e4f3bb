// The Settings page in the real window under a private X server, used as a person would: the
// start-with-computer box ticked and unticked, and the idle field edited with the keyboard.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "db/settings.h"
#include "main/settings_fixture.h"
#include "support/window_harness.h"
#include "support/xserver.h"

namespace qm::test {
namespace {

struct SettingsWindow : SettingsFrameTest {
    XServer x{1600, 1000};
    std::string stored_idle() { return db::get_setting(app->db, "idle_secs", ""); }

    // The pixels of the idle field as the screen shows it now.
    std::vector<uint8_t> field_pixels(RunningApp& window, ImVec2 field) {
        const auto shot = window.screenshot();
        const auto g = window.geometry();
        if (!shot || !g) return {};
        return crop(*shot, g->x + static_cast<int>(field.x) - 30, g->y + static_cast<int>(field.y) - 10, 60, 20);
    }
    // Waits until the field looks different from before, so the next key lands in a later frame.
    bool wait_for_field_change(RunningApp& window, ImVec2 field, const std::vector<uint8_t>& before) {
        return wait_until([&] { return pixels_differing(field_pixels(window, field), before) > 0; }, 20000);
    }
};

TEST_F(SettingsWindow, StartWithComputerAndTheIdleFieldAsAPersonUsesThem) {
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    // Where the controls are, from the page's own layout at the window's size.
    const auto left = left_controls();
    ASSERT_EQ(left.size(), 4u);  // with "Check for updates", as once the start's check is done
    const ImVec2 box = left[0];
    const ImVec2 field = idle_field();

    RunningApp window(x.display, "settings");
    ASSERT_TRUE(window.wait_for_window()) << "no window appeared";
    ASSERT_TRUE(window.save_screenshot(screenshot_path("settings-start")));

    const std::string entry = env.config + "/autostart/quillmere.desktop";
    window.click(static_cast<int>(box.x), static_cast<int>(box.y));
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(entry); }, 20000)) << "no autostart entry";
    ASSERT_TRUE(window.save_screenshot(screenshot_path("settings-autostart-on")));
    window.click(static_cast<int>(box.x), static_cast<int>(box.y));
    ASSERT_TRUE(wait_until([&] { return !std::filesystem::exists(entry); }, 20000)) << "the entry stayed";
    ASSERT_TRUE(window.save_screenshot(screenshot_path("settings-autostart-off")));

    window.click(static_cast<int>(field.x), static_cast<int>(field.y));
    window.key("End");
    const auto showing_300 = field_pixels(window, field);
    window.key("BackSpace");  // 300 -> 30, stored
    ASSERT_TRUE(wait_until([&] { return stored_idle() == "30"; }, 20000)) << stored_idle();
    ASSERT_TRUE(wait_for_field_change(window, field, showing_300));
    // 30 -> 3 is not stored, and the field shows 30 again with the cursor after the 3, so a typed 0
    // makes 300; had the field kept "3", it would make 30, however often this is tried. A try
    // whose two keys the program took in one frame never passes through "3" and is tried again.
    bool reached_300 = false;
    for (int attempt = 0; attempt < 5 && !reached_300; ++attempt) {
        window.key("End");
        const auto before = field_pixels(window, field);
        window.key("BackSpace");
        ASSERT_TRUE(wait_for_field_change(window, field, before));
        window.type("0");
        reached_300 = wait_until([&] { return stored_idle() == "300"; }, 5000);
    }
    EXPECT_TRUE(reached_300) << stored_idle();
    ASSERT_TRUE(window.save_screenshot(screenshot_path("settings-idle")));
}

}  // namespace
}  // namespace qm::test
