/*
 * Draws the Reports page: period choices, From/to fields for Custom, the group and round-up
 * combos, a summary line, one bar row per group in a scrolling child, three export buttons and a
 * foot note. The rounding step is kept in the store, not in page state: the combo writes it and
 * the page reads it back before showing results. Results come from report_step with the current
 * steady clock time, whose view gives the data, the range the exports use and whether "Adding up…"
 * shows.
 */
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "db/settings.h"
#include "main/shell/app_state.h"
#include "main/shell/card.h"
#include "main/shell/layout.h"
#include "main/shell/widgets.h"
#include "pages/pages.h"
#include "main/shell/layout.h"
#include "pages/reports/reports.h"
#include "theme/fonts.h"
#include "theme/palette.h"

namespace qm {
namespace {

// Padding on each side of a period label, so a 40 by 16 label gets a 60 by 26 choice.
constexpr float kChoicePadX = 10.0f;
constexpr float kChoicePadY = 5.0f;

void period_choice(Period& period) {
    WrapRow row = wrap_row();
    // Centres each label inside its padded selectable; popped after the loop.
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
    for (Period choice : pages::kPeriods) {
        const char* label = period_label(choice);
        const ImVec2 text = ImGui::CalcTextSize(label);
        const ImVec2 size(text.x + 2 * kChoicePadX, text.y + 2 * kChoicePadY);
        // The width is reserved before drawing so the row wraps when the choice would not fit.
        wrap_next(row, size.x);
        if (selectable_text(label, label, period == choice, size)) period = choice;
    }
    ImGui::PopStyleVar();
}

void custom_period_fields(std::string& from, std::string& to, const theme::Palette& p) {
    const float height = ImGui::GetFrameHeight();
    row_label("From", 12.5f, p.text_muted, height);
    ImGui::SameLine();
    // The hint shows a year-month-day form; the text is kept as typed in app.reports.
    text_field("##report-from", "2026-07-01", from, 110.0f);
    ImGui::SameLine();
    row_label("to", 12.5f, p.text_muted, height);
    ImGui::SameLine();
    text_field("##report-to", "2026-07-14", to, 110.0f);
}

void group_by_choices(db::GroupBy& group) {
    for (db::GroupBy choice : pages::kGroupings)
        if (selectable_text(pages::group_label(choice), pages::group_label(choice), group == choice)) group = choice;
}

void round_up_choices(int64_t& chosen) {
    for (int64_t step : pages::kRoundUpSteps) {
        const std::string text = pages::step_text(step);
        // A stored step not in the list leaves every item unselected, while the combo preview
        // still names it through step_text.
        if (selectable_text(text.c_str(), text, chosen == step)) chosen = step;
    }
}

void report_options(db::Db& db, db::GroupBy& group, int64_t shown_step, const theme::Palette& p) {
    const float height = ImGui::GetFrameHeight();
    row_label("Group by", 12.5f, p.text_muted, height);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(120.0f);
    if (begin_combo("##group", pages::group_label(group))) {
        group_by_choices(group);
        end_combo();
    }
    // Twelve more than the usual spacing sets the two option groups apart.
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemSpacing.x + 12.0f);
    row_label("Round up to", 12.5f, p.text_muted, height);
    ImGui::SameLine();
    // A local copy, so store_step_if_changed writes only on a frame where the pick differs and not
    // on idle frames.
    int64_t chosen = shown_step;
    ImGui::SetNextItemWidth(120.0f);
    if (begin_combo("##inc", pages::step_text(chosen).c_str())) {
        round_up_choices(chosen);
        end_combo();
    }
    pages::store_step_if_changed(db, shown_step, chosen);
}

void report_summary(const pages::ReportData& report, Period period, int64_t applied_step, bool counting,
                    const theme::Palette& p) {
    const std::string total = db::format_duration(report.total);
    // The height of the bold total is used for every label on the line so they share one vertical
    // centre.
    const float height = theme::text_size(total, 21.0f, true).y;
    row_label(total, 21.0f, p.text, height, true);
    ImGui::SameLine();
    row_label(pages::report_across_text(period, report.start, report.end), 13.0f, p.text_muted, height);
    if (auto note = pages::rounded_note(applied_step)) {
        ImGui::SameLine();
        row_label(*note, 12.0f, p.text_faint, height);
    }
    if (counting) {
        ImGui::SameLine();
        row_label("Adding up\u2026", 12.0f, p.text_faint, height);
    }
}

void report_row(const db::NamedTotal& row, int64_t total, int64_t scale, const theme::Palette& p) {
    // An invisible full-width item 32 high reserves the row; its rectangle is then painted with
    // the draw list.
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 32.0f));
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const float mid = (min.y + max.y) * 0.5f;
    ImDrawList* draw = ImGui::GetWindowDrawList();

    const float label_h = theme::text_size(row.name, 13.0f).y;
    theme::paint_text(draw, ImVec2(min.x, mid - label_h * 0.5f), row.name, 13.0f, p.text);

    const float bar = pages::report_bar_width(max.x - min.x, row.seconds, scale);
    // Bars start 230 in, 14 high with rounded corners, coloured from the row name so the same name
    // keeps its colour; with the 390 kept in report_bar_width the longest bar ends 160 from the
    // right edge.
    draw->AddRectFilled(ImVec2(min.x + 230.0f, mid - 7.0f), ImVec2(min.x + 230.0f + bar, mid + 7.0f),
                        theme::to_imgui(theme::project_colour(row.name)), 4.0f);

    const std::string duration = db::format_duration(row.seconds);
    const ImVec2 duration_size = theme::text_size(duration, 12.5f);
    // The duration ends 60 from the right edge, leaving that space for the share.
    theme::paint_text(draw, ImVec2(max.x - 60.0f - duration_size.x, mid - duration_size.y * 0.5f), duration, 12.5f,
                      p.text);

    const std::string share = pages::share_text(pages::report_share(row.seconds, total));
    const ImVec2 share_size = theme::text_size(share, 12.0f);
    theme::paint_text(draw, ImVec2(max.x - share_size.x, mid - share_size.y * 0.5f), share, 12.0f, p.text_faint);
}

void report_rows(const pages::ReportData& report, const theme::Palette& p) {
    if (report.rows.empty()) {
        vertical_space(20.0f);
        theme::label("Nothing recorded in this range.", 13.5f, p.text_muted);
        return;
    }
    // Worked out once so every bar shares one scale and the longest row fills it.
    const int64_t scale = pages::report_scale(report.rows);
    for (const db::NamedTotal& row : report.rows) report_row(row, report.total, scale, p);
}

void report_exports(db::Db& db, std::string& status_text, int64_t start, int64_t end, db::GroupBy group,
                    int64_t applied_step) {
    WrapRow row = wrap_row();
    for (pages::ReportExport which :
         {pages::ReportExport::Report, pages::ReportExport::Entries, pages::ReportExport::Everything}) {
        const char* label = pages::export_button_label(which);
        wrap_next(row, app_button_size(label).x);
        // Each export replaces the status line with the sentence returned.
        if (app_button(label).clicked)
            status_text = pages::run_report_export(db, which, start, end, group, applied_step);
    }
}

void page_foot(const theme::Palette& p) {
    ImGui::PushFont(theme::font(11.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, theme::to_imgui(p.text_faint));
    // A wrap position of 0 wraps at the window's right edge.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(
        "Every entry, with its project, task, app and title, is the file a billing system imports. "
        "Quillmere writes it to your disk. It does not send it anywhere.");
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

}  // namespace

void reports_page(AppState& app) {
    const theme::Palette p = theme::palette();
    period_choice(app.reports.period);
    if (app.reports.period == Period::Custom) {
        vertical_space(8.0f);
        custom_period_fields(app.reports.report_from, app.reports.report_to, p);
    }
    vertical_space(10.0f);
    // The step stored before this frame's choice, compared against by the options row.
    const int64_t shown_step = db::rounding_increment(app.db);
    report_options(app.db, app.reports.report_group, shown_step, p);

    // Read again after the options row, so a step chosen in this frame already applies.
    const int64_t applied_step = db::rounding_increment(app.db);
    // The steady clock is unaffected by changes to the wall clock.
    const pages::ReportView view = pages::report_step(app.reports, app.db, applied_step, std::chrono::steady_clock::now());
    const pages::ReportData& report = *view.data;

    vertical_space(14.0f);
    report_summary(report, app.reports.period, applied_step, view.counting, p);
    vertical_space(12.0f);
    // A height of -70 leaves 70 below the rows for the exports and the foot.
    ImGui::BeginChild("report-rows", ImVec2(0.0f, -70.0f), false);
    report_rows(report, p);
    ImGui::EndChild();
    vertical_space(10.0f);
    // The exports use the view's range, the same one the summary and rows show.
    report_exports(app.db, app.status_text, view.start, view.end, app.reports.report_group, applied_step);
    vertical_space(4.0f);
    page_foot(p);
}

}  // namespace qm
