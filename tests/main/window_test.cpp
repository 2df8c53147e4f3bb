#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "db/settings.h"
#include "support/window_harness.h"
#include "platform/platform.h"
#include "support/store.h"
#include "support/temp_env.h"
#include "support/xserver.h"

namespace qm::test {
namespace {

// Layout of the chrome in window coordinates (one point is one pixel under Xvfb).
constexpr int kNavRowX = 60;
int nav_row_y(int index) { return 132 + 46 * index; }
constexpr int kPauseX = 60;
constexpr int kPauseY = 586;
constexpr int kCloseX = 20, kMinimiseX = 40, kMaximiseX = 60, kButtonY = 21;
// The page area: right of the nav panel, between the search panel and the footer.
constexpr int kPageX = 197, kPageY = 99, kPageW = 1040, kPageH = 730;
// A neutral place for the pointer while screenshots are taken: the footer line.
constexpr int kRestX = 900, kRestY = 850;

struct WindowTest : ::testing::Test {
    TempEnv env;
    XServer x{1600, 1000};

    void SetUp() override {
        if (!x.ok()) GTEST_SKIP() << "Xvfb could not start";
    }

    std::string stored(const char* key) {
        db::Db db = test::open_store_or_fail();
        if (!db.connection) return "<no store>";
        return db::get_setting(db, key, "<unset>");
    }

    void pause_recording() {
        db::Db db = test::open_store_or_fail();
        ASSERT_TRUE(db.connection);
        db::set_setting(db, "paused", "1");
    }

    std::vector<uint8_t> page_pixels(RunningApp& app) {
        app.move(kRestX, kRestY);
        auto shot = app.screenshot();
        EXPECT_TRUE(shot.has_value());
        const auto g = app.geometry();
        if (!shot || !g) return {};
        return crop(*shot, g->x + kPageX, g->y + kPageY, kPageW, kPageH);
    }
};

TEST_F(WindowTest, OpensOneUndecoratedWindowAtItsSize) {
    RunningApp app(x.display, nullptr);
    ASSERT_TRUE(app.wait_for_window());
    ProcessResult names = app.xdotool({"getwindowname", app.window});
    EXPECT_EQ(names.out, "Quillmere\n");
    const auto g = app.geometry();
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->width, 1240);
    EXPECT_EQ(g->height, 860);
    ProcessResult all = app.xdotool({"search", "--name", "Quillmere"});
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 1);
    // The recorder thread runs beside the window.
    EXPECT_TRUE(wait_until([&] { return platform::path_exists(env.data_folder() + "/recording.lock"); }));
    EXPECT_TRUE(app.settle());
    EXPECT_TRUE(app.alive());
}

TEST_F(WindowTest, EveryStartPageDrawsAPageOfItsOwn) {
    const char* tabs[] = {"timeline", "insights", "projects", "reports", "brief",
                          "calendar", "appearance", "settings", "privacy"};
    std::set<std::vector<uint8_t>> pages;
    for (const char* tab : tabs) {
        RunningApp app(x.display, tab);
        ASSERT_TRUE(app.wait_for_window()) << tab;
        std::vector<uint8_t> pixels = page_pixels(app);
        ASSERT_FALSE(pixels.empty()) << tab;
        EXPECT_TRUE(pages.insert(pixels).second) << tab << " looks like an earlier page";
        EXPECT_TRUE(app.alive()) << tab;
    }
}

TEST_F(WindowTest, NavRowsSwitchToThePageTheyName) {
    pause_recording();  // so the pages show the same figures from one screenshot to the next
    std::vector<uint8_t> reports_direct;
    {
        RunningApp app(x.display, "reports");
        ASSERT_TRUE(app.wait_for_window());
        reports_direct = page_pixels(app);
    }
    RunningApp app(x.display, nullptr);
    ASSERT_TRUE(app.wait_for_window());
    const std::vector<uint8_t> timeline = page_pixels(app);
    app.click(kNavRowX, nav_row_y(3));
    const std::vector<uint8_t> reports = page_pixels(app);
    EXPECT_GT(pixels_differing(reports, timeline), 1000u);
    EXPECT_EQ(pixels_differing(reports, reports_direct), 0u);
    app.click(kNavRowX, nav_row_y(0));
    EXPECT_EQ(pixels_differing(page_pixels(app), timeline), 0u);
}

TEST_F(WindowTest, PauseButtonStoresTheFlagAndChangesTheNavPanel) {
    RunningApp app(x.display, nullptr);
    ASSERT_TRUE(app.wait_for_window());
    auto nav_bottom = [&] {
        app.move(kRestX, kRestY);
        auto shot = app.screenshot();
        const auto g = app.geometry();
        return shot && g ? crop(*shot, g->x, g->y + 540, 196, 80) : std::vector<uint8_t>{};
    };
    const std::vector<uint8_t> recording = nav_bottom();
    EXPECT_NE(stored("paused"), "1");
    app.click(kPauseX, kPauseY);
    EXPECT_TRUE(wait_until([&] { return stored("paused") == "1"; })) << stored("paused");
    const std::vector<uint8_t> paused = nav_bottom();
    EXPECT_GT(pixels_differing(paused, recording), 100u);
    app.click(kPauseX, kPauseY);
    EXPECT_TRUE(wait_until([&] { return stored("paused") == "0"; })) << stored("paused");
    EXPECT_EQ(pixels_differing(nav_bottom(), recording), 0u);
}

TEST_F(WindowTest, CloseButtonEndsTheProgramCleanly) {
    RunningApp app(x.display, nullptr);
    ASSERT_TRUE(app.wait_for_window());
    const std::string file = env.data_folder() + "/tollivane.db";
    // The window and the recorder beside it both have the store open.
    EXPECT_TRUE(wait_until([&] { return platform::path_exists(env.data_folder() + "/recording.lock"); }));
    EXPECT_TRUE(platform::path_exists(file + "-wal"));
    app.click(kCloseX, kButtonY);
    EXPECT_EQ(app.wait_exit(10), 0);
    // Every connection was closed, so SQLite folded the log back and removed it.
    EXPECT_FALSE(platform::path_exists(file + "-wal"));
    EXPECT_FALSE(platform::path_exists(file + "-shm"));
    EXPECT_FALSE(platform::path_exists(env.data_folder() + "/recording.lock"));
}

TEST_F(WindowTest, DraggingTheTitleBarMovesTheWindow) {
    RunningApp app(x.display, nullptr);
    ASSERT_TRUE(app.wait_for_window());
    const auto before = app.geometry();
    ASSERT_TRUE(before.has_value());
    // Under the painted title, which must not get in the way.
    app.drag(620, 20, 760, 110);
    const auto after = app.geometry();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->x, before->x + 140);
    EXPECT_EQ(after->y, before->y + 90);
    EXPECT_EQ(after->width, 1240);
    EXPECT_EQ(after->height, 860);
    // Pressing below the title bar moves nothing.
    app.drag(620, 300, 700, 350);
    const auto still = app.geometry();
    ASSERT_TRUE(still.has_value());
    EXPECT_EQ(still->x, after->x);
    EXPECT_EQ(still->y, after->y);
}

TEST_F(WindowTest, ResizeZonesResizeDownToTheMinimumSize) {
    RunningApp app(x.display, nullptr);
    ASSERT_TRUE(app.wait_for_window());
    {
        // Grow from the bottom-right corner.
        app.drag(1237, 857, 1297, 897);
        const auto g = app.geometry();
        ASSERT_TRUE(g.has_value());
        EXPECT_EQ(g->width, 1300);
        EXPECT_EQ(g->height, 900);
    }
    {
        // Shrink far past the minimum from the right edge and then from the bottom edge.
        app.drag(1297, 450, 300, 450);
        app.drag(600, 897, 600, 100);
        const auto g = app.geometry();
        ASSERT_TRUE(g.has_value());
        EXPECT_EQ(g->width, 980);
        EXPECT_EQ(g->height, 640);
    }
    {
        // Away from the screen's corner, the top-left corner grows the window up and left while
        // the bottom-right corner stays where it was.
        app.drag(500, 20, 700, 220);
        const auto before = app.geometry();
        ASSERT_TRUE(before.has_value());
        ASSERT_EQ(before->x, 200);
        app.drag(2, 2, -48, -38);
        const auto g = app.geometry();
        ASSERT_TRUE(g.has_value());
        EXPECT_EQ(g->x, before->x - 50);
        EXPECT_EQ(g->y, before->y - 40);
        EXPECT_EQ(g->x + g->width, before->x + before->width);
        EXPECT_EQ(g->y + g->height, before->y + before->height);
    }
    EXPECT_TRUE(app.alive());
}

TEST(WindowStart, NoDisplayEndsWithAnErrorLine) {
    TempEnv env;
    ProcessResult r = run_process({QM_BINARY}, 60, {"DISPLAY=:9999", "QUILLMERE_CAPTURE_MODE=1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.back(), '\n');
}

TEST(WindowStart, StoreThatCannotOpenEndsWithItsMessage) {
    TempEnv env;
    XServer x;
    if (!x.ok()) GTEST_SKIP() << "Xvfb could not start";
    // A file where the data folder's parent should be: nothing can be created under it.
    const std::string blocked = env.root + "/not-a-folder";
    ASSERT_TRUE(platform::write_file(blocked, std::string("x")));
    ProcessResult r = run_process({QM_BINARY}, 60, {"DISPLAY=" + x.display, "LOCALAPPDATA=" + blocked,
                                                    "QUILLMERE_CAPTURE_MODE=1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("open database"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace qm::test
