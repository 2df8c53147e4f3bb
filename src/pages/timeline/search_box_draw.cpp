/*
 * Paints a rounded search field by hand and lays a frameless ImGui text input over it, then adds a
 * "Clear" button and the status text on the same line. search_box records the row's top first, so
 * the button and the status can be centred against the 34-point field. search_field draws the
 * fill, the magnifier and an outline that turns to the accent colour while the input is active. It
 * then covers the area with a Dummy so that the layout moves past it as one item.
 * search_field_width sizes the painted field.
 */
#include "pages/timeline/search_box_draw.h"

#include <algorithm>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "main/shell/widgets.h"
#include "theme/fonts.h"
#include "theme/palette.h"

namespace qm::timeline {
namespace {

constexpr float kFieldHeight = 34.0f;

void search_field_edit(std::string& search_text, const char* hint, ImVec2 min, ImVec2 max) {
    const float font_size = ImGui::GetFontSize();
    // Vertical padding centres one line of text in the given box: with a box 28 high and a
    // 13-point font, the padding is 7.5, and it is never below zero.
    const ImVec2 padding(0.0f, std::max((max.y - min.y - font_size) * 0.5f, 0.0f));
    ImGui::SetCursorScreenPos(min);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, padding);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    // All frame states are transparent, so the painted fill shows through the input.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, IM_COL32(0, 0, 0, 0));
    ImGui::SetNextItemWidth(max.x - min.x);
    ImGui::InputTextWithHint("##search", hint, &search_text);
    theme::note_glyphs(search_text);
    // The counts must match the pushes above: three colours and two style variables.
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(2);
}

// The painted field; whether its text edit has keyboard focus.
void search_field(std::string& search_text, const char* hint) {
    const theme::Palette p = theme::palette();
    const float width = search_field_width(ImGui::GetContentRegionAvail().x);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + width, min.y + kFieldHeight);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float middle = (min.y + max.y) * 0.5f;
    // The fill is the background nudged slightly toward the text colour, a little more in the dark
    // palette.
    const theme::Rgba fill = theme::mix(p.bg, p.text, p.dark ? 0.06f : 0.05f);
    draw->AddRectFilled(min, max, theme::to_imgui(fill), 9.0f);
    const ImU32 glass = theme::to_imgui(theme::mix(p.text, p.bg, 0.3f));
    draw->AddCircle(ImVec2(min.x + 17.0f, middle - 1.0f), 5.0f, glass, 0, 1.8f);
    draw->AddLine(ImVec2(min.x + 20.6f, middle + 2.6f), ImVec2(min.x + 24.2f, middle + 6.2f), glass, 2.0f);

    // The input starts 34 to the right, past the magnifier, and is inset 3 at the top and bottom
    // and 12 at the right.
    search_field_edit(search_text, hint, ImVec2(min.x + 34.0f, min.y + 3.0f), ImVec2(max.x - 12.0f, max.y - 3.0f));
    // Read right after the input and before the Dummy, so it describes the text edit and not the
    // covering item.
    const bool focused = ImGui::IsItemActive();
    if (focused) {
        draw->AddRect(min, max, theme::to_imgui(p.accent), 9.0f, 0, 1.6f);
    } else {
        // Inside the edge, as the toolkit draws a 1-point frame.
        draw->AddRect(ImVec2(min.x + 0.5f, min.y + 0.5f), ImVec2(max.x - 0.5f, max.y - 0.5f),
                      theme::to_imgui(p.line), 9.0f, 0, 1.0f);
    }
    // The field's area as one item of the row.
    ImGui::SetCursorScreenPos(min);
    ImGui::Dummy(ImVec2(width, kFieldHeight));
}

void search_box_contents(const std::string& status_text, float row_top, float row_height) {
    // Nothing is drawn, and no SameLine is issued, while there is no status.
    if (status_text.empty()) return;
    const theme::Palette p = theme::palette();
    const ImVec2 size = theme::text_size(status_text, 12.0f);
    const float right = ImGui::GetWindowContentRegionMax().x;
    ImGui::SameLine();
    // Right-aligned to the content edge, but never left of where the previous item ended.
    const float x = std::max(ImGui::GetCursorPosX(), right - size.x);
    ImGui::SetCursorPos(ImVec2(x, row_top + (row_height - size.y) * 0.5f));
    theme::label(status_text, 12.0f, p.accent);
}

}  // namespace

float search_field_width(float available) {
    // With 600 available: min(510, 380) = 380. With 200 available: min(110, 380) = 110, raised to
    // the floor of 180, which is used even when it is wider than the space.
    return std::max(std::min(available - 90.0f, 380.0f), 180.0f);
}

void search_box(std::string& search_text, const std::string& status_text) {
    const float row_top = ImGui::GetCursorPosY();
    search_field(search_text, "Search everything you have ever done");
    float row_height = kFieldHeight;
    // "Clear" appears only while there is text to clear.
    if (!search_text.empty()) {
        ImGui::SameLine();
        ImGui::SetCursorPosY(row_top + (kFieldHeight - kButtonHeight) * 0.5f);
        if (app_button("Clear").clicked) search_text.clear();
    }
    search_box_contents(status_text, row_top, row_height);
}

}  // namespace qm::timeline
