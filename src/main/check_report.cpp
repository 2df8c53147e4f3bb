/*
 * Builds and prints the "--check" report. run_check_report opens the store and reports an open
 * failure on err with status 1. It mentions a set-aside key, reads today's slices once and hands
 * them to today_report_text, which derives tracked time and the app lines from that one list.
 */
#include "main/check_report.h"

#include <variant>

#include "db/settings.h"
#include "db/totals.h"
#include "main/shell/days.h"
#include "platform/platform.h"
#include "text/text.h"

namespace qm {
namespace {

// Pads to a width counted in characters, not bytes, so non-ASCII names line up.
std::string pad_right(const std::string& text, std::size_t width) {
    // Counts the bytes that are not UTF-8 continuation bytes: "é" is two bytes but one character.
    // Text already at or past the width is returned unchanged.
    std::size_t chars = 0;
    for (unsigned char c : text) chars += !text::is_continuation(c);
    return chars >= width ? text : text + std::string(width - chars, ' ');
}

}  // namespace

std::string today_report_text(db::Db& db, const std::vector<db::Chunk>& day, bool wayland,
                              const std::string& data_folder) {
    std::string out = "Quillmere\n";
    out += std::string("  desktop        : ") + (wayland ? "Wayland" : "X11") + "\n";
    // Under Wayland the recorder is shown no window at all.
    out += std::string("  can see windows: ") + (wayland ? "no" : "yes") + "\n";
    out += std::string("  recording      : ") + (db::recording_paused(db) ? "PAUSED" : "on") + "\n";
    out += "  recorded today : " + db::format_duration(db::tracked_seconds_of(day)) + " in " +
           std::to_string(day.size()) + " slices\n";
    // Each app line shows a printable name padded to 22 characters, then its total.
    for (const db::NamedTotal& row : db::app_totals_of(day, 5))
        out += "      " + pad_right(text::printable(row.name), 22) + " " + db::format_duration(row.seconds) + "\n";
    out += "  your day lives : " + text::printable(data_folder) + "\n";
    return out;
}

int run_check_report(std::ostream& out, std::ostream& err) {
    auto opened = db::open_database();
    if (auto* error = std::get_if<db::DbError>(&opened)) {
        err << "open database: " << error->message << "\n";
        return 1;
    }
    db::Db& db = std::get<db::Db>(opened);
    // A set-aside key is mentioned on err but does not stop the report.
    if (!db.key_set_aside.empty()) err << db::key_set_aside_notice(db.key_set_aside) << "\n";
    const DayRange today = day_bounds(0);
    const std::vector<db::Chunk> day = db::chunks_in_range(db, today.start, today.end);
    // Flushing makes the report appear before the process exits with status 0.
    out << today_report_text(db, day, platform::is_wayland_session(), db::data_folder()) << std::flush;
    return 0;
}

}  // namespace qm
