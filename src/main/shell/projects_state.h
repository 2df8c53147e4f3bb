// What the Projects page keeps between frames: its fields and its read of the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/projects.h"
#include "db/totals.h"
#include "main/shell/store_cache.h"

namespace qm {

namespace pages {

// What the page lists for the day [start, end), read afresh from the store.
struct ProjectsData {
    std::vector<db::NamedTotal> day_totals;
    std::vector<db::Project> projects;
    std::vector<db::NamedTotal> apps;  // the day's 12 busiest apps, offered on every card
};

using ProjectsCache = StoreCache<DayKey, ProjectsData>;

}  // namespace pages

struct ProjectsState {
    std::string new_project_name;
    std::string new_task_name;
    std::optional<int64_t> task_form_project;  // the project whose add-task form is open
    pages::ProjectsCache cache;
};

}  // namespace qm
