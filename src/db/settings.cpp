/*
 * Reads and writes the key-value setting table and the per-program recording levels of app_rule.
 * The typed readers go through get_setting with a default and fall back to it when the key is
 * missing, its value does not read as text, or it does not parse. Encrypted settings share the
 * same table, with encrypt_text applied before the write and decrypt_text after the read. Program
 * rules are keyed by the hash of the exe text, while the exe and app names themselves are stored
 * encrypted.
 */
#include "db/settings.h"

#include <algorithm>
#include <limits>

#include "db/cipher.h"
#include "db/statement.h"
#include "text/text.h"

namespace qm::db {

std::string get_setting(Db& db, std::string_view key, std::string_view fallback) {
    auto statement = prepare(db, "SELECT value FROM setting WHERE key=?1", {std::string(key)});
    // No row, a failing prepare or step, or a value that is not text all give the fallback.
    if (!statement || sqlite3_step(statement->get()) != SQLITE_ROW) return std::string(fallback);
    const auto value = column_text(statement->get(), 0);
    return std::string(value ? *value : fallback);
}

// An upsert: a new key is inserted, an existing key has only its value replaced.
void set_setting(Db& db, std::string_view key, std::string_view value) {
    run_statement(db,
                  "INSERT INTO setting(key,value) VALUES(?1,?2)\n"
                  "             ON CONFLICT(key) DO UPDATE SET value=excluded.value",
                  {std::string(key), std::string(value)});
}

void delete_setting(Db& db, std::string_view key) {
    run_statement(db, "DELETE FROM setting WHERE key=?1", {std::string(key)});
}

std::string get_encrypted_setting(Db& db, std::string_view key) { return decrypt_text(db, get_setting(db, key, "")); }

void set_encrypted_setting(Db& db, std::string_view key, std::string_view plain) {
    set_setting(db, key, encrypt_text(db, plain));
}

// Only the exact text "1" turns the mode on; "true" or " 1" read as off.
bool allowlist_mode_enabled(Db& db) { return get_setting(db, "allowlist_mode", "0") == "1"; }

bool recording_paused(Db& db) { return get_setting(db, "paused", "0") == "1"; }

// A missing or non-numeric value gives 300; there is no range check, so 0 or a negative number
// passes through.
int64_t idle_seconds(Db& db) { return parse_setting_int(get_setting(db, "idle_secs", "300")).value_or(300); }

int64_t rounding_increment(Db& db) {
    // Clamped to 1 through 60: a stored 0 gives 1, 90 gives 60, and "abc" gives 1.
    const int64_t value = parse_setting_int(get_setting(db, "increment", "1")).value_or(1);
    return std::clamp<int64_t>(value, 1, 60);
}

// Examples: "42" and "+42" give 42, "-0" gives 0, while "", "-", "4.2" and " 42" are absent.
std::optional<int64_t> parse_setting_int(std::string_view value) {
    bool negative = false;
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    if (value.empty()) return std::nullopt;
    // Accumulated as a negative number, whose range is one larger, so the minimum reads too.
    int64_t result = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Checked before multiplying: result * 10 - digit stays in range exactly when result is at
        // least (min + digit) / 10, and integer division truncating toward zero makes that bound
        // exact. With result -922337203685477580, digit 8 passes and reaches the minimum, while
        // digit 9 is refused.
        if (result < (std::numeric_limits<int64_t>::min() + digit) / 10) return std::nullopt;
        result = result * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so "9223372036854775808" is refused here while
        // "-9223372036854775808" reads.
        if (result == std::numeric_limits<int64_t>::min()) return std::nullopt;
        result = -result;
    }
    return result;
}

// Anything but the two words, "full" and unknown text included, reads as Full.
AppLevel app_level_from_text(std::string_view stored) {
    if (stored == "never") return AppLevel::Never;
    if (stored == "app_only") return AppLevel::AppOnly;
    return AppLevel::Full;
}

// A value outside the three enumerators also reaches the final return and reads as "full".
const char* app_level_text(AppLevel level) {
    switch (level) {
        case AppLevel::AppOnly:
            return "app_only";
        case AppLevel::Never:
            return "never";
        case AppLevel::Full:
            break;
    }
    return "full";
}

// Absent when the program has no rule, on a failing prepare or step, or when the level is not
// text; an unknown level word reads as Full.
std::optional<AppLevel> app_level(Db& db, std::string_view exe) {
    auto statement = prepare(db, "SELECT level FROM app_rule WHERE exe_hash=?1", {text_hash(exe)});
    if (!statement || sqlite3_step(statement->get()) != SQLITE_ROW) return std::nullopt;
    const auto level = column_text(statement->get(), 0);
    if (!level) return std::nullopt;
    return app_level_from_text(*level);
}

// On an existing exe_hash only the level is updated; the stored exe and app texts stay as first
// written.
void set_app_level(Db& db, std::string_view exe, std::string_view app, AppLevel level) {
    run_statement(db,
                  "INSERT INTO app_rule(exe_hash,exe,app,level) VALUES(?1,?2,?3,?4)\n"
                  "             ON CONFLICT(exe_hash) DO UPDATE SET level=excluded.level",
                  {text_hash(exe), encrypt_text(db, exe), encrypt_text(db, app), std::string(app_level_text(level))});
}

void delete_app_rule(Db& db, std::string_view exe) {
    run_statement(db, "DELETE FROM app_rule WHERE exe_hash=?1", {text_hash(exe)});
}

std::vector<AppRule> list_app_rules(Db& db) {
    std::vector<AppRule> rules;
    auto statement = prepare(db, "SELECT exe, app, level FROM app_rule", {});
    if (!statement) return rules;
    // A rule whose exe, app or level does not read is skipped.
    for_each_row(*statement, [&](sqlite3_stmt* row) {
        const auto exe = column_text(row, 0);
        const auto app = column_text(row, 1);
        const auto level = column_text(row, 2);
        if (!exe || !app || !level) return;
        rules.push_back({decrypt_text(db, *exe), decrypt_text(db, *app), app_level_from_text(*level)});
    });
    // Sorted by the decrypted app name, lower-cased, with equal names kept in row order.
    sort_by_name(rules, [](const AppRule& rule) -> const std::string& { return rule.app; });
    return rules;
}

// Both sides are lower-cased again on every call, which is why sort_by_name lower-cases each key
// only once.
bool cmp_name_lowercase(std::string_view a, std::string_view b) { return text::to_lower(a) < text::to_lower(b); }

}  // namespace qm::db
