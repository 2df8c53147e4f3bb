/*
 * Draws the Privacy page as two cards. "Your data" states where data lives and holds the erase and
 * export buttons. "What gets recorded" holds the strict-mode box, an editor for a new per-program
 * rule (path field, level combo, Add) and one row per stored rule with a remove button. The work
 * behind every button is done by the pages:: functions. The path and level being edited live in
 * app.privacy, so they survive from frame to frame.
 */
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/settings.h"
#include "main/shell/app_state.h"
#include "main/shell/card.h"
#include "main/shell/layout.h"
#include "main/shell/widgets.h"
#include "pages/pages.h"
#include "pages/privacy/privacy.h"
#include "theme/fonts.h"
#include "theme/palette.h"

namespace qm {
namespace {

constexpr float kCardMargin = 14.0f;
constexpr float kRuleFieldWidth = 340.0f;
constexpr float kLevelComboWidth = 180.0f;

// This is the screen x of the card's inner right edge: the cursor x plus the available width, less
// the 14-point margin.
float card_right() { return ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x - kCardMargin; }

// Text that wraps at the card's inner edge.
void wrapped(std::string_view text, float size, theme::Rgba colour) {
    ImGui::PushFont(theme::font(size));
    theme::note_glyphs(text);
    ImGui::PushStyleColor(ImGuiCol_Text, theme::to_imgui(colour));
    // The wrap position is window-local, so the screen-space edge is shifted by the window's
    // position and the scroll. For example, an edge at 700 in a window at x 100 with no scroll
    // wraps at 600.
    ImGui::PushTextWrapPos(card_right() - ImGui::GetWindowPos().x + ImGui::GetScrollX());
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

// A button's width is taken as its 13.5-point text width plus 30 points. This estimate drives both
// wrapping and right alignment.
float button_width(const char* label) { return theme::text_width(label, 13.5f) + 30.0f; }

void erase_export_actions(AppState& app) {
    // Each button's width is given to wrap_next before the button is drawn, so a button that would
    // cross the card edge can move to a new line.
    WrapRow row = wrap_row(card_right());
    wrap_next(row, button_width("Erase this day"));
    if (app_button("Erase this day").clicked) pages::erase_this_day(app.db, app.day_offset, app.status_text);
    wrap_next(row, button_width("Erase everything"));
    if (app_button("Erase everything").clicked)
        pages::erase_everything(app.db, app.timeline.selected_blocks, app.status_text);
    wrap_next(row, button_width("Export all my data"));
    if (app_button("Export all my data").clicked) pages::export_all_data(app.db, app.status_text);
}

void your_data_card(AppState& app) {
    const theme::Palette p = theme::palette();
    theme::label("Your data", 14.5f, p.text, true);
    vertical_space(6.0f);
    wrapped("Encrypted with AES-256 on this machine. App names, window titles and program paths are unreadable in the "
            "file.",
            12.5f, p.text_muted);
    wrapped("Captured activity never leaves this computer. Client Brief is optional and sends only the previewed "
            "project, task and duration data after you press Generate.",
            12.5f, p.text_muted);
    vertical_space(6.0f);
    wrapped(db::data_folder(), 11.5f, p.text_faint);
    vertical_space(10.0f);
    erase_export_actions(app);
}

void app_rule_level_choice(db::AppLevel& level) {
    for (db::AppLevel choice : pages::kAppLevels)
        if (selectable_text(pages::app_level_label(choice), pages::app_level_label(choice), level == choice)) level = choice;
}

void app_rule_editor(db::Db& db, const capture::WakeSender& recorder_wake, std::string& status_text,
                     std::string& rule_path, db::AppLevel& rule_level) {
    const float top = ImGui::GetCursorScreenPos().y;
    // The field and the combo are moved down by half the height difference to sit centred against
    // the taller Add button.
    const float field_top = top + (kButtonHeight - ImGui::GetFrameHeight()) * 0.5f;
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, field_top));
    text_field("##rule-path", "Full path to the program", rule_path, kRuleFieldWidth);
    ImGui::SameLine();
    // SameLine keeps the previous item's y, so each item is placed explicitly at its intended
    // height.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, field_top));
    ImGui::SetNextItemWidth(kLevelComboWidth);
    if (begin_combo("##lvl", pages::app_level_label(rule_level))) {
        app_rule_level_choice(rule_level);
        end_combo();
    }
    ImGui::SameLine();
    // The button returns to the row top, which keeps the field and the combo centred beside it.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, top));
    if (app_button("Add").clicked) pages::add_app_rule(db, recorder_wake, status_text, rule_path, rule_level);
}

void app_rule_row(int index, const db::AppRule& rule, db::Db& db, const capture::WakeSender& recorder_wake) {
    const theme::Palette p = theme::palette();
    const float right = card_right();
    // Programs set to never record have their names shown in the warning colour.
    const theme::Rgba name_colour = rule.level == db::AppLevel::Never ? p.warning : p.text;
    row_label(rule.app, 13.0f, name_colour, kButtonHeight);
    ImGui::SameLine();
    row_label(pages::app_level_label(rule.level), 11.5f, p.text_faint, kButtonHeight);
    ImGui::SameLine();
    // "remove" sits at the right edge, or right after the level when the row is too narrow.
    const float x = std::max(ImGui::GetCursorScreenPos().x, right - button_width("remove"));
    ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
    // A pushed text would let "###" in a path reset the id, so the row's place keeps it apart.
    ImGui::PushID(index);
    if (app_button("remove").clicked) pages::remove_app_rule(db, recorder_wake, rule.exe);
    ImGui::PopID();
}

void what_gets_recorded_card(db::Db& db, const capture::WakeSender& recorder_wake, std::string& status_text,
                             std::string& rule_path, db::AppLevel& rule_level) {
    const theme::Palette p = theme::palette();
    theme::label("What gets recorded", 14.5f, p.text, true);
    vertical_space(8.0f);
    bool strict = pages::strict_mode_on(db);
    if (check_box("Strict mode: record only the apps I list below", &strict))
        pages::set_strict_mode(db, recorder_wake, strict);
    wrapped("Otherwise every app is recorded, so your day has no blind gaps, and anything set to Never record is not "
            "written at all: not the title, not even the app name.",
            12.0f, p.text_faint);
    vertical_space(14.0f);
    theme::label("Per app rules", 13.5f, p.text, true);
    vertical_space(6.0f);
    app_rule_editor(db, recorder_wake, status_text, rule_path, rule_level);
    vertical_space(8.0f);
    // The rules are a fresh copy on each frame. A remove clicked inside the loop leaves this copy
    // intact, and the row is gone on the next frame.
    const std::vector<db::AppRule> rules = db::list_app_rules(db);
    for (std::size_t i = 0; i < rules.size(); ++i) app_rule_row(static_cast<int>(i), rules[i], db, recorder_wake);
}

}  // namespace

void privacy_page(AppState& app) {
    // The two cards are drawn in a fixed order, with 12 points between them.
    card_begin("your-data");
    your_data_card(app);
    card_end();
    vertical_space(12.0f);
    card_begin("what-gets-recorded");
    what_gets_recorded_card(app.db, app.recorder_wake, app.status_text, app.privacy.rule_path, app.privacy.rule_level);
    card_end();
}

}  // namespace qm
