// Drawing the Timeline's header row (day arrows, "Today", "Add time by hand", zoom) and its summary line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "main/shell/days.h"

namespace qm {
struct AppState;
}

namespace qm::timeline {

void day_header(AppState& app, const DayRange& day);
void day_summary_bar(int64_t tracked, int64_t unfiled, std::size_t selected);

}  // namespace qm::timeline
