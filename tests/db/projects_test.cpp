// Projects, tasks and auto-file rules.
#include <gtest/gtest.h>

#include "db/chunk_query.h"
#include "db/cipher.h"
#include "db/entries.h"
#include "db/projects.h"
#include "db/settings.h"
#include "store_fixture.h"

using namespace qm;
using qm::test::raw_exec;
using qm::test::raw_text;

namespace {

// Fixture helpers that return the id of what they add. project() looks the new name up in the full
// list by exact match and, when it is absent (for instance because it clashed with an existing
// name), it records a test failure and returns -1. task() reads the largest id in the task table,
// so it assumes the row just added is the newest one.
struct ProjectsTest : test::StoreTest {
    int64_t project(const std::string& name) {
        db::add_project(db, name);
        for (const auto& p : db::list_projects(db))
            if (p.name == name) return p.id;
        ADD_FAILURE() << "no project " << name;
        return -1;
    }
    int64_t task(int64_t project_id, const std::string& name) {
        db::add_task(db, project_id, name);
        return std::stoll(raw_text(db, "SELECT max(id) FROM task"));
    }
};

// Projects come back in list order, so comparing these vectors checks the sort order as well as
// which projects are present.
std::vector<std::string> names(const std::vector<db::Project>& projects) {
    std::vector<std::string> out;
    for (const auto& p : projects) out.push_back(p.name);
    return out;
}

// A Windows path with mixed case. Later tests write it in lower case to check that paths match
// regardless of case.
const std::string kZoom = "C:\\Program Files\\Zoom\\Zoom.exe";

}  // namespace

// Five adds leave three projects. The all-caps variants clash with the first name, but a leading
// blank makes a distinct name. That name sorts first because a space orders before letters.
TEST_F(ProjectsTest, NamesAreUniqueRegardlessOfCaseButNotOfBlanks) {
    project("Acme Rebrand");
    db::add_project(db, "ACME rebrand");
    db::add_project(db, "\u00c9cole");
    db::add_project(db, "\u00e9COLE");
    db::add_project(db, " Acme Rebrand");
    EXPECT_EQ(names(db::list_projects(db)), (std::vector<std::string>{" Acme Rebrand", "Acme Rebrand", "\u00c9cole"}));
    // LIKE finds nothing even though three such projects exist, so the names are stored in a form
    // that does not contain the plain text.
    EXPECT_EQ(raw_text(db, "SELECT count(*) FROM project WHERE name LIKE '%Acme%'"), "0");
}

// Both projects and tasks are expected in case-insensitive name order: "Alpha", "beta", "zeta",
// and "Design" before "review".
TEST_F(ProjectsTest, ListIsSortedWithTasksAndApps) {
    const int64_t zeta = project("zeta");
    const int64_t alpha = project("Alpha");
    project("beta");
    task(alpha, "review");
    task(alpha, "Design");
    task(alpha, "Design");  // duplicates are allowed
    db::add_auto_rule(db, kZoom, "Zoom", zeta);
    db::add_auto_rule(db, "/usr/bin/slack", "Slack", zeta);

    const auto projects = db::list_projects(db);
    ASSERT_EQ(names(projects), (std::vector<std::string>{"Alpha", "beta", "zeta"}));
    ASSERT_EQ(projects[0].tasks.size(), 3u);
    EXPECT_EQ(projects[0].tasks[0].name, "Design");
    EXPECT_EQ(projects[0].tasks[1].name, "Design");
    EXPECT_LT(projects[0].tasks[0].id, projects[0].tasks[1].id) << "equal names keep the query's order";
    EXPECT_EQ(projects[0].tasks[2].name, "review");
    EXPECT_TRUE(projects[1].tasks.empty());
    // The order of apps is not asserted, so a sorted copy is compared.
    auto apps = projects[2].apps;
    std::sort(apps.begin(), apps.end());
    EXPECT_EQ(apps, (std::vector<std::string>{"Slack", "Zoom"}));
    EXPECT_EQ(db::project_apps(db, zeta).size(), 2u);

    // A rule whose program has no app rule shows no app; tasks of a missing project are listed
    // by id but never under a project.
    raw_exec(db, "INSERT INTO auto_rule(exe_hash,project_id) VALUES('deadbeef'," + std::to_string(alpha) + ")");
    // The rule's hash has no app_rule row to take a name from, so alpha gets no app at all.
    EXPECT_TRUE(db::project_apps(db, alpha).empty());
    // Project 999 does not exist. The task can still be read by its project id, but list_projects
    // never nests it.
    task(999, "Orphan");
    EXPECT_EQ(db::list_tasks(db, 999).at(0).name, "Orphan");
    for (const auto& p : db::list_projects(db))
        for (const auto& t : p.tasks) EXPECT_NE(t.name, "Orphan");
}

// Three raw projects and two raw tasks are added beside the real ones. The name encrypted under a
// default-constructed Db's key and the unencrypted 'plain' task both read as empty strings and
// sort first. The blob rows are dropped, so only two of the three projects and two of the three
// tasks come back.
TEST_F(ProjectsTest, UnreadableNamesListEmptyAndBadRowsAreSkipped) {
    const int64_t acme = project("Acme");
    task(acme, "Kept");
    raw_exec(db, "INSERT INTO project(name,name_hash) VALUES('" + db::encrypt_text(db::Db{}, "Lost") + "','h')");
    raw_exec(db, "INSERT INTO project(name,name_hash) VALUES(x'41','h2')");
    raw_exec(db, "INSERT INTO task(project_id,name) VALUES(" + std::to_string(acme) + ",x'41')");
    raw_exec(db, "INSERT INTO task(project_id,name) VALUES(" + std::to_string(acme) + ",'plain')");
    const auto projects = db::list_projects(db);
    ASSERT_EQ(names(projects), (std::vector<std::string>{"", "Acme"}));
    ASSERT_EQ(projects[1].tasks.size(), 2u);
    EXPECT_EQ(projects[1].tasks[0].name, "");
    EXPECT_EQ(projects[1].tasks[1].name, "Kept");
}

// Deleting a task only clears task_id on its entries; the project filing and the entry itself
// stay.
TEST_F(ProjectsTest, DeletingATaskKeepsItsEntriesOnTheProject) {
    const int64_t acme = project("Acme");
    const int64_t design = task(acme, "Design");
    db::add_manual_entry(db, 0, 60, "Sketches", acme, design);
    db::delete_task(db, design);
    const auto chunk = db::chunks_in_range(db, 0, 100).at(0);
    EXPECT_EQ(chunk.project_id, acme);
    EXPECT_FALSE(chunk.task_id);
    EXPECT_TRUE(db::list_tasks(db, acme).empty());
}

// Deleting a project unfiles its entries (project and task both cleared), removes its tasks and
// auto rules, and leaves other projects' entries alone. The app rule that add_auto_rule created
// stays at Full.
TEST_F(ProjectsTest, DeletingAProjectUnfilesItsEntriesAndKeepsAppRules) {
    const int64_t acme = project("Acme");
    const int64_t other = project("Other");
    const int64_t design = task(acme, "Design");
    db::add_auto_rule(db, kZoom, "Zoom", acme);
    db::add_manual_entry(db, 0, 60, "Sketches", acme, design);
    db::add_manual_entry(db, 60, 120, "Elsewhere", other, std::nullopt);
    db::delete_project(db, acme);

    const auto chunks = db::chunks_in_range(db, 0, 1000);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_FALSE(chunks[0].project_id);
    EXPECT_FALSE(chunks[0].task_id);
    EXPECT_EQ(chunks[1].project_id, other);
    EXPECT_EQ(names(db::list_projects(db)), (std::vector<std::string>{"Other"}));
    EXPECT_TRUE(db::list_tasks(db, acme).empty());
    EXPECT_EQ(raw_text(db, "SELECT count(*) FROM auto_rule"), "0");
    EXPECT_EQ(db::app_level(db, kZoom), db::AppLevel::Full);
}

TEST_F(ProjectsTest, AutoRuleFilesPastActivityAndCountsEveryEntry) {
    const int64_t acme = project("Acme");
    const int64_t other = project("Other");
    const int64_t design = task(acme, "Design");
    const int64_t other_task = task(other, "Support");
    std::vector<int64_t> ids;
    // There are twelve captured Zoom activity chunks. Below, chunks 0–2 are filed to acme/design,
    // chunks 3–6 to other/other_task, and chunks 7–11 stay unfiled.
    for (int i = 0; i < 12; ++i) ids.push_back(*db::insert_captured_chunk(db, i * 10, i * 10 + 5, kZoom, "Zoom", "Call", "activity"));
    for (int i = 0; i < 3; ++i)
        raw_exec(db, "UPDATE chunk SET project_id=" + std::to_string(acme) + ", task_id=" + std::to_string(design) +
                         " WHERE id=" + std::to_string(ids[i]));
    for (int i = 3; i < 7; ++i)
        raw_exec(db, "UPDATE chunk SET project_id=" + std::to_string(other) + ", task_id=" +
                         std::to_string(other_task) + " WHERE id=" + std::to_string(ids[i]));
    // Two entries of other kinds: an untracked capture of the same program and a manual entry
    // whose name is Zoom. Neither is expected to be filed by the rule.
    db::insert_captured_chunk(db, 500, 510, kZoom, "", "", "untracked");
    db::add_manual_entry(db, 600, 610, "Zoom", std::nullopt, std::nullopt);

    // The lower-case path is the same program. The count is 12 because every activity chunk is
    // counted, including the three already in acme.
    EXPECT_EQ(db::add_auto_rule(db, "c:\\program files\\zoom\\ZOOM.EXE", "Zoom", acme), 12u);
    EXPECT_EQ(db::add_auto_rule(db, kZoom, "Zoom", acme), 12u) << "a second identical rule counts again";
    // Adding the same program twice leaves one rule row, even though each call reports the 12
    // again.
    EXPECT_EQ(raw_text(db, "SELECT count(*) FROM auto_rule"), "1");

    for (const auto& c : db::chunks_in_range(db, 0, 1000)) {
        if (c.kind != "activity") {
            EXPECT_FALSE(c.project_id) << c.kind;
            continue;
        }
        EXPECT_EQ(c.project_id, acme);
        // The chunk's index in ids decides which of the three groups it came from, and so which
        // task it should still carry.
        const auto position = std::find(ids.begin(), ids.end(), c.id) - ids.begin();
        if (position < 3) {
            EXPECT_EQ(c.task_id, design) << "entries already in the project keep their task";
        } else if (position < 7) {
            EXPECT_EQ(c.task_id, other_task) << "a filed task of another project stays on the entry";
        } else {
            EXPECT_FALSE(c.task_id) << "an entry without a task gets none";
        }
    }
    // New activity of the program is filed as it is recorded.
    const auto id = db::insert_captured_chunk(db, 2000, 2005, kZoom, "Zoom", "Call", "activity");
    // Fetching by id with a custom statement shows that filing happened at insert time, not
    // through the range read.
    EXPECT_EQ(db::query_chunks(db, "SELECT id,start_ts,end_ts,app,title,kind,project_id,task_id FROM chunk WHERE id=?1", {*id}).at(0).project_id, acme);
}

TEST_F(ProjectsTest, AutoRuleMakesAFullAppRuleOnlyWhenThereIsNone) {
    const int64_t acme = project("Acme");
    // With no rule beforehand, the auto rule creates a Full app rule.
    db::add_auto_rule(db, kZoom, "Zoom", acme);
    EXPECT_EQ(db::app_level(db, kZoom), db::AppLevel::Full);
    for (const auto level : {db::AppLevel::Never, db::AppLevel::AppOnly}) {
        // Each exe path is built from the level's stored text, giving one distinct program per
        // level.
        const std::string exe = std::string("/opt/") + db::app_level_text(level);
        db::set_app_level(db, exe, "App", level);
        // An existing Never or AppOnly level is left as it was. The 0 means no chunks were filed,
        // since none exist for these paths.
        EXPECT_EQ(db::add_auto_rule(db, exe, "App", acme), 0u);
        EXPECT_EQ(db::app_level(db, exe), level);
    }
    // Zoom plus the two /opt programs: an auto rule lists its app whatever that app's level is.
    EXPECT_EQ(db::project_apps(db, acme).size(), 3u);
}
