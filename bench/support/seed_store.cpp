/*
 * Builds a year of synthetic recorded activity for benchmarks and caches it under a fixed folder
 * in /tmp, reusing it for the rest of the day it was made. seeded_store reads a stamp file holding
 * that day and the seeding time. If they match, it only points LOCALAPPDATA, XDG_CONFIG_HOME and
 * TZ at the cache. Otherwise it seeds a new store in a per-process sibling folder, writes the
 * stamp there and renames the folder over the cache. seed fills projects, tasks, chunks, calendar
 * events and auto rules inside one transaction, drawing from a fixed-seed generator.
 */
#include "support/seed_store.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <variant>
#include <vector>

#include "clock/local_time.h"
#include "db/cipher.h"
#include "db/db.h"
#include "db/meetings.h"
#include "db/projects.h"
#include "db/statement.h"
#include "platform/platform.h"

namespace qm::bench {
namespace {

namespace fs = std::filesystem;

// v3: stores of this version carry the long-entry index.
const char* const kCacheRoot = "/tmp/qm-bench-store-v3";

// One simulated program. exe is hashed into exe_hash, name is stored as the app, one of titles is
// picked uniformly, and weight sets how often the program is chosen relative to the others.
struct App {
    const char* exe;
    const char* name;
    std::vector<const char*> titles;
    int weight;
};

// Built on the first call as a function-local static. seed indexes it by position: hashes[a] pairs
// with apps()[a], and the auto rules use entries 12 and 14, so reordering changes the data.
const std::vector<App>& apps() {
    static const std::vector<App> list = {
        {"C:\\Users\\sam\\AppData\\Local\\Programs\\Microsoft VS Code\\Code.exe", "Code",
         {"main.cpp - quillmere - Visual Studio Code", "totals.cpp - quillmere - Visual Studio Code",
          "README.md - website - Visual Studio Code", "invoice_export.py - billing - Visual Studio Code",
          "settings.json - Visual Studio Code", "Untitled-1 - Visual Studio Code"},
         18},
        {"C:\\Program Files\\Mozilla Firefox\\firefox.exe", "firefox",
         {"Pull request #482: Rounding of report totals - GitHub \u2014 Mozilla Firefox",
          "Stack Overflow - How to clip ranges in SQL \u2014 Mozilla Firefox",
          "Acme brand guidelines 2026.pdf \u2014 Mozilla Firefox", "Gmail - Inbox (14) \u2014 Mozilla Firefox",
          "YouTube \u2014 Mozilla Firefox", "Jira - SPRINT-44 board \u2014 Mozilla Firefox"},
         16},
        {"C:\\Users\\sam\\AppData\\Local\\slack\\slack.exe", "slack",
         {"Slack | #design-review | Acme", "Slack | #general | Beacon Labs", "Slack | Direct message with Priya",
          "Slack | #standup | Cobalt"},
         12},
        {"C:\\Program Files\\Microsoft Office\\root\\Office16\\OUTLOOK.EXE", "OUTLOOK",
         {"Inbox - sam@example.com - Outlook", "RE: Quote for Q3 retainer - Message (HTML)",
          "Calendar - sam@example.com - Outlook", "FW: Invoice 2026-114 - Message (HTML)"},
         9},
        {"C:\\Program Files\\Microsoft Office\\root\\Office16\\EXCEL.EXE", "EXCEL",
         {"Budget 2026.xlsx - Excel", "Timesheet week 27.xlsx - Excel", "Forecast Beacon.xlsx - Excel"}, 6},
        {"C:\\Program Files\\Microsoft Office\\root\\Office16\\WINWORD.EXE", "WINWORD",
         {"Proposal Acme Rebrand v3.docx - Word", "Meeting notes 2026-06-30.docx - Word"}, 4},
        {"C:\\Users\\sam\\AppData\\Roaming\\Zoom\\bin\\Zoom.exe", "Zoom",
         {"Zoom Meeting", "Zoom - Weekly sync with Cobalt", "Zoom Workplace"}, 5},
        {"C:\\Users\\sam\\AppData\\Local\\Figma\\Figma.exe", "Figma",
         {"Acme logo exploration \u2013 Figma", "Beacon dashboard v2 \u2013 Figma", "Design system \u2013 Figma"}, 7},
        {"C:\\Program Files\\WindowsApps\\Microsoft.WindowsTerminal\\WindowsTerminal.exe", "WindowsTerminal",
         {"sam@build: ~/quillmere", "PowerShell", "cmake --build build"}, 6},
        {"C:\\Windows\\explorer.exe", "explorer", {"Downloads", "Documents", "Program Manager"}, 4},
        {"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe", "chrome",
         {"Google Docs - Project plan - Google Chrome", "Notion \u2013 Roadmap - Google Chrome",
          "Stripe Dashboard - Google Chrome"},
         7},
        {"C:\\Users\\sam\\AppData\\Roaming\\Spotify\\Spotify.exe", "Spotify", {"Spotify Premium", "Lo-fi beats"}, 2},
        {"C:\\Program Files\\Adobe\\Acrobat DC\\Acrobat\\Acrobat.exe", "Acrobat",
         {"Contract Beacon Labs signed.pdf - Adobe Acrobat"}, 2},
        {"C:\\Users\\sam\\AppData\\Local\\Microsoft\\Teams\\ms-teams.exe", "ms-teams",
         {"Chat | Dune Analytics | Microsoft Teams", "Meeting with Dune Analytics | Microsoft Teams"}, 3},
        {"C:\\Program Files\\Notepad++\\notepad++.exe", "notepad++", {"todo.txt - Notepad++", "new 3 - Notepad++"}, 2},
    };
    return list;
}

const char* const kClients[] = {"Acme", "Beacon Labs", "Cobalt", "Dune Analytics", "Elm Street Dental", "Fjord",
                                "Granite", "Harbor", "Iris Health", "Juniper"};
const char* const kWorks[] = {"Rebrand", "Website", "Mobile App", "Retainer"};
const char* const kTasks[] = {"Design", "Build", "Review", "Meetings", "Research", "Support", "Planning"};
const char* const kManual[] = {"Client call from the car", "Whiteboard session", "Workshop on site",
                               "Reading the brief on paper", "Phone call with accountant"};

int64_t midnight_before(int64_t t) {
    const clock::LocalTime local = clock::to_local(t);
    return clock::local_midnight(local.date);
}

// A failing statement throws, which ends seeding before COMMIT. seeded_store does not catch it, so
// the cache is not replaced.
void exec(db::Db& db, const char* sql) {
    if (!db::run_statement(db, sql, {})) throw std::runtime_error(std::string("seeding failed: ") + sql);
}

void seed(db::Db& db, int64_t now) {
    // The fixed seed makes every run draw the same sequence. uniform includes both of its bounds.
    std::mt19937_64 rng(20260701);
    auto uniform = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
    auto chance = [&](double p) { return std::bernoulli_distribution(p)(rng); };

    exec(db, "BEGIN");
    for (int i = 0; i < 40; ++i) {
        // i % 10 picks the client and i / 10 the work, so i = 13 gives "Dune Analytics Website".
        db::add_project(db, std::string(kClients[i % 10]) + " " + kWorks[i / 10]);
    }
    struct Filing {
        int64_t project;
        std::vector<int64_t> tasks;
    };
    std::vector<Filing> filings;
    for (const db::Project& p : db::list_projects(db)) {
        // Each project gets 2 to 6 tasks. The name index advances by one per task over 7 names, so
        // no project gets the same task name twice.
        const int count = static_cast<int>(uniform(2, 6));
        for (int t = 0; t < count; ++t) db::add_task(db, p.id, kTasks[(p.id + t) % 7]);
    }
    // Projects are listed again so each Filing sees the task ids that were just added.
    for (const db::Project& p : db::list_projects(db)) {
        Filing f{p.id, {}};
        for (const db::Task& t : p.tasks) f.tasks.push_back(t.id);
        filings.push_back(std::move(f));
    }

    std::vector<int> weights;
    for (const App& app : apps()) weights.push_back(app.weight);
    // The weights sum to 103, so the first program is picked with probability 18/103, about 17%.
    std::discrete_distribution<std::size_t> pick_app(weights.begin(), weights.end());
    // Mostly short glances and switches, now and then a long stretch of focus.
    std::exponential_distribution<double> short_gap(1.0 / 14.0);
    // Gaps average 14 seconds, or 300 seconds on the 6% of draws that use long_gap. length adds 1
    // to the truncated draw, so every chunk lasts at least one second.
    std::exponential_distribution<double> long_gap(1.0 / 300.0);

    std::vector<std::string> hashes;
    for (const App& app : apps()) hashes.push_back(db::text_hash(app.exe));

    // The app and title are stored encrypted, while the hash and kind are stored as given. An
    // empty optional becomes SQL NULL.
    auto insert = [&](int64_t start, int64_t end, const std::string& app, const std::string& title,
                      const std::string& hash, const char* kind, std::optional<int64_t> project,
                      std::optional<int64_t> task) {
        db::run_statement(db,
                          "INSERT INTO chunk(start_ts,end_ts,app,title,exe_hash,kind,project_id,task_id) "
                          "VALUES(?1,?2,?3,?4,?5,?6,?7,?8)",
                          {start, end, db::encrypt_text(db, app), db::encrypt_text(db, title), hash,
                           std::string(kind), project ? db::SqlValue(*project) : db::SqlValue(),
                           task ? db::SqlValue(*task) : db::SqlValue()});
    };
    auto maybe_filed = [&](std::optional<int64_t>& project, std::optional<int64_t>& task) {
        // About 31% of chunks are filed to a random project, and 60% of those also get one of its
        // tasks. Otherwise project and task stay as the caller passed them.
        if (!chance(0.31)) return;
        const Filing& f = filings[static_cast<std::size_t>(uniform(0, static_cast<int64_t>(filings.size()) - 1))];
        project = f.project;
        if (!f.tasks.empty() && chance(0.6)) task = f.tasks[static_cast<std::size_t>(uniform(0, static_cast<int64_t>(f.tasks.size()) - 1))];
    };

    const int64_t today = midnight_before(now);
    for (int back = 365; back >= 0; --back) {
        // Adding noon before taking the local midnight lands inside the intended day even when a
        // day is not 86400 seconds long. The loop covers 366 days, from 365 days back up to today.
        const int64_t day = midnight_before(today - back * 86400 + 43200);
        const int weekday = clock::to_local(day + 43200).weekday;
        const bool weekend = weekday == 0 || weekday == 6;
        // A weekend day is recorded only 15% of the time.
        if (weekend && !chance(0.15)) continue;
        // Work starts between 8:00 and 9:30, and lunch falls between 12:00 and 13:00. A weekend
        // session lasts 1 to 3 hours, and a weekday ends between 17:00 and 19:00. stop is capped
        // at now, so today ends at the seeding time.
        int64_t t = day + 8 * 3600 + uniform(0, 5400);
        const int64_t lunch = day + 12 * 3600 + uniform(0, 3600);
        const int64_t stop = std::min(weekend ? t + uniform(3600, 3 * 3600) : day + 17 * 3600 + uniform(0, 7200), now);
        bool had_lunch = false;
        while (t < stop) {
            // Lunch is one idle chunk of 30 to 60 minutes, inserted at the first step that starts
            // at or after the lunch time.
            if (!had_lunch && t >= lunch) {
                const int64_t away = uniform(1800, 3600);
                insert(t, t + away, "", "", "", "idle", std::nullopt, std::nullopt);
                t += away;
                had_lunch = true;
                continue;
            }
            // A step has a 0.4% chance of being a 5 to 15 minute idle break instead of activity.
            if (chance(0.004)) {
                const int64_t away = uniform(300, 900);
                insert(t, t + away, "", "", "", "idle", std::nullopt, std::nullopt);
                t += away;
                continue;
            }
            const std::size_t a = pick_app(rng);
            const App& app = apps()[a];
            // Only the start of a chunk is checked against stop, so the last chunk of a day can
            // run past stop.
            const int64_t length =
                1 + static_cast<int64_t>(chance(0.06) ? long_gap(rng) : short_gap(rng));
            std::optional<int64_t> project, task;
            maybe_filed(project, task);
            // About 0.2% of chunks are untracked. They keep the exe hash but have no app, title or
            // filing.
            if (chance(0.002)) {
                insert(t, t + length, "", "", hashes[a], "untracked", std::nullopt, std::nullopt);
            } else {
                const char* title = app.titles[static_cast<std::size_t>(uniform(0, static_cast<int64_t>(app.titles.size()) - 1))];
                insert(t, t + length, app.name, title, hashes[a], "activity", project, task);
            }
            t += length;
        }
        // On 30% of weekdays whose 19:00 has passed, a manual entry of 15 to 90 minutes is added
        // at 18:00. It can overlap activity that runs on until 19:00.
        if (!weekend && chance(0.3) && day + 19 * 3600 < now) {
            std::optional<int64_t> project, task;
            maybe_filed(project, task);
            insert(day + 18 * 3600, day + 18 * 3600 + uniform(900, 5400), "Added by hand",
                   kManual[uniform(0, 4)], "", "manual", project, task);
        }
        if (!weekend) {
            for (int m = 0; m < 2; ++m) {
                // Two events are added per weekday. Each starts on the hour or half hour between
                // 9:00 and 16:30 and lasts 30, 60 or 90 minutes, and its key is unique to the day
                // and m.
                const int64_t start = day + (9 + uniform(0, 7)) * 3600 + 1800 * uniform(0, 1);
                db::insert_calendar_event(db, start, start + 1800 * uniform(1, 3),
                                          std::string(kClients[uniform(0, 9)]) + " sync",
                                          "seed-" + std::to_string(day) + "-" + std::to_string(m));
            }
        }
    }
    // Two small programs are filed by rule, which files all their past activity too.
    for (const std::size_t i : {std::size_t{12}, std::size_t{14}})
        db::add_auto_rule(db, apps()[i].exe, apps()[i].name, filings[i].project);
    exec(db, "COMMIT");
    // The truncating checkpoint writes the write-ahead log back into the main database file before
    // the folder is renamed.
    exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
}

std::string today_stamp() {
    const clock::LocalTime now = clock::to_local(platform::unix_now());
    // Fields are not zero-padded. The result is compared as text with the stamp file, so any other
    // day counts as stale.
    return std::to_string(now.date.year) + "-" + std::to_string(now.date.month) + "-" + std::to_string(now.date.day);
}

// tzset makes the new TZ take effect for local-time conversions later in this process.
void point_environment(const SeededStore& store) {
    setenv("LOCALAPPDATA", store.local_app_data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", store.config_home.c_str(), 1);
    setenv("TZ", "UTC", 1);
    tzset();
}

}  // namespace

SeededStore seeded_store() {
    // TZ is set before the stamp check so that today_stamp uses UTC.
    setenv("TZ", "UTC", 1);
    tzset();
    const fs::path root(kCacheRoot);
    SeededStore store{(root / "local").string(), (root / "config").string(), 0};
    const fs::path stamp = root / "seeded";
    {
        std::ifstream in(stamp);
        std::string day;
        int64_t at = 0;
        // The stamp holds the day, then the seeding time, separated by a space. A missing file, a
        // parse failure or another day falls through to a rebuild.
        if (in >> day >> at && day == today_stamp()) {
            store.seeded_at = at;
            point_environment(store);
            return store;
        }
    }
    // Built beside the cache and moved into place whole, so a half-seeded store is never used.
    const fs::path building = root.string() + ".building-" + std::to_string(getpid());
    fs::remove_all(building);
    SeededStore fresh{(building / "local").string(), (building / "config").string(), platform::unix_now()};
    fs::create_directories(fresh.local_app_data);
    fs::create_directories(fresh.config_home);
    // The environment points at the building folder so that open_database creates the store there.
    point_environment(fresh);
    {
        // The inner block destroys the Db before the folder is renamed.
        auto opened = db::open_database();
        if (!std::holds_alternative<db::Db>(opened)) throw std::runtime_error("cannot open the benchmark store");
        seed(std::get<db::Db>(opened), fresh.seeded_at);
    }
    std::ofstream(building / "seeded") << today_stamp() << " " << fresh.seeded_at << "\n";
    // Between removing the cache and renaming the building folder there is no cache, so another
    // process that checks then finds no stamp and builds its own.
    fs::remove_all(root);
    fs::rename(building, root);
    store.seeded_at = fresh.seeded_at;
    // The environment is pointed again at the final folder, since the building path is gone after
    // the rename.
    point_environment(store);
    return store;
}

// Returns only the local app data folder of the same seeded store.
std::string seeded_store_base() { return seeded_store().local_app_data; }

}  // namespace qm::bench
