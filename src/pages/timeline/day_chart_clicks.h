// What a click in the day chart does: blocks change the selection, meetings fill the add-by-hand form.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "db/entries.h"
#include "db/meetings.h"

namespace qm {
struct AppState;
}

namespace qm::timeline {

// multi: Ctrl, Shift or the command key held.
void click_block(std::vector<int64_t>& selected, std::optional<int64_t>& picked_project,
                 std::optional<int64_t>& picked_task, const db::Chunk& block, bool multi);

void click_meeting(AppState& app, const db::Meeting& meeting);

}  // namespace qm::timeline
