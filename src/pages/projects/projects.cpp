/*
 * Carries out the Projects page's clicks against the store and the page's own fields, and reads
 * what the page draws. Each handler takes the field text and the open-form slot by reference, so a
 * cleared field or closed form shows on the next frame. projects_data wraps read_projects_page in
 * cached_read keyed by the day's start and end, so the three reads run again only when that key,
 * the connection or the store's change stamp moves.
 */
#include "pages/projects/projects.h"

#include "db/settings.h"
#include "text/text.h"

namespace qm::pages {

void add_project_from_field(db::Db& db, std::string& new_project_name) {
    std::string name = text::trim(new_project_name);
    if (name.empty()) return;
    db::add_project(db, name);
    // Reached only after a name that trims to something, so whitespace-only input stays in the
    // field as typed.
    new_project_name.clear();
}

int64_t project_day_seconds(const std::vector<db::NamedTotal>& day_totals, std::string_view name) {
    for (const db::NamedTotal& total : day_totals)
        if (total.name == name) return total.seconds;
    return 0;
}

void open_task_form(int64_t project_id, std::optional<int64_t>& task_form_project, std::string& new_task_name) {
    task_form_project = project_id;
    // All forms share this one string, so opening a form drops text typed into another project's
    // form.
    new_task_name.clear();
}

void save_task_from_field(db::Db& db, int64_t project_id, std::string& new_task_name,
                          std::optional<int64_t>& task_form_project) {
    std::string name = text::trim(new_task_name);
    if (name.empty()) return;
    db::add_task(db, project_id, name);
    new_task_name.clear();
    // The form closes only after the task went to the store; a blank name returns before this.
    task_form_project.reset();
}

void clear_auto_rules(db::Db& db, int64_t project_id) {
    // ?1 is bound to project_id from the argument list.
    db::run_statement(db, "DELETE FROM auto_rule WHERE project_id=?1", {project_id});
}

void auto_file_app(db::Db& db, const db::Project& project, const std::string& app, std::string& status_text) {
    for (const db::AppRule& rule : db::list_app_rules(db)) {
        // The first rule whose app name matches is used, and the return below stops the scan, so
        // later rules with the same name are not filed.
        if (rule.app != app) continue;
        // The count of past entries filed comes back from add_auto_rule and goes into the status
        // sentence.
        uint64_t filed = db::add_auto_rule(db, rule.exe, app, project.id);
        status_text = app + " now files to " + project.name + ". " + std::to_string(filed) + " past entries filed.";
        return;
    }
}

const ProjectsData& projects_data(ProjectsCache& cache, db::Db& db, int64_t start, int64_t end) {
    // The lambda captures by reference and runs only inside cached_read, when the cache misses.
    return cached_read(cache, db, DayKey{start, end}, [&] { return read_projects_page(db, start, end); });
}

ProjectsData read_projects_page(db::Db& db, int64_t start, int64_t end) {
    ProjectsData data;
    data.day_totals = db::project_totals(db, start, end);
    data.projects = db::list_projects(db);
    data.apps = db::app_totals(db, start, end, 12);
    return data;
}

}  // namespace qm::pages
