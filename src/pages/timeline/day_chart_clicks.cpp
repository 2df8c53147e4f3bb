/*
 * Turns clicks in the day chart into state changes. A block click edits the list of selected block
 * ids, and a plain click also picks up the block's project and task. A meeting click fills the
 * add-by-hand form and sets the status line.
 */
#include "pages/timeline/day_chart_clicks.h"

#include <algorithm>
#include <string>

#include "clock/local_time.h"
#include "pages/timeline/day_chart_geometry.h"
#include "main/shell/app_state.h"

namespace qm::timeline {

void click_block(std::vector<int64_t>& selected, std::optional<int64_t>& picked_project,
                 std::optional<int64_t>& picked_task, const db::Chunk& block, bool multi) {
    if (multi) {
        const auto found = std::find(selected.begin(), selected.end(), block.id);
        if (found != selected.end()) {
            // Removes every copy of the id, duplicates included.
            selected.erase(std::remove(selected.begin(), selected.end(), block.id), selected.end());
        } else {
            selected.push_back(block.id);
        }
        return;
    }
    // A plain click on the only selected block deselects it and leaves the picked project and task
    // as they were.
    if (selected.size() == 1 && selected.front() == block.id) {
        selected.clear();
        return;
    }
    selected.assign(1, block.id);
    picked_project = block.project_id;
    picked_task = block.task_id;
}

void click_meeting(AppState& app, const db::Meeting& meeting) {
    const int64_t seconds = seconds_between(meeting.start_ts, meeting.end_ts);
    const int64_t minutes = seconds / 60;
    app.timeline.adding_by_hand = true;
    app.timeline.manual_what = meeting.summary;
    app.timeline.manual_from = clock::format_local(meeting.start_ts, "%H:%M");
    // Minutes are whole and rounded down. A 45-second meeting, or one whose end is not after its
    // start, gives 0 and is logged as 1.
    app.timeline.manual_minutes = std::to_string(minutes == 0 ? 1 : minutes);
    app.status_text = "Meeting ready to log. Pick a project and add it.";
}

}  // namespace qm::timeline
