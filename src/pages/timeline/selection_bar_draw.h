// The bar across the bottom of the Timeline while blocks are selected.
#pragma once

#include <vector>

#include "db/projects.h"
#include "pages/timeline/selection_bar.h"

namespace qm {
struct AppState;
}

namespace qm::timeline {

inline constexpr float kSelectionBarHeight = 72.0f;

// The docked bottom panel "assign" with its summary and actions.
void selection_bar(AppState& app, const Selection& s, const std::vector<db::Project>& projects);

}  // namespace qm::timeline
