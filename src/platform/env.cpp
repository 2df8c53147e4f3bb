#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "platform/platform.h"
#include "text/text.h"

namespace qm::platform {
namespace {

bool usable_folder(const std::optional<std::string>& path) { return path && !path->empty() && (*path)[0] == '/'; }

std::optional<std::string> account_home() {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    int rc = 0;
    while ((rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (rc != 0 || found == nullptr || entry.pw_dir == nullptr) return std::nullopt;
    std::optional<std::string> home = std::string(entry.pw_dir);
    if (!usable_folder(home) || !text::is_valid_utf8(*home)) return std::nullopt;
    return home;
}

}  // namespace

std::optional<std::string> env_var(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    std::string text(value);
    if (!text::is_valid_utf8(text)) return std::nullopt;
    return text;
}

bool env_var_is_set(const char* name) { return std::getenv(name) != nullptr; }

std::string data_base_dir() {
    if (auto local = env_var("LOCALAPPDATA")) return *local;
    if (auto xdg = env_var("XDG_DATA_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/') return *xdg;
    if (auto home = env_var("HOME"); home && !home->empty()) return *home + "/.local/share";
    return ".";
}

std::optional<std::string> config_base_dir() {
    if (auto xdg = env_var("XDG_CONFIG_HOME"); usable_folder(xdg)) return *xdg;
    auto home = env_var("HOME");
    if (!usable_folder(home)) home = account_home();
    if (!home) return std::nullopt;
    return *home + "/.config";
}

bool is_wayland_session() {
    if (env_var("WAYLAND_DISPLAY")) return true;
    const auto type = env_var("XDG_SESSION_TYPE");
    if (!type || type->size() != 7) return false;
    for (std::size_t i = 0; i < 7; ++i) {
        char c = (*type)[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != "wayland"[i]) return false;
    }
    return true;
}

}  // namespace qm::platform
