// The work pages' bodies, each drawn by the page router for its tab under the page header.
#pragma once

namespace qm {

struct AppState;

// Timeline: the search results while the search text is not blank, else the day view.
void timeline_page(AppState& app);
void insights_page(AppState& app);
void projects_page(AppState& app);
void reports_page(AppState& app);
void calendar_page(AppState& app);
// Recording, Calendar, Updates and This computer, in cards.
void settings_page(AppState& app);

}  // namespace qm
