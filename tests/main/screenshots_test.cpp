// Every page drawn from a store with a week of work in it. With QM_SCREENSHOT_DIR set (see
// scripts/screenshots.sh) the screenshots are kept there for a person to look at.
#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "db/entries.h"
#include "db/meetings.h"
#include "db/projects.h"
#include "db/settings.h"
#include "db/statement.h"
#include "support/window_harness.h"
#include "platform/platform.h"
#include "support/store.h"
#include "support/temp_env.h"
#include "support/xserver.h"

namespace qm::test {
namespace {

// A zone in which it is now mid-afternoon, so the seeded working day lies before now.
std::string afternoon_zone() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // ahead is the number of hours to add to UTC to reach 16:00, folded into -11..12. At 10 UTC it
    // is 6, and "QMT-6" makes local time 16:00. At 02 UTC it is 14 - 24 = -10, which gives
    // "QMT+10".
    int ahead = (16 - utc.tm_hour + 24) % 24;
    if (ahead > 12) ahead -= 24;
    // POSIX zones count hours west of Greenwich.
    return ahead >= 0 ? "QMT-" + std::to_string(ahead) : "QMT+" + std::to_string(-ahead);
}

// One stretch of activity in the seeded working day, repeated on each of the seven days.
struct Work {
    int start_minute;  // minutes after 09:00 local
    int minutes;
    const char* app;
    const char* title;
    int project;  // index into the seeded projects, -1 unfiled
};

void seed(db::Db& db) {
    db::add_project(db, "Harbour Bank");
    db::add_project(db, "Lumen Studio");
    db::add_project(db, "Internal");
    std::vector<db::Project> projects = db::list_projects(db);
    for (const db::Project& p : projects) {
        if (p.name == "Harbour Bank") {
            db::add_task(db, p.id, "Onboarding flow");
            db::add_task(db, p.id, "Code review");
        }
        if (p.name == "Lumen Studio") db::add_task(db, p.id, "Brand refresh");
    }
    projects = db::list_projects(db);
    // Maps an index into names to the id of the project with that name in the list read just
    // above. Index -1 maps to no project.
    auto project_id = [&](int index) -> std::optional<int64_t> {
        static const char* names[] = {"Harbour Bank", "Lumen Studio", "Internal"};
        if (index < 0) return std::nullopt;
        for (const db::Project& p : projects)
            if (p.name == names[index]) return p.id;
        return std::nullopt;
    };
    const Work day[] = {
        {0, 35, "code", "onboarding.tsx - harbour-web - Visual Studio Code", 0},
        {35, 12, "firefox", "Pull request #412 - GitHub - Mozilla Firefox", 0},
        {47, 8, "slack", "Slack - #harbour-dev", -1},
        {55, 50, "figma", "Lumen brand refresh - Figma", 1},
        {105, 15, "thunderbird", "Inbox - Thunderbird", -1},
        {150, 70, "code", "api/payments.rs - harbour-core - Visual Studio Code", 0},
        {220, 25, "firefox", "Lumen moodboard - Mozilla Firefox", 1},
        {245, 20, "libreoffice", "Q3 planning.ods - LibreOffice Calc", 2},
        {280, 40, "code", "README.md - quill-notes - Visual Studio Code", -1},
    };
    const int64_t now = platform::unix_now();
    std::tm local{};
    const std::time_t t = static_cast<std::time_t>(now);
    localtime_r(&t, &local);
    local.tm_hour = 9;
    local.tm_min = 0;
    local.tm_sec = 0;
    // mktime turns today's date at 09:00 local time, in the zone that the test's environment set,
    // into seconds since the epoch.
    const int64_t nine = static_cast<int64_t>(std::mktime(&local));
    for (int back = 0; back < 7; ++back) {
        const int64_t base = nine - int64_t{back} * 86400;
        for (const Work& w : day) {
            // Each day further back starts its work 7 minutes later, so the days are not copies.
            // On the third day back, the first stretch starts at 09:21.
            const int64_t start = base + w.start_minute * 60 + back * 7 * 60;
            const int64_t end = start + w.minutes * 60;
            // A stretch that is not over by now is left out, so no captured chunk ends in the
            // future.
            if (end > now) continue;
            auto id = db::insert_captured_chunk(db, start, end, std::string("/usr/bin/") + w.app, w.app, w.title,
                                                "activity");
            // Captured chunks are inserted unfiled; those with a project index are filed
            // afterwards by setting chunk.project_id directly.
            if (id && w.project >= 0) {
                db::run_statement(db, "UPDATE chunk SET project_id = ?1 WHERE id = ?2",
                                  {*project_id(w.project), *id});
            }
        }
        // 11:00 to 11:30 of each day is recorded as idle.
        db::insert_captured_chunk(db, base + 120 * 60, base + 150 * 60, "", "", "", "idle");
        db::add_manual_entry(db, base + 330 * 60, base + 360 * 60, "Call with Harbour Bank", project_id(0),
                             std::nullopt);
        // Each day's 10:00 stand-up gets a key of its own, from standup-0 to standup-6.
        db::insert_calendar_event(db, base + 60 * 60, base + 90 * 60, "Harbour stand-up",
                                  "standup-" + std::to_string(back));
    }
    db::set_setting(db, "paused", "1");  // the pages stay as seeded while they are photographed
}

TEST(Screenshots, EveryPageOfASeededStoreDrawsAPageOfItsOwn) {
    TempEnv env(afternoon_zone().c_str());
    XServer x(1600, 1000);
    if (!x.ok()) GTEST_SKIP() << "Xvfb could not start";
    {
        db::Db db = test::open_store_or_fail();
        ASSERT_TRUE(db.connection);
        seed(db);
    }
    const auto keep = platform::env_var("QM_SCREENSHOT_DIR");
    // Without a non-empty QM_SCREENSHOT_DIR, the pictures go to the temporary root and are not
    // kept.
    const std::string folder = keep && !keep->empty() ? *keep : env.root;
    ASSERT_TRUE(platform::make_dirs(folder));

    const char* tabs[] = {"timeline", "insights", "projects", "reports", "brief",
                          "calendar", "appearance", "settings", "privacy"};
    std::set<std::vector<uint8_t>> seen;
    for (int i = 0; i < 9; ++i) {
        // A fresh app runs for each of the nine tab names on the same display.
        RunningApp app(x.display, tabs[i]);
        ASSERT_TRUE(app.wait_for_window()) << tabs[i];
        app.move(900, 850);
        const std::string path = folder + "/" + std::to_string(i) + "-" + tabs[i] + ".png";
        ASSERT_TRUE(app.save_screenshot(path)) << path;
        auto bytes = platform::read_file(path);
        ASSERT_TRUE(bytes.has_value()) << path;
        auto image = decode_png(bytes->data(), bytes->size());
        ASSERT_TRUE(image.has_value()) << path;
        EXPECT_EQ(image->width, 1240);
        EXPECT_EQ(image->height, 860);
        // Each tab's cropped region must be new to the set, because insert's second member is
        // false for a duplicate. Two tabs that draw the same picture there fail the test.
        EXPECT_TRUE(seen.insert(crop(*image, 197, 57, 1043, 775)).second) << tabs[i];
        EXPECT_TRUE(app.alive()) << tabs[i];
    }
}

}  // namespace
}  // namespace qm::test
