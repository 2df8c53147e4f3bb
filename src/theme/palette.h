// The theme: the Palette every drawing function reads, the colour arithmetic behind it, and the
// hand-over of the Palette to the toolkit's style.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::theme {

// RGBA bytes with premultiplied alpha: black at alpha a is (0,0,0,a), white at alpha a is (a,a,a,a).
struct Rgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;

    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// The opaque colour rgb(r,g,b).
constexpr Rgba rgb(uint8_t r, uint8_t g, uint8_t b) { return Rgba{r, g, b, 255}; }

struct Palette {
    Rgba bg;
    Rgba surface;
    Rgba control;
    Rgba line;
    Rgba text;
    Rgba text_muted;
    Rgba text_faint;
    Rgba accent;
    Rgba warning;
    Rgba tone_mid;
    Rgba tone_soft;
    Rgba tone_strong;
    bool dark = true;

    friend bool operator==(const Palette&, const Palette&) = default;
};

enum class ThemeMode : uint8_t { System = 0, Dark = 1, Light = 2, Custom = 3 };

// Stored setting text of a mode: "system", "dark", "light", "custom".
const char* theme_mode_text(ThemeMode mode);

// The built-in colours that stand in while no setting names one.
inline constexpr Rgba kDefaultAccent = rgb(163, 112, 255);
inline constexpr Rgba kDarkBg = rgb(12, 14, 18);
inline constexpr Rgba kDarkText = rgb(233, 237, 243);
inline constexpr Rgba kLightBg = rgb(255, 255, 255);
inline constexpr Rgba kLightText = rgb(20, 23, 29);

// Per channel x + (y - x) * t in single precision, rounded half away from zero, clamped; opaque.
Rgba mix(Rgba x, Rgba y, float t);
float luminance(Rgba c);
// The colour with alpha a, premultiplied; a = 0 is fully transparent.
Rgba with_alpha(Rgba c, uint8_t a);
// A translucent soft fill of c for the current Palette (alpha 46 dark, 58 light).
Rgba tint_fill(Rgba c);
// Stable colour of a project name, for the current Palette or for an explicit dark/light one.
Rgba project_colour(std::string_view name);
Rgba project_colour(std::string_view name, bool dark);
// Label colour on an accent fill: dark text on a bright accent, light text otherwise.
Rgba text_on_accent(Rgba accent);
// The colour written in a settings text ("#rrggbb", blanks around and extra leading number
// signs allowed), or fallback when the text holds none.
Rgba parse_hex_colour(std::string_view text, Rgba fallback);
// "#rrggbb" in lower case, the form colours are stored in.
std::string hex_colour_text(Rgba c);

Palette derive_palette(Rgba bg, Rgba text, Rgba accent);
// system_dark is false only when the desktop reports a light preference.
Palette build_palette(ThemeMode mode, Rgba accent, Rgba custom_bg, Rgba custom_text, bool system_dark);

// A copy of the current Palette, taken under the read lock.
Palette palette();
// Replaces the current Palette under the write lock (apply_theme does this first).
void set_palette(const Palette& p);
// The toolkit style for a Palette: the toolkit's dark or light base with the Palette's colours,
// strokes, corner radius and spacing.
ImGuiStyle theme_style(const Palette& p);
// Stores p as the current Palette and makes theme_style(p) the style of ctx (the current
// context when ctx is null).
void apply_theme(ImGuiContext* ctx, const Palette& p);
// Widget spacing and button margins, rewritten with the same values every time.
void apply_spacing(ImGuiStyle& style);

// Where colours reach the toolkit, which blends straight (not premultiplied) alpha.
ImU32 to_imgui(Rgba c);
ImVec4 to_imvec4(Rgba c);

}  // namespace qm::theme
