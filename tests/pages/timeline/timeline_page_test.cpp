// The Timeline page drawn headless (toolkit context without a window), from a real store.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>

#include "db/meetings.h"
#include "db/settings.h"
#include "db/statement.h"
#include "db/totals.h"
#include "main/shell/days.h"
#include "pages/timeline/day_chart_geometry.h"
#include "pages/pages.h"
#include "pages/timeline/search_cache.h"
#include "pages/timeline/day_data.h"
#include "pages/timeline/timeline_fixture.h"
#include "support/headless_ui.h"

namespace qm::timeline {
namespace {

struct Headless {
    test::HeadlessUi ui{ImVec2(1000.0f, 800.0f)};

    // One frame of the page in a window filling the display; the number of vertices drawn.
    int frame(AppState& app, ImVec2 mouse = ImVec2(-1.0f, -1.0f), bool down = false) {
        ui.mouse(mouse, down);
        return ui.frame([&] { timeline_page(app); });
    }
    // Press and release at a point: the toolkit reports the click on release.
    void click(AppState& app, ImVec2 at) {
        frame(app, at, false);
        frame(app, at, true);
        frame(app, at, false);
    }
};

struct TimelinePage : test::TimelineTest {
    Headless ui;
    DayRange today = day_bounds(0);
    int64_t at_today(int hour, int minute = 0) { return today.start + hour * 3600 + minute * 60; }
};

TEST_F(TimelinePage, FitStoresTheZoomAndTheEmptyDayDrawsNoChart) {
    ui.frame(app);
    EXPECT_FLOAT_EQ(app.timeline.zoom, 2.0f);  // no chart: the zoom stays as it was
    block(at_today(9), at_today(10), "Code");
    ui.frame(app);
    EXPECT_GT(app.timeline.zoom, 2.0f);  // one hour fitted into most of 800 points
    EXPECT_LE(app.timeline.zoom, 30.0f);
    app.timeline.fit_day = false;
    app.timeline.zoom = 5.0f;
    ui.frame(app);
    EXPECT_FLOAT_EQ(app.timeline.zoom, 5.0f);
}

TEST_F(TimelinePage, ACorruptEntrySpanningYearsCostsAScreenful) {
    block(at_today(9), at_today(10), "Code");
    const int normal = ui.frame(app);
    block(at_today(8) - 30LL * 365 * 86400, at_today(11), "Broken", "activity", "clock jumped");
    const int corrupt = ui.frame(app);
    // Drawn without the cut, thirty years of hourly ticks would be hundreds of thousands of lines.
    EXPECT_LT(corrupt, normal + 20000) << "normal " << normal;
    EXPECT_FLOAT_EQ(app.timeline.zoom, 2.0f);  // fit clamps to its smallest zoom
}

TEST_F(TimelinePage, ClickSelectsShowsTheBarAndADayChangeEndsIt) {
    const int64_t code = block(at_today(9), at_today(10), "Code", "activity", "main.cpp");
    ui.frame(app);
    ui.frame(app);
    ASSERT_FALSE(app.timeline.fit_day && app.timeline.zoom <= 0.0f);
    // The chart child is the first scroll area of the page; the block spans its width right of the gutter.
    ImGuiWindow* chart = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string(w->Name).find("day-chart") != std::string::npos) chart = w;
    ASSERT_NE(chart, nullptr);
    const ImVec2 inside(chart->Pos.x + 300.0f, chart->Pos.y + 40.0f);
    ui.click(app, inside);
    EXPECT_EQ(app.timeline.selected_blocks, std::vector<int64_t>{code});
    bool bar = false;
    ui.frame(app);
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string(w->Name).find("assign") != std::string::npos && w->Active) bar = true;
    EXPECT_TRUE(bar);

    // Search mode leaves the selection alone; a day without the block empties it on its first draw.
    app.search_text = "Code";
    ui.frame(app);
    EXPECT_EQ(app.timeline.selected_blocks, std::vector<int64_t>{code});
    app.search_text = "   ";
    block(today.start - 3 * 3600, today.start - 2 * 3600, "Yesterday");
    app.day_offset = -1;
    ui.frame(app);
    EXPECT_TRUE(app.timeline.selected_blocks.empty());
}

TEST_F(TimelinePage, ASelectionFromAnotherDayEndsOnAnEmptyDayToo) {
    const int64_t earlier = block(today.start - 3 * 3600, today.start - 2 * 3600, "Code");
    app.day_offset = -1;
    app.timeline.selected_blocks = {earlier};
    ui.frame(app);
    ASSERT_EQ(app.timeline.selected_blocks, std::vector<int64_t>{earlier}) << "its own day keeps it";
    // "Today", with nothing recorded today: no chart is drawn, and the selection still ends.
    app.day_offset = 0;
    ui.frame(app);
    EXPECT_TRUE(app.timeline.selected_blocks.empty());
    // Likewise a day with a meeting only, where the chart shows no block.
    app.timeline.selected_blocks = {earlier};
    ASSERT_TRUE(db::insert_calendar_event(app.db, today.start + 9 * 3600, today.start + 10 * 3600, "Standup", "u1"));
    ui.frame(app);
    EXPECT_TRUE(app.timeline.selected_blocks.empty());
}

struct DayReads : test::TimelineTest {};

TEST_F(DayReads, ChangesFromAnyConnectionShowOnTheNextFrame) {
    const DayRange day{at(2026, 3, 10), at(2026, 3, 11), {}};
    const int64_t code = block(at(2026, 3, 10, 9), at(2026, 3, 10, 10), "Code");
    DayCache cache;
    ASSERT_EQ(day_data(cache, app.db, day).chunks.size(), 1u);
    EXPECT_EQ(day_data(cache, app.db, day).tracked, 3600);
    EXPECT_EQ(day_data(cache, app.db, day).unfiled, 3600);

    // The recorder's connection extends the block and adds one.
    db::Db other = test::open_store_or_fail();
    db::run_statement(other, "UPDATE chunk SET end_ts=?1 WHERE id=?2", {at(2026, 3, 10, 10, 30), code});
    db::insert_captured_chunk(other, at(2026, 3, 10, 11), at(2026, 3, 10, 11, 5), "/usr/bin/mail", "Mail", "", "activity");
    const DayData& after = day_data(cache, app.db, day);
    ASSERT_EQ(after.chunks.size(), 2u);
    EXPECT_EQ(after.chunks[0].end_ts, at(2026, 3, 10, 10, 30));
    EXPECT_EQ(after.tracked, 5700);

    // Filing through this connection, a project made elsewhere and a setting changed elsewhere.
    const int64_t acme = make_project("Acme");
    db::run_statement(app.db, "UPDATE chunk SET project_id=?1 WHERE id=?2", {acme, code});
    EXPECT_EQ(day_data(cache, app.db, day).unfiled, 300);
    db::add_project(other, "Beacon");
    EXPECT_EQ(day_data(cache, app.db, day).projects.size(), 2u);
    db::insert_calendar_event(other, at(2026, 3, 10, 14), at(2026, 3, 10, 15), "Review", "uid-7");
    EXPECT_EQ(day_data(cache, app.db, day).meetings.size(), 1u);
    db::set_setting(other, "show_calendar", "0");
    EXPECT_TRUE(day_data(cache, app.db, day).meetings.empty());

    // Another day is its own read.
    const DayRange next{at(2026, 3, 11), at(2026, 3, 12), {}};
    EXPECT_TRUE(day_data(cache, app.db, next).chunks.empty());
    EXPECT_EQ(day_data(cache, app.db, day).chunks.size(), 2u);
}

TEST_F(DayReads, TotalsMatchTheStoreTotals) {
    const int64_t acme = make_project("Acme");
    block(at(2026, 3, 9, 23, 30), at(2026, 3, 10, 0, 30), "Code");  // whole rows, as the totals count them
    const int64_t filed = block(at(2026, 3, 10, 9), at(2026, 3, 10, 10), "Mail");
    db::run_statement(app.db, "UPDATE chunk SET project_id=?1 WHERE id=?2", {acme, filed});
    block(at(2026, 3, 10, 10), at(2026, 3, 10, 11), "", "idle");
    block(at(2026, 3, 10, 11), at(2026, 3, 10, 12), "", "untracked");
    block(at(2026, 3, 10, 13), at(2026, 3, 10, 12), "Backwards");
    db::add_manual_entry(app.db, at(2026, 3, 10, 15), at(2026, 3, 10, 15, 20), "Call", std::nullopt, std::nullopt);
    const DayRange day{at(2026, 3, 10), at(2026, 3, 11), {}};
    const DayData d = load_day(app.db, day);
    EXPECT_EQ(d.tracked, db::tracked_seconds(app.db, day.start, day.end));
    EXPECT_EQ(d.unfiled, db::unfiled_seconds(app.db, day.start, day.end));
    EXPECT_EQ(d.tracked, 3600 + 3600 + 1200);
    EXPECT_EQ(d.unfiled, 3600 + 1200);
}

}  // namespace
}  // namespace qm::timeline
