// What the Calendar page keeps between frames.
#pragma once

#include <optional>
#include <string>

namespace qm {

struct CalendarState {
    std::string ics_path;                            // "Path to a .ics file"
    std::optional<std::string> desktop_calendars;    // read on first need, never refreshed
    // The first-run answer given in this run, which holds even when the store refused it.
    std::string choice_this_run;
};

}  // namespace qm
