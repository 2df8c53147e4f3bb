/*
 * Tests start_detached, which returns nullopt on success or the system's error text, and two file
 * helpers that report errors in the same "message (os error N)" form. Output of a started program
 * is read back from a marker file through wait_for_text, since the start returns without waiting.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <chrono>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "support/temp_env.h"

namespace pf = qm::platform;

namespace {

// Polls every 20ms for up to 20 seconds and returns "" on timeout. An empty file counts as not
// ready, since the shell creates the file before writing to it.
std::string wait_for_text(const std::string& path) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        auto bytes = pf::read_file(path);
        if (bytes && !bytes->empty()) return std::string(bytes->begin(), bytes->end());
        if (std::chrono::steady_clock::now() > end) return "";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

// Under sh -c the marker becomes $0 and the rest fill "$@".
TEST(StartDetached, RunsTheProgramWithItsArgumentsAndLeavesNothingToReap) {
    qm::test::TempEnv env;
    const std::string marker = env.root + "/marker";
    // The arguments reach the program one by one, blanks and quotes untouched.
    ASSERT_EQ(pf::start_detached({"/bin/sh", "-c", "printf '%s|' \"$@\" > \"$0\"", marker, "a b", "\"q\"", "$HOME"}),
              std::nullopt);
    EXPECT_EQ(wait_for_text(marker), "a b|\"q\"|$HOME|");
    errno = 0;
    // ECHILD from waitpid(-1) means this process has no child at all, not even an unreaped one.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(StartDetached, AProgramThatCannotStartGivesTheSystemsError) {
    qm::test::TempEnv env;
    EXPECT_EQ(pf::start_detached({env.root + "/missing"}), "No such file or directory (os error 2)");
    // Executing a directory gives EACCES, and an empty list gives EINVAL.
    EXPECT_EQ(pf::start_detached({env.root}), "Permission denied (os error 13)");
    EXPECT_EQ(pf::start_detached({}), "Invalid argument (os error 22)");
}

TEST(StartDetached, TheProgramDoesNotInheritOpenFiles) {
    qm::test::TempEnv env;
    const std::string marker = env.root + "/fds";
    ASSERT_EQ(pf::start_detached({"/bin/sh", "-c", "ls /proc/self/fd > \"$0\"", marker}), std::nullopt);
    // Standard input, output and error, and the descriptor ls itself opens to read the folder.
    const std::string listed = wait_for_text(marker);
    EXPECT_EQ(listed.substr(0, 6), "0\n1\n2\n");
    // At most four lines, 0, 1, 2 and the one ls opens, so no other descriptor of the test process
    // reached the program.
    EXPECT_LE(std::count(listed.begin(), listed.end(), '\n'), 4);
}

TEST(Files, ExecutableFileIsWrittenWithMode0755) {
    qm::test::TempEnv env;
    const std::string path = env.root + "/run";
    ASSERT_TRUE(pf::write_file(path, std::string("older and longer")));
    // The older, longer content must be replaced whole, leaving exactly "new".
    ASSERT_TRUE(pf::write_executable_file(path, "new", 3));
    auto bytes = pf::read_file(path);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "new");
    EXPECT_TRUE(std::filesystem::status(path).permissions() ==
                (std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                 std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                 std::filesystem::perms::others_exec));
    pf::FileError error;
    EXPECT_FALSE(pf::write_executable_file(env.root + "/no/such/run", "x", 1, &error));
    EXPECT_EQ(error.text, "No such file or directory (os error 2)");
}

TEST(Files, MakeDirsReportsWhyItFailed) {
    qm::test::TempEnv env;
    ASSERT_TRUE(pf::write_file(env.root + "/file", std::string("x")));
    pf::FileError error;
    // A file at the path itself, or one used as a parent, both fail with ENOTDIR.
    EXPECT_FALSE(pf::make_dirs(env.root + "/file", 0755, &error));
    EXPECT_EQ(error.text, "Not a directory (os error 20)");
    EXPECT_FALSE(pf::make_dirs(env.root + "/file/sub", 0755, &error));
    EXPECT_EQ(error.text, "Not a directory (os error 20)");
}
