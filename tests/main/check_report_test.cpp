#include <gtest/gtest.h>

#include "db/db.h"
#include "db/entries.h"
#include "db/settings.h"
#include "main/check_report.h"
#include "main/shell/days.h"
#include "platform/platform.h"
#include "support/run_process.h"
#include "support/store.h"
#include "support/temp_env.h"

namespace {

std::string check_output(int* status = nullptr) {
    auto result = qm::test::run_process({QM_BINARY, "--check"});
    if (status) *status = result.status;
    return result.out;
}

}  // namespace

TEST(CheckReport, EmptyDayOnAFreshStore) {
    qm::test::TempEnv env;
    int status = -1;
    const std::string out = check_output(&status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out,
              "Quillmere\n"
              "  desktop        : X11\n"
              "  can see windows: yes\n"
              "  recording      : on\n"
              "  recorded today : 0s in 0 slices\n"
              "  your day lives : " +
                  env.data_folder() + "\n");
    EXPECT_TRUE(qm::platform::path_exists(env.data_folder() + "/tollivane.db"));
    EXPECT_TRUE(qm::platform::path_exists(env.data_folder() + "/quillmere.key"));
}

TEST(CheckReport, DayWithWorkIdleHandAddedTimeAndSixPrograms) {
    qm::test::TempEnv env;
    const int64_t t = qm::day_bounds(0).start;
    {
        qm::db::Db db = qm::test::open_store_or_fail();
        // 90 minutes of one program, begun ten minutes before midnight: it counts whole.
        qm::db::insert_captured_chunk(db, t - 600, t + 4800, "/usr/bin/editor", "editor", "notes", "activity");
        qm::db::insert_captured_chunk(db, t + 4800, t + 5400, "", "", "", "idle");
        qm::db::insert_captured_chunk(db, t + 5400, t + 5460, "", "", "", "untracked");
        qm::db::add_manual_entry(db, t + 6000, t + 7800, "call", std::nullopt, std::nullopt);
        const char* names[] = {"exactly22characters_ab", "b", "c", "d", "\xC3\xA9t\xC3\xA9"};
        int64_t at = t + 8000;
        for (int i = 0; i < 5; ++i) {
            const int64_t len = 500 - i * 60;
            qm::db::insert_captured_chunk(db, at, at + len, std::string("/bin/") + names[i], names[i], "x",
                                          "activity");
            at += len;
        }
        qm::db::set_setting(db, "paused", "1");
    }
    int status = -1;
    const std::string out = check_output(&status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out,
              "Quillmere\n"
              "  desktop        : X11\n"
              "  can see windows: yes\n"
              "  recording      : PAUSED\n"
              "  recorded today : 2h 31m in 9 slices\n"
              "      editor                 1h 30m\n"
              "      exactly22characters_ab 8m\n"
              "      b                      7m\n"
              "      c                      6m\n"
              "      d                      5m\n"
              "  your day lives : " +
                  env.data_folder() + "\n");
}

TEST(CheckReport, StoreThatCannotBeOpenedFails) {
    qm::test::TempEnv env;
    // A file where the data folder should be: nothing can be made under it.
    ASSERT_TRUE(qm::platform::write_file(env.data_base + "/Quillmere", std::string("not a folder")));
    auto result = qm::test::run_process({QM_BINARY, "--check", "--background"});
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("open database", 0), 0u) << result.err;
}

TEST(CheckReport, WaylandDetection) {
    qm::test::TempEnv env;
    struct Case {
        const char* session;
        const char* display;
        bool want;
    };
    const Case cases[] = {
        {nullptr, nullptr, false}, {"wayland", nullptr, true}, {"WAYLAND", nullptr, true},
        {"WayLand", nullptr, true}, {" wayland", nullptr, false}, {"wayland2", nullptr, false},
        {"x11", nullptr, false},    {nullptr, "", true},          {"x11", "wayland-0", true},
    };
    for (const Case& c : cases) {
        qm::test::set_env("XDG_SESSION_TYPE", c.session);
        qm::test::set_env("WAYLAND_DISPLAY", c.display);
        EXPECT_EQ(qm::platform::is_wayland_session(), c.want)
            << (c.session ? c.session : "-") << " / " << (c.display ? c.display : "-");
    }
    qm::test::set_env("XDG_SESSION_TYPE", "wayland");
    EXPECT_EQ(check_output().find("  desktop        : Wayland\n"), 10u);
    qm::test::set_env("XDG_SESSION_TYPE", nullptr);
}
