// The stored forms of encrypted and hashed texts, and the key file.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <variant>

#include "db/cipher.h"
#include "db/settings.h"
#include "platform/platform.h"
#include "store_fixture.h"

namespace fs = std::filesystem;
using namespace qm;

namespace {

using CipherTest = test::StoreTest;

// An empty text also passes, since all_of holds for no elements; upper-case digits make it fail.
bool is_lower_hex(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Each byte is cast to unsigned char first, because std::toupper is undefined for negative values,
// which bytes above 0x7F give where char is signed.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Empty plain text is stored as empty, and an empty stored value reads back as empty rather than
// as a failure.
TEST_F(CipherTest, EmptyTextStaysEmptyBothWays) {
    EXPECT_EQ(db::encrypt_text(db, ""), "");
    EXPECT_EQ(db::decrypt_text(db, ""), "");
}

// The same text encrypted twice gives two different stored values, yet both decrypt to the
// original.
TEST_F(CipherTest, EachEncryptionIsFreshAndReadsBack) {
    const std::string a = db::encrypt_text(db, "Quarterly report.xlsx - Excel");
    const std::string b = db::encrypt_text(db, "Quarterly report.xlsx - Excel");
    EXPECT_NE(a, b);
    EXPECT_EQ(db::decrypt_text(db, a), "Quarterly report.xlsx - Excel");
    EXPECT_EQ(db::decrypt_text(db, b), "Quarterly report.xlsx - Excel");

    const std::string one = db::encrypt_text(db, "x");
    // 58 hex digits are 29 bytes: a 12-byte nonce, 1 byte of text and a 16-byte tag, each byte
    // written as two lower-case digits.
    EXPECT_EQ(one.size(), 58u);
    EXPECT_TRUE(is_lower_hex(one)) << one;
    const std::string word = "\u65e5\u672c\u8a9e";  // 9 UTF-8 bytes
    // The overhead stays at 56 digits, and the 9 text bytes add 18.
    EXPECT_EQ(db::encrypt_text(db, word).size(), 56u + 18u);
    EXPECT_EQ(db::decrypt_text(db, db::encrypt_text(db, word)), word);
    // Decoding accepts upper-case digits, so the same value written in capitals still decrypts.
    EXPECT_EQ(db::decrypt_text(db, upper(one)), "x") << "upper-case hex reads like lower-case";
}

TEST_F(CipherTest, DamagedOrForeignValuesReadAsEmpty) {
    const std::string good = db::encrypt_text(db, "secret title");
    std::string flipped = good;
    // Digit 30 lies past the 24 nonce digits, inside the sealed part, so the tag check fails when
    // decrypting.
    flipped[30] = flipped[30] == '0' ? '1' : '0';
    // Every case must decrypt to an empty string: values too short to hold a nonce and tag, values
    // that are not hex, plain text, or a value sealed under a different key.
    const struct {
        const char* name;
        std::string stored;
    } cases[] = {
        {"one digit changed", flipped},
        {"cut to 24 digits", good.substr(0, 24)},
        {"cut to 20 digits", good.substr(0, 20)},
        {"nonce and part of the tag only", good.substr(0, 24 + 20)},
        {"plain text of an earlier version", "Inbox - Outlook"},
        {"hex that is not ours", std::string(80, 'a')},
        {"not hex at all", "zz-not-hex-zz-not-hex-zz-not-hex"},
        {"under another key", [] {
             // A second Db whose key bytes are all sevens seals a value that the fixture's key
             // cannot open.
             db::Db other;
             other.key.fill(7);
             return db::encrypt_text(other, "secret title");
         }()},
    };
    for (const auto& c : cases) EXPECT_EQ(db::decrypt_text(db, c.stored), "") << c.name;
}

TEST_F(CipherTest, DecryptedBytesThatAreNotUtf8GetReplacementCharacters) {
    // Sealed through the cipher directly, since encrypt_text is only ever handed text.
    unsigned char nonce[12] = {};
    // 0xFF can never appear in UTF-8, so decryption must put U+FFFD in its place and keep the
    // bytes around it.
    const unsigned char plain[] = {'a', 0xFF, 'b'};
    auto sealed = crypto::aes_gcm_seal(db.key, nonce, plain, sizeof plain);
    ASSERT_TRUE(sealed);
    std::string stored;
    db::hex_encode(nonce, sizeof nonce, stored);
    db::hex_encode(sealed->data(), sealed->size(), stored);
    EXPECT_EQ(db::decrypt_text(db, stored), "a\uFFFDb");
}

TEST(HexDecode, ReadsPairsAtEvenPositionsAndSkipsTheRest) {
    const struct {
        std::string hex;
        crypto::Bytes bytes;
    } cases[] = {
        {"", {}},
        {"00ff7a", {0x00, 0xFF, 0x7A}},
        {"ABcd", {0xAB, 0xCD}},
        {"abc", {0xAB}},                    // a last odd digit is dropped
        {"zz01", {0x01}},                   // a pair that does not read is skipped
        {"+a0b", {0x0A, 0x0B}},             // a plus before a single digit reads
        {"-1", {}},                         // a sign that is not allowed
        {"++", {}},
        {"\xC3\xA9" "12", {0x12}},          // a two-byte character fills one pair
        {"a\xC3\xA9" "1", {}},              // pairs that cut the character are skipped
        {"\xE2\x82\xAC" "12", {}},          // a three-byte character shifts every later pair
        {"0012\x80" "3", {0x00}},             // a pair before a stray continuation byte is skipped
        {"00zz\xC3\xA9" "ab", {0x00, 0xAB}},  // plain pairs, then ones that do not read, then plain
    };
    // got starts non-empty and is reused across cases, so each exact match shows that hex_decode
    // replaces its output instead of appending to it.
    crypto::Bytes got = {0xEE};
    for (const auto& c : cases) {
        db::hex_decode(c.hex, got);
        EXPECT_EQ(got, c.bytes) << c.hex;
    }

    // Unlike hex_decode, hex_encode appends: the existing "ab" stays in front of the new digits.
    std::string out = "ab";
    const unsigned char bytes[] = {0x01, 0xAB, 0xFF};
    db::hex_encode(bytes, sizeof bytes, out);
    EXPECT_EQ(out, "ab01abff");
}

// Both spellings of the same path share one hash, so lower-casing happens before hashing.
TEST(TextHash, LowerCasesFullyThenHashes) {
    const std::string h = db::text_hash("C:\\Program Files\\App\\App.exe");
    EXPECT_EQ(h, db::text_hash("C:\\PROGRAM FILES\\APP\\APP.EXE"));
    EXPECT_EQ(h.size(), 64u);
    EXPECT_TRUE(is_lower_hex(h));
    // 64 lower-case hex digits are 32 bytes; this fixed value pins the hash of "abc", the
    // lower-cased input.
    EXPECT_EQ(db::text_hash("ABC"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Lower-casing covers letters beyond ASCII too, such as É and Δ.
    EXPECT_EQ(db::text_hash("\u00c9COLE \u0394"), db::text_hash("\u00e9cole \u03b4"));
    EXPECT_NE(db::text_hash("a"), db::text_hash("b"));
    // The dotted capital I lower-cases to two code points; the hash is of that longer text.
    EXPECT_EQ(db::text_hash("\u0130"), db::text_hash("i\u0307"));
}

// --- key file -------------------------------------------------------------------------------

namespace {

// protect_data wraps the bytes; if wrapping fails, the test records a failure and the helper
// returns an empty blob.
platform::Bytes wrap(const platform::Bytes& plain) {
    auto blob = platform::protect_data(plain);
    EXPECT_TRUE(blob);
    return blob.value_or(platform::Bytes{});
}

// The parent folders are created first, because the data folder may not exist yet in a fresh
// TempEnv.
void write_bytes(const std::string& path, const platform::Bytes& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(platform::write_file(path, bytes.data(), bytes.size()));
}

platform::Bytes read_bytes(const std::string& path) { return platform::read_file(path).value_or(platform::Bytes{}); }

// The unwrapped content must be exactly 32 bytes to count as a key; a missing file, a failed
// unwrap or any other length gives nullopt.
std::optional<crypto::Key> unwrap_file(const std::string& path) {
    auto blob = platform::read_file(path);
    if (!blob) return std::nullopt;
    auto plain = platform::unprotect_data(*blob);
    if (!plain || plain->size() != 32) return std::nullopt;
    crypto::Key key{};
    std::copy(plain->begin(), plain->end(), key.begin());
    return key;
}

}  // namespace

// Removing the key file between opens makes the next open create and save a new key. Values sealed
// under the old key then decrypt to empty, but their rows are left in place.
TEST(KeyFile, MissingKeyIsMadeAndOldValuesReadEmpty) {
    test::TempEnv env;
    std::string stored;
    {
        db::Db db = test::open_store_or_fail();
        db::set_encrypted_setting(db, "brief_openai_key", "sk-live");
        stored = db::get_setting(db, "brief_openai_key", "");
        EXPECT_EQ(db::get_encrypted_setting(db, "brief_openai_key"), "sk-live");
    }
    // The scope above has already closed the first Db, so the file is gone before the next open
    // looks for it.
    fs::remove(env.data_folder() + "/quillmere.key");
    db::Db db = test::open_store_or_fail();
    EXPECT_EQ(unwrap_file(env.data_folder() + "/quillmere.key"), db.key);
    EXPECT_EQ(db::get_setting(db, "brief_openai_key", ""), stored) << "the row stays";
    EXPECT_EQ(db::get_encrypted_setting(db, "brief_openai_key"), "");
}

TEST(KeyFile, UnusableKeyFilesAreMovedAsideAndReplaced) {
    struct Case {
        const char* name;
        platform::Bytes (*content)(const test::TempEnv&);
    };
    const Case cases[] = {
        {"truncated", [](const test::TempEnv&) {
             // A valid wrapped 32-byte key, cut in half so that unwrapping fails.
             platform::Bytes blob = wrap(platform::Bytes(32, 9));
             blob.resize(blob.size() / 2);
             return blob;
         }},
        {"empty", [](const test::TempEnv&) { return platform::Bytes{}; }},
        {"not a wrapped blob", [](const test::TempEnv&) { return platform::Bytes{'h', 'e', 'l', 'l', 'o'}; }},
        {"wrapped key of the wrong length", [](const test::TempEnv&) { return wrap(platform::Bytes(16, 3)); }},
        {"wrapped by another user", [](const test::TempEnv& env) {
             wrap(platform::Bytes(32, 1));  // this user has a secret of their own, which reads fine
             // Wrapping once first makes this user's own secret exist. XDG_CONFIG_HOME then points
             // elsewhere, so the next wrap uses a second secret, and it is restored before the
             // blob is returned.
             const std::string other = env.root + "/other-user-config";
             fs::create_directories(other);
             test::set_env("XDG_CONFIG_HOME", other.c_str());
             platform::Bytes blob = wrap(platform::Bytes(32, 5));
             test::set_env("XDG_CONFIG_HOME", env.config.c_str());
             return blob;
         }},
    };
    // Each case gets its own TempEnv, so a file set aside in one case cannot reach the next.
    for (const Case& c : cases) {
        test::TempEnv env;
        const std::string path = env.data_folder() + "/quillmere.key";
        const platform::Bytes bad = c.content(env);
        write_bytes(path, bad);
        db::Db db = test::open_store_or_fail();
        // The bad file is replaced by a wrapped key that matches the opened store's key.
        // key_unkept is empty because that key was saved, and the bad bytes survive under the
        // .unreadable name.
        EXPECT_EQ(unwrap_file(path), db.key) << c.name;
        EXPECT_EQ(db.key_unkept, "") << c.name;
        EXPECT_EQ(read_bytes(path + ".unreadable"), bad) << c.name;
        // The next open uses the replacement.
        db::Db again = test::open_store_or_fail();
        EXPECT_EQ(again.key, db.key) << c.name;
    }
}

// A key file named tollivane.key is read and kept where it is, and no quillmere.key is written
// beside it.
TEST(KeyFile, EarlierKeyFileIsUsedWhereItIs) {
    test::TempEnv env;
    crypto::Key key{};
    key.fill(0x42);
    const std::string earlier = env.data_folder() + "/tollivane.key";
    write_bytes(earlier, wrap(platform::Bytes(key.begin(), key.end())));
    db::Db db = test::open_store_or_fail();
    EXPECT_EQ(db.key, key);
    EXPECT_TRUE(fs::exists(earlier));
    EXPECT_FALSE(fs::exists(env.data_folder() + "/quillmere.key"));
}

// When that file cannot be used, the new key is written back under the same name, and the old
// bytes are set aside next to it.
TEST(KeyFile, UnusableEarlierKeyFileIsReplacedWhereItIs) {
    test::TempEnv env;
    const std::string earlier = env.data_folder() + "/tollivane.key";
    write_bytes(earlier, {1, 2, 3});
    db::Db db = test::open_store_or_fail();
    EXPECT_EQ(unwrap_file(earlier), db.key);
    EXPECT_EQ(read_bytes(earlier + ".unreadable"), (platform::Bytes{1, 2, 3}));
    EXPECT_FALSE(fs::exists(env.data_folder() + "/quillmere.key"));
}

// When both names are present, quillmere.key is the one used.
TEST(KeyFile, NewerKeyFileWinsOverTheEarlierOne) {
    test::TempEnv env;
    crypto::Key earlier_key{}, current_key{};
    earlier_key.fill(1);
    current_key.fill(2);
    write_bytes(env.data_folder() + "/tollivane.key", wrap(platform::Bytes(earlier_key.begin(), earlier_key.end())));
    write_bytes(env.data_folder() + "/quillmere.key", wrap(platform::Bytes(current_key.begin(), current_key.end())));
    EXPECT_EQ(test::open_store_or_fail().key, current_key);
}

TEST(KeyFile, KeyFileThatCannotBeReadIsLeftInPlace) {
    test::TempEnv env;
    // A folder where the file should be: it exists, but reading it fails.
    const std::string path = env.data_folder() + "/quillmere.key";
    // A folder at this path makes reading fail even though the path exists, which is treated
    // differently from a damaged file: nothing is moved aside.
    fs::create_directories(path);
    db::Db first = test::open_store_or_fail();
    db::Db second = test::open_store_or_fail();
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_FALSE(fs::exists(path + ".unreadable"));
    // Because no key can be saved, each open makes a key of its own and reports why in key_unkept,
    // so the two opens disagree.
    EXPECT_NE(first.key, second.key) << "each new key serves its own connection only";
    EXPECT_NE(first.key, crypto::Key{});
    EXPECT_NE(first.key_unkept.find("cannot read the store key " + path), std::string::npos) << first.key_unkept;
    EXPECT_FALSE(second.key_unkept.empty());
}

// Each of ten rounds releases six threads together through a barrier, and each thread creates the
// key in the same fresh folder.
TEST(KeyFile, SimultaneousFirstOpensAgreeOnOneKey) {
    for (int round = 0; round < 10; ++round) {
        test::TempEnv env;
        fs::create_directories(env.data_folder());
        constexpr int kOpeners = 6;
        std::vector<crypto::Key> keys(kOpeners);
        std::barrier start(kOpeners);
        std::vector<std::thread> threads;
        for (int i = 0; i < kOpeners; ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                auto loaded = db::load_or_create_key(env.data_folder());
                // Only a kept key is recorded; any other leaves the zero key in its slot, which
                // cannot match the file, so every opener must both succeed and agree.
                if (auto* key = std::get_if<db::StoreKey>(&loaded); key && key->unkept.empty()) keys[i] = key->key;
            });
        }
        for (auto& t : threads) t.join();
        const auto on_disk = unwrap_file(env.data_folder() + "/quillmere.key");
        ASSERT_TRUE(on_disk) << "round " << round;
        for (const auto& key : keys) EXPECT_EQ(key, *on_disk) << "round " << round;
        // Once all threads finish, no other entry may remain in the folder.
        for (const auto& entry : fs::directory_iterator(env.data_folder()))
            EXPECT_EQ(entry.path().filename(), "quillmere.key") << "no temporary file is left behind";
    }
}

// Each key file set aside keeps a name of its own, so none is ever overwritten by the next.
TEST(KeyFile, KeyFilesSetAsideAreNeverOverwritten) {
    test::TempEnv env;
    const std::string path = env.data_folder() + "/quillmere.key";
    fs::create_directories(env.data_folder());
    // Someone's own file already carries the first name.
    write_bytes(path + ".unreadable", {'m', 'i', 'n', 'e'});
    const std::vector<platform::Bytes> bad = {{1, 1, 1}, {2, 2}, {3}};
    for (const platform::Bytes& content : bad) {
        write_bytes(path, content);
        db::Db db = test::open_store_or_fail();
        ASSERT_TRUE(db.connection);
        EXPECT_EQ(unwrap_file(path), db.key);
    }
    EXPECT_EQ(read_bytes(path + ".unreadable"), (platform::Bytes{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(read_bytes(path + ".unreadable-2"), bad[0]);
    EXPECT_EQ(read_bytes(path + ".unreadable-3"), bad[1]);
    EXPECT_EQ(read_bytes(path + ".unreadable-4"), bad[2]);
}

// The secret is at fault, not the key file: the key file stays where it is, byte for byte, and
// opening fails with a sentence that says so.
TEST(KeyFile, UnusableSecretKeepsTheKeyFileAndFailsTheOpen) {
    struct Case {
        const char* name;
        void (*spoil)(const std::string& secret);
        const char* says;
    };
    // Each case spoils the protection secret under env.config after a good first open; says holds
    // the text the error must contain.
    const Case cases[] = {
        {"missing", [](const std::string& secret) { fs::remove(secret); }, "is missing"},
        {"too short", [](const std::string& secret) { write_bytes(secret, platform::Bytes(31, 7)); }, "not 32 bytes"},
        {"too long", [](const std::string& secret) { write_bytes(secret, platform::Bytes(33, 7)); }, "not 32 bytes"},
        {"empty", [](const std::string& secret) { write_bytes(secret, {}); }, "not 32 bytes"},
        {"unreadable", [](const std::string& secret) {
             fs::remove(secret);
             fs::create_directories(secret);  // reading a folder fails
         }, "cannot read the protection secret"},
    };
    for (const Case& c : cases) {
        test::TempEnv env;
        const std::string key_path = env.data_folder() + "/quillmere.key";
        const std::string secret = env.config + "/Quillmere/protect.key";
        crypto::Key original{};
        {
            db::Db db = test::open_store_or_fail();
            ASSERT_TRUE(db.connection);
            original = db.key;
        }
        const platform::Bytes key_file = read_bytes(key_path);
        ASSERT_FALSE(key_file.empty());
        const platform::Bytes good_secret = read_bytes(secret);
        c.spoil(secret);
        // Two attempts in a row show that a failed open changes nothing that would make a later
        // open behave differently.
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto opened = db::open_database();
            const auto* error = std::get_if<db::DbError>(&opened);
            ASSERT_NE(error, nullptr) << c.name;
            EXPECT_TRUE(error->store_key) << c.name;
            EXPECT_NE(error->message.find(c.says), std::string::npos) << c.name << ": " << error->message;
            EXPECT_NE(error->message.find(secret), std::string::npos) << error->message;
            // The message must also name the secret's path and say that the key file is kept.
            EXPECT_NE(error->message.find(key_path + " is kept"), std::string::npos) << error->message;
        }
        // The key file keeps its exact bytes, and no file is set aside under an .unreadable name.
        EXPECT_EQ(read_bytes(key_path), key_file) << c.name;
        for (const auto& entry : fs::directory_iterator(env.data_folder()))
            EXPECT_EQ(entry.path().filename().string().find(".unreadable"), std::string::npos) << c.name;
        // With the secret back, the original key opens again.
        fs::remove_all(secret);
        write_bytes(secret, good_secret);
        db::Db db = test::open_store_or_fail();
        EXPECT_EQ(db.key, original) << c.name;
    }
}

// A first open ended mid-write leaves its temporary key file; the next open removes it, but
// never one that a writer still holds.
TEST(KeyFile, StaleTemporaryFilesAreRemovedByTheNextOpen) {
    test::TempEnv env;
    fs::create_directories(env.data_folder());
    const std::string folder = env.data_folder();
    // These are expected to go: each is a store file name followed by .tmp- and six characters.
    const std::vector<std::string> stale = {"quillmere.key.tmp-a1B2c3", "tollivane.key.tmp-zzzzzz",
                                            "tollivane.db.tmp-000000"};
    for (const std::string& name : stale) write_bytes(folder + "/" + name, {1, 2, 3});
    // These are expected to stay: one has a five-character suffix, one has a base name that does
    // not belong to the store, and one has a different suffix.
    const std::vector<std::string> kept = {"quillmere.key.tmp-short", "notes.tmp-123456", "quillmere.key.bak"};
    for (const std::string& name : kept) write_bytes(folder + "/" + name, {4});
    // One a live writer holds: its lock is taken.
    const std::string held = folder + "/quillmere.key.tmp-held00";
    write_bytes(held, {5});
    const int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // An exclusive flock stands for a writer still at work, so the open must leave this file alone
    // while the lock is held.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    db::Db db = test::open_store_or_fail();
    ASSERT_TRUE(db.connection);
    for (const std::string& name : stale) EXPECT_FALSE(fs::exists(folder + "/" + name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(folder + "/" + name)) << name;
    EXPECT_TRUE(fs::exists(held));
    ::close(fd);
    db::Db again = test::open_store_or_fail();
    // After close releases the lock, the next open removes the file like any other stale one, and
    // the key stays the same.
    EXPECT_FALSE(fs::exists(held)) << "once its writer is gone it is stale too";
    EXPECT_EQ(again.key, db.key);
}
