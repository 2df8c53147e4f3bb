/*
 * Checks the local-day and report-period arithmetic. day_bounds_at turns an instant and a day
 * offset into a span from one local midnight to the next, plus the local date and time of the
 * selected day. period_bounds_at turns a Period, and two date texts for Custom, into a span from a
 * start midnight to an end midnight. Spans are half-open: one day's end equals the next day's
 * start, and end minus one second still belongs to the day. Each test sets a time zone through
 * TempEnv before calling either function. The cases cover ordinary days, the 23- and 25-hour days
 * around clock changes, and a zone whose midnight was skipped.
 */
#include <gtest/gtest.h>

#include "main/shell/days.h"
#include "support/temp_env.h"

using qm::Period;

namespace {
// 2026-07-15 10:00 in Berlin (CEST, +2).
constexpr int64_t kNow = 1784102400;
// kNow minus kMidnight is 36000 seconds, which is 10 hours, matching the 10:00 in the comment
// above.
constexpr int64_t kMidnight = 1784066400;  // 2026-07-15 00:00 CEST
}  // namespace

TEST(Days, DayBoundsAreWholeDaysFromLocalMidnight) {
    // The Berlin zone applies for the life of env, which is the whole test.
    qm::test::TempEnv env("Europe/Berlin");
    auto today = qm::day_bounds_at(kNow, 0);
    EXPECT_EQ(today.start, kMidnight);
    // An ordinary day ends 86400 seconds after its midnight, at the next day's start.
    EXPECT_EQ(today.end, kMidnight + 86400);
    EXPECT_EQ(today.local.date.day, 15);
    auto yesterday = qm::day_bounds_at(kNow, -1);
    EXPECT_EQ(yesterday.start, kMidnight - 86400);
    EXPECT_EQ(yesterday.local.date.day, 14);
}

// Days run from one local midnight to the next, 23 or 25 hours across a clock change, and the
// selected date moves by calendar days whatever the hour.
TEST(Days, DayBoundsAcrossClockChanges) {
    // offset moves the selected day in calendar days from the day of now. day is the expected day
    // of the month, and start and end are the expected bounds.
    struct Case {
        const char* zone;
        const char* what;
        int64_t now;
        int64_t offset;
        int day;  // of the selected date
        int64_t start;
        int64_t end;
    };
    // Worked lengths: the autumn Berlin day runs 1792969200 - 1792879200 = 90000 s, which is 25 h.
    // The spring day runs 1774821600 - 1774738800 = 82800 s, which is 23 h. The Sao Paulo day also
    // runs 82800 s, starting at its 01:00.
    const Case cases[] = {
        // Autumn, 2026-10-25: the day is 25 hours long and its last hour is its own.
        {"Europe/Berlin", "23:30 on the autumn day", 1792967400, 0, 25, 1792879200, 1792969200},
        {"Europe/Berlin", "noon on the autumn day", 1792926000, 0, 25, 1792879200, 1792969200},
        {"Europe/Berlin", "00:30 after it, back one", 1792971000, -1, 25, 1792879200, 1792969200},
        {"Europe/Berlin", "00:30 after it", 1792971000, 0, 26, 1792969200, 1792969200 + 86400},
        // Spring, 2026-03-29: 23 hours, and at 00:30 on the Monday the day before is still Sunday.
        {"Europe/Berlin", "noon on the spring day", 1774778400, 0, 29, 1774738800, 1774821600},
        {"Europe/Berlin", "00:30 on the Monday", 1774823400, 0, 30, 1774821600, 1774908000},
        {"Europe/Berlin", "00:30 on the Monday, back one", 1774823400, -1, 29, 1774738800, 1774821600},
        {"Europe/Berlin", "00:30 on the Monday, back two", 1774823400, -2, 28, 1774652400, 1774738800},
        // Sao Paulo skipped midnight on 2018-11-04: that day starts at 01:00 and lasts 23 hours.
        {"America/Sao_Paulo", "noon on the day", 1541340000, 0, 4, 1541300400, 1541383200},
        {"America/Sao_Paulo", "01:30 on the day", 1541302200, 0, 4, 1541300400, 1541383200},
        {"America/Sao_Paulo", "next morning, back one", 1541419200, -1, 4, 1541300400, 1541383200},
        {"America/Sao_Paulo", "next morning, back two", 1541419200, -2, 3, 1541214000, 1541300400},
    };
    for (const Case& c : cases) {
        // The trace names the zone and the case, so a failure says which row failed.
        SCOPED_TRACE(std::string(c.zone) + ": " + c.what);
        // Built inside the loop, so each case runs in its own zone.
        qm::test::TempEnv env(c.zone);
        const qm::DayRange r = qm::day_bounds_at(c.now, c.offset);
        EXPECT_EQ(r.start, c.start);
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(r.local.date.day, c.day);
    }
}

TEST(Days, ConsecutiveDaysMeetAcrossAYearOfClockChanges) {
    qm::test::TempEnv env("Europe/Berlin");
    // From 2026-11-01 back past both of the year's changes: no second belongs to two days or none.
    const int64_t now = 1793530800;  // 2026-11-01 12:00 CET
    int short_days = 0, long_days = 0;
    qm::DayRange later = qm::day_bounds_at(now, 0);
    // Walks back one day at a time, keeping the later day in later. ASSERT stops the walk at the
    // first gap or overlap.
    for (int64_t offset = -1; offset >= -250; --offset) {
        const qm::DayRange r = qm::day_bounds_at(now, offset);
        ASSERT_EQ(r.end, later.start) << offset;
        // The day's first second must be local 00:00 of the selected date, and its last second,
        // end - 1, must still fall on that date.
        EXPECT_EQ(qm::clock::to_local(r.start).date.day, r.local.date.day) << offset;
        EXPECT_EQ(qm::clock::to_local(r.start).hour, 0) << offset;
        EXPECT_EQ(qm::clock::to_local(r.end - 1).date.day, r.local.date.day) << offset;
        // 82800 s is a 23-hour day and 90000 s is a 25-hour day. Exactly one of each should lie in
        // the walked range.
        short_days += r.end - r.start == 82800;
        long_days += r.end - r.start == 90000;
        later = r;
    }
    EXPECT_EQ(short_days, 1);
    EXPECT_EQ(long_days, 1);
}

TEST(Days, TheSelectedDayKeepsTheClockTimeOfNow) {
    qm::test::TempEnv env("Europe/Berlin");
    // Going back one day from 23:30 on the 25-hour 25 October gives the 24th. The time stays
    // 23:30, not 23:30 minus 25 hours.
    const qm::DayRange r = qm::day_bounds_at(1792967400 /* 2026-10-25 23:30 */, -1);
    EXPECT_EQ(r.local.date.day, 24);
    EXPECT_EQ(r.local.hour, 23);
    EXPECT_EQ(r.local.minute, 30);
    EXPECT_EQ(r.local.weekday, 6);  // Saturday
}

TEST(Days, PeriodBounds) {
    qm::test::TempEnv env("Europe/Berlin");
    // t is today's local midnight and e is tomorrow's.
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
    // Last7Days starts 518400 s (6 × 86400) before today's midnight, so today is the seventh day.
    // Last30Days starts 2505600 s (29 × 86400) before it. Custom trims blanks around the dates. A
    // to-date before the from-date leaves only the from day. Empty dates, or an impossible
    // from-date such as 30 February, give today. An unreadable to-date also leaves only the from
    // day: 1785535200 is july1 + 31 × 86400, so 1 August.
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
        // The result is a (start, end) pair, unpacked into its two bounds.
        auto [start, end] = qm::period_bounds_at(kNow, c.period, c.from, c.to);
        EXPECT_EQ(start, c.start) << qm::period_label(c.period) << " " << c.from << " " << c.to;
        EXPECT_EQ(end, c.end) << qm::period_label(c.period) << " " << c.from << " " << c.to;
    }
    // On the first of a month, This month is Today.
    auto first = qm::period_bounds_at(july1 + 3600, Period::ThisMonth, "", "");
    // At 01:00 on the first of the month, ThisMonth and Today give the same pair.
    EXPECT_EQ(first, qm::period_bounds_at(july1 + 3600, Period::Today, "", ""));
}

// Every period boundary is a local midnight, also where a change makes a day short or long or
// skips its midnight.
TEST(Days, PeriodBoundsAcrossClockChanges) {
    struct Case {
        const char* zone;
        int64_t now;
        Period period;
        const char* from;
        const char* to;
        int64_t start;
        int64_t end;
    };
    // autumn lies in the second 23:00 to 24:00 hour of 25 October, after the clocks went back, so
    // oct26 - oct25 is 90000 s.
    const int64_t autumn = 1792967400;  // 2026-10-25 23:30 CET, the last hour of a 25-hour day
    const int64_t oct25 = 1792879200, oct26 = 1792969200;
    const int64_t monday = 1774823400;  // 2026-03-30 00:30 CEST, the day after a 23-hour day
    const int64_t mar29 = 1774738800, mar30 = 1774821600, mar31 = 1774908000;
    const int64_t sao = 1541419200;  // 2018-11-05 10:00 in Sao Paulo, the day after midnight was skipped
    const int64_t nov4 = 1541300400 /* 01:00, its first instant */, nov5 = 1541383200, nov6 = 1541469600;
    // Worked spans: Last7Days from autumn runs oct26 - 1792360800 = 608400 s, which is 7 days plus
    // the extra hour. Last7Days from monday runs mar31 - 1774306800 = 601200 s, which is 7 days
    // minus an hour. From monday, on 30 March, Last30Days reaches back to 1 March, so it equals
    // ThisMonth. Reversed Custom dates give only the from day.
    const Case cases[] = {
        {"Europe/Berlin", autumn, Period::Today, "", "", oct25, oct26},
        {"Europe/Berlin", autumn, Period::Yesterday, "", "", 1792792800, oct25},
        {"Europe/Berlin", autumn, Period::Last7Days, "", "", 1792360800, oct26},
        {"Europe/Berlin", autumn, Period::Last30Days, "", "", 1790373600, oct26},
        {"Europe/Berlin", autumn, Period::ThisMonth, "", "", 1790805600, oct26},
        {"Europe/Berlin", autumn, Period::Custom, "2026-10-24", "2026-10-25", 1792792800, oct26},
        {"Europe/Berlin", autumn, Period::Custom, "2026-10-25", "2026-10-01", oct25, oct26},
        {"Europe/Berlin", monday, Period::Today, "", "", mar30, mar31},
        {"Europe/Berlin", monday, Period::Yesterday, "", "", mar29, mar30},
        {"Europe/Berlin", monday, Period::Last7Days, "", "", 1774306800, mar31},
        {"Europe/Berlin", monday, Period::Last30Days, "", "", 1772319600, mar31},
        {"Europe/Berlin", monday, Period::ThisMonth, "", "", 1772319600, mar31},
        {"Europe/Berlin", monday, Period::Custom, "2026-03-29", "2026-03-29", mar29, mar30},
        {"America/Sao_Paulo", sao, Period::Yesterday, "", "", nov4, nov5},
        {"America/Sao_Paulo", sao, Period::Last7Days, "", "", 1540868400, nov6},
        {"America/Sao_Paulo", sao, Period::ThisMonth, "", "", 1541041200, nov6},
        {"America/Sao_Paulo", sao, Period::Custom, "2018-11-04", "2018-11-04", nov4, nov5},
        {"America/Sao_Paulo", sao, Period::Custom, "2018-11-03", "2018-11-04", 1541214000, nov5},
        {"America/Sao_Paulo", 1541302200 /* 11-04 01:30 */, Period::Today, "", "", nov4, nov5},
    };
    for (const Case& c : cases) {
        // The trace shows zone, instant, period and dates, since many rows share a zone and an
        // instant.
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.now) + " " + qm::period_label(c.period) + " " +
                     c.from + " " + c.to);
        // Each case sets its own zone before the call, because the expected bounds only hold in
        // that zone.
        qm::test::TempEnv env(c.zone);
        const auto [start, end] = qm::period_bounds_at(c.now, c.period, c.from, c.to);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
}
