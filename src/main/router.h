// The central area: the page of the selected tab under its header.
#pragma once

#include "main/shell/app_state.h"

namespace qm {

// Header title and subtitle of each page; the Timeline has none (empty texts).
const char* tab_title(Tab tab);
const char* tab_subtitle(Tab tab);

void central_panel_contents(AppState& app);
void show_page(AppState& app);

}  // namespace qm
