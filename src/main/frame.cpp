#include "main/frame.h"

#include <imgui.h>

#include "main/panels.h"
#include "main/router.h"
#include "main/update_answer.h"
#include "pages/calendar/calendar.h"
#include "pages/calendar/calendar_draw.h"
#include "platform/platform.h"
#include "theme/palette.h"

namespace qm {

namespace {

constexpr ImGuiWindowFlags kPanelFlags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav;

struct PanelRect {
    float x, y, width, height;
};

// A fixed panel: a toolkit window at a fixed place with its fill and inner margin.
bool panel_begin(const char* id, PanelRect r, theme::Rgba fill, ImVec2 margin) {
    ImGui::SetNextWindowPos(ImVec2(r.x, r.y));
    ImGui::SetNextWindowSize(ImVec2(r.width, r.height));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::to_imgui(fill));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, margin);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    const bool open = ImGui::Begin(id, nullptr, kPanelFlags);
    ImGui::PopStyleVar(4);
    ImGui::PopStyleColor();
    return open;
}

// The dividing line a panel draws along the side it shares with the rest of the window.
void panel_edge(ImVec2 a, ImVec2 b) {
    ImGui::GetWindowDrawList()->PushClipRectFullScreen();
    ImGui::GetWindowDrawList()->AddLine(a, b, theme::to_imgui(theme::palette().line), 1.0f);
    ImGui::GetWindowDrawList()->PopClipRect();
}

}  // namespace

void update_frame(AppState& app, FrameIo& io) {
    // The one-second repaint is the window loop's wait with a one-second timeout.
    theme::apply_theme(nullptr, app_palette(app));
    // A job's answer replaces the status line whole: what the recorder tells waits while the update
    // check runs, so the start's check cannot wipe it a moment after it shows.
    if (app.update_job.empty()) {
        if (auto notice = capture::take_notice(app.recorder_notices.get())) app.status_text = std::move(*notice);
    }
    if (app.minimise_once) {
        app.minimise_once = false;
        io.commands.minimise = true;
    }
    update_answer_step(app);
    const bool capture_mode = platform::env_var_is_set("QUILLMERE_CAPTURE_MODE");
    if (!capture_mode) {
        pages::calendar_answer_step(app);
        pages::automatic_calendar_sync(app);
    }
    pages::import_dropped_files(app, io.dropped_paths);
    io.dropped_paths.clear();

    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const theme::Palette p = theme::palette();

    resize_zones(io);

    const PanelRect title{0, 0, display.x, kTitleBarHeight};
    if (panel_begin("titlebar", title, p.surface, ImVec2(0, 0))) {
        title_bar_contents(io);
        panel_edge(ImVec2(0, title.height - 0.5f), ImVec2(display.x, title.height - 0.5f));
    }
    ImGui::End();

    const float body_top = kTitleBarHeight;
    const float body_height = display.y - body_top;
    const PanelRect nav{0, body_top, kNavWidth, body_height};
    if (panel_begin("nav", nav, p.surface, ImVec2(0, 0))) {
        nav_bar(app);
        panel_edge(ImVec2(kNavWidth - 0.5f, body_top), ImVec2(kNavWidth - 0.5f, display.y));
    }
    ImGui::End();

    const float right_x = kNavWidth;
    const float right_width = display.x - kNavWidth;
    const PanelRect search{right_x, body_top, right_width, kSearchHeight};
    if (panel_begin("search", search, p.bg, ImVec2(20, 12))) {
        search_bar(app.search_text, app.status_text);
        const float y = body_top + kSearchHeight - 0.5f;
        panel_edge(ImVec2(right_x, y), ImVec2(display.x, y));
    }
    ImGui::End();

    const PanelRect foot{right_x, display.y - kFootHeight, right_width, kFootHeight};
    if (panel_begin("foot", foot, p.surface, ImVec2(20, 6))) {
        footer_line();
        panel_edge(ImVec2(right_x, foot.y + 0.5f), ImVec2(display.x, foot.y + 0.5f));
    }
    ImGui::End();

    const float central_top = body_top + kSearchHeight;
    const PanelRect central{right_x, central_top, right_width, display.y - kFootHeight - central_top};
    if (panel_begin("central", central, p.bg, ImVec2(22, 16))) central_panel_contents(app);
    ImGui::End();
    if (app.close_requested) {
        app.close_requested = false;
        io.commands.close = true;
    }

    // The toolkit wants a modal dialog begun after the windows made in the same frame, so the
    // first-run question comes last; an answer takes effect from the next frame on.
    if (!capture_mode) pages::first_run_calendar_choice(app);
}

}  // namespace qm
