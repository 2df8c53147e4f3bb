// Settings with their typed readers, and the per-program recording rules.
#include <gtest/gtest.h>

#include "db/cipher.h"
#include "db/settings.h"
#include "store_fixture.h"

using namespace qm;
using qm::test::raw_exec;
using qm::test::raw_text;

namespace {
using SettingsTest = test::StoreTest;
}

TEST_F(SettingsTest, FreshStoreReadsDefaults) {
    EXPECT_FALSE(db::allowlist_mode_enabled(db));
    EXPECT_FALSE(db::recording_paused(db));
    // Defaults with no stored row: 300 idle seconds and an increment of 1.
    EXPECT_EQ(db::idle_seconds(db), 300);
    EXPECT_EQ(db::rounding_increment(db), 1);
    EXPECT_EQ(db::get_setting(db, "cal_choice", ""), "");
    EXPECT_EQ(db::get_setting(db, "theme_mode", "dark"), "dark");
    // An absent encrypted setting reads as an empty string.
    EXPECT_EQ(db::get_encrypted_setting(db, "brief_openai_key"), "");
}

TEST_F(SettingsTest, WritingReplacesAndDeletingRestoresTheDefault) {
    db::set_setting(db, "theme_mode", "light");
    db::set_setting(db, "theme_mode", "custom");
    EXPECT_EQ(db::get_setting(db, "theme_mode", "dark"), "custom");
    // Writing a key twice keeps one row, holding the last value.
    EXPECT_EQ(raw_text(db, "SELECT count(*) FROM setting WHERE key='theme_mode'"), "1");
    db::delete_setting(db, "theme_mode");
    EXPECT_EQ(db::get_setting(db, "theme_mode", "dark"), "dark");
    // Keys and values are bound, never spliced into the statement.
    db::set_setting(db, "it's", "a'); DROP TABLE setting; --");
    EXPECT_EQ(db::get_setting(db, "it's", ""), "a'); DROP TABLE setting; --");
}

TEST_F(SettingsTest, EncryptedSettingIsStoredEncrypted) {
    db::set_encrypted_setting(db, "brief_openai_key", "sk-proj-123");
    const std::string stored = db::get_setting(db, "brief_openai_key", "");
    EXPECT_EQ(stored.find("sk-proj"), std::string::npos);
    // The plain value is 11 bytes. The stored text grows by two characters per plain byte on top
    // of a fixed 56.
    EXPECT_EQ(stored.size(), 56u + 2 * 11);
    EXPECT_EQ(db::get_encrypted_setting(db, "brief_openai_key"), "sk-proj-123");
    db::set_encrypted_setting(db, "brief_openai_key", "");
    // Writing an empty value stores an empty string instead of deleting the key, so the "x"
    // fallback is not returned.
    EXPECT_EQ(db::get_setting(db, "brief_openai_key", "x"), "");
    db::set_setting(db, "brief_openai_key", "sk-written-in-plain");
    // A value stored without encryption does not decrypt and reads back as empty.
    EXPECT_EQ(db::get_encrypted_setting(db, "brief_openai_key"), "");
}

TEST_F(SettingsTest, FlagsAreOnOnlyForExactlyOne) {
    const struct {
        const char* value;
        bool on;
    } cases[] = {{"1", true}, {"0", false}, {"1 ", false}, {" 1", false}, {"true", false}, {"yes", false},
                 {"", false}, {"01", false}};
    for (const auto& c : cases) {
        db::set_setting(db, "paused", c.value);
        db::set_setting(db, "allowlist_mode", c.value);
        EXPECT_EQ(db::recording_paused(db), c.on) << "'" << c.value << "'";
        EXPECT_EQ(db::allowlist_mode_enabled(db), c.on) << "'" << c.value << "'";
    }
}

// Parsing is strict. An optional leading + or - and decimal digits are accepted; blanks, suffixes,
// decimals, exponents and values beyond int64 fall back to 300 and 1. Idle seconds keep 0 and
// negative values, while the increment is expected within 1 to 60: 90 and the int64 maximum read
// as 60, and 0 or negatives read as 1.
TEST_F(SettingsTest, NumbersReadStrictlyWithTheirFallbacks) {
    const struct {
        const char* value;
        int64_t idle;
        int64_t increment;
    } cases[] = {
        {"45", 45, 45},
        {"+45", 45, 45},
        {" 45", 300, 1},
        {"45 ", 300, 1},
        {"45s", 300, 1},
        {"4.5", 300, 1},
        {"1e3", 300, 1},
        {"", 300, 1},
        {"+", 300, 1},
        {"-", 300, 1},
        {"+-5", 300, 1},
        {"0", 0, 1},
        {"-10", -10, 1},
        {"90", 90, 60},
        {"15", 15, 15},
        {"x", 300, 1},
        {"\u0661\u0662", 300, 1},  // digits of another script do not count
        {"9223372036854775807", 9223372036854775807LL, 60},
        {"-9223372036854775808", INT64_MIN, 1},
        {"9223372036854775808", 300, 1},
        {"-9223372036854775809", 300, 1},
        {"00000000000000000000042", 42, 42},
    };
    for (const auto& c : cases) {
        db::set_setting(db, "idle_secs", c.value);
        db::set_setting(db, "increment", c.value);
        EXPECT_EQ(db::idle_seconds(db), c.idle) << "'" << c.value << "'";
        EXPECT_EQ(db::rounding_increment(db), c.increment) << "'" << c.value << "'";
    }
}

TEST_F(SettingsTest, StoredValuesOfTheWrongKindFallBack) {
    // Values an outside writer could leave (a TEXT column turns numbers into text, so only blobs
    // and bytes that are not UTF-8 are of the wrong kind).
    const struct {
        const char* name;
        const char* sql_value;
    } cases[] = {{"blob", "x'3435'"}, {"not UTF-8", "CAST(x'34ff35' AS TEXT)"}};
    for (const auto& c : cases) {
        raw_exec(db, std::string("INSERT OR REPLACE INTO setting(key,value) VALUES('idle_secs',") + c.sql_value + ")");
        // Both the typed reader and the plain getter treat these rows as missing.
        EXPECT_EQ(db::idle_seconds(db), 300) << c.name;
        EXPECT_EQ(db::get_setting(db, "idle_secs", "fallback"), "fallback") << c.name;
    }
}

TEST(AppLevelText, ReadsOnlyExactWordsAndWritesInOrder) {
    const struct {
        const char* stored;
        db::AppLevel level;
    } cases[] = {{"never", db::AppLevel::Never},  {"app_only", db::AppLevel::AppOnly}, {"full", db::AppLevel::Full},
                 {"", db::AppLevel::Full},         {"NEVER", db::AppLevel::Full},       {"App_only", db::AppLevel::Full},
                 {"never ", db::AppLevel::Full}};
    // Only the three exact lower-case words are read. Any other text, including the empty string,
    // reads as Full.
    for (const auto& c : cases) EXPECT_EQ(db::app_level_from_text(c.stored), c.level) << c.stored;
    EXPECT_STREQ(db::app_level_text(db::AppLevel::Full), "full");
    EXPECT_STREQ(db::app_level_text(db::AppLevel::AppOnly), "app_only");
    EXPECT_STREQ(db::app_level_text(db::AppLevel::Never), "never");
}

TEST_F(SettingsTest, AppRulesAreKeyedByThePathRegardlessOfCase) {
    const std::string path = "C:\\Apps\\Zoom\\Zoom.exe";
    EXPECT_FALSE(db::app_level(db, path).has_value()) << "no rule is not the same as full";
    db::set_app_level(db, path, "Zoom", db::AppLevel::Never);
    EXPECT_EQ(db::app_level(db, path), db::AppLevel::Never);
    db::set_app_level(db, "c:\\apps\\zoom\\ZOOM.EXE", "zoom meetings", db::AppLevel::AppOnly);
    // The second path differs only in case, so it updates the same rule.
    EXPECT_EQ(db::app_level(db, path), db::AppLevel::AppOnly);
    const auto rules = db::list_app_rules(db);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].exe, path) << "the first path and name stay";
    EXPECT_EQ(rules[0].app, "Zoom");
    EXPECT_EQ(rules[0].level, db::AppLevel::AppOnly);
    // SQLite's LIKE ignores ASCII case, so this also rules out "zoom" stored in plain text.
    EXPECT_EQ(raw_text(db, "SELECT count(*) FROM app_rule WHERE exe LIKE '%Zoom%' OR app LIKE '%Zoom%'"), "0")
        << "path and name are stored encrypted";
    // Deleting also matches the path regardless of case.
    db::delete_app_rule(db, "C:\\APPS\\ZOOM\\ZOOM.EXE");
    EXPECT_FALSE(db::app_level(db, path).has_value());
    EXPECT_TRUE(db::list_app_rules(db).empty());
}

TEST_F(SettingsTest, AppRulesListInNameOrderAndSkipRowsThatDoNotRead) {
    db::set_app_level(db, "/usr/bin/zoom", "zoom", db::AppLevel::Full);
    db::set_app_level(db, "/usr/bin/alpha", "Alpha", db::AppLevel::Never);
    db::set_app_level(db, "/usr/bin/beta", "beta", db::AppLevel::AppOnly);
    // A name under a lost key, and rows whose columns are not texts.
    raw_exec(db, "INSERT INTO app_rule(exe_hash,exe,app,level) VALUES('h1','','" +
                     db::encrypt_text(db::Db{}, "Lost") + "','full')");
    raw_exec(db, "INSERT INTO app_rule(exe_hash,exe,app,level) VALUES('h2','',x'41','full')");
    raw_exec(db, "INSERT INTO app_rule(exe_hash,exe,app,level) VALUES('h3','','',x'66756c6c')");
    raw_exec(db, "INSERT INTO app_rule(exe_hash,exe,app,level) VALUES('h4',CAST(x'ff' AS TEXT),'','full')");
    const auto rules = db::list_app_rules(db);
    // Seven rows go in and four come out. The rows whose app or level is a blob, and the one whose
    // exe is cast from raw bytes, are dropped.
    ASSERT_EQ(rules.size(), 4u);
    EXPECT_EQ(rules[0].app, "");
    EXPECT_EQ(rules[1].app, "Alpha");
    EXPECT_EQ(rules[1].exe, "/usr/bin/alpha");
    EXPECT_EQ(rules[1].level, db::AppLevel::Never);
    EXPECT_EQ(rules[2].app, "beta");
    EXPECT_EQ(rules[3].app, "zoom");
}

TEST(NameOrder, ComparesFullLowerCaseFormsByteWise) {
    // Names are lower-cased and then compared byte by byte. Equal forms compare false in both
    // directions, as a strict ordering needs.
    EXPECT_TRUE(db::cmp_name_lowercase("alpha", "Beta"));
    EXPECT_FALSE(db::cmp_name_lowercase("Beta", "alpha"));
    EXPECT_FALSE(db::cmp_name_lowercase("ACME", "acme"));
    EXPECT_FALSE(db::cmp_name_lowercase("acme", "ACME"));
    EXPECT_TRUE(db::cmp_name_lowercase("ab", "abc")) << "a prefix comes first";
    EXPECT_TRUE(db::cmp_name_lowercase("", "a"));
    EXPECT_TRUE(db::cmp_name_lowercase("zebra", "\u00c9cole")) << "byte order puts non-ASCII after z";
    EXPECT_FALSE(db::cmp_name_lowercase("\u00c9cole", "\u00e9cole"));

    std::vector<std::string> names = {"b", "B", "a", "\u00c9", "\u00e9", "A"};
    // The projection returns each string itself. Stability keeps "a" before "A" and "b" before
    // "B", as in the input order.
    db::sort_by_name(names, [](const std::string& s) -> const std::string& { return s; });
    EXPECT_EQ(names, (std::vector<std::string>{"a", "A", "b", "B", "\u00c9", "\u00e9"})) << "stable for equal names";
}
