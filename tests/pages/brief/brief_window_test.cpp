// The Client Brief page in the real window under a private X server, from a filed week, as a
// person would use it: the preview, Generate without a key, and with one on a machine that
// reaches no outside host.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "db/settings.h"
#include "pages/brief/brief_seed.h"
#include "support/window_harness.h"
#include "support/xserver.h"

namespace qm::test {
namespace {

// Where things sit in the window once the page is scrolled to its end, in pixels from the
// window's top-left corner.
constexpr int kGenerateX = 294;
constexpr int kGenerateY = 784;
constexpr int kKeyFieldX = 440;
constexpr int kKeyFieldY = 681;
// The right part of the top bar, where status_text shows.
constexpr int kStatusX = 620;
constexpr int kStatusY = 45;
constexpr int kStatusW = 610;
constexpr int kStatusH = 50;

struct BriefWindow : ::testing::Test {
    TempEnv env{"Europe/Berlin"};
    XServer x{1600, 1000};
    void SetUp() override {
        ASSERT_TRUE(x.ok()) << "Xvfb did not start";
        db::Db db = open_store_or_fail();
        db::set_setting(db, "paused", "1");  // keep the recorder from adding the test's own windows
        seed_filed_week(db);
    }

    // The window's pixels in a rectangle, or empty when no screenshot could be taken.
    static std::vector<uint8_t> area(RunningApp& app, int x0, int y0, int w, int h) {
        const auto g = app.geometry();
        const auto shot = app.screenshot();
        if (!g || !shot) return {};
        return crop(*shot, g->x + x0, g->y + y0, w, h);
    }
    // Takes screenshots until the rectangle differs from before, for at most seconds.
    static bool wait_for_change(RunningApp& app, const std::vector<uint8_t>& before, int x0, int y0, int w, int h,
                                int seconds) {
        return wait_until(
            [&] {
                const auto now = area(app, x0, y0, w, h);
                return !now.empty() && pixels_differing(before, now) > 20;
            },
            seconds * 1000);
    }
    // Takes screenshots until the rectangle looks as expected again, for at most seconds.
    static bool wait_for_match(RunningApp& app, const std::vector<uint8_t>& expected, int x0, int y0, int w, int h,
                               int seconds) {
        return wait_until([&] { return pixels_differing(expected, area(app, x0, y0, w, h)) < 50; }, seconds * 1000);
    }
    static void scroll_to_end(RunningApp& app) {
        app.move(700, 500);
        for (int i = 0; i < 12; ++i) app.xdotool({"click", "5"});
    }
};

TEST_F(BriefWindow, PreviewThenGenerateWithoutAndWithAKey) {
    RunningApp app(x.display, "brief");
    ASSERT_TRUE(app.wait_for_window()) << "no window appeared";
    ASSERT_TRUE(app.save_screenshot(screenshot_path("brief-preview")));

    const auto top = area(app, 0, 0, 1240, 860);
    scroll_to_end(app);
    ASSERT_TRUE(wait_for_change(app, top, 0, 0, 1240, 860, 10)) << "the page did not scroll";
    const auto button = area(app, kGenerateX - 70, kGenerateY - 16, 150, 32);
    ASSERT_TRUE(app.save_screenshot(screenshot_path("brief-end")));

    // No key: the sentence asks for one.
    auto status = area(app, kStatusX, kStatusY, kStatusW, kStatusH);
    app.click(kGenerateX, kGenerateY);
    ASSERT_TRUE(wait_for_change(app, status, kStatusX, kStatusY, kStatusW, kStatusH, 10)) << "no sentence appeared";
    ASSERT_TRUE(app.save_screenshot(screenshot_path("brief-no-key")));

    // With a key: the request cannot reach the vendor's host from here, and the button comes back.
    app.click(kKeyFieldX, kKeyFieldY);
    app.type("sk-test-window-key");
    status = area(app, kStatusX, kStatusY, kStatusW, kStatusH);
    app.click(kGenerateX, kGenerateY);
    ASSERT_TRUE(wait_for_change(app, status, kStatusX, kStatusY, kStatusW, kStatusH, 40)) << "no answer sentence";
    const auto answered = area(app, kStatusX, kStatusY, kStatusW, kStatusH);
    // The "Writing a brief" sentence may show first; wait until the answer replaces it.
    wait_for_change(app, answered, kStatusX, kStatusY, kStatusW, kStatusH, 3);
    ASSERT_TRUE(app.save_screenshot(screenshot_path("brief-unreachable")));
    // With the pointer away, the button looks as before the clicks: "Generate Client Brief", enabled.
    app.move(700, 300);
    EXPECT_TRUE(wait_for_match(app, button, kGenerateX - 70, kGenerateY - 16, 150, 32, 5));
    // The typed key was not kept: Remember was off.
    db::Db db = open_store_or_fail();
    EXPECT_EQ(db::get_setting(db, "brief_openai_key", "none"), "none");
}

}  // namespace
}  // namespace qm::test
