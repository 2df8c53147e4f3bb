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

// Recorded ("activity") or hand-added ("manual"): the kinds whose time counts and can be filed.
inline bool is_entry_kind(std::string_view kind) { return kind == "activity" || kind == "manual"; }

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
// Files the entries to the project and task (either may be none), unfiles them, or deletes them:
// all the rows in one transaction, so a refused change leaves every one as it was. False then.
bool file_entries(Db& db, const std::vector<int64_t>& ids, std::optional<int64_t> project_id,
                  std::optional<int64_t> task_id);
bool unfile_entries(Db& db, const std::vector<int64_t>& ids);
bool delete_entries(Db& db, const std::vector<int64_t>& ids);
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
// Deletes every entry of every kind that starts in [start, end), whatever its end; the number
// deleted, 0 when the statement fails.
int64_t erase_entries_starting_in(Db& db, int64_t start, int64_t end);

// What became of forgetting everything: the entries can stay when the delete fails, or be gone
// from a file that could not be compacted.
struct ForgetAllResult {
    std::optional<DbError> delete_error;   // the entries were not deleted
    std::optional<DbError> compact_error;  // the file was not compacted
    bool ok() const { return !delete_error && !compact_error; }
};
ForgetAllResult forget_all_activity(Db& db);

}  // namespace qm::db
