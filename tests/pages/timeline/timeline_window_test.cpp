// The Timeline in the real window under a private X server, from a seeded store, driven with the
// mouse and keyboard as a person would: file a block, split one, add time by hand, search.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "db/meetings.h"
#include "db/projects.h"
#include "db/settings.h"
#include "main/shell/days.h"
#include "pages/timeline/timeline_fixture.h"
#include "support/window_harness.h"
#include "support/xserver.h"

namespace qm::test {
namespace {

struct Seeded {
    int64_t day = 0;
    int64_t acme = 0;
    int64_t logo = 0;
    int64_t figma = 0;  // 09:00 to 10:30
    int64_t slack = 0;  // 10:30 to 10:45
    int64_t code = 0;   // 13:00 to 15:00
};

Seeded seed_store(db::Db& db) {
    Seeded s;
    s.day = day_bounds(0).start;
    db::set_setting(db, "paused", "1");  // keep the recorder from adding the test's own windows
    db::add_project(db, "Acme Rebrand");
    db::add_project(db, "Beacon Labs");
    for (const db::Project& p : db::list_projects(db))
        if (p.name == "Acme Rebrand") s.acme = p.id;
    db::add_task(db, s.acme, "Logo");
    s.logo = db::list_tasks(db, s.acme).at(0).id;
    const auto add = [&](int from_min, int to_min, const char* app, const char* title, const char* kind = "activity") {
        return db::insert_captured_chunk(db, s.day + from_min * 60, s.day + to_min * 60, std::string("/usr/bin/") + app,
                                         app, title, kind)
            .value_or(-1);
    };
    s.figma = add(9 * 60, 10 * 60 + 30, "Figma", "Acme logo v3");
    s.slack = add(10 * 60 + 30, 10 * 60 + 45, "Slack", "#acme-design");
    add(10 * 60 + 45, 12 * 60, "Firefox", "Brand guidelines - Acme");
    add(12 * 60, 13 * 60, "", "", "idle");
    s.code = add(13 * 60, 15 * 60, "Code", "beacon/src/api.rs");
    db::insert_calendar_event(db, s.day + 11 * 3600, s.day + 11 * 3600 + 1800, "Design review with Acme", "uid-1");
    return s;
}

struct TimelineWindow : ::testing::Test {
    TempEnv env{"Europe/Berlin"};
    XServer x{1600, 1000};
    Seeded seeded;
    std::unique_ptr<RunningApp> app;

    void SetUp() override {
        ASSERT_TRUE(x.ok()) << "Xvfb did not start";
        db::Db db = open_store_or_fail();
        seeded = seed_store(db);
    }
    void open() {
        app = std::make_unique<RunningApp>(x.display, nullptr);
        ASSERT_TRUE(app->wait_for_window()) << "no window appeared";
        pause_ms(2500);
    }
    // The window's area, kept under the build folder; its path.
    std::string screenshot(const std::string& name) {
        const std::string path = screenshot_path(name);
        EXPECT_TRUE(app->save_screenshot(path)) << name;
        return path;
    }
    std::vector<db::Chunk> rows() {
        db::Db db = open_store_or_fail();
        return db::query_chunks(db, "SELECT id,start_ts,end_ts,app,title,kind,project_id,task_id FROM chunk ORDER BY start_ts, id",
                                {});
    }
};

// Where the page's controls sit in the 1240 x 860 window, in pixels from its top-left corner, for
// the seeded day (09:00 to 15:00 at the smallest fitted zoom).
constexpr int kFigmaX = 800, kFigmaY = 300;
constexpr int kCodeX = 800, kCodeY = 780;
constexpr int kSplitFieldX = 888, kSplitButtonX = 947;  // with no task drop-down
constexpr int kPickerX = 472, kPickerY = 767;
constexpr int kAcmeEntryY = 817;
constexpr int kTaskPickerX = 662, kLogoEntryX = 602;
constexpr int kFileItX = 787, kBarButtonsY = 768;  // with the task drop-down shown
constexpr int kAddByHandX = 634, kAddByHandY = 130;
constexpr int kWhatX = 361, kFromX = 563, kFormFieldsY = 313;
constexpr int kAddEntryX = 482, kAddEntryY = 365;
constexpr int kSearchX = 403, kSearchY = 70;
constexpr int kClearX = 635;
constexpr int kPreviousDayX = 233, kPreviousDayY = 130;

TEST_F(TimelineWindow, FileSplitAddByHandAndSearch) {
    open();
    screenshot("timeline-day");

    // File the Figma block to a project through the selection bar.
    app->click(kFigmaX, kFigmaY);
    screenshot("timeline-selected");
    app->click(kPickerX, kPickerY);
    app->click(kPickerX, kAcmeEntryY);
    app->click(kTaskPickerX, kPickerY);  // Acme has a task, so its drop-down follows
    app->click(kLogoEntryX, kAcmeEntryY);
    app->click(kFileItX, kBarButtonsY);
    screenshot("timeline-filed");
    {
        const auto all = rows();
        const auto figma = std::find_if(all.begin(), all.end(), [&](const db::Chunk& c) { return c.id == seeded.figma; });
        ASSERT_NE(figma, all.end());
        EXPECT_EQ(figma->project_id, seeded.acme);
        EXPECT_EQ(figma->task_id, seeded.logo);
        for (const db::Chunk& c : all) {
            if (c.id != seeded.figma) {
                EXPECT_FALSE(c.project_id.has_value()) << c.app;
            }
        }
    }

    // Split the two-hour Code block after 30 minutes.
    app->click(kCodeX, kCodeY);
    app->click(kSplitFieldX, kBarButtonsY);
    app->type("30");
    screenshot("timeline-split-typed");
    app->click(kSplitButtonX, kBarButtonsY);
    screenshot("timeline-split");
    {
        std::vector<std::pair<int64_t, int64_t>> code;
        for (const db::Chunk& c : rows())
            if (c.app == "Code") code.emplace_back(c.start_ts - seeded.day, c.end_ts - seeded.day);
        const std::vector<std::pair<int64_t, int64_t>> expected{{13 * 3600, 13 * 3600 + 1800},
                                                                {13 * 3600 + 1800, 15 * 3600}};
        EXPECT_EQ(code, expected);
    }

    // Add 30 minutes by hand at 16:00.
    app->click(kAddByHandX, kAddByHandY);
    screenshot("timeline-add-open");
    app->click(kWhatX, kFormFieldsY);
    app->type("Call with Acme");
    app->click(kFromX, kFormFieldsY);
    app->key("ctrl+a");
    app->type("16:00");
    screenshot("timeline-add-filled");
    app->click(kAddEntryX, kAddEntryY);
    screenshot("timeline-added");
    {
        std::vector<db::Chunk> manual;
        for (const db::Chunk& c : rows())
            if (c.kind == "manual") manual.push_back(c);
        ASSERT_EQ(manual.size(), 1u);
        EXPECT_EQ(manual[0].start_ts, seeded.day + 16 * 3600);
        EXPECT_EQ(manual[0].end_ts, seeded.day + 16 * 3600 + 1800);
        EXPECT_EQ(manual[0].title, "Call with Acme");
        EXPECT_EQ(manual[0].app, "Added by hand");
        EXPECT_FALSE(manual[0].project_id.has_value());  // the picker followed the unfiled Code block
    }

    // Search: the hits replace the day while the box holds text.
    app->click(kSearchX, kSearchY);
    app->type("acme");
    const std::string search = screenshot("timeline-search");
    ProcessResult differs = run_process({"compare", "-metric", "AE", "-fuzz", "5%",
                                         screenshot_path("timeline-added"), search,
                                         "/dev/null"},
                                        30);
    EXPECT_GT(std::stoll("0" + differs.err), 20000) << differs.err;

    // "Clear" brings the day back; the day before holds nothing and says so.
    app->click(kClearX, kSearchY);
    const std::string cleared = screenshot("timeline-cleared");
    ProcessResult same = run_process({"compare", "-metric", "AE", "-fuzz", "5%",
                                      screenshot_path("timeline-added"), cleared, "/dev/null"},
                                     30);
    EXPECT_LT(std::stoll("0" + same.err), 2000) << same.err;  // the caret and hover may differ
    app->click(kPreviousDayX, kPreviousDayY);
    const std::string empty = screenshot("timeline-empty-day");
    ProcessResult other = run_process({"compare", "-metric", "AE", "-fuzz", "5%", cleared, empty, "/dev/null"}, 30);
    EXPECT_GT(std::stoll("0" + other.err), 20000) << other.err;
}

}  // namespace
}  // namespace qm::test
