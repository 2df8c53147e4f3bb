/*
 * Adds, lists and deletes projects and their tasks, and the auto-file rules that file a program's
 * activity entries under a project. Names are encrypted before they are written and decrypted
 * after reading, and a program is found by the hash of its exe text, so its rules can be matched
 * without decrypting. Deleting a task or project first clears the chunk rows that point to it, so
 * the entries stay but lose their filing. list_projects builds each Project from two more queries,
 * project_apps and list_tasks, for every project row it reads.
 */
#include "db/projects.h"

#include "db/cipher.h"
#include "db/settings.h"
#include "db/statement.h"

namespace qm::db {

void add_project(Db& db, std::string_view name) {
    // INSERT OR IGNORE skips a row that breaks a constraint of the project table, leaving the
    // existing row as it is and returning no error.
    run_statement(db, "INSERT OR IGNORE INTO project(name,name_hash) VALUES(?1,?2)",
                  {encrypt_text(db, name), text_hash(name)});
}

void add_task(Db& db, int64_t project_id, std::string_view name) {
    run_statement(db, "INSERT INTO task(project_id,name) VALUES(?1,?2)", {project_id, encrypt_text(db, name)});
}

void delete_task(Db& db, int64_t task_id) {
    // The entries filed under the task are kept but lose the task; their project is left as it is.
    run_statement(db, "UPDATE chunk SET task_id=NULL WHERE task_id=?1", {task_id});
    run_statement(db, "DELETE FROM task WHERE id=?1", {task_id});
}

void delete_project(Db& db, int64_t project_id) {
    // Entries lose both project and task, since the project's tasks are deleted next. The four
    // statements run one by one with no transaction, so a failure midway leaves the earlier steps
    // done.
    run_statement(db, "UPDATE chunk SET project_id=NULL, task_id=NULL WHERE project_id=?1", {project_id});
    run_statement(db, "DELETE FROM task WHERE project_id=?1", {project_id});
    run_statement(db, "DELETE FROM auto_rule WHERE project_id=?1", {project_id});
    run_statement(db, "DELETE FROM project WHERE id=?1", {project_id});
}

std::vector<Project> list_projects(Db& db) {
    std::vector<Project> projects;
    auto statement = prepare(db, "SELECT id,name FROM project", {});
    if (!statement) return projects;
    // A row whose id or name does not read is skipped; each kept row then runs the apps and tasks
    // queries for that project.
    for_each_row(*statement, [&](sqlite3_stmt* row) {
        const auto id = column_int(row, 0);
        const auto name = column_text(row, 1);
        if (!id || !name) return;
        projects.push_back(Project{*id, decrypt_text(db, *name), project_apps(db, *id), list_tasks(db, *id)});
    });
    // Sorted after decryption, because only the plain names give the name order; equal names keep
    // the order the rows came in.
    sort_by_name(projects, [](const Project& project) -> const std::string& { return project.name; });
    return projects;
}

std::vector<Task> list_tasks(Db& db, int64_t project_id) {
    std::vector<Task> tasks;
    auto statement = prepare(db, "SELECT id,name FROM task WHERE project_id=?1", {project_id});
    if (!statement) return tasks;
    for_each_row(*statement, [&](sqlite3_stmt* row) {
        const auto id = column_int(row, 0);
        const auto name = column_text(row, 1);
        // Rows whose id or name does not read are left out.
        if (id && name) tasks.push_back(Task{*id, decrypt_text(db, *name)});
    });
    sort_by_name(tasks, [](const Task& task) -> const std::string& { return task.name; });
    return tasks;
}

std::vector<std::string> project_apps(Db& db, int64_t project_id) {
    std::vector<std::string> apps;
    // Joins by exe hash, so each auto-file rule of the project yields the app name stored in its
    // program's app_rule row; no ORDER BY, so the order is the query's own.
    auto statement = prepare(db,
                             "SELECT r.app FROM auto_rule a JOIN app_rule r ON r.exe_hash=a.exe_hash\n"
                             "             WHERE a.project_id=?1",
                             {project_id});
    if (!statement) return apps;
    for_each_row(*statement, [&](sqlite3_stmt* row) {
        if (const auto app = column_text(row, 0)) apps.push_back(decrypt_text(db, *app));
    });
    return apps;
}

void clear_auto_rules(Db& db, int64_t project_id) {
    run_statement(db, "DELETE FROM auto_rule WHERE project_id=?1", {project_id});
}

// Returns how many past activity entries were refiled to the project, or 0 when that update fails.
uint64_t add_auto_rule(Db& db, std::string_view exe, std::string_view app, int64_t project_id) {
    const std::string hash = text_hash(exe);
    // When no level reads for this program, an app_rule row with level Full is written, which
    // gives project_apps an app name to join; a program that already has a level keeps it.
    if (!app_level(db, exe)) set_app_level(db, exe, app, AppLevel::Full);
    // Adding the same program and project twice is ignored by the same INSERT OR IGNORE rule.
    run_statement(db, "INSERT OR IGNORE INTO auto_rule(exe_hash,project_id) VALUES(?1,?2)", {hash, project_id});
    // The entries keep their task, also one of the project they came from.
    const auto changed = run_statement(db, "UPDATE chunk SET project_id=?1 WHERE exe_hash=?2 AND kind='activity'",
                                       {project_id, hash});
    return static_cast<uint64_t>(changed.value_or(0));
}

}  // namespace qm::db
