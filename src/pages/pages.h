// The work pages' bodies, each drawn by the page router for its tab under the page header.
#pragma once

namespace qm {

struct AppState;
namespace brief {
struct BriefEndpoint;
}

// Timeline: the search results while the search text is not blank, else the day view.
void timeline_page(AppState& app);
void insights_page(AppState& app);
void projects_page(AppState& app);
void reports_page(AppState& app);
// The Client Brief body in its scroll area; its answer poll runs before the page header.
void client_brief_page(AppState& app);
// Same, with the request sent to endpoint instead of the vendor's address.
void client_brief_page(AppState& app, const brief::BriefEndpoint& endpoint);
void appearance_page(AppState& app);
void privacy_page(AppState& app);
void calendar_page(AppState& app);
// Recording, Calendar, Updates and This computer, in cards.
void settings_page(AppState& app);

}  // namespace qm
