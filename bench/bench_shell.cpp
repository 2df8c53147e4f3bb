// CPU cost of one whole window frame (chrome, router and page) for each page over a year of
// recorded work: store reads, layout and draw lists, without a rasterizer.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <memory>
#include <string>
#include <variant>

#include "db/db.h"
#include "db/settings.h"
#include "main/app_state.h"
#include "main/frame.h"
#include "support/seed_store.h"
#include "theme/fonts.h"

namespace {

using namespace qm;

struct Headless {
    Headless() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1240, 860);
        io.DeltaTime = 1.0f / 60.0f;
        theme::load_fonts();
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~Headless() { ImGui::DestroyContext(); }
};

void BM_WindowFrame(benchmark::State& state) {
    bench::seeded_store();
    static Headless headless;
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
            db::run_statement(app.db, "UPDATE setting SET value = value WHERE key = ?1", {std::string("paused")});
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
