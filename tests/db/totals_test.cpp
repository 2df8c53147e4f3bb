// Figures over a range: which entries count, clipping, grouping, rounding, order, and durations.
#include <gtest/gtest.h>

#include <limits>

#include "clock/local_time.h"
#include "db/entries.h"
#include "db/projects.h"
#include "db/statement.h"
#include "db/totals.h"
#include "store_fixture.h"

using namespace qm;
using qm::test::raw_exec;
using qm::test::raw_text;

namespace {

// Seconds in an hour, used to place hand-added and captured entries at whole hours of the test
// day.
constexpr int64_t kHour = 3600;

// Adds helpers that create projects, tasks and entries on the fresh store. `day` and `next_day`
// bound the Monday that most cases measure.
struct TotalsTest : test::StoreTest {
    // 2026-07-06 is a Monday; UTC keeps midnights at whole days.
    const int64_t day = clock::local_midnight({2026, 7, 6});
    // Adding a flat 86400 gives the next midnight only because the fixture runs in UTC, where no
    // day is 23 or 25 hours long.
    const int64_t next_day = day + 86400;

    // Takes the new project's id as the largest id in the table, so it relies on each insert
    // getting a larger id. If the table were empty, `raw_text` would return "" and `std::stoll`
    // would throw.
    int64_t project(const std::string& name) {
        db::add_project(db, name);
        return std::stoll(raw_text(db, "SELECT max(id) FROM project"));
    }
    // Reads the task id back in the same way as `project`, by taking the largest id in the task
    // table.
    int64_t task(int64_t project_id, const std::string& name) {
        db::add_task(db, project_id, name);
        return std::stoll(raw_text(db, "SELECT max(id) FROM task"));
    }
    // Stores a captured chunk with the path "/usr/bin/<app>" and a fixed title. Pass "idle" or
    // "untracked" as the kind for entries that should not count as activity. The returned optional
    // id is dereferenced, so each call expects the insert to succeed.
    int64_t activity(int64_t start, int64_t end, const std::string& app = "Code", const std::string& kind = "activity") {
        return *db::insert_captured_chunk(db, start, end, "/usr/bin/" + app, app, "title", kind);
    }
    // Writes the project and task columns straight through SQL, past `add_project` and `add_task`.
    // This lets cases file entries under ids that have no row, such as 12345 or 999.
    void file(int64_t id, std::optional<int64_t> project_id, std::optional<int64_t> task_id = std::nullopt) {
        db::run_statement(db, "UPDATE chunk SET project_id=?1, task_id=?2 WHERE id=?3",
                          {project_id ? db::SqlValue(*project_id) : db::SqlValue(),
                           task_id ? db::SqlValue(*task_id) : db::SqlValue(), id});
    }
};

// Reduces totals to (name, seconds) pairs, so whole result lists compare with `EXPECT_EQ` and
// print on failure.
std::vector<std::pair<std::string, int64_t>> pairs(const std::vector<db::NamedTotal>& totals) {
    std::vector<std::pair<std::string, int64_t>> out;
    for (const auto& t : totals) out.emplace_back(t.name, t.seconds);
    return out;
}

// A comparable copy of a `FiledTotal`'s project, task and seconds. The defaulted `==` compares all
// three in order.
struct Filed {
    std::string project, task;
    int64_t seconds;
    bool operator==(const Filed&) const = default;
};
// Prints a row as "project/task=seconds", so gtest failure messages show readable rows.
std::ostream& operator<<(std::ostream& os, const Filed& f) { return os << f.project << "/" << f.task << "=" << f.seconds; }

// Converts `FiledTotal` rows into `Filed` values in the same order, so expectations can be
// brace-initialised.
std::vector<Filed> filed(const std::vector<db::FiledTotal>& totals) {
    std::vector<Filed> out;
    for (const auto& t : totals) out.push_back({t.project, t.task, t.seconds});
    return out;
}

}  // namespace

// `length_of` gives end minus start, 0 when the end comes first, and `INT64_MAX` when the
// difference would overflow. From min to max the true length is 2^64−1, which is capped.
TEST(LengthOf, NeverNegativeAndSaturatesOnCorruptTimes) {
    const int64_t max = std::numeric_limits<int64_t>::max();
    const int64_t min = std::numeric_limits<int64_t>::min();
    EXPECT_EQ(db::length_of(min, max), max);
    EXPECT_EQ(db::length_of(max, min), 0);
    EXPECT_EQ(db::length_of(10, 4), 0);
    EXPECT_EQ(db::length_of(4, 10), 6);
}

// One entry ends before `day` and the other is idle, so every figure must come out empty or zero.
// This shows both the range bounds and the idle kind at work.
TEST_F(TotalsTest, EmptyDayHasNoFigures) {
    activity(day - 100, day - 50);
    activity(day + 10, day + 20, "", "idle");
    EXPECT_EQ(db::tracked_seconds(db, day, next_day), 0);
    EXPECT_EQ(db::unfiled_seconds(db, day, next_day), 0);
    EXPECT_EQ(db::app_switch_count(db, day, next_day), 0u);
    EXPECT_FALSE(db::longest_entry_in_range(db, day, next_day));
    EXPECT_TRUE(db::app_totals(db, day, next_day, 8).empty());
    EXPECT_TRUE(db::project_totals(db, day, next_day).empty());
    EXPECT_TRUE(db::project_task_totals(db, day, next_day).empty());
    EXPECT_TRUE(db::report_group_totals(db, day, next_day, db::GroupBy::Project, 1).empty());
    EXPECT_TRUE(db::entries_with_names(db, day, next_day).empty());
}

// The entry runs from 600 s before midnight to 600 s after. `tracked_seconds` counts all 1200 s on
// both days. The report, project-task and project totals clip it to the 600 s inside each range.
// The loop checks both days.
TEST_F(TotalsTest, EntryOverMidnightCountsWholeInTilesAndClippedInReports) {
    const int64_t acme = project("Acme");
    file(activity(next_day - 600, next_day + 600), acme);
    for (const auto& [start, end] : {std::pair{day, next_day}, std::pair{next_day, next_day + 86400}}) {
        EXPECT_EQ(db::tracked_seconds(db, start, end), 1200);
        EXPECT_EQ(pairs(db::report_group_totals(db, start, end, db::GroupBy::Project, 1)),
                  (std::vector<std::pair<std::string, int64_t>>{{"Acme", 600}}));
        EXPECT_EQ(filed(db::project_task_totals(db, start, end)), (std::vector<Filed>{{"Acme", "", 600}}));
        EXPECT_EQ(pairs(db::project_totals(db, start, end)), (std::vector<std::pair<std::string, int64_t>>{{"Acme", 600}}));
    }
}

// Two entries tie at 2400 s, the second Code entry and Mail, and Mail wins as the later one. The
// untracked entry lasts 3500 s yet is not chosen, so untracked entries are not candidates for the
// longest.
TEST_F(TotalsTest, SwitchesAndLongestEntry) {
    activity(day + 0, day + 2400, "Code");
    activity(day + 2400, day + 3000, "Code");
    activity(day + 3000, day + 3100, "", "idle");
    activity(day + 3100, day + 5500, "Mail");
    activity(day + 5500, day + 9000, "Secret", "untracked");
    EXPECT_EQ(db::app_switch_count(db, day, next_day), 2u);
    const auto longest = db::longest_entry_in_range(db, day, next_day);
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->first, 2400);
    EXPECT_EQ(longest->second.app, "Mail") << "of equal lengths the later one wins";

    // Entries of negative length count as 0 and can still be the longest when nothing is longer.
    test::TempEnv env2;
    // A second store in its own data folder holds only entries of negative and zero length, with
    // no longer entry to hide them.
    db::Db other = test::open_store_or_fail();
    db::insert_captured_chunk(other, day + 100, day + 50, "/a", "A", "", "activity");
    db::insert_captured_chunk(other, day + 200, day + 200, "/b", "B", "", "activity");
    // Both entries count 0 (day+100 to day+50, and day+200 to day+200). B wins as the later one,
    // and `tracked_seconds` adds them as 0 rather than −50.
    const auto zero = db::longest_entry_in_range(other, day, next_day);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->first, 0);
    EXPECT_EQ(zero->second.app, "B");
    EXPECT_EQ(db::tracked_seconds(other, day, next_day), 0);
}

// A 3 h hand-added entry and a 1 h activity are both filed under Acme. The hand-added hours appear
// in `tracked_seconds`, the project-task totals and the report groups, but not in `app_totals` or
// `project_totals`.
TEST_F(TotalsTest, HandAddedTimeCountsEverywhereButAppAndProjectTotals) {
    const int64_t acme = project("Acme");
    db::add_manual_entry(db, day + kHour, day + 4 * kHour, "Workshop", acme, std::nullopt);
    file(activity(day + 5 * kHour, day + 6 * kHour, "Code"), acme);
    EXPECT_EQ(db::tracked_seconds(db, day, next_day), 4 * kHour);
    EXPECT_EQ(pairs(db::app_totals(db, day, next_day, 8)), (std::vector<std::pair<std::string, int64_t>>{{"Code", kHour}}));
    EXPECT_EQ(pairs(db::project_totals(db, day, next_day)), (std::vector<std::pair<std::string, int64_t>>{{"Acme", kHour}}));
    EXPECT_EQ(filed(db::project_task_totals(db, day, next_day)), (std::vector<Filed>{{"Acme", "", 4 * kHour}}));
    EXPECT_EQ(pairs(db::report_group_totals(db, day, next_day, db::GroupBy::Project, 1)),
              (std::vector<std::pair<std::string, int64_t>>{{"Acme", 4 * kHour}}));
    EXPECT_EQ(db::unfiled_seconds(db, day, next_day), 0);
    // A 90 s hand-added entry with no project is the only unfiled time, so `unfiled_seconds` rises
    // from 0 to exactly 90.
    db::add_manual_entry(db, day + 7 * kHour, day + 7 * kHour + 90, "Loose", std::nullopt, std::nullopt);
    EXPECT_EQ(db::unfiled_seconds(db, day, next_day), 90);
}

// Code sums to 100+50 = 150 s, while "code" stays a separate 10 s row. The entry with an empty app
// name is left out of the list. Rows are sorted by seconds, largest first. The limit cuts the list
// to its first rows, and a limit of 0 gives none.
TEST_F(TotalsTest, AppTotalsSumWholeActivityPerNameAndCut) {
    activity(day, day + 100, "Code");
    activity(day + 100, day + 400, "Mail");
    activity(day + 400, day + 450, "Code");
    activity(day + 450, day + 460, "code");  // names are compared byte for byte
    activity(day + 460, day + 470, "");
    activity(next_day - 10, next_day + 1000, "Chat");  // whole, not clipped
    activity(day + 500, day + 400, "Broken");          // negative counts 0
    EXPECT_EQ(pairs(db::app_totals(db, day, next_day, 8)),
              (std::vector<std::pair<std::string, int64_t>>{{"Chat", 1010}, {"Mail", 300}, {"Code", 150}, {"code", 10}, {"Broken", 0}}));
    EXPECT_EQ(pairs(db::app_totals(db, day, next_day, 2)),
              (std::vector<std::pair<std::string, int64_t>>{{"Chat", 1010}, {"Mail", 300}}));
    EXPECT_TRUE(db::app_totals(db, day, next_day, 0).empty());

    // The in-memory `_of` variants, fed the range's chunks, must match the store queries.
    const auto chunks = db::chunks_in_range(db, day, next_day);
    EXPECT_EQ(pairs(db::app_totals_of(chunks, 8)), pairs(db::app_totals(db, day, next_day, 8)));
    EXPECT_EQ(db::tracked_seconds_of(chunks), db::tracked_seconds(db, day, next_day));
    // The total is 100+300+50+10+10+1010+0 = 1480. The unnamed entry absent from `app_totals`
    // still counts here.
    EXPECT_EQ(db::tracked_seconds_of(chunks), 1480);
}

// Acme gets 200 (clipped) − 100 (end before start, not clamped to 0) = 100. Globex keeps only its
// 600 s activity, because the hand-added 6000 s is not counted here. The row for 12345 is missing
// because that project has no row. Initech goes below zero.
TEST_F(TotalsTest, ProjectTotalsCountFiledActivityClippedAndNotClamped) {
    const int64_t acme = project("Acme");
    const int64_t globex = project("Globex");
    const int64_t initech = project("Initech");
    file(activity(day - 100, day + 200), acme);        // clipped to 200
    file(activity(day + 1000, day + 900), acme);       // end before start: takes 100 away
    file(activity(day + 2000, day + 2600), globex);
    db::add_manual_entry(db, day + 3000, day + 9000, "hand", globex, std::nullopt);
    file(activity(day + 4000, day + 4100), 12345);     // project row gone
    file(activity(day + 5000, day + 4700), initech);   // only a damaged entry: below zero
    EXPECT_EQ(pairs(db::project_totals(db, day, next_day)),
              (std::vector<std::pair<std::string, int64_t>>{{"Globex", 600}, {"Acme", 100}, {"Initech", -300}}));
}

// "Acme" with no task gathers 100 (task 999 has no row), 100 (no task) and 50 (task name
// unreadable), giving 250. Project 60, whose name reads empty, is dropped. The entry ending at
// `day` adds nothing to Design's 300+100.
TEST_F(TotalsTest, ProjectTaskTotalsSumPairsAndDropUnnamedProjects) {
    const int64_t acme = project("Acme");
    const int64_t beta = project("Beta");
    const int64_t design = task(acme, "Design");
    const int64_t build = task(acme, "Build");
    file(activity(day, day + 300), acme, design);
    file(activity(day + 300, day + 400), acme, design);
    file(activity(day + 400, day + 800), acme, build);
    file(activity(day + 800, day + 1200), beta, std::nullopt);
    file(activity(day + 1200, day + 1300), acme, 999);  // task row gone: no task
    file(activity(day + 1300, day + 1400), acme);
    // Inserted past `add_task`, this task's name reads back as empty.
    raw_exec(db, "INSERT INTO task(id,project_id,name) VALUES(50," + std::to_string(acme) + ",'not encrypted')");
    file(activity(day + 1400, day + 1450), acme, 50);   // task name reads empty: no task
    raw_exec(db, "INSERT INTO project(id,name,name_hash) VALUES(60,'plain','h')");
    file(activity(day + 1500, day + 9000), 60);         // project name reads empty: dropped
    file(activity(day - 5, day), acme, design);         // clipped to nothing
    EXPECT_EQ(filed(db::project_task_totals(db, day, next_day)),
              (std::vector<Filed>{{"Acme", "Design", 400}, {"Acme", "Build", 400}, {"Beta", "", 400}, {"Acme", "", 250}}));
}

// The entries are Code 1 s (Acme/Design), Mail 900 s (Acme, no task), an unnamed app 901 s
// (unfiled), and next day Code 60 s under a missing project, which lands in "Not filed". Rounding
// applies to each group's sum: by 15 minutes, 961 becomes 1800 and 1 becomes 900. An increment of
// 0 leaves sums as they are. An empty app name is labelled "Unknown".
TEST_F(TotalsTest, ReportGroupsLabelSumRoundAndSort) {
    const int64_t acme = project("Acme");
    const int64_t design = task(acme, "Design");
    file(activity(day + 9 * kHour, day + 9 * kHour + 1, "Code"), acme, design);
    file(activity(day + 10 * kHour, day + 10 * kHour + 900, "Mail"), acme);
    activity(day + 11 * kHour, day + 11 * kHour + 901, "");
    file(activity(next_day + 60, next_day + 120, "Code"), 4242);  // next day, project gone

    using Rows = std::vector<std::pair<std::string, int64_t>>;
    // The range spans two days, so the next-day entry is included and Day grouping yields two
    // labels.
    const int64_t end = next_day + 86400;
    const struct {
        db::GroupBy group;
        int64_t increment;
        Rows rows;
    } cases[] = {
        {db::GroupBy::Project, 1, {{"Not filed", 961}, {"Acme", 901}}},
        {db::GroupBy::Project, 15, {{"Not filed", 1800}, {"Acme", 1800}}},
        {db::GroupBy::Task, 15, {{"Acme \u00b7 Design", 900}, {"Acme \u00b7 no task", 900}, {"Not filed", 1800}}},
        {db::GroupBy::Task, 1, {{"Not filed", 961}, {"Acme \u00b7 no task", 900}, {"Acme \u00b7 Design", 1}}},
        {db::GroupBy::App, 1, {{"Unknown", 901}, {"Mail", 900}, {"Code", 61}}},
        {db::GroupBy::App, 0, {{"Unknown", 901}, {"Mail", 900}, {"Code", 61}}},
        {db::GroupBy::Day, 1, {{"Mon Jul 6", 1802}, {"Tue Jul 7", 60}}},
        {db::GroupBy::Day, 60, {{"Mon Jul 6", 3600}, {"Tue Jul 7", 3600}}},
    };
    for (const auto& c : cases) {
        const auto rows = pairs(db::report_group_totals(db, day, end, c.group, c.increment));
        // Equal seconds sort by label: put the expectation in that order too.
        Rows expected = c.rows;
        // Orders the expectation the way the function sorts: seconds descending, then label
        // ascending. For example, Project by 15 gives 1800 to both groups, so "Acme" precedes "Not
        // filed".
        std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        // On failure, the message names the group by its enum value and the increment used.
        EXPECT_EQ(rows, expected) << static_cast<int>(c.group) << " by " << c.increment;
    }
}

// Day labels carry no year, so two Mondays on July 7th six years apart fall into one group: 100 +
// 150 = 250.
TEST_F(TotalsTest, DayLabelsOfDifferentYearsShareAGroup) {
    activity(clock::local_midnight({2025, 7, 7}) + 100, clock::local_midnight({2025, 7, 7}) + 200);
    activity(clock::local_midnight({2031, 7, 7}) + 100, clock::local_midnight({2031, 7, 7}) + 250);
    // Both are a Monday, July 7th.
    EXPECT_EQ(pairs(db::report_group_totals(db, 0, clock::local_midnight({2032, 1, 1}), db::GroupBy::Day, 1)),
              (std::vector<std::pair<std::string, int64_t>>{{"Mon Jul 7", 250}}));
}

// The Code entry is clipped to `day`..`day`+50. It still shows the name of a task that belongs to
// Beta, though it is filed under Acme. The idle and zero-length entries yield no rows. Missing
// project and task rows yield empty names but keep the entry. Here the rows come back in start
// order.
TEST_F(TotalsTest, EntriesWithNamesFindTasksInAnyProjectAndClip) {
    const int64_t acme = project("Acme");
    const int64_t beta = project("Beta");
    const int64_t beta_task = task(beta, "Shared");
    file(activity(day - 50, day + 50, "Code"), acme, beta_task);  // a task of another project still names
    db::add_manual_entry(db, day + 100, day + 200, "Typed", std::nullopt, std::nullopt);
    activity(day + 300, day + 400, "", "idle");
    activity(day + 500, day + 500, "Zero");
    file(activity(day + 600, day + 700, "Gone"), 777, 888);

    const auto rows = db::entries_with_names(db, day, next_day);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].app, "Code");
    EXPECT_EQ(rows[0].project, "Acme");
    EXPECT_EQ(rows[0].task, "Shared");
    EXPECT_EQ(rows[0].start_ts, day);
    EXPECT_EQ(rows[0].end_ts, day + 50);
    EXPECT_EQ(rows[1].kind, "manual");
    EXPECT_EQ(rows[1].app, "Added by hand");
    EXPECT_EQ(rows[1].title, "Typed");
    EXPECT_EQ(rows[1].project, "");
    EXPECT_EQ(rows[2].app, "Gone");
    EXPECT_EQ(rows[2].project, "");
    EXPECT_EQ(rows[2].task, "");
}

// Seconds round up to the next multiple of `increment` minutes: 1 → 900 and 901 → 1800 at 15
// minutes, and 59 → 300 at 5 minutes. A total of zero or below, or an increment of zero or below,
// is returned unchanged. `INT64_MAX` stays as it is rather than overflowing.
TEST(RoundUp, StepsOfWholeMinutes) {
    const struct {
        int64_t seconds, increment, rounded;
    } cases[] = {
        {1, 15, 900},   {900, 15, 900}, {901, 15, 1800}, {0, 15, 0},     {-30, 15, -30},
        {61, 1, 61},    {61, 0, 61},    {61, -5, 61},    {59, 5, 300},   {3600, 60, 3600},
        {INT64_MAX, 60, INT64_MAX},
    };
    // Each failure message shows the seconds and increment of the case that failed.
    for (const auto& c : cases) EXPECT_EQ(db::round_up_seconds(c.seconds, c.increment), c.rounded) << c.seconds << "/" << c.increment;
}

// Under a minute, including negatives, shows as seconds. Under an hour shows whole minutes,
// truncated (3599 → "59m"). From an hour up, minutes are two digits and hours do not wrap at 24
// (90061 → "25h 01m").
TEST(FormatDuration, SecondsMinutesAndHours) {
    const struct {
        int64_t seconds;
        const char* text;
    } cases[] = {{0, "0s"},        {45, "45s"},        {-5, "-5s"},         {59, "59s"},        {60, "1m"},
                 {3599, "59m"},    {3600, "1h 00m"},   {3660, "1h 01m"},    {7500, "2h 05m"},   {90061, "25h 01m"},
                 {451800, "125h 30m"}};
    for (const auto& c : cases) EXPECT_EQ(db::format_duration(c.seconds), c.text) << c.seconds;
}
