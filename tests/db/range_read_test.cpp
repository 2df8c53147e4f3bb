// The range read through the two indexes against the plain range query: the same rows in the same
// order for every kind of range, and the totals built on the same two halves.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "db/cipher.h"
#include "db/chunk_query.h"
#include "db/entries.h"
#include "db/projects.h"
#include "db/range_read.h"
#include "db/totals.h"
#include "store_fixture.h"

using namespace qm;
using qm::test::raw_exec;
using qm::test::raw_text;

namespace {

constexpr int64_t kDay = 86400;
// Integer division rounds the start down to a whole multiple of kDay, so every seeded day begins
// on a day boundary.
constexpr int64_t kFirstDay = 1'750'000'000 / kDay * kDay;
constexpr int kDays = 400;
// The last seeded day starts 399 days after the first.
constexpr int64_t kLastDay = kFirstDay + (kDays - 1) * kDay;

// The fixture fills about 14,000 chunks with a fixed seed, so every run sees the same history. The
// whole seed runs in one transaction so the inserts commit together.
struct Seeded : test::StoreTest {
    void SetUp() override {
        ASSERT_TRUE(db.connection);
        db::add_project(db, "Acme");
        db::add_project(db, "Beacon");
        const auto projects = db::list_projects(db);
        db::add_task(db, projects[0].id, "Design");
        // list_projects sorts by name, so projects[0] is Acme and the task belongs to Acme.
        const int64_t task = db::list_projects(db)[0].tasks.at(0).id;
        raw_exec(db, "BEGIN");
        std::mt19937_64 rng(14);
        // filing picks the project and task. 0 leaves the row unfiled; 2 files it to projects[0];
        // 1 and 3 file it to projects[1]; only 3 adds the task. Filing 3 therefore pairs the task
        // made under projects[0] with projects[1].
        auto insert = [&](int64_t start, int64_t end, const char* kind, int filing) {
            const std::string project = filing == 0 ? "NULL" : std::to_string(projects[filing % 2].id);
            const std::string task_id = filing == 3 ? std::to_string(task) : "NULL";
            raw_exec(db, "INSERT INTO chunk(start_ts,end_ts,app,title,exe_hash,kind,project_id,task_id) VALUES(" +
                             std::to_string(start) + "," + std::to_string(end) + ",'" + db::encrypt_text(db, "App") +
                             "','','','" + kind + "'," + project + "," + task_id + ")");
        };
        const char* kinds[] = {"activity", "activity", "activity", "manual", "idle"};
        // When d % 7 == 5 the loop jumps two days, so one day in seven (d % 7 == 6) has no
        // entries. That gives 343 filled days of 400.
        for (int d = 0; d < kDays; d += (d % 7 == 5 ? 2 : 1)) {
            const int64_t day = kFirstDay + d * kDay;
            // Work starts at 08:00. Forty back-to-back entries of 1 to 900 seconds each end by
            // 18:00 at the latest.
            int64_t t = day + 8 * 3600;
            for (int i = 0; i < 40; ++i) {
                const int64_t length = 1 + static_cast<int64_t>(rng() % 900);
                insert(t, t + length, kinds[rng() % 5], static_cast<int>(rng() % 4));
                t += length;
            }
            // A long idle entry every night, and now and then a whole day added by hand.
            insert(day + 20 * 3600, day + 32 * 3600, "idle", 0);
            if (d % 50 == 7) insert(day, day + kDay, "manual", 1);
        }
        // Lengths at the border between the halves, equal starts, ends before starts, one entry
        // over the whole history and stored times at the ends of the 64-bit range.
        const int64_t mid = kFirstDay + 200 * kDay;
        // The first three rows sit right at the long border before mid: a length of exactly
        // kLongEntry, one second more, and exactly kLongEntry ending at mid.
        insert(mid - db::kLongEntry + 1, mid + 1, "activity", 1);
        insert(mid - db::kLongEntry, mid + 1, "activity", 2);
        insert(mid - db::kLongEntry, mid, "activity", 3);
        insert(mid - 3 * 3600, mid + 60, "manual", 3);
        // The same border after mid, plus two rows whose end comes before their start (the second
        // by more than kLongEntry).
        insert(mid + 100, mid + 100 + db::kLongEntry, "activity", 1);
        insert(mid + 100, mid + 100 + db::kLongEntry + 1, "activity", 2);
        insert(mid + 100, mid + 50, "activity", 3);
        insert(mid + 100, mid + 100 - db::kLongEntry - 5, "manual", 1);
        // Of these, only this row and the INT64_MIN..INT64_MAX one overlap a range past the last
        // day. The row at INT64_MAX starts too late, and the reversed row matches no range.
        insert(kFirstDay - 1000 * kDay, kLastDay + 1000 * kDay, "activity", 2);
        insert(INT64_MIN, INT64_MAX, "activity", 1);
        insert(INT64_MAX - 10, INT64_MAX, "activity", 0);
        insert(INT64_MIN, INT64_MIN + 10, "manual", 0);
        insert(INT64_MAX, INT64_MIN, "activity", 0);
        raw_exec(db, "COMMIT");
    }
};

std::vector<int64_t> ids(const std::vector<db::Chunk>& chunks) {
    std::vector<int64_t> out;
    for (const db::Chunk& c : chunks) out.push_back(c.id);
    return out;
}

struct Range {
    const char* name;
    int64_t start, end;
};

// Each range is checked against both reads. "empty" and "reversed" have start >= end. The last
// three reach the ends of the 64-bit range.
const Range kRanges[] = {
    {"today", kLastDay, kLastDay + kDay},
    {"a year ago", kLastDay - 364 * kDay, kLastDay - 363 * kDay},
    {"the middle of the history", kFirstDay + 200 * kDay, kFirstDay + 201 * kDay},
    {"thirty days", kLastDay - 29 * kDay, kLastDay + kDay},
    {"a weekend", kFirstDay + 5 * kDay, kFirstDay + 7 * kDay},
    {"the whole history", kFirstDay, kLastDay + kDay},
    {"empty", kFirstDay + 100 * kDay, kFirstDay + 100 * kDay},
    {"reversed", kFirstDay + 101 * kDay, kFirstDay + 100 * kDay},
    {"past the end", kLastDay + 2 * kDay, kLastDay + 3 * kDay},
    {"before the first entry", kFirstDay - 3 * kDay, kFirstDay - 2 * kDay},
    {"inside the long entry of the middle", kFirstDay + 200 * kDay + 3600, kFirstDay + 200 * kDay + 3601},
    {"one second of a night", kFirstDay + 10 * kDay + 23 * 3600, kFirstDay + 10 * kDay + 23 * 3600 + 1},
    {"ending where entries start", kFirstDay + 200 * kDay, kFirstDay + 200 * kDay + 100},
    {"every instant", INT64_MIN, INT64_MAX},
    {"from the lowest instant", INT64_MIN, kFirstDay},
    {"up to the highest instant", kLastDay, INT64_MAX},
};

using RangeReadTest = Seeded;

}  // namespace

TEST_F(RangeReadTest, SameRowsInTheSameOrderAsTheRangeQuery) {
    // The checks below prove little on a small table, so first confirm the fixture really produced
    // more than 10,000 rows (343 days × 41 rows, plus extras).
    ASSERT_GT(std::stoll(raw_text(db, "SELECT count(*) FROM chunk")), 10000);
    for (const Range& r : kRanges) {
        const auto expected = db::query_chunks(db, db::kRangeQuery, {r.start, r.end});
        const auto got = db::chunks_in_range(db, r.start, r.end);
        // Comparing ids first gives a readable failure when rows are missing or out of order,
        // before the field-by-field check.
        EXPECT_EQ(ids(got), ids(expected)) << r.name;
        ASSERT_EQ(got.size(), expected.size()) << r.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const db::Chunk& a = got[i];
            const db::Chunk& b = expected[i];
            EXPECT_EQ(std::tie(a.start_ts, a.end_ts, a.app, a.title, a.kind, a.project_id, a.task_id),
                      std::tie(b.start_ts, b.end_ts, b.app, b.title, b.kind, b.project_id, b.task_id))
                << r.name << " row " << i;
        }
    }
    EXPECT_FALSE(db::chunks_in_range(db, kLastDay, kLastDay + kDay).empty());
    // These are the rows seeded over kFirstDay-1000 days..kLastDay+1000 days and over
    // INT64_MIN..INT64_MAX.
    EXPECT_EQ(db::chunks_in_range(db, kLastDay + 2 * kDay, kLastDay + 3 * kDay).size(), 2u)
        << "only the entries over everything reach past the end";
}

TEST_F(RangeReadTest, EachHalfWalksItsOwnIndex) {
    // A plan that scans the table, or walks the start index from the beginning, reads the whole
    // history for every day.
    sqlite3_stmt* statement = nullptr;
    // Column 3 of EXPLAIN QUERY PLAN output is the detail text that names the index and the
    // constraint each step uses.
    const std::string explain = "EXPLAIN QUERY PLAN " + std::string(db::kRangeRead);
    ASSERT_EQ(sqlite3_prepare_v2(db.connection.get(), explain.c_str(), -1, &statement, nullptr), SQLITE_OK);
    std::vector<std::string> steps;
    while (sqlite3_step(statement) == SQLITE_ROW)
        steps.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)));
    sqlite3_finalize(statement);
    const auto has = [&](const std::string& text) {
        return std::any_of(steps.begin(), steps.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
    };
    // The short half must be bounded on both sides of start_ts. The long half only needs an upper
    // bound because its index holds only long rows.
    EXPECT_TRUE(has("USING INDEX chunk_start (start_ts>? AND start_ts<?)")) << ::testing::PrintToString(steps);
    EXPECT_TRUE(has("USING INDEX chunk_long (start_ts<?)")) << ::testing::PrintToString(steps);
    EXPECT_FALSE(has("SCAN chunk")) << ::testing::PrintToString(steps);
}

TEST_F(RangeReadTest, TotalsCountTheRowsOfTheRangeQuery) {
    // The statements the totals are specified with, run as they stand.
    const std::string project_totals_sql =
        "SELECT p.name, SUM(MIN(c.end_ts,?2) - MAX(c.start_ts,?1)) AS secs FROM chunk c JOIN project p ON "
        "p.id = c.project_id WHERE c.end_ts > ?1 AND c.start_ts < ?2 AND c.kind='activity' GROUP BY p.id";
    const std::string task_rows_sql =
        "SELECT c.start_ts,c.end_ts,p.name,COALESCE(t.name,'') FROM chunk c JOIN project p ON p.id=c.project_id "
        "LEFT JOIN task t ON t.id=c.task_id WHERE c.end_ts > ?1 AND c.start_ts < ?2 AND c.kind IN "
        "('activity','manual')";
    for (const Range& r : kRanges) {
        if (r.start == INT64_MIN || r.end == INT64_MAX) continue;  // the SQL sums overflow there
        std::vector<std::pair<std::string, int64_t>> expected_projects;
        std::map<std::pair<std::string, std::string>, int64_t> expected_tasks;
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db.connection.get(), project_totals_sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
        sqlite3_bind_int64(statement, 1, r.start);
        sqlite3_bind_int64(statement, 2, r.end);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            expected_projects.emplace_back(
                db::decrypt_text(db, reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))),
                sqlite3_column_int64(statement, 1));
        }
        sqlite3_finalize(statement);
        ASSERT_EQ(sqlite3_prepare_v2(db.connection.get(), task_rows_sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
        sqlite3_bind_int64(statement, 1, r.start);
        sqlite3_bind_int64(statement, 2, r.end);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const int64_t from = sqlite3_column_int64(statement, 0);
            const int64_t to = sqlite3_column_int64(statement, 1);
            // Each row is clipped to the range. A reversed range can give a zero or negative
            // length, so such rows are skipped.
            const int64_t length = std::min(to, r.end) - std::max(from, r.start);
            if (length < 1) continue;
            const std::string project = db::decrypt_text(db, reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)));
            const std::string task = db::decrypt_text(db, reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)));
            expected_tasks[{project, task}] += length;
        }
        sqlite3_finalize(statement);

        std::vector<std::pair<std::string, int64_t>> projects;
        for (const db::NamedTotal& t : db::project_totals(db, r.start, r.end)) projects.emplace_back(t.name, t.seconds);
        // The test does not assume any order of project totals, so both sides are sorted before
        // comparing.
        std::sort(projects.begin(), projects.end());
        std::sort(expected_projects.begin(), expected_projects.end());
        EXPECT_EQ(projects, expected_projects) << r.name;

        std::map<std::pair<std::string, std::string>, int64_t> tasks;
        // Assignment rather than += means a duplicated project/task pair would show up as a
        // mismatch instead of being merged.
        for (const db::FiledTotal& t : db::project_task_totals(db, r.start, r.end)) tasks[{t.project, t.task}] = t.seconds;
        EXPECT_EQ(tasks, expected_tasks) << r.name;
    }
    EXPECT_FALSE(db::project_task_totals(db, kLastDay - 29 * kDay, kLastDay + kDay).empty());
}

TEST_F(RangeReadTest, ReportGroupsEqualTheirSumsOverTheRangeQuery) {
    const int64_t start = kLastDay - 29 * kDay;
    const int64_t end = kLastDay + kDay;
    const auto names = db::list_projects(db);
    std::map<std::string, int64_t> by_project, by_task, by_app;
    // The expected groups are rebuilt from the plain range query, using the same clipping and the
    // activity/manual filter.
    for (const db::Chunk& c : db::query_chunks(db, db::kRangeQuery, {start, end})) {
        if (c.kind != "activity" && c.kind != "manual") continue;
        const int64_t length = std::min(c.end_ts, end) - std::max(c.start_ts, start);
        if (length < 1) continue;
        std::string project, task;
        // The task is looked up by id across every project. A row whose task belongs to another
        // project still gets that task's name, paired with the row's own project.
        for (const db::Project& p : names) {
            if (c.project_id == p.id) project = p.name;
            for (const db::Task& t : p.tasks)
                if (c.task_id == t.id) task = t.name;
        }
        by_project[project.empty() ? "Not filed" : project] += length;
        // An unfiled row groups only under "Not filed". A filed row without a task groups under
        // its project joined with "no task".
        by_task[project.empty() ? "Not filed" : project + " \u00b7 " + (task.empty() ? "no task" : task)] += length;
        by_app[c.app.empty() ? "Unknown" : c.app] += length;
    }
    const auto as_map = [](const std::vector<db::NamedTotal>& rows) {
        std::map<std::string, int64_t> out;
        for (const db::NamedTotal& row : rows) out[row.name] = row.seconds;
        return out;
    };
    EXPECT_EQ(as_map(db::report_group_totals(db, start, end, db::GroupBy::Project, 1)), by_project);
    EXPECT_EQ(as_map(db::report_group_totals(db, start, end, db::GroupBy::Task, 1)), by_task);
    EXPECT_EQ(as_map(db::report_group_totals(db, start, end, db::GroupBy::App, 1)), by_app);
    // Checks that the thirty days actually contain several task groups, so the comparison above is
    // not comparing near-empty maps.
    EXPECT_GT(by_task.size(), 3u);
}
