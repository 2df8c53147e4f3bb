// The window commands that only a window manager carries out: maximise, restore and minimise.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "support/run_process.h"
#include "support/window_harness.h"
#include "support/temp_env.h"
#include "support/xserver.h"

namespace qm::test {
namespace {

constexpr int kMinimiseX = 40, kMaximiseX = 60, kButtonY = 21;

bool maximised(RunningApp& app) { return app.properties().find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos; }
bool iconic(RunningApp& app) {
    const std::string props = app.properties();
    return props.find("window state: Iconic") != std::string::npos;
}

struct WindowManagerTest : ::testing::Test {
    TempEnv env;
    XServer x{1600, 1000};
    std::unique_ptr<Background> wm;

    void SetUp() override {
        if (!x.ok()) GTEST_SKIP() << "Xvfb could not start";
        if (!platform::path_exists("/usr/bin/openbox")) GTEST_SKIP() << "openbox is not installed (scripts/setup.sh)";
        wm = std::make_unique<Background>(std::vector<std::string>{"/usr/bin/openbox"},
                                          std::vector<std::string>{"DISPLAY=" + x.display});
        // The window manager has taken the screen once it names its supporting window.
        ASSERT_TRUE(wait_until([&] {
            return run_process({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, 30, {"DISPLAY=" + x.display})
                       .out.find("window id") != std::string::npos;
        })) << "openbox did not start";
    }
};

TEST_F(WindowManagerTest, MaximiseButtonMaximisesAndRestores) {
    RunningApp app(x.display, nullptr);
    ASSERT_TRUE(app.wait_for_window());
    ASSERT_FALSE(maximised(app));
    app.click(kMaximiseX, kButtonY);
    ASSERT_TRUE(wait_until([&] { return maximised(app); }));
    ASSERT_TRUE(wait_until([&] { return app.geometry().value_or(Geometry{}).width == 1600; }));
    auto g = app.geometry();
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->width, 1600);
    EXPECT_EQ(g->height, 1000);
    // No resize zones while maximised: the corner drag changes nothing.
    app.drag(1597, 997, 1400, 800);
    g = app.geometry();
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->width, 1600);
    EXPECT_EQ(g->height, 1000);

    app.click(kMaximiseX, kButtonY);
    ASSERT_TRUE(wait_until([&] { return !maximised(app); }));
    ASSERT_TRUE(wait_until([&] { return app.geometry().value_or(Geometry{}).width == 1240; }));
    g = app.geometry();
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->width, 1240);
    EXPECT_EQ(g->height, 860);
}

// A loaded machine can hand the window a press and its release within one frame, and the click
// is lost; the double-click is tried again only once the window has had ample time to answer.
bool double_click_title_until(RunningApp& app, const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        app.double_click(600, 20);
        if (wait_until(done)) return true;
    }
    return false;
}

TEST_F(WindowManagerTest, DoubleClickOnTheTitleBarMaximisesAndRestores) {
    RunningApp app(x.display, nullptr);
    ASSERT_TRUE(app.wait_for_window());
    ASSERT_TRUE(double_click_title_until(app, [&] { return maximised(app); }));
    app.settle();
    EXPECT_TRUE(double_click_title_until(app, [&] { return !maximised(app); }));
}

TEST_F(WindowManagerTest, MinimiseButtonIconifiesTheWindow) {
    RunningApp app(x.display, nullptr);
    ASSERT_TRUE(app.wait_for_window());
    ASSERT_FALSE(iconic(app));
    app.click(kMinimiseX, kButtonY);
    EXPECT_TRUE(wait_until([&] { return iconic(app); }));
    EXPECT_TRUE(app.alive());
}

TEST_F(WindowManagerTest, MinimizedSwitchIconifiesOnTheFirstFrameOnly) {
    RunningApp app(x.display, nullptr, {"--minimized"});
    ASSERT_TRUE(app.wait_for_window());
    ASSERT_TRUE(wait_until([&] { return iconic(app); }));
    // Brought back by the user, it stays: later frames do not minimise again.
    app.xdotool({"windowactivate", app.window});
    ASSERT_TRUE(wait_until([&] { return !iconic(app); }));
    // Frames drawn after the window came back (the pictures change and stop changing) leave it shown.
    EXPECT_TRUE(app.settle());
    EXPECT_FALSE(iconic(app));
}

}  // namespace
}  // namespace qm::test
