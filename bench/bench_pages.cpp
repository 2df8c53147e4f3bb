// CPU cost of one frame of the Insights, Projects and Reports pages over a year of recorded work:
// store reads, layout and draw lists, without a rasterizer.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <variant>

#include "db/db.h"
#include "db/entries.h"
#include "db/projects.h"
#include "db/settings.h"
#include "main/shell/app_state.h"
#include "main/shell/days.h"
#include "pages/pages.h"
#include "support/headless_ui.h"

namespace {

using namespace qm;

// A year of working days: about 400 switches a day between 14 apps, most of it filed to one of
// six projects, some time added by hand.
void seed_year(db::Db& db) {
    const char* apps[] = {"Code", "Firefox", "Slack", "Figma", "Mail", "Terminal", "Zoom",
                          "Notion", "Excel", "Word", "Finder", "Spotify", "Calendar", "Preview"};
    const char* projects[] = {"Acme Rebrand", "Beacon Labs", "Cobalt Mobile", "Dune Analytics", "Internal", "Sales"};
    for (const char* name : projects) db::add_project(db, name);
    std::vector<int64_t> project_ids;
    for (const db::Project& p : db::list_projects(db)) {
        project_ids.push_back(p.id);
        db::add_task(db, p.id, "Design");
        db::add_task(db, p.id, "Build");
    }
    std::mt19937 rng(7);
    db::run_statement(db, "BEGIN", {});
    for (int back = 365; back >= 0; --back) {
        const DayRange day = day_bounds(-back);
        if (day.local.weekday == 0 || day.local.weekday == 6) continue;
        int64_t t = day.start + 8 * 3600 + static_cast<int64_t>(rng() % 1800);
        const int64_t stop = day.start + 18 * 3600;
        while (t < stop) {
            const int64_t length = 10 + static_cast<int64_t>(rng() % 170);
            const std::size_t app = rng() % 14;
            const std::string title = std::string(apps[app]) + " window " + std::to_string(rng() % 40);
            auto id = db::insert_captured_chunk(db, t, t + length, std::string("/opt/") + apps[app], apps[app], title,
                                                "activity");
            if (id && rng() % 10 < 7)
                db::run_statement(db, "UPDATE chunk SET project_id=?1 WHERE id=?2",
                                  {project_ids[rng() % project_ids.size()], *id});
            t += length;
        }
        db::add_manual_entry(db, day.start + 19 * 3600, day.start + 20 * 3600, "Client call",
                             project_ids[rng() % project_ids.size()], std::nullopt);
    }
    db::run_statement(db, "COMMIT", {});
    for (std::size_t i = 0; i < 5; ++i)
        db::set_app_level(db, std::string("/opt/") + apps[i], apps[i], db::AppLevel::Full);
}

struct Bench {
    std::string root;
    std::unique_ptr<AppState> app;
    qm::test::HeadlessUi ui{ImVec2(1018.0f, 720.0f)};  // the central area of the 1240 x 860 window

    Bench() {
        char pattern[] = "/tmp/qm-bench-pages-XXXXXX";
        root = mkdtemp(pattern);
        setenv("LOCALAPPDATA", (root + "/local").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        std::filesystem::create_directories(root + "/local");
        auto opened = db::open_database();
        if (!std::holds_alternative<db::Db>(opened)) std::abort();
        seed_year(std::get<db::Db>(opened));
        app = std::make_unique<AppState>(make_app_state(std::move(std::get<db::Db>(opened)), {}, false));

    }
    ~Bench() {
        app.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    int frame(void (*page)(AppState&)) {
        return ui.frame([&] { page(*app); });
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

// Argument fresh = 1 writes to the store before every frame, as the recorder does once a second,
// so each frame reads the page's data again; fresh = 0 is a frame with nothing changed.
void run(benchmark::State& state, void (*page)(AppState&), bool fresh) {
    Bench& b = bench();
    int vertices = 0;
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            db::set_setting(b.app->db, "bench_touch", std::to_string(state.iterations()));
            state.ResumeTiming();
        }
        vertices = b.frame(page);
    }
    state.counters["vertices"] = vertices;
}

void BM_InsightsFrame(benchmark::State& state) {
    run(state, insights_page, state.range(0) != 0);
}
BENCHMARK(BM_InsightsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ProjectsFrame(benchmark::State& state) { run(state, projects_page, state.range(0) != 0); }
BENCHMARK(BM_ProjectsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Arguments: fresh, the Period (5 = Custom over the whole year) and the grouping.
void BM_ReportsFrame(benchmark::State& state) {
    AppState& app = *bench().app;
    app.reports.period = static_cast<Period>(state.range(1));
    app.reports.report_group = static_cast<db::GroupBy>(state.range(2));
    app.reports.report_from = clock::format_local(day_bounds(-365).start, "%Y-%m-%d");
    app.reports.report_to = today_ymd();
    run(state, reports_page, state.range(0) != 0);
}
BENCHMARK(BM_ReportsFrame)
    ->ArgsProduct({{0, 1}, {0, 2, 3, 5}, {0, 3}})
    ->Unit(benchmark::kMillisecond);

// One read of today's entries, which every page's fresh read repeats a few times.
void BM_TodayRangeQuery(benchmark::State& state) {
    AppState& app = *bench().app;
    const DayRange r = day_bounds(0);
    std::size_t n = 0;
    for (auto _ : state) n = db::chunks_in_range(app.db, r.start, r.end).size();
    state.counters["rows"] = static_cast<double>(n);
}
BENCHMARK(BM_TodayRangeQuery)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
