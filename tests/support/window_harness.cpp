#include "support/window_harness.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/platform.h"

namespace qm::test {

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

Background::Background(const std::vector<std::string>& argv, const std::vector<std::string>& env_changes)
    : pid(start_process(argv, env_changes)) {}

Background::~Background() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

RunningApp::RunningApp(const std::string& display_name, const char* tab, const std::vector<std::string>& args,
                       const std::vector<std::string>& env_changes)
    : display(display_name) {
    std::vector<std::string> argv = {QM_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = {"DISPLAY=" + display, "QUILLMERE_CAPTURE_MODE=1",
                                    tab != nullptr ? std::string("QUILLMERE_TAB=") + tab : "QUILLMERE_TAB"};
    const auto name_of = [](const std::string& change) { return change.substr(0, change.find('=')); };
    for (const std::string& change : env_changes) {
        std::erase_if(env, [&](const std::string& e) { return name_of(e) == name_of(change); });
        env.push_back(change);
    }
    pid = start_process(argv, env);
}

RunningApp::~RunningApp() {
    if (pid <= 0 || !alive()) return;
    kill(pid, SIGTERM);
    if (wait_exit(5) >= 0 || !alive()) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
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
    return run_process(argv, 30, {"DISPLAY=" + display});
}

bool RunningApp::wait_for_window() {
    // Up to 20 seconds each for the window and its first frame: a build with sanitizers takes
    // seconds to draw a window that is already mapped.
    for (int i = 0; i < 400 && alive() && window.empty(); ++i) {
        ProcessResult r = xdotool({"search", "--name", "^Quillmere$"});
        if (r.status == 0 && !r.out.empty()) {
            window = r.out.substr(0, r.out.find('\n'));
        } else {
            pause_ms(50);
        }
    }
    if (window.empty()) return false;
    for (int i = 0; i < 100 && alive(); ++i) {
        // Named before it is mapped, and one flat colour until drawn; one that a window manager
        // minimised on its first frame is never shown.
        if (properties().find("window state: Iconic") != std::string::npos) return true;
        const auto shot = screenshot();
        const auto g = geometry();
        if (shot && g) {
            const std::vector<uint8_t> area = crop(*shot, g->x, g->y, g->width, g->height);
            for (std::size_t p = 4; p + 3 < area.size(); p += 4) {
                if (area[p] != area[0] || area[p + 1] != area[1] || area[p + 2] != area[2]) {
                    pause_ms(800);  // a few frames more, so what the first frame started has settled
                    return true;
                }
            }
        }
        pause_ms(200);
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
    pause_ms(180);  // a few frames with the pointer at rest before the press
    xdotool({"click", "1"});
    pause_ms(700);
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

void RunningApp::type(const std::string& text) {
    xdotool({"type", "--delay", "60", text});
    pause_ms(700);
}

void RunningApp::key(const std::string& name) {
    // Held across a few frames: the toolkit reads key state once per frame, so a press and release
    // within one frame would be lost (typed characters are queued and need no such care).
    xdotool({"keydown", name});
    pause_ms(300);
    xdotool({"keyup", name});
    pause_ms(500);
}

std::string RunningApp::properties() {
    return run_process({"xprop", "-id", window}, 30, {"DISPLAY=" + display}).out;
}

bool RunningApp::save_screenshot(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);  // a failed capture must not leave an older picture behind
    const auto g = geometry();
    if (!g) return false;
    const std::string area = std::to_string(g->width) + "x" + std::to_string(g->height) + "+" +
                             std::to_string(g->x) + "+" + std::to_string(g->y);
    return run_process({"import", "-window", "root", "-crop", area, "+repage", "png:" + path}, 30,
                       {"DISPLAY=" + display})
               .status == 0;
}

std::optional<RgbaImage> RunningApp::screenshot() {
    char path[] = "/tmp/qm-shot-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return std::nullopt;
    close(fd);
    const std::string target = std::string("png:") + path;
    ProcessResult r = run_process({"import", "-window", "root", target}, 30, {"DISPLAY=" + display});
    std::optional<RgbaImage> image;
    if (r.status == 0) {
        if (auto bytes = platform::read_file(path)) image = decode_png(bytes->data(), bytes->size());
    }
    unlink(path);
    return image;
}

std::string screenshot_path(const std::string& name) {
    const std::string folder = std::string(QM_BUILD_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    return folder + "/" + name + ".png";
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
