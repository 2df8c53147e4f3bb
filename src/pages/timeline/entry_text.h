// Text pieces of the Timeline: cut titles, block labels and project texts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/entries.h"
#include "db/projects.h"

namespace qm::timeline {


// "Away", "Not recorded" or the app name.
std::string block_label(const db::Chunk& block);
// "project · task", "project", or absent when the block is unfiled or its project is not listed.
std::optional<std::string> block_project_text(const db::Chunk& block, const std::vector<db::Project>& projects);

}  // namespace qm::timeline
