// The Timeline in the real window under a private X server, from a seeded store, driven with the
// mouse and keyboard as a person would: file a block, split one, add time by hand, search.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "db/meetings.h"
#include "db/projects.h"
#include "db/settings.h"
#include "main/days.h"
#include "pages/timeline_fixture.h"
#include "support/run_process.h"
#include "support/xserver.h"

namespace qm::test {
namespace {

using namespace std::chrono_literals;

struct Seeded {
    int64_t day = 0;
    int64_t acme = 0;
    int64_t logo = 0;
    int64_t figma = 0;  // 09:00 to 10:30
    int64_t slack = 0;  // 10:30 to 10:45
    int64_t code = 0;   // 13:00 to 15:00
};

Seeded seed_store(db::Db& db) {
    Seeded s;
    s.day = day_bounds(0).start;
    db::set_setting(db, "paused", "1");  // keep the recorder from adding the test's own windows
    db::add_project(db, "Acme Rebrand");
    db::add_project(db, "Beacon Labs");
    for (const db::Project& p : db::list_projects(db))
        if (p.name == "Acme Rebrand") s.acme = p.id;
    db::add_task(db, s.acme, "Logo");
    s.logo = db::list_tasks(db, s.acme).at(0).id;
    const auto add = [&](int from_min, int to_min, const char* app, const char* title, const char* kind = "activity") {
        return db::insert_captured_chunk(db, s.day + from_min * 60, s.day + to_min * 60, std::string("/usr/bin/") + app,
                                         app, title, kind)
            .value_or(-1);
    };
    s.figma = add(9 * 60, 10 * 60 + 30, "Figma", "Acme logo v3");
    s.slack = add(10 * 60 + 30, 10 * 60 + 45, "Slack", "#acme-design");
    add(10 * 60 + 45, 12 * 60, "Firefox", "Brand guidelines - Acme");
    add(12 * 60, 13 * 60, "", "", "idle");
    s.code = add(13 * 60, 15 * 60, "Code", "beacon/src/api.rs");
    db::insert_calendar_event(db, s.day + 11 * 3600, s.day + 11 * 3600 + 1800, "Design review with Acme", "uid-1");
    return s;
}

struct Window {
    pid_t pid = -1;
    Window() {
        pid = fork();
        if (pid == 0) {
            unsetenv("QUILLMERE_TAB");
            setenv("QUILLMERE_CAPTURE_MODE", "1", 1);
            execl(QM_BINARY, QM_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Window() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
};

std::string window_id() {
    for (int i = 0; i < 100; ++i) {
        ProcessResult found = run_process({"/usr/bin/xdotool", "search", "--name", "^Quillmere$"}, 10);
        if (found.status == 0 && !found.out.empty()) return found.out.substr(0, found.out.find('\n'));
        std::this_thread::sleep_for(200ms);
    }
    return "";
}

std::pair<int, int> window_origin(const std::string& id) {
    ProcessResult geometry = run_process({"/usr/bin/xdotool", "getwindowgeometry", "--shell", id}, 10);
    int x = 0, y = 0;
    std::istringstream lines(geometry.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("X=", 0) == 0) x = std::stoi(line.substr(2));
        if (line.rfind("Y=", 0) == 0) y = std::stoi(line.substr(2));
    }
    return {x, y};
}

std::string screenshot(const std::string& name) {
    std::filesystem::create_directories(std::string(QM_BUILD_DIR) + "/screenshots");
    const std::string path = std::string(QM_BUILD_DIR) + "/screenshots/" + name + ".png";
    std::filesystem::remove(path);
    run_process({"/usr/bin/import", "-window", "root", path}, 30);
    return path;
}

struct TimelineWindow : ::testing::Test {
    TempEnv env{"Europe/Berlin"};
    XServer x{1600, 1000};
    Seeded seeded;
    int wx = 0, wy = 0;

    void SetUp() override {
        ASSERT_TRUE(x.ok()) << "Xvfb did not start";
        set_env("DISPLAY", x.display.c_str());
        db::Db db = open_timeline_store();
        seeded = seed_store(db);
    }
    void open(Window&) {
        const std::string id = window_id();
        ASSERT_FALSE(id.empty()) << "no window appeared";
        std::this_thread::sleep_for(2500ms);
        std::tie(wx, wy) = window_origin(id);
    }
    void click(int x_in_window, int y_in_window) {
        run_process({"/usr/bin/xdotool", "mousemove", std::to_string(wx + x_in_window), std::to_string(wy + y_in_window)},
                    10);
        std::this_thread::sleep_for(300ms);
        run_process({"/usr/bin/xdotool", "click", "1"}, 10);
        std::this_thread::sleep_for(700ms);
    }
    void type(const std::string& text) {
        run_process({"/usr/bin/xdotool", "type", "--delay", "60", text}, 30);
        std::this_thread::sleep_for(700ms);
    }
    // Held across a few frames: this toolkit reads key state once per frame, so a press and release
    // within one frame would be lost (typed characters are queued and need no such care).
    void key(const std::string& name) {
        run_process({"/usr/bin/xdotool", "keydown", name}, 10);
        std::this_thread::sleep_for(300ms);
        run_process({"/usr/bin/xdotool", "keyup", name}, 10);
        std::this_thread::sleep_for(500ms);
    }
    std::vector<db::Chunk> rows() {
        db::Db db = open_timeline_store();
        return db::query_chunks(db, "SELECT id,start_ts,end_ts,app,title,kind,project_id,task_id FROM chunk ORDER BY start_ts, id",
                                {});
    }
};

// Where the page's controls sit in the 1240 x 860 window, in pixels from its top-left corner, for
// the seeded day (09:00 to 15:00 at the smallest fitted zoom).
constexpr int kFigmaX = 800, kFigmaY = 300;
constexpr int kCodeX = 800, kCodeY = 780;
constexpr int kSplitFieldX = 888, kSplitButtonX = 947;  // with no task drop-down
constexpr int kPickerX = 472, kPickerY = 767;
constexpr int kAcmeEntryY = 817;
constexpr int kTaskPickerX = 662, kLogoEntryX = 602;
constexpr int kFileItX = 787, kBarButtonsY = 768;  // with the task drop-down shown
constexpr int kAddByHandX = 634, kAddByHandY = 130;
constexpr int kWhatX = 361, kFromX = 563, kFormFieldsY = 313;
constexpr int kAddEntryX = 482, kAddEntryY = 365;
constexpr int kSearchX = 403, kSearchY = 70;
constexpr int kClearX = 635;
constexpr int kPreviousDayX = 233, kPreviousDayY = 130;

TEST_F(TimelineWindow, FileSplitAddByHandAndSearch) {
    Window window;
    open(window);
    screenshot("timeline-day");

    // File the Figma block to a project through the selection bar.
    click(kFigmaX, kFigmaY);
    screenshot("timeline-selected");
    click(kPickerX, kPickerY);
    click(kPickerX, kAcmeEntryY);
    click(kTaskPickerX, kPickerY);  // Acme has a task, so its drop-down follows
    click(kLogoEntryX, kAcmeEntryY);
    click(kFileItX, kBarButtonsY);
    screenshot("timeline-filed");
    {
        const auto all = rows();
        const auto figma = std::find_if(all.begin(), all.end(), [&](const db::Chunk& c) { return c.id == seeded.figma; });
        ASSERT_NE(figma, all.end());
        EXPECT_EQ(figma->project_id, seeded.acme);
        EXPECT_EQ(figma->task_id, seeded.logo);
        for (const db::Chunk& c : all)
            if (c.id != seeded.figma) EXPECT_FALSE(c.project_id.has_value()) << c.app;
    }

    // Split the two-hour Code block after 30 minutes.
    click(kCodeX, kCodeY);
    click(kSplitFieldX, kBarButtonsY);
    type("30");
    screenshot("timeline-split-typed");
    click(kSplitButtonX, kBarButtonsY);
    screenshot("timeline-split");
    {
        std::vector<std::pair<int64_t, int64_t>> code;
        for (const db::Chunk& c : rows())
            if (c.app == "Code") code.emplace_back(c.start_ts - seeded.day, c.end_ts - seeded.day);
        const std::vector<std::pair<int64_t, int64_t>> expected{{13 * 3600, 13 * 3600 + 1800},
                                                                {13 * 3600 + 1800, 15 * 3600}};
        EXPECT_EQ(code, expected);
    }

    // Add 30 minutes by hand at 16:00.
    click(kAddByHandX, kAddByHandY);
    screenshot("timeline-add-open");
    click(kWhatX, kFormFieldsY);
    type("Call with Acme");
    click(kFromX, kFormFieldsY);
    key("ctrl+a");
    type("16:00");
    screenshot("timeline-add-filled");
    click(kAddEntryX, kAddEntryY);
    screenshot("timeline-added");
    {
        std::vector<db::Chunk> manual;
        for (const db::Chunk& c : rows())
            if (c.kind == "manual") manual.push_back(c);
        ASSERT_EQ(manual.size(), 1u);
        EXPECT_EQ(manual[0].start_ts, seeded.day + 16 * 3600);
        EXPECT_EQ(manual[0].end_ts, seeded.day + 16 * 3600 + 1800);
        EXPECT_EQ(manual[0].title, "Call with Acme");
        EXPECT_EQ(manual[0].app, "Added by hand");
        EXPECT_FALSE(manual[0].project_id.has_value());  // the picker followed the unfiled Code block
    }

    // Search: the hits replace the day while the box holds text.
    click(kSearchX, kSearchY);
    type("acme");
    const std::string search = screenshot("timeline-search");
    ProcessResult differs = run_process({"/usr/bin/compare", "-metric", "AE", "-fuzz", "5%",
                                         std::string(QM_BUILD_DIR) + "/screenshots/timeline-added.png", search,
                                         "/dev/null"},
                                        30);
    EXPECT_GT(std::stoll("0" + differs.err), 20000) << differs.err;

    // "Clear" brings the day back; the day before holds nothing and says so.
    click(kClearX, kSearchY);
    const std::string cleared = screenshot("timeline-cleared");
    ProcessResult same = run_process({"/usr/bin/compare", "-metric", "AE", "-fuzz", "5%",
                                      std::string(QM_BUILD_DIR) + "/screenshots/timeline-added.png", cleared, "/dev/null"},
                                     30);
    EXPECT_LT(std::stoll("0" + same.err), 2000) << same.err;  // the caret and hover may differ
    click(kPreviousDayX, kPreviousDayY);
    const std::string empty = screenshot("timeline-empty-day");
    ProcessResult other = run_process({"/usr/bin/compare", "-metric", "AE", "-fuzz", "5%", cleared, empty, "/dev/null"}, 30);
    EXPECT_GT(std::stoll("0" + other.err), 20000) << other.err;
}

}  // namespace
}  // namespace qm::test
