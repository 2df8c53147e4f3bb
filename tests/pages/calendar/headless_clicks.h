// Clicking a named control in a headless frame: the control is found by moving the pointer over
// the window until the toolkit reports it hovered.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/headless_ui.h"

namespace qm::test {

// Runs frames of draw() (inside the headless "page" window, or at top level when bare) with the
// pointer at pos and the button down or up.
template <class Draw>
void pointer_frame(HeadlessUi& ui, Draw&& draw, ImVec2 pos, bool down, bool bare = false) {
    ui.mouse(pos, down);
    if (bare) {
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    } else {
        ui.frame(draw);
    }
}

// The ids pushed around a control, outermost first: PushID of a text or of a number.
using IdPath = std::vector<std::variant<const char*, int>>;

// Where the control labelled label (in the window named window, under the ids pushed in
// id_path) is hovered; absent when no place of the window hovers it.
template <class Draw>
std::optional<ImVec2> find_control(HeadlessUi& ui, Draw&& draw, const char* window, const std::string& label,
                                   bool bare = false, const IdPath& id_path = {}) {
    pointer_frame(ui, draw, ImVec2(-100, -100), false, bare);
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    if (w == nullptr) return std::nullopt;
    ImGuiID seed = w->ID;
    for (const auto& step : id_path) {
        if (const auto* text = std::get_if<const char*>(&step)) {
            seed = ImHashStr(*text, 0, seed);
        } else {
            const int n = std::get<int>(step);
            seed = ImHashData(&n, sizeof n, seed);
        }
    }
    const ImGuiID id = ImHashStr(label.c_str(), 0, seed);
    for (float y = w->Pos.y + 2; y < w->Pos.y + w->Size.y; y += 4) {
        for (float x = w->Pos.x + 6; x < w->Pos.x + w->Size.x; x += 48) {
            pointer_frame(ui, draw, ImVec2(x, y), false, bare);
            if (ImGui::GetCurrentContext()->HoveredId == id) return ImVec2(x, y);
        }
    }
    return std::nullopt;
}

// Hover, press and release at pos.
template <class Draw>
void click_at(HeadlessUi& ui, Draw&& draw, ImVec2 pos, bool bare = false) {
    pointer_frame(ui, draw, pos, false, bare);
    pointer_frame(ui, draw, pos, true, bare);
    pointer_frame(ui, draw, pos, false, bare);
}

}  // namespace qm::test
