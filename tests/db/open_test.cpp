// Opening the store: data folder, schema, migrations, legacy names, and the files a first run leaves.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

#include "db/cipher.h"
#include "db/csv_export.h"
#include "db/entries.h"
#include "db/projects.h"
#include "db/settings.h"
#include "platform/platform.h"
#include "store_fixture.h"

namespace fs = std::filesystem;
using namespace qm;
using qm::test::raw_exec;
using qm::test::raw_text;

namespace {

// Whitespace runs become one blank, and blanks next to brackets and before commas go, so the
// comparison does not depend on how the statements were laid out.
std::string normalise_sql(const std::string& sql) {
    // First pass: every run of space, tab, newline or carriage return becomes one blank, and
    // leading blanks vanish because nothing is collected yet.
    std::string collapsed;
    for (char c : sql) {
        const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (blank) {
            if (!collapsed.empty() && collapsed.back() != ' ') collapsed += ' ';
        } else {
            collapsed += c;
        }
    }
    // Second pass drops a blank before ')' or ',', after '(' and at the end, since a missing next
    // character counts as ')'; "x ( a , b )" becomes "x (a, b)".
    std::string out;
    for (std::size_t i = 0; i < collapsed.size(); ++i) {
        const char c = collapsed[i];
        if (c == ' ') {
            const char next = i + 1 < collapsed.size() ? collapsed[i + 1] : ')';
            if (next == ')' || next == ',' || (!out.empty() && out.back() == '(')) continue;
        }
        out += c;
    }
    return out;
}

// Maps each schema object's name to its normalised CREATE text; rows whose sql is NULL, such as
// the indexes SQLite makes for UNIQUE and PRIMARY KEY, are left out.
std::map<std::string, std::string> schema_of(db::Db& db) {
    std::map<std::string, std::string> out;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db.connection.get(), "SELECT name, sql FROM sqlite_master WHERE sql IS NOT NULL", -1,
                       &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        out[reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))] =
            normalise_sql(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
    }
    sqlite3_finalize(statement);
    return out;
}

struct Column {
    std::string name, type;
    int not_null = 0;
    std::string default_value;  // "<null>" when none
    int pk = 0;
    bool operator==(const Column&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Column& c) {
    return os << c.name << " " << c.type << " notnull=" << c.not_null << " default=" << c.default_value
              << " pk=" << c.pk;
}

std::vector<Column> columns_of(db::Db& db, const std::string& table) {
    std::vector<Column> out;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db.connection.get(), ("PRAGMA table_info(" + table + ")").c_str(), -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* dflt = sqlite3_column_text(statement, 4);
        out.push_back({reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                       reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)),
                       sqlite3_column_int(statement, 3), dflt ? reinterpret_cast<const char*>(dflt) : "<null>",
                       sqlite3_column_int(statement, 5)});
    }
    sqlite3_finalize(statement);
    return out;
}

// AES-256-GCM straight through OpenSSL, as an outside writer of the stored form would do it.
std::string independent_encrypt(const crypto::Key& key, const std::string& plain) {
    // Fixed nonce bytes 0xA0 to 0xAB; the stored form only needs the nonce alongside the
    // ciphertext, not any particular value.
    unsigned char nonce[12];
    for (int i = 0; i < 12; ++i) nonce[i] = static_cast<unsigned char>(0xA0 + i);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // GCM ciphertext is as long as the plaintext, so the 16-byte tag goes right after it at offset
    // plain.size().
    std::vector<unsigned char> out(plain.size() + 16);
    int n = 0, f = 0;
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce), 1);
    EXPECT_EQ(EVP_EncryptUpdate(ctx, out.data(), &n, reinterpret_cast<const unsigned char*>(plain.data()),
                                static_cast<int>(plain.size())),
              1);
    EXPECT_EQ(EVP_EncryptFinal_ex(ctx, out.data() + n, &f), 1);
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + plain.size()), 1);
    EVP_CIPHER_CTX_free(ctx);
    // Output is lower-case hex of nonce, ciphertext and tag; an empty plaintext gives 2 × (12 +
    // 16) = 56 digits.
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : nonce) hex += {digits[b >> 4], digits[b & 15]};
    for (unsigned char b : out) hex += {digits[b >> 4], digits[b & 15]};
    return hex;
}

// Reads the key file and unwraps it through the platform; failures are recorded as test failures,
// and at most 32 bytes are copied, so a short blob cannot overrun the key.
crypto::Key unwrap_key_file(const std::string& path) {
    auto blob = platform::read_file(path);
    EXPECT_TRUE(blob.has_value()) << path;
    auto plain = blob ? platform::unprotect_data(*blob) : std::nullopt;
    EXPECT_TRUE(plain.has_value());
    crypto::Key key{};
    if (plain) {
        EXPECT_EQ(plain->size(), 32u);
        std::copy_n(plain->begin(), std::min<std::size_t>(32, plain->size()), key.begin());
    }
    return key;
}

int64_t freelist_count(db::Db& db) { return std::stoll(raw_text(db, "PRAGMA freelist_count")); }

// Leaves free pages in the file, so a VACUUM afterwards is visible as a free list of zero.
void make_free_pages(db::Db& db) {
    raw_exec(db, "CREATE TABLE filler(x TEXT)");
    // Each row holds 4000 hex characters, about 200 KB in all, so dropping the table frees many
    // pages.
    for (int i = 0; i < 50; ++i) raw_exec(db, "INSERT INTO filler VALUES(hex(randomblob(2000)))");
    raw_exec(db, "DROP TABLE filler");
    // Writes the WAL back into the main file before the free pages are counted.
    raw_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
}

}  // namespace

// A fresh run makes the folder, a WAL-mode database with secure_delete on, foreign keys off and
// user_version 0, exactly this schema, and a key file.
TEST(OpenDatabase, FirstRunLaysDownFolderSchemaWalAndKey) {
    test::TempEnv env;
    ASSERT_FALSE(fs::exists(env.data_folder()));
    db::Db db = test::open_store_or_fail();
    ASSERT_TRUE(db.connection);

    EXPECT_TRUE(fs::is_directory(env.data_folder()));
    EXPECT_TRUE(fs::is_regular_file(env.data_folder() + "/tollivane.db"));
    EXPECT_EQ(raw_text(db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw_text(db, "PRAGMA secure_delete"), "1");
    EXPECT_EQ(raw_text(db, "PRAGMA foreign_keys"), "0");
    EXPECT_EQ(raw_text(db, "PRAGMA user_version"), "0");

    // Compared as a whole map, so any extra, missing or altered table or index fails; eleven
    // objects in all.
    const std::map<std::string, std::string> expected = {
        {"chunk",
         "CREATE TABLE chunk (id INTEGER PRIMARY KEY, start_ts INTEGER NOT NULL, end_ts INTEGER NOT NULL, app TEXT "
         "NOT NULL DEFAULT '', title TEXT NOT NULL DEFAULT '', exe_hash TEXT NOT NULL DEFAULT '', kind TEXT NOT NULL "
         "DEFAULT 'activity', project_id INTEGER, task_id INTEGER)"},
        {"chunk_start", "CREATE INDEX chunk_start ON chunk(start_ts)"},
        // The one addition: a partial index of the long entries for the range read.
        {"chunk_long", "CREATE INDEX chunk_long ON chunk(start_ts) WHERE end_ts - start_ts > 14400"},
        {"project", "CREATE TABLE project (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, name_hash TEXT)"},
        {"project_name_hash", "CREATE UNIQUE INDEX project_name_hash ON project(name_hash)"},
        {"auto_rule",
         "CREATE TABLE auto_rule (exe_hash TEXT NOT NULL, project_id INTEGER NOT NULL, PRIMARY KEY (exe_hash, "
         "project_id))"},
        {"app_rule",
         "CREATE TABLE app_rule (exe_hash TEXT PRIMARY KEY, exe TEXT NOT NULL DEFAULT '', app TEXT NOT NULL DEFAULT "
         "'', level TEXT NOT NULL DEFAULT 'full')"},
        {"setting", "CREATE TABLE setting (key TEXT PRIMARY KEY, value TEXT NOT NULL)"},
        {"task", "CREATE TABLE task (id INTEGER PRIMARY KEY, project_id INTEGER NOT NULL, name TEXT NOT NULL)"},
        {"cal_event",
         "CREATE TABLE cal_event (id INTEGER PRIMARY KEY, start_ts INTEGER NOT NULL, end_ts INTEGER NOT NULL, summary "
         "TEXT NOT NULL DEFAULT '', uid_hash TEXT NOT NULL UNIQUE)"},
        {"cal_start", "CREATE INDEX cal_start ON cal_event(start_ts)"},
    };
    EXPECT_EQ(schema_of(db), expected);

    // The column check catches what text comparison cannot, such as auto_rule's two-column key
    // with pk positions 1 and 2.
    const std::map<std::string, std::vector<Column>> tables = {
        {"chunk",
         {{"id", "INTEGER", 0, "<null>", 1},
          {"start_ts", "INTEGER", 1, "<null>", 0},
          {"end_ts", "INTEGER", 1, "<null>", 0},
          {"app", "TEXT", 1, "''", 0},
          {"title", "TEXT", 1, "''", 0},
          {"exe_hash", "TEXT", 1, "''", 0},
          {"kind", "TEXT", 1, "'activity'", 0},
          {"project_id", "INTEGER", 0, "<null>", 0},
          {"task_id", "INTEGER", 0, "<null>", 0}}},
        {"project",
         {{"id", "INTEGER", 0, "<null>", 1}, {"name", "TEXT", 1, "<null>", 0}, {"name_hash", "TEXT", 0, "<null>", 0}}},
        {"auto_rule", {{"exe_hash", "TEXT", 1, "<null>", 1}, {"project_id", "INTEGER", 1, "<null>", 2}}},
        {"app_rule",
         {{"exe_hash", "TEXT", 0, "<null>", 1},
          {"exe", "TEXT", 1, "''", 0},
          {"app", "TEXT", 1, "''", 0},
          {"level", "TEXT", 1, "'full'", 0}}},
        {"setting", {{"key", "TEXT", 0, "<null>", 1}, {"value", "TEXT", 1, "<null>", 0}}},
        {"task",
         {{"id", "INTEGER", 0, "<null>", 1},
          {"project_id", "INTEGER", 1, "<null>", 0},
          {"name", "TEXT", 1, "<null>", 0}}},
        {"cal_event",
         {{"id", "INTEGER", 0, "<null>", 1},
          {"start_ts", "INTEGER", 1, "<null>", 0},
          {"end_ts", "INTEGER", 1, "<null>", 0},
          {"summary", "TEXT", 1, "''", 0},
          {"uid_hash", "TEXT", 1, "<null>", 0}}},
    };
    for (const auto& [table, columns] : tables) EXPECT_EQ(columns_of(db, table), columns) << table;

    // The key file unwraps to the store key, and values written under it by an outside AES-GCM
    // writer in the stored form read back.
    const std::string key_path = env.data_folder() + "/quillmere.key";
    ASSERT_TRUE(fs::is_regular_file(key_path));
    const crypto::Key key = unwrap_key_file(key_path);
    EXPECT_EQ(key, db.key);
    EXPECT_FALSE(fs::exists(env.data_folder() + "/tollivane.key"));

    const std::string app = independent_encrypt(key, "Visual Studio Code");
    const std::string title = independent_encrypt(key, "main.cpp \u2014 qu\u00efllmere");
    // The raw insert bypasses the program's own encryption, so reading back proves the stored form
    // matches a plain AES-GCM writer's.
    raw_exec(db, "INSERT INTO chunk(start_ts,end_ts,app,title,exe_hash,kind) VALUES(100,200,'" + app + "','" + title +
                     "','','activity')");
    raw_exec(db, "INSERT INTO setting(key,value) VALUES('brief_openai_key','" + independent_encrypt(key, "sk-test") + "')");
    const auto chunks = db::chunks_in_range(db, 0, 1000);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].app, "Visual Studio Code");
    EXPECT_EQ(chunks[0].title, "main.cpp \u2014 qu\u00efllmere");
    EXPECT_EQ(db::get_encrypted_setting(db, "brief_openai_key"), "sk-test");

    // A second connection finds the same key and the same values.
    db::Db second = test::open_store_or_fail();
    EXPECT_EQ(second.key, db.key);
    EXPECT_EQ(db::chunks_in_range(second, 0, 1000).at(0).app, "Visual Studio Code");
}

// data_folder() moves an earlier Tollivane folder into place with all its contents, exports
// included, and the earlier folder is gone afterwards.
TEST(DataFolder, EarlierFolderIsTakenOverOnceWithItsData) {
    test::TempEnv env;
    const std::string earlier = env.data_base + "/Tollivane";
    fs::create_directories(earlier);
    {
        // An earlier version's store, made in place.
        db::Db old = std::get<db::Db>(db::open_database_in(earlier));
        db::add_project(old, "Acme");
        db::insert_captured_chunk(old, 10, 20, "/usr/bin/vim", "vim", "notes.txt", "activity");
        std::ofstream(earlier + "/quillmere-all.csv") << "old export";
    }
    // The move happens in this call, before any store is opened.
    EXPECT_EQ(db::data_folder(), env.data_folder());
    EXPECT_FALSE(fs::exists(earlier));
    db::Db db = test::open_store_or_fail();
    ASSERT_EQ(db::list_projects(db).size(), 1u);
    EXPECT_EQ(db::list_projects(db)[0].name, "Acme");
    EXPECT_EQ(db::chunks_in_range(db, 0, 100).at(0).title, "notes.txt");
    EXPECT_TRUE(fs::exists(env.data_folder() + "/quillmere-all.csv"));
}

// When both folders already exist nothing is moved or merged.
TEST(DataFolder, BothFoldersLeaveTheEarlierOneAlone) {
    test::TempEnv env;
    fs::create_directories(env.data_base + "/Tollivane");
    std::ofstream(env.data_base + "/Tollivane/marker") << "x";
    fs::create_directories(env.data_folder());
    EXPECT_EQ(db::data_folder(), env.data_folder());
    EXPECT_TRUE(fs::exists(env.data_base + "/Tollivane/marker"));
    EXPECT_FALSE(fs::exists(env.data_folder() + "/marker"));
}

// With none of LOCALAPPDATA, XDG_DATA_HOME or HOME set, the folder is "./Quillmere" relative to
// the working directory.
TEST(DataFolder, WithoutAnyBaseTheWorkingDirectoryHoldsIt) {
    test::TempEnv env;
    const auto previous = fs::current_path();
    fs::current_path(env.root);
    test::set_env("LOCALAPPDATA", nullptr);
    test::set_env("XDG_DATA_HOME", nullptr);
    const char* home = std::getenv("HOME");
    const std::string saved_home = home ? home : "";
    test::set_env("HOME", nullptr);
    const std::string folder = db::data_folder();
    {
        // The store is opened and closed in its own block, while the working directory still
        // points at env.root.
        auto opened = db::open_database();
        EXPECT_TRUE(std::holds_alternative<db::Db>(opened));
    }
    // HOME and the working directory are put back before the checks; the file check uses the
    // absolute env.root path.
    if (!saved_home.empty()) test::set_env("HOME", saved_home.c_str());
    fs::current_path(previous);
    EXPECT_EQ(folder, "./Quillmere");
    EXPECT_TRUE(fs::is_regular_file(env.root + "/Quillmere/tollivane.db"));
}

TEST(OpenDatabase, BadPlacesAndFilesGiveAnOpenError) {
    struct Case {
        const char* name;
        void (*prepare)(const test::TempEnv&);
        int code;
    };
    // Each case gets its own TempEnv, so one case's damage cannot reach the next.
    const Case cases[] = {
        {"data folder cannot be made",
         [](const test::TempEnv& env) {
             // A plain file where the base folder should be: nothing can be made beneath it.
             fs::remove_all(env.data_base);
             std::ofstream(env.data_base) << "not a folder";
         },
         SQLITE_CANTOPEN},
        {"database file full of garbage",
         [](const test::TempEnv& env) {
             fs::create_directories(env.data_folder());
             std::ofstream out(env.data_folder() + "/tollivane.db", std::ios::binary);
             // 4096 deterministic bytes that do not make a valid database file.
             for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((i * 7919) % 251));
         },
         SQLITE_NOTADB},
    };
    for (const Case& c : cases) {
        test::TempEnv env;
        c.prepare(env);
        auto opened = db::open_database();
        ASSERT_TRUE(std::holds_alternative<db::DbError>(opened)) << c.name;
        const auto& error = std::get<db::DbError>(opened);
        // Masking with 0xFF keeps the primary result code, since extended codes add bits above the
        // low byte.
        EXPECT_EQ(error.code & 0xFF, c.code) << c.name << ": " << error.message;
        EXPECT_FALSE(error.message.empty()) << c.name;
    }
}

// Reopening a store already in the current form leaves data and schema as they are and runs no
// VACUUM, so free pages remain.
TEST(OpenDatabase, SecondOpenOfCurrentStoreChangesNothing) {
    test::TempEnv env;
    {
        db::Db db = test::open_store_or_fail();
        db::add_project(db, "Acme");
        db::add_task(db, db::list_projects(db).at(0).id, "Design");
        make_free_pages(db);
        ASSERT_GT(freelist_count(db), 0);
    }
    db::Db db = test::open_store_or_fail();
    EXPECT_GT(freelist_count(db), 0) << "no VACUUM runs when the legacy pass finds nothing";
    const auto projects = db::list_projects(db);
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0].name, "Acme");
    EXPECT_EQ(projects[0].tasks.at(0).name, "Design");
    EXPECT_EQ(schema_of(db).size(), 11u);
}

// A database as an earlier version left it: no task_id, no name_hash, names in plain.
void write_legacy_store(const std::string& folder, const std::vector<std::string>& projects,
                        const std::vector<std::string>& tasks) {
    fs::create_directories(folder);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/tollivane.db").c_str(), &raw), SQLITE_OK);
    // ASSERT inside the lambda returns only from the lambda, so a failed statement is recorded and
    // the later ones still run.
    auto exec = [&](const std::string& sql) { ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; };
    exec("CREATE TABLE chunk (id INTEGER PRIMARY KEY, start_ts INTEGER NOT NULL, end_ts INTEGER NOT NULL, app TEXT NOT "
         "NULL DEFAULT '', title TEXT NOT NULL DEFAULT '', exe_hash TEXT NOT NULL DEFAULT '', kind TEXT NOT NULL "
         "DEFAULT 'activity', project_id INTEGER)");
    exec("CREATE TABLE project (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)");
    exec("CREATE TABLE task (id INTEGER PRIMARY KEY, project_id INTEGER NOT NULL, name TEXT NOT NULL)");
    exec("CREATE TABLE filler(x TEXT)");
    for (int i = 0; i < 50; ++i) exec("INSERT INTO filler VALUES(hex(randomblob(2000)))");
    exec("DROP TABLE filler");
    // Names are pasted into the SQL, so they must not contain a quote; every task goes to project
    // id 1.
    for (const std::string& name : projects) exec("INSERT INTO project(name) VALUES('" + name + "')");
    for (const std::string& name : tasks) exec("INSERT INTO task(project_id,name) VALUES(1,'" + name + "')");
    sqlite3_close(raw);
}

// Opening the legacy store appends task_id and name_hash, encrypts the plain project and task
// names, fills name_hash, and vacuums.
TEST(OpenDatabase, LegacyStoreIsMigratedAndItsNamesEncrypted) {
    test::TempEnv env;
    write_legacy_store(env.data_folder(), {"Acme Rebrand", "Globex"}, {"Design", ""});
    db::Db db = test::open_store_or_fail();

    EXPECT_EQ(columns_of(db, "chunk").back().name, "task_id");
    EXPECT_EQ(columns_of(db, "project").back().name, "name_hash");
    EXPECT_EQ(freelist_count(db), 0) << "VACUUM ran after the names were encrypted";

    const auto projects = db::list_projects(db);
    ASSERT_EQ(projects.size(), 2u);
    EXPECT_EQ(projects[0].name, "Acme Rebrand");
    EXPECT_EQ(projects[1].name, "Globex");
    EXPECT_EQ(raw_text(db, "SELECT name_hash FROM project WHERE id=1"), db::text_hash("Acme Rebrand"));
    EXPECT_EQ(raw_text(db, "SELECT count(*) FROM project WHERE name LIKE 'Acme%'"), "0");
    EXPECT_EQ(db::decrypt_text(db, raw_text(db, "SELECT name FROM project WHERE id=1")), "Acme Rebrand");

    // Listed by name, not id: the empty name (task 2) comes before Design (task 1).
    const auto tasks = db::list_tasks(db, 1);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].name, "");
    EXPECT_EQ(tasks[1].name, "Design");
    EXPECT_EQ(raw_text(db, "SELECT name FROM task WHERE id=2"), "") << "an empty task name is never touched";

    // A name added now is unique regardless of case.
    db::add_project(db, "GLOBEX");
    EXPECT_EQ(db::list_projects(db).size(), 2u);
}

// On open a task name already in the encrypted form is kept byte for byte, and a plain one is
// encrypted.
TEST(OpenDatabase, EncryptedTaskNamesAreLeftAloneAndPlainOnesEncrypted) {
    test::TempEnv env;
    std::string stored_before;
    {
        db::Db db = test::open_store_or_fail();
        db::add_project(db, "Acme");
        db::add_task(db, 1, "Encrypted");
        stored_before = raw_text(db, "SELECT name FROM task WHERE id=1");
        raw_exec(db, "INSERT INTO task(project_id,name) VALUES(1,'Plain from before')");
    }
    db::Db db = test::open_store_or_fail();
    EXPECT_EQ(raw_text(db, "SELECT name FROM task WHERE id=1"), stored_before);
    EXPECT_NE(raw_text(db, "SELECT name FROM task WHERE id=2"), "Plain from before");
    const auto tasks = db::list_tasks(db, 1);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].name, "Encrypted");
    EXPECT_EQ(tasks[1].name, "Plain from before");
}


// One open under a key that is not the stored one, then the stored key put back as the README
// says: every name reads as typed again, task names included.
TEST(OpenDatabase, OneRunUnderAnotherKeyLeavesEveryNameReadable) {
    // Each case runs one open under a key other than the stored one; that open must not rewrite
    // names it cannot read, so that with the stored key back every name reads again.
    struct Case {
        const char* name;
        // Makes the next open run under a key other than the stored one; returns the undo.
        std::function<std::function<void()>(const test::TempEnv&)> foreign_run;
    };
    const Case cases[] = {
        {"another secret",
         [](const test::TempEnv& env) -> std::function<void()> {
             // A different config home means the key file's wrapping secret is not the one it was
             // made under.
             const std::string other = env.root + "/other-config";
             fs::create_directories(other);
             test::set_env("XDG_CONFIG_HOME", other.c_str());
             // That configuration's own secret, made by a store of its own.
             fs::create_directories(env.root + "/other-data");
             // Opening a store elsewhere under that configuration makes its own secret.
             EXPECT_TRUE(std::holds_alternative<db::Db>(db::open_database_in(env.root + "/other-data")));
             // The undo expects the foreign open to have set the old key aside as
             // quillmere.key.unreadable, and puts it back over the key made in the meantime.
             return [&env] {
                 test::set_env("XDG_CONFIG_HOME", env.config.c_str());
                 const std::string key = env.data_folder() + "/quillmere.key";
                 fs::remove(key);
                 fs::rename(key + ".unreadable", key);
             };
         }},
        {"key file unreadable",
         [](const test::TempEnv& env) -> std::function<void()> {
             const std::string key = env.data_folder() + "/quillmere.key";
             fs::rename(key, env.root + "/kept.key");
             // A directory where the key file should be cannot be read as one.
             fs::create_directory(key);
             return [&env, key] {
                 fs::remove(key);
                 fs::rename(env.root + "/kept.key", key);
             };
         }},
    };
    for (const Case& c : cases) {
        test::TempEnv env;
        {
            db::Db db = test::open_store_or_fail();
            db::add_project(db, "Acme");
            db::add_task(db, 1, "Design");
            db::add_task(db, 1, "Review");
            db::insert_captured_chunk(db, 100, 160, "/usr/bin/editor", "Editor", "Quarterly plan", "activity");
        }
        const std::function<void()> restore = c.foreign_run(env);
        {
            db::Db foreign = test::open_store_or_fail();
            EXPECT_TRUE(foreign.connection) << c.name;
            if (foreign.connection) {
                // Under the wrong key an encrypted task name reads as empty.
                EXPECT_EQ(db::list_tasks(foreign, 1).at(0).name, "") << c.name;
            }
        }
        restore();
        db::Db db = test::open_store_or_fail();
        ASSERT_TRUE(db.connection) << c.name;
        // Once the stored key is back, key_unkept is empty.
        EXPECT_EQ(db.key_unkept, "") << c.name;
        const auto projects = db::list_projects(db);
        ASSERT_EQ(projects.size(), 1u) << c.name;
        EXPECT_EQ(projects[0].name, "Acme") << c.name;
        ASSERT_EQ(projects[0].tasks.size(), 2u) << c.name;
        EXPECT_EQ(projects[0].tasks[0].name, "Design") << c.name;
        EXPECT_EQ(projects[0].tasks[1].name, "Review") << c.name;
        const auto chunks = db::chunks_in_range(db, 0, 1000);
        ASSERT_EQ(chunks.size(), 1u) << c.name;
        EXPECT_EQ(chunks[0].title, "Quarterly plan") << c.name;
        EXPECT_EQ(chunks[0].app, "Editor") << c.name;
    }
}

TEST(StoredForm, EncryptedFormIsEvenHexOfNonceCiphertextAndTag) {
    // The encrypted form is even-length hex of at least 56 digits: a 12-byte nonce plus a 16-byte
    // tag, with anything more being ciphertext.
    const std::string hex56(56, 'a');
    const struct {
        std::string stored;
        bool encrypted;
    } cases[] = {
        {"", false},
        {"Design", false},
        {std::string(54, '0'), false},         // shorter than nonce and tag
        {hex56, true},                          // nonce and tag of an empty ciphertext
        {hex56 + "0", false},                   // odd
        {std::string(58, 'F'), true},           // upper case reads as hex too
        {hex56.substr(0, 20) + "g" + hex56.substr(21) + "00", false},
        {std::string(60, '1') + " ", false},
    };
    // Case by case: 54 digits are too short, an odd length fails, upper case counts, a 'g' breaks
    // it, a trailing blank breaks it, and 58 F's is one byte of ciphertext.
    for (const auto& c : cases) EXPECT_EQ(db::has_encrypted_form(c.stored), c.encrypted) << '"' << c.stored << '"';
    test::TempEnv env;
    db::Db db = test::open_store_or_fail();
    EXPECT_TRUE(db::has_encrypted_form(db::encrypt_text(db, "x")));
}
// Legacy names equal but for case: the second keeps its plain name and a NULL name_hash, since its
// hash would clash with the first's unique one.
TEST(OpenDatabase, LegacyNamesEqualButForCaseKeepTheSecondPlainAtEveryOpen) {
    test::TempEnv env;
    write_legacy_store(env.data_folder(), {"Acme", "ACME"}, {});
    for (int open = 0; open < 2; ++open) {
        db::Db db = test::open_store_or_fail();
        EXPECT_EQ(raw_text(db, "SELECT name FROM project WHERE id=2"), "ACME") << "open " << open;
        EXPECT_EQ(raw_text(db, "SELECT count(*) FROM project WHERE name_hash IS NULL"), "1");
        // The free pages made in the first pass are gone at the second open, so each open that
        // finds the plain name also vacuums.
        EXPECT_EQ(freelist_count(db), 0);
        make_free_pages(db);
    }
}

// A folder name that reads like a SQLite URI is still opened as a file path under the working
// directory.
TEST(OpenDatabase, FolderNameThatLooksLikeAUriIsAPlainPath) {
    test::TempEnv env;
    const auto previous = fs::current_path();
    fs::current_path(env.root);
    // Relative on purpose: opened as given, this would be read as a URI naming an in-memory store.
    test::set_env("LOCALAPPDATA", "file:base?mode=memory&cache=shared#x");
    std::string file_name;
    {
        db::Db db = test::open_store_or_fail();
        db::insert_captured_chunk(db, 0, 10, "/a", "A", "kept on disk", "activity");
        // SQLite reports the main file's absolute path, which shows where the data went.
        file_name = sqlite3_db_filename(db.connection.get(), "main");
    }
    fs::current_path(previous);
    const std::string expected = env.root + "/file:base?mode=memory&cache=shared#x/Quillmere/tollivane.db";
    EXPECT_EQ(file_name, expected);
    EXPECT_TRUE(fs::is_regular_file(expected));
    // The same folder given as an absolute path reaches the same file and its row.
    test::set_env("LOCALAPPDATA", (env.root + "/file:base?mode=memory&cache=shared#x").c_str());
    db::Db again = test::open_store_or_fail();
    EXPECT_EQ(db::chunks_in_range(again, 0, 100).size(), 1u);
}

// Under umask 000 another account could read whatever the program makes with default modes.
TEST(OpenDatabase, FolderStoreAndExportsAreThisUsersAloneWhateverTheUmask) {
    test::TempEnv env;
    const mode_t old_mask = ::umask(0);
    test::set_env("LOCALAPPDATA", (env.data_base + "/deeper/base").c_str());
    const std::string folder = env.data_base + "/deeper/base/Quillmere";
    {
        db::Db db = test::open_store_or_fail();
        ASSERT_TRUE(db.connection);
        db::insert_captured_chunk(db, 10, 20, "/usr/bin/vim", "vim", "notes.txt", "activity");
        EXPECT_EQ(platform::file_mode(folder), 0700);
        EXPECT_EQ(platform::file_mode(env.data_base + "/deeper"), 0755) << "parents get the usual mode";
        for (const char* name : {"tollivane.db", "tollivane.db-wal", "tollivane.db-shm", "quillmere.key"})
            EXPECT_EQ(platform::file_mode(folder + "/" + name), 0600) << name;
        // The saved export lands in the data folder and the message names its full path.
        EXPECT_EQ(db::save_export_file("quillmere-all.csv", "a,b\n"), "Saved " + folder + "/quillmere-all.csv");
        EXPECT_EQ(platform::file_mode(folder + "/quillmere-all.csv"), 0600);
    }
    ::umask(old_mask);
}

// Modes widened after the fact are narrowed again: the folder by data_folder(), the database files
// by opening, an export when it is replaced.
TEST(OpenDatabase, WiderFolderAndFilesFromBeforeAreNarrowed) {
    test::TempEnv env;
    {
        db::Db db = test::open_store_or_fail();
        ASSERT_TRUE(db.connection);
    }
    const std::string folder = env.data_folder();
    ASSERT_TRUE(platform::chmod_path(folder, 0755));
    ASSERT_TRUE(platform::chmod_path(folder + "/tollivane.db", 0644));
    // Written at 0644 and then set to 0644, so the mode is 0644 whatever the umask.
    ASSERT_TRUE(platform::write_file(folder + "/quillmere-report.csv", std::string("old"), nullptr, 0644));
    ASSERT_TRUE(platform::chmod_path(folder + "/quillmere-report.csv", 0644));
    EXPECT_EQ(db::data_folder(), folder);
    EXPECT_EQ(platform::file_mode(folder), 0700);
    db::Db db = test::open_store_or_fail();
    ASSERT_TRUE(db.connection);
    for (const char* name : {"tollivane.db", "tollivane.db-wal", "tollivane.db-shm"})
        EXPECT_EQ(platform::file_mode(folder + "/" + name), 0600) << name;
    db::save_export_file("quillmere-report.csv", "new");
    EXPECT_EQ(platform::file_mode(folder + "/quillmere-report.csv"), 0600) << "a replaced export is narrowed too";

    // An earlier version's folder taken over is narrowed as it arrives.
    test::TempEnv other;
    const std::string earlier = other.data_base + "/Tollivane";
    fs::create_directories(earlier);
    // An earlier folder left wide open comes across as 0700 once taken over.
    ASSERT_TRUE(platform::chmod_path(earlier, 0777));
    EXPECT_EQ(db::data_folder(), other.data_folder());
    EXPECT_EQ(platform::file_mode(other.data_folder()), 0700);
}
