// The calendar's drawn parts that others place: the first-run dialog the frame update shows, and
// the card the Settings page lays out.
#pragma once

#include <string>
#include <vector>

#include "db/meetings.h"
#include "main/shell/app_state.h"

namespace qm::pages {

// The frame update's first-run step: while no calendar choice is made, the modal dialog
// "calendar-setup" over the whole window.
void first_run_calendar_choice(AppState& app);
// The dialog's contents; a click leaves its answer in choice.
void calendar_choice_screen(std::string& choice, const std::vector<std::string>& found);

// The Settings page's Calendar card.
void calendar_settings_card(AppState& app);

// The day's meetings, one row each, with "Log this to a project".
void meetings_list(const std::vector<db::Meeting>& meetings, Tab& tab, std::string& status_text, bool& adding_by_hand,
                   std::string& manual_what, std::string& manual_from, std::string& manual_minutes);

// Text of one or more lines, wrapped at width.
void wrapped_label(std::string_view text, float size, theme::Rgba colour, float width, bool strong = false);

}  // namespace qm::pages
