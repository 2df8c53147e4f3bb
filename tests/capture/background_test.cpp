// The program run with "--background" against real X11 windows of this test process.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "db/cipher.h"
#include "db/db.h"
#include "support/store.h"
#include "x_fixture.h"

namespace qm::capture {
namespace {

using namespace std::chrono_literals;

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

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Recorder {
    pid_t pid = -1;
    Recorder() {
        pid = ::fork();
        if (pid == 0) {
            ::execl(QM_BINARY, "quillmere", "--background", static_cast<char*>(nullptr));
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

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 10s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

class Background : public test::XTest {
protected:
    const std::string self_app = std::filesystem::path(self_exe).filename().string();
    const std::string lock_path = env.data_folder() + "/recording.lock";
};

TEST_F(Background, RecordsTheFocusedWindowAndStartsAnewWhenItsTitleChanges) {
    const Window w = client->open_window();
    client->set_net_wm_name(w, "Quarterly report – draft ✓");
    client->focus(w);

    const int64_t started = ::time(nullptr);
    Recorder recorder;
    std::this_thread::sleep_for(3500ms);
    const int64_t changed = ::time(nullptr);
    client->set_net_wm_name(w, "Quarterly report – final");
    std::this_thread::sleep_for(3000ms);
    recorder.kill();
    const int64_t stopped = ::time(nullptr);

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

    const int64_t started = ::time(nullptr);
    Recorder recorder;
    std::this_thread::sleep_for(3000ms);
    recorder.kill();
    const int64_t stopped = ::time(nullptr);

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
    ASSERT_TRUE(eventually([&] { return read_text(lock_path) == first_pid && !stored_rows().empty(); }));
    struct stat before {};
    ASSERT_EQ(::stat(lock_path.c_str(), &before), 0);

    Recorder second;
    EXPECT_EQ(second.wait_exit(5s), 0) << "a second recorder returns at once with status 0";
    struct stat after {};
    ASSERT_EQ(::stat(lock_path.c_str(), &after), 0);
    EXPECT_EQ(read_text(lock_path), first_pid);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    first->kill();  // the lock file stays behind, naming a process that is gone
    EXPECT_EQ(read_text(lock_path), first_pid);
    const int64_t killed_at = ::time(nullptr);
    const std::size_t rows_before = stored_rows().size();

    Recorder third;
    const std::string third_pid = std::to_string(third.pid);
    EXPECT_TRUE(eventually([&] { return read_text(lock_path) == third_pid; }));
    EXPECT_TRUE(eventually([&] {
        const auto rows = stored_rows();
        return rows.size() > rows_before && rows.back().end >= killed_at + 1;
    }));
    EXPECT_EQ(third.wait_exit(100ms), -1) << "the new recorder keeps recording";
    const auto rows = stored_rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().title, "one recorder at a time");
}

}  // namespace
}  // namespace qm::capture
