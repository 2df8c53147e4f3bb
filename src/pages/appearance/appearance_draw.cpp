/*
 * Draws the Appearance page as a column of cards: the theme mode, the accent colour, the custom
 * background and text colours (shown only in Custom mode) and a preview. Each card reads the
 * current choice from AppState and passes clicks to the pages functions, which change that state.
 * The next frame then draws from the new state. Rows of buttons and swatches flow through a
 * WrapRow that breaks lines at card_right, the card's inner right edge. The preview paints with
 * the window's draw list over space reserved by a Dummy, so it does not move the layout cursor.
 */
#include <imgui.h>

#include <array>
#include <string>

#include "main/shell/app_state.h"
#include "main/shell/card.h"
#include "main/shell/layout.h"
#include "main/shell/widgets.h"
#include "pages/appearance/appearance.h"
#include "pages/pages.h"
#include "theme/fonts.h"
#include "theme/palette.h"

namespace qm {
namespace {

// card_right subtracts the margin from the region's edge; the gap is the vertical space
// appearance_page leaves between cards.
constexpr float kCardMargin = 14.0f;
constexpr float kCardGap = 12.0f;
// The swatch's size is also the width each swatch reserves in its wrap row.
const ImVec2 kSwatch{74.0f, 34.0f};
constexpr float kSwatchRadius = 7.0f;
// The swatch name sits on the preset colour rather than the page background, so it uses a fixed
// dark colour instead of a palette colour.
constexpr theme::Rgba kSwatchName = theme::rgb(14, 18, 22);
// The same padding sizes a mode button and reserves its width in the wrap row, so both uses must
// stay equal or the row breaks in the wrong place.
constexpr float kChoicePadX = 10.0f;
constexpr float kChoicePadY = 5.0f;

// The right edge of a card's contents: the card's inner margin is not part of the region.
float card_right() { return ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x - kCardMargin; }

void card_title(const char* title, const theme::Palette& p) { theme::label(title, 14.5f, p.text, true); }

// A description that wraps at the card's inner edge when the card is narrow.
void description(const char* text, const theme::Palette& p) {
    ImGui::PushFont(theme::font(12.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, theme::to_imgui(p.text_faint));
    // The wrap position is in window-local coordinates, so the screen-space edge has the window's
    // x subtracted and the scroll added. For example, card_right 600 with the window at x 100 and
    // no scroll wraps at 500.
    ImGui::PushTextWrapPos(card_right() - ImGui::GetWindowPos().x + ImGui::GetScrollX());
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

// The toolkit's selectable, framed as well as filled while it is the mode in use.
bool mode_button(const char* label, bool selected, const theme::Palette& p) {
    const ImVec2 text = ImGui::CalcTextSize(label);
    const ImVec2 size(text.x + 2 * kChoicePadX, text.y + 2 * kChoicePadY);
    // The explicit size gives the selectable its padding around the text; the label serves as both
    // the ID and the visible text.
    const bool clicked = selectable_text(label, label, selected, size);
    // The frame is drawn after the selectable so it lies over the fill, with the style's
    // FrameRounding so the corners match, 1 point wide.
    if (selected)
        ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), theme::to_imgui(p.accent),
                                            ImGui::GetStyle().FrameRounding, 0, 1.0f);
    return clicked;
}

void theme_mode_choice(AppState& app, const theme::Palette& p) {
    // The row breaks at the card's inner right edge.
    WrapRow row = wrap_row(card_right());
    // Centres each label inside its padded selectable.
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
    for (const pages::ThemeModeChoice& choice : pages::kThemeModeChoices) {
        // The reserved width must match mode_button's size: the text width plus padding on both
        // sides.
        wrap_next(row, ImGui::CalcTextSize(choice.label).x + 2 * kChoicePadX);
        // The selection is read from app.theme, so a click shows as selected once
        // choose_theme_mode has changed it.
        if (mode_button(choice.label, app.theme == choice.mode, p)) pages::choose_theme_mode(app, choice.mode, nullptr);
    }
    ImGui::PopStyleVar();
}

void theme_card(AppState& app) {
    const theme::Palette p = theme::palette();
    card_title("Theme", p);
    vertical_space(8.0f);
    theme_mode_choice(app, p);
    // The desktop scheme is described only in System mode.
    if (app.theme == theme::ThemeMode::System) {
        vertical_space(6.0f);
        description(pages::system_theme_description(app.desktop_scheme).c_str(), theme::palette());
    }
}

void swatch(AppState& app, const pages::AccentPreset& preset) {
    // The preset name scopes the ID, so every swatch's "swatch" button gets its own ID.
    ImGui::PushID(preset.name);
    // The invisible button reserves the area and takes the clicks; everything visible is painted
    // by hand afterwards.
    const bool clicked = ImGui::InvisibleButton("swatch", kSwatch);
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(min, max, theme::to_imgui(preset.colour), kSwatchRadius);
    const theme::Palette p = theme::palette();
    // Both marks lie outside the edge: the ring's 2 points and the hover line's 1 point.
    if (pages::preset_is_accent(preset, app.accent)) {
        draw->AddRect(ImVec2(min.x - 1, min.y - 1), ImVec2(max.x + 1, max.y + 1), theme::to_imgui(p.text),
                      kSwatchRadius + 1, 0, 2.0f);
    } else if (hovered) {
        draw->AddRect(ImVec2(min.x - 0.5f, min.y - 0.5f), ImVec2(max.x + 0.5f, max.y + 0.5f), theme::to_imgui(p.line),
                      kSwatchRadius + 0.5f, 0, 1.0f);
    }
    // The name is centred as (min + max - size) / 2. For example, min.x 100, max.x 174 and a name
    // 30 wide give x = 122.
    const ImVec2 name = theme::text_size(preset.name, 11.5f);
    theme::paint_text(draw, ImVec2((min.x + max.x - name.x) * 0.5f, (min.y + max.y - name.y) * 0.5f), preset.name, 11.5f,
                      kSwatchName);
    // The click is handled after painting, so this frame's swatch still reflects the accent as it
    // was.
    if (clicked) pages::choose_accent(app, preset.colour, nullptr);
}

void accent_presets(AppState& app) {
    WrapRow row = wrap_row(card_right());
    for (const pages::AccentPreset& preset : pages::ACCENT_PRESETS) {
        // Each swatch takes exactly its own width in the row.
        wrap_next(row, kSwatch.x);
        swatch(app, preset);
    }
}

// Puts the next item of a row of height kButtonHeight at its vertical middle.
void centre_in_row(float row_top, float height) {
    // The item is placed half the spare height below the row top. For example, an item 20 points
    // tall in a row of height H is offset by (H - 20) / 2.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, row_top + (kButtonHeight - height) * 0.5f));
}

// A colour button for an opaque colour and the colour's text after it; a pick goes into field.
void colour_button(AppState& app, const char* id, theme::Rgba& field, float row_top, const theme::Palette& p) {
    // The field is turned into three floats for the editor; a change is written back only through
    // choose_picked.
    std::array<float, 3> channels = pages::picker_channels(field);
    centre_in_row(row_top, ImGui::GetFrameHeight());
    // With NoInputs and NoLabel only the colour square is shown; the "##" id keeps each button
    // unlabeled but unique.
    if (ImGui::ColorEdit3(id, channels.data(), ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel))
        pages::choose_picked(app, field, channels.data(), nullptr);
    hover_outline();
    ImGui::SameLine();
    const std::string text = theme::hex_colour_text(field);
    // The cursor goes back to the row top so the hex text is aligned over the full row height by
    // row_label.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, row_top));
    row_label(text, 12.0f, p.text_faint, kButtonHeight);
}

void control_label(const char* text, float row_top, const theme::Palette& p) {
    // The label starts at the row top and is followed on the same line by the control it names.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, row_top));
    row_label(text, 12.5f, p.text_muted, kButtonHeight);
    ImGui::SameLine();
}

void accent_picker(AppState& app) {
    const theme::Palette p = theme::palette();
    // The top is taken once so the label, the colour button and Reset all align to the same row.
    const float top = ImGui::GetCursorScreenPos().y;
    control_label("Or pick any colour", top, p);
    colour_button(app, "##accent", app.accent, top, p);
    ImGui::SameLine();
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, top));
    // Reset chooses the first preset's colour.
    if (app_button("Reset").clicked) pages::choose_accent(app, pages::ACCENT_PRESETS[0].colour, nullptr);
}

void accent_card(AppState& app) {
    const theme::Palette p = theme::palette();
    card_title("Your colour", p);
    vertical_space(2.0f);
    description("Used for anything Quillmere highlights: what is selected, what is filed, what is recording.", p);
    vertical_space(10.0f);
    accent_presets(app);
    vertical_space(10.0f);
    accent_picker(app);
}

void own_colour_pickers(AppState& app) {
    const theme::Palette p = theme::palette();
    const float top = ImGui::GetCursorScreenPos().y;
    control_label("Background", top, p);
    colour_button(app, "##own-bg", app.custom_bg, top, p);
    // 16 points on top of the usual spacing separate the Background pair from the Text pair.
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemSpacing.x + 16.0f);
    control_label("Text", top, theme::palette());
    colour_button(app, "##own-text", app.custom_text, top, theme::palette());
}

void start_from_presets(AppState& app) {
    const theme::Palette p = theme::palette();
    WrapRow row = wrap_row(card_right());
    // The caption takes its own place in the wrap row so the preset buttons flow after it.
    wrap_next(row, theme::text_width("Start from", 12.5f));
    row_label("Start from", 12.5f, p.text_muted, kButtonHeight);
    for (const pages::StartFromPair& pair : pages::kStartFromPairs) {
        // Each button reserves its label's width at 13.5 points plus 30 points.
        wrap_next(row, theme::text_width(pair.label, 13.5f) + 30.0f);
        // The ID scope keeps these buttons apart from any other button in the window with the same
        // label.
        ImGui::PushID("start-from");
        if (app_button(pair.label).clicked) pages::start_from(app, pair, nullptr);
        ImGui::PopID();
    }
}

void own_colours_card(AppState& app) {
    const theme::Palette p = theme::palette();
    card_title("Your own colours", p);
    vertical_space(2.0f);
    description(
        "Pick the background and the text. Every panel, border and label is worked out from those two, so the app "
        "stays readable whatever you choose.",
        p);
    vertical_space(10.0f);
    own_colour_pickers(app);
    vertical_space(10.0f);
    start_from_presets(app);
}

void theme_preview_row(ImDrawList* draw, ImVec2 origin, int index, const char* name, float height,
                       const theme::Palette& p) {
    // The tile's colour comes from the project name.
    const theme::Rgba c = theme::project_colour(name);
    // Tiles sit 150 points apart and are 136 wide, starting 16 points in, so index 2 starts at
    // origin.x + 316.
    const ImVec2 min(origin.x + 16.0f + 150.0f * static_cast<float>(index), origin.y + 16.0f);
    const ImVec2 max(min.x + 136.0f, min.y + height);
    draw->AddRectFilled(min, max, theme::to_imgui(theme::tint_fill(c)), 7.0f);
    // The half-point inset keeps the 1-point border inside the fill's bounds.
    draw->AddRect(ImVec2(min.x + 0.5f, min.y + 0.5f), ImVec2(max.x - 0.5f, max.y - 0.5f),
                  theme::to_imgui(theme::with_alpha(c, 90)), 7.0f, 0, 1.0f);
    // A 3-point stripe in the full project colour runs down the tile's left edge.
    draw->AddRectFilled(min, ImVec2(min.x + 3.0f, max.y), theme::to_imgui(c), 2.0f);
    theme::paint_text(draw, ImVec2(min.x + 12.0f, min.y + 7.0f), name, 12.5f, p.text);
    theme::paint_text(draw, ImVec2(min.x + 12.0f, min.y + 25.0f), "1h 20m", 11.0f, p.text_muted);
}

void preview_card() {
    const theme::Palette p = theme::palette();
    card_title("Preview", p);
    vertical_space(10.0f);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // The preview reaches to the card's inner right edge.
    const float width = card_right() - origin.x;
    // The Dummy reserves the 104-point height so the layout continues below the painting that
    // follows.
    ImGui::Dummy(ImVec2(width, 104.0f));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 end(origin.x + width, origin.y + 104.0f);
    draw->AddRectFilled(origin, end, theme::to_imgui(p.bg), 9.0f);
    draw->AddRect(ImVec2(origin.x + 0.5f, origin.y + 0.5f), ImVec2(end.x - 0.5f, end.y - 0.5f), theme::to_imgui(p.line),
                  9.0f, 0, 1.0f);
    theme_preview_row(draw, origin, 0, "Figma", 72.0f, p);
    theme_preview_row(draw, origin, 1, "Slack", 52.0f, p);
    theme_preview_row(draw, origin, 2, "Xcode", 72.0f, p);
    // This tile takes the grid's fourth place (16 + 3 × 150 = 466) and shows how a selected item
    // looks in the accent colour.
    const ImVec2 min(origin.x + 16.0f + 450.0f, origin.y + 16.0f);
    const ImVec2 max(min.x + 136.0f, min.y + 72.0f);
    draw->AddRectFilled(min, max, theme::to_imgui(theme::with_alpha(p.accent, 40)), 7.0f);
    draw->AddRect(ImVec2(min.x + 0.8f, min.y + 0.8f), ImVec2(max.x - 0.8f, max.y - 0.8f), theme::to_imgui(p.accent),
                  7.0f, 0, 1.6f);
    theme::paint_text(draw, ImVec2(min.x + 12.0f, min.y + 7.0f), "Selected", 12.5f, p.text);
    theme::paint_text(draw, ImVec2(min.x + 12.0f, min.y + 25.0f), "Pellmaw Rebrand", 11.0f, p.accent);
}

}  // namespace

void appearance_page(AppState& app) {
    card_begin("theme-card");
    theme_card(app);
    card_end();
    vertical_space(kCardGap);
    card_begin("accent-card");
    accent_card(app);
    card_end();
    vertical_space(kCardGap);
    // The own-colours card exists only while the theme is Custom.
    if (app.theme == theme::ThemeMode::Custom) {
        card_begin("own-colours-card");
        own_colours_card(app);
        card_end();
        vertical_space(kCardGap);
    }
    card_begin("preview-card");
    preview_card();
    card_end();
}

}  // namespace qm
