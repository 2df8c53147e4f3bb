// Drives the real program under a private X server, as a person would: start it, find its
// window, move the pointer, click and type with xdotool, and take screenshots.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main/shell/wordmark.h"
#include "support/run_process.h"
#include "support/wait_until.h"

namespace qm::test {

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A helper program left running for the length of a test (a window manager), ended with it.
struct Background {
    pid_t pid = -1;
    Background(const std::vector<std::string>& argv, const std::vector<std::string>& env_changes);
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
};

struct RunningApp {
    pid_t pid = -1;
    std::string display;
    std::string window;  // X window id in decimal, empty until found

    // Starts QM_BINARY with the data folder of the current environment, capture mode on and
    // QUILLMERE_TAB set when tab is not null (removed when it is); env_changes ("NAME=value", or a
    // bare "NAME" to remove it) come last and override those.
    RunningApp(const std::string& display, const char* tab, const std::vector<std::string>& args = {},
               const std::vector<std::string>& env_changes = {});
    ~RunningApp();
    RunningApp(const RunningApp&) = delete;
    RunningApp& operator=(const RunningApp&) = delete;

    // Waits until the window "Quillmere" exists and has been drawn, then lets it settle.
    bool wait_for_window();
    // Waits until two pictures of the window taken one after the other are the same: the program
    // has drawn what the last input caused. False when it still changes at the deadline.
    bool settle(int timeout_ms = 10000);
    // Waits until the window's picture differs from before (as window_pixels gave it) and then
    // settles; false when nothing changed by the deadline.
    bool wait_for_change(const std::vector<uint8_t>& before, int timeout_ms = 10000);
    // The window's area of the screen as the X server holds it, four bytes a pixel row by row (not
    // in RGBA order: for telling pictures apart); empty when it cannot be read.
    std::vector<uint8_t> window_pixels();
    bool alive();
    // Waits for the process to end; its exit status, or -1 on a signal or a timeout.
    int wait_exit(int seconds);

    std::optional<Geometry> geometry();
    // xdotool with the display of this app.
    ProcessResult xdotool(const std::vector<std::string>& args);
    void move(int x, int y);   // window-relative
    void click(int x, int y);  // window-relative, primary button
    void double_click(int x, int y);
    // Holds the primary button from (x0, y0) to (x1, y1), window-relative at the start, in steps.
    void drag(int x0, int y0, int x1, int y1);
    // Types text into the focused field. Each input call returns once the window has settled.
    void type(const std::string& text);
    // Presses and releases a key or chord ("ctrl+a").
    void key(const std::string& name);
    // The window's X properties as xprop prints them.
    std::string properties();
    // The colour (red, green, blue) at a window-relative point of a fresh screenshot, or absent.
    std::optional<std::array<uint8_t, 3>> pixel(int x, int y);
    // Asks for a new window size (the window keeps its minimum); true once the size shows.
    bool resize(int width, int height);
    // Writes the window's area of the screen to a PNG file.
    bool save_screenshot(const std::string& path);
    // The whole screen, decoded.
    std::optional<RgbaImage> screenshot();
    // Turns the wheel down over the page and waits for the page's middle to change: whether it did.
    bool scrolls_down();

    int exit_status = -1;  // once the process has been reaped
};

// <build>/screenshots/<name>.png, for screenshots kept for a person to look at; the folder is made.
std::string screenshot_path(const std::string& name);

// The pixels of a rectangle of an image, row by row.
std::vector<uint8_t> crop(const RgbaImage& image, int x, int y, int width, int height);
// How many pixels differ between two crops of the same size (all of them when the sizes differ).
std::size_t pixels_differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// How many pixels of two pictures differ by more than fuzz_percent, by ImageMagick's compare;
// absent when compare failed (its exit status says so) rather than measured.
std::optional<long long> pixels_compared(const std::string& a, const std::string& b, int fuzz_percent);

}  // namespace qm::test
