// The store handle: one SQLite connection with its field cipher, owned by the thread that opened it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
    // Why the key is a new one that could not be kept on disk, so that what is written under it
    // cannot be read at the next open; empty when the key is the stored one.
    std::string key_unkept;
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
// The connection's description of its last failure.
std::string last_error_text(Db& db);

// A bound parameter: NULL, an integer or a text.
using SqlValue = std::variant<std::monostate, int64_t, std::string>;

// Runs one write statement; the number of changed rows, or absent when it fails.
std::optional<int64_t> run_statement(Db& db, std::string_view sql, std::initializer_list<SqlValue> params);
// Reads the single integer of a one-value query; absent when it fails or gives no number.
std::optional<int64_t> query_int(Db& db, std::string_view sql, std::initializer_list<SqlValue> params);
// PRAGMA data_version plus this connection's own change count: differs from an earlier value
// whenever any connection, this one included, has changed the database since.
int64_t change_stamp(Db& db);

}  // namespace qm::db
