// Bringing in a large calendar: a 50 MB .ics file of 100,000 events, read, parsed and stored on
// the calling thread as the Calendar page does, into a fresh store and then again into the full one.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <variant>

#include "db/db.h"
#include "db/meetings.h"
#include "ics/calendar_files.h"
#include "ics/ics_reader.h"
#include "platform/platform.h"

namespace {

using namespace qm;
namespace fs = std::filesystem;

// Count of events written and the count the fresh-store import must leave behind; the expected
// message in BM_ImportIcs50MBAlreadyThere spells out the same number, so the two change together.
constexpr int kEvents = 100'000;

// Where the generated calendar lives: root is a temporary folder that also holds the stores, path
// is the .ics file inside it, and bytes is the text's size, reported as the MB counter.
struct BigCalendar {
    std::string root;
    std::string path;
    std::size_t bytes = 0;
};

// One event of about 500 bytes, with a folded description like those that calendar programs write.
void append_event(std::string& out, int i) {
    // Eight events a day, one an hour from 08:00 UTC: event 17 is day 2, slot 1, so it starts 9
    // hours into that day and ends 45 minutes later.
    const int day = i / 8, slot = i % 8;
    const int64_t base = 1577836800 + static_cast<int64_t>(day) * 86400;  // 2020-01-01 UTC
    const int64_t start = base + 8 * 3600 + slot * 3600;
    char when[64];
    // Formats a Unix time as a UTC stamp in the shared buffer and returns a copy of it.
    const auto stamp = [&](int64_t s) {
        const std::time_t tt = static_cast<std::time_t>(s);
        std::tm u{};
        gmtime_r(&tt, &u);
        std::strftime(when, sizeof when, "%Y%m%dT%H%M%SZ", &u);
        return std::string(when);
    };
    out += "BEGIN:VEVENT\r\nUID:event-" + std::to_string(i) + "@calendar.example.com\r\n";
    out += "DTSTAMP:" + stamp(start - 86400) + "\r\n";
    out += "DTSTART:" + stamp(start) + "\r\nDTEND:" + stamp(start + 45 * 60) + "\r\n";
    out += "SUMMARY:Weekly sync with the design team\\, part " + std::to_string(i) + "\r\n";
    out += "LOCATION:Room 4.12\\, second floor\r\n";
    // Each continuation line starts with a space: a long value folded over several lines, which a
    // reader must join back together.
    out += "DESCRIPTION:Agenda: review the open items from last week and agree on the next st\r\n"
           " eps for the release. Bring the latest mock-ups and the list of questions fr\r\n"
           " om the client. Notes go into the shared document afterwards.\\nDial-in det\r\n"
           " ails are in the invitation.\r\n";
    out += "BEGIN:VALARM\r\nTRIGGER:-PT15M\r\nACTION:DISPLAY\r\nEND:VALARM\r\nEND:VEVENT\r\n";
}

// The function-local static builds the file only on the first call in the process, and later
// benchmarks reuse it. It aborts if the folder or the file cannot be made, and sets TZ so every
// benchmark converts local times in the same zone.
const BigCalendar& big_calendar() {
    static const BigCalendar made = [] {
        BigCalendar c;
        // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the name of the folder
        // it created.
        std::string pattern = (fs::temp_directory_path() / "qmbench-ics-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        c.root = pattern;
        c.path = c.root + "/big.ics";
        std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\n";
        for (int i = 0; i < kEvents; ++i) append_event(text, i);
        text += "END:VCALENDAR\r\n";
        c.bytes = text.size();
        if (!platform::write_file(c.path, text)) std::abort();
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        return c;
    }();
    return made;
}

// Clears the folder and points LOCALAPPDATA and XDG_CONFIG_HOME into it before opening, so the
// store opens there, empty; aborts unless open_database yields a Db.
db::Db fresh_store(const std::string& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    setenv("LOCALAPPDATA", folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    auto opened = db::open_database();
    if (!std::holds_alternative<db::Db>(opened)) std::abort();
    return std::move(std::get<db::Db>(opened));
}

// On Linux ru_maxrss is in kilobytes and is the peak over the whole process, so it also covers
// benchmarks that ran earlier.
double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ParseIcs50MB(benchmark::State& state) {
    const BigCalendar& c = big_calendar();
    // Read once, outside the loop, so that only parse_ics is timed.
    const auto bytes = platform::read_file(c.path);
    const std::string text(bytes->begin(), bytes->end());
    std::size_t events = 0;
    for (auto _ : state) {
        auto parsed = ics::parse_ics(text);
        events = parsed.size();
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["events"] = static_cast<double>(events);
    state.counters["MB"] = static_cast<double>(c.bytes) / 1e6;
}
// Each repetition times a single parse, and three repetitions are reported.
BENCHMARK(BM_ParseIcs50MB)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_ImportIcs50MBIntoFreshStore(benchmark::State& state) {
    const BigCalendar& c = big_calendar();
    std::string said;
    for (auto _ : state) {
        // Making the store and checking the count afterwards are untimed. On a wrong count, the
        // import's own message becomes the error.
        state.PauseTiming();
        db::Db db = fresh_store(c.root + "/store");
        state.ResumeTiming();
        said = ics::import_ics_file(db, c.path);
        state.PauseTiming();
        if (db::calendar_event_count(db) != kEvents) state.SkipWithError(said.c_str());
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_ImportIcs50MBIntoFreshStore)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_ImportIcs50MBAlreadyThere(benchmark::State& state) {
    const BigCalendar& c = big_calendar();
    // An untimed first import fills the store, so each timed import finds every event already
    // there, as the message check confirms.
    db::Db db = fresh_store(c.root + "/again");
    ics::import_ics_file(db, c.path);
    std::string said;
    for (auto _ : state) said = ics::import_ics_file(db, c.path);
    if (said != "0 meetings imported (100000 already there).") state.SkipWithError(said.c_str());
    state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_ImportIcs50MBAlreadyThere)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
