// What the Appearance page's controls do: the theme modes, the accent presets, the own-colour
// pairs, and storing and applying the theme.
#pragma once

#include <imgui.h>

#include <array>
#include <string>

#include "main/shell/app_state.h"
#include "platform/platform.h"
#include "theme/palette.h"

namespace qm::pages {

struct ThemeModeChoice {
    const char* label;
    theme::ThemeMode mode;
};
inline constexpr std::array<ThemeModeChoice, 4> kThemeModeChoices{{
    {"Match my system", theme::ThemeMode::System},
    {"Dark", theme::ThemeMode::Dark},
    {"Light", theme::ThemeMode::Light},
    {"My own colours", theme::ThemeMode::Custom},
}};

struct AccentPreset {
    const char* name;
    theme::Rgba colour;
};
inline constexpr std::array<AccentPreset, 8> ACCENT_PRESETS{{
    {"Zelby Purple", theme::rgb(163, 112, 255)},
    {"Ocean", theme::rgb(72, 145, 220)},
    {"Indigo", theme::rgb(122, 118, 224)},
    {"Violet", theme::rgb(168, 112, 214)},
    {"Rose", theme::rgb(224, 104, 132)},
    {"Ember", theme::rgb(226, 120, 74)},
    {"Amber", theme::rgb(220, 168, 62)},
    {"Slate", theme::rgb(122, 138, 160)},
}};

struct StartFromPair {
    const char* label;
    theme::Rgba bg;
    theme::Rgba text;
};
inline constexpr std::array<StartFromPair, 4> kStartFromPairs{{
    {"Dark", theme::rgb(12, 14, 18), theme::rgb(233, 237, 243)},
    {"Light", theme::rgb(255, 255, 255), theme::rgb(20, 23, 29)},
    {"Warm paper", theme::rgb(247, 243, 236), theme::rgb(38, 34, 30)},
    {"Midnight blue", theme::rgb(12, 18, 32), theme::rgb(226, 234, 246)},
}};

// The line under the modes while the theme follows the system.
std::string system_theme_description(platform::ColorScheme scheme);

// Stores all four theme settings from the record, then builds and applies the Palette to ctx
// (the current context when null), so the rest of this frame draws in it.
void save_theme(AppState& app, ImGuiContext* ctx);

// A click on a mode; the mode already in use changes and stores nothing.
void choose_theme_mode(AppState& app, theme::ThemeMode mode, ImGuiContext* ctx);
// A click on a swatch, or "Reset" with the first preset's colour; stored even when unchanged.
void choose_accent(AppState& app, theme::Rgba colour, ImGuiContext* ctx);
// A "Start from" button: background and text together; the mode and accent stay.
void start_from(AppState& app, const StartFromPair& pair, ImGuiContext* ctx);
// A colour picked in a picker, as red, green and blue in 0..1; alpha is always 255.
theme::Rgba picked_colour(const float rgb[3]);
// The colour as the picker's red, green and blue in 0..1.
std::array<float, 3> picker_channels(theme::Rgba colour);
// A colour button's change into field, then save_theme.
void choose_picked(AppState& app, theme::Rgba& field, const float rgb[3], ImGuiContext* ctx);

// Whether the swatch of a preset carries the ring: its colour is the accent exactly.
bool preset_is_accent(const AccentPreset& preset, theme::Rgba accent);

}  // namespace qm::pages
