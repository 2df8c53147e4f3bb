// The Timeline's header row (day arrows, "Today", "Add time by hand", zoom) and its summary line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "main/days.h"

namespace qm {
struct AppState;
}

namespace qm::timeline {

void go_previous_day(AppState& app);
// Does nothing at today: the Timeline never shows a day after it.
void go_next_day(AppState& app);
void go_today(AppState& app);
// The slider's new value: clamped into its range, and fit turned off.
void set_zoom_by_hand(AppState& app, float value);

// "{n} picked up".
std::string picked_up_text(std::size_t selected);

void day_header(AppState& app, const DayRange& day);
void day_summary_bar(int64_t tracked, int64_t unfiled, std::size_t selected);

}  // namespace qm::timeline
