// Resident memory of the window beside a bare toolkit window, both on one Xvfb in one run. The
// bare window has the same backends and draws the toolkit's demo in the same DejaVu files at the
// same sizes and weights, with the toolkit's default glyph list (Latin-1).
// The window runs with an empty store, and with Chinese, Japanese and Korean titles on its
// Timeline. Also the font atlas the window starts with: its size and the time to build it.
//
// "bench_window_memory --bare-window" is that bare window. QM_SETTLE_SECONDS (8 by default) is how
// long both run before they are measured.
#include <benchmark/benchmark.h>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "db/db.h"
#include "db/entries.h"
#include "platform/platform.h"
#include "support/headless_ui.h"
#include "support/scratch_desk.h"
#include "theme/fonts.h"

namespace {

using namespace qm;

// The sizes and weights the window bakes.
constexpr float kSizes[] = {13, 11, 11.5f, 12, 12.2f, 12.5f, 13.5f, 14, 14.5f, 15, 15.5f, 18, 20, 21, 22};

int run_bare_window() {
    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(1240, 860, "bare", nullptr, nullptr);
    if (window == nullptr) return 1;
    glfwMakeContextCurrent(window);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    // As a bare program loads fonts (the atlas reads and keeps each font itself), oversampled as
    // the window's fonts are.
    const auto add = [&](const char* file, float size) {
        ImFontConfig config;
        config.OversampleH = 1;
        if (io.Fonts->AddFontFromFileTTF(platform::font_file_path(file).c_str(), size, &config) == nullptr) std::exit(1);
    };
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
        for (const float size : kSizes) add(file, size);
    }
    add("DejaVuSansMono.ttf", 12);
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init(nullptr);
    while (!glfwWindowShouldClose(window)) {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ImGui::ShowDemoWindow();
        ImGui::Render();
        int w = 0, h = 0;
        glfwGetFramebufferSize(window, &w, &h);
        glViewport(0, 0, w, h);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);
        glfwWaitEventsTimeout(1.0);
    }
    return 0;
}

double rss_mb(pid_t pid) {
    std::istringstream status(bench::read_text("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
}

pid_t start(const std::vector<std::string>& argv) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

// A private Xvfb and data folder; DISPLAY, LOCALAPPDATA and XDG_CONFIG_HOME point at them.
struct Desk {
    std::string root;
    std::string display;
    pid_t server = -1;

    Desk() {
        root = bench::make_scratch_homes("qmbench-mem");
        if (root.empty()) return;
        ::setenv("TZ", "UTC", 1);
        server = bench::start_xvfb("2560x1000x24", display);
    }
    ~Desk() {
        bench::stop_child(server);
        std::error_code ignored;
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
    }
    bool ok() const { return server > 0 && !display.empty(); }
};

// Entries of the last half hour of today whose apps and titles are Chinese, Japanese and Korean.
bool seed_cjk_titles() {
    auto opened = db::open_database();
    auto* store = std::get_if<db::Db>(&opened);
    if (store == nullptr) return false;
    const char* const titles[][2] = {
        {"微信", "项目会议纪要 - 第三季度预算"},
        {"メモ帳", "請求書の作成 — 株式会社ノースウィンド"},
        {"카카오톡", "주간 보고서 검토"},
    };
    const int64_t now = platform::unix_now();
    const int64_t midnight = now - now % 86400;
    int64_t at = std::max(midnight, now - 1800);
    const int64_t step = std::max<int64_t>((now - at) / 6, 1);
    for (int i = 0; i < 6; ++i) {
        const auto& [app, title] = titles[i % 3];
        if (!db::insert_captured_chunk(*store, at, at + step, std::string("/usr/bin/") + app, app, title, "activity"))
            return false;
        at += step;
    }
    return true;
}

// Argument titles = 1 shows CJK titles on the window's Timeline; 0 leaves its store empty.
void BM_WindowBesideBareWindow(benchmark::State& state) {
    const char* configured = std::getenv("QM_SETTLE_SECONDS");
    const int settle = configured != nullptr && std::atoi(configured) > 0 ? std::atoi(configured) : 8;
    Desk desk;
    if (!desk.ok()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    if (state.range(0) != 0 && !seed_cjk_titles()) {
        state.SkipWithError("the store could not be seeded");
        return;
    }
    double app = -1;
    double bare = -1;
    for (auto _ : state) {
        const pid_t window = start({QM_BINARY});
        const pid_t reference = start({std::filesystem::read_symlink("/proc/self/exe").string(), "--bare-window"});
        ::sleep(static_cast<unsigned>(settle));
        app = rss_mb(window);
        bare = rss_mb(reference);
        bench::stop_child(window, SIGKILL);
        bench::stop_child(reference, SIGKILL);
    }
    if (app < 0 || bare < 0) state.SkipWithError("a window had ended before it was measured");
    state.counters["window_rss_mb"] = app;
    state.counters["bare_rss_mb"] = bare;
    state.counters["ratio"] = app / bare;
}

BENCHMARK(BM_WindowBesideBareWindow)->ArgName("titles")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)
    ->UseRealTime();

// The fonts' part of the window's start: loading every font and building the atlas, and the
// atlas's size; with titles = 1, after CJK titles have asked for their characters.
void BM_FontAtlasAtStart(benchmark::State& state) {
    const std::string titles = "项目会议纪要 第三季度预算 請求書の作成 株式会社 주간 보고서 검토";
    int width = 0;
    int height = 0;
    for (auto _ : state) {
        test::HeadlessUi ui{ImVec2(1240, 860)};
        if (state.range(0) != 0) {
            ui.frame([&] {
                for (const float size : {12.0f, 13.5f}) theme::label(titles, size, theme::kDarkText);
            });
            theme::update_font_atlas();
        }
        width = ImGui::GetIO().Fonts->TexWidth;
        height = ImGui::GetIO().Fonts->TexHeight;
    }
    state.counters["atlas_width"] = width;
    state.counters["atlas_height"] = height;
    state.counters["atlas_rgba_mb"] = width * height * 4.0 / (1024.0 * 1024.0);
}
BENCHMARK(BM_FontAtlasAtStart)->ArgName("titles")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--bare-window") == 0) return run_bare_window();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
