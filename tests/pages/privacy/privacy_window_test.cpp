// The Privacy page in the real window under a private X server, from a seeded day, used with
// the mouse and keyboard as a person would: a Never rule, erasing the day, exporting everything.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "db/entries.h"
#include "db/statement.h"
#include "db/settings.h"
#include "main/shell/days.h"
#include "support/store.h"
#include "support/temp_env.h"
#include "support/window_harness.h"
#include "support/xserver.h"

namespace qm::test {
namespace {

// Window-relative places at the starting size of 1240 x 860.
constexpr int kEraseDayX = 288, kExportX = 558, kActionsY = 314;
// The rule field and its Add button share one row, and Erase day and Export share another, so a
// test clicks them at the same y.
constexpr int kRuleFieldX = 400, kAddX = 795, kEditorY = 519;
// After each click the pointer is moved to this point before the test waits or takes a screenshot.
constexpr int kRestX = 700, kRestY = 848;
constexpr int kNavAppearanceX = 63, kNavAppearanceY = 407, kNavPrivacyX = 48, kNavPrivacyY = 499;
constexpr int kLightX = 441, kLightY = 238;  // on the Appearance page

// Each test gets its own temporary environment and a 1600 x 1000 X server. SetUp seeds the store
// before the window app starts, so the app opens on data that is already there.
struct PrivacyWindow : ::testing::Test {
    TempEnv env;
    XServer x{1600, 1000};
    // The start of today's day. It is set in SetUp and used later to check that Erase day removed
    // every entry from today on.
    int64_t today = 0;

    void SetUp() override {
        ASSERT_TRUE(x.ok()) << "Xvfb did not start";
        db::Db db = open_store_or_fail();
        db::set_setting(db, "paused", "1");  // keep the recorder from adding the test's own windows
        // The seeded times are minutes from the start of a day, so the rows land inside today or
        // yesterday whatever time the test runs.
        today = day_bounds(0).start;
        const int64_t yesterday = day_bounds(-1).start;
        // Turns minute offsets into seconds from the day start and builds the program path as
        // /usr/bin/ plus the app name, the form the Never rule is typed in.
        const auto add = [&](int64_t day, int from_min, int to_min, const char* app, const char* title) {
            db::insert_captured_chunk(db, day + from_min * 60, day + to_min * 60, std::string("/usr/bin/") + app, app,
                                      title, "activity");
        };
        add(today, 9 * 60, 10 * 60, "code", "main.cpp");
        add(today, 10 * 60, 10 * 60 + 20, "slack", "#design");
        add(today, 10 * 60 + 20, 11 * 60, "code", "view.cpp");
        add(today, 11 * 60, 11 * 60 + 5, "slack", "#general");
        add(yesterday, 14 * 60, 15 * 60, "code", "yesterday.cpp");
        db::set_app_level(db, "/usr/bin/code", "code", db::AppLevel::AppOnly);
    }
    // Counts chunk rows that match the given SQL condition. It opens a fresh connection on each
    // call so it sees what the running app wrote, and it gives -1 when the query returns no value.
    int64_t entries(const char* where) {
        db::Db db = open_store_or_fail();
        return db::query_int(db, std::string("SELECT COUNT(*) FROM chunk WHERE ") + where, {}).value_or(-1);
    }
};

// If the file cannot be opened, getline fails and the result is an empty string.
std::string first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

TEST_F(PrivacyWindow, ANeverRuleErasesTheDayErasesAndEverythingExports) {
    RunningApp app(x.display, "privacy");
    ASSERT_TRUE(app.wait_for_window());
    app.move(kRestX, kRestY);
    app.save_screenshot(screenshot_path("privacy-seeded"));

    app.click(kRuleFieldX, kEditorY);
    app.type("  /usr/bin/slack  ");
    app.click(kAddX, kEditorY);
    app.move(kRestX, kRestY);
    // Matches rows that have an exe_hash which no app_only rule covers. With code covered, these
    // are slack's two rows.
    const std::string slack_hash = "exe_hash <> '' AND exe_hash NOT IN (SELECT exe_hash FROM app_rule WHERE level='app_only')";
    EXPECT_TRUE(wait_until([&] { return entries(slack_hash.c_str()) == 0; }, 15000)) << "slack's entries are gone";
    {
        db::Db db = open_store_or_fail();
        EXPECT_EQ(db::app_level(db, "/usr/bin/slack"), db::AppLevel::Never);
    }
    // Five seeded rows minus slack's two leaves code's three.
    EXPECT_EQ(entries("1"), 3) << "code's entries stay";
    app.save_screenshot(screenshot_path("privacy-never-rule"));

    app.click(kEraseDayX, kActionsY);
    app.move(kRestX, kRestY);
    EXPECT_TRUE(wait_until([&] { return entries(("start_ts >= " + std::to_string(today)).c_str()) == 0; }, 15000));
    EXPECT_EQ(entries("1"), 1) << "yesterday stays";
    app.save_screenshot(screenshot_path("privacy-day-erased"));

    // Export everything writes quillmere-all.csv into the data folder, whatever range the page
    // shows.
    const std::string exported = env.data_folder() + "/quillmere-all.csv";
    app.click(kExportX, kActionsY);
    app.move(kRestX, kRestY);
    EXPECT_TRUE(wait_until([&] { return std::filesystem::exists(exported); }, 15000));
    EXPECT_EQ(first_line(exported), "date,start,end,seconds,hours,project,task,app,title,source");
    app.save_screenshot(screenshot_path("privacy-exported"));
}

// A Never rule for a Windows-style path adds one more rule to the list. The window is then shrunk
// to 980 x 640, so the list has to scroll to reach its last rule.
TEST_F(PrivacyWindow, DarkAndLightAtTheSmallestWindowScrollToTheLastRule) {
    {
        db::Db db = open_store_or_fail();
        db::set_app_level(db, "C:\\Program Files\\Editor\\editor.exe", "editor", db::AppLevel::Never);
    }
    RunningApp app(x.display, "privacy");
    ASSERT_TRUE(app.wait_for_window());
    ASSERT_TRUE(app.resize(980, 640));
    // Dark runs first. For light, the test switches the theme on the Appearance page, waits until
    // theme_mode is stored as light, and then returns to Privacy.
    for (const char* mode : {"dark", "light"}) {
        SCOPED_TRACE(mode);
        if (std::string(mode) == "light") {
            app.click(kNavAppearanceX, kNavAppearanceY);
            app.click(kLightX, kLightY);
            EXPECT_TRUE(wait_until([&] {
                db::Db db = open_store_or_fail();
                return db::get_setting(db, "theme_mode", "") == "light";
            }, 15000));
            app.click(kNavPrivacyX, kNavPrivacyY);
        }
        app.move(600, 400);
        // Button 4 scrolls up. Eight clicks bring the page back to its top before the test checks
        // that it can scroll down.
        for (int i = 0; i < 8; ++i) app.xdotool({"click", "4"});  // the page remembers where it was
        app.move(600, 399);
        app.save_screenshot(screenshot_path(std::string("privacy-min-") + mode));
        EXPECT_TRUE(app.scrolls_down()) << "the page scrolls to its last rule";
        app.save_screenshot(screenshot_path(std::string("privacy-min-") + mode + "-scrolled"));
    }
}

}  // namespace
}  // namespace qm::test
