#include "main/panels.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>

#include "db/settings.h"
#include "main/router.h"
#include "main/shell/layout.h"
#include "main/shell/widgets.h"
#include "pages/timeline/search_box_draw.h"
#include "theme/fonts.h"
#include "theme/palette.h"

namespace qm {

namespace {

using theme::rgb;

constexpr const char* kNavLabels[kTabCount] = {
    "Timeline", "Insights", "Projects", "Reports", "Client Brief", "Calendar", "Appearance", "Settings", "Privacy",
};

constexpr ImGuiMouseCursor kZoneCursor[8] = {
    ImGuiMouseCursor_ResizeNWSE, ImGuiMouseCursor_ResizeNESW, ImGuiMouseCursor_ResizeNESW,
    ImGuiMouseCursor_ResizeNWSE, ImGuiMouseCursor_ResizeNS,   ImGuiMouseCursor_ResizeNS,
    ImGuiMouseCursor_ResizeEW,   ImGuiMouseCursor_ResizeEW,
};

ImVec2 operator+(ImVec2 a, ImVec2 b) { return ImVec2(a.x + b.x, a.y + b.y); }

}  // namespace

ZoneRect resize_zone_rect(int index, float width, float height) {
    const float w = kResizeZone;
    const float x0 = 0, y0 = 0, x1 = width, y1 = height;
    switch (index) {
        case 0: return {x0, y0, x0 + w, y0 + w};
        case 1: return {x1 - w, y0, x1, y0 + w};
        case 2: return {x0, y1 - w, x0 + w, y1};
        case 3: return {x1 - w, y1 - w, x1, y1};
        case 4: return {x0 + w, y0, x1 - w, y0 + w};
        case 5: return {x0 + w, y1 - w, x1 - w, y1};
        case 6: return {x0, y0 + w, x0 + w, y1 - w};
        default: return {x1 - w, y0 + w, x1, y1 - w};
    }
}

// Each zone is a small window of its own so it stays above the panels it overlaps.
void resize_zones(FrameIo& io) {
    if (io.maximised) return;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    for (int i = 0; i < 8; ++i) {
        const ZoneRect z = resize_zone_rect(i, display.x, display.y);
        if (z.x1 <= z.x0 || z.y1 <= z.y0) continue;
        ImGui::SetNextWindowPos(ImVec2(z.x0, z.y0));
        ImGui::SetNextWindowSize(ImVec2(z.x1 - z.x0, z.y1 - z.y0));
        // Window names are global, not scoped by the id stack.
        char name[24];
        std::snprintf(name, sizeof name, "##resize-zone-%d", i);
        ImGui::Begin(name, nullptr, flags);
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        ImGui::PushID("resize");
        ImGui::PushID(i);
        ImGui::InvisibleButton("zone", ImVec2(z.x1 - z.x0, z.y1 - z.y0));
        if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(kZoneCursor[i]);
        if (ImGui::IsItemActivated()) io.commands.begin_resize = static_cast<ResizeDir>(i);
        ImGui::PopID();
        ImGui::PopID();
        ImGui::End();
    }
    ImGui::PopStyleVar(3);
}

void title_bar_contents(FrameIo& io) {
    const theme::Palette p = theme::palette();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const float x0 = origin.x, y0 = origin.y, x1 = origin.x + width, y1 = origin.y + kTitleBarHeight;
    const float cy = (y0 + y1) / 2;
    static constexpr theme::Rgba kColours[3] = {rgb(255, 95, 87), rgb(254, 188, 46), rgb(40, 200, 64)};

    // The window buttons are placed before the drag area so they, not it, take the pointer.
    bool hovered[3] = {false, false, false};
    for (int i = 0; i < 3; ++i) {
        const float cx = x0 + 20 + 20 * static_cast<float>(i);
        ImGui::SetCursorScreenPos(ImVec2(cx - 9, cy - 9));
        ImGui::PushID("traffic-light");
        ImGui::PushID(i);
        const bool clicked = ImGui::InvisibleButton("button", ImVec2(18, 18));
        ImGui::PopID();
        ImGui::PopID();
        hovered[i] = ImGui::IsItemHovered();
        if (hovered[i]) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (clicked) {
            if (i == 0) io.commands.close = true;
            if (i == 1) io.commands.minimise = true;
            if (i == 2) io.commands.maximise = !io.maximised;
        }
    }

    ImGui::SetCursorScreenPos(origin);
    ImGui::InvisibleButton("titlebar-drag", ImVec2(std::max(width, 1.0f), kTitleBarHeight));
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        io.commands.maximise = !io.maximised;
    } else if (ImGui::IsItemActive()) {
        io.commands.start_drag = true;
    }

    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 sign = theme::to_imgui(rgb(48, 50, 55));
    for (int i = 0; i < 3; ++i) {
        const float cx = x0 + 20 + 20 * static_cast<float>(i);
        const theme::Rgba fill = hovered[i] ? kColours[i] : theme::with_alpha(kColours[i], 205);
        draw->AddCircleFilled(ImVec2(cx, cy), 6.5f, theme::to_imgui(fill), 24);
        if (i == 0) {
            draw->AddLine(ImVec2(cx - 2.35f, cy - 2.35f), ImVec2(cx + 2.35f, cy + 2.35f), sign, 1.35f);
            draw->AddLine(ImVec2(cx - 2.35f, cy + 2.35f), ImVec2(cx + 2.35f, cy - 2.35f), sign, 1.35f);
        } else if (i == 1) {
            draw->AddLine(ImVec2(cx - 2.7f, cy + 1.35f), ImVec2(cx + 2.7f, cy + 1.35f), sign, 1.35f);
        } else {
            draw->AddRect(ImVec2(cx - 2.65f, cy + 0.25f - 2.35f), ImVec2(cx + 2.65f, cy + 0.25f + 2.35f), sign, 1.0f,
                          0, 1.35f);
        }
    }
    const ImVec2 title = theme::text_size("Quillmere", 12.5f);
    theme::paint_text(draw, ImVec2((x0 + x1) / 2 - title.x / 2, cy - title.y / 2), "Quillmere", 12.5f, p.text_faint);
}

bool paused_setting(db::Db& db) { return db::get_setting(db, "paused", "0") == "1"; }

void toggle_pause(bool paused, db::Db& db, const capture::WakeSender& wake, std::string& status_text) {
    db::set_setting(db, "paused", paused ? "0" : "1");
    capture::wake_send(wake);
    status_text = paused ? "Recording." : "Paused. Nothing is being recorded.";
}

namespace {

void recording_state_label(bool paused) {
    const theme::Palette p = theme::palette();
    const theme::Rgba colour = paused ? p.warning : p.accent;
    const char* text = paused ? "Paused" : "Recording";
    const float line = theme::text_size(text, 12.5f).y;
    ImGui::Dummy(ImVec2(14, 0));
    ImGui::SameLine(0, 0);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(8, line));
    ImGui::GetWindowDrawList()->AddCircleFilled(at + ImVec2(4, line / 2), 4.0f, theme::to_imgui(colour), 16);
    ImGui::SameLine();
    theme::label(text, 12.5f, colour);
}

void pause_toggle(bool paused, db::Db& db, const capture::WakeSender& wake, std::string& status_text) {
    ImGui::Dummy(ImVec2(14, 0));
    ImGui::SameLine(0, 0);
    if (app_button(paused ? "Resume" : "Pause tracking").clicked) toggle_pause(paused, db, wake, status_text);
}

void wordmark_image(const Texture& wordmark) {
    if (wordmark.gl_name == 0 || wordmark.width <= 0 || wordmark.height <= 0) {
        vertical_space(42);
        return;
    }
    const float scale = std::min(164.0f / static_cast<float>(wordmark.width), 42.0f / static_cast<float>(wordmark.height));
    const ImVec2 size(static_cast<float>(wordmark.width) * scale, static_cast<float>(wordmark.height) * scale);
    ImGui::SetCursorPosX((ImGui::GetWindowWidth() - size.x) / 2);
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(wordmark.gl_name)), size);
}

}  // namespace

void nav_bar(AppState& app) {
    const theme::Palette p = theme::palette();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    vertical_space(12);
    wordmark_image(app.wordmark);
    vertical_space(10);
    for (int i = 0; i < kTabCount; ++i) {
        const Tab tab = static_cast<Tab>(i);
        const float width = std::max(ImGui::GetContentRegionAvail().x - 16, 1.0f);
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 8);
        ImGui::PushID(i);
        const bool clicked = ImGui::InvisibleButton("nav-row", ImVec2(width, 36));
        ImGui::PopID();
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        theme::Rgba label = p.text_muted;
        if (tab == app.tab) {
            draw->AddRectFilled(min, max, theme::to_imgui(theme::with_alpha(p.accent, 34)), 8.0f);
            draw->AddRectFilled(min, ImVec2(min.x + 3, max.y), theme::to_imgui(p.accent), 2.0f);
            label = p.text;
        } else if (ImGui::IsItemHovered()) {
            draw->AddRectFilled(min, max, theme::to_imgui(p.control), 8.0f);
        }
        const float h = theme::text_size(kNavLabels[i], 14.5f).y;
        theme::paint_text(draw, ImVec2(min.x + 18, (min.y + max.y) / 2 - h / 2), kNavLabels[i], 14.5f, label);
        if (clicked) {
            app.tab = tab;
            app.timeline.selected_blocks.clear();
        }
        vertical_space(2);
    }
    vertical_space(16);
    const bool paused = paused_setting(app.db);
    recording_state_label(paused);
    vertical_space(6);
    pause_toggle(paused, app.db, app.recorder_wake, app.status_text);
}

void search_bar(std::string& search_text, std::string& status_text) { timeline::search_box(search_text, status_text); }

void footer_line() { theme::label(kFooterText, 11.5f, theme::palette().text_faint); }

}  // namespace qm
