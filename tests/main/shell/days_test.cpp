#include <gtest/gtest.h>

#include "main/shell/days.h"
#include "support/temp_env.h"

using qm::Period;

namespace {
// 2026-07-15 10:00 in Berlin (CEST, +2).
constexpr int64_t kNow = 1784102400;
constexpr int64_t kMidnight = 1784066400;  // 2026-07-15 00:00 CEST
}  // namespace

TEST(Days, DayBoundsAreWholeDaysFromLocalMidnight) {
    qm::test::TempEnv env("Europe/Berlin");
    auto today = qm::day_bounds_at(kNow, 0);
    EXPECT_EQ(today.start, kMidnight);
    EXPECT_EQ(today.end, kMidnight + 86400);
    EXPECT_EQ(today.local.date.day, 15);
    auto yesterday = qm::day_bounds_at(kNow, -1);
    EXPECT_EQ(yesterday.start, kMidnight - 86400);
    EXPECT_EQ(yesterday.local.date.day, 14);
}

TEST(Days, ShortAndLongDaysStillSpan86400Seconds) {
    qm::test::TempEnv env("Europe/Berlin");
    // 2026-03-29 is 23 hours long; its range ends an hour into the next day.
    const int64_t noon_spring = 1774778400;  // 2026-03-29 12:00 CEST
    auto spring = qm::day_bounds_at(noon_spring, 0);
    EXPECT_EQ(spring.start, 1774738800);  // 2026-03-29 00:00 CET
    EXPECT_EQ(spring.end - spring.start, 86400);
    const int64_t noon_autumn = 1792926000;  // 2026-10-25 12:00 CET
    auto autumn = qm::day_bounds_at(noon_autumn, 0);
    EXPECT_EQ(autumn.start, 1792879200);  // 2026-10-25 00:00 CEST
    EXPECT_EQ(autumn.end - autumn.start, 86400);
    // Elapsed-seconds shift: 00:30 on Oct 26 minus one day of seconds is 01:30 on Oct 25.
    auto shifted = qm::day_bounds_at(1792971000 /* 2026-10-26 00:30 CET */, -1);
    EXPECT_EQ(shifted.local.date.day, 25);
    EXPECT_EQ(shifted.local.hour, 1);
}

TEST(Days, PeriodBounds) {
    qm::test::TempEnv env("Europe/Berlin");
    const int64_t t = kMidnight, e = kMidnight + 86400;
    const int64_t july1 = 1782856800;   // 2026-07-01 00:00 CEST
    const int64_t july14 = 1783980000;  // 2026-07-14 00:00 CEST
    struct Case {
        Period period;
        const char* from;
        const char* to;
        int64_t start;
        int64_t end;
    };
    const Case cases[] = {
        {Period::Today, "", "", t, e},
        {Period::Yesterday, "", "", t - 86400, t},
        {Period::Last7Days, "", "", t - 518400, e},
        {Period::Last30Days, "", "", t - 2505600, e},
        {Period::ThisMonth, "", "", july1, e},
        {Period::Custom, "2026-07-01", "2026-07-14", july1, july14 + 86400},
        {Period::Custom, " 2026-07-01\t", "2026-07-14 ", july1, july14 + 86400},
        {Period::Custom, "2026-07-14", "2026-07-01", july14, july14 + 86400},
        {Period::Custom, "", "", t, e},
        {Period::Custom, "2026-02-30", "2026-07-15", t, e},
        {Period::Custom, "2026-08-01", "nonsense", 1785535200, 1785535200 + 86400},
    };
    for (const Case& c : cases) {
        auto [start, end] = qm::period_bounds_at(kNow, c.period, c.from, c.to);
        EXPECT_EQ(start, c.start) << qm::period_label(c.period) << " " << c.from << " " << c.to;
        EXPECT_EQ(end, c.end) << qm::period_label(c.period) << " " << c.from << " " << c.to;
    }
    // On the first of a month, This month is Today.
    auto first = qm::period_bounds_at(july1 + 3600, Period::ThisMonth, "", "");
    EXPECT_EQ(first, qm::period_bounds_at(july1 + 3600, Period::Today, "", ""));
}

TEST(Days, CustomDateOnAnAmbiguousMidnightCountsAsToday) {
    qm::test::TempEnv env("America/Santiago");
    // 2026-09-06 00:00 does not exist there.
    const int64_t now = 1789300000;
    auto [start, end] = qm::period_bounds_at(now, Period::Custom, "2026-09-06", "2026-09-06");
    auto today = qm::period_bounds_at(now, Period::Today, "", "");
    EXPECT_EQ(start, today.first);
}
