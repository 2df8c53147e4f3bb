// Page data kept between frames while nothing can have changed it: the read is repeated when the
// connection, the inputs or the store's change stamp differ. The stamp moves with every change
// from any connection (other processes included), so no write slips past.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "db/db.h"

namespace qm {

// Which connection data was read through: its address and its database file, since a closed
// connection's address can be reused by the next one.
struct ConnectionKey {
    const void* connection = nullptr;
    std::string file;
    friend bool operator==(const ConnectionKey&, const ConnectionKey&) = default;
};
ConnectionKey connection_key(db::Db& db);

// The range a day's figures are read for.
struct DayKey {
    int64_t start = 0;
    int64_t end = 0;
    friend bool operator==(const DayKey&, const DayKey&) = default;
};

template <class Key, class Data>
struct StoreCache {
    bool filled = false;
    ConnectionKey connection;
    int64_t stamp = 0;
    Key key{};
    Data data{};
};

template <class Key, class Data, class Read>
const Data& cached_read(StoreCache<Key, Data>& cache, db::Db& db, const Key& key, Read read) {
    // Taken before the read: a change landing during it leaves the stamp behind and forces a new read.
    const int64_t stamp = db::change_stamp(db);
    ConnectionKey connection = connection_key(db);
    if (!cache.filled || !(cache.connection == connection) || cache.stamp != stamp || !(cache.key == key)) {
        cache.data = read();
        cache.filled = true;
        cache.connection = std::move(connection);
        cache.stamp = stamp;
        cache.key = key;
    }
    return cache.data;
}

}  // namespace qm
