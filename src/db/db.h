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

struct Db {
    std::unique_ptr<sqlite3, ConnectionCloser> connection;
    crypto::Key key{};
};

struct DbError {
    int code = 0;
    std::string message;
};

// <base>/Quillmere, taking over <base>/Tollivane once; never fails.
std::string data_folder();
// Opens <data folder>/tollivane.db with its schema, migrations, key and legacy pass.
std::variant<Db, DbError> open_database();
// Same, for the database of the given data folder (tests and benchmarks).
std::variant<Db, DbError> open_database_in(const std::string& folder);
std::optional<DbError> vacuum(Db& db);

// PRAGMA data_version plus this connection's own change count: differs from an earlier value
// whenever any connection, this one included, has changed the database since.
int64_t change_stamp(Db& db);
// The file the connection has open as its main database; empty without a connection.
std::string database_file(Db& db);
// Commits stop waiting for a sync to disk. In write-ahead-log mode a power cut can then lose only
// the last few commits, never the file.
void skip_commit_sync(Db& db);

}  // namespace qm::db
