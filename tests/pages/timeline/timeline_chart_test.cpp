/*
 * Checks the day chart's arithmetic and click rules without drawing anything: the tick step chosen
 * for a span, the window placed around a day's entries (rounded out to whole ticks, with zoom,
 * height and lane), which ticks fall inside a scrolled range, offsets, bar heights and overlap,
 * the extent across blocks and meetings, and how a block click changes the selection and the
 * project and task picker. Tests that place ticks or format times set the zone with TempEnv,
 * because both depend on it. Each table-driven case streams or traces its input so a failure names
 * it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "clock/local_time.h"
#include "pages/timeline/day_chart_clicks.h"
#include "pages/timeline/day_chart_geometry.h"
#include "support/temp_env.h"

namespace qm::timeline {
namespace {

// Builds an "activity" chunk with only the fields the geometry and click code read; project and
// task default to unfiled.
db::Chunk chunk(int64_t id, int64_t start, int64_t end, std::optional<int64_t> project = std::nullopt,
                std::optional<int64_t> task = std::nullopt) {
    db::Chunk c;
    c.id = id;
    c.start_ts = start;
    c.end_ts = end;
    c.kind = "activity";
    c.project_id = project;
    c.task_id = task;
    return c;
}

// The table pins both sides of every boundary: spans up to 1200 s get 300 s ticks, up to 5400 s
// get 600 s, up to 14400 s get 1800 s, and anything longer gets hourly ticks. A negative span is
// treated like zero, and a 400-day span still stays hourly.
TEST(ChartTick, SpanThresholds) {
    const struct {
        int64_t span;
        int64_t tick;
    } cases[] = {{0, 300}, {1200, 300}, {1201, 600}, {5400, 600}, {5401, 1800}, {14400, 1800}, {14401, 3600},
                 {86400 * 400, 3600}, {-50, 300}};
    for (const auto& c : cases) EXPECT_EQ(tick_for_span(c.span), c.tick) << c.span;
}

// 09:07 to 09:20 is a 780 s span, so the tick is 300 s. The start rounds down to 09:05 and the end
// already sits on a tick, which leaves a 15-minute window. UTC makes local clock text equal to
// Unix time of day.
TEST(ChartWindow, ThirteenMinutesFromNineOhSevenIsWholeTicks) {
    test::TempEnv env("UTC");
    const int64_t nine = 9 * 3600;
    // The third argument is the fit flag: with it off, the stored zoom of 2 is kept. With the last
    // argument false, no lane width is reserved, so the lane is 0.
    const ChartWindow w = chart_window(nine + 7 * 60, nine + 20 * 60, false, 2.0f, 500.0f, false);
    EXPECT_EQ(w.tick, 300);
    EXPECT_EQ(w.start, nine + 5 * 60);
    EXPECT_EQ(w.end, nine + 20 * 60);
    EXPECT_FLOAT_EQ(w.zoom, 2.0f);
    EXPECT_FLOAT_EQ(w.height, 200.0f);  // 15 minutes at 2 points is 30, raised to the minimum
    EXPECT_FLOAT_EQ(w.lane, 0.0f);

    // A visible range of 0 to 1000 points covers the whole 200-point chart, so the first and last
    // visible ticks are the window's own start and end.
    const auto ticks = visible_ticks(w, 0.0, 1000.0);
    ASSERT_TRUE(ticks.has_value());
    EXPECT_EQ(ticks->first, nine + 5 * 60);
    EXPECT_EQ(ticks->second, nine + 20 * 60);
    EXPECT_EQ(clock::format_local(ticks->first, "%H:%M"), "09:05");
}

// Going by the cases' own arithmetic, the fitted zoom is the available height less 30 points,
// floored at 120, divided by the window's minutes and clamped to between 2 and 30. The height is
// the minutes times the zoom, at least 200.
TEST(ChartWindow, FitZoomAndHeight) {
    const struct {
        const char* name;
        int64_t lowest, highest;
        float available;
        float zoom;
        float height;
    } cases[] = {
        // A window of 0 minutes: the divisor is half a minute and the zoom is clamped to 30.
        {"empty window", 3600, 3600, 800.0f, 30.0f, 200.0f},
        // 8 hours in 600 points: (600 - 30) / 480 = 1.1875, raised to 2.
        {"long day", 0, 8 * 3600, 600.0f, 2.0f, 960.0f},
        // One hour in 630 points: 600 / 60 = 10.
        {"one hour", 0, 3600, 630.0f, 10.0f, 600.0f},
        // Little room counts as 120 points: 120 / 60 = 2.
        {"cramped", 0, 3600, 50.0f, 2.0f, 200.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChartWindow w = chart_window(c.lowest, c.highest, true, 7.0f, c.available, true);
        EXPECT_FLOAT_EQ(w.zoom, c.zoom);
        EXPECT_FLOAT_EQ(w.height, c.height);
        // With the lane flag on, every fitted case reserves kChartLaneWidth, whatever zoom it got.
        EXPECT_FLOAT_EQ(w.lane, kChartLaneWidth);
    }
    // Fit off keeps the stored zoom.
    EXPECT_FLOAT_EQ(chart_window(0, 3600, false, 7.0f, 630.0f, false).zoom, 7.0f);
}

TEST(ChartWindow, BlockBeforeMidnightAndOddZoneOffsets) {
    // Ticks are whole multiples in Unix time: at +05:45 the hourly lines fall at hh:45 local.
    test::TempEnv env("Asia/Kathmandu");
    const int64_t start = clock::local_instants({2026, 3, 10}, 8, 0, 0).at(0);
    // 08:00 local is 02:15 UTC, and a 5-hour span takes hourly ticks. The start rounds down to
    // 02:00 UTC, shown as 07:45. The end, 13:00 local, rounds up to 08:00 UTC, shown as 13:45.
    const ChartWindow w = chart_window(start, start + 5 * 3600, false, 2.0f, 500.0f, false);
    EXPECT_EQ(w.tick, 3600);
    EXPECT_EQ(clock::format_local(w.start, "%H:%M"), "07:45");
    const auto ticks = visible_ticks(w, 0.0, 1.0e6);
    ASSERT_TRUE(ticks.has_value());
    EXPECT_EQ(clock::format_local(ticks->first + 3600, "%H:%M"), "08:45");
    EXPECT_EQ(clock::format_local(ticks->second, "%H:%M"), "13:45");
}

TEST(ChartWindow, CorruptTimesNeitherOverflowNorGrowTheVisibleWork) {
    const int64_t max = std::numeric_limits<int64_t>::max();
    const int64_t min = std::numeric_limits<int64_t>::min();
    // Subtracting these bounds directly would overflow int64. The test requires an hourly tick, a
    // start on a whole hour at or below min + 3600, an end within two hours of max, and a finite
    // height above the 200-point minimum.
    const ChartWindow extreme = chart_window(min + 5, max - 5, true, 2.0f, 800.0f, false);
    EXPECT_EQ(extreme.tick, 3600);
    EXPECT_LE(extreme.start, min + 3600);
    EXPECT_EQ(extreme.start % 3600, 0);
    EXPECT_GE(extreme.end, max - 7200);
    EXPECT_GT(extreme.height, 200.0f);
    EXPECT_TRUE(std::isfinite(extreme.height));

    // An entry that spans twenty years: only the ticks of one screen are visible.
    const ChartWindow years = chart_window(0, 20LL * 365 * 86400, true, 2.0f, 800.0f, false);
    // At 2 points per minute an hour is 120 points, so an 800-point view from 5000 to 5800 should
    // hold about 6.7 hourly ticks (6 to 8 counted). The first tick must lie within one tick
    // spacing of 5000.
    const auto ticks = visible_ticks(years, 5000.0, 5800.0);
    ASSERT_TRUE(ticks.has_value());
    const int64_t visible = (ticks->second - ticks->first) / years.tick + 1;
    EXPECT_LE(visible, 8);  // 800 points at 120 points per hour
    EXPECT_GE(visible, 6);
    EXPECT_NEAR(chart_offset(years, ticks->first), 5000.0, 120.0);

    // seconds_between never goes negative: a reversed pair gives 0, and min to max saturates at
    // max instead of wrapping.
    EXPECT_EQ(seconds_between(min, max), max);
    EXPECT_EQ(seconds_between(max, min), 0);
    EXPECT_EQ(seconds_between(10, 4), 0);
    EXPECT_EQ(seconds_between(4, 10), 6);
}

TEST(ChartGeometry, BarsHaveMinimumHeightsAndOffsetsFollowTheZoom) {
    ChartWindow w;
    w.start = 1000;
    w.zoom = 3.0f;
    // The offset of w.start is 10, and each further minute adds zoom points: 1060 is one minute
    // later, so 10 + 3 = 13.
    EXPECT_DOUBLE_EQ(chart_offset(w, 1000), 10.0);
    EXPECT_DOUBLE_EQ(chart_offset(w, 1060), 13.0);
    // The height is minutes times zoom, floored at the third argument: 600 s at zoom 3 is 30, and
    // 1 s rounds up to the floor of 4.
    EXPECT_DOUBLE_EQ(bar_height(1, 3.0f, 4.0f), 4.0);    // a one-second block
    EXPECT_DOUBLE_EQ(bar_height(0, 3.0f, 3.0f), 3.0);    // a zero-length meeting
    EXPECT_DOUBLE_EQ(bar_height(-60, 3.0f, 4.0f), 4.0);  // an end before the start counts as zero
    EXPECT_DOUBLE_EQ(bar_height(600, 3.0f, 4.0f), 30.0);
    // Ranges that touch at one edge (10 and 10) count as overlapping, while a gap of half a point
    // does not.
    EXPECT_TRUE(overlaps(0, 10, 10, 20));
    EXPECT_FALSE(overlaps(0, 9.5, 10, 20));
    EXPECT_FALSE(overlaps(20.5, 30, 10, 20));
    // A range whose bottom is above its top yields no ticks.
    EXPECT_FALSE(visible_ticks(w, 50.0, 40.0).has_value());
}

TEST(ChartExtent, SpansBlocksAndMeetingsTogether) {
    // With no blocks and no meetings there is no extent. Otherwise it runs from the earliest start
    // to the latest end across both lists, so 20..900 here comes from two chunks around a meeting
    // at 50..400.
    EXPECT_FALSE(chart_extent({}, {}).has_value());
    db::Meeting m;
    m.start_ts = 50;
    m.end_ts = 400;
    const auto only_meeting = chart_extent({}, {m});
    ASSERT_TRUE(only_meeting.has_value());
    EXPECT_EQ(*only_meeting, std::make_pair(int64_t{50}, int64_t{400}));
    const auto both = chart_extent({chunk(1, 100, 900), chunk(2, 20, 30)}, {m});
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(*both, std::make_pair(int64_t{20}, int64_t{900}));
}

// The picker starts at 99/990, values no block carries, so each case shows whether the click
// copied the block's filing. Only a plain click that leaves the clicked block as the sole
// selection copies its project and task. Multi-select clicks and a plain click that clears never
// touch the picker. Removing under multi-select drops every duplicate of the id.
TEST(ChartClicks, SelectionRules) {
    const db::Chunk a = chunk(1, 0, 60, 7, 70);
    const db::Chunk b = chunk(2, 60, 120);
    const struct {
        const char* name;
        std::vector<int64_t> before;
        const db::Chunk* clicked;
        bool multi;
        std::vector<int64_t> after;
        bool picker_follows;
    } cases[] = {
        {"plain click selects and takes its filing", {}, &a, false, {1}, true},
        {"plain click on the only selected clears", {1}, &a, false, {}, false},
        {"plain click on another replaces", {1}, &b, false, {2}, true},
        {"plain click among several makes it the only one", {1, 2}, &a, false, {1}, true},
        {"multi adds", {1}, &b, true, {1, 2}, false},
        {"multi removes every copy", {2, 1, 2}, &b, true, {1}, false},
        {"multi on the only selected removes it", {1}, &a, true, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int64_t> selected = c.before;
        std::optional<int64_t> project = 99;
        std::optional<int64_t> task = 990;
        click_block(selected, project, task, *c.clicked, c.multi);
        EXPECT_EQ(selected, c.after);
        if (c.picker_follows) {
            EXPECT_EQ(project, c.clicked->project_id);
            EXPECT_EQ(task, c.clicked->task_id);
        } else {
            EXPECT_EQ(project, std::optional<int64_t>(99));
            EXPECT_EQ(task, std::optional<int64_t>(990));
        }
    }
}

}  // namespace
}  // namespace qm::timeline
