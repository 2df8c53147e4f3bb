// The Privacy page's buttons over a real store: erasing a day or everything, exporting, strict
// mode and the per-program rules, with the sentences they leave and the wake messages they send.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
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
#include "support/file_text.h"
#include "support/store.h"
#include "support/temp_env.h"

namespace qm::pages {
namespace {

constexpr const char* kEditor = "C:\\Program Files\\Editor\\editor.exe";

// A fresh environment and store for each test, plus a wake channel. The page sends on one end, and
// the test reads the other end to count the messages sent to the recorder. status receives each
// action's sentence.
struct PrivacyTest : ::testing::Test {
    test::TempEnv env;
    db::Db db = test::open_store_or_fail();
    capture::WakeSender wake;
    capture::WakeReceiver woken;
    std::string status;

    // make_wake_channel returns both ends together; std::tie unpacks them into the members.
    PrivacyTest() { std::tie(wake, woken) = capture::make_wake_channel(); }

    int wake_messages() {
        int n = 0;
        while (capture::wake_poll(woken)) ++n;
        return n;
    }
    int64_t entry(int64_t start, int64_t end, const std::string& exe = "/usr/bin/code", const char* kind = "activity") {
        // The app name comes from rule_app_name of the exe, the same name a rule for that path
        // would show. Failure gives -1.
        return db::insert_captured_chunk(db, start, end, exe, rule_app_name(exe), "t", kind).value_or(-1);
    }
    std::vector<int64_t> starts() {
        std::vector<int64_t> out;
        // Start times of every stored entry across the whole range, in the order chunks_in_range
        // returns them.
        for (const db::Chunk& c : db::chunks_in_range(db, INT64_MIN, INT64_MAX)) out.push_back(c.start_ts);
        return out;
    }
    void refuse_deletes() {
        // Every DELETE on chunk then fails with the message 'refused', which lets the tests force
        // erases to fail.
        ASSERT_TRUE(db::run_statement(
            db, "CREATE TRIGGER refuse BEFORE DELETE ON chunk BEGIN SELECT RAISE(FAIL, 'refused'); END", {}));
    }
};

// Entries belong to the day they start on. Yesterday's erase takes its two captured entries, the
// manual one, the idle one and the entry that runs past midnight into today, making 4. The entry
// that began the day before yesterday stays.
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

    // The day is given as an offset from today, the same offset day_bounds takes.
    erase_this_day(db, -1, status);
    EXPECT_EQ(status, "4 entries erased.");
    EXPECT_EQ(starts(), (std::vector<int64_t>{yesterday.start - half_hour, today.start + 3600}));
    EXPECT_EQ(db::chunks_in_range(db, today.start, today.end).size(), 1u) << "its 30 minutes after midnight go too";

    erase_this_day(db, -1, status);
    EXPECT_EQ(status, "0 entries erased.");
    erase_this_day(db, 0, status);
    // The count is printed as is, even for one.
    EXPECT_EQ(status, "1 entries erased.") << "no singular";
    EXPECT_EQ(wake_messages(), 0) << "the recorder is not told of an erase";

    entry(today.start + 100, today.start + 200);
    // With deletes refused, this erase still reports a count, here 0, rather than an error
    // sentence.
    refuse_deletes();
    erase_this_day(db, 0, status);
    EXPECT_EQ(status, "0 entries erased.");
}

// Only entries go: the project, task, auto-file rule, app rules, calendar event and settings all
// survive, the selection is emptied and the recorder gets no message.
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

// A failed delete gives "Nothing was erased: " followed by the error text, and the selection and
// entries stay as they were.
TEST_F(PrivacyTest, EraseEverythingThatDeletesNothingSaysSoAndKeepsTheSelection) {
    const int64_t id = entry(1000, 2000);
    std::vector<int64_t> selected{id};
    refuse_deletes();
    erase_everything(db, selected, status);
    EXPECT_EQ(status, "Nothing was erased: refused");
    EXPECT_EQ(selected, std::vector<int64_t>{id});
    EXPECT_EQ(starts().size(), 1u);
}

// A prepared SELECT stepped to its first row keeps a read open on the page's own connection. A
// direct forget_all_activity shows deletes still succeed under it; a new entry is then added for
// erase_everything to remove.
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
    // The read is released only after the erase, so it stays open for the whole of it.
    reading.reset();
    // The read under way keeps the log from being emptied as well.
    EXPECT_EQ(status, "Everything erased. Old copies remain in the database's log until the next start.");
    EXPECT_TRUE(selected.empty());
    EXPECT_TRUE(starts().empty());
}

// The store's file, its log and its shared-memory file, as bytes.
std::string store_files_text(const test::TempEnv& env) {
    const std::string file = env.data_folder() + "/tollivane.db";
    // The three files are joined so that one substring search covers every byte the store keeps on
    // disk.
    return test::file_text(file) + test::file_text(file + "-wal") + test::file_text(file + "-shm");
}

// A column of a stored entry as the file holds it; empty when it cannot be read.
std::string stored(db::Db& db, const std::string& column, int64_t id) {
    auto statement = db::prepare(db, "SELECT " + column + " FROM chunk WHERE id=?1", {id});
    // Gives empty when the statement does not prepare, no row matches or the value is NULL.
    if (!statement || sqlite3_step(statement->get()) != SQLITE_ROW) return {};
    const auto text = db::column_text(statement->get(), 0);
    return text ? std::string(*text) : std::string();
}

// Appended to an erase sentence when the log could not be emptied; the leading space joins it to
// the count sentence.
const char* const kCopiesRemain = " Old copies remain in the database's log until the next start.";

// A title recorded second by second through the recorder's own connection, whose log then holds
// many copies of its page; every way of erasing leaves none of them anywhere on disk.
TEST_F(PrivacyTest, EachEraseLeavesNoCopyInTheFileOrItsLog) {
    // Every case uses this path, so the Never rule matches the entry recorded for it.
    const std::string exe = "/usr/bin/browser";
    struct Case {
        const char* name;
        std::function<void(PrivacyTest&)> erase;
        std::string said;
        bool rule_keeps_hash;  // a Never rule keeps the program's hash: it is the rule
    };
    const Case cases[] = {
        {"erase this day", [](PrivacyTest& t) { erase_this_day(t.db, 0, t.status); }, "1 entries erased.", false},
        {"erase everything",
         [](PrivacyTest& t) {
             std::vector<int64_t> selected;
             erase_everything(t.db, selected, t.status);
         },
         "Everything erased.", false},
        {"a Never rule",
         [&exe](PrivacyTest& t) {
             std::string field = exe;
             add_app_rule(t.db, t.wake, t.status, field, db::AppLevel::Never);
         },
         "browser excluded. 1 existing entries erased.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the Never rule left by the previous case, so this case's entry is recorded and
        // erased like the others.
        db::delete_app_rule(db, exe);
        // A second connection writes the entry, as the recorder thread does, so its changes go
        // through the shared log.
        db::Db recorder = test::open_store_or_fail();
        ASSERT_TRUE(recorder.connection);
        const int64_t t0 = day_bounds(0).start + 10 * 3600;
        const auto id = db::insert_captured_chunk(recorder, t0, t0 + 1, exe, "browser", "Bank statement 4711", "activity");
        ASSERT_TRUE(id);
        // Each of the 23 extensions rewrites the entry's page, leaving many copies of the title in
        // the log.
        for (int64_t end = t0 + 2; end < t0 + 25; ++end) db::extend_chunk(recorder, *id, end, end - 1);
        // The values are read back as stored, so the searches below look for the same text the
        // files hold.
        const std::string title = stored(db, "title", *id);
        const std::string app = stored(db, "app", *id);
        const std::string hash = stored(db, "exe_hash", *id);
        ASSERT_FALSE(title.empty() || app.empty() || hash.empty());
        ASSERT_NE(store_files_text(env).find(title), std::string::npos) << "the test's premise";

        c.erase(*this);
        EXPECT_EQ(status, c.said);
        const std::string files = store_files_text(env);
        // Neither the title nor the app name may remain in the main file, its log or the
        // shared-memory file.
        EXPECT_EQ(files.find(title), std::string::npos);
        EXPECT_EQ(files.find(app), std::string::npos);
        if (!c.rule_keeps_hash) {
            EXPECT_EQ(files.find(hash), std::string::npos);
        }
        // The log must be cut to zero bytes.
        EXPECT_EQ(std::filesystem::file_size(env.data_folder() + "/tollivane.db-wal"), 0u);
    }
}

// A reader that will not let go past the busy time: the sentence says the old copies are still
// there, and the next open empties the log before anything else.
TEST_F(PrivacyTest, AnEraseWhoseLogCannotBeEmptiedSaysSoAndTheNextOpenEmptiesIt) {
    // One connection writes the entry. A second opens a transaction and reads chunk, which holds a
    // snapshot that keeps the log from being emptied.
    db::Db recorder = test::open_store_or_fail();
    ASSERT_TRUE(recorder.connection);
    const int64_t t0 = day_bounds(0).start + 10 * 3600;
    const auto id = db::insert_captured_chunk(recorder, t0, t0 + 5, "/usr/bin/browser", "browser", "Payslip", "activity");
    ASSERT_TRUE(id);
    const std::string title = stored(db, "title", *id);
    ASSERT_FALSE(title.empty());
    db::Db reader = test::open_store_or_fail();
    ASSERT_TRUE(reader.connection);
    ASSERT_TRUE(db::run_statement(reader, "BEGIN", {}));
    ASSERT_EQ(db::query_int(reader, "SELECT COUNT(*) FROM chunk", {}), 1);
    // With a 200 ms wait, the erase gives up on the held log quickly instead of waiting the
    // store's full busy time.
    sqlite3_busy_timeout(db.connection.get(), 200);  // the wait is the store's busy time, cut short here

    erase_this_day(db, 0, status);
    EXPECT_EQ(status, std::string("1 entries erased.") + kCopiesRemain);
    EXPECT_NE(store_files_text(env).find(title), std::string::npos) << "what the sentence says";

    // Once the reader commits, a newly opened connection empties the log during its open, so the
    // title is gone and erased_in_log reads back empty.
    db::run_statement(reader, "COMMIT", {});
    db::Db next_start = test::open_store_or_fail();
    ASSERT_TRUE(next_start.connection);
    EXPECT_EQ(store_files_text(env).find(title), std::string::npos);
    EXPECT_EQ(db::get_setting(next_start, "erased_in_log", ""), "") << "an open after that has nothing to empty";
}

std::string first_line(const std::string& path) {
    // Reads only the header line; the result is empty if the file cannot be opened.
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The export writes a CSV with this header into the data folder and reports the path it saved to.
TEST_F(PrivacyTest, ExportAllWritesTheEntriesFileOrSaysWhyNot) {
    entry(1000, 2000);
    export_all_data(db, status);
    const std::string path = db::data_folder() + "/quillmere-all.csv";
    EXPECT_EQ(status, "Saved " + path);
    EXPECT_EQ(first_line(path), "date,start,end,seconds,hours,project,task,app,title,source");

    std::filesystem::remove(path);
    // A directory at the same path makes the write fail, and the status carries the system's error
    // text after "Could not save: ".
    std::filesystem::create_directory(path);
    export_all_data(db, status);
    EXPECT_EQ(status, "Could not save: Is a directory (os error 21)");
}

// Strict mode is stored as allowlist_mode "1" or "0", and each change sends exactly one wake
// message.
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
    // A trailing space is enough to make the value read as off.
    db::set_setting(db, "allowlist_mode", "1 ");
    EXPECT_FALSE(strict_mode_on(db)) << "only exactly 1 is on";
}

// The name is the part after the last / or \, with trailing lowercase ".exe" removed repeatedly,
// so "tool.exe.exe" gives "tool" and ".exe" gives "". An upper-case last suffix stops the removal,
// a path ending in a separator gives "", and ".exe" in a folder name is left alone.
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

// A field of only whitespace stores nothing, leaves both the field and status unchanged and sends
// no wake.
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
    // Leading spaces and the trailing newline are trimmed before the rule is stored.
    std::string field = std::string("  ") + kEditor + "\n";
    add_app_rule(db, wake, status, field, db::AppLevel::Never);
    // A Never rule erases the program's existing entries and counts them. The entry from the other
    // program stays.
    EXPECT_EQ(status, "editor excluded. 2 existing entries erased.");
    // The field is emptied after the rule is added.
    EXPECT_TRUE(field.empty());
    EXPECT_EQ(starts(), std::vector<int64_t>{300});
    const auto rules = db::list_app_rules(db);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].exe, kEditor) << "stored trimmed";
    EXPECT_EQ(rules[0].app, "editor");
    EXPECT_EQ(rules[0].level, db::AppLevel::Never);
    EXPECT_EQ(wake_messages(), 1);

    field = kEditor;
    // Adding the same Never rule again finds nothing left to erase.
    add_app_rule(db, wake, status, field, db::AppLevel::Never);
    EXPECT_EQ(status, "editor excluded. 0 existing entries erased.");
}

// Full and AppOnly rules are stored and send one wake each but erase nothing. A path ending in a
// separator gives an empty name, hence "Rule added for .".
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

// Paths match regardless of case: the second add only changes the level, and the stored exe and
// app keep the first spelling.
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

// Removing a rule, even a Never rule, leaves that program's entries and sends one wake.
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
    // Labels follow kAppLevels' order: Full, app name only, never.
    for (std::size_t i = 0; i < std::size(kAppLevels); ++i) EXPECT_STREQ(app_level_label(kAppLevels[i]), labels[i]);
}

// The recorder on its own connection, as its thread runs it, with the window the test names.
struct Recorder {
    // The recorder's own connection, separate from the page's, as when it runs on its own thread.
    db::Db db = test::open_store_or_fail();
    capture::WakeSender unused_sender;
    capture::WakeReceiver wake;
    capture::LoopState state;
    int64_t now = 0;

    explicit Recorder(int64_t start) : now(start) {
        std::tie(unused_sender, wake) = capture::make_wake_channel();
        // The loop state is read from the store the recorder opened, before any pass runs.
        state = capture::initial_loop_state(db);
    }
    void seconds(int n, const platform::WindowSample& window) {
        // Every clock hook returns the simulated now, the third hook returns 0 and each window
        // sample is the one passed in.
        const capture::RecorderIo io{[this] { return now; }, [this] { return now; }, [] { return int64_t{0}; },
                                     [&window] { return std::optional<platform::WindowSample>(window); }, [] {}, {}};
        // One recorder pass per simulated second, with now advanced after each pass.
        for (int i = 0; i < n; ++i, ++now) capture::recorder_pass(state, db, wake, io);
    }
};

// The same Recorder, keeping its in-memory loop state, must go on recording after each kind of
// erase. After a Never rule its new rows are "untracked".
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
        // Clears the entries and the rule left by the previous case; each case also gets a fresh
        // Recorder.
        db::run_statement(db, "DELETE FROM chunk", {});
        db::delete_app_rule(db, "/usr/bin/code");
        const int64_t t0 = day_bounds(0).start + 10 * 3600;
        Recorder recorder(t0);
        recorder.seconds(5, window);
        // Five passes at t0 to t0 + 4 leave a single entry, which starts at t0 - 1.
        ASSERT_EQ(starts(), std::vector<int64_t>{t0 - 1});
        c.erase(*this);
        ASSERT_TRUE(starts().empty());
        // The wake message of a rule reaches the recorder through its own channel in the program;
        // here the rule is read on the recorder's next settings pass, as after any erase.
        recorder.seconds(6, window);
        const auto rows = db::chunks_in_range(db, INT64_MIN, INT64_MAX);
        ASSERT_FALSE(rows.empty()) << "nothing recorded after the erase";
        // The six later passes run at t0 + 5 to t0 + 10, so the newest entry ends at t0 + 10.
        EXPECT_EQ(rows.back().end_ts, t0 + 10) << "the newest second is recorded";
        EXPECT_EQ(rows.back().kind, c.kind_after);
    }
}

}  // namespace
}  // namespace qm::pages
