/*
 * Tests the Projects page's helper functions against a real store from PageStoreTest. They cover
 * adding a project from a text field, finding a project's seconds in a day's totals, keeping a
 * single task form open, attaching a program to a project so its entries are filed, clearing those
 * rules, and reading the page's data for a day. The helpers change the caller's field, form and
 * status strings in place, and the tests check those strings along with what the store holds
 * afterwards.
 */
#include "pages/projects/projects.h"

#include <gtest/gtest.h>

#include "db/settings.h"
#include "pages/page_store_test.h"

namespace qm::pages {
namespace {

using ProjectsPage = test::PageStoreTest;

// The cases run in order on one store, so each expected list includes the projects added before
// it. Text is trimmed of spaces, tabs and newlines. A blank entry leaves the field untouched, and
// a name that matches an existing one in another case empties the field without adding anything.
TEST_F(ProjectsPage, AddTrimsRefusesBlankAndEmptiesOnDuplicate) {
    struct Case {
        const char* typed;
        const char* field_after;
        std::vector<std::string> names_after;
    };
    const Case cases[] = {
        {"  Acme  ", "", {"Acme"}},
        {"   ", "   ", {"Acme"}},           // blank: nothing happens, the field keeps its text
        {"", "", {"Acme"}},
        {"ACME", "", {"Acme"}},              // duplicate ignoring case: refused silently, field emptied
        {"\tBeacon\n", "", {"Acme", "Beacon"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string field = c.typed;
        add_project_from_field(db, field);
        EXPECT_EQ(field, c.field_after);
        std::vector<std::string> names;
        for (const db::Project& project : db::list_projects(db)) names.push_back(project.name);
        EXPECT_EQ(names, c.names_after);
    }
}

// The first row whose name matches byte for byte wins. That gives 120 for Acme rather than 999 and
// 0 for ACME. An empty name matches the row named "", and an empty list gives 0.
TEST(ProjectsDaySeconds, FirstByteEqualNameElseZero) {
    const std::vector<db::NamedTotal> totals{{"Acme", 120}, {"acme", 60}, {"Acme", 999}, {"", 30}};
    EXPECT_EQ(project_day_seconds(totals, "Acme"), 120);
    EXPECT_EQ(project_day_seconds(totals, "acme"), 60);
    EXPECT_EQ(project_day_seconds(totals, "ACME"), 0);
    EXPECT_EQ(project_day_seconds(totals, "Beacon"), 0);
    EXPECT_EQ(project_day_seconds(totals, ""), 30);
    EXPECT_EQ(project_day_seconds({}, "Acme"), 0);
}

TEST_F(ProjectsPage, OneTaskFormAtATime) {
    const int64_t a = make_project("A");
    const int64_t b = make_project("B");
    std::optional<int64_t> form;
    std::string name;

    // Opening a form for B while A's is open moves the form to B and throws away the half-typed
    // name.
    open_task_form(a, form, name);
    EXPECT_EQ(form, a);
    name = "half typed";
    open_task_form(b, form, name);
    EXPECT_EQ(form, b);
    EXPECT_EQ(name, "");

    name = "  ";
    save_task_from_field(db, b, name, form);
    EXPECT_EQ(form, b) << "a blank name keeps the form open";
    EXPECT_TRUE(db::list_tasks(db, b).empty());

    name = "  Design ";
    save_task_from_field(db, b, name, form);
    EXPECT_FALSE(form.has_value());
    EXPECT_EQ(name, "");
    auto tasks = db::list_tasks(db, b);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].name, "Design");
    EXPECT_TRUE(db::list_tasks(db, a).empty());
}

// The past entry runs from 3600 to 7200 seconds into the day. Auto-filing Editor to Acme files
// that one entry, reports the count in the status text, and lists Editor among Acme's apps.
TEST_F(ProjectsPage, AutoFileAnAppFilesPastEntriesAndSaysSo) {
    const int64_t acme = make_project("Acme");
    const int64_t day = at(2026, 7, 1);
    activity(day + 3600, day + 7200, "Editor", "a.cpp");
    db::set_app_level(db, "/usr/bin/Editor", "Editor", db::AppLevel::Full);

    std::string status = "before";
    auto project = db::list_projects(db).at(0);
    auto_file_app(db, project, "Editor", status);
    EXPECT_EQ(status, "Editor now files to Acme. 1 past entries filed.");
    auto chunks = db::chunks_in_range(db, day, day + 86400);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].project_id, acme);
    project = db::list_projects(db).at(0);
    EXPECT_EQ(project.apps, std::vector<std::string>{"Editor"});
}

TEST_F(ProjectsPage, AutoFileWithoutAnAppRuleChangesNothing) {
    make_project("Acme");
    const int64_t day = at(2026, 7, 1);
    activity(day, day + 60, "Editor");
    db::set_app_level(db, "/usr/bin/Editor", "Editor", db::AppLevel::Full);
    auto project = db::list_projects(db).at(0);

    // Each name fails to match the recorded app Editor: one is a different app, one differs in
    // case, and one has a trailing space. In every case the status keeps its old text, no app is
    // attached, and the entry stays unfiled.
    for (const char* app : {"Browser", "editor", "Editor "}) {
        std::string status = "unchanged";
        auto_file_app(db, project, app, status);
        EXPECT_EQ(status, "unchanged") << app;
    }
    EXPECT_TRUE(db::list_projects(db).at(0).apps.empty());
    EXPECT_FALSE(db::chunks_in_range(db, day, day + 86400).at(0).project_id.has_value());
}

TEST_F(ProjectsPage, ClearDropsOnlyTheAutoFileRules) {
    const int64_t acme = make_project("Acme");
    const int64_t beacon = make_project("Beacon");
    const int64_t day = at(2026, 7, 1);
    activity(day, day + 600, "Editor");
    activity(day + 600, day + 900, "Mail");
    db::add_auto_rule(db, "/usr/bin/Editor", "Editor", acme);
    db::add_auto_rule(db, "/usr/bin/Mail", "Mail", beacon);

    // Clearing Acme's rules leaves Beacon's Mail rule in place, as the loop below checks.
    clear_auto_rules(db, acme);
    for (const db::Project& project : db::list_projects(db)) {
        if (project.id == acme) {
            EXPECT_TRUE(project.apps.empty());
        } else {
            EXPECT_EQ(project.apps, std::vector<std::string>{"Mail"});
        }
    }
    // Already filed entries stay filed; the program's recording rule stays.
    EXPECT_EQ(db::chunks_in_range(db, day, day + 86400).at(0).project_id, acme);
    EXPECT_EQ(db::app_level(db, "/usr/bin/Editor"), db::AppLevel::Full);
}

// Editor's 1800 seconds are filed to Acme. The 1800-second hand-added call is filed to Acme too,
// yet Acme's day total stays at 1800.
TEST_F(ProjectsPage, ReadsTheDaysTotalsAndBusiestApps) {
    const int64_t acme = make_project("Acme");
    make_project("Beacon");
    const int64_t day = at(2026, 7, 1);
    file(activity(day + 3600, day + 5400, "Editor"), acme);
    // Hand-added time filed to the project does not count on this page.
    db::add_manual_entry(db, day + 7200, day + 9000, "Call", acme, std::nullopt);
    // App number i runs for 10 + i seconds, so App13, at 23 seconds, is the busiest of them.
    for (int i = 0; i < 14; ++i) activity(day + 20000 + i * 100, day + 20000 + i * 100 + 10 + i, "App" + std::to_string(i));

    ProjectsData data = read_projects_page(db, day, day + 86400);
    ASSERT_EQ(data.projects.size(), 2u);
    EXPECT_EQ(project_day_seconds(data.day_totals, "Acme"), 1800);
    EXPECT_EQ(project_day_seconds(data.day_totals, "Beacon"), 0);
    // Fifteen apps were recorded but 12 are returned, busiest first: Editor with 1800 seconds,
    // then App13 with 23.
    ASSERT_EQ(data.apps.size(), 12u);
    EXPECT_EQ(data.apps[0].name, "Editor");
    EXPECT_EQ(data.apps[1].name, "App13");
}

}  // namespace
}  // namespace qm::pages
