// Starting a program without waiting for it: its arguments arrive as given, the start returns
// while it still runs, and once it ends nothing of it is left behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "support/temp_env.h"
#include "support/wait_until.h"

namespace pf = qm::platform;
using qm::test::wait_until;

namespace {

// The state letter follows the last ')' and a space. rfind is used because the name in parentheses
// may hold ')' or spaces. 0 means the entry is gone, so the process was reaped, and '?' marks text
// too short to hold a state.
char proc_state(uint32_t pid) {
    const auto stat = pf::read_file("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return 0;  // gone
    const std::string text(stat->begin(), stat->end());
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

TEST(StartDetached, ArgumentsArriveWholeAndTheChildIsReaped) {
    qm::test::TempEnv env;
    const std::string script = env.root + "/child.sh";
    const std::string go = env.root + "/go";
    const std::string out = env.root + "/args";
    // Waits for the test to say go, so the start is seen returning while the child still runs.
    ASSERT_TRUE(pf::write_file(script, "#!/bin/sh\nwhile [ ! -e \"$1\" ]; do sleep 0.01; done\nshift\n"
                                       "printf '%s\\n' \"$@\" > \"$1.tmp\"\nmv \"$1.tmp\" \"$1\"\n"));
    ASSERT_TRUE(pf::chmod_path(script, 0755));
    // The script blocks until go exists, then shift makes out $1. It writes the rest one per line
    // to a temporary file and renames it, so out appears complete. A space, a semicolon, a command
    // substitution and an empty string must arrive unchanged, and no x file may appear.
    const pf::StartedProcess started = pf::start_detached_process({script, go, out, "a b", "c;d", "$(touch x)", ""});
    ASSERT_EQ(started.error_number, 0);
    ASSERT_NE(started.pid, 0u);
    const char running = proc_state(started.pid);
    // Running or sleeping at return shows the start did not wait.
    EXPECT_TRUE(running == 'S' || running == 'R') << running;

    ASSERT_TRUE(pf::write_file(go, std::string()));
    ASSERT_TRUE(wait_until([&] { return pf::path_exists(out); }));
    const auto args = pf::read_file(out);
    ASSERT_TRUE(args);
    EXPECT_EQ(std::string(args->begin(), args->end()), out + "\na b\nc;d\n$(touch x)\n\n");
    EXPECT_FALSE(pf::path_exists(env.root + "/x"));
    // An unreaped child would stay in state Z. Only a vanished /proc entry passes.
    EXPECT_TRUE(wait_until([&] { return proc_state(started.pid) == 0; })) << "left as " << proc_state(started.pid);
}

TEST(StartDetached, AProgramThatCannotStartGivesItsError) {
    EXPECT_EQ(pf::start_detached_process({"quillmere-no-such-program-anywhere"}).error_number, ENOENT);
    EXPECT_EQ(pf::start_detached_process({"/no/such/program"}).error_number, ENOENT);
    // An empty list reports ENOENT. A file without execute permission reports EACCES.
    EXPECT_EQ(pf::start_detached_process({}).error_number, ENOENT);
    qm::test::TempEnv env;
    const std::string plain = env.root + "/not-executable";
    ASSERT_TRUE(pf::write_file(plain, std::string("#!/bin/sh\n")));
    EXPECT_EQ(pf::start_detached_process({plain}).error_number, EACCES);
}

TEST(ListDirectory, NamesWithoutDotEntries) {
    qm::test::TempEnv env;
    std::filesystem::create_directories(env.root + "/d/sub");
    ASSERT_TRUE(pf::write_file(env.root + "/d/a.txt", std::string("x")));
    auto names = pf::list_directory(env.root + "/d");
    ASSERT_TRUE(names);
    // Sorted so the check does not rest on listing order. A missing path and a plain file both
    // give nullopt.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{"a.txt", "sub"}));
    EXPECT_FALSE(pf::list_directory(env.root + "/missing"));
    EXPECT_FALSE(pf::list_directory(env.root + "/d/a.txt"));
}

}  // namespace
