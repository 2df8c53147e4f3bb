// CPU cost of one whole window frame (chrome, router and page) for each page over a year of
// recorded work: store reads, layout and draw lists, without a rasterizer.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "db/db.h"
#include "db/settings.h"
#include "main/shell/app_state.h"
#include "main/frame.h"
#include "support/headless_ui.h"
#include "support/seed_store.h"

namespace {

using namespace qm;

// A private copy of the seeded year, since the frames after a change write to their store.
struct StoreCopy {
    std::filesystem::path root;
    StoreCopy() {
        const bench::SeededStore seeded = bench::seeded_store();
        root = std::filesystem::temp_directory_path() / ("qm-bench-shell-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        std::filesystem::copy(seeded.local_app_data, root / "local", std::filesystem::copy_options::recursive);
        std::filesystem::copy(seeded.config_home, root / "config", std::filesystem::copy_options::recursive);
        setenv("LOCALAPPDATA", (root / "local").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    }
    ~StoreCopy() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

void BM_WindowFrame(benchmark::State& state) {
    static StoreCopy store;
    static qm::test::HeadlessUi headless{ImVec2(1240, 860)};
    auto opened = db::open_database();
    if (!std::holds_alternative<db::Db>(opened)) {
        state.SkipWithError("store did not open");
        return;
    }
    AppState app = make_app_state(std::move(std::get<db::Db>(opened)), capture::WakeSender{}, false);
    app.tab = static_cast<Tab>(state.range(0));
    app.day_offset = -1;  // yesterday: a whole working day, whatever the hour the store was seeded
    const bool touch = state.range(1) != 0;
    FrameIo io;
    auto frame = [&] {
        ImGui::NewFrame();
        update_frame(app, io);
        ImGui::Render();
    };
    frame();  // the first frame of a page reads what later frames reuse while nothing changes
    int64_t n = 0;
    for (auto _ : state) {
        if (touch) {
            // Another write before each frame, so every read the pages keep is made afresh.
            state.PauseTiming();
            db::set_setting(app.db, "bench_frame", std::to_string(++n));
            state.ResumeTiming();
        }
        frame();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
    static const char* kNames[] = {"Timeline", "Insights", "Projects", "Reports", "Client Brief",
                                   "Calendar", "Appearance", "Settings", "Privacy"};
    state.SetLabel(std::string(kNames[state.range(0)]) + (touch ? ", store changed before each frame" : ""));
}
BENCHMARK(BM_WindowFrame)->ArgsProduct({benchmark::CreateDenseRange(0, 8, 1), {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
