/*
 * Sets up a separate environment for benchmarks that launch the program. It makes a scratch home
 * folder and exports its paths through environment variables, and it starts a private Xvfb server
 * whose display number comes back through a pipe. It also has helpers to read a whole file and to
 * signal and reap a child process.
 */
#include "support/scratch_desk.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qm::bench {

std::string make_scratch_homes(const std::string& stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    // mkdtemp replaces the trailing XXXXXX in place, so the string itself becomes the path of the
    // created folder.
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    std::filesystem::create_directories(pattern + "/local");
    std::filesystem::create_directories(pattern + "/config");
    ::setenv("LOCALAPPDATA", (pattern + "/local").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("XDG_SESSION_TYPE");
    return pattern;
}

pid_t start_xvfb(const std::string& screen, std::string& display) {
    display.clear();
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const std::string fd_text = std::to_string(fds[1]);
    const pid_t server = ::fork();
    // The child keeps the pipe's write end open across exec, and Xvfb writes the display number to
    // the descriptor named by -displayfd.
    if (server == 0) {
        ::close(fds[0]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) {
        display = ":" + number;
        ::setenv("DISPLAY", display.c_str(), 1);
    }
    return server;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Non-positive pids, such as -1 from a failed start, are ignored. waitpid blocks until the child
// has ended.
void stop_child(pid_t pid, int signal) {
    if (pid <= 0) return;
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

}  // namespace qm::bench
