/*
 * Reads and writes rows of table chunk, encrypting the app and title texts with the store's field
 * cipher on the way in and decrypting them into Chunk values on the way out. Reads go through
 * prepare and for_each_row, or through for_each_stored_in_range, and every stored row passes
 * through decrypted. Writes go through run_statement, whose result is read as a count of changed
 * rows when present and as failure when absent. Changes to several ids run inside in_transaction,
 * and the first failing statement ends the loop so the whole call returns false.
 */
#include "db/entries.h"

#include "db/chunk_query.h"
#include "db/cipher.h"
#include "db/range_read.h"
#include "db/statement.h"
#include "text/text.h"

namespace qm::db {
namespace {

// Fetches at most one entry by its id; split_entry uses it to read the entry it cuts.
constexpr std::string_view kByIdQuery =
    "SELECT id,start_ts,end_ts,app,title,kind,project_id,task_id FROM chunk WHERE id=?1";

// An absent id becomes the empty SqlValue alternative, the same value unfile_entries writes to
// clear a project or task.
SqlValue optional_id(std::optional<int64_t> id) {
    if (id) return *id;
    return std::monostate{};
}

Chunk decrypted(const Db& db, const StoredChunk& c) {
    return Chunk{c.id, c.start, c.end, decrypt_text(db, c.app), decrypt_text(db, c.title), std::string(c.kind),
                 c.project, c.task};
}

// A row that read_stored_chunk rejects yields nothing, so query_chunks skips it instead of failing
// the whole read.
std::optional<Chunk> read_chunk(const Db& db, sqlite3_stmt* row) {
    const auto stored = read_stored_chunk(row);
    if (!stored) return std::nullopt;
    return decrypted(db, *stored);
}

}  // namespace

// A statement that fails to prepare gives an empty list, the same as no match.
std::vector<Chunk> query_chunks(Db& db, std::string_view sql, const std::vector<int64_t>& values) {
    std::vector<Chunk> chunks;
    std::vector<SqlValue> params(values.begin(), values.end());
    auto statement = prepare(db, sql, params);
    if (!statement) return chunks;
    for_each_row(*statement, [&](sqlite3_stmt* row) {
        if (auto chunk = read_chunk(db, row)) chunks.push_back(std::move(*chunk));
    });
    return chunks;
}

// Which rows overlap and their order come from for_each_stored_in_range; this only decrypts each
// one.
std::vector<Chunk> chunks_in_range(Db& db, int64_t start, int64_t end) {
    std::vector<Chunk> chunks;
    for_each_stored_in_range(db, start, end, [&](const StoredChunk& stored) { chunks.push_back(decrypted(db, stored)); });
    return chunks;
}

std::optional<int64_t> insert_captured_chunk(Db& db, int64_t start, int64_t end, std::string_view exe,
                                             std::string_view app, std::string_view title,
                                             std::string_view kind) {
    // The hash of an empty path would match every other empty path's hash; store none.
    const std::string exe_hash = exe.empty() ? std::string() : text_hash(exe);
    const auto inserted =
        run_statement(db, "INSERT INTO chunk(start_ts,end_ts,app,title,exe_hash,kind) VALUES(?1,?2,?3,?4,?5,?6)",
                      {start, end, encrypt_text(db, app), encrypt_text(db, title), exe_hash, std::string(kind)});
    if (!inserted) return std::nullopt;
    // Read straight after the insert on the same connection, before the rule lookup and update,
    // which add no rows.
    const int64_t id = sqlite3_last_insert_rowid(db.connection.get());
    // Only a recorded activity with a program path is filed by rule: the first auto_rule row with
    // the same hash sets project_id. Should that update fail, the entry stays unfiled and its id
    // is still returned.
    if (!exe_hash.empty() && kind == "activity") {
        if (auto project = query_int(db, "SELECT project_id FROM auto_rule WHERE exe_hash=?1 LIMIT 1", {exe_hash})) {
            run_statement(db, "UPDATE chunk SET project_id=?1 WHERE id=?2", {*project, id});
        }
    }
    return id;
}

// Example: the recorder last left the row ending at 100 and passes last_end 100, so the end moves
// to new_end; had the user shortened it to 80, no row matches and false tells the recorder to stop
// extending it.
bool extend_chunk(Db& db, int64_t id, int64_t new_end, int64_t last_end) {
    // Only while the row still ends where this recorder left it: an entry split, deleted or
    // shortened meanwhile by the user is not stretched back over.
    const auto changed = run_statement(db, "UPDATE chunk SET end_ts=?1 WHERE id=?2 AND end_ts=?3", {new_end, id, last_end});
    return changed.value_or(0) > 0;
}

void add_manual_entry(Db& db, int64_t start, int64_t end, std::string_view text,
                      std::optional<int64_t> project_id, std::optional<int64_t> task_id) {
    // The fixed label goes in app and the user's text in title, both encrypted; exe_hash stays
    // empty, like a capture without a path.
    run_statement(db,
                  "INSERT INTO chunk(start_ts,end_ts,app,title,exe_hash,kind,project_id,task_id)\n"
                  "             VALUES(?1,?2,?3,?4,'','manual',?5,?6)",
                  {start, end, encrypt_text(db, "Added by hand"), encrypt_text(db, text), optional_id(project_id),
                   optional_id(task_id)});
}

// Example: entry 100..200 cut at t=150 becomes 100..150 plus a new row 150..200 with the same
// texts, kind, project, task and exe_hash. A t of 100 or 200, or an unknown id, returns false and
// changes nothing.
bool split_entry(Db& db, int64_t id, int64_t t) {
    const auto found = query_chunks(db, kByIdQuery, {id});
    if (found.empty()) return false;
    const Chunk& entry = found.front();
    if (!(entry.start_ts < t && t < entry.end_ts)) return false;

    // Chunk does not carry exe_hash, so it is read by its own query; if that fails, the second
    // half gets an empty hash.
    std::string exe_hash;
    if (auto statement = prepare(db, "SELECT exe_hash FROM chunk WHERE id=?1", {id});
        statement && sqlite3_step(statement->get()) == SQLITE_ROW) {
        if (const auto stored = column_text(statement->get(), 0)) exe_hash = *stored;
    }
    // The second half goes in first: should it fail, the first half has not lost its time.
    const auto inserted =
        run_statement(db,
                      "INSERT INTO chunk(start_ts,end_ts,app,title,exe_hash,kind,project_id,task_id)\n"
                      "             VALUES(?1,?2,?3,?4,?5,?6,?7,?8)",
                      {t, entry.end_ts, encrypt_text(db, entry.app), encrypt_text(db, entry.title), exe_hash,
                       entry.kind, optional_id(entry.project_id), optional_id(entry.task_id)});
    if (!inserted) return false;
    const auto shortened = run_statement(db, "UPDATE chunk SET end_ts=?1 WHERE id=?2", {t, id});
    // True when the update ran, whatever number of rows it changed.
    return shortened.has_value();
}

std::optional<int64_t> forget_program(Db& db, std::string_view exe) {
    // Matches by the hash of the path, the same text_hash insert_captured_chunk stored.
    return run_statement(db, "DELETE FROM chunk WHERE exe_hash=?1", {text_hash(exe)});
}

int64_t erase_entries_starting_in(Db& db, int64_t start, int64_t end) {
    // Only the start decides: for [100, 200) a row 150..300 goes, a row 50..150 stays.
    return run_statement(db, "DELETE FROM chunk WHERE start_ts >= ?1 AND start_ts < ?2", {start, end}).value_or(0);
}

ForgetAllResult forget_all_activity(Db& db) {
    ForgetAllResult result;
    DbError error;
    // The compaction runs even when the delete failed; each error is kept in its own field.
    if (!run_statement(db, "DELETE FROM chunk", {}, &error)) result.delete_error = std::move(error);
    result.compact_error = vacuum(db);
    return result;
}

namespace {

constexpr std::string_view kFileStatement = "UPDATE chunk SET project_id=?1, task_id=?2 WHERE id=?3";

// Stops at the first id whose update fails; what becomes of the rows already changed is up to
// in_transaction.
bool file_each(Db& db, const std::vector<int64_t>& ids, const SqlValue& project, const SqlValue& task) {
    for (int64_t id : ids) {
        if (!run_statement(db, kFileStatement, {project, task, id})) return false;
    }
    return true;
}

}  // namespace

bool file_entries(Db& db, const std::vector<int64_t>& ids, std::optional<int64_t> project_id,
                  std::optional<int64_t> task_id) {
    // No ids: nothing to do, true without opening a transaction.
    if (ids.empty()) return true;
    return in_transaction(db, [&] { return file_each(db, ids, optional_id(project_id), optional_id(task_id)); });
}

bool unfile_entries(Db& db, const std::vector<int64_t>& ids) {
    if (ids.empty()) return true;
    return in_transaction(db, [&] { return file_each(db, ids, std::monostate{}, std::monostate{}); });
}

bool delete_entries(Db& db, const std::vector<int64_t>& ids) {
    if (ids.empty()) return true;
    return in_transaction(db, [&] {
        for (int64_t id : ids) {
            if (!run_statement(db, "DELETE FROM chunk WHERE id=?1", {id})) return false;
        }
        return true;
    });
}

}  // namespace qm::db
