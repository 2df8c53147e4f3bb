/*
 * Carries out what the Privacy page's buttons ask: erasing a day or everything, exporting all
 * data, strict mode, and the per-program recording rules. Each action reports through status_text.
 * Erases also note when old copies remain in the store's log. Any change the recorder acts on
 * (strict mode, adding or removing a rule) is written first and then followed by
 * capture::wake_send, so the recorder wakes after the new setting is stored.
 */
#include "pages/privacy/privacy.h"

#include "db/csv_export.h"
#include "db/entries.h"
#include "main/shell/days.h"
#include "text/text.h"

namespace qm::pages {

// The Full case, and any value outside the listed ones, yields the full label.
const char* app_level_label(db::AppLevel level) {
    switch (level) {
        case db::AppLevel::AppOnly: return "App name only";
        case db::AppLevel::Never: return "Never record";
        case db::AppLevel::Full: break;
    }
    return "Full (app and title)";
}

namespace {

// Said after an erase whose old pages the write-ahead log still holds; the next open empties it.
std::string log_left(db::Db& db) {
    // An empty string is returned when db::empty_log succeeds, so the status then ends at the
    // erase message.
    return db::empty_log(db) ? std::string() : " Old copies remain in the database's log until the next start.";
}

}  // namespace

void erase_this_day(db::Db& db, int64_t day_offset, std::string& status_text) {
    const DayRange day = day_bounds(day_offset);
    // The day's bounds come from the same day offset the Timeline shows, and the returned count is
    // reported as is.
    const int64_t erased = db::erase_entries_starting_in(db, day.start, day.end);
    status_text = std::to_string(erased) + " entries erased." + log_left(db);
}

void erase_everything(db::Db& db, std::vector<int64_t>& selected_blocks, std::string& status_text) {
    const db::ForgetAllResult result = db::forget_all_activity(db);
    // When the delete failed, the function returns before clearing the selection, so the Timeline
    // keeps what was selected.
    if (result.delete_error) {
        // The entries are all still there: saying they were erased would be untrue.
        status_text = "Nothing was erased: " + result.delete_error->message;
        return;
    }
    // A file left uncompacted still holds no entries: they are gone.
    selected_blocks.clear();
    status_text = "Everything erased." + log_left(db);
}

void export_all_data(db::Db& db, std::string& status_text) {
    status_text = db::save_export_file("quillmere-all.csv", db::export_all_csv(db));
}

// A missing setting reads as "0", so strict mode is off until it is turned on.
bool strict_mode_on(db::Db& db) { return db::get_setting(db, "allowlist_mode", "0") == "1"; }

void set_strict_mode(db::Db& db, const capture::WakeSender& recorder_wake, bool on) {
    db::set_setting(db, "allowlist_mode", on ? "1" : "0");
    capture::wake_send(recorder_wake);
}

std::string rule_app_name(std::string_view path) {
    // For "C:\\Apps\\tool.exe.exe" the cut follows the last backslash, and the loop strips both
    // suffixes to give "tool". A path with no separator is used whole, and ".EXE" in upper case
    // stays.
    const std::size_t cut = path.find_last_of("/\\");
    std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    while (name.ends_with(".exe")) name.remove_suffix(4);
    return std::string(name);
}

void add_app_rule(db::Db& db, const capture::WakeSender& recorder_wake, std::string& status_text,
                  std::string& rule_path, db::AppLevel rule_level) {
    const std::string path = text::trim(rule_path);
    // A blank or whitespace-only path does nothing: no rule is stored, no status is set, the field
    // keeps its text and the recorder is not woken.
    if (path.empty()) return;
    const std::string app = rule_app_name(path);
    db::set_app_level(db, path, app, rule_level);
    if (rule_level == db::AppLevel::Never) {
        // An empty result from forget_program is reported as 0 entries erased.
        const int64_t erased = db::forget_program(db, path).value_or(0);
        status_text = app + " excluded. " + std::to_string(erased) + " existing entries erased." + log_left(db);
    } else {
        status_text = "Rule added for " + app + ".";
    }
    // The path field is emptied only after a rule was stored; rule_level is left as chosen for the
    // next rule.
    rule_path.clear();
    capture::wake_send(recorder_wake);
}

void remove_app_rule(db::Db& db, const capture::WakeSender& recorder_wake, std::string_view exe) {
    db::delete_app_rule(db, exe);
    capture::wake_send(recorder_wake);
}

}  // namespace qm::pages
