/*
 * Reads one day's chunks, projects, totals and meetings, and caches them. A later call reuses the
 * cache while the connection, the day bounds and the store's change stamp are all unchanged.
 * bar_selection trims the selected block ids against those chunks, and clears a selection that
 * matches nothing.
 */
#include "pages/timeline_day.h"

#include <utility>

#include "db/settings.h"
#include "db/totals.h"
#include "main/app_state.h"

namespace qm::timeline {

DayData load_day(db::Db& db, const DayRange& day) {
    DayData d;
    d.chunks = db::query_chunks(db, db::kRangeQuery, {day.start, day.end});
    d.projects = db::list_projects(db);
    d.tracked = db::tracked_seconds_of(d.chunks);
    d.unfiled = db::unfiled_seconds_of(d.chunks);
    // Meetings are read only when the setting is "1", and a missing setting counts as "1".
    if (db::get_setting(db, "show_calendar", "1") == "1") d.meetings = db::events_in_range(db, day.start, day.end);
    return d;
}

const DayData& day_data(DayCache& cache, db::Db& db, const DayRange& day) {
    // Read before the day, so a change that lands during the read is seen on the next frame.
    const int64_t stamp = db::change_stamp(db);
    ConnectionKey connection = connection_key(db);
    // All five conditions must hold; a cache that was never filled always reloads, even if its
    // other fields happen to match.
    if (cache.filled && cache.connection == connection && cache.start == day.start && cache.end == day.end &&
        cache.stamp == stamp) {
        return cache.data;
    }
    cache.data = load_day(db, day);
    cache.filled = true;
    // The key is moved only after the comparison above has used it.
    cache.connection = std::move(connection);
    cache.start = day.start;
    cache.end = day.end;
    cache.stamp = stamp;
    return cache.data;
}

std::optional<Selection> bar_selection(AppState& app, const std::vector<db::Chunk>& chunks) {
    if (app.selected_blocks.empty()) return std::nullopt;
    Selection s = selection_of(chunks, app.selected_blocks);
    if (s.selected.empty()) {
        // Clearing stops a selection made on another day from lingering; the next call then
        // returns at the empty check without building a Selection.
        app.selected_blocks.clear();
        return std::nullopt;
    }
    return s;
}

}  // namespace qm::timeline
