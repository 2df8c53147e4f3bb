/*
 * Checks how the shell's starting state is built. The start page comes from the QUILLMERE_TAB
 * environment value, and the theme mode and colours come from stored settings, with built-in
 * values when a setting is missing or unreadable. It also covers the defaults of a fresh store and
 * what the window's creation step puts in the status line for X11 and Wayland sessions. Settings
 * are written through one scoped Db and read back by a later make_app_state call on a newly opened
 * store. Each test that sets environment variables clears them again, so the next test starts with
 * them unset.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "db/settings.h"
#include "main/shell/app_state.h"
#include "main/shell/days.h"
#include "support/headless_ui.h"
#include "support/store.h"
#include "support/temp_env.h"

namespace qm {
namespace {

// One start-page value, where nullopt stands for the variable being unset, paired with the tab it
// must select.
struct TabCase {
    std::optional<std::string> value;
    Tab tab;
};

TEST(StartPage, EnvironmentValueIsComparedExactly) {
    // Only the exact lowercase names select a page. A capital letter, a leading or trailing space,
    // a shortened name or a spaced spelling all fall back to Timeline, as unset and empty do.
    const TabCase cases[] = {
        {std::nullopt, Tab::Timeline},      {"", Tab::Timeline},
        {"timeline", Tab::Timeline},        {"insights", Tab::Insights},
        {"projects", Tab::Projects},        {"reports", Tab::Reports},
        {"brief", Tab::ClientBrief},        {"calendar", Tab::Calendar},
        {"appearance", Tab::Appearance},    {"settings", Tab::Settings},
        {"privacy", Tab::Privacy},          {"Reports", Tab::Timeline},
        {" reports", Tab::Timeline},        {"reports ", Tab::Timeline},
        {"report", Tab::Timeline},          {"client brief", Tab::Timeline},
        {"PRIVACY", Tab::Timeline},
    };
    for (const TabCase& c : cases) {
        // The value is printed inside quotes so that a leading or trailing space shows in the
        // failure message.
        EXPECT_EQ(tab_from_env_value(c.value), c.tab) << (c.value ? "'" + *c.value + "'" : "unset");
    }
}

TEST(ThemeSetting, OnlyTheFourExactTextsAreRead) {
    EXPECT_EQ(theme_mode_from_setting("system"), theme::ThemeMode::System);
    EXPECT_EQ(theme_mode_from_setting("light"), theme::ThemeMode::Light);
    EXPECT_EQ(theme_mode_from_setting("custom"), theme::ThemeMode::Custom);
    EXPECT_EQ(theme_mode_from_setting("dark"), theme::ThemeMode::Dark);
    // Every other text reads as Dark, including empty text and the four names with other case or
    // padding.
    for (const char* other : {"", "Light", "SYSTEM", " custom", "blue"}) {
        EXPECT_EQ(theme_mode_from_setting(other), theme::ThemeMode::Dark) << other;
    }
}

struct AppStateTest : ::testing::Test {
    test::TempEnv env;

    // A function that returns a value cannot use ASSERT_*, so a failed open is only recorded with
    // EXPECT and the Db is still returned.
    db::Db open() {
        db::Db db = test::open_store_or_fail();
        EXPECT_TRUE(db.connection);
        return db;
    }
    // Clears the start-page variable after every test, so a value set in one test cannot change
    // the start page of the next.
    void TearDown() override { test::set_env("QUILLMERE_TAB", nullptr); }
};

TEST_F(AppStateTest, FreshStoreGivesTheStartValues) {
    // Cleared here as well, in case the variable is already set in the environment the tests run
    // in.
    test::set_env("QUILLMERE_TAB", nullptr);
    AppState app = make_app_state(open(), capture::WakeSender{}, false);
    EXPECT_EQ(app.theme, theme::ThemeMode::Dark);
    EXPECT_EQ(app.accent, theme::rgb(163, 112, 255));
    EXPECT_EQ(app.custom_bg, theme::rgb(12, 14, 18));
    EXPECT_EQ(app.custom_text, theme::rgb(233, 237, 243));
    EXPECT_EQ(app.tab, Tab::Timeline);
    EXPECT_EQ(app.reports.period, Period::Last7Days);
    EXPECT_EQ(app.reports.report_group, db::GroupBy::Project);
    EXPECT_EQ(app.reports.report_from, today_ymd());
    EXPECT_EQ(app.reports.report_to, today_ymd());
    // The hand-entry minutes field starts as the text "30", not as a number.
    EXPECT_EQ(app.timeline.manual_minutes, "30");
    EXPECT_TRUE(app.timeline.manual_what.empty());
    EXPECT_TRUE(app.status_text.empty());
    EXPECT_TRUE(app.timeline.selected_blocks.empty());
    EXPECT_EQ(app.day_offset, 0);
    EXPECT_FLOAT_EQ(app.timeline.zoom, 2.0f);
    EXPECT_TRUE(app.timeline.fit_day);
    EXPECT_FALSE(app.timeline.adding_by_hand);
    EXPECT_FALSE(app.timeline.picked_project.has_value());
    EXPECT_FALSE(app.minimise_once);
}

TEST_F(AppStateTest, MinimisedFlagIsKeptForTheFirstFrame) {
    // The third argument of make_app_state becomes minimise_once, kept until the first frame reads
    // it.
    AppState app = make_app_state(open(), capture::WakeSender{}, true);
    EXPECT_TRUE(app.minimise_once);
}

TEST_F(AppStateTest, StartPageComesFromTheEnvironment) {
    test::set_env("QUILLMERE_TAB", "reports");
    EXPECT_EQ(make_app_state(open(), capture::WakeSender{}, false).tab, Tab::Reports);
    // The same name with a capital letter is not matched and gives Timeline.
    test::set_env("QUILLMERE_TAB", "Reports");
    EXPECT_EQ(make_app_state(open(), capture::WakeSender{}, false).tab, Tab::Timeline);
}

TEST_F(AppStateTest, StoredThemeColoursAreRead) {
    {
        // The inner scope closes this Db before make_app_state opens the store again to read the
        // settings.
        db::Db db = open();
        db::set_setting(db, "theme_mode", "custom");
        db::set_setting(db, "theme_accent", "#10a0f0");
        db::set_setting(db, "theme_bg", "#ffffff");
    }
    AppState app = make_app_state(open(), capture::WakeSender{}, false);
    EXPECT_EQ(app.theme, theme::ThemeMode::Custom);
    EXPECT_EQ(app.accent, theme::rgb(0x10, 0xa0, 0xf0));
    EXPECT_EQ(app.custom_bg, theme::rgb(255, 255, 255));
    // The unset text colour keeps the built-in one, so a white background gives a light Palette
    // with that text.
    EXPECT_EQ(app.custom_text, theme::rgb(233, 237, 243));
    // The last argument is passed as true, and the Palette is built from the colours the AppState
    // holds.
    const theme::Palette p = theme::build_palette(app.theme, app.accent, app.custom_bg, app.custom_text, true);
    EXPECT_FALSE(p.dark);
    EXPECT_EQ(p.text, theme::rgb(233, 237, 243));
}

TEST_F(AppStateTest, UnreadableColoursFallBackToTheBuiltInOnes) {
    {
        db::Db db = open();
        // "Light" with a capital L is not one of the accepted modes, and "#abc" has only three
        // digits. Neither is read, so the mode and the accent keep their built-in values.
        db::set_setting(db, "theme_mode", "Light");
        db::set_setting(db, "theme_accent", "#abc");
        db::set_setting(db, "theme_text", "not a colour");
    }
    AppState app = make_app_state(open(), capture::WakeSender{}, false);
    EXPECT_EQ(app.theme, theme::ThemeMode::Dark);
    EXPECT_EQ(app.accent, theme::rgb(163, 112, 255));
    EXPECT_EQ(app.custom_text, theme::rgb(233, 237, 243));
}

// A texture maker that makes nothing, so the creation step runs without any graphics device.
Texture no_texture(const RgbaImage&) { return {}; }

// The window's creation step as the window runs it, in a toolkit context without a window.
AppState created_app() {
    // The headless context gives the creation step a 1240 by 860 toolkit context without a real
    // window.
    test::HeadlessUi ui(ImVec2(1240, 860));
    auto created = create_app(capture::WakeSender{}, false, platform::ColorScheme::NoPreference, no_texture);
    // On failure the variant holds a reason text, which is reported first. The std::get below then
    // throws std::bad_variant_access, which ends the test.
    if (auto* why = std::get_if<std::string>(&created)) ADD_FAILURE() << *why;
    return std::get<AppState>(std::move(created));
}

TEST_F(AppStateTest, AStartWithoutAReleaseHostRunsNoCheckAndShowsNoError) {
    // Precondition: this build has no release host, so the creation step has nowhere to send an
    // update check.
    ASSERT_EQ(update::build_release_host().host, "");
    test::set_env("XDG_SESSION_TYPE", "x11");
    // An X11 session with no Wayland display, so no warning about recording is expected.
    test::set_env("WAYLAND_DISPLAY", nullptr);
    AppState app = created_app();
    EXPECT_TRUE(app.update_job.empty());
    EXPECT_TRUE(app.status_text.empty());
    // Only XDG_SESSION_TYPE needs clearing here, because WAYLAND_DISPLAY was already set to null
    // above.
    test::set_env("XDG_SESSION_TYPE", nullptr);
}

TEST_F(AppStateTest, AWaylandStartSaysThatNothingIsRecorded) {
    // Either signal alone counts as a Wayland session: the session type "wayland" with no display,
    // or a Wayland display with no session type.
    const std::pair<const char*, const char*> sessions[] = {{"wayland", nullptr}, {nullptr, "wayland-0"}};
    for (const auto& [type, display] : sessions) {
        test::set_env("XDG_SESSION_TYPE", type);
        test::set_env("WAYLAND_DISPLAY", display);
        EXPECT_EQ(created_app().status_text,
                  "This desktop does not let Quillmere see the window in front, so nothing is being recorded.");
    }
    test::set_env("XDG_SESSION_TYPE", nullptr);
    test::set_env("WAYLAND_DISPLAY", nullptr);
}

}  // namespace
}  // namespace qm
