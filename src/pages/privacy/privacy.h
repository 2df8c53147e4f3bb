// What the Privacy page's buttons do: erasing, exporting, strict mode and the per-program rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "capture/wake.h"
#include "db/db.h"
#include "db/settings.h"

namespace qm::pages {

// "Full (app and title)", "App name only" or "Never record".
const char* app_level_label(db::AppLevel level);
inline constexpr db::AppLevel kAppLevels[] = {db::AppLevel::Full, db::AppLevel::AppOnly, db::AppLevel::Never};

// Each erase below ends by emptying the store's write-ahead log of the erased pages; when that
// cannot complete, status_text also says that old copies remain until the next start.

// "Erase this day": every entry starting in the day the Timeline shows; the count goes to
// status_text. The recorder is not told: it starts a new entry once its own is gone.
void erase_this_day(db::Db& db, int64_t day_offset, std::string& status_text);
// "Erase everything": every entry of every kind. When nothing was deleted, the store's reason is
// shown and the Timeline's selection kept; otherwise the selection is emptied.
void erase_everything(db::Db& db, std::vector<int64_t>& selected_blocks, std::string& status_text);
// "Export all my data" to "quillmere-all.csv" in the data folder.
void export_all_data(db::Db& db, std::string& status_text);

bool strict_mode_on(db::Db& db);
// The check box was changed to on: stored as "1" or "0", then the recorder is woken.
void set_strict_mode(db::Db& db, const capture::WakeSender& recorder_wake, bool on);

// The application name of a program path: what follows the last slash or backslash, with every
// trailing lower-case ".exe" removed.
std::string rule_app_name(std::string_view path);
// "Add": the rule for the trimmed path (nothing happens while it is blank); a Never rule also
// erases the program's recorded entries. The field empties, the level stays, the recorder wakes.
void add_app_rule(db::Db& db, const capture::WakeSender& recorder_wake, std::string& status_text,
                  std::string& rule_path, db::AppLevel rule_level);
// "remove": the rule goes; the program's entries stay.
void remove_app_rule(db::Db& db, const capture::WakeSender& recorder_wake, std::string_view exe);

}  // namespace qm::pages
