// The window's own chrome: resize zones, title bar, and the "nav", "search" and "foot" panels.
#pragma once

#include <string>

#include "main/shell/app_state.h"
#include "main/frame.h"

namespace qm {

inline constexpr float kTitleBarHeight = 42.0f;
inline constexpr float kNavWidth = 196.0f;
inline constexpr float kSearchHeight = 56.0f;
inline constexpr float kFootHeight = 28.0f;
inline constexpr float kResizeZone = 6.0f;

inline constexpr const char* kFooterText =
    "Captured activity stays encrypted on this machine. Client Brief sends only your previewed filed "
    "summary when you ask.";

struct ZoneRect {
    float x0, y0, x1, y1;
};
// Zone i (0 to 7: four corners, then top, bottom, left and right edges) of a window of that size.
ZoneRect resize_zone_rect(int index, float width, float height);

void resize_zones(FrameIo& io);
void title_bar_contents(FrameIo& io);
void nav_bar(AppState& app);
void search_bar(std::string& search_text, std::string& status_text);
void footer_line();

// The pause button's action: stores the new flag, wakes the recorder, and leaves its sentence.
void toggle_pause(bool paused, db::Db& db, const capture::WakeSender& wake, std::string& status_text);
// What the recorder state row and the pause button read for the stored flag.
bool paused_setting(db::Db& db);

}  // namespace qm
