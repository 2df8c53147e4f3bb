/*
 * Builds the key that ties cached page data to the connection, and to the database file, it was
 * read through.
 */
#include "main/shell/store_cache.h"

#include <sqlite3.h>

namespace qm {

ConnectionKey connection_key(db::Db& db) {
    ConnectionKey key;
    key.connection = db.connection.get();
    if (key.connection != nullptr) {
        const char* file = sqlite3_db_filename(db.connection.get(), "main");
        if (file != nullptr) key.file = file;
    }
    return key;
}

}  // namespace qm
