/*
 * Draws the Calendar page: a scroll area holding three cards, then the selected day's meetings.
 * The first card shows the desktop calendars' text and an account button, the second imports an
 * .ics file by typed path or by a button per file found on disk, and the third holds the timeline
 * toggle and the meeting count. calendar_page reads the desktop calendars once into
 * app.calendar.desktop_calendars, and calendar_page_body dereferences that value, so it must be
 * set first. Clicks hand off to helpers such as import_typed_path, remove_all_meetings and
 * log_meeting, which report through the shared status text. wrapped_label is also used by the
 * first-run dialog and the Settings card.
 */
#include <imgui.h>

#include <algorithm>

#include "clock/local_time.h"
#include "db/settings.h"
#include "db/totals.h"
#include "ics/calendar_files.h"
#include "ics/desktop_calendars.h"
#include "main/shell/card.h"
#include "main/shell/days.h"
#include "main/shell/layout.h"
#include "main/shell/widgets.h"
#include "pages/calendar/calendar.h"
#include "pages/calendar/calendar_draw.h"
#include "pages/pages.h"
#include "text/text.h"
#include "theme/fonts.h"
#include "theme/palette.h"

namespace qm {
namespace pages {

// Each Push is matched by a Pop in reverse order before returning, so the font, colour and wrap
// position never leak into the caller's later items.
void wrapped_label(std::string_view text, float size, theme::Rgba colour, float width, bool strong) {
    ImGui::PushFont(theme::font(size, strong));
    theme::note_glyphs(text);
    ImGui::PushStyleColor(ImGuiCol_Text, theme::to_imgui(colour));
    // ImGui takes the wrap position in window-local x, so the right edge is where the label starts
    // plus width; a label drawn at x 20 with width 300 wraps at 320.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

namespace {

// Width inside the card frame (the frame sets it as the item width).
float card_width() { return ImGui::CalcItemWidth(); }

// text is the desktop calendars' description read by calendar_page. When
// ics::open_account_settings returns a message, that message becomes the status; when it returns
// nothing, the sign-in hint is shown instead.
void desktop_calendars_card(const std::string& text, std::string& status_text) {
    const theme::Palette p = theme::palette();
    theme::label("The calendars on this computer", 14.5f, p.text, true);
    vertical_space(6);
    wrapped_label("Your desktop already holds your calendars and keeps them up to date on this disk. Quillmere reads "
                  "them from there. It never signs in to Google or Microsoft, it holds no password for either, and it "
                  "opens no connection to either.",
                  12.5f, p.text_muted, card_width());
    vertical_space(10);
    wrapped_label(text, 12.5f, p.text_faint, card_width());
    vertical_space(10);
    if (app_button("Connect a Google or Microsoft account").clicked)
        status_text = ics::open_account_settings().value_or("Sign in there, and this computer keeps your calendar.");
}

void ics_file_card(AppState& app) {
    const theme::Palette p = theme::palette();
    theme::label("Or bring in a file", 14.5f, p.text, true);
    vertical_space(6);
    wrapped_label("Export your calendar to an .ics file and drop it on this window. Quillmere reads the file off your "
                  "disk. It never signs in to your calendar, and it never asks for that password.",
                  12.5f, p.text_muted, card_width());
    vertical_space(10);

    // The field is a frame high and the button 31 points: centre the field on the button.
    const float top = ImGui::GetCursorPosY();
    // Moves the field down by half the height difference. With a 31-point button and a 23-point
    // frame, the field starts (31 - 23) * 0.5 = 4 points below the row top.
    ImGui::SetCursorPosY(top + (kButtonHeight - ImGui::GetFrameHeight()) * 0.5f);
    text_field("##ics-path", "Path to a .ics file", app.calendar.ics_path, 360.0f);
    ImGui::SameLine();
    // SameLine would keep the field's lowered y, so the button is put back at the row top to line
    // up with the field's centre.
    ImGui::SetCursorPosY(top);
    if (app_button("Import").clicked) import_typed_path(app);

    // The disk is searched for calendar files on every frame the card is drawn. When none are
    // found, the card ends after the Import button.
    const std::vector<std::string> found = ics::find_calendar_files();
    if (found.empty()) return;
    vertical_space(8);
    theme::label("Calendar files already on this machine:", 12.0f, p.text_faint);
    vertical_space(4);
    // The row is bounded by the card's right edge in screen coordinates, and wrap_next is given
    // each button's width before that button is drawn.
    WrapRow row = wrap_row(ImGui::GetCursorScreenPos().x + card_width());
    for (std::size_t i = 0; i < found.size(); ++i) {
        const std::string name = text::sanitize_utf8(ics::file_name_of(found[i]));
        wrap_next(row, app_button_size(name).x);
        // Two folders may hold files of the same name: each button needs its own id.
        ImGui::PushID(static_cast<int>(i));
        // A click imports that file straight away, and the import's result text replaces the
        // status.
        if (app_button(name).clicked) app.status_text = ics::import_ics_file(app.db, found[i]);
        ImGui::PopID();
    }
}

void timeline_meetings_card(db::Db& db, std::string& status_text, int64_t count) {
    const theme::Palette p = theme::palette();
    const float left = ImGui::GetCursorPosX();
    const float top = ImGui::GetCursorPosY();
    // A missing "show_calendar" setting counts as shown. The check box stores "1" or "0", so any
    // other stored value reads as hidden.
    bool shown = db::get_setting(db, "show_calendar", "1") == "1";
    ImGui::SetCursorPosY(top + (kButtonHeight - ImGui::GetFrameHeight()) * 0.5f);
    if (check_box("Show my meetings on the timeline", &shown)) db::set_setting(db, "show_calendar", shown ? "1" : "0");
    // The remove button appears only when at least one meeting is stored. It is right-aligned on
    // the card's inner edge at the row's top.
    if (count >= 1) {
        const char* remove = "Remove all meetings";
        ImGui::SameLine();
        ImGui::SetCursorPos(ImVec2(left + card_width() - app_button_size(remove).x, top));
        if (app_button(remove).clicked) remove_all_meetings(db, status_text);
    }
    // After SameLine the cursor can sit level with the shorter check box. Taking the max puts the
    // next line below the full button height plus item spacing.
    ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY(), top + kButtonHeight + ImGui::GetStyle().ItemSpacing.y));
    vertical_space(4);
    theme::label(std::to_string(count) + " meetings imported, encrypted on this machine like everything else.", 12.0f,
                 p.text_faint);
}

// One row shows the start as HH:MM local time, the title, the length and the log button. The log
// button passes the timeline's manual-entry fields on to log_meeting.
void meeting_row(const db::Meeting& meeting, Tab& tab, std::string& status_text, bool& adding_by_hand,
                 std::string& manual_what, std::string& manual_from, std::string& manual_minutes) {
    const theme::Palette p = theme::palette();
    const float left = ImGui::GetCursorPosX();
    const float right = left + ImGui::GetContentRegionAvail().x;
    const std::string length = db::format_duration(meeting_seconds(meeting));
    const char* log = "Log this to a project";
    constexpr float kTitleGap = 14.0f, kLengthGap = 12.0f;
    row_label(clock::format_local(meeting.start_ts, "%H:%M"), 12.5f, p.text_faint, kButtonHeight);
    ImGui::SameLine(0, kTitleGap);
    // The title gives way, so the length and the button keep their places at the row's end.
    const float title_room = right - app_button_size(log).x - ImGui::GetStyle().ItemSpacing.x - kLengthGap -
                             theme::text_width(length, 12.0f) - ImGui::GetCursorPosX();
    row_label(fit_with_ellipsis(meeting.summary, title_room, [](std::string_view s) { return theme::text_width(s, 13.5f); }),
              13.5f, p.text, kButtonHeight);
    ImGui::SameLine(0, kLengthGap);
    row_label(length, 12.0f, p.text_muted, kButtonHeight);
    ImGui::SameLine();
    // When the title could not shrink enough, the max keeps the button after the length rather
    // than overlapping it.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - app_button_size(log).x));
    if (app_button(log).clicked)
        log_meeting(meeting, tab, status_text, adding_by_hand, manual_what, manual_from, manual_minutes);
}

}  // namespace

// A separator is drawn 3 points above every row but the first. Each row's index is pushed as its
// ID, so the identical "Log this to a project" buttons stay distinct.
void meetings_list(const std::vector<db::Meeting>& meetings, Tab& tab, std::string& status_text, bool& adding_by_hand,
                   std::string& manual_what, std::string& manual_from, std::string& manual_minutes) {
    const theme::Palette p = theme::palette();
    for (std::size_t i = 0; i < meetings.size(); ++i) {
        if (i > 0) {
            const ImVec2 at = ImGui::GetCursorScreenPos();
            ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, at.y - 3), ImVec2(at.x + ImGui::GetContentRegionAvail().x, at.y - 3),
                                                theme::to_imgui(p.line));
        }
        ImGui::PushID(static_cast<int>(i));
        meeting_row(meetings[i], tab, status_text, adding_by_hand, manual_what, manual_from, manual_minutes);
        ImGui::PopID();
    }
}

}  // namespace pages

namespace {

void calendar_page_body(AppState& app) {
    // This dereferences the optional that calendar_page fills before the body is drawn.
    const std::string desktop_text = *app.calendar.desktop_calendars;
    card_begin("desktop-calendars");
    pages::desktop_calendars_card(desktop_text, app.status_text);
    card_end();
    vertical_space(12);
    card_begin("ics-file");
    pages::ics_file_card(app);
    card_end();
    vertical_space(12);
    // The count is read each frame, so a remove or import shows in the card on the next frame.
    const int64_t count = db::calendar_event_count(app.db);
    card_begin("timeline-meetings");
    pages::timeline_meetings_card(app.db, app.status_text, count);
    card_end();
    vertical_space(12);

    // The meetings listed are those in the day chosen by app.day_offset, the same day offset the
    // Timeline uses.
    const DayRange r = day_bounds(app.day_offset);
    const std::vector<db::Meeting> meetings = db::events_in_range(app.db, r.start, r.end);
    const theme::Palette p = theme::palette();
    theme::label(clock::format_time(r.local, "%A, %B %-d"), 14.5f, p.text, true);
    vertical_space(6);
    // A day without meetings gets a single message and returns before the bottom spacing.
    if (meetings.empty()) {
        theme::label("No meetings on this day.", 12.5f, p.text_muted);
        return;
    }
    TimelineState& t = app.timeline;
    pages::meetings_list(meetings, app.tab, app.status_text, t.adding_by_hand, t.manual_what, t.manual_from,
                         t.manual_minutes);
    vertical_space(12);  // the last row does not sit on the page's lower edge
}

}  // namespace

void calendar_page(AppState& app) {
    // The desktop calendars are read only while the optional is empty. Later frames reuse the
    // stored text, so the calendar files are not read again on every frame.
    if (!app.calendar.desktop_calendars) app.calendar.desktop_calendars = ics::read_desktop_calendars();
    // The cards and the day's meetings scroll as one: at the smallest window the meetings lie
    // below the cards.
    if (ImGui::BeginChild("calendar-scroll", ImVec2(0.0f, 0.0f), false)) calendar_page_body(app);
    // EndChild must be called whether or not BeginChild returned true; ImGui requires this
    // pairing.
    ImGui::EndChild();
}

}  // namespace qm
