/*
 * Reads environment variables as UTF-8 strings and derives the data and config base folders and
 * the session type from them. Each folder falls back to a folder under HOME and then to the
 * working directory.
 */
#include <cstdlib>

#include "platform/platform.h"
#include "text/text.h"

namespace qm::platform {

std::optional<std::string> env_var(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    std::string text(value);
    // A value that is not valid UTF-8 counts as unset here, though env_var_is_set still reports it
    // as set.
    if (!text::is_valid_utf8(text)) return std::nullopt;
    return text;
}

bool env_var_is_set(const char* name) { return std::getenv(name) != nullptr; }

std::string data_base_dir() {
    if (auto local = env_var("LOCALAPPDATA")) return *local;
    // XDG_DATA_HOME is used only if it is an absolute path.
    if (auto xdg = env_var("XDG_DATA_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/') return *xdg;
    if (auto home = env_var("HOME"); home && !home->empty()) return *home + "/.local/share";
    return ".";
}

std::string config_base_dir() {
    if (auto xdg = env_var("XDG_CONFIG_HOME"); xdg && !xdg->empty()) return *xdg;
    if (auto home = env_var("HOME"); home && !home->empty()) return *home + "/.config";
    return ".";
}

bool is_wayland_session() {
    if (env_var("WAYLAND_DISPLAY")) return true;
    const auto type = env_var("XDG_SESSION_TYPE");
    // The size check keeps the index loop within the string. The compare ignores case, so
    // "Wayland" and "WAYLAND" both match.
    if (!type || type->size() != 7) return false;
    for (std::size_t i = 0; i < 7; ++i) {
        char c = (*type)[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != "wayland"[i]) return false;
    }
    return true;
}

}  // namespace qm::platform
