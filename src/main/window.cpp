#include "main/window.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "main/desktop_scheme.h"
#include "main/shell/app_state.h"
#include "main/shell/wordmark.h"
#include "main/frame.h"
#include "main/window_drag.h"
#include "theme/fonts.h"

namespace qm {

namespace {

constexpr int kWidth = 1240;
constexpr int kHeight = 860;
constexpr int kMinWidth = 980;
constexpr int kMinHeight = 640;
// Frames drawn quickly after an input, so the toolkit's one-frame-late reactions (hover, the
// release that completes a click) show at once rather than at the next one-second repaint.
constexpr int kFramesAfterInput = 3;

std::string g_glfw_error;

void on_glfw_error(int code, const char* description) {
    g_glfw_error = description != nullptr ? description : "GLFW error " + std::to_string(code);
}

struct LoopState {
    int input_frames = 0;
    // Where the primary button last went down, in screen terms: a drag starts from there even
    // when the pointer has moved on before the frame that sees the press.
    double press_x = 0;
    double press_y = 0;
    double cursor_x = 0;  // the pointer within the window, as last reported
    double cursor_y = 0;
    std::vector<std::string> dropped;
    std::optional<WindowDrag> drag;
};

LoopState& loop_of(GLFWwindow* window) { return *static_cast<LoopState*>(glfwGetWindowUserPointer(window)); }

void note_input(GLFWwindow* window) { loop_of(window).input_frames = kFramesAfterInput; }

// Registered before the toolkit's own callbacks, which call these in turn.
void on_cursor(GLFWwindow* w, double x, double y) {
    LoopState& loop = loop_of(w);
    loop.cursor_x = x;
    loop.cursor_y = y;
    note_input(w);
}
void on_button(GLFWwindow* w, int button, int action, int) {
    if (button == GLFW_MOUSE_BUTTON_LEFT && action == GLFW_PRESS) {
        LoopState& loop = loop_of(w);
        int wx = 0, wy = 0;
        glfwGetWindowPos(w, &wx, &wy);
        loop.press_x = wx + loop.cursor_x;
        loop.press_y = wy + loop.cursor_y;
    }
    note_input(w);
}
void on_scroll(GLFWwindow* w, double, double) { note_input(w); }
void on_key(GLFWwindow* w, int, int, int, int) { note_input(w); }
void on_char(GLFWwindow* w, unsigned int) { note_input(w); }
void on_focus(GLFWwindow* w, int) { note_input(w); }
void on_enter(GLFWwindow* w, int) { note_input(w); }
void on_size(GLFWwindow* w, int, int) { note_input(w); }
void on_drop(GLFWwindow* w, int count, const char** paths) {
    LoopState& loop = loop_of(w);
    for (int i = 0; i < count; ++i) {
        if (paths[i] != nullptr) loop.dropped.emplace_back(paths[i]);
    }
    loop.input_frames = kFramesAfterInput;
}

WindowRect window_rect(GLFWwindow* window) {
    WindowRect r;
    glfwGetWindowPos(window, &r.x, &r.y);
    glfwGetWindowSize(window, &r.width, &r.height);
    return r;
}

// The pointer in screen terms: the window's position plus the pointer within it.
void pointer_on_screen(GLFWwindow* window, double& x, double& y) {
    int wx = 0, wy = 0;
    glfwGetWindowPos(window, &wx, &wy);
    glfwGetCursorPos(window, &x, &y);
    x += wx;
    y += wy;
}

// Moves or sizes the window to where the pointer is; the drag ends once the button is up, after
// following the pointer to where it was let go.
void follow_drag(GLFWwindow* window, LoopState& loop) {
    if (!loop.drag) return;
    const bool released = glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_LEFT) != GLFW_PRESS;
    double x = 0, y = 0;
    pointer_on_screen(window, x, y);
    const WindowRect now = window_rect(window);
    const WindowRect want = dragged_rect(*loop.drag, x, y, kMinWidth, kMinHeight);
    if (want.width != now.width || want.height != now.height) glfwSetWindowSize(window, want.width, want.height);
    if (want.x != now.x || want.y != now.y) glfwSetWindowPos(window, want.x, want.y);
    if (released) loop.drag.reset();
}

void start_drag(GLFWwindow* window, LoopState& loop, std::optional<ResizeDir> resize) {
    if (loop.drag || glfwGetWindowAttrib(window, GLFW_MAXIMIZED)) return;
    WindowDrag drag;
    drag.resize = resize;
    drag.start = window_rect(window);
    drag.pointer_x = loop.press_x;
    drag.pointer_y = loop.press_y;
    loop.drag = drag;
}

void carry_out(GLFWwindow* window, LoopState& loop, const WindowCommands& c) {
    if (c.close) glfwSetWindowShouldClose(window, GLFW_TRUE);
    if (c.maximise) {
        loop.drag.reset();
        if (*c.maximise) {
            glfwMaximizeWindow(window);
        } else {
            glfwRestoreWindow(window);
        }
        return;
    }
    if (c.minimise) glfwIconifyWindow(window);
    if (c.begin_resize) {
        start_drag(window, loop, c.begin_resize);
    } else if (c.start_drag) {
        start_drag(window, loop, std::nullopt);
    }
}

int fail(const std::string& message) {
    std::fprintf(stderr, "Error: %s\n", message.c_str());
    return 1;
}

// A linearly filtered texture in the current GL context.
Texture make_texture(const RgbaImage& image) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.pixels.data());
    return Texture{name, image.width, image.height};
}

}  // namespace

int run_window(capture::WakeSender wake, std::shared_ptr<capture::NoticeBoard> notices, bool minimised) {
    // Asked before the window opens, so the answer is usually in when the first Palette is built.
    DesktopSchemeWatch scheme;
    const SchemeReader ask_desktop = [] { return platform::read_desktop_color_scheme(2000); };
    watch_desktop_scheme(scheme, std::chrono::steady_clock::now(), ask_desktop);
    glfwSetErrorCallback(on_glfw_error);
    if (!glfwInit()) return fail(g_glfw_error.empty() ? "could not start the window system" : g_glfw_error);
    glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    GLFWwindow* window = glfwCreateWindow(kWidth, kHeight, "Quillmere", nullptr, nullptr);
    if (window == nullptr) {
        const std::string why = g_glfw_error.empty() ? "could not open the window" : g_glfw_error;
        glfwTerminate();
        return fail(why);
    }
    glfwSetWindowSizeLimits(window, kMinWidth, kMinHeight, GLFW_DONT_CARE, GLFW_DONT_CARE);
    glfwMakeContextCurrent(window);

    LoopState loop;
    glfwSetWindowUserPointer(window, &loop);
    glfwSetCursorPosCallback(window, on_cursor);
    glfwSetMouseButtonCallback(window, on_button);
    glfwSetScrollCallback(window, on_scroll);
    glfwSetKeyCallback(window, on_key);
    glfwSetCharCallback(window, on_char);
    glfwSetWindowFocusCallback(window, on_focus);
    glfwSetCursorEnterCallback(window, on_enter);
    glfwSetWindowSizeCallback(window, on_size);
    glfwSetDropCallback(window, on_drop);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().LogFilename = nullptr;
    theme::load_fonts();
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init(nullptr);
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    // The texture holds the glyphs now; the atlas's own copy of its pixels is not needed again.
    ImGui::GetIO().Fonts->ClearTexData();

    int status = 0;
    {
        auto created =
            create_app(std::move(wake), minimised, watch_desktop_scheme(scheme, std::chrono::steady_clock::now(), ask_desktop),
                       make_texture);
        if (auto* why = std::get_if<std::string>(&created)) {
            std::fprintf(stderr, "%s\n", why->c_str());
            status = 1;
        } else {
            AppState& app = std::get<AppState>(created);
            app.recorder_notices = std::move(notices);
            FrameIo io;
            while (!glfwWindowShouldClose(window)) {
                app.desktop_scheme = watch_desktop_scheme(scheme, std::chrono::steady_clock::now(), ask_desktop);
                follow_drag(window, loop);
                io.maximised = glfwGetWindowAttrib(window, GLFW_MAXIMIZED) != 0;
                io.commands = WindowCommands{};
                io.dropped_paths = std::move(loop.dropped);
                loop.dropped.clear();

                ImGui_ImplOpenGL3_NewFrame();
                ImGui_ImplGlfw_NewFrame();
                ImGui::NewFrame();
                update_frame(app, io);
                ImGui::Render();
                int fb_width = 0, fb_height = 0;
                glfwGetFramebufferSize(window, &fb_width, &fb_height);
                glViewport(0, 0, fb_width, fb_height);
                const ImVec4 clear = theme::to_imvec4(theme::palette().bg);
                glClearColor(clear.x, clear.y, clear.z, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT);
                ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
                glfwSwapBuffers(window);
                carry_out(window, loop, io.commands);
                // Characters this frame asked for and the atlas lacked: rebuilt here, between
                // frames, and drawn at once in the next one.
                if (theme::update_font_atlas()) {
                    ImGui_ImplOpenGL3_DestroyFontsTexture();
                    ImGui_ImplOpenGL3_CreateFontsTexture();
                    ImGui::GetIO().Fonts->ClearTexData();
                    loop.input_frames = std::max(loop.input_frames, 1);
                }

                if (loop.drag) {
                    glfwWaitEventsTimeout(1.0 / 120.0);
                } else if (loop.input_frames > 0) {
                    --loop.input_frames;
                    glfwWaitEventsTimeout(1.0 / 60.0);
                } else if (ImGui::GetIO().WantTextInput) {
                    glfwWaitEventsTimeout(0.25);  // keeps the text cursor blinking
                } else {
                    glfwWaitEventsTimeout(1.0);
                }
            }
        }
    }

    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return status;
}

}  // namespace qm
