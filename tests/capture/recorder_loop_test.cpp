// The recording loop, pass by pass, with scripted clock, away time and windows.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "capture/recorder_loop.h"
#include "db/chunk_query.h"
#include "db/cipher.h"
#include "db/entries.h"
#include "db/projects.h"
#include "db/settings.h"
#include "support/store.h"
#include "support/temp_env.h"

namespace qm::capture {
namespace {

using platform::WindowSample;

const WindowSample kEditorA{"/usr/bin/editor", "editor", "a.txt"};
const WindowSample kEditorB{"/usr/bin/editor", "editor", "b.txt"};
const WindowSample kBrowser{"/opt/web/browser", "browser", "News"};
const WindowSample kShell{"/usr/bin/shell", "shell", "~"};

// What happens around one pass: the scripted platform answers and a change made just before.
struct Tick {
    int64_t now = 0;
    int64_t away = 0;
    std::optional<WindowSample> window;
    std::function<void(db::Db&, WakeSender&)> before;
};

struct Row {
    int64_t start = 0;
    int64_t end = 0;
    std::string app;
    std::string title;
    std::string kind;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << "[" << row.start << "," << row.end << " " << row.kind << " '" << row.app << "' '" << row.title
               << "']";
}

struct Scenario {
    const char* name;
    std::vector<Tick> ticks;
    std::vector<Row> expected;
    std::function<void(db::Db&)> setup = {};
};

void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }

std::vector<Row> all_rows(db::Db& db) {
    std::vector<Row> rows;
    for (const auto& c : db::query_chunks(
             db, "SELECT id,start_ts,end_ts,app,title,kind,project_id,task_id FROM chunk ORDER BY id", {})) {
        rows.push_back({c.start_ts, c.end_ts, c.app, c.title, c.kind});
    }
    return rows;
}

void exec(db::Db& db, const char* sql) {
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db.connection.get(), sql, nullptr, nullptr, &message), SQLITE_OK) << message;
}

Tick at(int64_t now, std::optional<WindowSample> window, int64_t away = 0) { return {now, away, std::move(window), {}}; }

Tick at(int64_t now, std::optional<WindowSample> window, std::function<void(db::Db&, WakeSender&)> before) {
    return {now, 0, std::move(window), std::move(before)};
}

auto set(const char* key, const char* value, bool wake) {
    return [key, value, wake](db::Db& db, WakeSender& sender) {
        db::set_setting(db, key, value);
        if (wake) wake_send(sender);
    };
}

auto wake_only() {
    return [](db::Db&, WakeSender& sender) { wake_send(sender); };
}

// Runs every tick as one pass and counts what the loop asked of the platform.
struct PassCounts {
    int passes = 0;
    int sleeps = 0;
    int samples = 0;
    int aways = 0;
};

PassCounts run_ticks(db::Db& db, const std::vector<Tick>& ticks) {
    auto [sender, receiver] = make_wake_channel();
    LoopState state = initial_loop_state(db);
    PassCounts run;
    std::size_t i = 0;
    const RecorderIo io{
        [&] { return ticks[i].now; },
        [&] { return ticks[i].now; },
        [&] {
            ++run.aways;
            return ticks[i].away;
        },
        [&] {
            ++run.samples;
            return ticks[i].window;
        },
        [&] { ++run.sleeps; },
        {},
    };
    for (; i < ticks.size(); ++i) {
        if (ticks[i].before) ticks[i].before(db, sender);
        recorder_pass(state, db, receiver, io);
        ++run.passes;
    }
    return run;
}

class RecorderScenario : public ::testing::TestWithParam<Scenario> {
protected:
    test::TempEnv env;
};

TEST_P(RecorderScenario, WritesTheExpectedEntries) {
    const Scenario& scenario = GetParam();
    db::Db db = test::open_store_or_fail();
    if (scenario.setup) scenario.setup(db);
    const PassCounts run = run_ticks(db, scenario.ticks);
    EXPECT_EQ(run.sleeps, run.passes) << "every pass ends with exactly one sleep";
    EXPECT_EQ(all_rows(db), scenario.expected);
}

const Scenario kScenarios[] = {
    {"same_window_extends_one_entry",
     {at(100, kEditorA), at(101, kEditorA), at(102, kEditorA)},
     {{99, 102, "editor", "a.txt", "activity"}}},
    {"two_titles_alternating_start_a_new_entry_at_every_switch",
     {at(100, kEditorA), at(101, kEditorB), at(102, kEditorA), at(103, kEditorB)},
     {{99, 100, "editor", "a.txt", "activity"},
      {100, 101, "editor", "b.txt", "activity"},
      {101, 102, "editor", "a.txt", "activity"},
      {102, 103, "editor", "b.txt", "activity"}}},
    {"a_new_application_name_alone_extends",
     {at(100, kEditorA), at(101, WindowSample{"/usr/bin/editor", "Editor Pro", "a.txt"})},
     {{99, 101, "editor", "a.txt", "activity"}}},
    {"program_path_compared_byte_for_byte",
     {at(100, kEditorA), at(101, WindowSample{"/usr/bin/Editor", "Editor", "a.txt"})},
     {{99, 100, "editor", "a.txt", "activity"}, {100, 101, "Editor", "a.txt", "activity"}}},
    {"no_window_keeps_the_open_entry",
     {at(100, kEditorA), at(101, std::nullopt), at(102, std::nullopt), at(103, kEditorA)},
     {{99, 103, "editor", "a.txt", "activity"}}},
    {"a_second_seen_twice_writes_nothing_new",
     {at(100, kEditorA), at(100, kEditorA), at(101, kEditorA)},
     {{99, 101, "editor", "a.txt", "activity"}}},
    {"idle_run_and_its_end",
     {at(100, kEditorA, 298), at(101, kEditorA, 299), at(102, kEditorA, 300), at(103, kEditorA, 301),
      at(104, kEditorA, 0), at(105, kEditorA, 1)},
     {{99, 101, "editor", "a.txt", "activity"}, {101, 103, "", "", "idle"}, {103, 105, "editor", "a.txt", "activity"}}},
    {"idle_limit_zero_makes_every_pass_idle",
     {at(100, kEditorA, 0), at(101, kBrowser, 0)},
     {{99, 101, "", "", "idle"}},
     [](db::Db& db) { db::set_setting(db, "idle_secs", "0"); }},
    {"negative_idle_limit_makes_every_pass_idle",
     {at(100, kEditorA, 0), at(101, kEditorA, 0)},
     {{99, 101, "", "", "idle"}},
     [](db::Db& db) { db::set_setting(db, "idle_secs", "-10"); }},
    {"strict_mode_records_only_ruled_programs",
     {at(100, kEditorA), at(101, kBrowser), at(102, kShell), at(103, kEditorB)},
     {{99, 100, "editor", "a.txt", "activity"}, {100, 101, "browser", "", "activity"},
      {101, 102, "", "", "untracked"}, {102, 103, "editor", "b.txt", "activity"}},
     [](db::Db& db) {
         db::set_setting(db, "allowlist_mode", "1");
         db::set_app_level(db, kEditorA.exe, kEditorA.app, db::AppLevel::Full);
         db::set_app_level(db, kBrowser.exe, kBrowser.app, db::AppLevel::AppOnly);
     }},
    {"strict_mode_never_level_is_untracked",
     {at(100, kEditorA), at(101, kBrowser)},
     {{99, 100, "editor", "a.txt", "activity"}, {100, 101, "", "", "untracked"}},
     [](db::Db& db) {
         db::set_setting(db, "allowlist_mode", "1");
         db::set_app_level(db, kEditorA.exe, kEditorA.app, db::AppLevel::Full);
         db::set_app_level(db, kBrowser.exe, kBrowser.app, db::AppLevel::Never);
     }},
    {"levels_without_strict_mode",
     {at(100, kEditorA), at(101, kBrowser), at(102, kShell)},
     {{99, 100, "editor", "", "activity"}, {100, 101, "", "", "untracked"}, {101, 102, "shell", "~", "activity"}},
     [](db::Db& db) {
         db::set_app_level(db, kEditorA.exe, kEditorA.app, db::AppLevel::AppOnly);
         db::set_app_level(db, kBrowser.exe, kBrowser.app, db::AppLevel::Never);
     }},
    {"rule_paths_differ_only_in_case_are_one_program",
     {at(100, WindowSample{"/USR/BIN/EDITOR", "EDITOR", "a.txt"})},
     {{99, 100, "EDITOR", "", "activity"}},
     [](db::Db& db) { db::set_app_level(db, kEditorA.exe, kEditorA.app, db::AppLevel::AppOnly); }},
    {"untracked_programs_extend_one_untracked_entry",
     {at(100, kBrowser), at(101, kShell), at(102, kBrowser)},
     {{99, 102, "", "", "untracked"}},
     [](db::Db& db) { db::set_setting(db, "allowlist_mode", "1"); }},
    {"a_rule_change_is_seen_on_the_next_pass_without_wake",
     {at(100, kEditorA), at(101, kEditorA,
                             [](db::Db& db, WakeSender&) {
                                 db::set_app_level(db, kEditorA.exe, kEditorA.app, db::AppLevel::Never);
                             })},
     {{99, 100, "editor", "a.txt", "activity"}, {100, 101, "", "", "untracked"}}},
    {"pause_is_noticed_within_three_passes_and_forgets_the_open_entry",
     {at(100, kEditorA), at(101, kEditorA, set("paused", "1", false)), at(102, kEditorA), at(103, kEditorA),
      at(104, kEditorA), at(105, kEditorA, set("paused", "0", true)), at(106, kEditorA)},
     {{99, 102, "editor", "a.txt", "activity"}, {104, 106, "editor", "a.txt", "activity"}}},
    {"a_wake_message_makes_the_pause_count_at_once",
     {at(100, kEditorA), at(101, kEditorA, set("paused", "1", true)), at(102, kEditorA)},
     {{99, 100, "editor", "a.txt", "activity"}}},
    {"pause_and_resume_between_readings_go_unnoticed",
     {at(100, kEditorA), at(101, kEditorA, set("paused", "1", false)), at(102, kEditorA, set("paused", "0", false)),
      at(103, kEditorA)},
     {{99, 103, "editor", "a.txt", "activity"}}},
    {"a_wake_message_restarts_the_count_of_three",
     // Read at passes 0 and 1 (woken), then at pass 4; without the wake it would be pass 3.
     {at(100, kEditorA), at(101, kEditorA, wake_only()), at(102, kEditorA), at(103, kEditorA, set("paused", "1", false)),
      at(104, kEditorA), at(105, kEditorA)},
     {{99, 103, "editor", "a.txt", "activity"}}},
    {"paused_from_the_start_writes_nothing",
     {at(100, kEditorA), at(101, kEditorA, 1000)},
     {},
     [](db::Db& db) { db::set_setting(db, "paused", "1"); }},
    {"strict_mode_switched_on_by_wake",
     {at(100, kEditorA), at(101, kEditorA, set("allowlist_mode", "1", true))},
     {{99, 100, "editor", "a.txt", "activity"}, {100, 101, "", "", "untracked"}}},
    {"idle_limit_lowered_by_wake",
     {at(100, kEditorA, 40), Tick{101, 40, kEditorA, set("idle_secs", "30", true)}},
     {{99, 100, "editor", "a.txt", "activity"}, {100, 101, "", "", "idle"}}},
    {"a_gap_longer_than_the_idle_limit_starts_a_new_entry",
     {at(100, kEditorA), at(400, kEditorA), at(701, kEditorA)},
     {{99, 400, "editor", "a.txt", "activity"}, {700, 701, "editor", "a.txt", "activity"}}},
    {"a_short_idle_limit_still_bridges_a_minute",
     {at(100, kEditorA), at(160, kEditorA), at(221, kEditorA)},
     {{99, 160, "editor", "a.txt", "activity"}, {220, 221, "editor", "a.txt", "activity"}},
     [](db::Db& db) { db::set_setting(db, "idle_secs", "30"); }},
    {"a_clock_that_went_back_starts_a_new_entry",
     {at(100, kEditorA), at(101, kEditorA), at(90, kEditorA), at(91, kEditorA)},
     {{99, 101, "editor", "a.txt", "activity"}, {89, 91, "editor", "a.txt", "activity"}}},
    {"an_entry_deleted_under_the_recorder_is_replaced",
     {at(100, kEditorA), at(101, kEditorA),
      at(102, kEditorA, [](db::Db& db, WakeSender&) { exec(db, "DELETE FROM chunk"); }), at(103, kEditorA)},
     {{101, 103, "editor", "a.txt", "activity"}}},
    {"an_entry_split_under_the_recorder_is_not_stretched",
     {at(100, kEditorA), at(101, kEditorA), at(102, kEditorA),
      at(103, kEditorA, [](db::Db& db, WakeSender&) { ASSERT_TRUE(db::split_entry(db, 1, 100)); }),
      at(104, kEditorA)},
     {{99, 100, "editor", "a.txt", "activity"},
      {100, 102, "editor", "a.txt", "activity"},
      {102, 104, "editor", "a.txt", "activity"}}},
    {"a_pass_without_a_window_lets_the_next_ask_the_away_time",
     // As when the display went away and came back: its first answer counts at once.
     {at(100, kEditorA, 0), at(101, std::nullopt, 0), at(102, kEditorA, 400)},
     {{99, 100, "editor", "a.txt", "activity"}, {101, 102, "", "", "idle"}}},
    {"a_failed_insert_leaves_no_open_entry",
     {at(100, kEditorA),
      at(101, kEditorB,
         [](db::Db& db, WakeSender&) {
             exec(db, "CREATE TRIGGER refuse BEFORE INSERT ON chunk BEGIN SELECT RAISE(ABORT, 'refused'); END");
         }),
      at(102, kEditorA, [](db::Db& db, WakeSender&) { exec(db, "DROP TRIGGER refuse"); }), at(103, kEditorA)},
     {{99, 100, "editor", "a.txt", "activity"}, {101, 103, "editor", "a.txt", "activity"}}},
};

INSTANTIATE_TEST_SUITE_P(Loop, RecorderScenario, ::testing::ValuesIn(kScenarios),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

class RecorderLoop : public ::testing::Test {
protected:
    test::TempEnv env;
    db::Db db = test::open_store_or_fail();
};

TEST_F(RecorderLoop, IdleNeverLooksAtTheWindow) {
    const PassCounts run = run_ticks(db, {at(100, kEditorA, 500), at(101, kEditorA, 501), at(102, kEditorA, 0)});
    EXPECT_EQ(run.samples, 1);
}

// Away time grows a second a second, so a user seen a moment ago cannot reach the limit before
// its time: the loop asks only then, and still records exactly what asking every pass would.
TEST_F(RecorderLoop, AwayTimeIsAskedOnlyWhenItCouldHaveReachedTheLimit) {
    std::vector<Tick> ticks;
    for (int64_t t = 100; t < 700; ++t) ticks.push_back(at(t, kEditorA, t < 500 ? t - 100 : t - 500));
    const PassCounts run = run_ticks(db, ticks);
    const std::vector<Row> expected{{99, 399, "editor", "a.txt", "activity"},
                                    {399, 499, "", "", "idle"},
                                    {499, 699, "editor", "a.txt", "activity"}};
    EXPECT_EQ(all_rows(db), expected);
    EXPECT_LT(run.aways, 110) << "asked " << run.aways << " times in 600 passes";
}

TEST_F(RecorderLoop, PausedPassesAskNothingOfThePlatform) {
    db::set_setting(db, "paused", "1");
    auto [sender, receiver] = make_wake_channel();
    LoopState state = initial_loop_state(db);
    int asked = 0;
    int sleeps = 0;
    const RecorderIo io{[&] { return ++asked, int64_t{100}; }, [&] { return ++asked, int64_t{100}; },
                        [&] { return ++asked, int64_t{0}; },
                        [&] { return ++asked, std::optional<WindowSample>(kEditorA); }, [&] { ++sleeps; }, {}};
    for (int i = 0; i < 4; ++i) recorder_pass(state, db, receiver, io);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(sleeps, 4);
}

TEST_F(RecorderLoop, StoresTheProgramHashAndFilesByAutoRule) {
    db::add_project(db, "Client A");
    const auto projects = db::list_projects(db);
    ASSERT_EQ(projects.size(), 1u);
    db::add_auto_rule(db, kEditorA.exe, kEditorA.app, projects[0].id);
    run_ticks(db, {at(100, kEditorA), at(101, kBrowser), at(500, std::nullopt, 400)});

    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.connection.get(), "SELECT exe_hash, kind, project_id FROM chunk ORDER BY id", -1,
                                 &statement, nullptr),
              SQLITE_OK);
    struct Stored {
        std::string hash;
        std::string kind;
        std::optional<int64_t> project;
        bool operator==(const Stored&) const = default;
    };
    std::vector<Stored> stored;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        Stored s{reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                 reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)), std::nullopt};
        if (sqlite3_column_type(statement, 2) != SQLITE_NULL) s.project = sqlite3_column_int64(statement, 2);
        stored.push_back(s);
    }
    sqlite3_finalize(statement);
    const std::vector<Stored> expected{{db::text_hash(kEditorA.exe), "activity", projects[0].id},
                                       {db::text_hash(kBrowser.exe), "activity", std::nullopt},
                                       {"", "idle", std::nullopt}};
    EXPECT_EQ(stored, expected);
}

// A store that refuses writes (here a read-only connection to it) must not look like recording:
// after a few failed passes in a row the loop says so, once per run of failures.
TEST_F(RecorderLoop, WritesThatKeepFailingAreToldOncePerRun) {
    sqlite3* raw = nullptr;
    const std::string path = env.data_folder() + "/tollivane.db";
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    db::Db read_only;
    read_only.connection.reset(raw);
    read_only.key = db.key;

    auto [sender, receiver] = make_wake_channel();
    LoopState state = initial_loop_state(db);
    std::vector<std::string> told;
    int64_t now = 1000;
    const WindowSample* window = &kEditorA;
    const RecorderIo io{[&] { return now; }, [&] { return now; }, [] { return int64_t{0}; },
                        [&] { return std::optional<WindowSample>(*window); }, [] {},
                        [&](const std::string& text) { told.push_back(text); }};
    // Each pass on its own title, so every pass has a write to make.
    const WindowSample titles[] = {kEditorA, kEditorB, kBrowser, kShell};
    const auto passes = [&](db::Db& store, int count) {
        for (int i = 0; i < count; ++i) {
            ++now;
            window = &titles[now % 4];
            recorder_pass(state, store, receiver, io);
        }
    };
    passes(read_only, kFailedWritesToTell - 1);
    EXPECT_TRUE(told.empty()) << "a failure or two is no run yet";
    passes(db, 1);
    passes(read_only, kFailedWritesToTell - 1);
    EXPECT_TRUE(told.empty()) << "a write that lands ends the run";
    passes(read_only, 10);
    ASSERT_EQ(told.size(), 1u) << "said once, not every second";
    EXPECT_EQ(told[0], "Recording is not saved: the store refuses every write (attempt to write a readonly database)");
    passes(db, 2);
    EXPECT_EQ(all_rows(db).size(), 3u) << "recording goes on when the store takes writes again";
    passes(read_only, kFailedWritesToTell);
    EXPECT_EQ(told.size(), 2u) << "a new run of failures is told again";
}

TEST(SameSample, ComparesPathTitleAndKindOnly) {
    const OpenChunk open{"/usr/bin/editor", "a.txt", "activity", 7, 100};
    EXPECT_TRUE(same_sample({"/usr/bin/editor", "other name", "a.txt", "activity"}, open));
    EXPECT_FALSE(same_sample({"/usr/bin/editor", "editor", "a.txt ", "activity"}, open));
    EXPECT_FALSE(same_sample({"/usr/bin/editor2", "editor", "a.txt", "activity"}, open));
    EXPECT_FALSE(same_sample({"/usr/bin/editor", "editor", "a.txt", "untracked"}, open));
    EXPECT_FALSE(same_sample({"/usr/bin/Editor", "editor", "a.txt", "activity"}, open));
}

}  // namespace
}  // namespace qm::capture
