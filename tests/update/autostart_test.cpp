/*
 * Tests the autostart switch: set_autostart writes or removes a desktop entry in the temporary
 * config folder's autostart directory, autostart_enabled reports whether that entry exists, and
 * both also delete an entry left under an earlier name. Each TEST_F gets a fresh TempEnv through
 * the fixture, so no entry exists when a test starts. exec_arguments reads the Exec line back by
 * Desktop Entry quoting rules, so the tests can check that any path survives the round trip
 * exactly. A final test has gio launch the written entry and waits for a script to record how it
 * was started.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/run_process.h"
#include "support/temp_env.h"
#include "support/file_text.h"
#include "update/autostart.h"

namespace up = qm::update;
namespace fs = std::filesystem;
using qm::test::file_text;

namespace {

// Fixture whose env.config is the folder set_autostart writes under, as the entry paths below
// show.
struct AutostartTest : ::testing::Test {
    qm::test::TempEnv env;
    std::string entry() const { return env.config + "/autostart/quillmere.desktop"; }
    std::string earlier() const { return env.config + "/autostart/tollivane.desktop"; }
    // Creates the autostart folder, then writes a minimal entry under the earlier name; the ASSERT
    // inside this void helper only returns from the helper, not from the calling test.
    void put_earlier() const {
        fs::create_directories(env.config + "/autostart");
        ASSERT_TRUE(qm::platform::write_file(earlier(), std::string("[Desktop Entry]\nExec=tollivane\n")));
    }
};

}  // namespace

TEST_F(AutostartTest, OnWritesTheEntryWithTheQuotedPathAndMinimized) {
    EXPECT_FALSE(up::autostart_enabled());
    // A nullopt result means success; a path with a blank must appear quoted in Exec, followed by
    // --minimized.
    ASSERT_EQ(up::set_autostart(true, "/opt/quill mere/bin/quillmere"), std::nullopt);
    EXPECT_TRUE(up::autostart_enabled());
    const std::string text = file_text(entry());
    EXPECT_NE(text.find("\nExec=\"/opt/quill mere/bin/quillmere\" --minimized\n"), std::string::npos) << text;
    // rfind with position 0 is a prefix check: the file must begin with the group header.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
}

// The second call overwrites the file instead of appending, so the first path must be gone.
TEST_F(AutostartTest, OnTwiceReplacesTheEntry) {
    ASSERT_EQ(up::set_autostart(true, "/a/first"), std::nullopt);
    ASSERT_EQ(up::set_autostart(true, "/b/second"), std::nullopt);
    const std::string text = file_text(entry());
    EXPECT_EQ(text.find("/a/first"), std::string::npos);
    EXPECT_NE(text.find("Exec=\"/b/second\" --minimized"), std::string::npos);
}

TEST_F(AutostartTest, OnWithTheEarlierEntryLeavesOnlyTheNewOne) {
    put_earlier();
    ASSERT_EQ(up::set_autostart(true, "/x/quillmere"), std::nullopt);
    EXPECT_FALSE(fs::exists(earlier()));
    EXPECT_TRUE(fs::exists(entry()));
}

// Only reading the state deletes the earlier entry, and that entry does not count as enabled.
TEST_F(AutostartTest, ReadingTheStateRemovesTheEarlierEntry) {
    put_earlier();
    EXPECT_FALSE(up::autostart_enabled());
    EXPECT_FALSE(fs::exists(earlier()));
}

TEST_F(AutostartTest, OffRemovesBothAndAMissingEntryIsReported) {
    ASSERT_EQ(up::set_autostart(true, "/x/quillmere"), std::nullopt);
    ASSERT_EQ(up::set_autostart(false), std::nullopt);
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_FALSE(up::autostart_enabled());

    // After switching off, the new entry is already gone, so this call reports its removal error
    // text, yet it still deletes the earlier entry.
    put_earlier();
    EXPECT_EQ(up::set_autostart(false), "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(earlier()));  // removed even though the first removal failed
}

TEST_F(AutostartTest, AFolderThatCannotBeMadeIsReported) {
    // A plain file takes the folder's name, so creating the folder fails and the OS error text
    // comes back unchanged.
    ASSERT_TRUE(qm::platform::write_file(env.config + "/autostart", std::string("a file")));
    EXPECT_EQ(up::set_autostart(true, "/x/quillmere"), "Not a directory (os error 20)");
}

// With no error the wording depends on the on flag; with an error the flag is ignored and the
// error text follows a fixed prefix.
TEST(AutostartSentence, SaysWhatChanged) {
    EXPECT_EQ(up::autostart_change_sentence(true, std::nullopt),
              "Quillmere will start in the taskbar and record from log in.");
    EXPECT_EQ(up::autostart_change_sentence(false, std::nullopt), "Quillmere will only record while it is open.");
    EXPECT_EQ(up::autostart_change_sentence(true, std::string("No space left on device (os error 28)")),
              "Could not change that: No space left on device (os error 28)");
    EXPECT_EQ(up::autostart_change_sentence(false, std::string("No such file or directory (os error 2)")),
              "Could not change that: No such file or directory (os error 2)");
}

TEST(OwnProgramPath, IsThisProgram) {
    // The test binary is named test_update, so own_program_path must name the running executable.
    EXPECT_EQ(fs::path(up::own_program_path()).filename(), "test_update");
}

// The Exec line read back by the Desktop Entry rules: the value's string escapes first, then
// the quoting of arguments, with %% standing for a literal percent sign.
std::vector<std::string> exec_arguments(const std::string& entry_text) {
    // The key is found only after a newline, so an Exec on the file's first line would not match;
    // no Exec gives an empty vector.
    const std::size_t at = entry_text.find("\nExec=");
    if (at == std::string::npos) return {};
    // at + 6 skips "\nExec="; with no later newline, find gives npos, the length becomes huge and
    // substr takes the rest of the text.
    const std::string raw = entry_text.substr(at + 6, entry_text.find('\n', at + 6) - at - 6);
    std::string value;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A backslash at the very end is kept as a plain character.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            value += raw[i];
            continue;
        }
        const char e = raw[++i];
        // Any other escape yields '?', so the read-back path no longer matches the expected one.
        value += e == 's' ? ' ' : e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == '\\' ? '\\' : '?';
    }
    std::vector<std::string> args;
    std::string arg;
    bool quoted = false, in_arg = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < value.size() && std::string("\"`$\\").find(value[i + 1]) != std::string::npos) {
                arg += value[++i];
            } else if (c == '%' && i + 1 < value.size() && value[i + 1] == '%') {
                arg += value[++i];
            } else {
                arg += c;
            }
        } else if (c == ' ') {
            if (in_arg) args.push_back(arg);
            arg.clear();
            in_arg = false;
        } else if (c == '"') {
            // An opening quote counts as a started argument, so "" alone still yields one empty
            // argument.
            quoted = in_arg = true;
        } else {
            arg += c;
            in_arg = true;
            // Outside quotes %% also collapses: the first % is kept and the second is skipped.
            if (c == '%' && i + 1 < value.size() && value[i + 1] == '%') ++i;
        }
    }
    if (in_arg) args.push_back(arg);
    return args;
}

// Paths hold blanks, quotes, $, a backtick, field codes such as %f and %u, backslashes, a tab and
// a newline; each must read back as exactly the path plus --minimized. The newline must be written
// escaped, since exec_arguments stops at the first real newline.
TEST_F(AutostartTest, ExecNamesTheProgramExactlyWhateverItsPathHolds) {
    const std::string paths[] = {
        "/opt/quillmere/bin/quillmere",
        "/home/a b/quill mere",
        "/home/it's \"odd\"/q",
        "/home/$HOME/`id`/q",
        "/home/100% sure/%f %u %%/q",
        "/home/back\\slash\\\\two/q",
        "/home/tab\there/line\nbreak/q",
    };
    for (const auto& path : paths) {
        ASSERT_EQ(up::set_autostart(true, path), std::nullopt);
        const std::vector<std::string> expected{path, "--minimized"};
        EXPECT_EQ(exec_arguments(file_text(entry())), expected) << file_text(entry());
    }
}

// A desktop's launcher reads the entry: the program starts with "--minimized" even from a path
// with blanks, quotes, a dollar sign, a backtick and a backslash.
TEST_F(AutostartTest, TheDesktopLauncherStartsTheProgramFromAnAwkwardPath) {
    // The folder name holds characters that quoting must protect from a shell or the launcher.
    const std::string folder = env.root + "/it's \"odd\" $HOME `x` back\\slash";
    fs::create_directories(folder);
    const std::string program = folder + "/quill mere";
    const std::string marker = env.root + "/started";
    // The script writes $0 and then each argument to the marker file, each followed by '|'.
    ASSERT_TRUE(qm::platform::write_file(program, "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > '" + marker + "'\n"));
    // owner_all makes the script executable, so the launcher can start it.
    fs::permissions(program, fs::perms::owner_all);
    ASSERT_EQ(up::set_autostart(true, program), std::nullopt);

    const auto launched = qm::test::run_process({"gio", "launch", entry()}, 30);
    ASSERT_EQ(launched.status, 0) << launched.err;
    // The launched program may still be running after gio returns, so the marker is polled for up
    // to 20 seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (file_text(marker).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(file_text(marker), program + "|--minimized|");
}
