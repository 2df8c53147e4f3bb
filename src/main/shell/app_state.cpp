#include "main/shell/app_state.h"

#include <utility>

#include "db/settings.h"
#include "main/shell/wordmark.h"
#include "platform/platform.h"

namespace qm {

Tab tab_from_env_value(const std::optional<std::string>& value) {
    if (!value) return Tab::Timeline;
    static constexpr std::pair<const char*, Tab> kNames[] = {
        {"insights", Tab::Insights},     {"projects", Tab::Projects}, {"reports", Tab::Reports},
        {"brief", Tab::ClientBrief},     {"calendar", Tab::Calendar}, {"appearance", Tab::Appearance},
        {"settings", Tab::Settings},     {"privacy", Tab::Privacy},
    };
    for (const auto& [name, tab] : kNames) {
        if (*value == name) return tab;
    }
    return Tab::Timeline;
}

theme::ThemeMode theme_mode_from_setting(const std::string& stored) {
    if (stored == "system") return theme::ThemeMode::System;
    if (stored == "light") return theme::ThemeMode::Light;
    if (stored == "custom") return theme::ThemeMode::Custom;
    return theme::ThemeMode::Dark;
}

AppState make_app_state(db::Db db, capture::WakeSender wake, bool minimised) {
    AppState app;
    app.db = std::move(db);
    app.recorder_wake = std::move(wake);
    app.theme = theme_mode_from_setting(db::get_setting(app.db, "theme_mode", "dark"));
    app.accent = theme::parse_hex_colour(db::get_setting(app.db, "theme_accent", ""), theme::kDefaultAccent);
    app.custom_bg = theme::parse_hex_colour(db::get_setting(app.db, "theme_bg", ""), theme::kDarkBg);
    app.custom_text = theme::parse_hex_colour(db::get_setting(app.db, "theme_text", ""), theme::kDarkText);
    app.brief.brief_key = db::get_encrypted_setting(app.db, "brief_openai_key");
    app.tab = tab_from_env_value(platform::env_var("QUILLMERE_TAB"));
    app.reports.report_from = today_ymd();
    app.reports.report_to = app.reports.report_from;
    app.minimise_once = minimised;
    return app;
}

theme::Palette app_palette(const AppState& app) {
    return theme::build_palette(app.theme, app.accent, app.custom_bg, app.custom_text, system_dark(app.desktop_scheme));
}

std::variant<AppState, std::string> create_app(capture::WakeSender wake, bool minimised,
                                               platform::ColorScheme desktop_scheme, MakeTexture make_texture) {
    auto opened = db::open_database();
    if (auto* error = std::get_if<db::DbError>(&opened)) return "open database: " + error->message;
    auto image = decode_png(quillmere_wordmark_png, quillmere_wordmark_png_size);
    if (!image) return std::string("Quillmere wordmark must be a valid PNG");
    const Texture wordmark = make_texture(*image);
    AppState app = make_app_state(std::move(std::get<db::Db>(opened)), std::move(wake), minimised);
    app.wordmark = wordmark;
    // Without a release host the check could only fail, and a clean start shows no error.
    if (!update::build_release_host().host.empty()) update::start_update_check(app.update_job);
    if (platform::is_wayland_session()) app.status_text = kWaylandNotice;
    app.desktop_scheme = desktop_scheme;
    theme::apply_theme(nullptr, app_palette(app));
    return app;
}

}  // namespace qm
