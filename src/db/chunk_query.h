// Reading entries with a statement of the store's own, private to the store's files (and to tests
// that read rows back).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "db/db.h"
#include "db/entries.h"

namespace qm::db {

inline constexpr std::string_view kRangeQuery =
    "SELECT id,start_ts,end_ts,app,title,kind,project_id,task_id FROM chunk\n"
    "             WHERE end_ts > ?1 AND start_ts < ?2 ORDER BY start_ts";

std::vector<Chunk> query_chunks(Db& db, std::string_view sql, const std::vector<int64_t>& values);

}  // namespace qm::db
