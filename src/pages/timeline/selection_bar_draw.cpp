/*
 * Draws the panel docked at the foot of the day view while blocks are selected. The panel is a
 * fixed-height child window with a separator along its top edge and a two-line summary of the
 * selection. To the right of the summary comes either a horizontally scrolling row of actions or a
 * notice, depending on offers_actions. The action row keeps its choices in app.timeline between
 * frames: the picked project and task, and the typed split minutes. Filing, unfiling or deleting
 * hands the selection to its action and stops drawing the row for that frame.
 */
#include "pages/timeline/selection_bar_draw.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include "main/shell/app_state.h"
#include "main/shell/widgets.h"
#include "theme/fonts.h"
#include "theme/palette.h"

namespace qm::timeline {
namespace {

// The group makes the heading and detail lines one item, so the SameLine that follows puts the
// actions to the right of both lines rather than beside the second.
void selection_summary(const Selection& s, const theme::Palette& p) {
    ImGui::BeginGroup();
    theme::label(summary_heading(s), 14.0f, p.text, true);
    theme::label(summary_detail(s), 11.5f, p.text_muted);
    ImGui::EndGroup();
}

void block_actions(AppState& app, const Selection& s, const std::vector<db::Project>& projects,
                   const theme::Palette& p) {
    project_picker(app.timeline.picked_project, app.timeline.picked_task, projects, "bar");
    ImGui::SameLine();
    // Each action button returns right after its action, so the controls after it are not drawn in
    // the same frame as the change.
    if (app_button("File it").clicked) {
        file_selection(app, s, projects);
        return;
    }
    ImGui::SameLine();
    if (app_button("Unfile").clicked) {
        unfile_selection(app, s);
        return;
    }
    ImGui::SameLine();
    if (app_button("Delete").clicked) {
        delete_selection(app, s);
        return;
    }
    // The split controls appear only when offers_split allows them.
    if (!offers_split(s)) return;
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemSpacing.x + 10.0f);
    // The vertical centre of the button row; the label, the input and the Split button each set
    // their own top so that their middle sits here. A 14-pixel-high label, for example, starts 7
    // pixels above it.
    const float row_middle = ImGui::GetCursorPosY() + kButtonHeight * 0.5f;
    ImGui::SetCursorPosY(row_middle - theme::text_size("Split after", 12.0f).y * 0.5f);
    theme::label("Split after", 12.0f, p.text_muted);
    ImGui::SameLine();
    ImGui::SetCursorPosY(row_middle - ImGui::GetFrameHeight() * 0.5f);
    ImGui::SetNextItemWidth(44.0f);
    // The text stays in app.timeline.split_minutes as a string from frame to frame.
    ImGui::InputTextWithHint("##split-minutes", "min", &app.timeline.split_minutes);
    hover_outline();
    ImGui::SameLine();
    ImGui::SetCursorPosY(row_middle - kButtonHeight * 0.5f);
    if (app_button("Split").clicked) split_selection(app, s);
}

}  // namespace

void selection_bar(AppState& app, const Selection& s, const std::vector<db::Project>& projects) {
    const theme::Palette p = theme::palette();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::to_imvec4(p.control));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16.0f, 10.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
    // The pushed colour and vars are read when the child begins, and they are popped right after.
    // This keeps the nested action scroller from inheriting the padding, background, rounding and
    // border.
    const bool open = ImGui::BeginChild("assign", ImVec2(0.0f, kSelectionBarHeight), false,
                                        ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar |
                                            ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();
    if (open) {
        // The separator along the panel's top edge.
        const ImVec2 min = ImGui::GetWindowPos();
        const ImVec2 size = ImGui::GetWindowSize();
        ImGui::GetWindowDrawList()->AddLine(min, ImVec2(min.x + size.x, min.y), theme::to_imgui(p.line), 1.0f);

        selection_summary(s, p);
        ImGui::SameLine(0.0f, ImGui::GetStyle().ItemSpacing.x + 14.0f);
        if (offers_actions(s)) {
            // A horizontal scroll area, so a narrow window still reaches every action.
            const float height = ImGui::GetContentRegionAvail().y;
            // Width zero fills the rest of the row, and the height takes what is left of the bar,
            // so the horizontal scrollbar sits at the bar's bottom edge.
            if (ImGui::BeginChild("assign-actions", ImVec2(0.0f, height), false,
                                  ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
                block_actions(app, s, projects, p);
            }
            // EndChild runs whether or not BeginChild reported the child visible, as ImGui
            // requires every BeginChild to be paired.
            ImGui::EndChild();
        } else {
            theme::label("Nothing was recorded here.", 12.0f, p.text_muted);
        }
    }
    // This closes the outer "assign" child on both paths, for the same pairing rule.
    ImGui::EndChild();
}

}  // namespace qm::timeline
