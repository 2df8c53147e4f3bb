// A filed week for the Client Brief tests: projects with and without tasks, unfiled and idle time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/db.h"
#include "db/entries.h"
#include "db/projects.h"
#include "main/shell/days.h"
#include "support/store.h"
#include "support/temp_env.h"

namespace qm::test {

inline int64_t project_named(db::Db& db, const std::string& name) {
    for (const db::Project& p : db::list_projects(db))
        if (p.name == name) return p.id;
    return 0;
}

// Filed time on today and the days before it, all inside the last seven days.
inline void seed_filed_week(db::Db& db) {
    db::add_project(db, "Acme Rebrand");
    db::add_project(db, "Beacon Labs");
    const int64_t acme = project_named(db, "Acme Rebrand");
    const int64_t beacon = project_named(db, "Beacon Labs");
    db::add_task(db, acme, "Logo");
    const int64_t logo = db::list_tasks(db, acme).at(0).id;
    const int64_t today = day_bounds(0).start;
    struct Seed {
        int64_t day;  // days before today
        int64_t from_min, to_min;
        int64_t project;
        std::optional<int64_t> task;
    };
    const Seed seeds[] = {
        {0, 9 * 60, 10 * 60 + 30, acme, logo},
        {1, 13 * 60, 15 * 60, beacon, std::nullopt},
        {2, 10 * 60, 10 * 60 + 45, acme, std::nullopt},
        {3, 8 * 60, 9 * 60, 0, std::nullopt},  // unfiled: never in the brief
    };
    for (const Seed& s : seeds) {
        const int64_t base = today - s.day * 86400;
        const int64_t start = base + s.from_min * 60, end = base + s.to_min * 60;
        if (s.project) {
            db::add_manual_entry(db, start, end, "notes that stay here", s.project, s.task);
        } else {
            db::insert_captured_chunk(db, start, end, "/usr/bin/Secret", "Secret", "a title that stays here",
                                      "activity");
        }
    }
}

}  // namespace qm::test
