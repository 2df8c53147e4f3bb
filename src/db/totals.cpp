/*
 * Sums tracked time over a range for summaries and reports. The *_of functions work on chunks the
 * caller has already loaded, and their Db counterparts load those through chunks_in_range. The
 * other Db functions read the range themselves, either through for_each_stored_in_range,
 * decrypting only the texts their result shows, or through SQL that repeats the range read's two
 * halves. Some clip each entry to the range and some use its whole length, as each function's code
 * shows. All sums saturate at the 64-bit bounds, and project and task names come from FilingNames
 * maps built once per call.
 */
#include "db/totals.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "clock/local_time.h"
#include "db/cipher.h"
#include "db/range_read.h"
#include "db/statement.h"

namespace qm::db {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Stored times are whatever the file holds; sums and lengths saturate instead of overflowing.
int64_t add_saturating(int64_t a, int64_t b) {
    int64_t sum = 0;
    // Adding can only overflow when both values share a sign, so b's sign tells which bound to
    // return; kMax + 1 gives kMax.
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? kMax : kMin;
    return sum;
}

// Sorted by seconds descending, then name ascending byte-wise; stable for the rest.
template <typename T, typename NameOf>
void sort_totals(std::vector<T>& rows, NameOf name_of) {
    // The stable sort keeps first-seen order among rows with equal seconds and equal names.
    std::stable_sort(rows.begin(), rows.end(), [&](const T& a, const T& b) {
        if (a.seconds != b.seconds) return a.seconds > b.seconds;
        return name_of(a) < name_of(b);
    });
}

// With project "Site" and task "Copy", Task gives "Site · Copy", no task gives "Site · no task",
// and no project gives "Not filed" whatever the task.
std::string group_label(const EntryRow& row, GroupBy group) {
    switch (group) {
        case GroupBy::Project:
            return row.project.empty() ? "Not filed" : row.project;
        case GroupBy::Task:
            if (row.project.empty()) return "Not filed";
            return row.task.empty() ? row.project + " \u00b7 no task" : row.project + " \u00b7 " + row.task;
        case GroupBy::App:
            return row.app.empty() ? "Unknown" : row.app;
        case GroupBy::Day:
            break;
    }
    // Day labels use the local weekday, month and day of month with no leading zero. In
    // report_group_totals start_ts is already clipped, so an entry begun before the range is
    // labelled by the range's first day.
    return clock::format_local(row.start_ts, "%a %b %-d");
}

}  // namespace

int64_t length_of(int64_t start, int64_t end) {
    // An empty or reversed span counts as zero seconds.
    if (end <= start) return 0;
    int64_t length = 0;
    // A span too wide for int64, as from kMin to kMax, gives kMax.
    if (__builtin_sub_overflow(end, start, &length)) return kMax;
    return length;
}

int64_t tracked_seconds_of(const std::vector<Chunk>& chunks) {
    int64_t total = 0;
    for (const Chunk& chunk : chunks) {
        // Whole lengths are summed, unclipped, for every kind that is_entry_kind accepts.
        if (is_entry_kind(chunk.kind)) total = add_saturating(total, length_of(chunk.start_ts, chunk.end_ts));
    }
    return total;
}

std::vector<NamedTotal> app_totals_of(const std::vector<Chunk>& chunks, std::size_t n) {
    std::vector<NamedTotal> totals;
    // The keys are views into the chunks' app strings, which outlive the loop because chunks is
    // held by reference.
    std::unordered_map<std::string_view, std::size_t> index;
    for (const Chunk& chunk : chunks) {
        // Only activity entries with a non-empty app count, and entries are not clipped to any
        // range.
        if (chunk.kind != "activity" || chunk.app.empty()) continue;
        auto [it, added] = index.try_emplace(chunk.app, totals.size());
        if (added) totals.push_back({chunk.app, 0});
        NamedTotal& total = totals[it->second];
        total.seconds = add_saturating(total.seconds, length_of(chunk.start_ts, chunk.end_ts));
    }
    std::stable_sort(totals.begin(), totals.end(),
                     [](const NamedTotal& a, const NamedTotal& b) { return a.seconds > b.seconds; });
    // Keeps the n largest totals; n of 0 gives an empty list.
    if (totals.size() > n) totals.resize(n);
    return totals;
}

int64_t tracked_seconds(Db& db, int64_t start, int64_t end) { return tracked_seconds_of(chunks_in_range(db, start, end)); }

int64_t unfiled_seconds_of(const std::vector<Chunk>& chunks) {
    int64_t total = 0;
    for (const Chunk& chunk : chunks) {
        // An entry is unfiled when it has no project id; a task alone does not file it.
        if (is_entry_kind(chunk.kind) && !chunk.project_id) total = add_saturating(total, length_of(chunk.start_ts, chunk.end_ts));
    }
    return total;
}

uint64_t app_switch_count_of(const std::vector<Chunk>& chunks) {
    const auto n = static_cast<uint64_t>(std::count_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return is_entry_kind(c.kind); }));
    // Counts the gaps between consecutive entries without checking whether the app changed: three
    // entries give 2 even when all are of one app, and none gives 0 instead of an unsigned wrap.
    return n == 0 ? 0 : n - 1;
}

std::optional<std::pair<int64_t, Chunk>> longest_entry_of(const std::vector<Chunk>& chunks) {
    const Chunk* best = nullptr;
    int64_t best_length = 0;
    for (const Chunk& chunk : chunks) {
        if (!is_entry_kind(chunk.kind)) continue;
        const int64_t length = length_of(chunk.start_ts, chunk.end_ts);
        // The >= lets the last of equal lengths win: lengths 5, 9, 9 pick the third. The !best
        // test takes a first entry of length 0.
        if (!best || length >= best_length) {
            best = &chunk;
            best_length = length;
        }
    }
    if (!best) return std::nullopt;
    return std::make_pair(best_length, *best);
}

int64_t unfiled_seconds(Db& db, int64_t start, int64_t end) { return unfiled_seconds_of(chunks_in_range(db, start, end)); }

uint64_t app_switch_count(Db& db, int64_t start, int64_t end) {
    return app_switch_count_of(chunks_in_range(db, start, end));
}

std::optional<std::pair<int64_t, Chunk>> longest_entry_in_range(Db& db, int64_t start, int64_t end) {
    return longest_entry_of(chunks_in_range(db, start, end));
}

std::vector<NamedTotal> app_totals(Db& db, int64_t start, int64_t end, std::size_t n) {
    std::vector<NamedTotal> totals;
    std::unordered_map<std::string, std::size_t> index;
    // Only the app names count here: titles are never decrypted.
    for_each_stored_in_range(db, start, end, [&](const StoredChunk& chunk) {
        if (chunk.kind != "activity") return;
        std::string app = decrypt_text(db, chunk.app);
        // A name that decrypts empty is skipped, as in app_totals_of; each row's app is decrypted
        // again even when its name repeats.
        if (app.empty()) return;
        auto [it, added] = index.try_emplace(app, totals.size());
        if (added) totals.push_back({std::move(app), 0});
        NamedTotal& total = totals[it->second];
        // Whole entry lengths, not clipped to the range.
        total.seconds = add_saturating(total.seconds, length_of(chunk.start, chunk.end));
    });
    std::stable_sort(totals.begin(), totals.end(),
                     [](const NamedTotal& a, const NamedTotal& b) { return a.seconds > b.seconds; });
    if (totals.size() > n) totals.resize(n);
    return totals;
}

std::vector<NamedTotal> project_totals(Db& db, int64_t start, int64_t end) {
    std::vector<NamedTotal> totals;
    // The range's two halves as in the range read. Lengths are not clamped: an entry whose end
    // lies before its start lowers its project's sum.
    auto statement = prepare(db,
                             "SELECT p.name, SUM(MIN(c.end_ts,?2) - MAX(c.start_ts,?1)) AS secs\n"
                             " FROM (SELECT project_id,start_ts,end_ts FROM chunk\n"
                             "        WHERE start_ts >= ?1 - 14400 AND start_ts < ?2 AND end_ts > ?1\n"
                             "          AND end_ts - start_ts <= 14400 AND kind='activity'\n"
                             "       UNION ALL\n"
                             "       SELECT project_id,start_ts,end_ts FROM chunk\n"
                             "        WHERE start_ts < ?2 AND end_ts > ?1 AND end_ts - start_ts > 14400\n"
                             "          AND kind='activity') c\n"
                             " JOIN project p ON p.id = c.project_id\n"
                             " GROUP BY p.id ORDER BY secs DESC",
                             {start, end});
    if (!statement) return totals;
    for_each_row(*statement, [&](sqlite3_stmt* row) {
        const auto name = column_text(row, 0);
        const auto seconds = column_int(row, 1);
        // Sums already come ordered by the query; ties keep whatever order SQLite gives.
        if (name && seconds) totals.push_back({decrypt_text(db, *name), *seconds});
    });
    return totals;
}

std::vector<FiledTotal> project_task_totals(Db& db, int64_t start, int64_t end) {
    std::vector<FiledTotal> totals;
    // Unlike project_totals, manual entries count too. The LEFT JOIN keeps an entry whose task is
    // missing or gone, giving a NULL task id and an empty name through COALESCE.
    auto statement = prepare(db,
                             "SELECT c.start_ts,c.end_ts,p.id,p.name,t.id,COALESCE(t.name,'')\n"
                             " FROM (SELECT project_id,task_id,start_ts,end_ts FROM chunk\n"
                             "        WHERE start_ts >= ?1 - 14400 AND start_ts < ?2 AND end_ts > ?1\n"
                             "          AND end_ts - start_ts <= 14400 AND kind IN ('activity','manual')\n"
                             "       UNION ALL\n"
                             "       SELECT project_id,task_id,start_ts,end_ts FROM chunk\n"
                             "        WHERE start_ts < ?2 AND end_ts > ?1 AND end_ts - start_ts > 14400\n"
                             "          AND kind IN ('activity','manual')) c\n"
                             " JOIN project p ON p.id=c.project_id\n"
                             " LEFT JOIN task t ON t.id=c.task_id",
                             {start, end});
    if (!statement) return totals;
    // Every entry of one project or task holds the same stored name: decrypt each once.
    std::unordered_map<int64_t, std::string> project_names;
    std::unordered_map<int64_t, std::string> task_names;
    const auto name_of = [&db](std::unordered_map<int64_t, std::string>& names, int64_t id,
                               std::string_view stored) -> std::string {
        auto it = names.find(id);
        if (it == names.end()) it = names.emplace(id, decrypt_text(db, stored)).first;
        return it->second;
    };
    std::unordered_map<std::string, std::size_t> index;
    for_each_row(*statement, [&](sqlite3_stmt* row) {
        const auto from = column_int(row, 0);
        const auto to = column_int(row, 1);
        const auto project_id = column_int(row, 2);
        const auto stored_project = column_text(row, 3);
        const auto task_id = column_nullable_int(row, 4);
        const auto stored_task = column_text(row, 5);
        // A row in which any column fails its strict read is skipped; only the task id may be
        // NULL.
        if (!from || !to || !project_id || !stored_project || !task_id || !stored_task) return;
        // Clipped to the range: an entry from 50 to 150 in the range from 100 to 200 counts 50
        // seconds.
        const int64_t length = length_of(std::max(*from, start), std::min(*to, end));
        if (length < 1) return;
        std::string project = name_of(project_names, *project_id, *stored_project);
        // A project whose name decrypts empty is left out.
        if (project.empty()) return;
        std::string task = *task_id ? name_of(task_names, **task_id, *stored_task) : std::string();
        // The pair as one key: a project name never holds a NUL byte that could blur the join.
        std::string key = project;
        key += '\0';
        key += task;
        // Grouping is by names, not ids, so two projects with the same name and task merge into
        // one total.
        auto [it, added] = index.try_emplace(std::move(key), totals.size());
        if (added) totals.push_back({std::move(project), std::move(task), 0});
        FiledTotal& total = totals[it->second];
        total.seconds = add_saturating(total.seconds, length);
    });
    // Sorted by seconds, most first, then by project name; tasks of one project with equal seconds
    // keep first-seen order.
    sort_totals(totals, [](const FiledTotal& total) -> const std::string& { return total.project; });
    return totals;
}

namespace {

// The names entries are filed under, by id: every project that reads, and the tasks of those
// projects (a task whose project is gone is not found, as in the project list).
struct FilingNames {
    std::unordered_map<int64_t, std::string> projects;
    std::unordered_map<int64_t, std::string> tasks;
};

// Decrypts every project name once, and with with_tasks every task whose project was read;
// try_emplace keeps the first row for a repeated id.
FilingNames filing_names(Db& db, bool with_tasks) {
    FilingNames names;
    if (auto statement = prepare(db, "SELECT id,name FROM project", {})) {
        for_each_row(*statement, [&](sqlite3_stmt* row) {
            const auto id = column_int(row, 0);
            const auto name = column_text(row, 1);
            if (id && name) names.projects.try_emplace(*id, decrypt_text(db, *name));
        });
    }
    if (!with_tasks) return names;
    if (auto statement = prepare(db, "SELECT id,project_id,name FROM task", {})) {
        for_each_row(*statement, [&](sqlite3_stmt* row) {
            const auto id = column_int(row, 0);
            const auto project = column_int(row, 1);
            const auto name = column_text(row, 2);
            // The tasks are checked against the project map, so the projects must be read first.
            if (id && project && name && names.projects.contains(*project))
                names.tasks.try_emplace(*id, decrypt_text(db, *name));
        });
    }
    return names;
}

// Returns either a reference into names or one to a static empty string, valid only while names
// lives; a missing id or an id not in names both give the empty name.
const std::string& name_or_empty(const std::unordered_map<int64_t, std::string>& names, std::optional<int64_t> id) {
    static const std::string kNone;
    if (!id) return kNone;
    const auto it = names.find(*id);
    return it == names.end() ? kNone : it->second;
}

}  // namespace

std::vector<EntryRow> entries_with_names(Db& db, int64_t start, int64_t end) {
    const FilingNames names = filing_names(db, true);
    std::vector<EntryRow> rows;
    for_each_stored_in_range(db, start, end, [&](const StoredChunk& chunk) {
        if (!is_entry_kind(chunk.kind)) return;
        // Times are clipped to the range, and an entry that overlaps by less than one second is
        // dropped.
        const int64_t from = std::max(chunk.start, start);
        const int64_t to = std::min(chunk.end, end);
        if (length_of(from, to) < 1) return;
        rows.push_back({decrypt_text(db, chunk.app), decrypt_text(db, chunk.title), std::string(chunk.kind),
                        name_or_empty(names.projects, chunk.project), name_or_empty(names.tasks, chunk.task), from,
                        to});
    });
    return rows;
}

std::vector<NamedTotal> report_group_totals(Db& db, int64_t start, int64_t end, GroupBy group, int64_t increment) {
    // Each grouping reads only what its labels show: the filing names, the app, or the day.
    FilingNames names;
    if (group == GroupBy::Project || group == GroupBy::Task) names = filing_names(db, group == GroupBy::Task);
    std::vector<NamedTotal> totals;
    std::unordered_map<std::string, std::size_t> index;
    // One row is reused for every entry: each grouping rewrites on every entry the fields its
    // label reads, so no value carries over from an earlier entry.
    EntryRow row;
    for_each_stored_in_range(db, start, end, [&](const StoredChunk& chunk) {
        if (!is_entry_kind(chunk.kind)) return;
        row.start_ts = std::max(chunk.start, start);
        row.end_ts = std::min(chunk.end, end);
        const int64_t length = length_of(row.start_ts, row.end_ts);
        if (length < 1) return;
        // Only App decrypts the app name; Day needs no texts, and the project and task groupings
        // take their names from the maps.
        if (group == GroupBy::App) row.app = decrypt_text(db, chunk.app);
        if (group == GroupBy::Project || group == GroupBy::Task) row.project = name_or_empty(names.projects, chunk.project);
        if (group == GroupBy::Task) row.task = name_or_empty(names.tasks, chunk.task);
        std::string label = group_label(row, group);
        auto [it, added] = index.try_emplace(label, totals.size());
        if (added) totals.push_back({std::move(label), 0});
        NamedTotal& total = totals[it->second];
        total.seconds = add_saturating(total.seconds, length);
    });
    // Each group's total is rounded, not each entry: two 30-second entries in one group sum to 60
    // and, with increment 5, round up to 300.
    for (NamedTotal& total : totals) total.seconds = round_up_seconds(total.seconds, increment);
    sort_totals(totals, [](const NamedTotal& total) -> const std::string& { return total.name; });
    return totals;
}

// The increment is in minutes, and 1 or less leaves seconds as they are. With increment 5, 61
// seconds become 300 and 600 stays 600; an increment whose step overflows returns seconds
// unchanged, and a sum near the bound saturates.
int64_t round_up_seconds(int64_t seconds, int64_t increment) {
    if (increment <= 1 || seconds <= 0) return seconds;
    int64_t step = 0;
    if (__builtin_mul_overflow(increment, int64_t{60}, &step)) return seconds;
    const int64_t remainder = seconds % step;
    if (remainder == 0) return seconds;
    return add_saturating(seconds, step - remainder);
}

std::string format_duration(int64_t seconds) {
    // Seconds below a minute, negatives included, print as they are: 59 gives "59s" and -5 gives
    // "-5s".
    if (seconds < 60) return std::to_string(seconds) + "s";
    // Whole minutes, truncated: 125 gives "2m".
    if (seconds < 3600) return std::to_string(seconds / 60) + "m";
    const int64_t minutes = seconds % 3600 / 60;
    // Minutes are padded to two digits: 3660 gives "1h 01m" and 7325 gives "2h 02m".
    return std::to_string(seconds / 3600) + "h " + (minutes < 10 ? "0" : "") + std::to_string(minutes) + "m";
}

}  // namespace qm::db
