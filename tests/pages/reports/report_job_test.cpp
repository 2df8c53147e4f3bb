// A report over a range too long for a frame is added up by a background job: the page never
// waits, the last figures stay until the new ones arrive, and an answer equals a fresh reading.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "db/settings.h"
#include "db/totals.h"
#include "main/shell/app_state.h"
#include "pages/pages.h"
#include "pages/reports/reports.h"
#include "support/headless_ui.h"
#include "support/store.h"
#include "support/temp_env.h"

namespace qm::pages {
namespace {

using Clock = std::chrono::steady_clock;

struct ReportJob : ::testing::Test {
    test::TempEnv env{"UTC"};
    AppState app = make_app_state(test::open_store_or_fail(), {}, false);
    test::HeadlessUi ui{ImVec2(1000.0f, 800.0f)};

    void frame() { ui.frame([&] { reports_page(app); }); }

    ReportKey wanted() {
        const auto [start, end] = period_bounds(app.reports.period, app.reports.report_from, app.reports.report_to);
        return ReportKey{start, end, app.reports.report_group, db::rounding_increment(app.db)};
    }
    bool frames_until_answered() {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline) {
            frame();
            const auto& shown = app.reports.shown;
            if (shown && shown->key == wanted() && shown->stamp == db::change_stamp(app.db)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    std::vector<std::pair<std::string, int64_t>> rows(const std::vector<db::NamedTotal>& totals) {
        std::vector<std::pair<std::string, int64_t>> out;
        for (const db::NamedTotal& t : totals) out.emplace_back(t.name, t.seconds);
        return out;
    }
};

TEST_F(ReportJob, ALongRangeIsReadByTheJobAndTheLastFiguresStayMeanwhile) {
    const int64_t today = day_bounds(0).start;
    for (int back = 0; back < 200; back += 3)
        db::insert_captured_chunk(app.db, today - back * 86400 + 3600, today - back * 86400 + 7200, "/usr/bin/code",
                                  back % 2 ? "Code" : "Mail", "", "activity");
    // The week is read within the frame.
    app.reports.period = Period::Last7Days;
    frame();
    EXPECT_TRUE(app.reports.job.empty());
    ASSERT_TRUE(app.reports.cache.filled);
    const int64_t week_total = app.reports.cache.data.total;
    EXPECT_EQ(week_total, 3 * 3600);

    // A year is not: the week's figures stay on screen until the job answers.
    app.reports.period = Period::Custom;
    app.reports.report_from = clock::format_local(day_bounds(-365).start, "%Y-%m-%d");
    app.reports.report_to = today_ymd();
    frame();
    EXPECT_FALSE(app.reports.job.empty());
    ASSERT_TRUE(frames_until_answered());
    const ReportKey key = wanted();
    EXPECT_EQ(rows(app.reports.shown->data.rows), rows(db::report_group_totals(app.db, key.start, key.end, key.group, key.step)));
    EXPECT_EQ(app.reports.shown->data.total, 67 * 3600);

    // Another grouping asks again; until then the project figures stay.
    app.reports.report_group = db::GroupBy::App;
    frame();
    ASSERT_TRUE(app.reports.shown);
    EXPECT_EQ(app.reports.shown->key.group, db::GroupBy::Project);
    ASSERT_TRUE(frames_until_answered());
    EXPECT_EQ(rows(app.reports.shown->data.rows),
              rows(db::report_group_totals(app.db, key.start, key.end, db::GroupBy::App, key.step)));

    // Another connection's change shows when the job answers.
    db::Db other = test::open_store_or_fail();
    db::insert_captured_chunk(other, today - 100 * 86400, today - 100 * 86400 + 60, "/usr/bin/vi", "vi", "", "activity");
    ASSERT_TRUE(frames_until_answered());
    EXPECT_EQ(app.reports.shown->data.total, 67 * 3600 + 60);

    // Back to a short range: read in the frame again, the job's figures let go.
    app.reports.period = Period::Today;
    frame();
    EXPECT_FALSE(app.reports.shown);
    EXPECT_TRUE(app.reports.job.empty());
}

TEST_F(ReportJob, AddingUpIsSaidOnlyAfterAMoment) {
    app.reports.period = Period::Last30Days;
    const Clock::time_point t0 = Clock::now();
    EXPECT_FALSE(report_step(app.reports, app.db, 1, t0).counting);
    EXPECT_FALSE(report_step(app.reports, app.db, 1, t0 + kReportMoment / 2).counting);
    const ReportView later = report_step(app.reports, app.db, 1, t0 + kReportMoment);
    // Said only while the figures shown are not yet those asked for.
    EXPECT_EQ(later.counting, !(app.reports.shown && app.reports.shown->key == app.reports.wanted));
    EXPECT_EQ(later.data->rows.size(), 0u);
    const auto [start, end] = period_bounds(Period::Last30Days, "", "");
    EXPECT_EQ(later.start, start) << "exports use the range asked for";
    EXPECT_EQ(later.end, end);
}

}  // namespace
}  // namespace qm::pages
