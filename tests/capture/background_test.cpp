// The program run with "--background" against real X11 windows of this test process.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "capture/recorder.h"
#include "db/cipher.h"
#include "db/db.h"
#include "db/settings.h"
#include "platform/platform.h"
#include "support/run_process.h"
#include "support/wait_until.h"
#include "support/store.h"
#include "support/file_text.h"
#include "x_fixture.h"

namespace qm::capture {
namespace {

using namespace std::chrono_literals;
using qm::test::file_text;
using qm::test::wait_until;

struct StoredRow {
    int64_t start = 0;
    int64_t end = 0;
    std::string app;
    std::string title;
    std::string kind;
    std::string exe_hash;
};

std::vector<StoredRow> stored_rows() {
    db::Db db = test::open_store_or_fail();
    if (!db.connection) return {};
    sqlite3_stmt* statement = nullptr;
    std::vector<StoredRow> rows;
    if (sqlite3_prepare_v2(db.connection.get(), "SELECT start_ts,end_ts,app,title,kind,exe_hash FROM chunk ORDER BY id",
                           -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "prepare";
        return {};
    }
    const auto text = [&](int column) {
        const auto* p = sqlite3_column_text(statement, column);
        return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
    };
    while (sqlite3_step(statement) == SQLITE_ROW) {
        rows.push_back({sqlite3_column_int64(statement, 0), sqlite3_column_int64(statement, 1),
                        db::decrypt_text(db, text(2)), db::decrypt_text(db, text(3)), text(4), text(5)});
    }
    sqlite3_finalize(statement);
    return rows;
}

// Every row by id, as stored.
std::map<int64_t, StoredRow> rows_by_id() {
    db::Db db = test::open_store_or_fail();
    std::map<int64_t, StoredRow> rows;
    if (!db.connection) return rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db.connection.get(), "SELECT id,start_ts,end_ts,app,title,kind,exe_hash FROM chunk", -1,
                           &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "prepare";
        return rows;
    }
    const auto text = [&](int column) {
        const auto* p = sqlite3_column_text(statement, column);
        return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
    };
    while (sqlite3_step(statement) == SQLITE_ROW) {
        rows[sqlite3_column_int64(statement, 0)] = {sqlite3_column_int64(statement, 1),
                                                    sqlite3_column_int64(statement, 2), db::decrypt_text(db, text(3)),
                                                    db::decrypt_text(db, text(4)), text(5), text(6)};
    }
    sqlite3_finalize(statement);
    return rows;
}

// Rows of the store, counted without its key; -1 when it cannot be read.
int64_t row_count() {
    sqlite3* raw = nullptr;
    const std::string path = db::data_folder() + "/tollivane.db";
    int64_t count = -1;
    if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(raw, "SELECT count(*) FROM chunk", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            count = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(raw);
    return count;
}

std::string integrity_check() {
    sqlite3* raw = nullptr;
    const std::string path = db::data_folder() + "/tollivane.db";
    std::string result;
    if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const auto* p = sqlite3_column_text(statement, 0);
                result += p ? reinterpret_cast<const char*>(p) : "";
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(raw);
    return result;
}

extern "C" char** environ;

struct Recorder {
    pid_t pid = -1;
    // extra_env: "NAME=value" entries added to this process's environment.
    explicit Recorder(const std::vector<std::string>& extra_env = {}) {
        std::vector<std::string> entries = extra_env;
        for (char** e = environ; *e != nullptr; ++e) entries.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& entry : entries) envp.push_back(entry.data());
        envp.push_back(nullptr);
        pid = ::fork();
        if (pid == 0) {
            ::execle(QM_BINARY, "quillmere", "--background", static_cast<char*>(nullptr), envp.data());
            ::_exit(127);
        }
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    // Waits up to limit for the process to end by itself; its exit status, or -1 if it runs on.
    int wait_exit(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    // The recorder is never stopped in an orderly way: it is killed.
    void kill() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
    }
    ~Recorder() { kill(); }
};

class Background : public test::XTest {
protected:
    const std::string self_app = std::filesystem::path(self_exe).filename().string();
    const std::string lock_path = env.data_folder() + "/recording.lock";
};

TEST_F(Background, RecordsTheFocusedWindowAndStartsAnewWhenItsTitleChanges) {
    const Window w = client->open_window();
    client->set_net_wm_name(w, "Quarterly report – draft ✓");
    client->focus(w);

    const int64_t started = platform::unix_now();
    Recorder recorder;
    std::this_thread::sleep_for(3500ms);
    const int64_t changed = platform::unix_now();
    client->set_net_wm_name(w, "Quarterly report – final");
    std::this_thread::sleep_for(3000ms);
    recorder.kill();
    const int64_t stopped = platform::unix_now();

    const auto rows = stored_rows();
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        EXPECT_EQ(row.kind, "activity");
        EXPECT_EQ(row.app, self_app);
        EXPECT_EQ(row.exe_hash, db::text_hash(self_exe));
    }
    EXPECT_EQ(rows[0].title, "Quarterly report – draft ✓");
    EXPECT_EQ(rows[1].title, "Quarterly report – final");
    // Together the two entries cover the run, with a second's slack at either end for start-up.
    EXPECT_LE(rows[0].start, started + 1);
    EXPECT_GE(rows[0].end, changed - 1);
    EXPECT_LE(rows[0].end, changed + 1);
    EXPECT_GE(rows[1].start, rows[0].end - 1);
    EXPECT_LE(rows[1].start, rows[0].end + 1);
    EXPECT_GE(rows[1].end, stopped - 2);
    EXPECT_GE(rows[1].end - rows[0].start, (stopped - started) - 3);
}

TEST_F(Background, ActiveWindowOfAWindowManagerWithoutPidIsRecorded) {
    const Window focused = client->open_window();
    client->set_net_wm_name(focused, "only has the focus");
    client->focus(focused);
    const Window active = client->open_window(false);
    client->set_wm_name(active, "Active w\xe9thout pid");  // Latin-1 WM_NAME
    client->set_active(active);

    const int64_t started = platform::unix_now();
    Recorder recorder;
    std::this_thread::sleep_for(3000ms);
    recorder.kill();
    const int64_t stopped = platform::unix_now();

    const auto rows = stored_rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].kind, "activity");
    EXPECT_EQ(rows[0].title, "Active wéthout pid");
    EXPECT_EQ(rows[0].app, self_app);
    EXPECT_EQ(rows[0].exe_hash, db::text_hash(self_exe));
    EXPECT_LE(rows[0].start, started + 1);
    EXPECT_GE(rows[0].end, stopped - 2);
}

TEST_F(Background, SecondRecorderGivesWayUntilTheFirstIsGone) {
    const Window w = client->open_window();
    client->set_net_wm_name(w, "one recorder at a time");
    client->focus(w);

    auto first = std::make_unique<Recorder>();
    const std::string first_pid = std::to_string(first->pid);
    ASSERT_TRUE(wait_until([&] { return file_text(lock_path) == first_pid && !stored_rows().empty(); }));
    struct stat before {};
    ASSERT_EQ(::stat(lock_path.c_str(), &before), 0);

    Recorder second;
    EXPECT_EQ(second.wait_exit(5s), 0) << "a second recorder returns at once with status 0";
    struct stat after {};
    ASSERT_EQ(::stat(lock_path.c_str(), &after), 0);
    EXPECT_EQ(file_text(lock_path), first_pid);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    first->kill();  // the lock file stays behind, naming a process that is gone
    EXPECT_EQ(file_text(lock_path), first_pid);
    const int64_t killed_at = platform::unix_now();
    const std::size_t rows_before = stored_rows().size();

    Recorder third;
    const std::string third_pid = std::to_string(third.pid);
    EXPECT_TRUE(wait_until([&] { return file_text(lock_path) == third_pid; }));
    EXPECT_TRUE(wait_until([&] {
        const auto rows = stored_rows();
        return rows.size() > rows_before && rows.back().end >= killed_at + 1;
    }));
    EXPECT_EQ(third.wait_exit(100ms), -1) << "the new recorder keeps recording";
    const auto rows = stored_rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().title, "one recorder at a time");
}

// The wall clock stepped forward under a running recorder (libfaketime stands in for the step:
// the faked clock moves, the kernel's boot clock and file times do not). A second recorder
// started afterwards must still find the first one alive.
TEST_F(Background, ClockSteppedForwardStillLeavesExactlyOneRecorder) {
    std::vector<std::string> faked = test::faked_clock_env();
    ASSERT_FALSE(faked.empty()) << "libfaketime is missing: run scripts/setup.sh";
    const Window w = client->open_window();
    client->set_net_wm_name(w, "clock steps");
    client->focus(w);
    const std::string stamp_file = env.root + "/faketime";
    faked.push_back("FAKETIME_TIMESTAMP_FILE=" + stamp_file);
    faked.push_back("FAKETIME_NO_CACHE=1");
    const struct {
        const char* step;
        int64_t seconds;
    } steps[] = {{"+5", 5}, {"+600", 600}, {"+1d", 86400}};
    for (const auto& s : steps) {
        std::ofstream(stamp_file) << "+0\n";
        Recorder first(faked);
        const std::string first_pid = std::to_string(first.pid);
        ASSERT_TRUE(wait_until([&] { return file_text(lock_path) == first_pid && !stored_rows().empty(); })) << s.step;
        std::ofstream(stamp_file) << s.step << "\n";
        // The first recorder lives in the stepped time: it writes an end that far ahead.
        ASSERT_TRUE(wait_until([&] {
            const auto rows = stored_rows();
            return !rows.empty() && rows.back().end >= ::time(nullptr) + s.seconds - 2;
        })) << s.step;

        Recorder second(faked);
        EXPECT_EQ(second.wait_exit(5s), 0) << s.step << ": a second recorder returns at once";
        EXPECT_EQ(file_text(lock_path), first_pid) << s.step;
        EXPECT_EQ(first.wait_exit(0ms), -1) << s.step << ": the first one records on";
        first.kill();
    }
}

// A recorder killed at any moment (starting up, mid-write) leaves a whole store that keeps every
// row written before, and no temporary file outlives the next open.
TEST_F(Background, KilledAtRandomMomentsTheStoreStaysWholeAndKeepsEveryRow) {
    const Window w = client->open_window();
    client->focus(w);
    std::random_device seed_source;
    const unsigned seed = seed_source();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delay_ms(0, 1500);
    std::map<int64_t, StoredRow> before;
    int recorded_rounds = 0;
    for (int round = 0; round < 12; ++round) {
        client->set_net_wm_name(w, "round " + std::to_string(round));
        // Every third round dies wherever start-up happens to be; the others once they record.
        const bool while_starting = round % 3 == 0;
        Recorder recorder;
        if (!while_starting) {
            ASSERT_TRUE(wait_until([&] { return row_count() > static_cast<int64_t>(before.size()); }))
                << "round " << round << ", seed " << seed;
            ++recorded_rounds;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(rng) / (while_starting ? 3 : 1)));
        recorder.kill();

        if (row_count() < 0) continue;  // killed before the store existed
        EXPECT_EQ(integrity_check(), "ok") << "round " << round << ", seed " << seed;
        const auto after = rows_by_id();
        for (const auto& [id, row] : before) {
            const auto found = after.find(id);
            ASSERT_NE(found, after.end()) << "row " << id << " lost in round " << round << ", seed " << seed;
            EXPECT_EQ(found->second.start, row.start) << id;
            EXPECT_GE(found->second.end, row.end) << id;
            EXPECT_EQ(found->second.title, row.title) << id;
            EXPECT_EQ(found->second.app, row.app) << id;
            EXPECT_EQ(found->second.kind, row.kind) << id;
        }
        before = after;
    }
    EXPECT_GE(before.size(), static_cast<std::size_t>(recorded_rounds));
    { db::Db db = test::open_store_or_fail(); }
    for (const auto& entry : std::filesystem::directory_iterator(env.data_folder()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// A store key that could not be kept, or a secret that cannot unwrap the one on disk: every
// second recorded would be unreadable, so the recorder says why and ends with status 1.
TEST_F(Background, RefusesToRecordUnderAKeyThatCannotBeReadBack) {
    const Window w = client->open_window();
    client->set_net_wm_name(w, "not to be recorded");
    client->focus(w);
    const struct {
        const char* what;
        std::function<void()> spoil;
        const char* says;
    } cases[] = {
        {"key file cannot be written",
         [&] { std::filesystem::create_directories(env.data_folder() + "/quillmere.key"); },
         "Not recording: a new store key could not be kept, so what it recorded could never be read (cannot read the "
         "store key "},
        {"secret missing beside a key file",
         [&] {
             { db::Db db = test::open_store_or_fail(); }
             std::filesystem::remove(env.config + "/Quillmere/protect.key");
         },
         "open database: cannot unwrap the store key: the protection secret "},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(env.data_folder());
        std::filesystem::remove_all(env.config + "/Quillmere");
        c.spoil();
        const auto result = test::run_process({QM_BINARY, "--background"}, 20);
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.err.rfind(c.says, 0), 0u) << c.what << ": " << result.err;
        EXPECT_FALSE(std::filesystem::exists(lock_path)) << c.what;
        EXPECT_EQ(row_count(), 0) << c.what;
    }
}

// A lock file that is not a regular file cannot be taken: the recorder says so and ends with 1,
// leaving what stands there as it is.
TEST_F(Background, RefusesALockFileThatIsNotARegularFile) {
    const Window w = client->open_window();
    client->set_net_wm_name(w, "not to be recorded");
    client->focus(w);
    const std::string elsewhere = env.root + "/elsewhere";
    ASSERT_TRUE(platform::write_file(elsewhere, std::string("12")));
    const struct {
        const char* what;
        std::function<void()> plant;
        const char* why;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lock_path.c_str(), 0600), 0); }, "it is not a regular file"},
        {"a link", [&] { ASSERT_EQ(::symlink(elsewhere.c_str(), lock_path.c_str()), 0); }, "it is a symbolic link"},
    };
    for (const auto& c : cases) {
        { db::Db db = test::open_store_or_fail(); }
        std::filesystem::remove(lock_path);
        c.plant();
        const auto result = test::run_process({QM_BINARY, "--background"}, 20);
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.err, "Not recording: the lock file " + lock_path + " cannot be used: " + c.why + "\n")
            << c.what;
        EXPECT_TRUE(std::filesystem::is_symlink(lock_path) || std::filesystem::is_fifo(lock_path)) << c.what;
        EXPECT_EQ(row_count(), 0) << c.what;
    }
    EXPECT_EQ(file_text(elsewhere), "12");
}

// Another account that can write the data folder's base can make the folder itself, or a link in
// its place: the recorder writes nothing there, says why and ends with 1.
TEST_F(Background, RefusesADataFolderOfAnotherAccount) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another account";
    constexpr uid_t kOther = 54321;
    const Window w = client->open_window();
    client->set_net_wm_name(w, "not to be recorded");
    client->focus(w);
    const std::string folder = env.data_folder();
    const std::string their_target = env.root + "/their-folder";
    const struct {
        const char* what;
        std::function<void()> plant;
        std::string why;
    } cases[] = {
        {"their folder, open to all",
         [&] {
             std::filesystem::create_directories(folder);
             ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
             ASSERT_EQ(::chown(folder.c_str(), kOther, kOther), 0);
         },
         "it belongs to another account"},
        {"their link to a folder",
         [&] {
             std::filesystem::create_directories(their_target);
             ASSERT_EQ(::symlink(their_target.c_str(), folder.c_str()), 0);
             ASSERT_EQ(::lchown(folder.c_str(), kOther, kOther), 0);
         },
         "it is reached through " + folder + ", a symbolic link that another account owns"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(their_target);
        c.plant();
        const auto result = test::run_process({QM_BINARY, "--background"}, 20);
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.err, "Not recording: refused the data folder " + folder + ": " + c.why + "\n") << c.what;
        const std::string inside = std::filesystem::is_directory(their_target) ? their_target : folder;
        EXPECT_TRUE(std::filesystem::is_empty(inside)) << c.what;
    }
    std::filesystem::remove_all(folder);
}

// A package upgrade removes the file of a program that runs on. Its Never rule must go on
// holding: neither its name with the kernel's " (deleted)" nor its title may be recorded.
TEST_F(Background, NeverRuleHoldsAfterTheProgramFileIsRemoved) {
    const std::string copy = env.root + "/xterm-copy";
    std::filesystem::copy_file("/usr/bin/xterm", copy);
    {
        db::Db db = test::open_store_or_fail();
        ASSERT_TRUE(db.connection);
        db::set_app_level(db, copy, "xterm-copy", db::AppLevel::Never);
    }
    const pid_t xterm = test::start_process({copy, "-T", "private title"});
    ASSERT_GT(xterm, 0);
    const auto found = test::run_process({"xdotool", "search", "--sync", "--pid", std::to_string(xterm)}, 20);
    const Window other = client->open_window();
    client->set_net_wm_name(other, "elsewhere");
    Window private_window = 0;
    {
        std::istringstream ids(found.out);
        ids >> private_window;
    }
    ASSERT_NE(private_window, 0u) << found.err;
    client->focus(private_window);

    const auto has_rows = [](const std::vector<std::string>& kinds_or_titles) {
        std::vector<std::string> seen;
        for (const auto& row : stored_rows()) seen.push_back(row.kind == "untracked" ? row.kind : row.title);
        return seen == kinds_or_titles;
    };
    Recorder recorder;
    EXPECT_TRUE(wait_until([&] { return has_rows({"untracked"}); }, 15000));
    std::filesystem::remove(copy);
    client->focus(other);
    EXPECT_TRUE(wait_until([&] { return has_rows({"untracked", "elsewhere"}); }, 15000));
    client->focus(private_window);
    EXPECT_TRUE(wait_until([&] { return has_rows({"untracked", "elsewhere", "untracked"}); }, 15000));
    recorder.kill();
    ::kill(xterm, SIGKILL);
    ::waitpid(xterm, nullptr, 0);

    for (const auto& row : stored_rows()) {
        EXPECT_EQ(row.title.find("private"), std::string::npos) << row.title;
        EXPECT_EQ(row.app.find("deleted"), std::string::npos) << row.app;
        if (row.kind == "untracked") {
            EXPECT_EQ(row.app, "");
        }
    }
}

// Without a display nothing can be recorded, and a recorder holding the lock would keep out a
// later one that has a display.
TEST(BackgroundWithoutDisplay, SaysSoAndEndsWithStatusOne) {
    test::TempEnv env;
    for (const std::string& display : {std::string("DISPLAY"), std::string("DISPLAY=:4711")}) {
        const auto result = test::run_process({QM_BINARY, "--background"}, 15,
                                              {display, "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"});
        EXPECT_EQ(result.status, 1) << display;
        EXPECT_EQ(result.err, "Not recording: no X display to record from (DISPLAY is not set or cannot be opened)\n")
            << display;
        EXPECT_FALSE(std::filesystem::exists(env.data_folder() + "/recording.lock")) << display;
    }
}

// Beside the window the recorder runs on a thread: it must not record under a key it cannot keep,
// and what it tells goes to the window's status line through the caller's sink.
TEST(RecorderThread, RefusesAKeyItCannotKeepAndSaysWhy) {
    test::TempEnv env;
    std::filesystem::create_directories(env.data_folder() + "/quillmere.key");
    auto [sender, receiver] = make_wake_channel();
    std::vector<std::string> told;
    const RecorderEnd end = recorder_thread(std::move(receiver), [&](const std::string& text) { told.push_back(text); });
    EXPECT_EQ(end, RecorderEnd::Refused);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("Not recording: a new store key could not be kept", 0), 0u) << told[0];
    EXPECT_FALSE(std::filesystem::exists(env.data_folder() + "/recording.lock"));
    EXPECT_EQ(row_count(), 0);
}

// Ended from outside, the recorder closes its store: SQLite folds the log back into the file and
// removes it, so nothing of it is left beside the database.
TEST_F(Background, EndedByTerminationItClosesTheStoreAndLeavesNoLog) {
    const Window w = client->open_window();
    client->set_net_wm_name(w, "Ends in order");
    client->focus(w);
    const std::string file = env.data_folder() + "/tollivane.db";
    for (const int signal : {SIGTERM, SIGINT}) {
        Recorder recorder;
        ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(lock_path) && row_count() > 0; })) << signal;
        ASSERT_TRUE(std::filesystem::exists(file + "-wal")) << "the log stands while the recorder has it open";
        ::kill(recorder.pid, signal);
        EXPECT_EQ(recorder.wait_exit(10s), 0) << signal;
        EXPECT_FALSE(std::filesystem::exists(file + "-wal")) << signal;
        EXPECT_FALSE(std::filesystem::exists(file + "-shm")) << signal;
        EXPECT_FALSE(std::filesystem::exists(lock_path)) << signal;
        EXPECT_EQ(integrity_check(), "ok") << signal;
    }
    const auto rows = stored_rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().title, "Ends in order");
}

// Beside the window: asked to stop, the recorder thread ends within a pass and closes its store.
TEST_F(Background, RecorderThreadAskedToStopEndsAndClosesItsStore) {
    const Window w = client->open_window();
    client->set_net_wm_name(w, "Thread");
    client->focus(w);
    auto [sender, receiver] = make_wake_channel();
    std::promise<RecorderEnd> ended;
    std::future<RecorderEnd> end = ended.get_future();
    std::thread thread([&ended, wake = std::move(receiver)]() mutable {
        ended.set_value(recorder_thread(std::move(wake), [](const std::string&) {}));
    });
    const std::string file = env.data_folder() + "/tollivane.db";
    EXPECT_TRUE(wait_until([&] { return row_count() > 0; }));
    EXPECT_NE(end.wait_for(0ms), std::future_status::ready) << "it records until asked to stop";
    wake_stop(sender);
    const bool stopped = end.wait_for(5s) == std::future_status::ready;
    EXPECT_TRUE(stopped);
    if (stopped) {
        EXPECT_EQ(end.get(), RecorderEnd::Stopped);
    }
    thread.join();
    EXPECT_FALSE(std::filesystem::exists(file + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(lock_path));
}

}  // namespace
}  // namespace qm::capture
