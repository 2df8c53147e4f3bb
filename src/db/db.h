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
    // Empty unless keep_statements was called; goes before the connection closes.
    std::unique_ptr<KeptStatements, KeptStatementsFree> kept;
};

struct DbError {
    int code = 0;
    std::string message;
    // The open stopped at the store key: the protection secret that wraps it is unusable (a key
    // file that stands is then left as it was).
    bool store_key = false;
};

// <base>/Quillmere, taking over <base>/Tollivane once, readable by this user alone (mode 0700,
// a wider existing folder is narrowed); never fails.
std::string data_folder();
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
