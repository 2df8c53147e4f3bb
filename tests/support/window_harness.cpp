#include "main/window_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/platform.h"

extern char** environ;

namespace qm::test {

namespace {

std::vector<std::string> current_env_with(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& x : extra) replaced = replaced || x.substr(0, x.find('=')) == name;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

std::vector<char*> c_strings(std::vector<std::string>& items) {
    std::vector<char*> out;
    for (std::string& s : items) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env, int out_fd, bool with_stderr = false) {
    std::vector<char*> args = c_strings(argv);
    std::vector<char*> envp = c_strings(env);
    const pid_t pid = fork();
    if (pid == 0) {
        if (out_fd >= 0) dup2(out_fd, STDOUT_FILENO);
        if (out_fd >= 0 && with_stderr) dup2(out_fd, STDERR_FILENO);
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0 && out_fd < 0) dup2(null_fd, STDOUT_FILENO);
        execve(args[0], args.data(), envp.data());
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    return pid;
}

}  // namespace

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

ProcessResult run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          bool with_stderr) {
    int fds[2];
    ProcessResult result;
    if (pipe(fds) != 0) return result;
    const pid_t pid = spawn(argv, current_env_with(env), fds[1], with_stderr);
    close(fds[1]);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

Background::Background(const std::vector<std::string>& argv, const std::vector<std::string>& env)
    : pid(spawn(argv, current_env_with(env), -1)) {}

Background::~Background() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

RunningApp::RunningApp(const std::string& display_name, const char* tab, const std::vector<std::string>& args)
    : display(display_name) {
    std::vector<std::string> env = {"DISPLAY=" + display, "QUILLMERE_CAPTURE_MODE=1"};
    if (tab != nullptr) env.push_back(std::string("QUILLMERE_TAB=") + tab);
    std::vector<std::string> argv = {QM_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> full_env = current_env_with(env);
    if (tab == nullptr) {
        std::erase_if(full_env, [](const std::string& e) { return e.rfind("QUILLMERE_TAB=", 0) == 0; });
    }
    pid = spawn(argv, full_env, -1);
}

RunningApp::~RunningApp() {
    if (pid > 0 && alive()) {
        kill(pid, SIGTERM);
        if (wait_exit(5) < 0 && alive()) kill(pid, SIGKILL);
    }
    if (pid > 0) waitpid(pid, nullptr, WNOHANG);
}

bool RunningApp::alive() {
    if (pid <= 0) return false;
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
        exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid = -pid;  // reaped; keeps the number for messages
        return false;
    }
    return r == 0;
}

int RunningApp::wait_exit(int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (!alive()) return exit_status;
        pause_ms(50);
    }
    return -1;
}

ProcessResult RunningApp::xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, {"DISPLAY=" + display});
}

bool RunningApp::wait_for_window() {
    for (int i = 0; i < 200 && alive(); ++i) {
        ProcessResult r = xdotool({"search", "--name", "^Quillmere$"});
        if (r.status == 0 && !r.out.empty()) {
            window = r.out.substr(0, r.out.find('\n'));
            pause_ms(800);  // a few frames, so the first one has been drawn
            return true;
        }
        pause_ms(50);
    }
    return false;
}

std::optional<Geometry> RunningApp::geometry() {
    ProcessResult r = xdotool({"getwindowgeometry", "--shell", window});
    if (r.status != 0) return std::nullopt;
    Geometry g;
    auto field = [&](const char* name) {
        const std::string key = std::string(name) + "=";
        const auto at = r.out.find(key);
        return at == std::string::npos ? -1 : std::atoi(r.out.c_str() + at + key.size());
    };
    g.x = field("X");
    g.y = field("Y");
    g.width = field("WIDTH");
    g.height = field("HEIGHT");
    return g;
}

void RunningApp::move(int x, int y) {
    const auto g = geometry();
    if (!g) return;
    xdotool({"mousemove", std::to_string(g->x + x), std::to_string(g->y + y)});
    pause_ms(120);
}

void RunningApp::click(int x, int y) {
    move(x, y);
    xdotool({"click", "1"});
    pause_ms(400);
}

void RunningApp::double_click(int x, int y) {
    move(x, y);
    xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    pause_ms(400);
}

void RunningApp::drag(int x0, int y0, int x1, int y1) {
    const auto g = geometry();
    if (!g) return;
    const int sx = g->x + x0, sy = g->y + y0, ex = g->x + x1, ey = g->y + y1;
    xdotool({"mousemove", std::to_string(sx), std::to_string(sy)});
    pause_ms(150);
    xdotool({"mousedown", "1"});
    pause_ms(150);
    constexpr int kSteps = 5;
    for (int i = 1; i <= kSteps; ++i) {
        xdotool({"mousemove", std::to_string(sx + (ex - sx) * i / kSteps), std::to_string(sy + (ey - sy) * i / kSteps)});
        pause_ms(80);
    }
    xdotool({"mouseup", "1"});
    pause_ms(400);
}

std::string RunningApp::properties() {
    return run_program({"xprop", "-id", window}, {"DISPLAY=" + display}).out;
}

bool RunningApp::save_screenshot(const std::string& path) {
    const auto g = geometry();
    if (!g) return false;
    const std::string area = std::to_string(g->width) + "x" + std::to_string(g->height) + "+" +
                             std::to_string(g->x) + "+" + std::to_string(g->y);
    return run_program({"import", "-window", "root", "-crop", area, "+repage", "png:" + path},
                       {"DISPLAY=" + display})
               .status == 0;
}

std::optional<RgbaImage> RunningApp::screenshot() {
    char path[] = "/tmp/qm-shot-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return std::nullopt;
    close(fd);
    const std::string target = std::string("png:") + path;
    ProcessResult r = run_program({"import", "-window", "root", target}, {"DISPLAY=" + display});
    std::optional<RgbaImage> image;
    if (r.status == 0) {
        if (auto bytes = platform::read_file(path)) image = decode_png(bytes->data(), bytes->size());
    }
    unlink(path);
    return image;
}

std::vector<uint8_t> crop(const RgbaImage& image, int x, int y, int width, int height) {
    std::vector<uint8_t> out;
    for (int row = y; row < y + height && row < image.height; ++row) {
        for (int col = x; col < x + width && col < image.width; ++col) {
            const std::size_t at = (static_cast<std::size_t>(row) * static_cast<std::size_t>(image.width) +
                                    static_cast<std::size_t>(col)) * 4;
            out.insert(out.end(), image.pixels.begin() + static_cast<std::ptrdiff_t>(at),
                       image.pixels.begin() + static_cast<std::ptrdiff_t>(at + 4));
        }
    }
    return out;
}

std::size_t pixels_differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size()) / 4;
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < a.size(); i += 4) {
        n += (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ? 1 : 0;
    }
    return n;
}

}  // namespace qm::test
