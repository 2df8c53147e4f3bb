// What the Reports page keeps between frames: its choices and its read of the store.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/totals.h"
#include "main/shell/days.h"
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

}  // namespace pages

struct ReportsState {
    std::string report_from;
    std::string report_to;
    Period period = Period::Last7Days;
    db::GroupBy report_group = db::GroupBy::Project;
    pages::ReportCache cache;
};

}  // namespace qm
