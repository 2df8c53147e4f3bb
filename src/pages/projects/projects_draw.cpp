/*
 * Draws the Projects page with Dear ImGui: a new-project row, then one card per project in a
 * scrolling child, each with its name, the day's duration, Delete, its tasks, its auto-file apps
 * and a picker of the day's apps. Clicks go straight to pages:: handlers or db calls while
 * drawing, and all page state lives in AppState. The data is read once per frame through
 * projects_data, after the new-project row.
 */
#include <imgui.h>

#include <string>

#include "main/shell/app_state.h"
#include "main/shell/days.h"
#include "main/shell/card.h"
#include "main/shell/layout.h"
#include "main/shell/widgets.h"
#include "pages/pages.h"
#include "pages/projects/projects.h"
#include "main/shell/layout.h"
#include "theme/fonts.h"
#include "theme/palette.h"

namespace qm {
namespace {

// Label width at 13.5 plus 30 of button padding, so a 40-wide label reserves 70.
float button_width(std::string_view label) { return theme::text_width(label, 13.5f) + 30.0f; }

void new_project_row(db::Db& db, std::string& new_project_name) {
    text_field("##new-project", "New project", new_project_name, 280.0f);
    ImGui::SameLine();
    // An add here moves the change stamp, so the projects_data read later in this frame already
    // lists the new project.
    if (app_button("Add").clicked) pages::add_project_from_field(db, new_project_name);
}

// Inner margin of the card frame, which the content region inside a card does not subtract on the right.
constexpr float kCardMargin = 14.0f;

// Lays out from the right edge: Delete ends at right, the duration sits one item spacing to its
// left. With right 600, Delete 80 wide and duration 60 wide at spacing 8, delete_x is 520 and
// duration_x 452.
void project_card_header(const db::Project& project, db::Db& db, int64_t seconds, float right,
                         const theme::Palette& p) {
    const std::string duration = db::format_duration(seconds);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;

    row_label(project.name, 15.5f, p.text, kButtonRowHeight, true);
    ImGui::SameLine();
    const float delete_x = right - button_width("Delete");
    const float duration_x = delete_x - spacing - theme::text_width(duration, 14.0f);
    // std::max keeps the duration from moving left over a long name; it is pushed right instead,
    // past the computed position.
    ImGui::SetCursorScreenPos(ImVec2(std::max(duration_x, ImGui::GetCursorScreenPos().x), ImGui::GetCursorScreenPos().y));
    row_label(duration, 14.0f, p.text_muted, kButtonRowHeight);
    ImGui::SameLine();
    ImGui::SetCursorScreenPos(ImVec2(std::max(delete_x, ImGui::GetCursorScreenPos().x), ImGui::GetCursorScreenPos().y));
    if (app_button("Delete").clicked) db::delete_project(db, project.id);
}

// faint and accent_name both reserve the text's width in the row before drawing, so wrap_next can
// start a new line when it would not fit.
void faint(WrapRow& row, std::string_view text, const theme::Palette& p) {
    wrap_next(row, theme::text_width(text, 12.0f));
    row_label(text, 12.0f, p.text_faint, kButtonRowHeight);
}

void accent_name(WrapRow& row, std::string_view text, const theme::Palette& p) {
    wrap_next(row, theme::text_width(text, 12.0f));
    row_label(text, 12.0f, p.accent, kButtonRowHeight);
}

// The width reserved matches button_width so wrapping agrees with the drawn button.
bool wrapped_button(WrapRow& row, std::string_view label) {
    wrap_next(row, button_width(label));
    return app_button(label).clicked;
}

void project_tasks(const db::Project& project, db::Db& db, std::string& new_task_name,
                   std::optional<int64_t>& task_form_project, float right, const theme::Palette& p) {
    WrapRow row = wrap_row(right);
    faint(row, "Tasks:", p);
    if (project.tasks.empty()) faint(row, "none yet", p);
    for (const db::Task& task : project.tasks) {
        accent_name(row, task.name, p);
        // Every task's button reads "x"; the task id keeps their ImGui IDs apart so a click
        // reaches the right task.
        ImGui::PushID(std::to_string(task.id).c_str());
        if (wrapped_button(row, "x")) db::delete_task(db, task.id);
        ImGui::PopID();
    }
    // True only when the optional holds this project's id, so at most one card shows the field.
    if (task_form_project == project.id) {
        // 160 is reserved to match the field's own width.
        wrap_next(row, 160.0f);
        text_field("##task-name", "Task name", new_task_name, 160.0f);
        if (wrapped_button(row, "Save")) pages::save_task_from_field(db, project.id, new_task_name, task_form_project);
    } else if (wrapped_button(row, "Add task")) {
        pages::open_task_form(project.id, task_form_project, new_task_name);
    }
}

void project_auto_files(const db::Project& project, db::Db& db, float right, const theme::Palette& p) {
    WrapRow row = wrap_row(right);
    faint(row, "Auto files:", p);
    for (const std::string& app : project.apps) accent_name(row, app, p);
    if (wrapped_button(row, "clear")) pages::clear_auto_rules(db, project.id);
}

void auto_file_picker(const std::vector<db::NamedTotal>& apps, AppState& app, const db::Project& project,
                      float right, const theme::Palette& p) {
    WrapRow row = wrap_row(right);
    faint(row, "Auto file an app:", p);
    for (std::size_t i = 0; i < apps.size(); ++i) {
        // The index keeps each app button's ID distinct even if two totals share a name.
        ImGui::PushID(static_cast<int>(i));
        if (wrapped_button(row, apps[i].name)) pages::auto_file_app(app.db, project, apps[i].name, app.status_text);
        ImGui::PopID();
    }
}

void project_card(const db::Project& project, AppState& app, int64_t seconds, const std::vector<db::NamedTotal>& apps,
                  float right, const theme::Palette& p) {
    project_card_header(project, app.db, seconds, right, p);
    vertical_space(8.0f);
    project_tasks(project, app.db, app.projects.new_task_name, app.projects.task_form_project, right, p);
    vertical_space(6.0f);
    if (!project.apps.empty()) {
        project_auto_files(project, app.db, right, p);
    } else {
        theme::label("Files nothing automatically yet.", 12.0f, p.text_faint);
    }
    vertical_space(6.0f);
    auto_file_picker(apps, app, project, right, p);
}

void project_list(const pages::ProjectsData& data, AppState& app, const theme::Palette& p) {
    if (data.projects.empty()) {
        vertical_space(30.0f);
        ImGui::PushStyleColor(ImGuiCol_Text, theme::to_imgui(p.text_muted));
        ImGui::TextUnformatted("No projects yet.");
        ImGui::PopStyleColor();
        return;
    }
    for (const db::Project& project : data.projects) {
        const std::string id = "project-card-" + std::to_string(project.id);
        // Taken before card_begin, from the outer region less the frame's margin, and passed to
        // every row so all rows of the card end at the same x.
        const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x - kCardMargin;
        // Per-card ID scope, so "Delete", "##task-name" and the other fixed labels do not collide
        // across cards.
        ImGui::PushID(id.c_str());
        card_begin(id.c_str());
        // The day's seconds are matched by project name, not id.
        project_card(project, app, pages::project_day_seconds(data.day_totals, project.name), data.apps, right, p);
        card_end();
        ImGui::PopID();
        vertical_space(10.0f);
    }
}

}  // namespace

void projects_page(AppState& app) {
    const DayRange r = day_bounds(app.day_offset);
    const theme::Palette p = theme::palette();
    new_project_row(app.db, app.projects.new_project_name);
    vertical_space(14.0f);
    const pages::ProjectsData& data = pages::projects_data(app.projects.cache, app.db, r.start, r.end);
    // A size of 0,0 fills the rest of the window, so only the card list scrolls.
    ImGui::BeginChild("projects-scroll", ImVec2(0, 0), false);
    project_list(data, app, p);
    ImGui::EndChild();
}

}  // namespace qm
