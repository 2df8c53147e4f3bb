// A fresh store in its own data folder, with helpers to seed entries at local times.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "clock/local_time.h"
#include "db/db.h"
#include "db/entries.h"
#include "db/projects.h"
#include "support/store.h"
#include "support/temp_env.h"

namespace qm::test {

// Members initialize in declaration order, so the temporary environment in the Europe/Berlin zone
// exists before the store opens inside it, and every test starts with a fresh store.
struct PageStoreTest : ::testing::Test {
    TempEnv env{"Europe/Berlin"};
    db::Db db = open_store_or_fail();

    static int64_t at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
        // local_instants gives the instants for a local wall time; .at(0) takes the first and
        // throws when the list is empty.
        return clock::local_instants({year, month, day}, hour, minute, second).at(0);
    }
    int64_t activity(int64_t start, int64_t end, const std::string& app, const std::string& title = "",
                     db::Db* through = nullptr) {
        // The exe path is "/usr/bin/" plus the app. Passing through writes over another
        // connection. A failed insert gives -1.
        return db::insert_captured_chunk(through ? *through : db, start, end, "/usr/bin/" + app, app, title, "activity")
            .value_or(-1);
    }
    int64_t project_id(const std::string& name) {
        // Looks the project up by name. A missing name fails the test but returns -1 so the test
        // can go on.
        for (const db::Project& project : db::list_projects(db))
            if (project.name == name) return project.id;
        ADD_FAILURE() << "no project " << name;
        return -1;
    }
    int64_t make_project(const std::string& name) {
        db::add_project(db, name);
        return project_id(name);
    }
    void file(int64_t chunk_id, int64_t project, std::optional<int64_t> task = std::nullopt) {
        // Without a task, SQL NULL is bound, so filing also clears any task set earlier.
        db::run_statement(db, "UPDATE chunk SET project_id=?1, task_id=?2 WHERE id=?3",
                          {project, task ? db::SqlValue(*task) : db::SqlValue(), chunk_id});
    }
};

}  // namespace qm::test
