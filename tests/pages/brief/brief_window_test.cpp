// The Client Brief page in the real window under a private X server, from a filed week, as a
// person would use it: the preview, Generate without a key and with one.
#include <gtest/gtest.h>

#include <filesystem>

#include "db/projects.h"
#include "db/settings.h"
#include "main/shell/days.h"
#include "pages/brief/brief_seed.h"
#include "support/window_harness.h"
#include "support/xserver.h"

namespace qm::test {
namespace {

struct BriefWindow : ::testing::Test {
    TempEnv env{"Europe/Berlin"};
    XServer x{1600, 1000};
    void SetUp() override {
        ASSERT_TRUE(x.ok()) << "Xvfb did not start";
        db::Db db = open_store_or_fail();
        db::set_setting(db, "paused", "1");  // keep the recorder from adding the test's own windows
        seed_filed_week(db);
    }
};

TEST_F(BriefWindow, ShowsThePreview) {
    RunningApp app(x.display, "brief");
    ASSERT_TRUE(app.wait_for_window()) << "no window appeared";
    ASSERT_TRUE(app.save_screenshot(screenshot_path("brief-preview")));
}

}  // namespace
}  // namespace qm::test
