// What the Timeline keeps between frames: its selection, its fields and its reads of the store.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "db/entries.h"
#include "db/meetings.h"
#include "db/projects.h"
#include "main/shell/job_slot.h"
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

// One answer of the search job: the hits of a text as the store stood at a stamp.
struct SearchAnswer {
    std::string query;
    int64_t stamp = 0;
    std::vector<db::Chunk> hits;
    std::chrono::steady_clock::duration took{};
};

// The lower-cased texts of the whole history, kept between search jobs so a later search decrypts
// only what changed; one job at a time works on them.
struct SearchTexts {
    std::mutex mutex;
    db::SearchMemo memo;
};

// The full-history search runs as a background job on a connection of its own; the last answer
// stays on screen until a newer one arrives.
struct SearchState {
    JobSlot<SearchAnswer> job;
    std::string wanted;  // the text in the box, and since when
    std::chrono::steady_clock::time_point wanted_since{};
    std::optional<SearchAnswer> shown;
    std::chrono::steady_clock::time_point answered_at{};
    std::shared_ptr<SearchTexts> texts;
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
    timeline::SearchState search;
};

}  // namespace qm
