/*
 * Paints the day chart into the current window's draw list and turns clicks on its bars into
 * selection changes. day_chart measures the on-screen stretch from the draw list's clip rect and
 * clips to the chart. It then paints ticks, the meeting lane (only when the lane has width) and
 * the block bars in that order, so blocks lie over tick lines. Each bar is placed by the geometry
 * helpers and cut to the visible stretch plus margin. An invisible button over the cut rect senses
 * clicks. Last, a dummy of the whole chart size is laid out from the origin.
 */
#include "pages/timeline/day_chart_draw.h"

#include <algorithm>
#include <string>

#include <imgui.h>

#include "clock/local_time.h"
#include "db/totals.h"
#include "main/shell/app_state.h"
#include "main/shell/layout.h"
#include "pages/timeline/day_chart_clicks.h"
#include "pages/timeline/entry_text.h"
#include "text/text.h"
#include "theme/fonts.h"
#include "theme/palette.h"

namespace qm::timeline {
namespace {

// Bars are cut this far outside the visible rect, beyond their corner radius, so the cut never shows
// and no coordinate grows past what a float holds well.
constexpr double kCutMargin = 24.0;

// Screen x and y of the chart's edges, and the on-screen stretch as offsets from its top, held
// within [0, total height].
struct View {
    float left = 0;   // L
    float top = 0;    // T
    float right = 0;  // R
    double visible_top = 0;     // offsets from T
    double visible_bottom = 0;
};

float screen_y(const View& v, double offset) {
    return v.top + static_cast<float>(offset);
}

void paint_ticks(const View& v, const ChartWindow& w, const theme::Palette& p, ImDrawList* draw) {
    // Widened by 10 points on each side, so a tick just outside still draws the part of its
    // centred label that reaches inside.
    const auto ticks = visible_ticks(w, v.visible_top - 10.0, v.visible_bottom + 10.0);
    if (!ticks) return;
    const ImU32 line = theme::to_imgui(p.tone_mid);
    // Unsigned, as for a corrupt window the difference can pass the signed range. With ticks at
    // 9:00 and 11:00 and an 1800-second tick, count is 4 and five lines are drawn.
    const uint64_t count = (static_cast<uint64_t>(ticks->second) - static_cast<uint64_t>(ticks->first)) /
                           static_cast<uint64_t>(w.tick);
    for (uint64_t i = 0; i <= count; ++i) {
        const auto t = static_cast<int64_t>(static_cast<uint64_t>(ticks->first) + i * static_cast<uint64_t>(w.tick));
        const float y = screen_y(v, chart_offset(w, t));
        draw->AddLine(ImVec2(v.left + kChartGutter, y), ImVec2(v.right, y), line, 1.0f);
        const std::string label = clock::format_local(t, "%H:%M");
        const ImVec2 size = theme::text_size(label, 11.5f);
        // The label is right-aligned to the gutter less the gap and centred on its line.
        theme::paint_text(draw, ImVec2(v.left + kChartGutter - kChartLabelGap - size.x, y - size.y * 0.5f), label,
                          11.5f, p.text_faint);
    }
}

// The part of a bar that is drawn and senses clicks; absent when none of it is on screen.
struct Bar {
    float y0 = 0;  // cut to the visible rect (plus margin)
    float y1 = 0;
    float top = 0;     // real top and bottom, for the texts
    float bottom = 0;
    double height = 0;
};

// min_height keeps very short stretches visible and clickable.
std::optional<Bar> bar_on_screen(const View& v, const ChartWindow& w, int64_t start, int64_t end, float min_height) {
    const double top = chart_offset(w, start);
    const double h = bar_height(db::length_of(start, end), w.zoom, min_height);
    const double bottom = top + h;
    // Decided on the bar's real offsets; a bar wholly outside the stretch is neither drawn nor
    // sensed.
    if (!overlaps(top, bottom, v.visible_top, v.visible_bottom)) return std::nullopt;
    Bar b;
    b.y0 = screen_y(v, std::max(top, v.visible_top - kCutMargin));
    b.y1 = screen_y(v, std::min(bottom, v.visible_bottom + kCutMargin));
    b.top = screen_y(v, top);
    b.bottom = screen_y(v, bottom);
    b.height = h;
    return b;
}

bool sense(const std::string& id, ImVec2 min, ImVec2 max) {
    ImGui::SetCursorScreenPos(min);
    // Each side is at least 1 point, so the button always has a nonzero size even for a bar cut
    // very thin.
    return ImGui::InvisibleButton(id.c_str(), ImVec2(std::max(max.x - min.x, 1.0f), std::max(max.y - min.y, 1.0f)));
}

void paint_meetings(AppState& app, const View& v, const ChartWindow& w, const std::vector<db::Meeting>& meetings,
                    const theme::Palette& p, ImDrawList* draw) {
    // The meeting lane runs from 62 points past the left edge to 12 short of the lane width. That
    // ends it 8 points left of where blocks begin, at gutter plus lane.
    const float x0 = v.left + 62.0f;
    const float x1 = x0 + w.lane - 12.0f;
    const ImU32 fill = theme::to_imgui(theme::with_alpha(p.accent, p.dark ? 26 : 34));
    const ImU32 outline = theme::to_imgui(theme::with_alpha(p.accent, 110));
    const auto width_12 = [](std::string_view s) { return theme::text_width(s, 12.0f); };
    for (const db::Meeting& m : meetings) {
        const std::optional<Bar> b = bar_on_screen(v, w, m.start_ts, m.end_ts, 3.0f);
        if (!b) continue;
        draw->AddRectFilled(ImVec2(x0, b->y0), ImVec2(x1, b->y1), fill, 7.0f);
        draw->AddRect(ImVec2(x0, b->y0), ImVec2(x1, b->y1), outline, 7.0f, 0, 1.0f);
        // Text only where there is room: the summary from 26 points of bar height, the duration as
        // a second line from 42.
        if (b->height >= 26.0) {
            theme::paint_text(draw, ImVec2(x0 + 10.0f, b->top + 6.0f), fit_with_ellipsis(m.summary, x1 - x0 - 20.0f, width_12),
                              12.0f, p.text);
        }
        if (b->height >= 42.0) {
            theme::paint_text(draw, ImVec2(x0 + 10.0f, b->top + 24.0f),
                              db::format_duration(db::length_of(m.start_ts, m.end_ts)), 11.0f, p.text_muted);
        }
        // The "cal" prefix keeps a meeting's button id apart from a block with the same numeric
        // id.
        if (sense("cal" + std::to_string(m.id), ImVec2(x0, b->y0), ImVec2(x1, b->y1))) click_meeting(app, m);
        // Refers to the button just sensed for this meeting.
        if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
}

struct BlockColours {
    theme::Rgba fill;
    theme::Rgba base;
};

// Manual entries take the accent, idle and untracked stretches take neutral tones, and anything
// else takes a colour from its app name with a tinted fill.
BlockColours block_colours(const db::Chunk& c, const theme::Palette& p) {
    if (c.kind == "manual") return {theme::with_alpha(p.accent, p.dark ? 40 : 52), p.accent};
    if (c.kind == "idle" || c.kind == "untracked") return {p.tone_soft, p.tone_strong};
    const theme::Rgba base = theme::project_colour(c.app);
    return {theme::tint_fill(base), base};
}

void paint_blocks(AppState& app, const View& v, const ChartWindow& w, const std::vector<db::Chunk>& blocks,
                  const std::vector<db::Project>& projects, bool multi, const theme::Palette& p, ImDrawList* draw) {
    // Blocks span from the end of the meeting lane to the right margin; with no meetings the lane
    // is 0 and they start at the gutter.
    const float x0 = v.left + kChartGutter + w.lane;
    const float x1 = v.right - kChartRightMargin;
    for (const db::Chunk& c : blocks) {
        const std::optional<Bar> b = bar_on_screen(v, w, c.start_ts, c.end_ts, 4.0f);
        if (!b) continue;
        const BlockColours colours = block_colours(c, p);
        draw->AddRectFilled(ImVec2(x0, b->y0), ImVec2(x1, b->y1), theme::to_imgui(colours.fill), 7.0f);
        draw->AddRect(ImVec2(x0, b->y0), ImVec2(x1, b->y1), theme::to_imgui(theme::with_alpha(colours.base, 90)), 7.0f,
                      0, 1.0f);
        draw->AddRectFilled(ImVec2(x0, b->y0), ImVec2(x0 + 3.0f, b->y1), theme::to_imgui(colours.base), 2.0f);

        // Sensed before the selection outline, so a click shows as selected in the same frame.
        if (sense(std::to_string(c.id), ImVec2(x0, b->y0), ImVec2(x1, b->y1))) {
            click_block(app.timeline.selected_blocks, app.timeline.picked_project, app.timeline.picked_task, c, multi);
        }
        if (std::find(app.timeline.selected_blocks.begin(), app.timeline.selected_blocks.end(), c.id) != app.timeline.selected_blocks.end()) {
            draw->AddRect(ImVec2(x0, b->y0), ImVec2(x1, b->y1), theme::to_imgui(p.accent), 7.0f, 0, 1.6f);
        }
        // Label and duration need 30 points; the title line needs 46 and a non-empty title, cut to
        // 80 characters.
        if (b->height >= 30.0) {
            const bool entry = db::is_entry_kind(c.kind);
            theme::paint_text(draw, ImVec2(x0 + 14.0f, b->top + 7.0f), block_label(c), 13.5f,
                              entry ? p.text : p.text_muted);
            const std::string duration = db::format_duration(db::length_of(c.start_ts, c.end_ts));
            const float dw = theme::text_width(duration, 12.0f);
            theme::paint_text(draw, ImVec2(x1 - 12.0f - dw, b->top + 7.0f), duration, 12.0f, p.text_muted);
        }
        if (b->height >= 46.0 && !c.title.empty()) {
            theme::paint_text(draw, ImVec2(x0 + 14.0f, b->top + 26.0f), text::first_chars(c.title, 80), 12.0f, p.text_muted);
        }
        // The filed project sits at the bar's bottom right, under the duration.
        if (b->height >= 30.0) {
            if (const std::optional<std::string> filed = block_project_text(c, projects)) {
                const ImVec2 size = theme::text_size(*filed, 11.5f);
                theme::paint_text(draw, ImVec2(x1 - 12.0f - size.x, b->bottom - 7.0f - size.y), *filed, 11.5f,
                                  p.accent);
            }
        }
    }
}

}  // namespace

void day_chart(AppState& app, const ChartWindow& w, const std::vector<db::Meeting>& meetings,
               const std::vector<db::Chunk>& blocks, const std::vector<db::Project>& projects, bool multi) {
    const theme::Palette p = theme::palette();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const float total = w.height + kChartBottomExtra;
    ImDrawList* draw = ImGui::GetWindowDrawList();

    View v;
    v.left = origin.x;
    v.top = origin.y;
    v.right = origin.x + width;
    const ImVec2 clip_min = draw->GetClipRectMin();
    const ImVec2 clip_max = draw->GetClipRectMax();
    // Clip edges less the origin, held within the chart. When the chart is scrolled fully out of
    // view the bounds cross, and no tick or bar passes the tests.
    v.visible_top = std::max(static_cast<double>(clip_min.y) - origin.y, 0.0);
    v.visible_bottom = std::min(static_cast<double>(clip_max.y) - origin.y, static_cast<double>(total));

    // Clipped to the chart's own extent inside the window's clip rect, so bars cut with their
    // margin never paint beyond it.
    draw->PushClipRect(ImVec2(v.left, std::max(clip_min.y, origin.y)),
                       ImVec2(v.right, std::min(clip_max.y, origin.y + total)), true);
    paint_ticks(v, w, p, draw);
    // A lane of 0 means the window was built with no meetings.
    if (w.lane > 0.0f) paint_meetings(app, v, w, meetings, p, draw);
    paint_blocks(app, v, w, blocks, projects, multi, p, draw);
    draw->PopClipRect();

    // The chart's whole size, so the scroll area knows how far it scrolls.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(width, total));
}

bool multi_select_held() {
    const ImGuiIO& io = ImGui::GetIO();
    return io.KeyCtrl || io.KeyShift || io.KeySuper;
}

}  // namespace qm::timeline
