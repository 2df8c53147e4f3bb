/*
 * Reads the Timeline's data for one day range and keeps the block selection in step with it.
 * load_day reads the chunks in the range, the project list and the totals over those chunks. It
 * reads the meetings only when the show_calendar setting is "1", which is also its value when
 * unset. day_data serves this through cached_read, keyed by the range's start and end.
 */
#include "pages/timeline/day_data.h"

#include <utility>

#include "db/settings.h"
#include "db/totals.h"
#include "main/shell/app_state.h"

namespace qm::timeline {

DayData load_day(db::Db& db, const DayRange& day) {
    DayData d;
    d.chunks = db::query_chunks(db, db::kRangeQuery, {day.start, day.end});
    d.projects = db::list_projects(db);
    d.tracked = db::tracked_seconds_of(d.chunks);
    d.unfiled = db::unfiled_seconds_of(d.chunks);
    if (db::get_setting(db, "show_calendar", "1") == "1") d.meetings = db::events_in_range(db, day.start, day.end);
    return d;
}

const DayData& day_data(DayCache& cache, db::Db& db, const DayRange& day) {
    return cached_read(cache, db, DayKey{day.start, day.end}, [&] { return load_day(db, day); });
}

std::optional<Selection> bar_selection(AppState& app, const std::vector<db::Chunk>& chunks) {
    if (app.timeline.selected_blocks.empty()) return std::nullopt;
    Selection s = selection_of(chunks, app.timeline.selected_blocks);
    // Selected ids that name no chunk of this day are dropped from the app state, not just hidden.
    if (s.selected.empty()) {
        app.timeline.selected_blocks.clear();
        return std::nullopt;
    }
    return s;
}

}  // namespace qm::timeline
