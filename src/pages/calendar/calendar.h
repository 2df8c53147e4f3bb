// The calendar's logic behind its buttons and the frame update's steps, kept apart from drawing
// so it runs without a window.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "db/meetings.h"
#include "main/shell/app_state.h"

namespace qm::pages {

using SteadyTime = std::chrono::steady_clock::time_point;

// One sync at a time: while an answer is pending this does nothing, and the running sync keeps
// its own report flag.
void start_calendar_sync(AppState& app, bool report_when_done, SteadyTime now = std::chrono::steady_clock::now());
// Takes the sync's answer without waiting, if it has come.
void calendar_answer_step(AppState& app);
// Starts an unreported sync while the choice is "desktop", none runs and the last start is at
// least 300 seconds old (or there was none).
void automatic_calendar_sync(AppState& app, SteadyTime now = std::chrono::steady_clock::now());

// Whether the first-run question is still open: no stored answer and none given in this run.
bool calendar_choice_pending(AppState& app);
// What a button of the first-run screen chose ("file" or "none").
void apply_calendar_choice(AppState& app, const std::string& choice);
// The file section's text, which depends on whether a calendar file was found.
const char* calendar_file_section_text(const std::vector<std::string>& found);

// "Import" beside the typed path: the path trimmed of white space, the field left as typed.
void import_typed_path(AppState& app);
// Files dropped on the window in this frame: each .ics path is imported and the Calendar shown.
void import_dropped_files(AppState& app, const std::vector<std::string>& paths);
void remove_all_meetings(db::Db& db, std::string& status_text);

// Fills the add-by-hand form from the meeting and takes the user to the Timeline.
void log_meeting(const db::Meeting& meeting, Tab& tab, std::string& status_text, bool& adding_by_hand,
                 std::string& manual_what, std::string& manual_from, std::string& manual_minutes);

// The Settings card's checkbox changed to on.
void set_calendar_sync(AppState& app, bool on);

}  // namespace qm::pages
