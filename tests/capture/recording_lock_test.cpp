// The single-recorder lock and the process queries it rests on.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "capture/recording_lock.h"
#include "platform/platform.h"
#include "support/temp_env.h"

namespace qm::capture {
namespace {

namespace fs = std::filesystem;

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

timespec mtime_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mtim;
}

void set_mtime(const std::string& path, time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

char proc_state(pid_t pid) {
    const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// A child process for the test's lifetime: sleeping, or exited and left unreaped.
struct Child {
    pid_t pid = -1;
    bool reaped = false;
    static Child sleeping() {
        Child c;
        c.pid = ::fork();
        if (c.pid == 0) {
            ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return c;
    }
    static Child zombie() {
        Child c;
        c.pid = ::fork();
        if (c.pid == 0) ::_exit(0);
        for (int i = 0; i < 200 && proc_state(c.pid) != 'Z'; ++i) ::usleep(10000);
        return c;
    }
    // The id of a process that has ended and been reaped.
    static pid_t gone() {
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return pid;
    }
    Child() = default;
    Child(Child&& other) noexcept : pid(other.pid) { other.pid = -1; }
    Child& operator=(Child&&) = delete;
    ~Child() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
};

const uint32_t kSelf = platform::current_process_id();

TEST(LockPid, ReadsTrimmedDecimalDigitsOnly) {
    const struct {
        const char* content;
        std::optional<uint32_t> pid;
    } cases[] = {
        {"123", 123u},         {" 123\n", 123u},  {"\t+42\r\n", 42u}, {"0", 0u},         {"007", 7u},
        {"4294967295", 4294967295u},              {"4294967296", std::nullopt},     {"99999999999999999999", std::nullopt},
        {"", std::nullopt},    {"   ", std::nullopt}, {"+", std::nullopt}, {"++1", std::nullopt},
        {"-1", std::nullopt},  {"12a", std::nullopt}, {"abc", std::nullopt}, {"1 2", std::nullopt},
        {"0x10", std::nullopt}, {"1.0", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_lock_pid(c.content), c.pid) << "'" << c.content << "'";
}

class LockFile : public ::testing::Test {
protected:
    test::TempEnv env;
    std::string folder = env.root + "/data";
    std::string path = folder + "/recording.lock";
    void SetUp() override { fs::create_directories(folder); }
};

TEST_F(LockFile, LivesInTheDataFolder) {
    EXPECT_EQ(recording_lock_path(), env.data_folder() + "/recording.lock");
}

TEST_F(LockFile, MissingFileIsCreatedWithOurId) {
    auto lock = take_recording_lock(path, kSelf);
    ASSERT_TRUE(lock.has_value());
    EXPECT_EQ(read_text(path), std::to_string(kSelf));
    lock.reset();
    EXPECT_FALSE(fs::exists(path)) << "dropping the guard deletes the file";
}

TEST_F(LockFile, MovedFromGuardDeletesNothing) {
    auto lock = take_recording_lock(path, kSelf);
    ASSERT_TRUE(lock.has_value());
    {
        RecordingLock moved(std::move(*lock));
        lock.reset();
        EXPECT_TRUE(fs::exists(path));
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(LockFile, StaleContentIsTakenOver) {
    Child zombie = Child::zombie();
    ASSERT_EQ(proc_state(zombie.pid), 'Z');
    const std::string gone = std::to_string(Child::gone());
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"own id", std::to_string(kSelf)},
        {"own id with blanks", " " + std::to_string(kSelf) + "\n"},
        {"letters", "recorder"},
        {"empty", ""},
        {"overflow", "4294967296"},
        {"pid 0", "0"},
        {"ended process", gone},
        {"zombie", std::to_string(zombie.pid)},
    };
    for (const auto& [name, content] : cases) {
        write_text(path, content);
        auto lock = take_recording_lock(path, kSelf);
        EXPECT_TRUE(lock.has_value()) << name;
        EXPECT_EQ(read_text(path), std::to_string(kSelf)) << name;
        if (lock) lock->path.clear();  // keep the file for the next case
    }
}

TEST_F(LockFile, LiveRecorderKeepsItsLockUntouched) {
    Child live = Child::sleeping();
    ::usleep(50000);
    for (const std::string& content : {std::to_string(live.pid), " " + std::to_string(live.pid) + "\n",
                                       "+" + std::to_string(live.pid)}) {
        write_text(path, content);
        set_mtime(path, ::time(nullptr));
        const timespec before = mtime_of(path);
        EXPECT_FALSE(take_recording_lock(path, kSelf).has_value()) << content;
        EXPECT_EQ(read_text(path), content);
        const timespec after = mtime_of(path);
        EXPECT_EQ(after.tv_sec, before.tv_sec);
        EXPECT_EQ(after.tv_nsec, before.tv_nsec);
    }
}

TEST_F(LockFile, ReusedIdOfAProcessYoungerThanTheLockIsTakenOver) {
    Child live = Child::sleeping();
    write_text(path, std::to_string(live.pid));
    set_mtime(path, ::time(nullptr) - 3600);  // written an hour before this process started
    auto lock = take_recording_lock(path, kSelf);
    EXPECT_TRUE(lock.has_value());
    EXPECT_EQ(read_text(path), std::to_string(kSelf));
}

TEST_F(LockFile, UnwritableLockGivesNoLockAndLeavesWhatStands) {
    fs::create_directories(path + "/inside");  // a folder where the file should be
    EXPECT_FALSE(take_recording_lock(path, kSelf).has_value());
    EXPECT_TRUE(fs::is_directory(path + "/inside"));
    EXPECT_FALSE(take_recording_lock(folder + "/missing/recording.lock", kSelf).has_value());
}

// Several processes starting at the same moment: exactly one may record.
void race(const std::string& path, int takers, std::vector<int>& winners) {
    int go[2];
    int results[2];
    int done[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(results), 0);
    ASSERT_EQ(::pipe(done), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < takers; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(go[1]);
            ::close(results[0]);
            ::close(done[1]);
            char c;
            (void)::read(go[0], &c, 1);  // returns once the parent closes its end
            auto lock = take_recording_lock(path, platform::current_process_id());
            const char answer = lock ? 'W' : 'L';
            (void)::write(results[1], &answer, 1);
            (void)::read(done[0], &c, 1);  // the winner stays alive while the others judge it
            ::_exit(0);                    // no destructors: the winner's file stays
        }
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(results[1]);
    ::close(done[0]);
    ::close(go[1]);
    std::string answers;
    char c;
    while (answers.size() < children.size() && ::read(results[0], &c, 1) == 1) answers += c;
    ::close(results[0]);
    ::close(done[1]);
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    EXPECT_EQ(answers.size(), children.size());
    const auto holder = parse_lock_pid(read_text(path));
    ASSERT_TRUE(holder.has_value());
    EXPECT_NE(std::find(children.begin(), children.end(), static_cast<pid_t>(*holder)), children.end());
    winners.push_back(static_cast<int>(std::count(answers.begin(), answers.end(), 'W')));
}

TEST_F(LockFile, RecordersStartingTogetherCannotBothWin) {
    std::vector<int> winners;
    for (int round = 0; round < 10; ++round) {
        if (round % 2 == 0) {
            fs::remove(path);
        } else {
            write_text(path, std::to_string(Child::gone()));
        }
        race(path, 8, winners);
    }
    for (std::size_t round = 0; round < winners.size(); ++round) EXPECT_EQ(winners[round], 1) << "round " << round;
}

TEST(ProcessAlive, FollowsExistenceStateAndStartTime) {
    const auto now = platform::FileTime{::time(nullptr), 0};
    EXPECT_TRUE(platform::process_alive(kSelf, now));
    EXPECT_FALSE(platform::process_alive(kSelf, {now.seconds - 3600, 0})) << "started after the lock was written";
    EXPECT_FALSE(platform::process_alive(0, now));
    EXPECT_FALSE(platform::process_alive(static_cast<uint32_t>(Child::gone()), now));
    Child zombie = Child::zombie();
    EXPECT_FALSE(platform::process_alive(static_cast<uint32_t>(zombie.pid), now));
    Child live = Child::sleeping();
    EXPECT_TRUE(platform::process_alive(static_cast<uint32_t>(live.pid), {now.seconds + 5, 0}));
}

TEST(ProcessExePath, IsTheRealProgramPath) {
    EXPECT_EQ(platform::process_exe_path(kSelf), fs::canonical("/proc/self/exe").string());
    EXPECT_FALSE(platform::process_exe_path(static_cast<uint32_t>(Child::gone())).has_value());
}

TEST(ReplaceJudgedFile, JudgeSeesContentAndTimeAndDecides) {
    test::TempEnv env;
    const std::string path = env.root + "/judged";
    write_text(path, "old");
    set_mtime(path, 1700000000);
    platform::Bytes seen;
    platform::FileTime seen_time;
    const auto keep = [&](const platform::Bytes& content, const platform::FileTime& modified) {
        seen = content;
        seen_time = modified;
        return false;
    };
    EXPECT_EQ(platform::replace_judged_file(path, keep, "new"), platform::TakeOver::Kept);
    EXPECT_EQ(std::string(seen.begin(), seen.end()), "old");
    EXPECT_EQ(seen_time.seconds, 1700000000);
    EXPECT_EQ(read_text(path), "old");
    const auto replace = [](const platform::Bytes&, const platform::FileTime&) { return true; };
    EXPECT_EQ(platform::replace_judged_file(path, replace, "new"), platform::TakeOver::Replaced);
    EXPECT_EQ(read_text(path), "new");
    EXPECT_EQ(platform::replace_judged_file(env.root + "/absent", replace, "x"), platform::TakeOver::Changed);
    EXPECT_FALSE(fs::exists(env.root + "/absent"));
}

TEST(UnixNow, IsTheSystemClockInWholeSeconds) {
    const int64_t before = ::time(nullptr);
    const int64_t now = platform::unix_now();
    const int64_t after = ::time(nullptr);
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

}  // namespace
}  // namespace qm::capture
