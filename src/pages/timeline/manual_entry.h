// The add-by-hand form's checks and the entry it writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "clock/local_time.h"
#include "db/projects.h"

namespace qm {
struct AppState;
}

namespace qm::timeline {

struct ClockTime {
    int hour = 0;
    int minute = 0;
};

// "H:MM" or "HH:MM" with nothing after it, blanks around allowed.
std::optional<ClockTime> parse_clock_time(std::string_view typed);

// "Add entry": checks the fields in order, leaving the first failing sentence in status_text, or
// adds the entry on the given day, reports it and closes the form.
void add_entry(AppState& app, const std::vector<db::Project>& projects, const clock::CivilDate& day);

// The header's "Add time by hand": flips the form; opening it with a blank start time puts the
// given current time ("%H:%M") there.
void toggle_adding_by_hand(AppState& app, std::string_view now_hhmm);

}  // namespace qm::timeline
