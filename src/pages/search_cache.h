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

// Which connection derived data was read through: its address and its database file, since a
// closed connection's address can be reused by the next one.
struct ConnectionKey {
    const void* connection = nullptr;
    std::string file;
    friend bool operator==(const ConnectionKey&, const ConnectionKey&) = default;
};
ConnectionKey connection_key(db::Db& db);

struct SearchCache {
    bool filled = false;
    ConnectionKey connection;
    std::string query;
    int64_t stamp = 0;  // db::change_stamp when they were read
    std::vector<db::Chunk> hits;
    db::SearchMemo memo;  // texts already decrypted, so a changed store costs only its changes
};

// search_entries(db, query, 200), read again only when the query, the connection or the store's
// change stamp differs from the cached read. A change by any connection moves the stamp.
const std::vector<db::Chunk>& search_hits(SearchCache& cache, db::Db& db, std::string_view query);

}  // namespace qm::timeline
