// Store reads over a year of recording: one day, 30-day report totals, a full search, the whole
// CSV export, and the "--check" report as a process of its own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <tuple>
#include <variant>

#include "db/csv_export.h"
#include "db/cipher.h"
#include "db/entries.h"
#include "db/projects.h"
#include "db/range_read.h"
#include "db/totals.h"
#include "main/shell/days.h"
#include "platform/platform.h"
#include "text/text.h"
#include "support/seed_store.h"

extern char** environ;

namespace {

using namespace qm;

const bench::SeededStore& store() {
    static const bench::SeededStore seeded = bench::seeded_store();
    return seeded;
}

db::Db open_store_here() {
    auto opened = db::open_database();
    if (!std::holds_alternative<db::Db>(opened)) std::abort();
    return std::move(std::get<db::Db>(opened));
}

db::Db open_store() {
    store();
    auto opened = db::open_database();
    if (!std::holds_alternative<db::Db>(opened)) std::abort();
    return std::move(std::get<db::Db>(opened));
}

// The last full weekday before the seed's end: a typical day of recording.
std::pair<int64_t, int64_t> busy_day() {
    for (int64_t offset = 1; offset < 8; ++offset) {
        const DayRange day = day_bounds_at(store().seeded_at, -offset);
        if (day.local.weekday != 0 && day.local.weekday != 6) return {day.start, day.end};
    }
    return {0, 0};
}

// One day's range read, texts decrypted, for the day the argument counts back from the seed's end:
// today, the last full weekday, the middle of the year and a year ago (the first day of the seed).
void BM_RangeReadOneDay(benchmark::State& state) {
    db::Db db = open_store();
    int64_t start = 0, end = 0;
    if (state.range(0) == 1) {
        std::tie(start, end) = busy_day();
    } else {
        const DayRange day = day_bounds_at(store().seeded_at, -state.range(0));
        start = day.start;
        end = day.end;
    }
    std::size_t rows = 0;
    for (auto _ : state) {
        auto chunks = db::chunks_in_range(db, start, end);
        rows = chunks.size();
        benchmark::DoNotOptimize(chunks);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_RangeReadOneDay)->ArgName("days_back")->Arg(0)->Arg(1)->Arg(182)->Arg(364)->Unit(benchmark::kMillisecond);

// The same read over a copy of the year with a long idle entry every night (18:00 to 08:00), which
// the long entries' index holds.
void BM_RangeReadOneDayWithNightlyIdle(benchmark::State& state) {
    namespace fs = std::filesystem;
    struct Copy {
        fs::path root = fs::temp_directory_path() / ("qm-bench-nights-" + std::to_string(::getpid()));
        ~Copy() {
            std::error_code ignored;
            fs::remove_all(root, ignored);
        }
    };
    static const Copy made;
    static const bool filled = [] {
        const fs::path& root = made.root;
        fs::remove_all(root);
        fs::create_directories(root);
        fs::copy(store().local_app_data, root / "local", fs::copy_options::recursive);
        fs::copy(store().config_home, root / "config", fs::copy_options::recursive);
        setenv("LOCALAPPDATA", (root / "local").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        db::Db db = open_store_here();
        db::run_statement(db, "BEGIN", {});
        for (int64_t back = 0; back <= 366; ++back) {
            const int64_t night = day_bounds_at(store().seeded_at, -back).start + 18 * 3600;
            db::run_statement(db, "INSERT INTO chunk(start_ts,end_ts,kind) VALUES(?1,?2,'idle')", {night, night + 14 * 3600});
        }
        db::run_statement(db, "COMMIT", {});
        return true;
    }();
    benchmark::DoNotOptimize(filled);
    const fs::path& copy = made.root;
    setenv("LOCALAPPDATA", (copy / "local").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (copy / "config").c_str(), 1);
    {
        db::Db db = open_store_here();
        const DayRange day = day_bounds_at(store().seeded_at, -state.range(0));
        std::size_t rows = 0;
        for (auto _ : state) rows = db::chunks_in_range(db, day.start, day.end).size();
        state.counters["rows"] = static_cast<double>(rows);
    }
    setenv("LOCALAPPDATA", store().local_app_data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", store().config_home.c_str(), 1);
}
BENCHMARK(BM_RangeReadOneDayWithNightlyIdle)->ArgName("days_back")->Arg(0)->Arg(1)->Arg(182)->Arg(364)->Unit(benchmark::kMillisecond);

// The SQL of the same read alone: rows stepped and read as stored, nothing decrypted.
void BM_RangeStepOneDay(benchmark::State& state) {
    db::Db db = open_store();
    const DayRange day = day_bounds_at(store().seeded_at, -state.range(0));
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = 0;
        db::for_each_stored_in_range(db, day.start, day.end, [&](const db::StoredChunk&) { ++rows; });
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_RangeStepOneDay)->ArgName("days_back")->Arg(0)->Arg(1)->Arg(182)->Arg(364)->Unit(benchmark::kMillisecond);

void BM_ReportGroupTotals30Days(benchmark::State& state) {
    db::Db db = open_store();
    const auto group = static_cast<db::GroupBy>(state.range(0));
    const auto [start, end] = period_bounds_at(store().seeded_at, Period::Last30Days, "", "");
    std::size_t groups = 0;
    for (auto _ : state) {
        auto totals = db::report_group_totals(db, start, end, group, 15);
        groups = totals.size();
        benchmark::DoNotOptimize(totals);
    }
    state.counters["groups"] = static_cast<double>(groups);
    state.counters["entries"] = static_cast<double>(db::entries_with_names(db, start, end).size());
}
BENCHMARK(BM_ReportGroupTotals30Days)
    ->ArgName("group")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond);

// What bounds a 30-day figure: the range list alone (read and decrypt) under the grouping.
void BM_RangeList30Days(benchmark::State& state) {
    db::Db db = open_store();
    const auto [start, end] = period_bounds_at(store().seeded_at, Period::Last30Days, "", "");
    for (auto _ : state) benchmark::DoNotOptimize(db::chunks_in_range(db, start, end));
}
BENCHMARK(BM_RangeList30Days)->Unit(benchmark::kMillisecond);

// The scan alone: a range after the last entry visits every row through the start index and
// returns none.
void BM_RangeScanPastTheEnd(benchmark::State& state) {
    db::Db db = open_store();
    const int64_t after = store().seeded_at + 86400;
    for (auto _ : state) {
        auto chunks = db::chunks_in_range(db, after, after + 86400);
        if (!chunks.empty()) state.SkipWithError("rows after the end");
        benchmark::DoNotOptimize(chunks);
    }
}
BENCHMARK(BM_RangeScanPastTheEnd)->Unit(benchmark::kMillisecond);

// Decryption alone: one stored title of typical length.
void BM_DecryptOneTitle(benchmark::State& state) {
    db::Db db = open_store();
    const std::string stored = db::encrypt_text(db, "Pull request #482: Rounding of report totals - GitHub");
    for (auto _ : state) benchmark::DoNotOptimize(db::decrypt_text(db, stored));
}
BENCHMARK(BM_DecryptOneTitle);

// The other half of a search's work per entry: lower-casing a title.
void BM_LowerOneTitle(benchmark::State& state) {
    const std::string title = "Pull request #482: Rounding of report totals - GitHub";
    for (auto _ : state) benchmark::DoNotOptimize(text::to_lower(title));
}
BENCHMARK(BM_LowerOneTitle);

void BM_ListProjects(benchmark::State& state) {
    db::Db db = open_store();
    for (auto _ : state) benchmark::DoNotOptimize(db::list_projects(db));
}
BENCHMARK(BM_ListProjects)->Unit(benchmark::kMillisecond);

void BM_SearchMatchingNothing(benchmark::State& state) {
    db::Db db = open_store();
    for (auto _ : state) {
        auto found = db::search_entries(db, "zq-nothing-matches-this", 200);
        if (!found.empty()) state.SkipWithError("the search text matched");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_SearchMatchingNothing)->Unit(benchmark::kMillisecond);

// The same search again after the store changed (as it does every second while recording), with
// the texts of the first walk remembered: only changed rows are decrypted again.
void BM_SearchMatchingNothingRemembered(benchmark::State& state) {
    db::Db db = open_store();
    db::SearchMemo memo;
    db::search_entries(db, "zq-nothing-matches-this", 200, memo);
    for (auto _ : state) {
        auto found = db::search_entries(db, "zq-nothing-matches-this-either", 200, memo);
        if (!found.empty()) state.SkipWithError("the search text matched");
        benchmark::DoNotOptimize(found);
    }
    state.counters["rows"] = static_cast<double>(memo.rows.size());
}
BENCHMARK(BM_SearchMatchingNothingRemembered)->Unit(benchmark::kMillisecond);

// Typing in the search box while the store stands: every keystroke searches the remembered texts
// without reading the store again.
void BM_SearchTypedOverRememberedTexts(benchmark::State& state) {
    db::Db db = open_store();
    db::SearchMemo memo;
    const int64_t stamp = db::change_stamp(db);
    db::search_entries(db, "zq", 200, memo, stamp);
    const std::string typed = "zq-nothing-matches-this";
    std::size_t i = 2;
    for (auto _ : state) {
        i = i % typed.size() + 1;
        benchmark::DoNotOptimize(db::search_entries(db, typed.substr(0, i), 200, memo, stamp));
    }
}
BENCHMARK(BM_SearchTypedOverRememberedTexts)->Unit(benchmark::kMillisecond);

void BM_ExportAllCsv(benchmark::State& state) {
    db::Db db = open_store();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto csv = db::export_all_csv(db);
        bytes = csv.size();
        benchmark::DoNotOptimize(csv);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ExportAllCsv)->Unit(benchmark::kMillisecond);

// The part of "--check" before it reads anything: opening the store (schema, migrations, key).
void BM_OpenStore(benchmark::State& state) {
    store();
    for (auto _ : state) benchmark::DoNotOptimize(db::open_database());
}
BENCHMARK(BM_OpenStore)->Unit(benchmark::kMillisecond);

// The first open of a year store written without the long-entry index: building it.
void BM_FirstOpenOfAStoreWithoutTheIndex(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path copy = fs::temp_directory_path() / ("qm-bench-first-open-" + std::to_string(::getpid()));
    fs::remove_all(copy);
    fs::create_directories(copy);
    fs::copy(store().local_app_data, copy / "local", fs::copy_options::recursive);
    fs::copy(store().config_home, copy / "config", fs::copy_options::recursive);
    setenv("LOCALAPPDATA", (copy / "local").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (copy / "config").c_str(), 1);
    for (auto _ : state) {
        state.PauseTiming();
        {
            db::Db db = open_store_here();
            db::run_statement(db, "DROP INDEX chunk_long", {});
            db::run_statement(db, "PRAGMA wal_checkpoint(TRUNCATE)", {});
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(db::open_database());
    }
    setenv("LOCALAPPDATA", store().local_app_data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", store().config_home.c_str(), 1);
    fs::remove_all(copy);
}
BENCHMARK(BM_FirstOpenOfAStoreWithoutTheIndex)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CheckReportProcess(benchmark::State& state) {
    store();
    char arg0[] = QM_BINARY;
    char arg1[] = "--check";
    char* argv[] = {arg0, arg1, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, QM_BINARY, &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start the program");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("--check did not succeed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}
BENCHMARK(BM_CheckReportProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Started as the program starts, so reads meet the same allocator.
int main(int argc, char** argv) {
    qm::platform::keep_freed_memory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
