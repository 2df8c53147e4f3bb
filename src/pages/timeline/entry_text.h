// Text pieces of the Timeline: cut titles, the meeting summary that must fit its lane, block labels.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/entries.h"
#include "db/projects.h"

namespace qm::timeline {

// The first n characters (code points) of a UTF-8 text.
std::string first_chars(std::string_view utf8, std::size_t n);

// The summary whole when it fits max_width, else cut one character at a time from its end until
// the rest followed by "..." fits (or nothing is left), trailing blanks dropped, then "...".
std::string fit_with_ellipsis(std::string_view text, float max_width,
                              const std::function<float(std::string_view)>& width_of);

// "Away", "Not recorded" or the app name.
std::string block_label(const db::Chunk& block);
// "project · task", "project", or absent when the block is unfiled or its project is not listed.
std::optional<std::string> block_project_text(const db::Chunk& block, const std::vector<db::Project>& projects);

}  // namespace qm::timeline
