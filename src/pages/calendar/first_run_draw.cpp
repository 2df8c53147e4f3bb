/*
 * Draws the first-run modal that asks which calendar to use. The frame update calls
 * first_run_calendar_choice every frame; it does nothing unless calendar_choice_pending reports
 * that no choice is stored. While a choice is pending, it opens and centres the "calendar-setup"
 * popup and draws calendar_choice_screen inside it. The screen writes "file" or "none" into a
 * local string when clicked, and apply_calendar_choice receives that answer after the popup is
 * closed for the frame. The account button sets no choice, so the dialog stays up after it.
 */
#include <imgui.h>

#include "ics/calendar_files.h"
#include "ics/desktop_calendars.h"
#include "main/shell/layout.h"
#include "main/shell/widgets.h"
#include "pages/calendar/calendar.h"
#include "pages/calendar/calendar_draw.h"
#include "theme/fonts.h"
#include "theme/palette.h"

namespace qm::pages {
namespace {

// The dialog's content width, shared by the sizing dummy and by every wrapped paragraph.
constexpr float kScreenWidth = 520.0f;

void section(const char* heading, const char* text, const theme::Palette& p) {
    theme::label(heading, 14.0f, p.text, true);
    vertical_space(4);
    wrapped_label(text, 12.0f, p.text_muted, kScreenWidth);
    vertical_space(8);
}

}  // namespace

void calendar_choice_screen(std::string& choice, const std::vector<std::string>& found) {
    const theme::Palette p = theme::palette();
    // The popup auto-resizes to its content, so this zero-height item is what keeps it at least
    // 520 points wide.
    ImGui::Dummy(ImVec2(kScreenWidth, 0));  // holds the dialog at its width
    theme::label("Which calendar do you use?", 18.0f, p.text, true);
    vertical_space(6);
    wrapped_label("Quillmere can put your meetings on the timeline, beside what you were actually doing. It is your "
                  "call whether it does, and you can change this later on the Calendar screen.",
                  12.5f, p.text_muted, kScreenWidth);
    vertical_space(16);

    section("Sign in to Google or Microsoft",
            "Your computer signs in, once, in Settings, under Accounts. It then keeps your calendar on this disk and "
            "Quillmere reads it from there. Quillmere never signs in itself and holds no password.",
            p);
    // The outcome is not reported here, and no choice is made.
    if (app_button("Connect a Google or Microsoft account").clicked) (void)ics::open_account_settings();
    vertical_space(16);

    section("A calendar file", calendar_file_section_text(found), p);
    if (app_button("Use a file").clicked) choice = "file";
    vertical_space(16);

    section("No calendar",
            "Quillmere records what you did all the same. It simply will not show what you were supposed to be doing "
            "beside it.",
            p);
    if (app_button("Not right now").clicked) choice = "none";
}

void first_run_calendar_choice(AppState& app) {
    if (!calendar_choice_pending(app)) return;
    // The disk is searched on every frame while the choice is pending. The file section's text is
    // built from what is found.
    const std::vector<std::string> found = ics::find_calendar_files();
    std::string choice;

    // The dim colour is written into the shared style rather than pushed, so it stays in effect
    // for later modals too. The alpha is 100/255, about 0.39.
    ImGui::GetStyle().Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 100.0f / 255.0f);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // Opening on every pending frame keeps the modal up without storing any open flag of its own.
    ImGui::OpenPopup("calendar-setup");
    // A pivot of 0.5 on each axis puts the window's centre on the display's centre, and
    // ImGuiCond_Always re-centres it after a resize.
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(24, 22));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10.0f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::BeginPopupModal("calendar-setup", nullptr, flags)) {
        calendar_choice_screen(choice, found);
        ImGui::EndPopup();
    }
    // Both style variables are popped after the popup, whether or not it was drawn.
    ImGui::PopStyleVar(2);
    // The answer is applied only after EndPopup. An empty string, meaning no click or only the
    // account button, leaves the choice pending, so the dialog returns next frame.
    if (!choice.empty()) apply_calendar_choice(app, choice);
}

}  // namespace qm::pages
