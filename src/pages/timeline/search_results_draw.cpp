/*
 * Draws the Timeline's search mode: a heading with the hit count and the trimmed query, a short
 * note, and a scrolling child region listing the hits. Each hit is one Row with a dot coloured
 * from its app, its local start, the app name, up to 70 characters of title, and its duration
 * pushed to the right edge. A separator follows each row. An empty list shows a centred "No
 * match." instead.
 */
#include "pages/timeline/search_results_draw.h"

#include <algorithm>

#include <imgui.h>

#include "clock/local_time.h"
#include "db/totals.h"
#include "pages/timeline/day_chart_geometry.h"
#include "pages/timeline/row_draw.h"
#include "pages/timeline/entry_text.h"
#include "text/text.h"
#include "theme/fonts.h"
#include "theme/palette.h"

namespace qm::timeline {
namespace {

constexpr float kRowHeight = 22.0f;

void search_no_match(const theme::Palette& p) {
    const std::string_view text = "No match.";
    const float size = ImGui::GetFontSize();
    const float width = theme::text_width(text, size);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - width) * 0.5f);
    theme::label(text, size, p.text_muted);
}

void search_result_row(const db::Chunk& hit, const theme::Palette& p, Row& row) {
    // The duration is measured before row_next so that its height centres it and its width
    // right-aligns it.
    const std::string duration = db::format_duration(seconds_between(hit.start_ts, hit.end_ts));
    const float width = theme::text_width(duration, 12.0f);
    row_next(row, theme::text_size(duration, 12.0f).y);
    const float right = ImGui::GetWindowContentRegionMax().x;
    // Right-aligned to the content edge, but never drawn over the title when the window is narrow.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - width));
    theme::label(duration, 12.0f, p.text_muted);
}

void search_result_rows(const db::Chunk& hit, const std::string& when, const theme::Palette& p) {
    Row row = row_begin(kRowHeight);
    row_next(row, 6.0f);
    const ImVec2 dot = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(6.0f, 6.0f));
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(dot.x + 3.0f, dot.y + 3.0f), 3.0f,
                                                theme::to_imgui(theme::project_colour(hit.app)));
    row_label(row, when, 12.0f, p.text_faint);
    row_label(row, hit.app, 13.5f, p.text);
    const std::string title = first_chars(hit.title, 70);
    // A hit with no title adds no label and no gap.
    if (!title.empty()) row_label(row, title, 12.5f, p.text_muted);
    search_result_row(hit, p, row);
    row_end(row);
}

}  // namespace

std::string search_heading(std::size_t count, std::string_view typed) {
    return std::to_string(count) + " results for \"" + text::trim(typed) + "\"";
}

std::string search_row_when(int64_t start_ts) {
    // Abbreviated month, day without a leading zero, two spaces, then 24-hour local time.
    return clock::format_local(start_ts, "%b %-d  %H:%M");
}

void search_results(const std::vector<db::Chunk>& hits) {
    const theme::Palette p = theme::palette();
    if (hits.empty()) {
        ImGui::Dummy(ImVec2(0.0f, 30.0f));
        search_no_match(p);
        return;
    }
    for (const db::Chunk& hit : hits) {
        search_result_rows(hit, search_row_when(hit.start_ts), p);
        ImGui::Separator();
    }
}

void search_view(const std::vector<db::Chunk>& hits, std::string_view typed) {
    const theme::Palette p = theme::palette();
    theme::label(search_heading(hits.size(), typed), 18.0f, p.text, true);
    ImGui::Dummy(ImVec2(0.0f, 2.0f));
    theme::label("Searching every day you have ever recorded.", 12.0f, p.text_faint);
    ImGui::Dummy(ImVec2(0.0f, 12.0f));
    // EndChild is called whatever BeginChild returns, as ImGui requires.
    if (ImGui::BeginChild("search-results", ImVec2(0.0f, 0.0f), false)) search_results(hits);
    ImGui::EndChild();
}

}  // namespace qm::timeline
