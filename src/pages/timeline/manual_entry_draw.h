// The add-by-hand card and the notice shown on a day with nothing to show.
#pragma once

#include <vector>

#include "clock/local_time.h"
#include "db/projects.h"

namespace qm {
struct AppState;
}

namespace qm::timeline {

void manual_entry_card(AppState& app, const std::vector<db::Project>& projects, const clock::CivilDate& day);
void empty_day_notice();

}  // namespace qm::timeline
