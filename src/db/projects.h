// Projects, their tasks and the auto-file rules that tie a program to a project.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"

namespace qm::db {

struct Task {
    int64_t id = 0;
    std::string name;
};

struct Project {
    int64_t id = 0;
    std::string name;
    std::vector<std::string> apps;
    std::vector<Task> tasks;
};

void add_project(Db& db, std::string_view name);
void add_task(Db& db, int64_t project_id, std::string_view name);
void delete_task(Db& db, int64_t task_id);
void delete_project(Db& db, int64_t project_id);
std::vector<Project> list_projects(Db& db);
std::vector<Task> list_tasks(Db& db, int64_t project_id);
std::vector<std::string> project_apps(Db& db, int64_t project_id);
// Removes the project's auto-file rules only; filed entries and app rules stay.
void clear_auto_rules(Db& db, int64_t project_id);
uint64_t add_auto_rule(Db& db, std::string_view exe, std::string_view app, int64_t project_id);

}  // namespace qm::db
