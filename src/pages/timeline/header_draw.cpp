/*
 * Draws the Timeline's header row and its summary line with ImGui, placing items through the Row
 * helpers so that items of different heights share one centre line. day_header lays out from left
 * to right: the previous arrow, the date, the next arrow, "Today" only when away from today, and
 * the add-by-hand toggle. It then calls zoom_controls, which jumps to the row's right end. Clicks
 * go straight to the header.cpp and manual_entry functions that change AppState, so state changes
 * happen in the same immediate-mode pass as the drawing. day_summary_bar adds the unfiled and
 * picked-up parts only when they are above zero.
 */
#include "pages/timeline/header_draw.h"

#include <algorithm>

#include <imgui.h>

#include "clock/local_time.h"
#include "db/totals.h"
#include "main/shell/app_state.h"
#include "main/shell/widgets.h"
#include "pages/timeline/day_chart_geometry.h"
#include "pages/timeline/header.h"
#include "pages/timeline/manual_entry.h"
#include "pages/timeline/row_draw.h"
#include "platform/platform.h"
#include "theme/fonts.h"
#include "theme/palette.h"

namespace qm::timeline {
namespace {

constexpr float kArrowSize = 31.0f;
constexpr float kHeaderHeight = 34.0f;
constexpr float kSliderWidth = 130.0f;

// Packs the last ImGui item's click, hover, press (active with the left button down) and screen
// rectangle into a ButtonResponse for button_face to choose the colours from.
ButtonResponse response_of_last_item(bool clicked) {
    ButtonResponse r;
    r.clicked = clicked;
    r.hovered = ImGui::IsItemHovered();
    r.held = ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left);
    r.min = ImGui::GetItemRectMin();
    r.max = ImGui::GetItemRectMax();
    return r;
}

// direction 0 points left (previous day), 1 right (next day).
bool day_arrow_button(int direction) {
    // PushID gives the two arrows, which share the "day-arrow" label, separate ImGui ids.
    ImGui::PushID(direction);
    const bool clicked = ImGui::InvisibleButton("day-arrow", ImVec2(kArrowSize, kArrowSize));
    ImGui::PopID();
    // When clipped out of view the click is still reported, but nothing is painted.
    if (!ImGui::IsItemVisible()) return clicked;
    const ButtonResponse r = response_of_last_item(clicked);
    const ButtonFace face = button_face(r);
    const bool dark = theme::palette().dark;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 c((r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f);
    // Three offset, fading dark discs under the button form its shadow; a pressed button gets
    // none, and its chevron drops one pixel below.
    if (!face.pressed) {
        struct Disc { float dy; uint8_t alpha; };
        const Disc dark_discs[] = {{1.5f, 60}, {3.0f, 34}, {5.0f, 18}};
        const Disc light_discs[] = {{1.5f, 26}, {3.0f, 16}, {5.5f, 9}};
        for (const Disc& d : dark ? dark_discs : light_discs) {
            // Each disc sits d.dy below the centre and grows with it; for example dy 5.0 gives a
            // radius of 5.0 * 0.3 + 15.5 = 17.0.
            draw->AddCircleFilled(ImVec2(c.x, c.y + d.dy), d.dy * 0.3f + 15.5f,
                                  theme::to_imgui(theme::Rgba{0, 0, 0, d.alpha}), 32);
        }
    }
    draw->AddCircleFilled(c, 15.5f, theme::to_imgui(face.fill), 32);
    draw->AddCircle(c, 15.0f, theme::to_imgui(face.outline), 32, face.hovered && !face.pressed ? 1.5f : 1.0f);
    // h is the chevron's horizontal reach, positive pointing right. The tip sits 0.55 h from the
    // centre and the arms end 0.45 h on the other side, so the shape straddles the centre.
    const float h = direction == 1 ? 4.4f : -4.4f;
    const ImVec2 tip(c.x + 0.55f * h, c.y + (face.pressed ? 1.0f : 0.0f));
    const ImU32 ink = theme::to_imgui(face.label);
    // Two strokes, from above and from below, meet at the tip to form the chevron.
    draw->AddLine(ImVec2(tip.x - h, tip.y - 4.4f), tip, ink, 2.1f);
    draw->AddLine(tip, ImVec2(tip.x - h, tip.y + 4.4f), ink, 2.1f);
    return clicked;
}

// Laid out right to left from the row's right end: the slider with its caption, then "fit" to its
// left, drawn after the slider so that moving it shows "fit" in the same frame.
void zoom_controls(AppState& app, Row& row) {
    const theme::Palette p = theme::palette();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 caption = theme::text_size("zoom", 11.0f);
    const float right = ImGui::GetWindowContentRegionMax().x;

    row_next(row, ImGui::GetFrameHeight());
    // Places the slider so that slider, inner spacing and caption end at the content's right edge:
    // with right 800 and a caption 30 wide with 4 spacing, x = 800 - 30 - 4 - 130 = 636. In a
    // narrow row it stays at the cursor instead of covering earlier items.
    const float slider_x = std::max(ImGui::GetCursorPosX(), right - caption.x - style.ItemInnerSpacing.x - kSliderWidth);
    // Where the row's previous item ended; "fit" is never placed left of it.
    const float left_limit = ImGui::GetCursorPosX();
    ImGui::SetCursorPosX(slider_x);
    // The slider edits a copy, so only set_zoom_by_hand writes zoom, and it switches fit off as it
    // does so.
    float value = app.timeline.zoom;
    ImGui::SetNextItemWidth(kSliderWidth);
    // A control at rest, not a sunken field.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, theme::to_imgui(p.control));
    const bool moved = ImGui::SliderFloat("##zoom", &value, kZoomMin, kZoomMax, "", ImGuiSliderFlags_AlwaysClamp);
    ImGui::PopStyleColor();
    hover_outline();
    // A slider that reports a move but lands on the same value leaves fit unchanged.
    if (moved && value != app.timeline.zoom) set_zoom_by_hand(app, value);
    ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
    // Centres the caption's text height on the row's middle, as row_next does for other items.
    ImGui::SetCursorPosY(row.top + (row.height - caption.y) * 0.5f);
    theme::label("zoom", 11.0f, p.text_faint);
    // "fit" exists only while zoom is set by hand; clicking it sets fit_day, and the button
    // disappears from the next frame on.
    if (!app.timeline.fit_day) {
        // The button's right edge sits one ItemSpacing left of the slider.
        const float fit_x = slider_x - style.ItemSpacing.x - app_button_size("fit").x;
        ImGui::SetCursorPos(ImVec2(std::max(fit_x, left_limit), row.top + (row.height - kButtonHeight) * 0.5f));
        if (app_button("fit").clicked) app.timeline.fit_day = true;
    }
}

}  // namespace

void day_header(AppState& app, const DayRange& day) {
    const theme::Palette p = theme::palette();
    Row row = row_begin(kHeaderHeight);
    row_next(row, kArrowSize);
    if (day_arrow_button(0)) go_previous_day(app);
    // The weekday, month name and day of the month without a leading zero, in strong text.
    row_label(row, clock::format_time(day.local, "%A, %B %-d"), 20.0f, p.text, true);
    row_next(row, kArrowSize);
    if (day_arrow_button(1)) go_next_day(app);
    // "Today" appears only on a day other than today, where go_today has something to do.
    if (app.day_offset != 0) {
        row_next(row, kButtonHeight);
        if (app_button("Today").clicked) go_today(app);
    }
    row_space(row, 8.0f);
    row_next(row, kButtonHeight);
    if (app_button("Add time by hand").clicked) {
        // The current local time as HH:MM, which toggle_adding_by_hand puts into a blank start
        // field when the form opens.
        toggle_adding_by_hand(app, clock::format_local(platform::unix_now(), "%H:%M"));
    }
    // Continues the same Row, so the zoom controls keep the row's top and height for vertical
    // centring.
    zoom_controls(app, row);
    // Moves the cursor below the full row height, wherever the last item left it.
    row_end(row);
}

void day_summary_bar(int64_t tracked, int64_t unfiled, std::size_t selected) {
    const theme::Palette p = theme::palette();
    Row row = row_begin(22.0f);
    row_label(row, db::format_duration(tracked), 15.0f, p.text, true);
    row_label(row, "tracked", 13.0f, p.text_muted);
    // The unfiled part is shown only when some time is unfiled.
    if (unfiled > 0) {
        row_space(row, 10.0f);
        row_label(row, db::format_duration(unfiled), 15.0f, p.warning, true);
        row_label(row, "not filed to a project", 13.0f, p.text_muted);
    }
    if (selected > 0) {
        row_space(row, 10.0f);
        row_label(row, picked_up_text(selected), 13.0f, p.accent);
    }
    row_end(row);
}

}  // namespace qm::timeline
