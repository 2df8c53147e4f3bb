// CPU cost of one Timeline frame over a year of recording (about 250,000 entries): the day view
// and the search results, with store reads, layout and draw lists, without a rasterizer.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <memory>
#include <string>
#include <variant>

#include "db/db.h"
#include "db/entries.h"
#include "main/shell/app_state.h"
#include "main/shell/days.h"
#include "pages/pages.h"
#include "pages/timeline/day_data.h"
#include "support/headless_ui.h"
#include "support/seed_store.h"

namespace {

using namespace qm;

struct Bench {
    std::unique_ptr<AppState> app;
    qm::test::HeadlessUi ui{ImVec2(1018.0f, 720.0f)};  // the central area of the 1240 x 860 window

    Bench() {
        bench::seeded_store();
        auto opened = db::open_database();
        if (!std::holds_alternative<db::Db>(opened)) std::abort();
        app = std::make_unique<AppState>(make_app_state(std::move(std::get<db::Db>(opened)), {}, false));
    }

    void frame() { ui.frame([&] { timeline_page(*app); }); }
};

Bench& bench_state() {
    static Bench b;
    return b;
}

// A whole day (yesterday) and today so far, with a block selected so the selection bar is drawn.
void BM_TimelineDayFrame(benchmark::State& state) {
    Bench& b = bench_state();
    b.app->search_text.clear();
    b.app->day_offset = state.range(0);
    b.app->timeline.fit_day = true;
    const DayRange day = day_bounds(b.app->day_offset);
    const auto chunks = db::chunks_in_range(b.app->db, day.start, day.end);
    state.counters["blocks"] = static_cast<double>(chunks.size());
    for (auto _ : state) {
        if (!chunks.empty()) b.app->timeline.selected_blocks.assign(1, chunks[chunks.size() / 2].id);
        b.frame();
    }
}
BENCHMARK(BM_TimelineDayFrame)->Arg(-1)->Arg(0)->Unit(benchmark::kMillisecond);

// The store reads of one day-view frame alone, to tell them from layout and drawing.
void BM_TimelineDayReads(benchmark::State& state) {
    Bench& b = bench_state();
    const DayRange day = day_bounds(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(timeline::load_day(b.app->db, day));
}
BENCHMARK(BM_TimelineDayReads)->Arg(-1)->Arg(0)->Unit(benchmark::kMillisecond);

// Frames while the hits are on screen and nothing changes: the hits come from the cache. The
// first text fills the list (200 hits), the second matches nothing.
void BM_TimelineSearchFrame(benchmark::State& state) {
    Bench& b = bench_state();
    b.app->search_text = state.range(0) == 0 ? "visual studio code" : "no such text anywhere";
    state.counters["hits"] = static_cast<double>(db::search_entries(b.app->db, b.app->search_text, 200).size());
    b.frame();
    for (auto _ : state) b.frame();
    b.app->search_text.clear();
}
BENCHMARK(BM_TimelineSearchFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The frame after a change of the text or the store: the search runs again. With many hits it stops
// at the 200th; a text that matches nothing reads every entry of the year.
void BM_TimelineSearchFrameAfterChange(benchmark::State& state) {
    Bench& b = bench_state();
    const std::string many[2] = {"visual studio code", "visual studio cod"};
    const std::string none[2] = {"no such text anywhere", "no such text anywher"};
    const std::string* texts = state.range(0) == 0 ? many : none;
    std::size_t i = 0;
    for (auto _ : state) {
        b.app->search_text = texts[i++ % 2];
        b.frame();
    }
    b.app->search_text.clear();
}
BENCHMARK(BM_TimelineSearchFrameAfterChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
