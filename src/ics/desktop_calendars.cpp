/*
 * Answers that the computer's own calendars cannot be read yet, for a direct read and for the sync
 * worker alike, and starts the system's account settings without waiting.
 */
#include "ics/desktop_calendars.h"

#include "platform/platform.h"

namespace qm::ics {

std::string read_desktop_calendars() {
    return "Quillmere cannot read this computer's calendars yet. Bring in a calendar file below and it works the "
           "same way.";
}

CalendarSyncResult desktop_calendar_worker() { return {"Quillmere cannot read this computer's calendars yet."}; }

std::optional<std::string> open_account_settings() {
    const platform::StartedProcess started = platform::start_detached_process(platform::account_settings_command());
    // A non-zero error_number means the settings did not start, so the user is told where to go
    // instead.
    if (started.error_number != 0) return "Open your computer's settings and add the account under Online Accounts.";
    return std::nullopt;
}

}  // namespace qm::ics
