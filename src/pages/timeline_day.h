// What the Timeline reads from the store for the day it shows, and the selection kept in step with it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "db/db.h"
#include "db/entries.h"
#include "db/meetings.h"
#include "db/projects.h"
#include "main/days.h"
#include "pages/store_cache.h"
#include "pages/selection_bar_actions.h"

namespace qm {
struct AppState;
}

namespace qm::timeline {

struct DayData {
    std::vector<db::Chunk> chunks;  // every kind, whole rows, in start order
    std::vector<db::Project> projects;
    int64_t tracked = 0;
    int64_t unfiled = 0;
    std::vector<db::Meeting> meetings;  // none while show_calendar is not "1"
};

// One range read: the tracked and unfiled totals are summed from the same rows the chart draws.
DayData load_day(db::Db& db, const DayRange& day);

// With a year of entries the range read walks most of the start-time index, too slow for every
// frame; the day is read again only when the day, the connection or the store's change stamp
// differs. A change by any connection (the recorder's included) moves the stamp.
using DayCache = pages::StoreCache<pages::DayKey, DayData>;

const DayData& day_data(DayCache& cache, db::Db& db, const DayRange& day);

// The selection of the day shown, or absent when there is none; a selection that names no block of
// this day is emptied.
std::optional<Selection> bar_selection(AppState& app, const std::vector<db::Chunk>& chunks);

}  // namespace qm::timeline
