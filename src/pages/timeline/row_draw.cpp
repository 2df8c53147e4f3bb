#include "pages/timeline/row_draw.h"

#include <imgui.h>

#include "theme/fonts.h"

namespace qm::timeline {

Row row_begin(float height) {
    const ImVec2 at = ImGui::GetCursorPos();
    return Row{at.x, at.y, height, true, 0.0f};
}

void row_next(Row& row, float item_height) {
    if (!row.first) ImGui::SameLine(0.0f, ImGui::GetStyle().ItemSpacing.x + row.extra);
    row.first = false;
    row.extra = 0.0f;
    ImGui::SetCursorPosY(row.top + (row.height - item_height) * 0.5f);
}

void row_label(Row& row, std::string_view text, float size, theme::Rgba colour, bool strong) {
    // Painted, not laid out as toolkit text, which would sink by the frame padding of a field in the row.
    const ImVec2 extent = theme::text_size(text, size, strong);
    row_next(row, extent.y);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(extent);
    theme::paint_text(ImGui::GetWindowDrawList(), at, text, size, colour, strong);
}

void row_space(Row& row, float width) {
    row.extra += width;
}

void row_end(const Row& row) {
    ImGui::SetCursorPos(ImVec2(row.x, row.top));
    ImGui::Dummy(ImVec2(1.0f, row.height));
}

}  // namespace qm::timeline
