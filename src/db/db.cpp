#include "db/db.h"

#include <sqlite3.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/cipher.h"
#include "db/settings.h"
#include "db/statement.h"
#include "platform/platform.h"
#include "text/text.h"

namespace qm::db {
namespace {

constexpr const char* kSchema = R"sql(
PRAGMA journal_mode=WAL;
-- Deleting something has to actually remove it from the file, not just
-- unlink the page and leave the bytes lying there for anyone to read.
PRAGMA secure_delete=ON;
CREATE TABLE IF NOT EXISTS chunk (
    id INTEGER PRIMARY KEY,
    start_ts INTEGER NOT NULL,
    end_ts INTEGER NOT NULL,
    app TEXT NOT NULL DEFAULT '',
    title TEXT NOT NULL DEFAULT '',
    exe_hash TEXT NOT NULL DEFAULT '',
    kind TEXT NOT NULL DEFAULT 'activity',
    project_id INTEGER
);
CREATE INDEX IF NOT EXISTS chunk_start ON chunk(start_ts);
CREATE TABLE IF NOT EXISTS project (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE
);
CREATE TABLE IF NOT EXISTS auto_rule (
    exe_hash TEXT NOT NULL,
    project_id INTEGER NOT NULL,
    PRIMARY KEY (exe_hash, project_id)
);
CREATE TABLE IF NOT EXISTS app_rule (
    exe_hash TEXT PRIMARY KEY,
    exe TEXT NOT NULL DEFAULT '',
    app TEXT NOT NULL DEFAULT '',
    level TEXT NOT NULL DEFAULT 'full'
);
CREATE TABLE IF NOT EXISTS setting (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS task (
    id INTEGER PRIMARY KEY,
    project_id INTEGER NOT NULL,
    name TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS cal_event (
    id INTEGER PRIMARY KEY,
    start_ts INTEGER NOT NULL,
    end_ts INTEGER NOT NULL,
    summary TEXT NOT NULL DEFAULT '',
    uid_hash TEXT NOT NULL UNIQUE
);
CREATE INDEX IF NOT EXISTS cal_start ON cal_event(start_ts);
)sql";

constexpr const char* kMigrations[] = {
    "ALTER TABLE chunk ADD COLUMN task_id INTEGER",
    "ALTER TABLE project ADD COLUMN name_hash TEXT",
    "CREATE UNIQUE INDEX IF NOT EXISTS project_name_hash ON project(name_hash)",
};

// Beyond the schema, and only added to it: a store that holds it opens, reads and records in a
// program that knows only the schema above, and the reverse. The range read uses it.
constexpr const char* kLongEntryIndex =
    "CREATE INDEX IF NOT EXISTS chunk_long ON chunk(start_ts) WHERE end_ts - start_ts > 14400";

// Set while the write-ahead log may still hold pages of erased rows.
constexpr std::string_view kErasedInLog = "erased_in_log";

// Copies the log's pages into the file and truncates the log, waiting up to the busy time for the
// other connections to let go of it.
bool fold_log_back(Db& db) {
    if (!db.connection) return false;
    return sqlite3_wal_checkpoint_v2(db.connection.get(), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) ==
           SQLITE_OK;
}

DbError connection_error(sqlite3* connection, int code) {
    return DbError{code, connection ? sqlite3_errmsg(connection) : sqlite3_errstr(code)};
}

struct IdName {
    int64_t id = 0;
    std::string name;
};

// Reads the (id, name) rows of a legacy query; absent when it cannot be prepared or run.
std::optional<std::vector<IdName>> collect_legacy_rows(Db& db, std::string_view sql) {
    auto statement = prepare(db, sql, {});
    if (!statement) return std::nullopt;
    std::vector<IdName> rows;
    for (bool first = true;; first = false) {
        const int rc = sqlite3_step(statement->get());
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            // A first step that fails means the statement itself could not run.
            if (first) return std::nullopt;
            break;
        }
        auto id = column_int(statement->get(), 0);
        auto name = column_text(statement->get(), 1);
        if (id && name) rows.push_back({*id, std::string(*name)});
    }
    return rows;
}

// Earlier versions stored project and task names in plain; encrypt them, then compact the
// file so the plain names do not linger in its free pages.
void encrypt_legacy_names(Db& db) {
    auto projects = collect_legacy_rows(db, "SELECT id, name FROM project WHERE name_hash IS NULL");
    if (!projects) return;
    bool changed = !projects->empty();
    for (const IdName& row : *projects) {
        run_statement(db, "UPDATE project SET name=?1, name_hash=?2 WHERE id=?3",
                      {encrypt_text(db, row.name), text_hash(row.name), row.id});
    }
    auto tasks = collect_legacy_rows(db, "SELECT id, name FROM task");
    if (!tasks) return;
    for (const IdName& row : *tasks) {
        if (row.name.empty() || !decrypt_text(db, row.name).empty()) continue;
        // Ciphertext under another key (a run under another secret, or a key that could not be
        // read) is someone's task name, not a plain one: encrypting it again would lose it.
        if (has_encrypted_form(row.name)) continue;
        run_statement(db, "UPDATE task SET name=?1 WHERE id=?2", {encrypt_text(db, row.name), row.id});
        changed = true;
    }
    if (changed) vacuum(db);
}

}  // namespace

void ConnectionCloser::operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }

namespace {

// Parents get the usual mode; the folder itself is this user's alone, also when it was made wider
// by an earlier version or another program.
void make_private_folder(const std::string& folder) {
    const std::size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0) platform::make_dirs(folder.substr(0, slash));
    platform::make_dirs(folder, 0700);
    // Only one of this user's own is narrowed; any other is refused when the store opens.
    platform::claim_private_folder(folder);
}

struct KeptStatement {
    sqlite3_stmt* handle = nullptr;
    bool in_use = false;
};

struct SqlTextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

}  // namespace

struct KeptStatements {
    // Nodes never move, so a statement's in_use flag can be handed out while others are added.
    std::unordered_map<std::string, KeptStatement, SqlTextHash, std::equal_to<>> by_sql;
};

void KeptStatementsFree::operator()(KeptStatements* kept) const {
    for (auto& [sql, statement] : kept->by_sql) sqlite3_finalize(statement.handle);
    delete kept;
}

// Before SQLite's first use in the process. Its count of memory in use, kept under a global lock
// on every allocation, is read by nothing here and was a tenth of each recorder pass.
void configure_sqlite_once() {
    static std::once_flag done;
    std::call_once(done, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

std::optional<Db> open_reader(const std::string& file, const crypto::Key& key) {
    configure_sqlite_once();
    if (file.empty()) return std::nullopt;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    Db db;
    db.connection.reset(raw);
    if (rc != SQLITE_OK) return std::nullopt;
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 5000);
    db.key = key;
    return db;
}

void keep_statements(Db& db) {
    if (!db.kept) db.kept.reset(new KeptStatements);
}

std::string data_folder() {
    const std::string base = platform::data_base_dir();
    const std::string folder = platform::join_path(base, "Quillmere");
    if (platform::path_exists(folder)) {
        make_private_folder(folder);
        return folder;
    }
    const std::string earlier = platform::join_path(base, "Tollivane");
    if (platform::path_exists(earlier)) {
        if (!platform::rename_path(earlier, folder)) {
            platform::claim_private_folder(earlier);
            return earlier;
        }
        make_private_folder(folder);
        return folder;
    }
    make_private_folder(folder);
    return folder;
}

std::optional<std::string> data_folder_refusal(const std::string& folder) {
    // A folder that could not be made is no one's: what is opened there fails on its own.
    if (!platform::path_exists(folder)) return std::nullopt;
    auto why = platform::claim_private_folder(folder);
    if (!why) return std::nullopt;
    return "refused the data folder " + platform::absolute_path(folder) + ": " + *why;
}

std::string key_set_aside_notice(const std::string& set_aside_path) {
    // The name alone: the file is always in the data folder, and the sentence fits the status line.
    const std::size_t slash = set_aside_path.find_last_of('/');
    const std::string name = slash == std::string::npos ? set_aside_path : set_aside_path.substr(slash + 1);
    return "Key file set aside as " + name + ": earlier records read empty (see the README to restore it)";
}

std::variant<Db, DbError> open_database() { return open_database_in(data_folder()); }

std::variant<Db, DbError> open_database_in(const std::string& folder) {
    configure_sqlite_once();
    if (auto why = data_folder_refusal(folder)) return DbError{0, *why, false, true};
    // An absolute path never starts with "file:", so a folder name cannot turn into a URI.
    const std::string path = platform::absolute_path(platform::join_path(folder, "tollivane.db"));
    // Files an opener ended mid-write left behind; a writer still at work keeps its own.
    platform::remove_stale_temp_files(folder, {"tollivane.db", "quillmere.key", "tollivane.key"});
    // SQLite gives the log and shared-memory files the database file's mode, so a database file
    // made (or narrowed) to this user's alone keeps all three private, whatever the umask.
    if (!platform::path_exists(path)) platform::create_file_exclusive(path, "", 0, 0600);
    for (const char* suffix : {"", "-wal", "-shm"}) platform::tighten_mode(path + suffix, 0600);
    sqlite3* raw = nullptr;
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    Db db;
    db.connection.reset(raw);
    if (rc != SQLITE_OK) return connection_error(raw, raw ? sqlite3_extended_errcode(raw) : rc);
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 5000);

    char* message = nullptr;
    const int schema_rc = sqlite3_exec(raw, kSchema, nullptr, nullptr, &message);
    if (schema_rc != SQLITE_OK) {
        DbError error{sqlite3_extended_errcode(raw), message ? message : sqlite3_errstr(schema_rc)};
        sqlite3_free(message);
        return error;
    }
    // An erase whose log could not be emptied left old pages in it: they go before anything else
    // is read or written. Only then: emptying the log looks like a change to every other
    // connection. (The connection finds the log once the schema script has read the file.)
    if (get_setting(db, kErasedInLog, "") == "1" && fold_log_back(db)) delete_setting(db, kErasedInLog);
    for (const char* migration : kMigrations) sqlite3_exec(raw, migration, nullptr, nullptr, nullptr);
    // Without it every read is still right, only slower; a store that cannot take it now gets it
    // at a later open.
    sqlite3_exec(raw, kLongEntryIndex, nullptr, nullptr, nullptr);

    auto key = load_or_create_key(folder);
    if (auto* why = std::get_if<std::string>(&key)) return DbError{0, *why, true};
    db.key = std::get<StoreKey>(key).key;
    db.key_unkept = std::get<StoreKey>(key).unkept;
    db.key_set_aside = std::get<StoreKey>(key).set_aside;
    encrypt_legacy_names(db);
    return db;
}

std::optional<DbError> vacuum(Db& db) {
    const int rc = sqlite3_exec(db.connection.get(), "VACUUM", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return std::nullopt;
    return connection_error(db.connection.get(), sqlite3_extended_errcode(db.connection.get()));
}

bool empty_log(Db& db) {
    if (fold_log_back(db)) return true;
    set_setting(db, kErasedInLog, "1");
    return false;
}

std::string last_error_text(Db& db) {
    if (!db.connection) return "no connection";
    return sqlite3_errmsg(db.connection.get());
}

std::optional<int64_t> run_statement(Db& db, std::string_view sql, std::initializer_list<SqlValue> params,
                                     DbError* error) {
    auto statement = prepare(db, sql, params);
    std::optional<int64_t> changed;
    if (statement) changed = execute(db, *statement);
    if (!changed && error != nullptr) {
        sqlite3* connection = db.connection.get();
        *error = connection ? connection_error(connection, sqlite3_extended_errcode(connection))
                            : DbError{SQLITE_MISUSE, "no database connection"};
    }
    return changed;
}

std::optional<int64_t> query_int(Db& db, std::string_view sql, std::initializer_list<SqlValue> params) {
    auto statement = prepare(db, sql, params);
    if (!statement || sqlite3_step(statement->get()) != SQLITE_ROW) return std::nullopt;
    return column_int(statement->get(), 0);
}

int64_t change_stamp(Db& db) {
    // data_version moves when another connection commits; total_changes when this one writes.
    // Both only grow, so their sum changes whenever either does.
    const int64_t version = query_int(db, "PRAGMA data_version", {}).value_or(0);
    return version + sqlite3_total_changes64(db.connection.get());
}

std::string database_file(Db& db) {
    if (!db.connection) return {};
    const char* file = sqlite3_db_filename(db.connection.get(), "main");
    return file != nullptr ? file : "";
}

void skip_commit_sync(Db& db) { run_statement(db, "PRAGMA synchronous=NORMAL", {}); }

// --- statement helpers ---------------------------------------------------------------------

namespace {

// A statement for this call: the one kept for sql when it is free, else one made afresh.
std::optional<Statement> statement_for(Db& db, std::string_view sql) {
    sqlite3* connection = db.connection.get();
    const auto make = [&]() -> sqlite3_stmt* {
        sqlite3_stmt* raw = nullptr;
        const int rc = sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
        if (rc != SQLITE_OK || raw == nullptr) {
            sqlite3_finalize(raw);
            return nullptr;
        }
        return raw;
    };
    if (db.kept) {
        auto it = db.kept->by_sql.find(sql);
        if (it == db.kept->by_sql.end()) {
            sqlite3_stmt* raw = make();
            if (raw == nullptr) return std::nullopt;
            it = db.kept->by_sql.emplace(std::string(sql), KeptStatement{raw, false}).first;
        }
        // A statement still stepping (the same text used inside its own loop) is not shared.
        if (!it->second.in_use) {
            it->second.in_use = true;
            return Statement{std::unique_ptr<sqlite3_stmt, StatementDone>(it->second.handle, StatementDone{&it->second.in_use})};
        }
    }
    sqlite3_stmt* raw = make();
    if (raw == nullptr) return std::nullopt;
    return Statement{std::unique_ptr<sqlite3_stmt, StatementDone>(raw)};
}

}  // namespace

std::optional<Statement> prepare(Db& db, std::string_view sql, std::span<const SqlValue> params) {
    if (!db.connection) return std::nullopt;
    auto statement = statement_for(db, sql);
    if (!statement) return std::nullopt;
    sqlite3_stmt* raw = statement->get();
    if (sqlite3_bind_parameter_count(raw) != static_cast<int>(params.size())) return std::nullopt;
    int index = 1;
    for (const SqlValue& value : params) {
        int bound = SQLITE_OK;
        if (const auto* number = std::get_if<int64_t>(&value)) {
            bound = sqlite3_bind_int64(raw, index, *number);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            bound = sqlite3_bind_text64(raw, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        } else {
            bound = sqlite3_bind_null(raw, index);
        }
        if (bound != SQLITE_OK) return std::nullopt;
        ++index;
    }
    return statement;
}

std::optional<Statement> prepare(Db& db, std::string_view sql, std::initializer_list<SqlValue> params) {
    return prepare(db, sql, std::span<const SqlValue>(params.begin(), params.size()));
}

std::optional<int64_t> execute(Db& db, Statement& statement) {
    int rc = sqlite3_step(statement.get());
    while (rc == SQLITE_ROW) rc = sqlite3_step(statement.get());
    if (rc != SQLITE_DONE) return std::nullopt;
    return sqlite3_changes64(db.connection.get());
}

std::optional<int64_t> column_int(sqlite3_stmt* statement, int column) {
    if (sqlite3_column_type(statement, column) != SQLITE_INTEGER) return std::nullopt;
    return sqlite3_column_int64(statement, column);
}

std::optional<std::optional<int64_t>> column_nullable_int(sqlite3_stmt* statement, int column) {
    const int type = sqlite3_column_type(statement, column);
    if (type == SQLITE_NULL) return std::optional<int64_t>{};
    if (type != SQLITE_INTEGER) return std::nullopt;
    return std::optional<int64_t>{sqlite3_column_int64(statement, column)};
}

std::optional<std::string_view> column_text(sqlite3_stmt* statement, int column) {
    if (sqlite3_column_type(statement, column) != SQLITE_TEXT) return std::nullopt;
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    std::string_view text(data ? data : "", static_cast<std::size_t>(size));
    if (!text::is_valid_utf8(text)) return std::nullopt;
    return text;
}

}  // namespace qm::db
