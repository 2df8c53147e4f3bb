// The Appearance page's controls over a real store and a headless toolkit: what each click
// stores, what Palette the rest of the frame draws in, and which swatch wears the ring.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "db/settings.h"
#include "main/shell/app_state.h"
#include "pages/appearance/appearance.h"
#include "pages/pages.h"
#include "support/headless_ui.h"
#include "support/store.h"
#include "support/temp_env.h"

namespace qm::pages {
namespace {

using theme::rgb;
using theme::Rgba;
using theme::ThemeMode;
using platform::ColorScheme;

// Every theme save is expected to write these four keys together, and stored() reads back exactly
// this set.
constexpr const char* kThemeKeys[] = {"theme_mode", "theme_accent", "theme_bg", "theme_text"};

// Each test gets its own temporary environment, a headless toolkit 1040 by 730, and an AppState
// built over a freshly opened store, so no test sees another's settings.
struct AppearanceTest : ::testing::Test {
    test::TempEnv env;
    test::HeadlessUi ui{ImVec2(1040, 730)};
    AppState app = make_app_state(test::open_store_or_fail(), {}, false);

    // A key never written reads back as "<unset>", which keeps it apart from a key saved as an
    // empty string.
    std::map<std::string, std::string> stored() {
        std::map<std::string, std::string> out;
        for (const char* key : kThemeKeys) out[key] = db::get_setting(app.db, key, "<unset>");
        return out;
    }
    // Builds a map with the same keys as stored(), so one EXPECT_EQ compares all four settings and
    // prints every difference.
    static std::map<std::string, std::string> expected(const char* mode, const char* accent, const char* bg,
                                                       const char* text) {
        return {{"theme_mode", mode}, {"theme_accent", accent}, {"theme_bg", bg}, {"theme_text", text}};
    }
    // The Palette the toolkit now draws with, as its popup fill shows it.
    static ImVec4 style_window_fill() { return ImGui::GetStyle().Colors[ImGuiCol_PopupBg]; }
};

// Compares the colours channel by channel with EXPECT_FLOAT_EQ, which tolerates the small rounding
// left by float conversion.
void expect_same(const ImVec4& a, const ImVec4& b) {
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_FLOAT_EQ(a.y, b.y);
    EXPECT_FLOAT_EQ(a.z, b.z);
    EXPECT_FLOAT_EQ(a.w, b.w);
}

TEST_F(AppearanceTest, EachModeIsStoredWithAllFourSettingsAndAppliedAtOnce) {
    struct Case {
        ThemeMode mode;
        ColorScheme desktop;
        const char* stored_mode;
        bool dark;
        Rgba bg;
    };
    // System follows desktop_scheme and falls back to dark when the desktop reports nothing. Light
    // and Dark ignore the desktop. Custom is dark here because the own colours are still the dark
    // defaults. Only the mode changes, so the other three keys always hold the default accent, bg
    // and text.
    const Case cases[] = {
        {ThemeMode::Light, ColorScheme::NoPreference, "light", false, theme::kLightBg},
        {ThemeMode::Custom, ColorScheme::NoPreference, "custom", true, theme::kDarkBg},
        {ThemeMode::System, ColorScheme::NoPreference, "system", true, theme::kDarkBg},
        {ThemeMode::Dark, ColorScheme::Light, "dark", true, theme::kDarkBg},
        {ThemeMode::System, ColorScheme::Light, "system", false, theme::kLightBg},
        {ThemeMode::Light, ColorScheme::Dark, "light", false, theme::kLightBg},
        {ThemeMode::System, ColorScheme::Dark, "system", true, theme::kDarkBg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored_mode);
        app.desktop_scheme = c.desktop;
        // The chosen mode must take effect in the same call: the global palette, the palette
        // computed from the AppState and the toolkit's style are all checked straight afterwards,
        // with no frame drawn in between.
        choose_theme_mode(app, c.mode, nullptr);
        EXPECT_EQ(app.theme, c.mode);
        EXPECT_EQ(stored(), expected(c.stored_mode, "#a370ff", "#0c0e12", "#e9edf3"));
        const theme::Palette now = theme::palette();
        EXPECT_EQ(now.dark, c.dark);
        EXPECT_EQ(now.bg, c.bg);
        EXPECT_EQ(now, app_palette(app));
        // The style must be rebuilt from the new palette, with the popup fill equal to the
        // palette's surface.
        expect_same(style_window_fill(), theme::to_imvec4(now.surface));
    }
}

// A new store starts in Dark, so choosing Dark again changes nothing and all four keys stay
// unwritten.
TEST_F(AppearanceTest, TheModeInUseWritesNothing) {
    ASSERT_EQ(app.theme, ThemeMode::Dark);
    choose_theme_mode(app, ThemeMode::Dark, nullptr);
    EXPECT_EQ(stored(), expected("<unset>", "<unset>", "<unset>", "<unset>"));
}

// The mode and bg are first set to junk values. Choosing the accent already in use must still
// rewrite all four keys from the AppState, which overwrites the junk.
TEST_F(AppearanceTest, TheCurrentAccentSwatchWritesAllFourAgain) {
    db::set_setting(app.db, "theme_mode", "stale");
    db::set_setting(app.db, "theme_bg", "stale");
    choose_accent(app, ACCENT_PRESETS[0].colour, nullptr);
    EXPECT_EQ(stored(), expected("dark", "#a370ff", "#0c0e12", "#e9edf3"));
}

// For each preset in turn, the ring test must match only the chosen preset, and the global
// palette's accent must follow the choice.
TEST_F(AppearanceTest, TheRingMarksOnlyThePresetEqualToTheAccent) {
    for (std::size_t chosen = 0; chosen < ACCENT_PRESETS.size(); ++chosen) {
        choose_accent(app, ACCENT_PRESETS[chosen].colour, nullptr);
        for (std::size_t i = 0; i < ACCENT_PRESETS.size(); ++i)
            EXPECT_EQ(preset_is_accent(ACCENT_PRESETS[i], app.accent), i == chosen)
                << ACCENT_PRESETS[chosen].name << " chosen, " << ACCENT_PRESETS[i].name;
        EXPECT_EQ(theme::palette().accent, ACCENT_PRESETS[chosen].colour);
    }
    // One step away from Ocean in any channel is another colour.
    for (Rgba near : {rgb(73, 145, 220), rgb(72, 144, 220), rgb(72, 145, 221)}) {
        float channels[3] = {near.r / 255.0f, near.g / 255.0f, near.b / 255.0f};
        // The second argument names the colour to set; the picked-colour test passes custom_text
        // the same way and sees that field change.
        choose_picked(app, app.accent, channels, nullptr);
        for (const AccentPreset& preset : ACCENT_PRESETS) EXPECT_FALSE(preset_is_accent(preset, app.accent));
    }
}

// Ember is chosen first, so the return to index 0 must replace a real stored value, not an unset
// one.
TEST_F(AppearanceTest, ResetGivesTheFirstPresetBack) {
    choose_accent(app, ACCENT_PRESETS[5].colour, nullptr);
    EXPECT_EQ(db::get_setting(app.db, "theme_accent", ""), "#e2784a");
    choose_accent(app, ACCENT_PRESETS[0].colour, nullptr);
    EXPECT_EQ(app.accent, rgb(163, 112, 255));
    EXPECT_EQ(db::get_setting(app.db, "theme_accent", ""), "#a370ff");
    EXPECT_TRUE(preset_is_accent(ACCENT_PRESETS[0], app.accent));
}

TEST_F(AppearanceTest, PickedColoursAreOpaqueAndStoredAsSevenLowerCaseCharacters) {
    struct Case {
        float rgb[3];
        Rgba colour;
        const char* text;
    };
    // The last case shows out-of-range channels clamped and mid values rounded: -0.5 becomes 0,
    // 1.5 becomes 255, and 0.5 × 255 = 127.5 becomes 128, which gives "#00ff80".
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, rgb(0, 0, 0), "#000000"},
        {{1.0f, 1.0f, 1.0f}, rgb(255, 255, 255), "#ffffff"},
        {{10 / 255.0f, 171 / 255.0f, 254 / 255.0f}, rgb(10, 171, 254), "#0aabfe"},
        {{-0.5f, 1.5f, 0.5f}, rgb(0, 255, 128), "#00ff80"},
    };
    for (const Case& c : cases) {
        choose_picked(app, app.custom_text, c.rgb, nullptr);
        EXPECT_EQ(app.custom_text, c.colour);
        EXPECT_EQ(app.custom_text.a, 255);
        const std::string text = db::get_setting(app.db, "theme_text", "");
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(text.size(), 7u);
    }
    // Every byte survives the way to the picker and back.
    for (int v = 0; v < 256; ++v) {
        const Rgba colour = rgb(static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2));
        const std::array<float, 3> channels = picker_channels(colour);
        ASSERT_EQ(picked_colour(channels.data()), colour) << v;
    }
}

// Custom mode and Violet (index 3, "#a870d6") are set first, so each start-from pair must replace
// only bg and text and leave the mode and accent alone.
TEST_F(AppearanceTest, StartFromChangesBothColoursAndKeepsModeAndAccent) {
    choose_theme_mode(app, ThemeMode::Custom, nullptr);
    choose_accent(app, ACCENT_PRESETS[3].colour, nullptr);
    for (const StartFromPair& pair : kStartFromPairs) {
        SCOPED_TRACE(pair.label);
        start_from(app, pair, nullptr);
        EXPECT_EQ(app.theme, ThemeMode::Custom);
        EXPECT_EQ(app.accent, ACCENT_PRESETS[3].colour);
        EXPECT_EQ(app.custom_bg, pair.bg);
        EXPECT_EQ(app.custom_text, pair.text);
        EXPECT_EQ(stored(), expected("custom", "#a870d6", theme::hex_colour_text(pair.bg).c_str(),
                                     theme::hex_colour_text(pair.text).c_str()));
        EXPECT_EQ(theme::palette().bg, pair.bg);
        EXPECT_EQ(theme::palette().text, pair.text);
    }
    // After the loop the last pair's background stays stored, which the test expects to be
    // "#0c1220".
    EXPECT_EQ(db::get_setting(app.db, "theme_bg", ""), "#0c1220");
}

// Warm paper is a light pair. Switching to Dark must keep custom_bg in the AppState so that
// returning to Custom shows it again without choosing it a second time.
TEST_F(AppearanceTest, OwnColoursOutliveAnotherModeAndAStart) {
    choose_theme_mode(app, ThemeMode::Custom, nullptr);
    start_from(app, kStartFromPairs[2], nullptr);  // Warm paper
    EXPECT_FALSE(theme::palette().dark);
    choose_theme_mode(app, ThemeMode::Dark, nullptr);
    EXPECT_TRUE(theme::palette().dark);
    EXPECT_EQ(app.custom_bg, rgb(247, 243, 236));
    choose_theme_mode(app, ThemeMode::Custom, nullptr);
    EXPECT_EQ(theme::palette().bg, rgb(247, 243, 236));

    // What the next start reads back.
    AppState again = make_app_state(test::open_store_or_fail(), {}, false);
    // A second AppState over a newly opened store stands for the next start. It must read back
    // Custom, the warm colours and the default accent, and derive the same palette.
    EXPECT_EQ(again.theme, ThemeMode::Custom);
    EXPECT_EQ(again.custom_bg, rgb(247, 243, 236));
    EXPECT_EQ(again.custom_text, rgb(38, 34, 30));
    EXPECT_EQ(again.accent, rgb(163, 112, 255));
    EXPECT_EQ(app_palette(again), theme::palette());
}

TEST_F(AppearanceTest, TheOwnColoursCardShowsOnlyInCustomMode) {
    // A page's height is taken as the toolkit cursor's Y after appearance_page draws in one
    // headless frame, so an extra card or line shows as a taller page.
    const auto page_height = [&] {
        float height = 0;
        ui.frame([&] {
            appearance_page(app);
            height = ImGui::GetCursorPosY();
        });
        return height;
    };
    const float dark = page_height();
    choose_theme_mode(app, ThemeMode::Custom, nullptr);
    const float custom = page_height();
    EXPECT_GT(custom, dark + 100.0f) << "a card more";
    choose_theme_mode(app, ThemeMode::Light, nullptr);
    EXPECT_FLOAT_EQ(page_height(), dark);
    app.desktop_scheme = ColorScheme::NoPreference;
    choose_theme_mode(app, ThemeMode::System, nullptr);
    // With nothing reported by the desktop, System adds only the line about the desktop, which is
    // less than the own-colours card.
    EXPECT_GT(page_height(), dark) << "the line about the desktop";
}

// The exact sentences shown for each desktop setting; NoPreference explains why the window stays
// dark.
TEST(SystemThemeDescription, SaysWhatTheDesktopReports) {
    EXPECT_EQ(system_theme_description(ColorScheme::NoPreference),
              "This desktop does not report a light or dark setting, so Quillmere stays dark.");
    EXPECT_EQ(system_theme_description(ColorScheme::Dark), "Your system is set to dark, so Quillmere is too.");
    EXPECT_EQ(system_theme_description(ColorScheme::Light), "Your system is set to light, so Quillmere is too.");
}

// Pins the order, names and colours of the preset table. It also checks that each mode's enum
// value equals its index in kThemeModeChoices, which lets the mode choices be indexed by mode.
TEST(AppearanceTables, PresetsAndPairsAreOpaqueAndInOrder) {
    const char* names[] = {"Zelby Purple", "Ocean", "Indigo", "Violet", "Rose", "Ember", "Amber", "Slate"};
    const char* texts[] = {"#a370ff", "#4891dc", "#7a76e0", "#a870d6", "#e06884", "#e2784a", "#dca83e", "#7a8aa0"};
    for (std::size_t i = 0; i < ACCENT_PRESETS.size(); ++i) {
        EXPECT_STREQ(ACCENT_PRESETS[i].name, names[i]);
        EXPECT_EQ(theme::hex_colour_text(ACCENT_PRESETS[i].colour), texts[i]);
        EXPECT_EQ(ACCENT_PRESETS[i].colour.a, 255);
    }
    EXPECT_EQ(ACCENT_PRESETS[0].colour, theme::kDefaultAccent);
    const char* modes[] = {"Match my system", "Dark", "Light", "My own colours"};
    for (std::size_t i = 0; i < kThemeModeChoices.size(); ++i) {
        EXPECT_STREQ(kThemeModeChoices[i].label, modes[i]);
        EXPECT_EQ(static_cast<std::size_t>(kThemeModeChoices[i].mode), i);
    }
}

}  // namespace
}  // namespace qm::pages
