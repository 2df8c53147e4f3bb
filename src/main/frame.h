// The per-frame update and what it exchanges with the window layer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "main/shell/app_state.h"
#include "main/window_drag.h"

namespace qm {

// Requests the frame makes of the window; the window layer carries them out after the frame.
struct WindowCommands {
    bool start_drag = false;
    std::optional<ResizeDir> begin_resize;
    bool close = false;
    bool minimise = false;
    std::optional<bool> maximise;  // true maximises, false restores
};

struct FrameIo {
    bool maximised = false;
    // False only when the desktop reports a light preference.
    bool system_dark = true;
    std::vector<std::string> dropped_paths;
    WindowCommands commands;
};

void update_frame(AppState& app, FrameIo& io);

}  // namespace qm
