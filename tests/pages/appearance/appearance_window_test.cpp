// The Appearance page in the real window under a private X server, used with the mouse as a
// person would: a mode, a swatch, own colours, a restart, the desktop's preference, and the
// smallest window. Screenshots of each theme are kept to be looked at.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "db/settings.h"
#include "support/fake_portal.h"
#include "support/store.h"
#include "support/temp_env.h"
#include "support/window_harness.h"
#include "support/xserver.h"
#include "theme/palette.h"

namespace qm::test {
namespace {

// Window-relative places at the starting size of 1240 x 860.
constexpr int kLightX = 441, kModeY = 238;
// Like the other places below, a point in window coordinates at the starting 1240 by 860 size,
// found by clicking, hovering or sampling a pixel.
constexpr int kOwnColoursX = 527;
constexpr int kSwatchY = 368;
constexpr int kZelbyLeft = 232, kOceanLeft = 315, kIndigoLeft = 398;
constexpr int kOceanX = 352, kIndigoX = 434;
constexpr int kWarmPaperX = 481, kStartFromY = 600;
constexpr int kNavX = 100, kNavY = 700;        // the navigation panel's fill: surface
constexpr int kMarginX = 1232, kMarginY = 400;  // the central panel's right margin: bg
constexpr int kRestX = 700, kRestY = 848;       // the footer, away from every control

// A missing pixel never matches. Otherwise each of red, green and blue must lie within the
// tolerance of the wanted colour, and alpha is not compared.
bool near(const std::optional<std::array<uint8_t, 3>>& seen, theme::Rgba want, int tolerance = 12) {
    if (!seen) return false;
    return std::abs((*seen)[0] - want.r) <= tolerance && std::abs((*seen)[1] - want.g) <= tolerance &&
           std::abs((*seen)[2] - want.b) <= tolerance;
}

// Every palette here is derived with the default accent; the accent does not matter, because
// shows() only samples surface and bg.
theme::Palette palette_of(theme::Rgba bg, theme::Rgba text) { return theme::derive_palette(bg, text, theme::kDefaultAccent); }

// The screen is 1600 by 1000, so the 1240 by 860 window fits whole. Unlike the other window tests,
// a failed Xvfb start fails these tests rather than skipping them.
struct AppearanceWindow : ::testing::Test {
    TempEnv env;
    XServer x{1600, 1000};

    void SetUp() override {
        ASSERT_TRUE(x.ok()) << "Xvfb did not start";
        db::Db db = open_store_or_fail();
        db::set_setting(db, "paused", "1");  // keep the recorder from adding the test's own windows
        // Whatever desktop runs the tests, the program meets no portal unless a test starts one.
        set_env("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + env.root + "/no-bus").c_str());
    }
    // Resets the bus variable that SetUp changed in the test process, so it does not carry into
    // later tests.
    void TearDown() override { set_env("DBUS_SESSION_BUS_ADDRESS", nullptr); }
    // Each read opens its own store connection, so it sees what the running program has saved
    // since the last read.
    std::string stored(const char* key) {
        db::Db db = open_store_or_fail();
        return db::get_setting(db, key, "<unset>");
    }
    void store(const char* key, const char* value) {
        db::Db db = open_store_or_fail();
        db::set_setting(db, key, value);
    }
    // The window shows the Palette: the navigation panel in its surface, the page in its bg.
    static bool shows(RunningApp& app, const theme::Palette& p) {
        return near(app.pixel(kNavX, kNavY), p.surface) && near(app.pixel(kMarginX, kMarginY), p.bg);
    }
};

TEST_F(AppearanceWindow, HoverARingThatMovesAndLightForTheWholeWindow) {
    RunningApp app(x.display, "appearance");
    ASSERT_TRUE(app.wait_for_window());
    const theme::Palette dark = palette_of(theme::kDarkBg, theme::kDarkText);
    app.move(kRestX, kRestY);
    EXPECT_TRUE(wait_until([&] { return shows(app, dark); }, 15000));
    app.save_screenshot(screenshot_path("appearance-dark"));

    // The ring lies just outside the swatch's left edge.
    EXPECT_TRUE(near(app.pixel(kZelbyLeft - 1, kSwatchY), dark.text, 30));
    // Ocean is not the accent, so just left of its swatch lies plain surface and no ring. The ring
    // check uses a looser tolerance of 30 than the default 12.
    EXPECT_TRUE(near(app.pixel(kOceanLeft - 1, kSwatchY), dark.surface));
    // Hovering Indigo must draw its outline in the line colour, apart from the accent ring.
    app.move(kIndigoX, kSwatchY);
    EXPECT_TRUE(wait_until([&] { return near(app.pixel(kIndigoLeft - 1, kSwatchY), dark.line, 30); }, 15000))
        << "the hovered swatch is outlined in the line colour";

    // Clicking Ocean stores "#4891dc" and moves the ring from Zelby Purple to Ocean. The stored
    // mode stays "dark", because every save writes all four keys.
    app.click(kOceanX, kSwatchY);
    app.move(kRestX, kRestY);
    EXPECT_TRUE(wait_until([&] { return stored("theme_accent") == "#4891dc"; }, 15000));
    EXPECT_TRUE(wait_until([&] { return near(app.pixel(kOceanLeft - 1, kSwatchY), dark.text, 30); }, 15000));
    EXPECT_TRUE(near(app.pixel(kZelbyLeft - 1, kSwatchY), dark.surface));
    EXPECT_EQ(stored("theme_mode"), "dark") << "every save writes all four";

    app.click(kLightX, kModeY);
    app.move(kRestX, kRestY);
    EXPECT_TRUE(wait_until([&] { return stored("theme_mode") == "light"; }, 15000));
    // Ocean is now the stored accent, so the expected light palette is derived with Ocean's colour
    // instead of the default.
    const theme::Palette light = theme::derive_palette(theme::kLightBg, theme::kLightText, theme::rgb(72, 145, 220));
    EXPECT_TRUE(wait_until([&] { return shows(app, light); }, 15000));
    EXPECT_TRUE(near(app.pixel(kOceanLeft - 1, kSwatchY), light.text, 30)) << "the ring in the light text colour";
    app.save_screenshot(screenshot_path("appearance-light"));
}

// Chooses own colours, then the Warm paper pair, through the window. A second program start on a
// different page must still draw in that palette.
TEST_F(AppearanceWindow, WarmPaperReachesEveryPanelAndOutlivesARestart) {
    const theme::Palette warm = palette_of(theme::rgb(247, 243, 236), theme::rgb(38, 34, 30));
    {
        RunningApp app(x.display, "appearance");
        ASSERT_TRUE(app.wait_for_window());
        app.click(kOwnColoursX, kModeY);
        EXPECT_TRUE(wait_until([&] { return stored("theme_mode") == "custom"; }, 15000));
        app.click(kWarmPaperX, kStartFromY);
        app.move(kRestX, kRestY);
        EXPECT_TRUE(wait_until([&] { return stored("theme_bg") == "#f7f3ec"; }, 15000));
        EXPECT_EQ(stored("theme_text"), "#26221e");
        EXPECT_TRUE(wait_until([&] { return shows(app, warm); }, 15000));
        app.save_screenshot(screenshot_path("appearance-warm-paper"));
    }
    // The first app's block has ended before this start, so the restarted program can know the
    // warm colours only from the store.
    RunningApp again(x.display, "timeline");
    ASSERT_TRUE(again.wait_for_window());
    again.move(kRestX, kRestY);
    EXPECT_TRUE(wait_until([&] { return shows(again, warm); }, 15000)) << "the choice is kept across a restart";
    again.save_screenshot(screenshot_path("appearance-warm-paper-restarted-timeline"));
}

TEST_F(AppearanceWindow, MatchMySystemFollowsTheDesktopsPreference) {
    // The test expects the light palette while the portal holds its first value and the dark
    // palette within seconds after set_value changes it, with no click in the window.
    FakePortal portal(env.root, 2);
    ASSERT_TRUE(portal.ok()) << "the private bus or the portal did not start";
    // Replaces the dead bus address from SetUp with the private bus, so the program finds this
    // portal.
    set_env("DBUS_SESSION_BUS_ADDRESS", portal.address.c_str());
    store("theme_mode", "system");
    RunningApp app(x.display, "appearance");
    ASSERT_TRUE(app.wait_for_window());
    app.move(kRestX, kRestY);
    EXPECT_TRUE(wait_until([&] { return shows(app, palette_of(theme::kLightBg, theme::kLightText)); }, 15000));
    app.save_screenshot(screenshot_path("appearance-system-light"));
    portal.set_value(1);
    EXPECT_TRUE(wait_until([&] { return shows(app, palette_of(theme::kDarkBg, theme::kDarkText)); }, 15000))
        << "a changed desktop setting shows within seconds";
    app.save_screenshot(screenshot_path("appearance-system-dark"));
}

// At the smallest size, 980 by 640, each mode is clicked and the page must still scroll. The own
// colours are seeded as Midnight blue so that Custom draws a palette distinct from Dark.
TEST_F(AppearanceWindow, EveryModeAtTheSmallestWindowScrollsToThePreview) {
    store("theme_bg", "#0c1220");  // Midnight blue, for "My own colours"
    store("theme_text", "#e2eaf6");
    RunningApp app(x.display, "appearance");
    ASSERT_TRUE(app.wait_for_window());
    ASSERT_TRUE(app.resize(980, 640));
    struct Case {
        const char* name;
        int x;
        theme::Palette palette;
    };
    const Case cases[] = {
        {"light", kLightX, palette_of(theme::kLightBg, theme::kLightText)},
        {"system", 291, palette_of(theme::kDarkBg, theme::kDarkText)},  // nothing reported: dark
        {"custom", kOwnColoursX, palette_of(theme::rgb(12, 18, 32), theme::rgb(226, 234, 246))},
        {"dark", 384, palette_of(theme::kDarkBg, theme::kDarkText)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.move(600, 400);
        // Eight wheel-up clicks (X button 4) bring the page back to its top, so the mode row lies
        // at kModeY again after the previous case scrolled down.
        for (int i = 0; i < 8; ++i) app.xdotool({"click", "4"});
        app.click(c.x, kModeY);
        app.move(600, 400);
        EXPECT_TRUE(wait_until([&] { return stored("theme_mode") == c.name; }, 15000));
        // A pixel in the navigation panel, placed for the smaller window, must show the new
        // palette's surface.
        EXPECT_TRUE(wait_until([&] { return near(app.pixel(170, 620), c.palette.surface); }, 15000));
        app.save_screenshot(screenshot_path(std::string("appearance-min-") + c.name));
        // After each mode the page must still scroll, with a second screenshot taken at the
        // scrolled position.
        EXPECT_TRUE(app.scrolls_down()) << "the page scrolls";
        app.save_screenshot(screenshot_path(std::string("appearance-min-") + c.name + "-scrolled"));
    }
}

}  // namespace
}  // namespace qm::test
