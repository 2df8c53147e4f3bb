// What the Timeline keeps between frames: its selection, its fields and its reads of the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/entries.h"
#include "db/meetings.h"
#include "db/projects.h"
#include "main/shell/store_cache.h"

namespace qm {

namespace timeline {

struct DayData {
    std::vector<db::Chunk> chunks;  // every kind, whole rows, in start order
    std::vector<db::Project> projects;
    int64_t tracked = 0;
    int64_t unfiled = 0;
    std::vector<db::Meeting> meetings;  // none while show_calendar is not "1"
};

// With a year of entries the range read walks most of the start-time index, too slow for every
// frame; the day is read again only when the day, the connection or the store's change stamp
// differs. A change by any connection (the recorder's included) moves the stamp.
using DayCache = StoreCache<DayKey, DayData>;

struct SearchCache {
    StoreCache<std::string, std::vector<db::Chunk>> hits;
    db::SearchMemo memo;  // texts already decrypted, so a changed store costs only its changes
};

}  // namespace timeline

struct TimelineState {
    std::vector<int64_t> selected_blocks;
    std::string split_minutes;
    std::string manual_what;
    std::string manual_from;
    std::string manual_minutes = "30";
    float zoom = 2.0f;  // points per minute of the day chart
    bool fit_day = true;
    bool adding_by_hand = false;
    std::optional<int64_t> picked_project;
    std::optional<int64_t> picked_task;
    timeline::DayCache day;
    timeline::SearchCache search;
};

}  // namespace qm
