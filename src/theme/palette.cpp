/*
 * Holds one current Palette behind a reader-writer lock, derives Palettes from a background, text
 * and accent colour, and turns a Palette into the toolkit's style. Colours are premultiplied Rgba
 * bytes throughout; mix, with_alpha and the hex helpers work on that form, and to_imgui converts
 * to the straight alpha the toolkit blends. The usual order is build_palette, then apply_theme,
 * which stores the Palette for palette() readers such as tint_fill and project_colour and writes
 * the style into a toolkit context.
 */
#include "theme/palette.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "crypto/crypto.h"
#include "text/text.h"

namespace qm::theme {

namespace {

// The value before the first apply_theme; the window replaces it before drawing anything.
constexpr Palette kStartPalette{
    rgb(12, 14, 18),   rgb(19, 22, 28),   rgb(26, 30, 38),  rgb(38, 44, 55),  rgb(233, 237, 243),
    rgb(139, 150, 168), rgb(92, 102, 118), rgb(163, 112, 255), rgb(214, 160, 74), rgb(28, 33, 41),
    rgb(23, 26, 32),   rgb(58, 66, 80),   true,
};

// Guards current_palette: palette() takes it shared, set_palette exclusive.
std::shared_mutex palette_lock;
Palette current_palette = kStartPalette;

// Indexed by a name's hash modulo 8, so the count here and the modulus in project_colour must
// change together.
constexpr Rgba kProjectColours[8] = {
    rgb(72, 190, 155), rgb(94, 130, 214), rgb(206, 148, 74), rgb(150, 112, 200),
    rgb(208, 100, 122), rgb(76, 162, 190), rgb(168, 178, 96), rgb(200, 120, 92),
};

uint8_t mix_channel(uint8_t x, uint8_t y, float t) {
    const float fx = static_cast<float>(x);
    const float delta = (static_cast<float>(y) - fx) * t;
    const float v = std::round(delta + fx);
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

// Rounds half up, so 255 at factor 60/255 gives exactly 60.
uint8_t scale_channel(uint8_t c, float factor) {
    const float v = std::floor(static_cast<float>(c) * factor + 0.5f);
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

// Rounded division back to straight alpha; a must not be 0, which to_imgui rules out first. A
// channel above its alpha is capped at 255.
uint8_t unpremultiply(uint8_t c, uint8_t a) {
    const int v = (static_cast<int>(c) * 255 + a / 2) / a;
    return static_cast<uint8_t>(std::min(v, 255));
}

ImVec4 vec(Rgba c) { return to_imvec4(c); }

}  // namespace

// Dark and any value outside the enum both end at the final return.
const char* theme_mode_text(ThemeMode mode) {
    switch (mode) {
        case ThemeMode::System: return "system";
        case ThemeMode::Light: return "light";
        case ThemeMode::Custom: return "custom";
        case ThemeMode::Dark: break;
    }
    return "dark";
}

Rgba mix(Rgba x, Rgba y, float t) {
    return rgb(mix_channel(x.r, y.r, t), mix_channel(x.g, y.g, t), mix_channel(x.b, y.b, t));
}

// Weighted sum of the encoded bytes, 0 for black and 1 for white; the default accent
// rgb(163,112,255) gives about 133.2 / 255 = 0.52.
float luminance(Rgba c) {
    return (0.2126f * static_cast<float>(c.r) + 0.7152f * static_cast<float>(c.g) +
            0.0722f * static_cast<float>(c.b)) /
           255.0f;
}

Rgba with_alpha(Rgba c, uint8_t a) {
    // Every channel is zeroed as well, as premultiplication requires.
    if (a == 0) return Rgba{0, 0, 0, 0};
    if (a == 255) return rgb(c.r, c.g, c.b);
    const float factor = static_cast<float>(a) / 255.0f;
    return Rgba{scale_channel(c.r, factor), scale_channel(c.g, factor), scale_channel(c.b, factor), a};
}

// Reads the current Palette under the lock on each call.
Rgba tint_fill(Rgba c) { return with_alpha(c, palette().dark ? 46 : 58); }

Rgba project_colour(std::string_view name) { return project_colour(name, palette().dark); }

Rgba project_colour(std::string_view name, bool dark) {
    // 32-bit FNV-1a over the bytes, wrapping on overflow, so a name keeps its colour between runs.
    uint32_t h = 2166136261u;
    for (const char ch : name) {
        h ^= static_cast<uint8_t>(ch);
        h *= 16777619u;
    }
    const Rgba c = kProjectColours[h % 8];
    // On light Palettes the colour moves 22% toward black, e.g. a channel of 72 becomes 56.
    return dark ? c : mix(c, rgb(0, 0, 0), 0.22f);
}

Rgba text_on_accent(Rgba accent) {
    // The default accent at about 0.52 is below the threshold, so it gets the light label.
    return luminance(accent) > 0.6f ? rgb(16, 18, 22) : rgb(245, 247, 250);
}

Rgba parse_hex_colour(std::string_view text, Rgba fallback) {
    const std::string trimmed = qm::text::trim(text);
    std::string_view rest = trimmed;
    while (!rest.empty() && rest.front() == '#') rest.remove_prefix(1);
    // Only exactly six characters remain valid; no short three-digit form is read.
    if (rest.size() != 6) return fallback;
    uint8_t channel[3];
    for (int i = 0; i < 3; ++i) {
        // The stored values' own rule: two digits, or "+" and one digit.
        const int byte = crypto::hex_pair(static_cast<unsigned char>(rest[2 * i]),
                                          static_cast<unsigned char>(rest[2 * i + 1]));
        // A negative result marks an unreadable pair; the whole text then yields fallback.
        if (byte < 0) return fallback;
        channel[i] = static_cast<uint8_t>(byte);
    }
    return rgb(channel[0], channel[1], channel[2]);
}

std::string hex_colour_text(Rgba c) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out = "#";
    // Alpha is dropped, so only opaque colours survive a round trip; rgb(163,112,255) becomes
    // "#a370ff".
    for (const uint8_t v : {c.r, c.g, c.b}) {
        out += kDigits[v >> 4];
        out += kDigits[v & 15];
    }
    return out;
}

Palette derive_palette(Rgba bg, Rgba text, Rgba accent) {
    // A background at luminance exactly 0.5 counts as light.
    const bool dark = luminance(bg) < 0.5f;
    Palette p;
    p.bg = bg;
    // Each tone is a fixed share of the way from bg toward text; dark backgrounds use larger
    // shares except for tone_mid and tone_strong.
    p.surface = mix(bg, text, dark ? 0.055f : 0.035f);
    p.control = mix(bg, text, dark ? 0.115f : 0.075f);
    p.line = mix(bg, text, dark ? 0.20f : 0.16f);
    p.text = text;
    p.text_muted = mix(text, bg, 0.38f);
    p.text_faint = mix(text, bg, 0.60f);
    p.accent = accent;
    p.warning = dark ? rgb(214, 160, 74) : rgb(176, 118, 20);
    p.tone_mid = mix(bg, text, dark ? 0.09f : 0.13f);
    p.tone_soft = mix(bg, text, dark ? 0.045f : 0.05f);
    p.tone_strong = mix(bg, text, dark ? 0.28f : 0.30f);
    p.dark = dark;
    return p;
}

Palette build_palette(ThemeMode mode, Rgba accent, Rgba custom_bg, Rgba custom_text, bool system_dark) {
    switch (mode) {
        case ThemeMode::Light: return derive_palette(kLightBg, kLightText, accent);
        case ThemeMode::Custom: return derive_palette(custom_bg, custom_text, accent);
        case ThemeMode::System:
            return system_dark ? derive_palette(kDarkBg, kDarkText, accent)
                               : derive_palette(kLightBg, kLightText, accent);
        case ThemeMode::Dark: break;
    }
    // Dark and any value outside the enum use the built-in dark colours.
    return derive_palette(kDarkBg, kDarkText, accent);
}

Palette palette() {
    std::shared_lock lock(palette_lock);
    // Returns a copy so callers never hold the lock while drawing.
    return current_palette;
}

void set_palette(const Palette& p) {
    std::unique_lock lock(palette_lock);
    current_palette = p;
}

void apply_spacing(ImGuiStyle& style) {
    style.ItemSpacing = ImVec2(9, 8);
    style.FramePadding = ImVec2(12, 7);
}

ImGuiStyle theme_style(const Palette& p) {
    ImGuiStyle style;
    // Colours not set below keep the values of this base.
    if (p.dark) {
        ImGui::StyleColorsDark(&style);
    } else {
        ImGui::StyleColorsLight(&style);
    }
    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = vec(p.text);

    // Strokes: non-interactive and resting controls are outlined in `line`.
    c[ImGuiCol_Border] = vec(p.line);
    c[ImGuiCol_Separator] = vec(p.line);
    style.FrameBorderSize = 1.0f;
    style.WindowBorderSize = 1.0f;
    style.PopupBorderSize = 1.0f;

    // Fills by state: rest, hovered, pressed.
    c[ImGuiCol_Button] = vec(p.control);
    c[ImGuiCol_ButtonHovered] = vec(p.line);
    c[ImGuiCol_ButtonActive] = vec(p.accent);
    c[ImGuiCol_FrameBgHovered] = vec(p.line);
    c[ImGuiCol_FrameBgActive] = vec(p.accent);
    c[ImGuiCol_HeaderHovered] = vec(p.line);
    c[ImGuiCol_HeaderActive] = vec(p.accent);
    c[ImGuiCol_CheckMark] = vec(p.text);
    c[ImGuiCol_SliderGrab] = vec(p.text_muted);
    // A dragged slider's frame takes the pressed fill; its grip is that state's foreground.
    c[ImGuiCol_SliderGrabActive] = vec(text_on_accent(p.accent));

    // Selected text and selected items.
    c[ImGuiCol_TextSelectedBg] = vec(with_alpha(p.accent, 60));
    c[ImGuiCol_Header] = vec(with_alpha(p.accent, 60));

    // The toolkit has one frame fill for text fields, check boxes, drop-downs and sliders. It is
    // the text fields' sunken `bg`, as the pages draw their fields with the toolkit's own calls;
    // check boxes and drop-downs go through shared widgets, which give them `control`. Panels
    // are background; popups are surface.
    c[ImGuiCol_FrameBg] = vec(p.bg);
    c[ImGuiCol_WindowBg] = vec(p.bg);
    c[ImGuiCol_PopupBg] = vec(p.surface);

    style.FrameRounding = 5.0f;
    style.GrabRounding = 5.0f;
    style.PopupRounding = 5.0f;
    style.TabRounding = 5.0f;

    // Runs last so the base's spacing is always overwritten.
    apply_spacing(style);
    return style;
}

void apply_theme(ImGuiContext* ctx, const Palette& p) {
    set_palette(p);
    // The caller's context is restored afterwards, even when it was null.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    if (ctx != nullptr) ImGui::SetCurrentContext(ctx);
    // The toolkit needs a current context here, so a null ctx requires one to be set already.
    ImGui::GetStyle() = theme_style(p);
    if (ctx != nullptr) ImGui::SetCurrentContext(previous);
}

ImU32 to_imgui(Rgba c) {
    // Transparent black here also keeps unpremultiply from dividing by zero.
    if (c.a == 0) return IM_COL32(0, 0, 0, 0);
    if (c.a == 255) return IM_COL32(c.r, c.g, c.b, 255);
    return IM_COL32(unpremultiply(c.r, c.a), unpremultiply(c.g, c.a), unpremultiply(c.b, c.a), c.a);
}

ImVec4 to_imvec4(Rgba c) { return ImGui::ColorConvertU32ToFloat4(to_imgui(c)); }

}  // namespace qm::theme
