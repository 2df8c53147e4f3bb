// What the Reports page keeps between frames: its choices and its read of the store.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/totals.h"
#include "main/shell/days.h"
#include "main/shell/job_slot.h"
#include "main/shell/store_cache.h"

namespace qm {

namespace pages {

// The range and rows of the report: rows rounded up per group by the applied step.
struct ReportData {
    int64_t start = 0;
    int64_t end = 0;
    std::vector<db::NamedTotal> rows;
    int64_t total = 0;
};

struct ReportKey {
    int64_t start = 0;
    int64_t end = 0;
    db::GroupBy group = db::GroupBy::Project;
    int64_t step = 1;
    friend bool operator==(const ReportKey&, const ReportKey&) = default;
};
using ReportCache = StoreCache<ReportKey, ReportData>;

// One answer of the report job: the report of a key as the store stood at a stamp.
struct ReportAnswer {
    ReportKey key;
    int64_t stamp = 0;
    ReportData data;
    std::chrono::steady_clock::duration took{};
};

}  // namespace pages

struct ReportsState {
    std::string report_from;
    std::string report_to;
    Period period = Period::Last7Days;
    db::GroupBy report_group = db::GroupBy::Project;
    pages::ReportCache cache;  // a range short enough to read within a frame
    // A longer range is read by a background job on a connection of its own; its last answer
    // stays on screen until a newer one arrives.
    JobSlot<pages::ReportAnswer> job;
    std::optional<pages::ReportAnswer> shown;
    std::chrono::steady_clock::time_point answered_at{};
    pages::ReportKey wanted;
    std::chrono::steady_clock::time_point wanted_since{};
};

}  // namespace qm
