// The setting table, its typed readers, and the per-program recording rules.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/db.h"
#include "text/text.h"

namespace qm::db {

std::string get_setting(Db& db, std::string_view key, std::string_view fallback);
void set_setting(Db& db, std::string_view key, std::string_view value);
void delete_setting(Db& db, std::string_view key);
std::string get_encrypted_setting(Db& db, std::string_view key);
void set_encrypted_setting(Db& db, std::string_view key, std::string_view plain);

bool allowlist_mode_enabled(Db& db);
bool recording_paused(Db& db);
int64_t idle_seconds(Db& db);
int64_t rounding_increment(Db& db);
// Optional sign and ASCII digits only, fitting in 64 bits; absent otherwise.
std::optional<int64_t> parse_setting_int(std::string_view value);

enum class AppLevel : uint8_t { Full = 0, AppOnly = 1, Never = 2 };
AppLevel app_level_from_text(std::string_view stored);
const char* app_level_text(AppLevel level);

struct AppRule {
    std::string exe;
    std::string app;
    AppLevel level = AppLevel::Full;
};

std::optional<AppLevel> app_level(Db& db, std::string_view exe);
void set_app_level(Db& db, std::string_view exe, std::string_view app, AppLevel level);
void delete_app_rule(Db& db, std::string_view exe);
std::vector<AppRule> list_app_rules(Db& db);

// Name order of the store's lists: full lower-case forms compared byte by byte.
bool cmp_name_lowercase(std::string_view a, std::string_view b);

// Stable sort of items by cmp_name_lowercase of name_of(item), lower-casing each name once.
template <typename T, typename NameOf>
void sort_by_name(std::vector<T>& items, NameOf name_of) {
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) keys.emplace_back(text::to_lower(name_of(items[i])), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const auto& key : keys) sorted.push_back(std::move(items[key.second]));
    items = std::move(sorted);
}

}  // namespace qm::db
