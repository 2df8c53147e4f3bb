// The full-history search decrypts every entry, far too slow to repeat every frame while the hits
// are on screen; its hits are kept until the query text or anything in the store changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"
#include "db/entries.h"
#include "main/shell/timeline_state.h"

namespace qm::timeline {

inline constexpr std::size_t kSearchLimit = 200;

// search_entries(db, query, 200), read again only when the query, the connection or the store's
// change stamp differs from the cached read.
const std::vector<db::Chunk>& search_hits(SearchCache& cache, db::Db& db, std::string_view query);

}  // namespace qm::timeline
