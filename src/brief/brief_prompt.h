// The one text of the user's data that leaves the computer for a brief.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/totals.h"

namespace qm::brief {

inline constexpr const char* kDefaultBriefGoal = "Create a clear client-ready weekly summary.";

// The goal (or the default one when it is blank) and one line per filed total, names as they are.
std::string build_brief_prompt(std::string_view goal, const std::vector<db::FiledTotal>& rows);

}  // namespace qm::brief
