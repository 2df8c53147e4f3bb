/*
 * Tests the Insights page's pure helpers and its read from a store. Table cases check the four
 * tiles' captions, formatted values and tones, built from tracked seconds, unfiled seconds, a
 * switch count and the longest chunk. Text tests check the deepest-stretch line and its cut, which
 * never splits a character. Bar tests check how app bars scale against the largest app. Store
 * tests seed a real store through PageStoreTest and check the day totals, the app bars and the
 * seven-day project sums, including a week window that stays exact seconds across a
 * daylight-saving change.
 */
#include "pages/insights/insights.h"

#include <gtest/gtest.h>

#include "db/totals.h"
#include "pages/page_store_test.h"

namespace qm::pages {
namespace {

// Builds a bare "activity" chunk with only its times, app and title set; the id and every other
// field keep their defaults.
db::Chunk chunk(int64_t start, int64_t end, std::string app, std::string title) {
    db::Chunk c;
    c.start_ts = start;
    c.end_ts = end;
    c.app = std::move(app);
    c.title = std::move(title);
    c.kind = "activity";
    return c;
}

// One row of the tile table: the inputs to insights_tiles_of, the four expected value strings in
// tile order, and the tone expected on the unfiled tile, which is the only tone that varies.
struct TileCase {
    const char* name;
    int64_t tracked;
    int64_t unfiled;
    uint64_t switches;
    Longest longest;
    std::array<const char*, 4> values;
    TileTone unfiled_tone;
};

TEST(InsightsTiles, CaptionsValuesAndTones) {
    // Worked values: 7322 seconds is 2h 2m 2s and shows "2h 02m", and 61 seconds shows "1m", so
    // the next smaller unit is dropped. Any unfiled time above zero makes the tile Warning. An
    // absent longest shows "none", while a zero-length one shows "0s".
    const TileCase cases[] = {
        {"empty day", 0, 0, 0, std::nullopt, {"0s", "0s", "0", "none"}, TileTone::Text},
        {"one unfiled second", 61, 1, 1, std::pair<int64_t, db::Chunk>{60, chunk(0, 60, "a", "")},
         {"1m", "1s", "1", "1m"}, TileTone::Warning},
        {"hours", 7322, 3600, 41, std::pair<int64_t, db::Chunk>{5400, chunk(100, 5500, "a", "t")},
         {"2h 02m", "1h 00m", "41", "1h 30m"}, TileTone::Warning},
        {"negative longest counts as zero", 5, 0, 0, std::pair<int64_t, db::Chunk>{0, chunk(50, 40, "a", "")},
         {"5s", "0s", "0", "0s"}, TileTone::Text},
    };
    for (const TileCase& c : cases) {
        // Tags every failure in this pass with the case's name.
        SCOPED_TRACE(c.name);
        auto tiles = insights_tiles_of(c.tracked, c.unfiled, c.switches, c.longest);
        EXPECT_STREQ(tiles[0].caption, "Tracked today");
        EXPECT_STREQ(tiles[1].caption, "Not filed yet");
        EXPECT_STREQ(tiles[2].caption, "App switches");
        EXPECT_STREQ(tiles[3].caption, "Longest focus");
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(tiles[i].value, c.values[i]) << "tile " << i;
        // The tracked and switch tiles stay Text and the longest tile stays Accent in every case.
        EXPECT_EQ(tiles[0].tone, TileTone::Text);
        EXPECT_EQ(tiles[1].tone, c.unfiled_tone);
        EXPECT_EQ(tiles[2].tone, TileTone::Text);
        EXPECT_EQ(tiles[3].tone, TileTone::Accent);
    }
}

// The line is "Deepest stretch: " plus the app. When the title is non-empty, a middle dot with two
// spaces on each side and the title's first 60 characters follow.
TEST(InsightsDeepestStretch, AppAndTitleCutAtSixtyCharacters) {
    std::string seventy(70, 'x');
    // Letters repeat a to z, so a cut at the wrong place changes the compared text and not only
    // its length.
    for (int i = 0; i < 70; ++i) seventy[static_cast<std::size_t>(i)] = static_cast<char>('a' + i % 26);
    EXPECT_EQ(deepest_stretch_text(chunk(0, 1, "Code", seventy)),
              "Deepest stretch: Code  \u00B7  " + seventy.substr(0, 60));
    EXPECT_EQ(deepest_stretch_text(chunk(0, 1, "Code", "")), "Deepest stretch: Code");
    EXPECT_EQ(deepest_stretch_text(chunk(0, 1, "Code", "short")), "Deepest stretch: Code  \u00B7  short");

    // Cut by characters, never inside one: 61 two-byte letters keep 60 of them.
    std::string accents;
    // Each é is two bytes in UTF-8, so 61 of them make 122 bytes, and keeping 60 characters must
    // give exactly 120 bytes.
    for (int i = 0; i < 61; ++i) accents += "\u00E9";
    std::string kept = first_scalars(accents, 60);
    EXPECT_EQ(kept.size(), 120u);
    EXPECT_EQ(kept, accents.substr(0, 120));
    // The emoji is a single four-byte scalar, so keeping two scalars keeps "a" and the whole emoji
    // and drops "b". Text shorter than the limit comes back whole.
    EXPECT_EQ(first_scalars("a\U0001F600b", 2), "a\U0001F600");
    EXPECT_EQ(first_scalars("abc", 60), "abc");
}

TEST(InsightsBars, ScaleAgainstTheLargestApp) {
    // The top is the largest app's seconds, floored at 1 for an empty list or for apps with zero
    // seconds.
    EXPECT_EQ(app_bar_top({}), 1);
    EXPECT_EQ(app_bar_top({{"idle app", 0}}), 1);
    EXPECT_EQ(app_bar_top({{"a", 3600}, {"b", 1800}}), 3600);

    struct Case {
        int64_t seconds, top;
        float width, length;
    };
    // Worked: at width 1000 the room is 790, which fits a room of width minus 210. At width 249
    // that would give 39, so it is raised to 40. At width 100 the room is also 40, and 900/3600 of
    // it is 10.
    const Case cases[] = {
        {3600, 3600, 1000.0f, 790.0f},  // all the time: the whole room
        {1800, 3600, 1000.0f, 395.0f},  // half the time: half as long
        {3600, 3600, 249.0f, 40.0f},    // narrow strip: the room never drops below 40
        {900, 3600, 100.0f, 10.0f},
        {0, 1, 800.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(app_bar_length(c.seconds, c.top, c.width), c.length) << c.seconds << "/" << c.top;
}

using InsightsStore = test::PageStoreTest;

// Seeds a Berlin day: a filed hour of Editor, an unfiled half hour of Browser, a two-hour
// hand-added entry, and filed entries six and eight days back.
TEST_F(InsightsStore, ReadsTheDayAndTheSevenDaysBeforeItsEnd) {
    // The fixture's at() gives local midnight of that day.
    const int64_t day = at(2026, 7, 15);
    const int64_t acme = make_project("Acme");
    file(activity(day + 9 * 3600, day + 10 * 3600, "Editor", "main.cpp"), acme);
    activity(day + 11 * 3600, day + 11 * 3600 + 1800, "Browser", "docs");
    // Filed six days earlier: inside the week, outside the day.
    file(activity(day - 6 * 86400 + 3600, day - 6 * 86400 + 7200, "Editor", "old"), acme);
    // Eight days earlier: outside both.
    file(activity(day - 8 * 86400, day - 8 * 86400 + 7200, "Editor", "older"), acme);
    db::add_manual_entry(db, day + 13 * 3600, day + 15 * 3600, "Workshop", std::nullopt, std::nullopt);

    // The day is passed as [day, day + 86400); the week is the seven days ending at that day's
    // end.
    InsightsData data = read_insights(db, day, day + 86400);
    // The manual entry counts as tracked. Having no project, it also counts as unfiled together
    // with the Browser half hour.
    EXPECT_EQ(data.tracked, 3600 + 1800 + 7200);
    EXPECT_EQ(data.unfiled, 1800 + 7200);
    EXPECT_EQ(data.switches, 2u);
    ASSERT_TRUE(data.longest.has_value());
    EXPECT_EQ(data.longest->second.title, "Workshop");
    // Hand-added time is tracked but never an app bar.
    ASSERT_EQ(data.apps.size(), 2u);
    // In this data the larger app comes first: Editor with 3600 seconds ahead of Browser with
    // 1800.
    EXPECT_EQ(data.apps[0].name, "Editor");
    EXPECT_EQ(data.apps[0].seconds, 3600);
    EXPECT_EQ(data.apps[1].name, "Browser");
    ASSERT_EQ(data.week.size(), 1u);
    EXPECT_EQ(data.week[0].name, "Acme");
    // Today's filed hour plus the hour filed six days back; the entry eight days back falls before
    // the week's start.
    EXPECT_EQ(data.week[0].seconds, 3600 + 3600);
}

// With nothing on the day, the tiles show "0s" and "none" and there are no app bars, but the week
// still sums the entry from two days back.
TEST_F(InsightsStore, EmptyDayStillShowsTheWeek) {
    const int64_t day = at(2026, 7, 15);
    file(activity(day - 2 * 86400, day - 2 * 86400 + 600, "Editor"), make_project("Acme"));
    InsightsData data = read_insights(db, day, day + 86400);
    auto tiles = insights_tiles_of(data.tracked, data.unfiled, data.switches, data.longest);
    EXPECT_EQ(tiles[0].value, "0s");
    EXPECT_EQ(tiles[3].value, "none");
    EXPECT_TRUE(data.apps.empty());
    ASSERT_EQ(data.week.size(), 1u);
    EXPECT_EQ(data.week[0].seconds, 600);
}

TEST(InsightsWeek, WindowIsExactSecondsAcrossDaylightSaving) {
    // Runs under the Europe/Berlin zone, where a spring change shortens one local day to 23 hours.
    test::TempEnv env{"Europe/Berlin"};
    // The day after the spring change: seven days back lands an hour off local midnight.
    const int64_t day_end = clock::local_midnight({2026, 4, 1}) + 86400;
    // week_start steps back exactly 604800 seconds from the day's end rather than seven local
    // midnights, so across the shortened day it lands at 23:00 local time.
    const int64_t start = week_start(day_end);
    EXPECT_EQ(day_end - start, 604800);
    EXPECT_EQ(clock::format_local(start, "%Y-%m-%d %H:%M"), "2026-03-25 23:00");
}

}  // namespace
}  // namespace qm::pages
