/*
 * Runs the built program with --check and compares its report, exit status and error text against
 * exact expectations. Each test first fills a temporary data folder through the db helpers,
 * keeping the store handle in its own block so it is closed before the child process opens the
 * same folder. The cases cover the day's total and its top programs, the day's bounds on a 25-hour
 * day under a faked clock, desktop detection from environment variables, and replacement of
 * control characters in printed values. They also cover what happens to the store key under a
 * wrong secret, to a key file that cannot be kept or opened, and to a data folder owned by another
 * account.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <unistd.h>
#include <vector>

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

// Runs the program with only --check and returns what it printed; the status is stored only when
// the caller passes a place for it.
std::string check_output(int* status = nullptr) {
    auto result = qm::test::run_process({QM_BINARY, "--check"});
    if (status) *status = result.status;
    return result.out;
}

}  // namespace

// On an empty data folder the check itself creates the database and key files, and reports no
// time.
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
    // t is the start of today, so every chunk below except the first lies wholly inside today.
    const int64_t t = qm::day_bounds(0).start;
    {
        qm::db::Db db = qm::test::open_store_or_fail();
        // 90 minutes of one program, begun ten minutes before midnight: it counts whole.
        qm::db::insert_captured_chunk(db, t - 600, t + 4800, "/usr/bin/editor", "editor", "notes", "activity");
        // Idle (600 s) and untracked (60 s) chunks count as slices but add no time: the total is
        // editor 5400 + call 1800 + the five programs 1900 = 9100 s, shown as 2h 31m, and the 9
        // slices are all nine rows.
        qm::db::insert_captured_chunk(db, t + 4800, t + 5400, "", "", "", "idle");
        qm::db::insert_captured_chunk(db, t + 5400, t + 5460, "", "", "", "untracked");
        qm::db::add_manual_entry(db, t + 6000, t + 7800, "call", std::nullopt, std::nullopt);
        // The first name is exactly 22 characters and fills the name column with one blank left
        // before the time.
        const char* names[] = {"exactly22characters_ab", "b", "c", "d", "\xC3\xA9t\xC3\xA9"};
        int64_t at = t + 8000;
        for (int i = 0; i < 5; ++i) {
            // Lengths of 500, 440, 380, 320 and 260 s, back to back from t + 8000; minutes round
            // down, so 500 s shows as 8m, and the sixth program (260 s) is not listed because the
            // list stops after five rows.
            const int64_t len = 500 - i * 60;
            qm::db::insert_captured_chunk(db, at, at + len, std::string("/bin/") + names[i], names[i], "x",
                                          "activity");
            at += len;
        }
        // Stored before the run, so the report shows PAUSED instead of on.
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

// Run at 23:30 on the 25-hour autumn day (the clock faked): today holds its first and last hour.
TEST(CheckReport, TheLastHourOfALongDayIsToday) {
    qm::test::TempEnv env("Europe/Berlin");
    std::vector<std::string> faked = qm::test::faked_clock_env();
    // An empty list means the helper found no libfaketime to load.
    ASSERT_FALSE(faked.empty()) << "libfaketime is missing: run scripts/setup.sh";
    const int64_t half_past_eleven = 1792967400;  // 2026-10-25 23:30 CET; midnight was 00:00 CEST
    // FAKETIME holds the offset from the real clock, so the child's clock reads just after
    // half_past_eleven.
    faked.push_back("FAKETIME=" + std::to_string(half_past_eleven - ::time(nullptr)));
    {
        qm::db::Db db = qm::test::open_store_or_fail();
        // 1792879200 is 88200 s (24.5 hours) before half_past_eleven, the day's midnight; this
        // chunk runs from 600 s to 2400 s after it, 30 minutes.
        qm::db::insert_captured_chunk(db, 1792879800, 1792881600, "/usr/bin/editor", "editor", "early", "activity");
        qm::db::insert_captured_chunk(db, half_past_eleven - 1200, half_past_eleven, "/usr/bin/editor", "editor",
                                      "late", "activity");
        // The last minutes of the day before and the first of the day after are not today.
        qm::db::insert_captured_chunk(db, 1792879200 - 120, 1792879200 - 60, "/usr/bin/mail", "mail", "", "activity");
        // 1792969200 is half_past_eleven + 1800, the next midnight.
        qm::db::insert_captured_chunk(db, 1792969200 + 60, 1792969200 + 120, "/usr/bin/mail", "mail", "", "activity");
    }
    const auto result = qm::test::run_process({QM_BINARY, "--check"}, 60, faked);
    EXPECT_EQ(result.status, 0) << result.err;
    // 30 minutes early plus 20 minutes late give 50m in 2 slices; the mail chunks just outside the
    // day add nothing.
    EXPECT_NE(result.out.find("  recorded today : 50m in 2 slices\n      editor                 50m\n  your day"),
              std::string::npos)
        << result.out;
}

TEST(CheckReport, StoreThatCannotBeOpenedFails) {
    qm::test::TempEnv env;
    // A file where the data folder should be: nothing can be made under it.
    ASSERT_TRUE(qm::platform::write_file(env.data_base + "/Quillmere", std::string("not a folder")));
    // Even with --background the failed open exits nonzero and prints nothing on stdout.
    auto result = qm::test::run_process({QM_BINARY, "--check", "--background"});
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.out, "");
    // rfind with position 0 returns 0 only when the error text begins with open database.
    EXPECT_EQ(result.err.rfind("open database", 0), 0u) << result.err;
}

TEST(CheckReport, WaylandDetection) {
    qm::test::TempEnv env;
    struct Case {
        const char* session;
        const char* display;
        bool want;
    };
    // The cases fix the rule: XDG_SESSION_TYPE equal to wayland in any case counts, with no extra
    // characters; a WAYLAND_DISPLAY that is set counts even when empty and even under x11.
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
    qm::test::set_env("WAYLAND_DISPLAY", nullptr);
    // Under Wayland the report says the windows cannot be seen.
    EXPECT_EQ(check_output(),
              "Quillmere\n"
              "  desktop        : Wayland\n"
              "  can see windows: no\n"
              "  recording      : on\n"
              "  recorded today : 0s in 0 slices\n"
              "  your day lives : " +
                  env.data_folder() + "\n");
    // Cleared again, so later runs in this environment are not reported as Wayland.
    qm::test::set_env("XDG_SESSION_TYPE", nullptr);
}

// App names come from program file names anyone can choose; control characters in them must
// neither break the report's lines nor reach the terminal as commands.
TEST(CheckReport, ControlCharactersInValuesAreShownAsReplacementCharacters) {
    qm::test::TempEnv env;
    // Both desktop variables are cleared so the report shows X11, as the expected text needs.
    qm::test::set_env("WAYLAND_DISPLAY", nullptr);
    qm::test::set_env("XDG_SESSION_TYPE", nullptr);
    const int64_t t = qm::day_bounds(0).start;
    {
        qm::db::Db db = qm::test::open_store_or_fail();
        const struct {
            const char* name;
            int64_t seconds;
        } programs[] = {
            {"evil\x1b]0;owned\x07\x1b[2J", 600},                   // escape sequences, BEL
            {"two\nlines\r\ttab", 540},                              // line feed, carriage return, tab
            {"del\x7f c1\xc2\x9b""31m\xc2\x80\xc2\x9f", 480},        // DEL and C1 controls (CSI among them)
            {"caf\xc3\xa9 \xc2\xa0 \xe2\x80\x8b\xc2\xa9", 420},      // no controls: left byte for byte
        };
        // at advances by each length, so the chunks lie back to back from t + 100 and each gets
        // its own program path.
        int64_t at = t + 100;
        for (const auto& p : programs) {
            qm::db::insert_captured_chunk(db, at, at + p.seconds, std::string("/bin/x") + std::to_string(at), p.name,
                                          "t", "activity");
            at += p.seconds;
        }
    }
    // The UTF-8 bytes of U+FFFD, which each control character is replaced with.
    const std::string r = "\xEF\xBF\xBD";
    int status = -1;
    const std::string out = check_output(&status);
    EXPECT_EQ(status, 0);
    // Each control, whether ESC, BEL, LF, CR, TAB, DEL or a two-byte C1 code, becomes one U+FFFD,
    // and the column is padded by characters, not bytes: evil, a mark, ]0;owned, two marks and [2J
    // make 18, plus 5 blanks gives the 23 of every row. Total: 600 + 540 + 480 + 420 = 2040 s =
    // 34m.
    EXPECT_EQ(out,
              "Quillmere\n"
              "  desktop        : X11\n"
              "  can see windows: yes\n"
              "  recording      : on\n"
              "  recorded today : 34m in 4 slices\n"
              "      evil" + r + "]0;owned" + r + r + "[2J     10m\n"
              "      two" + r + "lines" + r + r + "tab         9m\n"
              "      del" + r + " c1" + r + "31m" + r + r + "          8m\n"
              "      caf\xc3\xa9 \xc2\xa0 \xe2\x80\x8b\xc2\xa9              7m\n"
              "  your day lives : " + env.data_folder() + "\n");
}

TEST(CheckReport, DataFolderPathWithControlsIsShownSafely) {
    qm::test::TempEnv env;
    // The base holds ESC and a line feed; LOCALAPPDATA points the data folder under it.
    const std::string base = env.root + "/odd\x1b[31m\nbase";
    ASSERT_TRUE(qm::platform::make_dirs(base));
    auto result = qm::test::run_process({QM_BINARY, "--check"}, 60, {"LOCALAPPDATA=" + base});
    EXPECT_EQ(result.status, 0);
    // The folder is the base plus /Quillmere, and both control characters are replaced in the
    // printed path.
    const std::string line = "  your day lives : " + env.root + "/odd\xEF\xBF\xBD[31m\xEF\xBF\xBD" "base/Quillmere\n";
    EXPECT_NE(result.out.find(line), std::string::npos) << result.out;
}

// Run once under another account's secret (another XDG_CONFIG_HOME, or the secret removed), then
// with the right one: the store key must survive, byte for byte, and with it every title.
TEST(CheckReport, AWrongSecretNeverCostsTheStoreKey) {
    qm::test::TempEnv env;
    const int64_t t = qm::day_bounds(0).start;
    {
        qm::db::Db db = qm::test::open_store_or_fail();
        qm::db::insert_captured_chunk(db, t + 60, t + 660, "/usr/bin/editor", "editor", "plan", "activity");
    }
    const std::string key_path = env.data_folder() + "/quillmere.key";
    // Kept to compare byte for byte after each wrong run.
    const auto original = qm::platform::read_file(key_path);
    ASSERT_TRUE(original);
    const std::string secret = env.config + "/Quillmere/protect.key";
    const std::string elsewhere = env.root + "/elsewhere";
    ASSERT_TRUE(qm::platform::make_dirs(elsewhere));

    // Each entry breaks the secret one way; the loop then undoes all three alike, restoring
    // XDG_CONFIG_HOME and moving any .away file back.
    const std::vector<std::pair<const char*, std::function<void()>>> wrongs = {
        {"another XDG_CONFIG_HOME", [&] { qm::test::set_env("XDG_CONFIG_HOME", elsewhere.c_str()); }},
        {"secret removed", [&] { ASSERT_TRUE(qm::platform::rename_path(secret, secret + ".away")); }},
        {"secret damaged", [&] {
             ASSERT_TRUE(qm::platform::rename_path(secret, secret + ".away"));
             ASSERT_TRUE(qm::platform::write_file(secret, std::string("damaged")));
         }},
    };
    for (const auto& [what, make_wrong] : wrongs) {
        make_wrong();
        // Run twice, so that a first failing open that touched the key would show in the second.
        for (int run = 0; run < 2; ++run) {
            auto wrong = qm::test::run_process({QM_BINARY, "--check"});
            EXPECT_EQ(wrong.status, 1) << what;
            EXPECT_EQ(wrong.out, "") << what;
            // The error begins with the unwrap message and must also name the key file as kept.
            EXPECT_EQ(wrong.err.rfind("open database: cannot unwrap the store key: ", 0), 0u) << what << ": " << wrong.err;
            EXPECT_NE(wrong.err.find(key_path + " is kept as it is"), std::string::npos) << wrong.err;
        }
        // Put right again.
        qm::test::set_env("XDG_CONFIG_HOME", env.config.c_str());
        // Removes any file written where the secret was, then brings the moved secret back.
        if (qm::platform::path_exists(secret + ".away")) {
            qm::platform::remove_file(secret);
            ASSERT_TRUE(qm::platform::rename_path(secret + ".away", secret));
        }
        auto right = qm::test::run_process({QM_BINARY, "--check"});
        EXPECT_EQ(right.status, 0) << what << ": " << right.err;
        // With the right secret the earlier 600 s title reads again, shown as 10m.
        EXPECT_NE(right.out.find("      editor                 10m\n"), std::string::npos) << what << ": " << right.out;
        EXPECT_EQ(qm::platform::read_file(key_path), original) << what;
        // Nothing was set aside during the wrong runs.
        EXPECT_FALSE(qm::platform::path_exists(key_path + ".unreadable")) << what;
    }
}

// A key that cannot be kept makes every recorded second unreadable later; the report itself
// may still run.
TEST(CheckReport, StillReportsWhenANewKeyCannotBeKept) {
    qm::test::TempEnv env;
    // A folder at the key's path can be neither read nor written as a file, yet the report still
    // runs with status 0 and its heading.
    ASSERT_TRUE(qm::platform::make_dirs(env.data_folder() + "/quillmere.key"));  // unreadable, unwritable
    auto result = qm::test::run_process({QM_BINARY, "--check"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.rfind("Quillmere\n", 0), 0u);
}

// A key file the secret cannot open is set aside and every earlier title reads empty: the open
// that does it says so, once, naming the file; the status stays 0.
TEST(CheckReport, SaysOnceThatAKeyFileWasSetAside) {
    qm::test::TempEnv env;
    { qm::db::Db db = qm::test::open_store_or_fail(); }
    const std::string key_path = env.data_folder() + "/quillmere.key";
    // The first pass sets the damaged key aside as .unreadable; the second finds that name taken
    // and uses .unreadable-2.
    for (const std::string& set_aside : {key_path + ".unreadable", key_path + ".unreadable-2"}) {
        // A protected blob of the right form whose tag does not hold.
        std::string damaged = "QMP1" + std::string(60, 'x');
        ASSERT_TRUE(qm::platform::write_file(key_path, damaged, nullptr, 0600));
        const auto first = qm::test::run_process({QM_BINARY, "--check"});
        EXPECT_EQ(first.status, 0) << first.err;
        // The message names only the file, the part after the last slash.
        const std::string name = set_aside.substr(set_aside.find_last_of('/') + 1);
        EXPECT_EQ(first.err,
                  "Key file set aside as " + name + ": earlier records read empty (see the README to restore it)\n");
        EXPECT_EQ(first.out.rfind("Quillmere\n", 0), 0u);
        EXPECT_TRUE(qm::platform::path_exists(set_aside));
        const auto again = qm::test::run_process({QM_BINARY, "--check"});
        EXPECT_EQ(again.status, 0);
        // The second run finds a fresh key and says nothing: the notice comes only from the open
        // that moved the file.
        EXPECT_EQ(again.err, "") << "said once only";
    }
}

// A data folder another account made (open to all, with the export's name linked to one of the
// user's own files) is refused before anything is read or written there.
TEST(CheckReport, RefusesADataFolderOfAnotherAccount) {
    // Giving the folder to another uid with chown needs root, so the test is skipped otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another account";
    constexpr uid_t kOther = 54321;
    qm::test::TempEnv env;
    const std::string folder = env.data_folder();
    const std::string victim = env.root + "/bashrc";
    ASSERT_TRUE(qm::platform::write_file(victim, std::string("export PATH\n"), nullptr, 0644));
    ASSERT_TRUE(qm::platform::make_dirs(folder, 0777));
    // chmod sets 0777 outright, whatever make_dirs left.
    ASSERT_TRUE(qm::platform::chmod_path(folder, 0777));
    // The export's name links to the user's file, so a write through it would land there.
    ASSERT_EQ(::symlink(victim.c_str(), (folder + "/quillmere-all.csv").c_str()), 0);
    ASSERT_EQ(::chown(folder.c_str(), kOther, kOther), 0);
    const auto result = qm::test::run_process({QM_BINARY, "--check"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "open database: refused the data folder " + folder + ": it belongs to another account\n");
    // The refusal leaves the folder's mode, the linked file's mode and content unchanged, and
    // creates neither the database nor the key.
    EXPECT_EQ(qm::platform::file_mode(folder), 0777);
    EXPECT_FALSE(qm::platform::path_exists(folder + "/tollivane.db"));
    EXPECT_FALSE(qm::platform::path_exists(folder + "/quillmere.key"));
    EXPECT_EQ(qm::platform::file_mode(victim), 0644);
    auto bytes = qm::platform::read_file(victim);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "export PATH\n");
}
