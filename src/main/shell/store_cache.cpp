#include "main/shell/store_cache.h"

namespace qm {

ConnectionKey connection_key(db::Db& db) {
    return ConnectionKey{db.connection.get(), db::database_file(db)};
}

}  // namespace qm
