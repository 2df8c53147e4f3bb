// Log-in entries as XDG autostart desktop entries in $XDG_CONFIG_HOME/autostart.
#include <cerrno>
#include <string>
#include <unistd.h>

#include "platform/platform.h"

namespace qm::platform {
namespace {

// Absent with no config folder at all: nothing is written to the working directory instead.
std::optional<std::string> autostart_folder() {
    const auto base = config_base_dir();
    if (!base) return std::nullopt;
    return join_path(*base, "autostart");
}

std::optional<std::string> entry_path(const std::string& name) {
    const auto folder = autostart_folder();
    if (!folder) return std::nullopt;
    std::string file;
    for (const char c : name) file += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return join_path(*folder, file + ".desktop");
}

// One argument of an Exec key. The Desktop Entry rules apply in layers: inside double quotes a
// backslash escapes " ` $ and \; a literal % is written %%; and the key's value as a whole is a
// string whose own escapes (\\, \n, \t, \r) are undone first, so every backslash is doubled again.
std::string exec_argument(const std::string& arg) {
    std::string quoted = "\"";
    for (const char c : arg) {
        switch (c) {
            case '"':
            case '`':
            case '$':
                quoted += "\\\\";
                quoted += c;
                break;
            case '\\':
                quoted += "\\\\\\\\";
                break;
            case '%':
                quoted += "%%";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\t':
                quoted += "\\t";
                break;
            case '\r':
                quoted += "\\r";
                break;
            default:
                quoted += c;
        }
    }
    return quoted + "\"";
}

// Switches such as --minimized need no quotes, which keeps the entry readable.
bool needs_no_quotes(const std::string& arg) {
    if (arg.empty()) return false;
    for (const char c : arg) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '/' || c == '=' || c == ',' || c == ':' || c == '+';
        if (!plain) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> autostart_add(const std::string& name, const std::string& program,
                                         const std::vector<std::string>& args) {
    std::string exec = exec_argument(program);
    for (const auto& a : args) exec += " " + (needs_no_quotes(a) ? a : exec_argument(a));
    const std::string text = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec +
                             "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    const auto folder = autostart_folder();
    const auto path = entry_path(name);
    if (!folder || !path) return os_error_text(ENOENT);
    FileError error;
    if (!make_dirs(*folder, 0755, &error)) return error.text;
    if (!write_file(*path, text, &error)) return error.text;
    return std::nullopt;
}

std::optional<std::string> autostart_remove(const std::string& name) {
    const auto path = entry_path(name);
    if (!path) return os_error_text(ENOENT);
    if (::unlink(path->c_str()) != 0) return os_error_text(errno);
    return std::nullopt;
}

bool autostart_exists(const std::string& name) {
    const auto path = entry_path(name);
    return path && path_exists(*path);
}

}  // namespace qm::platform
