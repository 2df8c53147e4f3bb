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
    std::size_t chars = 0;
    for (unsigned char c : text) chars += !text::is_continuation(c);
    return chars >= width ? text : text + std::string(width - chars, ' ');
}

// App names come from program file names, which anyone can choose: a line feed or an escape
// sequence in one must not break the report or drive the terminal. C0 controls, DEL and C1
// controls (U+0080 to U+009F, two bytes in UTF-8) each become U+FFFD; all else stays as it is.
std::string printable(const std::string& text) {
    static constexpr const char* kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            out += kReplacement;
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            out += kReplacement;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string today_report_text(db::Db& db, const std::vector<db::Chunk>& day, bool wayland,
                              const std::string& data_folder) {
    std::string out = "Quillmere\n";
    out += std::string("  desktop        : ") + (wayland ? "Wayland" : "X11") + "\n";
    out += "  can see windows: yes\n";
    out += std::string("  recording      : ") + (db::recording_paused(db) ? "PAUSED" : "on") + "\n";
    out += "  recorded today : " + db::format_duration(db::tracked_seconds_of(day)) + " in " +
           std::to_string(day.size()) + " slices\n";
    for (const db::NamedTotal& row : db::app_totals_of(day, 5))
        out += "      " + pad_right(printable(row.name), 22) + " " + db::format_duration(row.seconds) + "\n";
    out += "  your day lives : " + printable(data_folder) + "\n";
    return out;
}

int run_check_report(std::ostream& out, std::ostream& err) {
    auto opened = db::open_database();
    if (auto* error = std::get_if<db::DbError>(&opened)) {
        err << "open database: " << error->message << "\n";
        return 1;
    }
    db::Db& db = std::get<db::Db>(opened);
    if (!db.key_set_aside.empty()) err << db::key_set_aside_notice(db.key_set_aside) << "\n";
    const DayRange today = day_bounds(0);
    const std::vector<db::Chunk> day = db::chunks_in_range(db, today.start, today.end);
    out << today_report_text(db, day, platform::is_wayland_session(), db::data_folder()) << std::flush;
    return 0;
}

}  // namespace qm
