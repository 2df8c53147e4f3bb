/*
 * Checks that the page caches re-read the store only when their key changes or the store's
 * contents change. A change counts whether it was written through the reading connection or
 * through a second connection to the same store. The generic cached_read is tested with a counting
 * reader, then the report, insights and projects caches are checked for showing another
 * connection's writes on their next read.
 */
#include "main/shell/store_cache.h"

#include <gtest/gtest.h>

#include "pages/insights/insights.h"
#include "pages/projects/projects.h"
#include "pages/page_store_test.h"
#include "pages/reports/reports.h"

namespace qm::pages {
namespace {

struct PageCache : test::PageStoreTest {
    int64_t day = at(2026, 7, 1);
    // A second connection to the same store, as the recorder thread or another process has.
    db::Db other = test::open_store_or_fail();
};

TEST_F(PageCache, ReadsAgainOnlyWhenKeyOrStoreChanges) {
    StoreCache<int, int> cache;
    int reads = 0;
    // Each call of read returns a new count, so the returned value shows which read produced the
    // cached result.
    auto read = [&] { return ++reads; };
    EXPECT_EQ(cached_read(cache, db, 1, read), 1);
    EXPECT_EQ(cached_read(cache, db, 1, read), 1);
    EXPECT_EQ(reads, 1) << "nothing changed: no second read";
    EXPECT_EQ(cached_read(cache, db, 2, read), 2) << "new inputs";
    activity(day, day + 60, "Editor");  // this connection's own write
    EXPECT_EQ(cached_read(cache, db, 2, read), 3);
    activity(day + 60, day + 120, "Editor", "", &other);
    EXPECT_EQ(cached_read(cache, db, 2, read), 4) << "another connection's write";
    EXPECT_EQ(cached_read(cache, db, 2, read), 4);
    // A different connection never reuses what another one read.
    EXPECT_EQ(cached_read(cache, other, 2, read), 5);
}

TEST_F(PageCache, ReportShowsAnotherConnectionsEntryOnTheNextRead) {
    ReportCache cache;
    const std::string date = "2026-07-01";
    activity(day + 3600, day + 3660, "Editor");
    const ReportData& first = report_data(cache, db, Period::Custom, date, date, db::GroupBy::App, 1);
    ASSERT_EQ(first.rows.size(), 1u);
    EXPECT_EQ(first.total, 60);

    activity(day + 7200, day + 7320, "Browser", "", &other);
    const ReportData& second = report_data(cache, db, Period::Custom, date, date, db::GroupBy::App, 1);
    ASSERT_EQ(second.rows.size(), 2u);
    // Browser sorts first with 120 seconds against Editor's 60, and the total is 60 + 120 = 180.
    EXPECT_EQ(second.rows[0].name, "Browser");
    EXPECT_EQ(second.total, 180);

    // The recorder extending an entry in place changes the figures too.
    db::run_statement(other, "UPDATE chunk SET end_ts=end_ts+600 WHERE app IS NOT NULL AND start_ts=?1",
                      {day + 3600});
    // Extending the Editor entry by 600s gives 660 + 120 = 780. The figure of 1800 at step 15 fits
    // each entry being counted in whole 15-minute steps: 900 + 900.
    EXPECT_EQ(report_data(cache, db, Period::Custom, date, date, db::GroupBy::App, 1).total, 780);
    // A new step is a new key.
    EXPECT_EQ(report_data(cache, db, Period::Custom, date, date, db::GroupBy::App, 15).total, 1800);
}

TEST_F(PageCache, InsightsAndProjectsFollowOtherConnections) {
    InsightsCache insights;
    ProjectsCache projects;
    EXPECT_EQ(insights_data(insights, db, day, day + 86400).tracked, 0);
    EXPECT_TRUE(projects_data(projects, db, day, day + 86400).projects.empty());

    activity(day + 3600, day + 4200, "Editor", "", &other);
    db::add_project(other, "Acme");
    // The 600 is the 3600-to-4200 entry, written only through the other connection.
    EXPECT_EQ(insights_data(insights, db, day, day + 86400).tracked, 600);
    const ProjectsData& listed = projects_data(projects, db, day, day + 86400);
    ASSERT_EQ(listed.projects.size(), 1u);
    EXPECT_EQ(listed.projects[0].name, "Acme");
    ASSERT_EQ(listed.apps.size(), 1u);
    EXPECT_EQ(listed.apps[0].name, "Editor");
    // Another day is another key.
    EXPECT_EQ(insights_data(insights, db, day + 86400, day + 2 * 86400).tracked, 0);
}

}  // namespace
}  // namespace qm::pages
