// Recorded and hand-added entries: table chunk.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"

namespace qm::db {

struct Chunk {
    int64_t id = 0;
    int64_t start_ts = 0;
    int64_t end_ts = 0;
    std::string app;
    std::string title;
    std::string kind;
    std::optional<int64_t> project_id;
    std::optional<int64_t> task_id;
};

inline constexpr std::string_view kRangeQuery =
    "SELECT id,start_ts,end_ts,app,title,kind,project_id,task_id FROM chunk\n"
    "             WHERE end_ts > ?1 AND start_ts < ?2 ORDER BY start_ts";

std::vector<Chunk> query_chunks(Db& db, std::string_view sql, const std::vector<int64_t>& values);
// Every entry overlapping [start, end), oldest first.
std::vector<Chunk> chunks_in_range(Db& db, int64_t start, int64_t end);

std::optional<int64_t> insert_captured_chunk(Db& db, int64_t start, int64_t end, std::string_view exe,
                                             std::string_view app, std::string_view title,
                                             std::string_view kind);
// Moves the end of entry id to new_end, only while the row still ends at last_end;
// true when a row changed.
bool extend_chunk(Db& db, int64_t id, int64_t new_end, int64_t last_end);
void add_manual_entry(Db& db, int64_t start, int64_t end, std::string_view text,
                      std::optional<int64_t> project_id, std::optional<int64_t> task_id);
bool split_entry(Db& db, int64_t id, int64_t t);
std::vector<Chunk> search_entries(Db& db, std::string_view query, std::size_t limit);

// The lower-cased texts a search has decrypted, kept by row so that the next search decrypts only
// rows whose stored texts changed. A stored value is recognised by its length and a hash of its
// stored form; a new text is always a new stored value (fresh nonce and tag).
struct SearchMemo {
    struct Row {
        int64_t id = 0;
        int64_t start = 0;
        std::size_t app_print = 0;
        std::size_t title_print = 0;
        std::string app_lower;
        std::string title_lower;
    };
    std::array<unsigned char, 32> key_print{};  // of the key the texts were decrypted under
    std::string file;                           // of the database they were read from
    std::vector<Row> rows;                      // the searched entries as last read, by id
    std::vector<uint32_t> newest_first;         // positions in rows, in the search list's order
    std::optional<int64_t> stamp;               // the caller's store stamp when rows were read
};
// search_entries, with the same result, reusing and refreshing memo. store_stamp, when given, is
// a change_stamp of one connection taken before this call: while it equals the stamp memo was
// read at, nothing has changed since and memo is not read again.
std::vector<Chunk> search_entries(Db& db, std::string_view query, std::size_t limit, SearchMemo& memo,
                                  std::optional<int64_t> store_stamp = std::nullopt);
// Number of entries deleted, or absent when the statement failed.
std::optional<int64_t> forget_program(Db& db, std::string_view exe);
bool forget_all_activity(Db& db);

}  // namespace qm::db
