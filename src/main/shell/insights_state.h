// What the Insights page keeps between frames.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "db/entries.h"
#include "db/totals.h"
#include "main/shell/store_cache.h"

namespace qm {

namespace pages {

using Longest = std::optional<std::pair<int64_t, db::Chunk>>;

// Everything the page shows for the day [start, end), read afresh from the store.
struct InsightsData {
    int64_t tracked = 0;
    int64_t unfiled = 0;
    uint64_t switches = 0;
    Longest longest;
    std::vector<db::NamedTotal> apps;  // at most eight, recorded activity only
    std::vector<db::NamedTotal> week;  // projects of the 604800 seconds up to the day's end
};

// The day as a cache key: its start and end.
using InsightsCache = StoreCache<DayKey, InsightsData>;

}  // namespace pages

struct InsightsState {
    pages::InsightsCache cache;
};

}  // namespace qm
