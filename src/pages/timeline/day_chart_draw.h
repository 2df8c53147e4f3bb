// The day chart: tick lines, the meeting lane and the block bars, with click selection.
#pragma once

#include <vector>

#include "db/entries.h"
#include "db/meetings.h"
#include "db/projects.h"
#include "pages/timeline/day_chart_geometry.h"

namespace qm {
struct AppState;
}

namespace qm::timeline {

// Draws into the current scroll area; paints and senses only what lies inside its visible rect.
void day_chart(AppState& app, const ChartWindow& w, const std::vector<db::Meeting>& meetings,
               const std::vector<db::Chunk>& blocks, const std::vector<db::Project>& projects, bool multi);

// Ctrl, Shift or the command key, from the toolkit's input state of this frame.
bool multi_select_held();

}  // namespace qm::timeline
