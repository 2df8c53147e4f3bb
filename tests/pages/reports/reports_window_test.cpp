// The Insights, Projects and Reports pages in the real window under a private X server, from a
// seeded store: screenshots to look at, and a grouping switch and an export done with the mouse.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "db/projects.h"
#include "db/settings.h"
#include "main/shell/days.h"
#include "pages/page_store_test.h"
#include "support/window_harness.h"
#include "support/xserver.h"

namespace qm::test {
namespace {

// Where the Reports page's controls sit in the window, in pixels from its top-left corner.
constexpr int kGroupComboX = 334;
constexpr int kGroupComboY = 236;
constexpr int kComboEntryStep = 21;
constexpr int kExportReportX = 283;
constexpr int kExportReportY = 779;

// Today's work: filed, unfiled and hand-added, with tasks and an auto-file rule.
void seed_store(db::Db& db) {
    const int64_t day = day_bounds(0).start;
    db::set_setting(db, "paused", "1");  // keep the recorder from adding the test's own windows
    db::add_project(db, "Acme Rebrand");
    db::add_project(db, "Beacon Labs");
    db::add_project(db, "Internal");
    int64_t acme = 0, beacon = 0;
    for (const db::Project& p : db::list_projects(db)) {
        if (p.name == "Acme Rebrand") acme = p.id;
        if (p.name == "Beacon Labs") beacon = p.id;
    }
    db::add_task(db, acme, "Logo");
    db::add_task(db, acme, "Style guide");
    const int64_t logo = db::list_tasks(db, acme).at(0).id;
    struct Seed {
        int64_t from_min, to_min;
        const char* app;
        const char* title;
        int64_t project;
        std::optional<int64_t> task;
    };
    const Seed seeds[] = {
        {8 * 60 + 30, 10 * 60 + 5, "Figma", "Acme logo v3", acme, logo},
        {10 * 60 + 5, 10 * 60 + 20, "Slack", "#acme", 0, std::nullopt},
        {10 * 60 + 20, 11 * 60 + 50, "Code", "beacon/api.rs", beacon, std::nullopt},
        {11 * 60 + 50, 12 * 60 + 5, "Firefox", "Docs", 0, std::nullopt},
        {13 * 60, 14 * 60 + 40, "Code", "beacon/ui.rs", beacon, std::nullopt},
        {14 * 60 + 40, 15 * 60 + 10, "Mail", "Inbox", 0, std::nullopt},
    };
    for (const Seed& s : seeds) {
        auto id = db::insert_captured_chunk(db, day + s.from_min * 60, day + s.to_min * 60,
                                            std::string("/usr/bin/") + s.app, s.app, s.title, "activity");
        if (id && s.project)
            db::run_statement(db, "UPDATE chunk SET project_id=?1, task_id=?2 WHERE id=?3",
                              {s.project, s.task ? db::SqlValue(*s.task) : db::SqlValue(), *id});
        db::set_app_level(db, std::string("/usr/bin/") + s.app, s.app, db::AppLevel::Full);
    }
    db::add_manual_entry(db, day + 16 * 3600, day + 17 * 3600, "Client call", acme, std::nullopt);
    db::add_auto_rule(db, "/usr/bin/Code", "Code", beacon);
}

std::string first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

struct PagesWindow : ::testing::Test {
    TempEnv env{"Europe/Berlin"};
    XServer x{1600, 1000};
    void SetUp() override {
        ASSERT_TRUE(x.ok()) << "Xvfb did not start";
        db::Db db = open_store_or_fail();
        seed_store(db);
    }
};

TEST_F(PagesWindow, InsightsAndProjectsShowTheSeededDay) {
    for (const char* tab : {"insights", "projects"}) {
        SCOPED_TRACE(tab);
        RunningApp app(x.display, tab);
        ASSERT_TRUE(app.wait_for_window()) << "no window appeared";
        pause_ms(2500);
        const std::string path = screenshot_path(std::string("pages-") + tab);
        ASSERT_TRUE(app.save_screenshot(path));
        EXPECT_GT(std::filesystem::file_size(path), 10000u);
    }
}

TEST_F(PagesWindow, ReportsSwitchesGroupingAndExports) {
    RunningApp app(x.display, "reports");
    ASSERT_TRUE(app.wait_for_window()) << "no window appeared";
    pause_ms(2500);
    app.save_screenshot(screenshot_path("pages-reports"));

    // The "Group by" combo, then its "App" entry (third in the list below it).
    app.click(kGroupComboX, kGroupComboY);
    app.click(kGroupComboX, kGroupComboY + 3 * kComboEntryStep);
    app.save_screenshot(screenshot_path("pages-reports-by-app"));

    app.click(kExportReportX, kExportReportY);
    pause_ms(500);
    app.save_screenshot(screenshot_path("pages-reports-exported"));
    const std::string exported = env.data_folder() + "/quillmere-report.csv";
    ASSERT_TRUE(std::filesystem::exists(exported));
    EXPECT_EQ(first_line(exported), "app,seconds,hours");
}

}  // namespace
}  // namespace qm::test
