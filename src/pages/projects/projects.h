// What the clicks of the Projects page do, over the store and the page's fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"
#include "db/projects.h"
#include "db/totals.h"
#include "main/shell/projects_state.h"

namespace qm::pages {

// "Add": adds the trimmed name unless it is blank; the field empties even when the store
// refuses the name as a duplicate.
void add_project_from_field(db::Db& db, std::string& new_project_name);

// The project's seconds on the day: the first total whose name equals it byte for byte, else 0.
int64_t project_day_seconds(const std::vector<db::NamedTotal>& day_totals, std::string_view name);

// "Add task": moves the one add-task form to this project with an empty field.
void open_task_form(int64_t project_id, std::optional<int64_t>& task_form_project, std::string& new_task_name);

// "Save": adds the trimmed task and closes the form; a blank name keeps the form open.
void save_task_from_field(db::Db& db, int64_t project_id, std::string& new_task_name,
                          std::optional<int64_t>& task_form_project);

// "clear": removes the project's auto-file rules only; filed entries and app rules stay.
void clear_auto_rules(db::Db& db, int64_t project_id);

// A click on an app of the picker: files the program to the project through its app rule and
// leaves the sentence; without an app rule for that name nothing changes.
void auto_file_app(db::Db& db, const db::Project& project, const std::string& app, std::string& status_text);

ProjectsData read_projects_page(db::Db& db, int64_t start, int64_t end);

// read_projects_page, repeated only when the day or anything in the store changed.
const ProjectsData& projects_data(ProjectsCache& cache, db::Db& db, int64_t start, int64_t end);

}  // namespace qm::pages
