// The Privacy page's buttons over a real store: erasing a day or everything, exporting, strict
// mode and the per-program rules, with the sentences they leave and the wake messages they send.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/recorder_loop.h"
#include "capture/wake.h"
#include "db/entries.h"
#include "db/meetings.h"
#include "db/projects.h"
#include "db/settings.h"
#include "db/statement.h"
#include "main/shell/days.h"
#include "pages/privacy/privacy.h"
#include "support/store.h"
#include "support/temp_env.h"

namespace qm::pages {
namespace {

constexpr const char* kEditor = "C:\\Program Files\\Editor\\editor.exe";

struct PrivacyTest : ::testing::Test {
    test::TempEnv env;
    db::Db db = test::open_store_or_fail();
    capture::WakeSender wake;
    capture::WakeReceiver woken;
    std::string status;

    PrivacyTest() { std::tie(wake, woken) = capture::make_wake_channel(); }

    int wake_messages() {
        int n = 0;
        while (capture::wake_poll(woken)) ++n;
        return n;
    }
    int64_t entry(int64_t start, int64_t end, const std::string& exe = "/usr/bin/code", const char* kind = "activity") {
        return db::insert_captured_chunk(db, start, end, exe, rule_app_name(exe), "t", kind).value_or(-1);
    }
    std::vector<int64_t> starts() {
        std::vector<int64_t> out;
        for (const db::Chunk& c : db::chunks_in_range(db, INT64_MIN, INT64_MAX)) out.push_back(c.start_ts);
        return out;
    }
    void refuse_deletes() {
        ASSERT_TRUE(db::run_statement(
            db, "CREATE TRIGGER refuse BEFORE DELETE ON chunk BEGIN SELECT RAISE(FAIL, 'refused'); END", {}));
    }
};

TEST_F(PrivacyTest, EraseThisDayTakesTheShownDayByEachEntrysStart) {
    const DayRange today = day_bounds(0);
    const DayRange yesterday = day_bounds(-1);
    const int64_t half_hour = 1800;
    entry(yesterday.start - half_hour, yesterday.start + half_hour);  // from the day before: stays
    entry(yesterday.start + 3600, yesterday.start + 7200);
    db::add_manual_entry(db, yesterday.start + 8000, yesterday.start + 9000, "call", std::nullopt, std::nullopt);
    entry(yesterday.start + 9000, yesterday.start + 9100, "", "idle");
    entry(today.start - half_hour, today.start + half_hour);  // into today: goes whole
    entry(today.start + 3600, today.start + 7200);

    erase_this_day(db, -1, status);
    EXPECT_EQ(status, "4 entries erased.");
    EXPECT_EQ(starts(), (std::vector<int64_t>{yesterday.start - half_hour, today.start + 3600}));
    EXPECT_EQ(db::chunks_in_range(db, today.start, today.end).size(), 1u) << "its 30 minutes after midnight go too";

    erase_this_day(db, -1, status);
    EXPECT_EQ(status, "0 entries erased.");
    erase_this_day(db, 0, status);
    EXPECT_EQ(status, "1 entries erased.") << "no singular";
    EXPECT_EQ(wake_messages(), 0) << "the recorder is not told of an erase";

    entry(today.start + 100, today.start + 200);
    refuse_deletes();
    erase_this_day(db, 0, status);
    EXPECT_EQ(status, "0 entries erased.");
}

TEST_F(PrivacyTest, EraseEverythingKeepsEverythingButTheEntries) {
    db::add_project(db, "Acme");
    const int64_t acme = db::list_projects(db).at(0).id;
    db::add_task(db, acme, "Logo");
    db::add_auto_rule(db, "/usr/bin/code", "code", acme);
    db::set_app_level(db, "/usr/bin/slack", "slack", db::AppLevel::AppOnly);
    db::insert_calendar_event(db, 100, 200, "Review", "uid-1");
    db::set_setting(db, "idle_secs", "120");
    const int64_t id = entry(1000, 2000);
    db::add_manual_entry(db, 3000, 4000, "call", acme, std::nullopt);
    std::vector<int64_t> selected{id};

    erase_everything(db, selected, status);
    EXPECT_EQ(status, "Everything erased.");
    EXPECT_TRUE(selected.empty());
    EXPECT_TRUE(starts().empty());
    EXPECT_EQ(db::list_projects(db).at(0).tasks.size(), 1u);
    EXPECT_EQ(db::query_int(db, "SELECT COUNT(*) FROM auto_rule", {}), 1);
    EXPECT_EQ(db::list_app_rules(db).size(), 2u) << "slack's, and the one the auto-file rule made for code";
    EXPECT_EQ(db::events_in_range(db, 0, 1000).size(), 1u);
    EXPECT_EQ(db::idle_seconds(db), 120);
    EXPECT_EQ(wake_messages(), 0);
}

TEST_F(PrivacyTest, EraseEverythingThatDeletesNothingSaysSoAndKeepsTheSelection) {
    const int64_t id = entry(1000, 2000);
    std::vector<int64_t> selected{id};
    refuse_deletes();
    erase_everything(db, selected, status);
    EXPECT_EQ(status, "Nothing was erased: refused");
    EXPECT_EQ(selected, std::vector<int64_t>{id});
    EXPECT_EQ(starts().size(), 1u);
}

TEST_F(PrivacyTest, EraseEverythingThatCannotCompactStillReportsTheErase) {
    const int64_t id = entry(1000, 2000);
    std::vector<int64_t> selected{id};
    db::set_setting(db, "paused", "0");
    auto reading = db::prepare(db, "SELECT key FROM setting", {});
    ASSERT_TRUE(reading);
    ASSERT_EQ(sqlite3_step(reading->get()), SQLITE_ROW);
    ASSERT_TRUE(db::forget_all_activity(db).delete_error == std::nullopt) << "the test's premise";
    entry(1000, 2000);
    erase_everything(db, selected, status);
    reading.reset();
    EXPECT_EQ(status, "Everything erased.");
    EXPECT_TRUE(selected.empty());
    EXPECT_TRUE(starts().empty());
}

std::string first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

TEST_F(PrivacyTest, ExportAllWritesTheEntriesFileOrSaysWhyNot) {
    entry(1000, 2000);
    export_all_data(db, status);
    const std::string path = db::data_folder() + "/quillmere-all.csv";
    EXPECT_EQ(status, "Saved " + path);
    EXPECT_EQ(first_line(path), "date,start,end,seconds,hours,project,task,app,title,source");

    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    export_all_data(db, status);
    EXPECT_EQ(status, "Could not save: Is a directory (os error 21)");
}

TEST_F(PrivacyTest, StrictModeIsStoredAndWakesTheRecorderOnce) {
    EXPECT_FALSE(strict_mode_on(db));
    set_strict_mode(db, wake, true);
    EXPECT_EQ(db::get_setting(db, "allowlist_mode", ""), "1");
    EXPECT_TRUE(strict_mode_on(db));
    EXPECT_EQ(wake_messages(), 1);
    set_strict_mode(db, wake, false);
    EXPECT_EQ(db::get_setting(db, "allowlist_mode", ""), "0");
    EXPECT_FALSE(strict_mode_on(db));
    EXPECT_EQ(wake_messages(), 1);
    db::set_setting(db, "allowlist_mode", "1 ");
    EXPECT_FALSE(strict_mode_on(db)) << "only exactly 1 is on";
}

TEST(RuleAppName, IsTheLastPartWithoutTrailingLowerCaseExe) {
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"C:\\Program Files\\Editor\\editor.exe", "editor"},
        {"/usr/local/bin/tool", "tool"},
        {"tool.exe.exe", "tool"},
        {"TOOL.EXE", "TOOL.EXE"},
        {"C:/mixed\\seps/app.exe", "app"},
        {"/usr/bin/", ""},
        {"C:\\Tools\\", ""},
        {"plain", "plain"},
        {".exe", ""},
        {"setup.exe.EXE", "setup.exe.EXE"},
        {"/opt/my.exe/run", "run"},
    };
    for (const Case& c : cases) EXPECT_EQ(rule_app_name(c.path), c.name) << c.path;
}

TEST_F(PrivacyTest, AddingABlankPathDoesNothing) {
    std::string field = "  \t ";
    status = "before";
    add_app_rule(db, wake, status, field, db::AppLevel::Never);
    EXPECT_EQ(field, "  \t ");
    EXPECT_EQ(status, "before");
    EXPECT_TRUE(db::list_app_rules(db).empty());
    EXPECT_EQ(wake_messages(), 0);
}

TEST_F(PrivacyTest, ANeverRuleExcludesTheProgramAndErasesItsEntries) {
    entry(100, 200, kEditor);
    entry(200, 300, kEditor);
    entry(300, 400, "C:\\Other\\other.exe");
    std::string field = std::string("  ") + kEditor + "\n";
    add_app_rule(db, wake, status, field, db::AppLevel::Never);
    EXPECT_EQ(status, "editor excluded. 2 existing entries erased.");
    EXPECT_TRUE(field.empty());
    EXPECT_EQ(starts(), std::vector<int64_t>{300});
    const auto rules = db::list_app_rules(db);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].exe, kEditor) << "stored trimmed";
    EXPECT_EQ(rules[0].app, "editor");
    EXPECT_EQ(rules[0].level, db::AppLevel::Never);
    EXPECT_EQ(wake_messages(), 1);

    field = kEditor;
    add_app_rule(db, wake, status, field, db::AppLevel::Never);
    EXPECT_EQ(status, "editor excluded. 0 existing entries erased.");
}

TEST_F(PrivacyTest, OtherLevelsAddTheRuleAndLeaveTheEntries) {
    struct Case {
        const char* path;
        db::AppLevel level;
        const char* sentence;
    };
    const Case cases[] = {
        {"/usr/local/bin/tool", db::AppLevel::Full, "Rule added for tool."},
        {"/usr/bin/slack", db::AppLevel::AppOnly, "Rule added for slack."},
        {"/usr/bin/", db::AppLevel::Full, "Rule added for ."},
    };
    entry(100, 200, "/usr/local/bin/tool");
    for (const Case& c : cases) {
        std::string field = c.path;
        add_app_rule(db, wake, status, field, c.level);
        EXPECT_EQ(status, c.sentence);
        EXPECT_TRUE(field.empty());
        EXPECT_EQ(db::app_level(db, c.path), c.level);
        EXPECT_EQ(wake_messages(), 1);
    }
    EXPECT_EQ(starts().size(), 1u);
}

TEST_F(PrivacyTest, AddingAKnownPathInAnotherCaseChangesOnlyTheLevel) {
    std::string field = "/usr/bin/Code";
    add_app_rule(db, wake, status, field, db::AppLevel::Full);
    field = "/USR/BIN/CODE";
    add_app_rule(db, wake, status, field, db::AppLevel::AppOnly);
    const auto rules = db::list_app_rules(db);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].exe, "/usr/bin/Code");
    EXPECT_EQ(rules[0].app, "Code");
    EXPECT_EQ(rules[0].level, db::AppLevel::AppOnly);
}

TEST_F(PrivacyTest, RemovingARuleLeavesTheProgramsEntries) {
    db::set_app_level(db, kEditor, "editor", db::AppLevel::Never);
    entry(100, 200, kEditor);
    remove_app_rule(db, wake, kEditor);
    EXPECT_TRUE(db::list_app_rules(db).empty());
    EXPECT_EQ(starts(), std::vector<int64_t>{100});
    EXPECT_EQ(wake_messages(), 1);
}

TEST(AppLevelLabels, OnePerLevelInOrder) {
    const char* labels[] = {"Full (app and title)", "App name only", "Never record"};
    for (std::size_t i = 0; i < std::size(kAppLevels); ++i) EXPECT_STREQ(app_level_label(kAppLevels[i]), labels[i]);
}

// The recorder on its own connection, as its thread runs it, with the window the test names.
struct Recorder {
    db::Db db = test::open_store_or_fail();
    capture::WakeSender unused_sender;
    capture::WakeReceiver wake;
    capture::LoopState state;
    int64_t now = 0;

    explicit Recorder(int64_t start) : now(start) {
        std::tie(unused_sender, wake) = capture::make_wake_channel();
        state = capture::initial_loop_state(db);
    }
    void seconds(int n, const platform::WindowSample& window) {
        const capture::RecorderIo io{[this] { return now; }, [this] { return now; }, [] { return int64_t{0}; },
                                     [&window] { return std::optional<platform::WindowSample>(window); }, [] {}, {}};
        for (int i = 0; i < n; ++i, ++now) capture::recorder_pass(state, db, wake, io);
    }
};

TEST_F(PrivacyTest, RecordingGoesOnAfterEachErase) {
    const platform::WindowSample window{"/usr/bin/code", "code", "main.cpp"};
    struct Case {
        const char* name;
        std::function<void(PrivacyTest&)> erase;
        const char* kind_after;
    };
    const Case cases[] = {
        {"erase this day", [](PrivacyTest& t) { erase_this_day(t.db, 0, t.status); }, "activity"},
        {"erase everything",
         [](PrivacyTest& t) {
             std::vector<int64_t> selected;
             erase_everything(t.db, selected, t.status);
         },
         "activity"},
        {"a Never rule",
         [](PrivacyTest& t) {
             std::string field = "/usr/bin/code";
             add_app_rule(t.db, t.wake, t.status, field, db::AppLevel::Never);
         },
         "untracked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::run_statement(db, "DELETE FROM chunk", {});
        db::delete_app_rule(db, "/usr/bin/code");
        const int64_t t0 = day_bounds(0).start + 10 * 3600;
        Recorder recorder(t0);
        recorder.seconds(5, window);
        ASSERT_EQ(starts(), std::vector<int64_t>{t0 - 1});
        c.erase(*this);
        ASSERT_TRUE(starts().empty());
        // The wake message of a rule reaches the recorder through its own channel in the program;
        // here the rule is read on the recorder's next settings pass, as after any erase.
        recorder.seconds(6, window);
        const auto rows = db::chunks_in_range(db, INT64_MIN, INT64_MAX);
        ASSERT_FALSE(rows.empty()) << "nothing recorded after the erase";
        EXPECT_EQ(rows.back().end_ts, t0 + 10) << "the newest second is recorded";
        EXPECT_EQ(rows.back().kind, c.kind_after);
    }
}

}  // namespace
}  // namespace qm::pages
