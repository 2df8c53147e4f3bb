// The single-recorder lock and the process queries it rests on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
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
#include "support/file_text.h"
#include "support/wait_until.h"

namespace qm::capture {
namespace {

namespace fs = std::filesystem;
using test::file_text;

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
    const std::string stat = file_text("/proc/" + std::to_string(pid) + "/stat");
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

// A child process that tries to take the lock and, when it wins, holds it until it is killed.
struct Holder {
    pid_t pid = -1;
    pid_t ended_pid = -1;
    bool won = false;
    static Holder start(const std::string& path) {
        int answer[2];
        Holder h;
        if (::pipe(answer) != 0) return h;
        h.pid = ::fork();
        if (h.pid == 0) {
            ::close(answer[0]);
            auto lock = take_recording_lock(path, platform::current_process_id());
            const char c = lock ? 'W' : 'L';
            (void)::write(answer[1], &c, 1);
            if (lock) ::pause();
            ::_exit(0);
        }
        ::close(answer[1]);
        char c = 0;
        h.won = ::read(answer[0], &c, 1) == 1 && c == 'W';
        ::close(answer[0]);
        return h;
    }
    Holder() = default;
    Holder(Holder&& other) noexcept : pid(other.pid), won(other.won) { other.pid = -1; }
    Holder& operator=(Holder&&) = delete;
    void kill() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ended_pid = pid;
        pid = -1;
    }
    ~Holder() { kill(); }
};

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
    EXPECT_EQ(file_text(path), std::to_string(kSelf));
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

TEST_F(LockFile, IsPrivateAndHeldForTheGuardsLife) {
    auto lock = take_recording_lock(path, kSelf);
    ASSERT_TRUE(lock.has_value());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    Holder other = Holder::start(path);
    EXPECT_FALSE(other.won) << "another process cannot take a lock this one holds";
    EXPECT_EQ(file_text(path), std::to_string(kSelf));
}

// With nobody holding the lock, whatever the file says is stale: the lock is what tells a live
// recorder, not the id in the file nor any time stamp.
TEST_F(LockFile, ContentWithoutALiveHolderIsTakenOver) {
    Child zombie = Child::zombie();
    ASSERT_EQ(proc_state(zombie.pid), 'Z');
    Child unrelated = Child::sleeping();  // alive, but no recorder: the id was reused
    const std::string gone = std::to_string(Child::gone());
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"own id", std::to_string(kSelf)},
        {"own id with blanks", " " + std::to_string(kSelf) + "\n"},
        {"letters", "recorder"},
        {"empty", ""},
        {"longer than the new content", "4294967296 and more"},
        {"pid 0", "0"},
        {"ended process", gone},
        {"zombie", std::to_string(zombie.pid)},
        {"live process that holds no lock", std::to_string(unrelated.pid)},
    };
    for (const auto& [name, content] : cases) {
        write_text(path, content);
        auto lock = take_recording_lock(path, kSelf);
        EXPECT_TRUE(lock.has_value()) << name;
        EXPECT_EQ(file_text(path), std::to_string(kSelf)) << name;
        if (lock) lock->path.clear();  // keep the file for the next case; the lock ends with the guard
    }
}

TEST_F(LockFile, LiveRecorderKeepsItsLockUntouchedWhateverTheClockSays) {
    Holder holder = Holder::start(path);
    ASSERT_TRUE(holder.won);
    const std::string content = std::to_string(holder.pid);
    ASSERT_EQ(file_text(path), content);
    // The file's time stamp against the holder's start: long before, now, long after.
    for (const time_t stamp : {::time(nullptr) - 86400, ::time(nullptr), ::time(nullptr) + 86400}) {
        set_mtime(path, stamp);
        const timespec before = mtime_of(path);
        EXPECT_FALSE(take_recording_lock(path, kSelf).has_value()) << stamp;
        EXPECT_EQ(file_text(path), content);
        const timespec after = mtime_of(path);
        EXPECT_EQ(after.tv_sec, before.tv_sec);
        EXPECT_EQ(after.tv_nsec, before.tv_nsec);
    }
}

TEST_F(LockFile, HolderEndedBySigkillLetsGoAtOnce) {
    Holder holder = Holder::start(path);
    ASSERT_TRUE(holder.won);
    EXPECT_FALSE(take_recording_lock(path, kSelf).has_value());
    holder.kill();
    EXPECT_EQ(file_text(path), std::to_string(holder.ended_pid)) << "the file outlives its recorder";
    auto lock = take_recording_lock(path, kSelf);
    EXPECT_TRUE(lock.has_value());
    EXPECT_EQ(file_text(path), std::to_string(kSelf));
}

// Runs take_recording_lock in a child that must answer within a few seconds.
std::optional<bool> take_within_deadline(const std::string& path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(20);  // a child that hangs must not outlive the test for long
        auto lock = take_recording_lock(path, platform::current_process_id());
        ::_exit(lock ? 0 : 1);
    }
    for (int i = 0; i < 500; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            if (!WIFEXITED(status)) return std::nullopt;
            return WEXITSTATUS(status) == 0;
        }
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return std::nullopt;
}

TEST_F(LockFile, NonRegularFileIsRefusedWithoutBlocking) {
    const std::string fifo = folder + "/a-fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string other = folder + "/other";
    write_text(other, "12");
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a link to a FIFO", [&] { ASSERT_EQ(::symlink(fifo.c_str(), path.c_str()), 0); }},
        {"a link to a device", [&] { ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0); }},
        {"a link to a regular file", [&] { ASSERT_EQ(::symlink(other.c_str(), path.c_str()), 0); }},
    };
    for (const Case& c : cases) {
        fs::remove(path);
        c.make();
        const auto taken = take_within_deadline(path);
        ASSERT_TRUE(taken.has_value()) << c.what << ": the taker did not return in time";
        EXPECT_FALSE(*taken) << c.what;
        EXPECT_TRUE(fs::is_symlink(path) || fs::is_fifo(path)) << c.what << " is left where it stands";
    }
    EXPECT_EQ(file_text(other), "12");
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
    const std::string holder = file_text(path);
    EXPECT_TRUE(std::any_of(children.begin(), children.end(),
                            [&](pid_t pid) { return std::to_string(pid) == holder; }))
        << holder;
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

TEST(ProcessExePath, IsTheRealProgramPath) {
    EXPECT_EQ(platform::process_exe_path(kSelf), fs::canonical("/proc/self/exe").string());
    EXPECT_FALSE(platform::process_exe_path(static_cast<uint32_t>(Child::gone())).has_value());
}

// A package upgrade removes or replaces the file of a program that runs on; the kernel then
// adds " (deleted)" to the link text, which must not reach rules and app names.
TEST(ProcessExePath, StaysThePathTheProgramWasStartedFrom) {
    test::TempEnv env;
    struct Case {
        const char* what;
        std::string name;
        std::function<void(const std::string&)> after_start;
    };
    const Case cases[] = {
        {"removed", "sleep-copy", [](const std::string& path) { fs::remove(path); }},
        {"replaced by a new file", "sleep-new",
         [](const std::string& path) {
             fs::copy_file("/bin/sleep", path + ".next");
             fs::rename(path + ".next", path);
         }},
        {"truly named so", "sleep (deleted)", [](const std::string&) {}},
    };
    for (const Case& c : cases) {
        const std::string path = env.root + "/" + c.name;
        fs::copy_file("/bin/sleep", path);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(path.c_str(), c.name.c_str(), "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(pid, 0);
        // Until the exec is through, the link names this test's program.
        EXPECT_TRUE(test::wait_until([&] { return platform::process_exe_path(static_cast<uint32_t>(pid)) == path; }))
            << c.what;
        c.after_start(path);
        EXPECT_EQ(platform::process_exe_path(static_cast<uint32_t>(pid)), path) << c.what;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

// Against the same clock read another way: time() reads the coarse clock, which may still show the
// previous second for a few milliseconds after the precise clock has turned.
TEST(UnixNow, IsTheSystemClockInWholeSeconds) {
    const auto wall_seconds = [] {
        return static_cast<int64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    };
    const int64_t before = wall_seconds();
    const int64_t now = platform::unix_now();
    const int64_t after = wall_seconds();
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

}  // namespace
}  // namespace qm::capture
