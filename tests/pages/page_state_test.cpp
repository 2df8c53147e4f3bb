// Each page keeps what it remembers in its record of the application state, so two application
// records never share a page's reads.
#include <gtest/gtest.h>

#include <functional>

#include "main/shell/app_state.h"
#include "pages/pages.h"
#include "support/headless_ui.h"
#include "support/store.h"
#include "support/temp_env.h"

namespace qm {
namespace {

// Each page is drawn for two records, each with its own store. Drawing for the first record must
// fill only that record's flag, which shows the read lands in the record passed in and not in
// anything the records share.
TEST(PageState, EachPageReadsIntoItsOwnApplicationRecord) {
    test::TempEnv env("UTC");
    test::HeadlessUi ui(ImVec2(1000.0f, 800.0f));
    struct Case {
        const char* page;
        std::function<void(AppState&)> draw;
        std::function<bool(const AppState&)> filled;
    };
    const Case cases[] = {
        {"timeline", timeline_page, [](const AppState& a) { return a.timeline.day.filled; }},
        {"insights", insights_page, [](const AppState& a) { return a.insights.cache.filled; }},
        {"projects", projects_page, [](const AppState& a) { return a.projects.cache.filled; }},
        {"reports", reports_page, [](const AppState& a) { return a.reports.cache.filled; }},
    };
    for (const Case& c : cases) {
        AppState first = make_app_state(test::open_store_or_fail(), {}, false);
        AppState second = make_app_state(test::open_store_or_fail(), {}, false);
        // Runs one headless frame of the page for the first record.
        ui.frame([&] { c.draw(first); });
        EXPECT_TRUE(c.filled(first)) << c.page;
        // This is checked before the second record is drawn, so any fill seen here could only have
        // come from the first draw.
        EXPECT_FALSE(c.filled(second)) << c.page << ": another record's read leaked into this one";
        ui.frame([&] { c.draw(second); });
        EXPECT_TRUE(c.filled(second)) << c.page;
    }
}

}  // namespace
}  // namespace qm
