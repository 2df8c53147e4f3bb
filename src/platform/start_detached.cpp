#include <cerrno>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"

namespace qm::platform {
namespace {

void report_errno_and_exit(int fd, int code) {
    const int value = errno;
    [[maybe_unused]] const ssize_t n = ::write(fd, &value, sizeof value);
    ::_exit(code);
}

}  // namespace

std::optional<std::string> start_detached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) return os_error_text(EINVAL);
    // Built before forking: the child of a threaded process may only make async-signal-safe calls.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // The grandchild reports a failed exec through this pipe; a successful exec closes it.
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return os_error_text(errno);
    const pid_t child = ::fork();
    if (child < 0) {
        const int code = errno;
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return os_error_text(code);
    }
    if (child == 0) {
        ::close(pipe_fds[0]);
        if (::setsid() < 0) report_errno_and_exit(pipe_fds[1], 126);
        const pid_t grandchild = ::fork();
        if (grandchild < 0) report_errno_and_exit(pipe_fds[1], 126);
        if (grandchild > 0) ::_exit(0);
        // The started program outlives this one and must not hold its terminal or pipes.
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd < 0) report_errno_and_exit(pipe_fds[1], 126);
        ::dup2(null_fd, 0);
        ::dup2(null_fd, 1);
        ::dup2(null_fd, 2);
        if (null_fd > 2) ::close(null_fd);
        // Nothing else this program holds open (store, display, sockets) passes to the new one.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execv(args[0], args.data());
        report_errno_and_exit(pipe_fds[1], 127);
    }
    ::close(pipe_fds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int child_errno = 0;
    ssize_t n;
    do {
        n = ::read(pipe_fds[0], &child_errno, sizeof child_errno);
    } while (n < 0 && errno == EINTR);
    ::close(pipe_fds[0]);
    if (n == static_cast<ssize_t>(sizeof child_errno)) return os_error_text(child_errno);
    return std::nullopt;
}

}  // namespace qm::platform
