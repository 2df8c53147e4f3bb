/*
 * Turns the current row of the range read into a StoredChunk, taking columns in kRangeRead's
 * order.
 */
#include "db/range_read.h"

namespace qm::db {

std::optional<StoredChunk> read_stored_chunk(sqlite3_stmt* row) {
    const auto id = column_int(row, 0);
    const auto start = column_int(row, 1);
    const auto end = column_int(row, 2);
    const auto app = column_text(row, 3);
    const auto title = column_text(row, 4);
    const auto kind = column_text(row, 5);
    const auto project = column_nullable_int(row, 6);
    const auto task = column_nullable_int(row, 7);
    // A single column failing its strict read drops the whole row; a NULL project or task still
    // reads, as an empty inner value.
    if (!id || !start || !end || !app || !title || !kind || !project || !task) return std::nullopt;
    return StoredChunk{*id, *start, *end, *app, *title, *kind, *project, *task};
}

}  // namespace qm::db
