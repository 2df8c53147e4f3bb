// The Timeline in search mode: the heading over the hits and the list of hits.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "db/entries.h"

namespace qm::timeline {

// "{count} results for \"{trimmed text}\"".
std::string search_heading(std::size_t count, std::string_view typed);
// A hit's local start as "%b %-d  %H:%M".
std::string search_row_when(int64_t start_ts);

// Heading, explanation and the scroll area with the hits.
void search_view(const std::vector<db::Chunk>& hits, std::string_view typed);
void search_results(const std::vector<db::Chunk>& hits);

}  // namespace qm::timeline
