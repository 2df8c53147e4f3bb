// What the Timeline reads from the store for the day it shows, and the selection kept in step with it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "db/db.h"
#include "db/entries.h"
#include "db/meetings.h"
#include "db/projects.h"
#include "main/shell/days.h"
#include "main/shell/timeline_state.h"
#include "pages/timeline/selection_bar.h"

namespace qm {
struct AppState;
}

namespace qm::timeline {

// One range read: the tracked and unfiled totals are summed from the same rows the chart draws.
DayData load_day(db::Db& db, const DayRange& day);

const DayData& day_data(DayCache& cache, db::Db& db, const DayRange& day);

// The selection of the day shown, or absent when there is none; a selection that names no block of
// this day is emptied.
std::optional<Selection> bar_selection(AppState& app, const std::vector<db::Chunk>& chunks);

}  // namespace qm::timeline
