// The computer's own calendars: this program cannot read them yet, and says so; and the system's
// account settings, where the user adds an account.
#pragma once

#include <optional>
#include <string>

namespace qm::ics {

// The one answer of a calendar sync: a sentence for the user.
struct CalendarSyncResult {
    std::string text;
};

std::string read_desktop_calendars();
// The body of the sync worker thread.
CalendarSyncResult desktop_calendar_worker();
// Starts the system's account settings without waiting; absent when they started, else the
// sentence for the user.
std::optional<std::string> open_account_settings();

}  // namespace qm::ics
