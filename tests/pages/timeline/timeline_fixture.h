// An application record over a fresh store in its own data folder, for the Timeline's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clock/local_time.h"
#include "db/db.h"
#include "db/entries.h"
#include "db/projects.h"
#include "main/shell/app_state.h"
#include "support/store.h"
#include "support/temp_env.h"

namespace qm::test {

// env is declared before app, and members initialize in declaration order, so the zone set by
// TempEnv is in place before the store is opened. Subclasses pass another zone through the
// constructor.
struct TimelineTest : ::testing::Test {
    TempEnv env;
    AppState app;

    explicit TimelineTest(const char* tz = "UTC") : env(tz), app(make_app_state(open_store_or_fail(), {}, false)) {}

    // Turns a local wall time in the test's zone into Unix seconds, taking the first instant that
    // local_instants returns for it.
    static int64_t at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
        return clock::local_instants({year, month, day}, hour, minute, second).at(0);
    }
    // Inserts a captured block with executable path /usr/bin/<app_name>, and returns -1 when the
    // insert gives no id.
    int64_t block(int64_t start, int64_t end, const std::string& app_name, const std::string& kind = "activity",
                  const std::string& title = "") {
        return db::insert_captured_chunk(app.db, start, end, "/usr/bin/" + app_name, app_name, title, kind)
            .value_or(-1);
    }
    std::optional<db::Chunk> read(int64_t id) {
        // Selects the eight columns that query_chunks maps into a Chunk; a missing id gives
        // nullopt.
        auto rows = db::query_chunks(app.db, "SELECT id,start_ts,end_ts,app,title,kind,project_id,task_id FROM chunk WHERE id=?1",
                                     {id});
        if (rows.empty()) return std::nullopt;
        return rows.front();
    }
    std::vector<db::Chunk> all() {
        // Ordered by start and then by id, so tests can index rows the same way on every run.
        return db::query_chunks(app.db,
                                "SELECT id,start_ts,end_ts,app,title,kind,project_id,task_id FROM chunk ORDER BY start_ts, id",
                                {});
    }
    int64_t make_project(const std::string& name) {
        // add_project returns no id here, so the id is found by name in the project list, and the
        // first match wins. ADD_FAILURE marks the test failed but lets it continue with -1.
        db::add_project(app.db, name);
        for (const db::Project& p : db::list_projects(app.db))
            if (p.name == name) return p.id;
        ADD_FAILURE() << "no project " << name;
        return -1;
    }
    int64_t make_task(int64_t project, const std::string& name) {
        // The task id is found the same way, by name, among that project's tasks.
        db::add_task(app.db, project, name);
        for (const db::Task& t : db::list_tasks(app.db, project))
            if (t.name == name) return t.id;
        ADD_FAILURE() << "no task " << name;
        return -1;
    }
};

}  // namespace qm::test
