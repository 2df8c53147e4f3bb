#include "main/shell/layout.h"

#include <algorithm>

#include <imgui_stdlib.h>

#include "main/shell/widgets.h"
#include "theme/fonts.h"
#include "theme/palette.h"

namespace qm {

void vertical_space(float points) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points); }

void page_header(const char* title, const char* subtitle) {
    const theme::Palette p = theme::palette();
    theme::label(title, 22.0f, p.text, true);
    vertical_space(2);
    theme::label(subtitle, 12.5f, p.text_faint);
    vertical_space(16);
}

WrapRow wrap_row() {
    WrapRow row;
    row.right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    return row;
}

WrapRow wrap_row(float right) {
    WrapRow row;
    row.right = right;
    return row;
}

void wrap_next(WrapRow& row, float width) {
    if (row.first) {
        row.first = false;
        return;
    }
    ImGui::SameLine();
    if (ImGui::GetCursorScreenPos().x + width > row.right) ImGui::NewLine();
}

void row_label(std::string_view text, float size, theme::Rgba colour, float height, bool strong) {
    const ImVec2 text_box = theme::text_size(text, size, strong);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(text_box.x, std::max(height, text_box.y)));
    const float top = at.y + (std::max(height, text_box.y) - text_box.y) * 0.5f;
    theme::paint_text(ImGui::GetWindowDrawList(), ImVec2(at.x, top), text, size, colour, strong);
}

bool text_field(const char* id, const char* hint, std::string& text, float width) {
    ImGui::SetNextItemWidth(width);
    const bool edited = ImGui::InputTextWithHint(id, hint, &text);
    hover_outline();
    theme::note_glyphs(text);
    return edited;
}

}  // namespace qm
