#include "pages/search_cache.h"

namespace qm::timeline {

const std::vector<db::Chunk>& search_hits(SearchCache& cache, db::Db& db, std::string_view query) {
    // The stamp is read before the search, so a change that lands while it runs is seen next frame.
    const int64_t stamp = db::change_stamp(db);
    const void* connection = db.connection.get();
    if (cache.filled && cache.connection == connection && cache.stamp == stamp && cache.query == query) {
        return cache.hits;
    }
    cache.hits = db::search_entries(db, query, kSearchLimit);
    cache.filled = true;
    cache.connection = connection;
    cache.query = std::string(query);
    cache.stamp = stamp;
    return cache.hits;
}

}  // namespace qm::timeline
