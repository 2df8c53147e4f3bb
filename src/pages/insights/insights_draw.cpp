/*
 * Draws the Insights page for the day chosen by app.day_offset. Each frame it fetches the figures
 * through pages::insights_data, so the store is read again only when that cache is stale. The page
 * shows four stat tiles on one row, then the deepest-stretch line when there is a longest entry.
 * Below come one bar strip per app, scaled against the first app, and a name-and-duration row per
 * project for the last seven days.
 */
#include <imgui.h>

#include "main/shell/app_state.h"
#include "main/shell/days.h"
#include "main/shell/card.h"
#include "main/shell/layout.h"
#include "main/shell/widgets.h"
#include "pages/insights/insights.h"
#include "pages/pages.h"
#include "main/shell/layout.h"
#include "theme/fonts.h"
#include "theme/palette.h"

namespace qm {
namespace {

// Text, and any value outside the listed cases, falls through to the plain text colour.
theme::Rgba tone_colour(pages::TileTone tone, const theme::Palette& p) {
    switch (tone) {
        case pages::TileTone::Warning: return p.warning;
        case pages::TileTone::Accent: return p.accent;
        case pages::TileTone::Text: break;
    }
    return p.text;
}

void insights_tiles(const pages::InsightsData& data, const theme::Palette& p) {
    bool first = true;
    for (const pages::TileSpec& tile : pages::insights_tiles_of(data.tracked, data.unfiled, data.switches, data.longest)) {
        // Every tile but the first is placed on the same line, so all four sit in one row.
        if (!first) ImGui::SameLine();
        first = false;
        stat_tile(tile.caption, tile.value, tone_colour(tile.tone, p));
    }
}

// A strip with the app's name, its bar and its duration at the right edge.
void app_bar(const db::NamedTotal& row, int64_t top, const theme::Palette& p) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The dummy reserves a full-width, 30-point row. Its rectangle gives the coordinates for
    // painting, because the draw list calls below do not move the cursor.
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 30.0f));
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const float mid = (min.y + max.y) * 0.5f;

    const float name_h = theme::text_size(row.name, 13.0f).y;
    theme::paint_text(draw, ImVec2(min.x, mid - name_h * 0.5f), row.name, 13.0f, p.text);

    const float length = pages::app_bar_length(row.seconds, top, max.x - min.x);
    // The bar starts 150 points in, past the name column, and takes its colour from the app name.
    // A bar at the top value ends 60 points short of the right edge (210 - 150), which leaves that
    // space for the duration.
    draw->AddRectFilled(ImVec2(min.x + 150.0f, mid - 7.0f), ImVec2(min.x + 150.0f + length, mid + 7.0f),
                        theme::to_imgui(theme::project_colour(row.name)), 4.0f);

    const std::string duration = db::format_duration(row.seconds);
    const ImVec2 size = theme::text_size(duration, 12.5f);
    // The duration is right-aligned to the strip's edge and centred vertically like the name.
    theme::paint_text(draw, ImVec2(max.x - size.x, mid - size.y * 0.5f), duration, 12.5f, p.text_muted);
}

// The project's name at the left and its duration at the right edge, both centred in the row.
void project_week_row(const db::NamedTotal& row, const theme::Palette& p) {
    const std::string duration = db::format_duration(row.seconds);
    const ImVec2 name_size = theme::text_size(row.name, 13.5f);
    const ImVec2 duration_size = theme::text_size(duration, 13.0f);
    // The row is as tall as the taller of the two texts, and each text is centred inside that
    // height.
    const float height = std::max(name_size.y, duration_size.y);
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, height));
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    theme::paint_text(draw, ImVec2(min.x, min.y + (height - name_size.y) * 0.5f), row.name, 13.5f, p.text);
    theme::paint_text(draw, ImVec2(max.x - duration_size.x, min.y + (height - duration_size.y) * 0.5f), duration,
                      13.0f, p.text_muted);
}

}  // namespace

void insights_page(AppState& app) {
    const DayRange r = day_bounds(app.day_offset);
    // The reference points into app.insights.cache and is used only within this frame's drawing.
    const pages::InsightsData& data = pages::insights_data(app.insights.cache, app.db, r.start, r.end);
    const theme::Palette p = theme::palette();

    insights_tiles(data, p);
    if (data.longest) {
        vertical_space(6.0f);
        theme::label(pages::deepest_stretch_text(data.longest->second), 12.5f, p.text_muted);
    }

    vertical_space(22.0f);
    theme::label("Where the time went today", 15.0f, p.text, true);
    vertical_space(8.0f);
    if (data.apps.empty()) {
        theme::label("Nothing recorded today yet.", 13.0f, p.text_muted);
    } else {
        // Each app is scaled against the first row's seconds.
        const int64_t top = pages::app_bar_top(data.apps);
        for (const db::NamedTotal& row : data.apps) app_bar(row, top, p);
    }

    vertical_space(24.0f);
    theme::label("Projects, last 7 days", 15.0f, p.text, true);
    vertical_space(8.0f);
    if (data.week.empty()) {
        theme::label("Nothing filed to a project yet.", 13.0f, p.text_muted);
    } else {
        for (const db::NamedTotal& row : data.week) project_week_row(row, p);
    }
}

}  // namespace qm
