// The application record: everything the window remembers from one frame to the next.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "capture/notice_board.h"
#include "capture/wake.h"
#include "db/db.h"
#include "ics/desktop_calendars.h"
#include "main/shell/brief_state.h"
#include "main/shell/calendar_state.h"
#include "main/shell/insights_state.h"
#include "main/shell/job_slot.h"
#include "main/shell/privacy_state.h"
#include "main/shell/projects_state.h"
#include "main/shell/reports_state.h"
#include "main/shell/settings_state.h"
#include "main/shell/timeline_state.h"
#include "main/shell/wordmark.h"
#include "platform/platform.h"
#include "theme/palette.h"
#include "update/check.h"
#include "update/manifest.h"

namespace qm {

enum class Tab : uint8_t {
    Timeline = 0,
    Insights = 1,
    Projects = 2,
    Reports = 3,
    ClientBrief = 4,
    Calendar = 5,
    Appearance = 6,
    Settings = 7,
    Privacy = 8,
};
inline constexpr int kTabCount = 9;

// A GL texture with the picture's pixel size; gl_name 0 means none was made (tests).
struct Texture {
    uint32_t gl_name = 0;
    int width = 0;
    int height = 0;
};

// The shell's own state, and one record per page; nothing a page keeps lives outside it.
struct AppState {
    db::Db db;
    capture::WakeSender recorder_wake;
    std::shared_ptr<capture::NoticeBoard> recorder_notices;  // what the recorder tells the user

    std::string search_text;
    std::string status_text;

    Texture wordmark;
    Tab tab = Tab::Timeline;
    int64_t day_offset = 0;  // never positive; the day the Timeline, Insights and Projects show

    theme::ThemeMode theme = theme::ThemeMode::Dark;
    theme::Rgba accent;
    theme::Rgba custom_bg;
    theme::Rgba custom_text;
    // What the desktop last reported, handed over by the window layer every frame.
    platform::ColorScheme desktop_scheme = platform::ColorScheme::NoPreference;

    bool minimise_once = false;
    // Set by a page that needs the window closed; the frame update passes it on to the window.
    bool close_requested = false;

    JobSlot<update::UpdateCheckResult> update_job;
    std::optional<update::Release> update_offer;  // the newer release the last check found

    // The desktop-calendar sync: at most one at a time.
    JobSlot<ics::CalendarSyncResult> calendar_job;
    std::optional<std::chrono::steady_clock::time_point> last_calendar_sync;  // the last start
    bool sync_report_when_done = false;

    TimelineState timeline;
    InsightsState insights;
    ProjectsState projects;
    ReportsState reports;
    BriefState brief;
    PrivacyState privacy;
    SettingsState settings;
    CalendarState calendar;
};

// The start page named by a QUILLMERE_TAB value (exact, lower case); absent or unknown is Timeline.
Tab tab_from_env_value(const std::optional<std::string>& value);
theme::ThemeMode theme_mode_from_setting(const std::string& stored);

// Everything create_app does that needs no window: theme settings, start page, today's dates.
AppState make_app_state(db::Db db, capture::WakeSender wake, bool minimised);

// A GL texture of the picture (the window layer makes it in its context).
using MakeTexture = Texture (*)(const RgbaImage& image);

// The dark flag the Palette is built with: a desktop that reports nothing counts as dark.
inline bool system_dark(platform::ColorScheme scheme) { return scheme != platform::ColorScheme::Light; }

// The Palette of the record's theme fields and desktop preference.
theme::Palette app_palette(const AppState& app);

// What the status line says at a start on a Wayland desktop, where the recorder sees no window.
inline constexpr const char* kWaylandNotice =
    "This desktop does not let Quillmere see the window in front, so nothing is being recorded.";

// The window's creation step; needs the current toolkit context for the first Palette; the
// wordmark's texture is made by make_texture. It checks for updates only when the build names a
// release host. On failure, the sentence the program stops with.
std::variant<AppState, std::string> create_app(capture::WakeSender wake, bool minimised,
                                               platform::ColorScheme desktop_scheme, MakeTexture make_texture);

}  // namespace qm
