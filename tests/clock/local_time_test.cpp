/*
 * Checks the local-time helpers of qm::clock against fixed instants, with the time zone chosen per
 * test through TempEnv. Formatted and parsed texts are compared exactly. Wall-time lookups are
 * exercised across summer-time changes, where one local time maps to no instant, one instant or
 * two. Day arithmetic and UTC seconds are checked at month, year and leap-day edges.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "clock/local_time.h"
#include "support/temp_env.h"

namespace ck = qm::clock;

TEST(LocalTime, FormatsWithEnglishNames) {
    qm::test::TempEnv env("UTC");
    // 2026-07-07 09:05:03 UTC, a Tuesday.
    const int64_t t = 1783415103;
    struct Case {
        const char* pattern;
        const char* want;
    };
    // %j counts the day of the year: January to June of 2026 hold 181 days, so July 7 is day 188.
    // %e pads a one-digit day with a space, while %-d drops the padding.
    const Case cases[] = {
        {"%A, %B %-d", "Tuesday, July 7"},
        {"%a %b %-d", "Tue Jul 7"},
        {"%b %-d  %H:%M", "Jul 7  09:05"},
        {"%Y-%m-%d", "2026-07-07"},
        {"%H:%M:%S", "09:05:03"},
        {"%-I:%M %p", "9:05 AM"},
        {"%e|%j|%%", " 7|188|%"},
    };
    for (const Case& c : cases) EXPECT_EQ(ck::format_local(t, c.pattern), c.want) << c.pattern;
}

TEST(LocalTime, ParsesOnlyRealDates) {
    struct Case {
        const char* text;
        bool ok;
    };
    // 2024 is a leap year and 2026 is not, so only the first February 29 parses. Months and days
    // need two digits, and any leading or trailing character fails the whole text.
    const Case cases[] = {{"2026-07-01", true}, {"2024-02-29", true}, {"2026-02-29", false},
                          {"2026-02-30", false}, {"2026-13-01", false}, {"2026-7-1", false},
                          {" 2026-07-01", false}, {"2026-07-01x", false}, {"", false}, {"abcd-ef-gh", false}};
    for (const Case& c : cases) EXPECT_EQ(ck::parse_ymd(c.text).has_value(), c.ok) << c.text;
    auto d = ck::parse_ymd("2026-07-14");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->year, 2026);
    EXPECT_EQ(d->month, 7);
    EXPECT_EQ(d->day, 14);
}

TEST(LocalTime, InstantsAcrossClockChanges) {
    qm::test::TempEnv env("Europe/Berlin");
    // Spring forward on 2026-03-29 at 02:00: 02:30 does not exist.
    EXPECT_TRUE(ck::local_instants({2026, 3, 29}, 2, 30).empty());
    // Fall back on 2026-10-25 at 03:00: 02:30 happens twice, an hour apart.
    auto twice = ck::local_instants({2026, 10, 25}, 2, 30);
    // Both instants read 02:30 on the wall clock; the first falls in summer time, so the second
    // comes 3600 seconds later.
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_EQ(twice[1] - twice[0], 3600);
    // An ordinary midnight is one instant: 2026-07-01 00:00 CEST = 2026-06-30 22:00 UTC.
    auto once = ck::unique_local_midnight({2026, 7, 1});
    ASSERT_TRUE(once);
    EXPECT_EQ(*once, 1782856800);
}

TEST(LocalTime, SkippedMidnightStartsAtTheFirstInstantOfTheDate) {
    // Santiago moved its clocks from 24:00 to 01:00 on 2026-09-06.
    qm::test::TempEnv env("America/Santiago");
    // A midnight that the clocks skip has no unique instant, yet local_midnight still gives a
    // start for the date: the first instant whose local date is the 6th, at 01:00.
    EXPECT_FALSE(ck::unique_local_midnight({2026, 9, 6}));
    const int64_t start = ck::local_midnight({2026, 9, 6});
    const ck::LocalTime local = ck::to_local(start);
    EXPECT_EQ(local.date.day, 6);
    EXPECT_EQ(local.hour, 1);
    EXPECT_EQ(local.minute, 0);
    // One second earlier still belongs to the 5th, so no instant of the 6th comes before start.
    EXPECT_EQ(ck::to_local(start - 1).date.day, 5);
}

// add_days is checked across month and year ends, a clock-change date and the century rules: 2000
// is a leap year, and 1900 is not.
TEST(LocalTime, AddDaysCountsCalendarDays) {
    const struct {
        ck::CivilDate from;
        int64_t days;
        ck::CivilDate want;
    } cases[] = {
        {{2026, 3, 30}, -1, {2026, 3, 29}},  {{2026, 3, 1}, -1, {2026, 2, 28}}, {{2024, 3, 1}, -1, {2024, 2, 29}},
        {{2026, 12, 31}, 1, {2027, 1, 1}},   {{2027, 1, 1}, -1, {2026, 12, 31}}, {{2026, 10, 25}, 0, {2026, 10, 25}},
        {{2026, 10, 25}, -29, {2026, 9, 26}}, {{2000, 2, 28}, 1, {2000, 2, 29}}, {{1900, 2, 28}, 1, {1900, 3, 1}},
        {{1970, 1, 1}, -1, {1969, 12, 31}},  {{2026, 7, 15}, 365, {2027, 7, 15}},
    };
    for (const auto& c : cases) {
        const ck::CivilDate got = ck::add_days(c.from, c.days);
        EXPECT_EQ(std::make_tuple(got.year, got.month, got.day), std::make_tuple(c.want.year, c.want.month, c.want.day))
            << c.from.year << "-" << c.from.month << "-" << c.from.day << " + " << c.days;
    }
}

TEST(LocalTime, TimesBeyondTheCLibraryKeepTheirTimeOfDay) {
    qm::test::TempEnv env("UTC");
    // The C library gives up on these; the fallback must still find the time of day.
    EXPECT_EQ(ck::format_local(INT64_MIN, "%H:%M:%S"), "08:29:52");
    EXPECT_EQ(ck::format_local(INT64_MAX, "%H:%M:%S"), "15:30:07");
    // Ten seconds after INT64_MIN turn 08:29:52 into 08:30:02, shown as 08:30, so the fallback
    // moves with the instant.
    EXPECT_EQ(ck::format_local(INT64_MIN + 10, "%H:%M"), "08:30");
}

TEST(LocalTime, UtcSecondsOfACivilTime) {
    EXPECT_EQ(ck::utc_seconds({1970, 1, 1}), 0);
    EXPECT_EQ(ck::utc_seconds({2026, 3, 10}, 8, 0, 0), 1773129600);
    // Times before 1970 give negative seconds: one second before the epoch is -1.
    EXPECT_EQ(ck::utc_seconds({1969, 12, 31}, 23, 59, 59), -1);
    EXPECT_EQ(ck::utc_seconds({2000, 2, 29}, 12, 0, 0), 951825600);
}
