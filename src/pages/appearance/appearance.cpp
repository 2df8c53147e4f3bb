/*
 * Carries out the Appearance page's choices. Each changer writes into AppState's theme fields,
 * then calls save_theme, which stores the four settings and applies the Palette from app_palette
 * to the context.
 */
#include "pages/appearance/appearance.h"

#include <cmath>

#include "db/settings.h"

namespace qm::pages {

std::string system_theme_description(platform::ColorScheme scheme) {
    switch (scheme) {
        case platform::ColorScheme::Dark: return "Your system is set to dark, so Quillmere is too.";
        case platform::ColorScheme::Light: return "Your system is set to light, so Quillmere is too.";
        // NoPreference leaves the switch and reaches the line saying the app stays dark.
        case platform::ColorScheme::NoPreference: break;
    }
    return "This desktop does not report a light or dark setting, so Quillmere stays dark.";
}

void save_theme(AppState& app, ImGuiContext* ctx) {
    // Each write stands alone: one that fails leaves the others to be tried.
    db::set_setting(app.db, "theme_mode", theme::theme_mode_text(app.theme));
    db::set_setting(app.db, "theme_accent", theme::hex_colour_text(app.accent));
    db::set_setting(app.db, "theme_bg", theme::hex_colour_text(app.custom_bg));
    db::set_setting(app.db, "theme_text", theme::hex_colour_text(app.custom_text));
    theme::apply_theme(ctx, app_palette(app));
}

void choose_theme_mode(AppState& app, theme::ThemeMode mode, ImGuiContext* ctx) {
    // Re-picking the current mode returns before any settings are written.
    if (mode == app.theme) return;
    app.theme = mode;
    save_theme(app, ctx);
}

void choose_accent(AppState& app, theme::Rgba colour, ImGuiContext* ctx) {
    app.accent = colour;
    save_theme(app, ctx);
}

void start_from(AppState& app, const StartFromPair& pair, ImGuiContext* ctx) {
    app.custom_bg = pair.bg;
    app.custom_text = pair.text;
    save_theme(app, ctx);
}

theme::Rgba picked_colour(const float rgb[3]) {
    uint8_t bytes[3];
    for (int i = 0; i < 3; ++i) {
        // Each channel is clamped to 0..1, then rounded. For example, 0.5 gives 127.5, which
        // rounds to 128, and 1.2 gives 255.
        const float v = rgb[i] < 0.0f ? 0.0f : (rgb[i] > 1.0f ? 1.0f : rgb[i]);
        bytes[i] = static_cast<uint8_t>(std::lround(v * 255.0f));
    }
    return theme::rgb(bytes[0], bytes[1], bytes[2]);
}

std::array<float, 3> picker_channels(theme::Rgba colour) {
    // This is the inverse of picked_colour: 128 becomes 0.50196, and picked_colour turns that back
    // into 128.
    return {colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f};
}

void choose_picked(AppState& app, theme::Rgba& field, const float rgb[3], ImGuiContext* ctx) {
    field = picked_colour(rgb);
    save_theme(app, ctx);
}

// The match must be exact, so an accent one unit away from every preset rings no swatch.
bool preset_is_accent(const AccentPreset& preset, theme::Rgba accent) { return preset.colour == accent; }

}  // namespace qm::pages
