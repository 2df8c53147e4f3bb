// What the Timeline's header controls do: the day arrows, "Today" and the zoom slider.
#pragma once

#include <cstddef>
#include <string>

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

}  // namespace qm::timeline
