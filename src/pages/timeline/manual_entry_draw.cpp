/*
 * Draws the add-by-hand card and the empty-day notice with ImGui. The card's first Row holds three
 * text fields bound directly to app.timeline's manual_what, manual_from and manual_minutes
 * strings, so typing edits that state in place. Its second Row holds the project picker and the
 * buttons. "Add entry" hands the fields to add_entry for checking and writing, while "Cancel" only
 * closes the form and keeps what was typed.
 */
#include "pages/timeline/manual_entry_draw.h"

#include <algorithm>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "main/shell/app_state.h"
#include "main/shell/widgets.h"
#include "pages/timeline/manual_entry.h"
#include "pages/timeline/row_draw.h"
#include "theme/fonts.h"
#include "theme/palette.h"

namespace qm::timeline {
namespace {

// Each field is centred in the row by the frame height, outlined on hover, and its text passed to
// theme::note_glyphs on every frame.
void text_field(Row& row, const char* id, const char* hint, std::string& value, float width) {
    row_next(row, ImGui::GetFrameHeight());
    ImGui::SetNextItemWidth(width);
    ImGui::InputTextWithHint(id, hint, &value);
    hover_outline();
    theme::note_glyphs(value);
}

void manual_entry_form(AppState& app, const theme::Palette& p) {
    Row row = row_begin(ImGui::GetFrameHeight());
    text_field(row, "##manual-what", "What was it?", app.timeline.manual_what, 260.0f);
    row_label(row, "from", 12.0f, p.text_muted);
    text_field(row, "##manual-from", "09:30", app.timeline.manual_from, 60.0f);
    row_label(row, "for", 12.0f, p.text_muted);
    text_field(row, "##manual-minutes", "30", app.timeline.manual_minutes, 48.0f);
    row_label(row, "minutes", 12.0f, p.text_muted);
    row_end(row);
}

void manual_entry_buttons(AppState& app, const std::vector<db::Project>& projects, const clock::CivilDate& day) {
    Row row = row_begin(kButtonHeight);
    row_next(row, ImGui::GetFrameHeight());
    // The picker writes into picked_project and picked_task, the same fields that add_entry and
    // file_selection read to choose the filing.
    project_picker(app.timeline.picked_project, app.timeline.picked_task, projects, "manual");
    row_space(row, 8.0f);
    row_next(row, kButtonHeight);
    if (app_button("Add entry").clicked) add_entry(app, projects, day);
    row_next(row, kButtonHeight);
    // Closes the form without clearing its fields, so reopening shows the same text.
    if (app_button("Cancel").clicked) app.timeline.adding_by_hand = false;
    row_end(row);
}

void centred_label(std::string_view text, float size, theme::Rgba colour) {
    const float width = theme::text_width(text, size);
    // Centres the text in the space left; for example, 400 available and 300 wide shifts it by 50.
    // Text wider than the space gets no shift rather than a negative one.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max((ImGui::GetContentRegionAvail().x - width) * 0.5f, 0.0f));
    theme::label(text, size, colour);
}

}  // namespace

void manual_entry_card(AppState& app, const std::vector<db::Project>& projects, const clock::CivilDate& day) {
    const theme::Palette p = theme::palette();
    theme::label("Add time by hand", 14.5f, p.text, true);
    // Small fixed gaps between the card's parts.
    ImGui::Dummy(ImVec2(0.0f, 2.0f));
    theme::label("A call, a meeting, a whiteboard. Work that never touched the screen still gets billed.", 12.0f,
                 p.text_faint);
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
    manual_entry_form(app, p);
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    manual_entry_buttons(app, projects, day);
}

void empty_day_notice() {
    const theme::Palette p = theme::palette();
    centred_label("Nothing recorded for this day.", 15.0f, p.text_muted);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    centred_label("Quillmere records what is in front of you, once a second.", 12.5f, p.text_faint);
}

}  // namespace qm::timeline
