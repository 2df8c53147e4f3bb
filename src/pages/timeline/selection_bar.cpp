/*
 * Works out what the selection bar shows from the picked ids and the day's chunks, and carries out
 * its file, unfile, delete and split buttons against the store. selection_of builds a Selection
 * once, copying the matching chunks and summing time only for entry kinds; the text helpers and
 * the offers_ checks read from it. Each action writes through db, puts failures into status_text,
 * and clears selected_blocks only after the store accepts the change, so a refused write leaves
 * the picks in place.
 */
#include "pages/timeline/selection_bar.h"

#include "db/db.h"
#include "db/entries.h"
#include "db/settings.h"
#include "db/totals.h"
#include "main/shell/app_state.h"
#include "main/shell/widgets.h"
#include "pages/timeline/day_chart_geometry.h"
#include "pages/timeline/entry_text.h"
#include "text/text.h"

namespace qm::timeline {
namespace {

// Takes every block, whatever its kind, unlike selected_entry_ids.
std::vector<int64_t> ids_of(const std::vector<db::Chunk>& blocks) {
    std::vector<int64_t> ids;
    for (const db::Chunk& c : blocks) ids.push_back(c.id);
    return ids;
}

}  // namespace

std::vector<db::Chunk> chunks_with_ids(const std::vector<db::Chunk>& chunks, const std::vector<int64_t>& ids) {
    std::vector<db::Chunk> out;
    for (const db::Chunk& chunk : chunks) {
        // A linear search per chunk; because the loop runs over the chunks, an id listed twice
        // still yields that chunk once.
        if (std::find(ids.begin(), ids.end(), chunk.id) != ids.end()) out.push_back(chunk);
    }
    return out;
}

Selection selection_of(const std::vector<db::Chunk>& day, const std::vector<int64_t>& ids) {
    Selection s;
    s.selected = chunks_with_ids(day, ids);
    for (const db::Chunk& c : s.selected) {
        // Blocks that are not entries stay in the selection but add no seconds.
        if (db::is_entry_kind(c.kind)) s.seconds += db::length_of(c.start_ts, c.end_ts);
    }
    // Counts every selected block, including blocks that are not entries.
    s.one = s.selected.size() == 1;
    return s;
}

std::vector<int64_t> selected_entry_ids(const std::vector<db::Chunk>& blocks) {
    std::vector<int64_t> ids;
    for (const db::Chunk& c : blocks) {
        if (db::is_entry_kind(c.kind)) ids.push_back(c.id);
    }
    return ids;
}

std::string summary_heading(const Selection& s) {
    // A single pick is named by its app; several are named by their count.
    if (s.one) return s.selected.front().app;
    return std::to_string(s.selected.size()) + " slices picked up";
}

std::string summary_detail(const Selection& s) {
    const std::string duration = db::format_duration(s.seconds);
    if (s.one) {
        const std::string title = text::first_chars(s.selected.front().title, 60);
        // A single pick with a title shows the title, a middle dot and the duration; otherwise
        // only the duration.
        if (!title.empty()) return title + "  \u00b7  " + duration;
    }
    return duration;
}

bool offers_actions(const Selection& s) {
    for (const db::Chunk& c : s.selected) {
        if (db::is_entry_kind(c.kind)) return true;
    }
    return false;
}

bool offers_split(const Selection& s) {
    if (!s.one) return false;
    const db::Chunk& c = s.selected.front();
    // At 121 seconds, split_selection accepts 1 or 2 minutes, since (121 - 1) / 60 = 2.
    return db::length_of(c.start_ts, c.end_ts) >= 121;
}

std::optional<int64_t> parse_whole_number(std::string_view typed) {
    // Trims the text, then defers to the integer parser used for settings.
    return db::parse_setting_int(text::trim(typed));
}

void file_selection(AppState& app, const Selection& s, const std::vector<db::Project>& projects) {
    const Filing filing = picked_filing(projects, app.timeline.picked_project, app.timeline.picked_task);
    // Only entry-kind blocks are filed; other picked blocks are left out of the write.
    const std::vector<int64_t> ids = selected_entry_ids(s.selected);
    if (!db::file_entries(app.db, ids, filing.project, filing.task)) {
        // Nothing was written, so the selection stays for another try.
        app.status_text = "Could not file the selection: the store refused the change.";
        return;
    }
    std::string project_text = "nothing";
    const PickerView view = picker_view(projects, app.timeline.picked_project, app.timeline.picked_task);
    // With no project chosen, the message says "nothing".
    if (view.project != nullptr) project_text = view.project->name;
    // For example, 3 entries totalling 90 minutes give the duration text, then " logged to ", the
    // project name and " (3 slices)".
    app.status_text = db::format_duration(s.seconds) + " logged to " + project_text + " (" +
                      std::to_string(ids.size()) + " slices)";
    app.timeline.selected_blocks.clear();
}

void unfile_selection(AppState& app, const Selection& s) {
    // Unfile and delete pass every picked id, including non-entry kinds.
    if (!db::unfile_entries(app.db, ids_of(s.selected))) {
        app.status_text = "Could not unfile the selection: the store refused the change.";
        return;
    }
    app.timeline.selected_blocks.clear();
}

void delete_selection(AppState& app, const Selection& s) {
    if (!db::delete_entries(app.db, ids_of(s.selected))) {
        app.status_text = "Could not delete the selection: the store refused the change.";
        return;
    }
    app.status_text = std::to_string(s.selected.size()) + " deleted.";
    app.timeline.selected_blocks.clear();
}

void split_selection(AppState& app, const Selection& s) {
    // The split controls are offered only for a single pick, and this guard refuses any other
    // selection too.
    if (!s.one) return;
    const db::Chunk& block = s.selected.front();
    const std::optional<int64_t> minutes = parse_whole_number(app.timeline.split_minutes);
    // Example: a 150-second block allows 1 or 2 minutes, since (150 - 1) / 60 = 2; 3 minutes would
    // put the point at 180, past the end.
    const int64_t length = db::length_of(block.start_ts, block.end_ts);
    // minutes < length / 60 keeps minutes * 60 from overflowing and the point strictly inside.
    if (!minutes || *minutes < 1 || *minutes > (length - 1) / 60) {
        app.status_text = "Split needs a number of minutes inside the block.";
        return;
    }
    // A refused split returns without a message and keeps both the selection and the typed
    // minutes.
    if (!db::split_entry(app.db, block.id, block.start_ts + *minutes * 60)) return;
    app.status_text = "Split.";
    app.timeline.selected_blocks.clear();
    // Clears the minutes field only after a split has succeeded.
    app.timeline.split_minutes.clear();
}

}  // namespace qm::timeline
