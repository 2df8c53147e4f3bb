#include "support/window_harness.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/platform.h"

namespace qm::test {

namespace {

// A window that went away while being read is a read that gives nothing, not the end of the test.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

std::optional<long long> pixels_compared(const std::string& a, const std::string& b, int fuzz_percent) {
    // 0: alike, 1: different, by the metric written to standard error; anything else is a failure.
    const ProcessResult r = run_process(
        {"compare", "-metric", "AE", "-fuzz", std::to_string(fuzz_percent) + "%", a, b, "null:"}, 30);
    if (r.status == 0) return 0;
    if (r.status != 1) return std::nullopt;
    // Large counts come in exponent form ("1.2e+06").
    char* end = nullptr;
    const double count = std::strtod(r.err.c_str(), &end);
    if (end == r.err.c_str() || !(count >= 0)) return std::nullopt;
    return static_cast<long long>(count);
}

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
    return wait_until([&] { return !alive(); }, seconds * 1000) ? exit_status : -1;
}

ProcessResult RunningApp::xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, 30, {"DISPLAY=" + display});
}

bool RunningApp::wait_for_window() {
    // Up to 20 seconds each for the window and its first frame: a build with sanitizers takes
    // seconds to draw a window that is already mapped.
    const bool named = wait_until([&] {
        if (!alive()) return true;
        ProcessResult r = xdotool({"search", "--name", "^Quillmere$"});
        if (r.status != 0 || r.out.empty()) return false;
        window = r.out.substr(0, r.out.find('\n'));
        return true;
    }, 20000);
    if (!named || window.empty()) return false;
    bool iconic = false;
    const bool drawn = wait_until([&] {
        if (!alive()) return true;
        // Named before it is mapped, and one flat colour until drawn; one that a window manager
        // minimised on its first frame is never shown.
        if (properties().find("window state: Iconic") != std::string::npos) return iconic = true;
        const std::vector<uint8_t> area = window_pixels();
        for (std::size_t p = 4; p + 3 < area.size(); p += 4) {
            if (area[p] != area[0] || area[p + 1] != area[1] || area[p + 2] != area[2]) return true;
        }
        return false;
    }, 20000);
    if (!drawn || !alive()) return false;
    // What the first frames started (fonts, the first read of the store) settles before a test
    // looks; a page whose figures move by themselves (the recorder's own entry) may never settle.
    if (!iconic) settle();
    return true;
}

std::vector<uint8_t> RunningApp::window_pixels() {
    // Read straight from the X server: quick enough to poll, unlike a screenshot through a file.
    std::vector<uint8_t> out;
    if (window.empty()) return out;
    XSetErrorHandler(ignore_x_error);
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr) return out;
    const Window id = static_cast<Window>(std::strtoul(window.c_str(), nullptr, 10));
    XWindowAttributes attributes{};
    int root_x = 0, root_y = 0;
    Window child = 0;
    if (XGetWindowAttributes(x, id, &attributes) != 0 &&
        XTranslateCoordinates(x, id, attributes.root, 0, 0, &root_x, &root_y, &child) != 0) {
        // Clipped to the screen: a window pushed partly off it is read where it shows.
        const int x0 = std::max(root_x, 0), y0 = std::max(root_y, 0);
        const int x1 = std::min(root_x + attributes.width, WidthOfScreen(attributes.screen));
        const int y1 = std::min(root_y + attributes.height, HeightOfScreen(attributes.screen));
        XImage* image = x1 > x0 && y1 > y0 ? XGetImage(x, attributes.root, x0, y0, static_cast<unsigned>(x1 - x0),
                                                      static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap)
                                           : nullptr;
        if (image != nullptr && image->bits_per_pixel == 32) {
            // Rows as the server keeps them (four bytes a pixel): enough to tell pictures apart.
            const auto row_bytes = static_cast<std::size_t>(image->width) * 4;
            out.resize(row_bytes * static_cast<std::size_t>(image->height));
            for (int row = 0; row < image->height; ++row) {
                std::memcpy(out.data() + row_bytes * static_cast<std::size_t>(row),
                            image->data + static_cast<std::ptrdiff_t>(row) * image->bytes_per_line, row_bytes);
            }
        }
        if (image != nullptr) {
            XDestroyImage(image);
        }
    }
    XCloseDisplay(x);
    return out;
}

bool RunningApp::settle(int timeout_ms) {
    // Settled: the picture has not changed for a few polls in a row.
    constexpr int kQuietPolls = 3;
    std::vector<uint8_t> last = window_pixels();
    int quiet = 0;
    return wait_until([&] {
        if (!alive()) return true;  // nothing left to draw
        std::vector<uint8_t> now = window_pixels();
        quiet = !now.empty() && now == last ? quiet + 1 : 0;
        last = std::move(now);
        return quiet >= kQuietPolls;
    }, timeout_ms);
}

bool RunningApp::wait_for_change(const std::vector<uint8_t>& before, int timeout_ms) {
    const bool changed = wait_until([&] {
        const std::vector<uint8_t> now = window_pixels();
        return !now.empty() && now != before;
    }, timeout_ms);
    return changed && settle(timeout_ms);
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
    settle();
}

void RunningApp::click(int x, int y) {
    // The pointer rests over the target, and the program has drawn that, before the press.
    move(x, y);
    xdotool({"click", "1"});
    settle();
}

void RunningApp::double_click(int x, int y) {
    move(x, y);
    xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    settle();
}

void RunningApp::drag(int x0, int y0, int x1, int y1) {
    const auto g = geometry();
    if (!g) return;
    const int sx = g->x + x0, sy = g->y + y0, ex = g->x + x1, ey = g->y + y1;
    xdotool({"mousemove", std::to_string(sx), std::to_string(sy)});
    settle();
    xdotool({"mousedown", "1"});
    settle();
    constexpr int kSteps = 5;
    for (int i = 1; i <= kSteps; ++i) {
        xdotool({"mousemove", std::to_string(sx + (ex - sx) * i / kSteps), std::to_string(sy + (ey - sy) * i / kSteps)});
        settle();
    }
    xdotool({"mouseup", "1"});
    settle();
}

void RunningApp::type(const std::string& text) {
    xdotool({"type", "--delay", "60", text});
    settle();
}

void RunningApp::key(const std::string& name) {
    // Held until the program has drawn a frame with it down: the toolkit reads key state once per
    // frame, so a press and release within one frame would be lost.
    const std::vector<uint8_t> before = window_pixels();
    xdotool({"keydown", name});
    wait_for_change(before, 3000);
    xdotool({"keyup", name});
    settle();
}

std::optional<std::array<uint8_t, 3>> RunningApp::pixel(int x, int y) {
    const auto g = geometry();
    const auto shot = screenshot();
    if (!g || !shot) return std::nullopt;
    const std::vector<uint8_t> one = crop(*shot, g->x + x, g->y + y, 1, 1);
    if (one.size() < 3) return std::nullopt;
    return std::array<uint8_t, 3>{one[0], one[1], one[2]};
}

bool RunningApp::resize(int width, int height) {
    xdotool({"windowsize", window, std::to_string(width), std::to_string(height)});
    return wait_until([&] {
        const auto g = geometry();
        return g && g->width == width && g->height == height;
    }, 15000);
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

bool RunningApp::scrolls_down() {
    const auto top = screenshot();
    for (int i = 0; i < 8; ++i) xdotool({"click", "5"});
    move(600, 401);
    const auto g = geometry();
    if (!top || !g) return false;
    const auto before = crop(*top, g->x + 200, g->y + 180, 700, 400);
    return wait_until([&] {
        const auto now = screenshot();
        return now && pixels_differing(crop(*now, g->x + 200, g->y + 180, 700, 400), before) > 1000;
    }, 15000);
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
