// The full-history search decrypts every entry, far too slow to repeat every frame while the hits
// are on screen; its hits are kept until the query text or anything in the store changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"
#include "db/entries.h"

namespace qm::timeline {

inline constexpr std::size_t kSearchLimit = 200;

struct SearchCache {
    bool filled = false;
    const void* connection = nullptr;  // the Db the hits were read through
    std::string query;
    int64_t stamp = 0;  // db::change_stamp when they were read
    std::vector<db::Chunk> hits;
};

// search_entries(db, query, 200), read again only when the query, the connection or the store's
// change stamp differs from the cached read. A change by any connection moves the stamp.
const std::vector<db::Chunk>& search_hits(SearchCache& cache, db::Db& db, std::string_view query);

}  // namespace qm::timeline
