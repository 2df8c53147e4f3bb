#include <algorithm>
#include <chrono>

#include <imgui.h>

#include "main/shell/app_state.h"
#include "main/shell/days.h"
#include "main/shell/card.h"
#include "main/shell/layout.h"
#include "pages/timeline/day_chart_draw.h"
#include "pages/timeline/day_chart_clicks.h"
#include "pages/timeline/day_chart_geometry.h"
#include "pages/timeline/manual_entry_draw.h"
#include "pages/pages.h"
#include "pages/timeline/search_cache.h"
#include "pages/timeline/search_results_draw.h"
#include "pages/timeline/selection_bar_draw.h"
#include "pages/timeline/day_data.h"
#include "pages/timeline/header_draw.h"
#include "text/text.h"

namespace qm {
namespace {

void day_view(AppState& app, const DayRange& day) {
    // The frame's own actions write to the store; the next frame's read sees them.
    const timeline::DayData& data = timeline::day_data(app.timeline.day, app.db, day);
    // A selection with none of its blocks on this day ends before the summary counts it, also on a
    // day with no chart.
    timeline::bar_selection(app, data.chunks);

    timeline::day_header(app, day);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    timeline::day_summary_bar(data.tracked, data.unfiled, app.timeline.selected_blocks.size());
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
    if (app.timeline.adding_by_hand) {
        card_begin("manual-entry");
        timeline::manual_entry_card(app, data.projects, day.local.date);
        card_end();
        ImGui::Dummy(ImVec2(0.0f, 10.0f));
    }
    const auto extent = timeline::chart_extent(data.chunks, data.meetings);
    if (!extent) {
        ImGui::Dummy(ImVec2(0.0f, 60.0f));
        timeline::empty_day_notice();
        return;
    }

    const float available = ImGui::GetContentRegionAvail().y;
    const timeline::ChartWindow w = timeline::chart_window(extent->first, extent->second, app.timeline.fit_day, app.timeline.zoom,
                                                           available, !data.meetings.empty());
    if (app.timeline.fit_day) app.timeline.zoom = w.zoom;
    const bool multi = timeline::multi_select_held();
    // The bar's room is kept while a selection of this day stands; a click that starts one shows the
    // bar over the chart's foot for this frame only.
    const bool bar_before = !timeline::chunks_with_ids(data.chunks, app.timeline.selected_blocks).empty();
    const ImVec2 bottom_left(ImGui::GetCursorScreenPos().x, ImGui::GetCursorScreenPos().y + available);
    const float chart_height = std::max(available - (bar_before ? timeline::kSelectionBarHeight : 0.0f), 1.0f);
    if (ImGui::BeginChild("day-chart", ImVec2(0.0f, chart_height), false)) {
        timeline::day_chart(app, w, data.meetings, data.chunks, data.projects, multi);
    }
    ImGui::EndChild();

    if (const std::optional<timeline::Selection> s = timeline::bar_selection(app, data.chunks)) {
        ImGui::SetCursorScreenPos(ImVec2(bottom_left.x, bottom_left.y - timeline::kSelectionBarHeight));
        timeline::selection_bar(app, *s, data.projects);
    }
}

}  // namespace

void timeline_page(AppState& app) {
    const DayRange day = day_bounds(app.day_offset);
    if (!text::is_blank(app.search_text)) {
        const timeline::SearchView view =
            timeline::search_step(app.timeline.search, app.db, app.search_text, std::chrono::steady_clock::now());
        timeline::search_view(view.shown ? &view.shown->hits : nullptr, view.shown ? view.shown->query : "",
                              view.searching);
        return;
    }
    // The remembered texts of the whole history are let go once the search is cleared, and a job
    // still running answers into nothing.
    if (app.timeline.search.texts || app.timeline.search.shown) app.timeline.search = {};
    day_view(app, day);
}

}  // namespace qm
