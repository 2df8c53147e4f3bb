#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "platform/platform.h"

extern char** environ;

namespace qm::platform {

StartedProcess start_detached_process(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) return {0, ENOENT};
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // glibc's spawn reports a failed exec (a missing program, no permission) as its result.
    const int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) return {0, rc};
    // The caller does not wait; a thread of our own collects the exit status so no zombie stays.
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // Without a thread the child is collected when this process ends.
    }
    return {static_cast<uint32_t>(pid), 0};
}

std::vector<std::string> account_settings_command() { return {"gnome-control-center", "online-accounts"}; }

}  // namespace qm::platform
