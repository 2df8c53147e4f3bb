#include "pages/search_cache.h"

#include <sqlite3.h>

#include <utility>

namespace qm::timeline {

ConnectionKey connection_key(db::Db& db) {
    ConnectionKey key;
    key.connection = db.connection.get();
    if (key.connection != nullptr) {
        const char* file = sqlite3_db_filename(db.connection.get(), "main");
        if (file != nullptr) key.file = file;
    }
    return key;
}

const std::vector<db::Chunk>& search_hits(SearchCache& cache, db::Db& db, std::string_view query) {
    // The stamp is read before the search, so a change that lands while it runs is seen next frame.
    const int64_t stamp = db::change_stamp(db);
    ConnectionKey connection = connection_key(db);
    if (cache.filled && cache.connection == connection && cache.stamp == stamp && cache.query == query) {
        return cache.hits;
    }
    cache.hits = db::search_entries(db, query, kSearchLimit, cache.memo);
    cache.filled = true;
    cache.connection = std::move(connection);
    cache.query = std::string(query);
    cache.stamp = stamp;
    return cache.hits;
}

}  // namespace qm::timeline
