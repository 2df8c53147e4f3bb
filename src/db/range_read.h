// The range read of table chunk: the rows overlapping [start, end), oldest first, as stored.
//
// The range condition alone ("end_ts > start AND start_ts < end") can use the start index only
// for its upper bound, so a read of a recent day walks the whole history before it. Entries are
// short except a few (idle nights, hand-added days), so the read is split in two exact halves:
// short entries must start at most kLongEntry seconds before the range, which bounds the walk of
// the start index from both sides; long entries come from a partial index that holds only them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "db/db.h"
#include "db/statement.h"

namespace qm::db {

// Entries longer than this (in seconds) are long: they stand in the partial index chunk_long.
inline constexpr int64_t kLongEntry = 14400;

// The same rows in the same order as the range query, through the two indexes.
inline constexpr std::string_view kRangeRead =
    "SELECT id,start_ts,end_ts,app,title,kind,project_id,task_id FROM chunk\n"
    " WHERE start_ts >= ?1 - 14400 AND start_ts < ?2 AND end_ts > ?1 AND end_ts - start_ts <= 14400\n"
    "UNION ALL\n"
    "SELECT id,start_ts,end_ts,app,title,kind,project_id,task_id FROM chunk\n"
    " WHERE start_ts < ?2 AND end_ts > ?1 AND end_ts - start_ts > 14400\n"
    "ORDER BY start_ts, id";

// The eight chunk columns of the current row as stored, texts not decrypted; valid until the
// next step.
struct StoredChunk {
    int64_t id, start, end;
    std::string_view app, title, kind;
    std::optional<int64_t> project, task;
};
// Absent when a column does not read as its type (the row-reading rule).
std::optional<StoredChunk> read_stored_chunk(sqlite3_stmt* row);

// Hands every row of [start, end) that reads to visit, in the range list's order; a failing step
// ends the walk with what came before.
template <typename Visit>
void for_each_stored_in_range(Db& db, int64_t start, int64_t end, Visit&& visit) {
    auto statement = prepare(db, kRangeRead, {start, end});
    if (!statement) return;
    for_each_row(*statement, [&](sqlite3_stmt* row) {
        if (const auto stored = read_stored_chunk(row)) visit(*stored);
    });
}

}  // namespace qm::db
