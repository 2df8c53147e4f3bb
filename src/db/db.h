// The store handle: one SQLite connection with its field cipher, owned by the thread that opened it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "crypto/crypto.h"

struct sqlite3;

namespace qm::db {

struct ConnectionCloser {
    void operator()(sqlite3* connection) const;
};

// Statements kept prepared on one connection; see keep_statements.
struct KeptStatements;
struct KeptStatementsFree {
    void operator()(KeptStatements* kept) const;
};

struct Db {
    std::unique_ptr<sqlite3, ConnectionCloser> connection;
    crypto::Key key{};
    // Why the key is a new one that could not be kept on disk, so that what is written under it
    // cannot be read at the next open; empty when the key is the stored one.
    std::string key_unkept;
    // Where this open moved a key file that could not be unwrapped (what was written under it now
    // reads empty); empty when none was set aside.
    std::string key_set_aside;
    // Empty unless keep_statements was called; goes before the connection closes.
    std::unique_ptr<KeptStatements, KeptStatementsFree> kept;
};

struct DbError {
    int code = 0;
    std::string message;
    // The open stopped at the store key: the protection secret that wraps it is unusable (a key
    // file that stands is then left as it was).
    bool store_key = false;
    // The open refused the data folder itself (see data_folder_refusal).
    bool folder = false;
};

// <base>/Quillmere, taking over <base>/Tollivane once, readable by this user alone (mode 0700,
// a wider existing folder of this user's is narrowed); never fails.
std::string data_folder();
// Why the data folder must not be used (another account's, writable by others, or reached
// through another account's link), as a sentence for the user; absent when it is this user's.
// Opening the store refuses such a folder, and nothing is written there.
std::optional<std::string> data_folder_refusal(const std::string& folder);
// The sentence that says once that an open set a key file aside (naming it) and where the way
// back is told.
std::string key_set_aside_notice(const std::string& set_aside_path);
// Opens <data folder>/tollivane.db with its schema, migrations, key and legacy pass.
std::variant<Db, DbError> open_database();
// Same, for the database of the given data folder (tests and benchmarks).
std::variant<Db, DbError> open_database_in(const std::string& folder);
std::optional<DbError> vacuum(Db& db);
// Copies every page of the write-ahead log back into the database file and empties the log, so
// that no copy of what was erased stays in it. Waits for the other connections up to the busy
// time; false when they kept it from completing, the log then still holding old pages until the
// next open_database empties it before anything else.
bool empty_log(Db& db);
// The connection's description of its last failure.
std::string last_error_text(Db& db);
// Another connection to the same file, read-only, with the same key: for a worker thread, which
// opens its own. Absent when it cannot be opened.
std::optional<Db> open_reader(const std::string& file, const crypto::Key& key);
// From now on every statement run through db stays prepared on its connection between calls,
// for a connection that runs the same few statements every second.
void keep_statements(Db& db);

// PRAGMA data_version plus this connection's own change count: differs from an earlier value
// whenever any connection, this one included, has changed the database since.
int64_t change_stamp(Db& db);
// The file the connection has open as its main database; empty without a connection.
std::string database_file(Db& db);
// Commits stop waiting for a sync to disk. In write-ahead-log mode a power cut can then lose only
// the last few commits, never the file.
void skip_commit_sync(Db& db);

}  // namespace qm::db
