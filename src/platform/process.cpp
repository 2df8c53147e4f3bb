#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace qm::platform {

uint32_t current_process_id() { return static_cast<uint32_t>(::getpid()); }

std::optional<std::string> process_exe_path(uint32_t pid) {
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::string target(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            break;
        }
        target.resize(target.size() * 2);
    }
    // A program whose file was removed or replaced while it runs (as a package upgrade does)
    // has the kernel's suffix on its link text; rules must go on matching the path it was started
    // from. A file truly named so is the running program's own inode and keeps its name.
    constexpr std::string_view kDeleted = " (deleted)";
    if (target.size() > kDeleted.size() && std::string_view(target).ends_with(kDeleted)) {
        struct stat running {};
        struct stat named {};
        const bool same = ::stat(link.c_str(), &running) == 0 && ::stat(target.c_str(), &named) == 0 &&
                          running.st_dev == named.st_dev && running.st_ino == named.st_ino;
        if (!same) target.resize(target.size() - kDeleted.size());
    }
    return target;
}

LockOutcome lock_file(const std::string& path, int mode, LockedFile& out, std::string* refusal) {
    const auto refuse = [refusal](std::string why) {
        if (refusal) *refusal = std::move(why);
        return LockOutcome::Refused;
    };
    // Whoever held the file may have removed it meanwhile (the lock then sits on a name nobody
    // sees any more); a handful of rounds covers any real contention.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Non-blocking, so a FIFO or a device in the file's place cannot hold the caller up;
        // its type is then checked on what was opened.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                              static_cast<mode_t>(mode));
        if (fd < 0) {
            if (errno == ELOOP) return refuse("it is a symbolic link");
            return refuse("it cannot be opened: " + os_error_text(errno));
        }
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            return refuse("it is not a regular file");
        }
        int rc = 0;
        while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            const int code = errno;
            ::close(fd);
            if (code == EWOULDBLOCK) return LockOutcome::HeldElsewhere;
            return refuse("it cannot be locked: " + os_error_text(code));
        }
        struct stat now {};
        if (::lstat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
            out.handle = fd;
            return LockOutcome::Locked;
        }
        ::close(fd);
    }
    return refuse("it keeps being replaced while it is locked");
}

bool rewrite_locked_file(const LockedFile& file, const std::string& content) {
    if (file.handle < 0 || ::ftruncate(file.handle, 0) != 0) return false;
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::pwrite(file.handle, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void unlock_file(LockedFile& file) {
    if (file.handle >= 0) ::close(file.handle);
    file.handle = -1;
}

int64_t unix_now() {
    timespec ts{};
    if (::clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
    return static_cast<int64_t>(ts.tv_sec);
}

int64_t uptime_seconds() {
    timespec ts{};
    if (::clock_gettime(CLOCK_BOOTTIME, &ts) != 0) return 0;
    return static_cast<int64_t>(ts.tv_sec);
}

void sleep_seconds(int seconds) {
    if (seconds <= 0) return;
    timespec rest{seconds, 0};
    while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

void sleep_milliseconds(int milliseconds) {
    if (milliseconds <= 0) return;
    timespec rest{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
    while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

}  // namespace qm::platform
