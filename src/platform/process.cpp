#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace qm::platform {
namespace {

// The start time in /proc is counted in clock ticks, and the file system stamps files from a
// coarse clock, so a recorder's own lock may look a little older than the recorder itself.
constexpr int64_t kStartSlackNanoseconds = 1'000'000'000;

int64_t clock_nanoseconds(clockid_t clock) {
    timespec ts{};
    if (::clock_gettime(clock, &ts) != 0) return 0;
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct ProcStat {
    char state = '?';
    uint64_t start_ticks = 0;
};

std::optional<ProcStat> read_proc_stat(uint32_t pid) {
    auto bytes = read_file("/proc/" + std::to_string(pid) + "/stat");
    if (!bytes) return std::nullopt;
    const std::string text(bytes->begin(), bytes->end());
    // The command name in parentheses may itself hold blanks and parentheses.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return std::nullopt;
    ProcStat stat;
    stat.state = text[close + 2];
    // Fields after the name, counted from 3 (state); the start time is field 22.
    std::size_t pos = close + 2;
    for (int field = 3; field < 22; ++field) {
        pos = text.find(' ', pos);
        if (pos == std::string::npos) return std::nullopt;
        ++pos;
    }
    uint64_t value = 0;
    bool any = false;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        value = value * 10 + static_cast<uint64_t>(text[pos] - '0');
        any = true;
    }
    if (!any) return std::nullopt;
    stat.start_ticks = value;
    return stat;
}

}  // namespace

uint32_t current_process_id() { return static_cast<uint32_t>(::getpid()); }

bool process_alive(uint32_t pid, const FileTime& not_after) {
    if (pid == 0) return false;
    const auto stat = read_proc_stat(pid);
    if (!stat || stat->state == 'Z' || stat->state == 'X' || stat->state == 'x') return false;
    const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
    if (ticks_per_second <= 0) return true;
    // Boot time on the wall clock, as the kernel counts start times from boot (suspend included).
    const int64_t boot = clock_nanoseconds(CLOCK_REALTIME) - clock_nanoseconds(CLOCK_BOOTTIME);
    const auto tps = static_cast<uint64_t>(ticks_per_second);
    const int64_t started = boot + static_cast<int64_t>(stat->start_ticks / tps) * 1'000'000'000 +
                            static_cast<int64_t>((stat->start_ticks % tps) * 1'000'000'000 / tps);
    const int64_t limit = not_after.seconds * 1'000'000'000 + not_after.nanoseconds;
    return started <= limit + kStartSlackNanoseconds;
}

std::optional<std::string> process_exe_path(uint32_t pid) {
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::string target(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

TakeOver replace_judged_file(const std::string& path, const FileJudge& judge, const std::string& data) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return TakeOver::Changed;
        // Unreadable: nothing to judge, so it is taken over as it stands.
        return write_file_atomic(path, data.data(), data.size()) ? TakeOver::Replaced : TakeOver::Failed;
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return TakeOver::Failed;
        }
    }
    // Whoever held the lock before may have replaced the file: judge only what still stands there.
    struct stat held {};
    struct stat now {};
    if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &now) != 0 || held.st_dev != now.st_dev ||
        held.st_ino != now.st_ino) {
        ::close(fd);
        return TakeOver::Changed;
    }
    Bytes content;
    bool readable = true;
    unsigned char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            readable = false;
            break;
        }
        if (n == 0) break;
        content.insert(content.end(), buffer, buffer + n);
    }
    const FileTime modified{static_cast<int64_t>(held.st_mtim.tv_sec), static_cast<int64_t>(held.st_mtim.tv_nsec)};
    TakeOver outcome = TakeOver::Kept;
    if (!readable || judge(content, modified)) {
        outcome = write_file_atomic(path, data.data(), data.size()) ? TakeOver::Replaced : TakeOver::Failed;
    }
    ::close(fd);  // releases the lock only after the new file is in place
    return outcome;
}

int64_t unix_now() {
    timespec ts{};
    if (::clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
    return static_cast<int64_t>(ts.tv_sec);
}

void sleep_seconds(int seconds) {
    if (seconds <= 0) return;
    timespec rest{seconds, 0};
    while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

}  // namespace qm::platform
