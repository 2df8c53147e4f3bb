// The top bar's contents: the search field, its "Clear" button and the status line at the right end.
#pragma once

#include <string>

#include <imgui.h>

namespace qm::timeline {

// Width of the painted field for the width available in the row.
float search_field_width(float available);

void search_box(std::string& search_text, const std::string& status_text);

}  // namespace qm::timeline
