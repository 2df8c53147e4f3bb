#include "main/shell/card.h"

#include <imgui.h>

#include "theme/palette.h"

namespace qm {

namespace {

constexpr float kCardMargin = 14.0f;

}  // namespace

// The card's height is known only after its contents are laid out, so the contents go on the
// draw list's upper channel and the frame is painted beneath them at card_end.
void card_begin(const char* id) {
    ImGui::PushID(id);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->ChannelsSplit(2);
    draw->ChannelsSetCurrent(1);
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::BeginGroup();
    // The group's first item fixes the card's full width and its top margin.
    ImGui::Dummy(ImVec2(width, kCardMargin - ImGui::GetStyle().ItemSpacing.y));
    ImGui::Indent(kCardMargin);
    ImGui::PushItemWidth(width - 2 * kCardMargin);
}

void card_end() {
    ImGui::PopItemWidth();
    ImGui::Dummy(ImVec2(0, kCardMargin - ImGui::GetStyle().ItemSpacing.y));
    ImGui::Unindent(kCardMargin);
    ImGui::EndGroup();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->ChannelsSetCurrent(0);
    const theme::Palette p = theme::palette();
    draw->AddRectFilled(min, max, theme::to_imgui(p.surface), 10.0f);
    draw->AddRect(min, max, theme::to_imgui(p.line), 10.0f, 0, 1.0f);
    draw->ChannelsMerge();
    ImGui::PopID();
}

}  // namespace qm
