/*
 * Serves search hits from cache.hits through cached_read, keyed by a copy of the query; only when
 * that read decides the cache is stale does it run search_entries with kSearchLimit and
 * cache.memo.
 */
#include "pages/timeline/search_cache.h"

namespace qm::timeline {

const std::vector<db::Chunk>& search_hits(SearchCache& cache, db::Db& db, std::string_view query) {
    return cached_read(cache.hits, db, std::string(query),
                              [&] { return db::search_entries(db, query, kSearchLimit, cache.memo); });
}

}  // namespace qm::timeline
