// The store's one addition to the schema, the long-entry index, seen from both sides: a store of
// this version used by a program that knows only the schema script, and such a program's store
// opened by this version.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "db/cipher.h"
#include "db/chunk_query.h"
#include "db/entries.h"
#include "store_fixture.h"

using namespace qm;

namespace {

// What a program without the addition runs at every open.
const char* const kSchemaScript = R"sql(
PRAGMA journal_mode=WAL;
PRAGMA secure_delete=ON;
CREATE TABLE IF NOT EXISTS chunk (id INTEGER PRIMARY KEY, start_ts INTEGER NOT NULL, end_ts INTEGER NOT NULL,
  app TEXT NOT NULL DEFAULT '', title TEXT NOT NULL DEFAULT '', exe_hash TEXT NOT NULL DEFAULT '',
  kind TEXT NOT NULL DEFAULT 'activity', project_id INTEGER);
CREATE INDEX IF NOT EXISTS chunk_start ON chunk(start_ts);
CREATE TABLE IF NOT EXISTS project (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS auto_rule (exe_hash TEXT NOT NULL, project_id INTEGER NOT NULL, PRIMARY KEY (exe_hash, project_id));
CREATE TABLE IF NOT EXISTS app_rule (exe_hash TEXT PRIMARY KEY, exe TEXT NOT NULL DEFAULT '', app TEXT NOT NULL DEFAULT '',
  level TEXT NOT NULL DEFAULT 'full');
CREATE TABLE IF NOT EXISTS setting (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS task (id INTEGER PRIMARY KEY, project_id INTEGER NOT NULL, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS cal_event (id INTEGER PRIMARY KEY, start_ts INTEGER NOT NULL, end_ts INTEGER NOT NULL,
  summary TEXT NOT NULL DEFAULT '', uid_hash TEXT NOT NULL UNIQUE);
CREATE INDEX IF NOT EXISTS cal_start ON cal_event(start_ts);
)sql";
// The constructor runs these after every open and ignores their results, because adding a column a
// second time fails once it already exists.
const char* const kMigrations[] = {
    "ALTER TABLE chunk ADD COLUMN task_id INTEGER",
    "ALTER TABLE project ADD COLUMN name_hash TEXT",
    "CREATE UNIQUE INDEX IF NOT EXISTS project_name_hash ON project(name_hash)",
};
// This is the plain range query: any overlap with [?1, ?2), ordered by start.
const char* const kRangeQuery =
    "SELECT id,start_ts,end_ts,app,title,kind,project_id,task_id FROM chunk\n"
    "             WHERE end_ts > ?1 AND start_ts < ?2 ORDER BY start_ts";

// A connection of a program that knows only the schema script, its migrations and statements.
struct PlainProgram {
    // Owned by this object and closed in the destructor.
    sqlite3* connection = nullptr;

    explicit PlainProgram(const std::string& folder) {
        // This is the same file the store uses in the shared data folder, so both sides read and
        // write one database.
        const std::string path = folder + "/tollivane.db";
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &connection, flags, nullptr), SQLITE_OK);
        // Waits up to 5000 ms for a lock held by another connection instead of failing at once
        // with SQLITE_BUSY.
        sqlite3_busy_timeout(connection, 5000);
        exec(kSchemaScript);
        for (const char* migration : kMigrations) sqlite3_exec(connection, migration, nullptr, nullptr, nullptr);
    }
    ~PlainProgram() { sqlite3_close_v2(connection); }

    void exec(const std::string& sql) {
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
            << sql << ": " << (message ? message : "");
        sqlite3_free(message);
    }
    // Title and exe_hash are bound as empty strings. The returned id comes from
    // sqlite3_last_insert_rowid even if the step failed.
    int64_t record(int64_t start, int64_t end, const std::string& app, const std::string& kind) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(connection,
                           "INSERT INTO chunk(start_ts,end_ts,app,title,exe_hash,kind) VALUES(?1,?2,?3,?4,?5,?6)", -1,
                           &s, nullptr);
        sqlite3_bind_int64(s, 1, start);
        sqlite3_bind_int64(s, 2, end);
        sqlite3_bind_text(s, 3, app.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 4, "", -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 5, "", -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 6, kind.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
        return sqlite3_last_insert_rowid(connection);
    }
    void extend(int64_t id, int64_t end) {
        exec("UPDATE chunk SET end_ts=" + std::to_string(end) + " WHERE id=" + std::to_string(id));
    }
    // Runs kRangeQuery and returns only the ids, in the query's start order.
    std::vector<int64_t> range(int64_t start, int64_t end) {
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(connection, kRangeQuery, -1, &s, nullptr), SQLITE_OK);
        sqlite3_bind_int64(s, 1, start);
        sqlite3_bind_int64(s, 2, end);
        std::vector<int64_t> ids;
        while (sqlite3_step(s) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(s, 0));
        sqlite3_finalize(s);
        return ids;
    }
    // Returns an empty string when preparing fails, when there is no row, or when the first column
    // is NULL.
    std::string text(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW &&
            sqlite3_column_text(s, 0))
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        return out;
    }
    // Maps each object name to its CREATE statement. Objects with NULL sql, such as automatic
    // indexes, are left out.
    std::map<std::string, std::string> schema() {
        std::map<std::string, std::string> out;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(connection, "SELECT name, sql FROM sqlite_master WHERE sql IS NOT NULL", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            out[reinterpret_cast<const char*>(sqlite3_column_text(s, 0))] =
                reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        sqlite3_finalize(s);
        return out;
    }
};

std::vector<int64_t> ids(const std::vector<db::Chunk>& chunks) {
    std::vector<int64_t> out;
    for (const db::Chunk& c : chunks) out.push_back(c.id);
    return out;
}

constexpr int64_t kDay = 86400;
// Rounded down to a day boundary like the seeded days in the other tests.
constexpr int64_t kT = 1'780'000'000 / kDay * kDay;

// Ranges that catch short, long and crossing entries around kT.
const std::pair<int64_t, int64_t> kRanges[] = {
    {kT, kT + kDay}, {kT + kDay, kT + 2 * kDay}, {kT - kDay, kT}, {kT + 3600, kT + 7200}, {kT - 10 * kDay, kT + 10 * kDay},
};

}  // namespace

TEST(SchemaCompat, StoreOfThisVersionServesAProgramThatKnowsOnlyTheSchema) {
    test::TempEnv env;
    // This key is copied out of the store before it closes, so the plain program can write an app
    // name that this version later decrypts (the "Mail" check).
    crypto::Key key{};
    {
        db::Db db = test::open_store_or_fail();
        ASSERT_TRUE(db.connection);
        db::insert_captured_chunk(db, kT + 100, kT + 200, "/usr/bin/code", "Code", "short", "activity");
        db::add_manual_entry(db, kT, kT + kDay, "a whole day", std::nullopt, std::nullopt);
        key = db.key;
    }
    {
        PlainProgram plain(env.data_folder());
        // The store leaves user_version at 0, so the older program sees no version it would have
        // to reject.
        EXPECT_EQ(plain.text("PRAGMA user_version"), "0");
        // These are the short capture and the whole-day manual entry added above.
        EXPECT_EQ(plain.range(kT, kT + kDay).size(), 2u);
        // It records beside this version: an entry that starts short and is extended past the
        // long border, a long one, a short one, and a deletion.
        const int64_t grows = plain.record(kT + 3000, kT + 3001, "", "idle");
        // The end moves to +2, +4002, +8002, +12002 and +16002 seconds after the start. The final
        // update makes the entry 30,000 seconds long, well past the 14,400-second threshold of the
        // partial index.
        for (int64_t end = kT + 3002; end < kT + 3001 + 20000; end += 4000) plain.extend(grows, end);
        plain.extend(grows, kT + 3000 + 30000);
        // A six-hour entry that starts the evening before kT, so only a long-entry lookup can find
        // it from kT's day.
        plain.record(kT - 5 * 3600, kT + 3600, "", "idle");
        db::Db keyed;
        keyed.key = key;
        plain.record(kT + 5000, kT + 5010, db::encrypt_text(keyed, "Mail"), "activity");
        const int64_t gone = plain.record(kT + 6000, kT + 6010, "", "activity");
        plain.exec("DELETE FROM chunk WHERE id=" + std::to_string(gone));
        EXPECT_EQ(plain.text("PRAGMA integrity_check"), "ok");
        // Two earlier rows plus the extended, night and Mail rows. The deleted row does not count.
        EXPECT_EQ(plain.range(kT, kT + kDay).size(), 5u);
    }
    db::Db db = test::open_store_or_fail();
    ASSERT_TRUE(db.connection);
    for (const auto& [start, end] : kRanges) {
        EXPECT_EQ(ids(db::chunks_in_range(db, start, end)), ids(db::query_chunks(db, kRangeQuery, {start, end})))
            << start - kT << " to " << end - kT;
    }
    const auto day = db::chunks_in_range(db, kT, kT + kDay);
    ASSERT_EQ(day.size(), 5u);
    // Rows come in start order: night (kT-5h), whole day (kT), short (kT+100), extended (kT+3000),
    // Mail (kT+5000).
    EXPECT_EQ(day[0].end_ts, kT + 3600) << "the long entry from the night before comes first";
    EXPECT_EQ(day[3].end_ts, kT + 33000) << "the extended entry moved into the long entries";
    EXPECT_EQ(day[4].app, "Mail");
}

TEST(SchemaCompat, StoreOfAProgramThatKnowsOnlyTheSchemaGainsTheIndexAtOpen) {
    test::TempEnv env;
    // PlainProgram opens with SQLITE_OPEN_CREATE, which makes the file but not its folder. Nothing
    // else has created the folder in this test.
    std::filesystem::create_directories(env.data_folder());
    std::map<std::string, std::string> before;
    {
        PlainProgram plain(env.data_folder());
        // Fifty 300-second entries every 600 seconds, then a twelve-hour idle entry across kT and
        // a thirty-hour manual entry.
        for (int i = 0; i < 50; ++i) plain.record(kT + i * 600, kT + i * 600 + 300, "", "activity");
        plain.record(kT - 8 * 3600, kT + 4 * 3600, "", "idle");
        plain.record(kT + 10 * 3600, kT + 40 * 3600, "", "manual");
        before = plain.schema();
        ASSERT_EQ(before.count("chunk_long"), 0u);
    }
    {
        db::Db db = test::open_store_or_fail();
        ASSERT_TRUE(db.connection);
        EXPECT_EQ(test::raw_text(db, "SELECT sql FROM sqlite_master WHERE name='chunk_long'"),
                  "CREATE INDEX chunk_long ON chunk(start_ts) WHERE end_ts - start_ts > 14400");
        EXPECT_EQ(test::raw_text(db, "PRAGMA user_version"), "0");
        for (const auto& [start, end] : kRanges) {
            EXPECT_EQ(ids(db::chunks_in_range(db, start, end)), ids(db::query_chunks(db, kRangeQuery, {start, end})))
                << start - kT << " to " << end - kT;
        }
        // Only the manual entry, which runs from kT+10h to kT+40h, reaches into the next day. The
        // short entries end by kT+29,700.
        EXPECT_EQ(db::chunks_in_range(db, kT + kDay, kT + 2 * kDay).size(), 1u);
    }
    // Everything the program made stands as it made it; the index is the only new object.
    PlainProgram again(env.data_folder());
    std::map<std::string, std::string> after = again.schema();
    // The index survives the plain program's reopen because its script only creates missing
    // objects. After removing it, every other object must match what the program made.
    ASSERT_EQ(after.erase("chunk_long"), 1u);
    EXPECT_EQ(after, before);
    // All 50 short entries plus the idle and manual entries overlap kT's day.
    EXPECT_EQ(again.range(kT, kT + kDay).size(), 52u);
}
