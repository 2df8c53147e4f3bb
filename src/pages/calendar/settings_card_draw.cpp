/*
 * Draws the Settings page's Calendar card: a privacy note, a sync check box, and a button that
 * opens the system's account settings. The button's result text, or a fallback hint, goes to the
 * status line.
 */
#include <imgui.h>

#include "db/settings.h"
#include "ics/desktop_calendars.h"
#include "main/shell/layout.h"
#include "main/shell/widgets.h"
#include "pages/calendar/calendar.h"
#include "pages/calendar/calendar_draw.h"
#include "theme/fonts.h"
#include "theme/palette.h"

namespace qm::pages {

void calendar_settings_card(AppState& app) {
    const theme::Palette p = theme::palette();
    theme::label("Calendar", 14.5f, p.text, true);
    vertical_space(6);
    wrapped_label("Your computer signs in to Google or Microsoft, once, and then keeps your calendar on its own disk. "
                  "Quillmere reads that copy. It never signs in itself, holds no password, and opens no connection to "
                  "either.",
                  12.0f, p.text_muted, ImGui::CalcItemWidth());
    vertical_space(10);
    // The box shows checked only while "cal_choice" is exactly "desktop"; a missing or other value
    // shows it unchecked. A change goes through set_calendar_sync rather than writing the setting
    // here.
    bool sync = db::get_setting(app.db, "cal_choice", "") == "desktop";
    if (check_box("Sync my calendar automatically", &sync)) set_calendar_sync(app, sync);
    vertical_space(8);
    if (app_button("Connect a Google or Microsoft account").clicked) {
        app.status_text = ics::open_account_settings().value_or(
            "Sign in there, in Settings, under Accounts, and your calendar appears here.");
    }
}

}  // namespace qm::pages
