/*
 * Draws the Client Brief page inside a scrolling child. It shows a privacy card, a goal and period
 * card, the exact prompt preview, the API key card, the generate button, and the draft once one
 * exists. Each frame recomputes the filed totals for the chosen period and builds the prompt from
 * them. The preview therefore shows the same string that generate_clicked sends. The period is
 * shared with the Reports page through app.reports.period. Every button's effect goes through the
 * pages functions declared in brief.h.
 */
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "brief/brief_prompt.h"
#include "db/settings.h"
#include "db/totals.h"
#include "main/shell/app_state.h"
#include "main/shell/card.h"
#include "main/shell/layout.h"
#include "main/shell/widgets.h"
#include "pages/brief/brief.h"
#include "pages/pages.h"
#include "theme/fonts.h"
#include "theme/palette.h"

namespace qm {
namespace {

constexpr float kTitleSize = 14.5f;
constexpr float kPreviewMaxHeight = 190.0f;
constexpr float kKeyFieldWidth = 420.0f;
constexpr float kChoicePadX = 10.0f;
constexpr float kChoicePadY = 5.0f;

// Inside a card the region reaches past the inner margin; the pushed item width does not.
float card_inner_width() { return ImGui::CalcItemWidth(); }

void card_title(std::string_view title) { theme::label(title, kTitleSize, theme::palette().text, true); }

void wrapped_text(std::string_view text, float size, theme::Rgba colour, bool strong = false) {
    ImGui::PushFont(theme::font(size, strong));
    theme::note_glyphs(text);
    ImGui::PushStyleColor(ImGuiCol_Text, theme::to_imvec4(colour));
    // The wrap position is the cursor's window-local x plus the card's inner width.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + card_inner_width());
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

// A multi-line field as wide as the card, rows lines tall, showing hint while it is empty.
void multiline_field(const char* id, std::string& text, int rows, const char* hint) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The height is rows lines plus the frame padding above and below. For example, a 16-point
    // line, 2 rows and 3 points of padding give 38.
    const float height = ImGui::GetTextLineHeight() * static_cast<float>(rows) + 2 * style.FramePadding.y;
    const ImVec2 size(card_inner_width(), height);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The field is a window of its own, painted over whatever is painted here after it, so its
    // hovered outline is chosen before it is drawn.
    const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) &&
                         ImGui::IsMouseHoveringRect(at, ImVec2(at.x + size.x, at.y + size.y)) &&
                         ImGui::GetActiveID() != ImGui::GetID(id);
    if (hovered) ImGui::PushStyleColor(ImGuiCol_Border, theme::to_imgui(theme::palette().text_faint));
    ImGui::InputTextMultiline(id, &text, size);
    if (hovered) ImGui::PopStyleColor();
    theme::note_glyphs(text);
    // The hint is painted by hand over an empty field, clipped to the field so a long hint is cut
    // off rather than spilling out.
    if (hint != nullptr && text.empty()) {
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        ImDrawList* draw = ImGui::GetWindowDrawList();
        draw->PushClipRect(min, max, true);
        draw->AddText(ImVec2(min.x + style.FramePadding.x, min.y + style.FramePadding.y),
                      ImGui::GetColorU32(ImGuiCol_TextDisabled), hint);
        draw->PopClipRect();
    }
}

void privacy_boundary_card() {
    const theme::Palette p = theme::palette();
    card_title("The privacy boundary");
    vertical_space(6);
    wrapped_text("Quillmere builds the preview below from work you have already filed: project, task and duration. "
                 "It never reads or sends app names, window titles, executable paths, calendar events, or unfiled "
                 "captured activity for this feature.",
                 12.2f, p.text_muted);
    vertical_space(6);
    wrapped_text("Nothing leaves this computer until you inspect the preview and press Generate Client Brief.", 12.2f,
                 p.accent, true);
}

void brief_period_choice(Period& period) {
    const theme::Palette p = theme::palette();
    const float right = ImGui::GetCursorScreenPos().x + card_inner_width();
    WrapRow row = wrap_row(right);
    const char* caption = "Use filed time from";
    // The caption and every choice share this height so they line up in the row.
    const float height = ImGui::GetFontSize() + 2 * kChoicePadY;
    wrap_next(row, theme::text_width(caption, 12.5f));
    row_label(caption, 12.5f, p.text_muted, height);
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
    for (Period choice : pages::kBriefPeriods) {
        const char* label = period_label(choice);
        const ImVec2 text = ImGui::CalcTextSize(label);
        const ImVec2 size(text.x + 2 * kChoicePadX, height);
        wrap_next(row, size.x);
        // The choice writes through the reference into the shared report period.
        if (selectable_text(label, label, period == choice, size)) period = choice;
    }
    ImGui::PopStyleVar();
}

void brief_goal_card(Period& period, std::string& brief_goal) {
    card_title("What should this brief do?");
    vertical_space(8);
    multiline_field("##brief-goal", brief_goal, 2,
                    "Example: A concise weekly update for my client, focused on progress and next steps.");
    vertical_space(10);
    brief_period_choice(period);
}

void preview_rows(const std::string& prompt) {
    const theme::Palette p = theme::palette();
    ImGui::PushFont(theme::mono_font());
    theme::note_glyphs(prompt);
    ImGui::PushStyleColor(ImGuiCol_Text, theme::to_imvec4(p.text_muted));
    // A wrap position of 0 wraps at the scroll area's right edge.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(prompt.c_str(), prompt.c_str() + prompt.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

void exact_preview_card(const std::vector<db::FiledTotal>& rows, Period period, const std::string& prompt) {
    const theme::Palette p = theme::palette();
    card_title("Exact preview");
    theme::label(pages::brief_count_line(rows.size(), period), 12.0f, p.text_faint);
    vertical_space(8);
    const float width = card_inner_width();
    ImGui::PushFont(theme::mono_font());
    const ImGuiStyle& style = ImGui::GetStyle();
    // The measurement uses the mono font and leaves out the scrollbar's width, so the height
    // matches the text as wrapped inside the child.
    const float text_height =
        ImGui::CalcTextSize(prompt.c_str(), prompt.c_str() + prompt.size(), false, width - style.ScrollbarSize).y;
    ImGui::PopFont();
    // A frameless scroll area has no inner padding of its own.
    const float height = std::min(kPreviewMaxHeight, text_height + 2);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    // EndChild follows whatever BeginChild returns, as the toolkit requires.
    if (ImGui::BeginChild("brief-preview", ImVec2(width, height), false)) preview_rows(prompt);
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

void api_key_card(db::Db& db, std::string& status_text, BriefState& brief) {
    const theme::Palette p = theme::palette();
    card_title("Your OpenAI API key");
    vertical_space(6);
    wrapped_text("This is optional. It stays blank unless you add your own paid API key. Using Client Brief calls "
                 "GPT-5.6 through the OpenAI Responses API and may use your API balance.",
                 12.0f, p.text_muted);
    vertical_space(8);
    ImGui::SetNextItemWidth(kKeyFieldWidth);
    // The password flag masks the characters; the field edits brief.brief_key directly.
    ImGui::InputTextWithHint("##brief-key", "sk-...", &brief.brief_key, ImGuiInputTextFlags_Password);
    hover_outline();
    vertical_space(6);
    // check_box reports a change; only turning Remember off deletes the stored key.
    if (check_box("Remember this encrypted on this computer", &brief.remember_brief_key))
        pages::remember_changed(db, brief.remember_brief_key);
    // The stored setting is read each frame, and the Forget button appears only while a key is
    // stored.
    if (!db::get_encrypted_setting(db, pages::kBriefKeySetting).empty()) {
        if (app_button("Forget saved key").clicked) pages::forget_saved_key(db, brief, status_text);
    }
}

// A disabled scope takes the button's clicks; it is also drawn faded so it reads as unavailable.
bool generate_button_body(bool enabled, const char* label) {
    ImGui::BeginDisabled(!enabled);
    const ButtonResponse response = app_button(label);
    ImGui::EndDisabled();
    if (!enabled) {
        // A veil in the page background colour at alpha 130 covers the button a little past its
        // edges, so the disabled button reads as faded.
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(response.min.x - 2, response.min.y - 1),
                                                  ImVec2(response.max.x + 2, response.max.y + 7),
                                                  theme::to_imgui(theme::with_alpha(theme::palette().bg, 130)), 10);
    }
    // A click counts only when the button is enabled.
    return enabled && response.clicked;
}

void draft_view(std::string& status_text, const std::string& brief_draft) {
    row_label("Your draft", kTitleSize, theme::palette().text, kButtonHeight, true);
    ImGui::SameLine(0, 14);
    if (app_button("Copy draft").clicked) pages::copy_draft(brief_draft, status_text);
}

void draft_card(std::string& status_text, std::string& brief_draft) {
    draft_view(status_text, brief_draft);
    vertical_space(8);
    multiline_field("##brief-draft", brief_draft, 12, nullptr);
}

}  // namespace

void client_brief_page(AppState& app, const brief::BriefEndpoint& endpoint) {
    const theme::Palette p = theme::palette();
    BriefState& brief = app.brief;
    ImGui::BeginChild("brief-scroll", ImVec2(0, 0), false);
    card_begin("brief-privacy");
    privacy_boundary_card();
    card_end();

    vertical_space(12);
    card_begin("brief-goal");
    brief_goal_card(app.reports.period, brief.brief_goal);
    card_end();

    // The bounds come from the period and, for a custom range, from the report dates.
    const auto [start, end] = period_bounds(app.reports.period, app.reports.report_from, app.reports.report_to);
    const std::vector<db::FiledTotal> rows = db::project_task_totals(app.db, start, end);
    // The prompt is rebuilt every frame from the goal and rows, so edits show in the preview at
    // once.
    const std::string prompt = brief::build_brief_prompt(brief.brief_goal, rows);

    vertical_space(12);
    card_begin("brief-preview-card");
    exact_preview_card(rows, app.reports.period, prompt);
    card_end();

    vertical_space(12);
    card_begin("brief-key-card");
    api_key_card(app.db, app.status_text, brief);
    card_end();

    vertical_space(12);
    // A non-empty job slot means a request is still running.
    const bool writing = !brief.brief_job.empty();
    if (generate_button_body(pages::generate_enabled(writing, rows.size()), pages::generate_label(writing)))
        pages::generate_clicked(app.db, brief, prompt, app.status_text, endpoint);

    // With no rows the button is disabled, and this line says why.
    if (rows.empty()) {
        vertical_space(6);
        theme::label("File at least one project entry in this range before creating a brief.", 12.0f, p.warning);
    }

    if (!brief.brief_draft.empty()) {
        vertical_space(12);
        card_begin("brief-draft-card");
        draft_card(app.status_text, brief.brief_draft);
        card_end();
    }
    // Room for the last button's shadow above the area's lower edge.
    vertical_space(8);
    ImGui::EndChild();
}

// The same page with a default-constructed endpoint.
void client_brief_page(AppState& app) { client_brief_page(app, brief::BriefEndpoint{}); }

}  // namespace qm
