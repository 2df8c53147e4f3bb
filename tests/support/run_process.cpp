/*
 * Launches child programs with posix_spawnp, giving each one this process's environment with
 * requested variables replaced or removed. run_process collects stdout and stderr through two
 * pipes until both close or the time runs out, kills the child on timeout, and reaps it.
 * start_process leaves the child running with stdout discarded; the caller must later kill and
 * reap it. faked_clock_env supplies the preload settings for a faked clock.
 */
#include "support/run_process.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qm::test {

namespace {

// The part before the first '=', or the whole entry when there is none.
std::string name_of(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// Drops each inherited entry whose name matches any change, then appends the changes that contain
// '='. Example: changes {"TZ=UTC", "HOME"} remove the inherited TZ and HOME and add only TZ=UTC.
std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool changed = false;
        for (const std::string& c : changes) changed = changed || name_of(c) == name_of(entry);
        if (!changed) env.push_back(entry);
    }
    for (const std::string& c : changes)
        if (c.find('=') != std::string::npos) env.push_back(c);
    return env;
}

// The pointers point into items, which must outlive the result; the trailing null ends the array.
std::vector<char*> c_strings(const std::vector<std::string>& items) {
    std::vector<char*> out;
    for (const std::string& s : items) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env_changes,
            posix_spawn_file_actions_t* actions) {
    if (argv.empty()) return -1;
    const std::vector<std::string> env = environment_with(env_changes);
    std::vector<char*> args = c_strings(argv);
    std::vector<char*> envp = c_strings(env);
    pid_t pid = -1;
    // Returns -1 when the spawn fails; the local vectors stay alive for the whole call.
    return posix_spawnp(&pid, args[0], actions, nullptr, args.data(), envp.data()) == 0 ? pid : -1;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, int timeout_seconds,
                          const std::vector<std::string>& env_changes) {
    ProcessResult result;
    int out_pipe[2], err_pipe[2];
    // Close-on-exec keeps the original pipe ends out of the child; only the dup2 copies on 1 and 2
    // are inherited.
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    const pid_t pid = spawn(argv, env_changes, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must close, or reads would never see end of file after the child
    // exits.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (pid < 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        return result;
    }
    // The deadline has whole-second resolution, and poll wakes at least every second to check it.
    const time_t deadline = time(nullptr) + timeout_seconds;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_count = 2;
    while (open_count > 0 && time(nullptr) < deadline) {
        if (poll(fds, 2, 1000) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            // End of file or a read error closes that stream; the loop ends when both are closed.
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    // Streams still open mean the deadline passed, so the child is killed before it is reaped.
    if (open_count > 0) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal, including the SIGKILL above, reports -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

pid_t start_process(const std::vector<std::string>& argv, const std::vector<std::string>& env_changes) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error is inherited unchanged.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const pid_t pid = spawn(argv, env_changes, &actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::vector<std::string> faked_clock_env() {
    for (const char* library : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                                "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                                "/usr/lib/faketime/libfaketime.so.1"}) {
        // The first library path that exists wins; when none exists, the result is an empty list.
        if (!std::filesystem::exists(library)) continue;
        // A sanitizer build wants its own runtime first among the preloaded libraries.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string asan_options =
            std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
        return {"LD_PRELOAD=" + std::string(library), "DONT_FAKE_MONOTONIC=1", "NO_FAKE_STAT=1",
                "ASAN_OPTIONS=" + asan_options};
    }
    return {};
}

}  // namespace qm::test
