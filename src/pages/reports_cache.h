// Page data kept between frames while nothing can have changed it: the read is repeated when the
// connection, the inputs or the store's change stamp differ. The stamp moves with every change
// from any connection (other processes included), so no write slips past.
#pragma once

#include <cstdint>

#include "db/db.h"

namespace qm::pages {

template <class Key, class Data>
struct StoreCache {
    bool filled = false;
    const void* connection = nullptr;
    int64_t stamp = 0;
    Key key{};
    Data data{};
};

template <class Key, class Data, class Read>
const Data& cached_read(StoreCache<Key, Data>& cache, db::Db& db, const Key& key, Read read) {
    // Taken before the read: a change landing during it leaves the stamp behind and forces a new read.
    const int64_t stamp = db::change_stamp(db);
    if (!cache.filled || cache.connection != db.connection.get() || cache.stamp != stamp || !(cache.key == key)) {
        cache.data = read();
        cache.filled = true;
        cache.connection = db.connection.get();
        cache.stamp = stamp;
        cache.key = key;
    }
    return cache.data;
}

}  // namespace qm::pages
