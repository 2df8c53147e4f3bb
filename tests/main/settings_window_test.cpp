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

    // Select all over 300 and type 45: the field shows 45 and nothing is stored until Tab.
    window.click(static_cast<int>(field.x), static_cast<int>(field.y));
    window.key("ctrl+a");
    const auto showing_300 = field_pixels(window, field);
    window.type("45");
    ASSERT_TRUE(wait_for_field_change(window, field, showing_300));
    EXPECT_EQ(stored_idle(), "") << "stored while typing";
    window.key("Tab");
    ASSERT_TRUE(wait_until([&] { return stored_idle() == "45"; }, 20000)) << stored_idle();

    // Below the floor, the floor is stored.
    window.click(static_cast<int>(field.x), static_cast<int>(field.y));
    window.key("ctrl+a");
    window.type("3");
    window.key("Tab");
    ASSERT_TRUE(wait_until([&] { return stored_idle() == "30"; }, 20000)) << stored_idle();

    // A sign and a zero typed in front of 130 and a 5 after it: one number, written back plain.
    window.click(static_cast<int>(field.x), static_cast<int>(field.y));
    window.key("ctrl+a");
    window.type("130");
    window.key("Return");
    ASSERT_TRUE(wait_until([&] { return stored_idle() == "130"; }, 20000)) << stored_idle();
    window.click(static_cast<int>(field.x), static_cast<int>(field.y));
    window.key("Home");
    window.type("+0");
    window.key("End");
    window.type("5");
    window.key("Tab");
    ASSERT_TRUE(wait_until([&] { return stored_idle() == "1305"; }, 20000)) << stored_idle();
    ASSERT_TRUE(window.save_screenshot(screenshot_path("settings-idle")));
}

}  // namespace
}  // namespace qm::test
