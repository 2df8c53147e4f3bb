/*
 * Changes the shared AppState for the Timeline header. Day stepping moves day_offset, where 0 is
 * today and negative values are past days, and drops the picked blocks. The zoom setter clamps the
 * value and turns fit off.
 */
#include "pages/timeline/header.h"

#include <algorithm>

#include "main/shell/app_state.h"
#include "pages/timeline/day_chart_geometry.h"

namespace qm::timeline {

void go_previous_day(AppState& app) {
    app.day_offset -= 1;
    // Selected block ids refer to the day on screen, so they are emptied whenever the arrows
    // change the day.
    app.timeline.selected_blocks.clear();
}

void go_next_day(AppState& app) {
    if (app.day_offset >= 0) return;
    app.day_offset += 1;
    app.timeline.selected_blocks.clear();
}

void go_today(AppState& app) {
    app.day_offset = 0;
}

void set_zoom_by_hand(AppState& app, float value) {
    app.timeline.zoom = std::clamp(value, kZoomMin, kZoomMax);
    app.timeline.fit_day = false;
}

std::string picked_up_text(std::size_t selected) {
    return std::to_string(selected) + " picked up";
}

}  // namespace qm::timeline
