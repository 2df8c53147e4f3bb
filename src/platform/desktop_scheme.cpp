// The desktop's light or dark preference, as the freedesktop portal's settings report it.
#include <dbus/dbus.h>

#include "platform/platform.h"

namespace qm::platform {
namespace {

// The portal's bus name, object path and settings interface, used for every call.
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";

// Owns a private connection, which libdbus requires its owner to close before the last reference
// is dropped.
struct Connection {
    DBusConnection* raw = nullptr;
    ~Connection() {
        if (raw == nullptr) return;
        dbus_connection_close(raw);
        dbus_connection_unref(raw);
    }
};

// Unreferences its message on scope exit, so each early return in read_setting frees both the call
// and the reply.
struct Message {
    DBusMessage* raw = nullptr;
    ~Message() {
        if (raw != nullptr) dbus_message_unref(raw);
    }
};

// Pairs dbus_error_init with dbus_error_free; is() matches only an error that is set and has that
// exact name.
struct Error {
    DBusError raw;
    Error() { dbus_error_init(&raw); }
    ~Error() { dbus_error_free(&raw); }
    bool is(const char* name) const { return dbus_error_is_set(&raw) && dbus_error_has_name(&raw, name); }
};

// ReadOne answers the value in one variant; the older Read wraps it in a second one.
std::optional<uint32_t> unwrapped_uint(DBusMessageIter iter) {
    // Descends through at most four variant levels to the first uint32. A ReadOne reply holds
    // v(u), which takes one step; a Read reply holds v(v(u)), which takes two. Any other type ends
    // the walk with no value.
    for (int depth = 0; depth < 4; ++depth) {
        const int type = dbus_message_iter_get_arg_type(&iter);
        if (type == DBUS_TYPE_UINT32) {
            dbus_uint32_t value = 0;
            dbus_message_iter_get_basic(&iter, &value);
            return value;
        }
        if (type != DBUS_TYPE_VARIANT) return std::nullopt;
        DBusMessageIter inner;
        dbus_message_iter_recurse(&iter, &inner);
        iter = inner;
    }
    return std::nullopt;
}

// Builds a portal call asking for appearance/color-scheme and blocks up to timeout_ms for the
// reply. On failure, error is filled so that the caller can tell an unknown method from other
// failures.
std::optional<uint32_t> read_setting(DBusConnection* bus, const char* method, int timeout_ms, Error& error) {
    Message call{dbus_message_new_method_call(kPortal, kPortalPath, kSettings, method)};
    if (call.raw == nullptr) return std::nullopt;
    const char* name_space = "org.freedesktop.appearance";
    const char* key = "color-scheme";
    if (!dbus_message_append_args(call.raw, DBUS_TYPE_STRING, &name_space, DBUS_TYPE_STRING, &key,
                                  DBUS_TYPE_INVALID))
        return std::nullopt;
    Message reply{dbus_connection_send_with_reply_and_block(bus, call.raw, timeout_ms, &error.raw)};
    if (reply.raw == nullptr) return std::nullopt;
    DBusMessageIter iter;
    // A reply with no arguments gives no value.
    if (!dbus_message_iter_init(reply.raw, &iter)) return std::nullopt;
    return unwrapped_uint(iter);
}

}  // namespace

// The portal reports 1 for dark and 2 for light; 0 and any other number mean no preference.
ColorScheme color_scheme_from_portal(uint32_t value) {
    if (value == 1) return ColorScheme::Dark;
    if (value == 2) return ColorScheme::Light;
    return ColorScheme::NoPreference;
}

std::optional<std::string> session_bus_address() {
    // An address that is set but empty is treated like an unset one.
    if (auto address = env_var("DBUS_SESSION_BUS_ADDRESS"); address && !address->empty()) return address;
    // Without an address, libdbus would try to launch a bus of its own; the user's socket is the
    // only other place a running one is found.
    if (auto runtime = env_var("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
        const std::string socket = join_path(*runtime, "bus");
        // The address is offered only if the socket file is there.
        if (path_exists(socket)) return "unix:path=" + socket;
    }
    return std::nullopt;
}

ColorScheme read_desktop_color_scheme(int timeout_ms) {
    const auto address = session_bus_address();
    if (!address) return ColorScheme::NoPreference;
    Error error;
    // A private connection is closed by Connection on return without touching any shared
    // connection used elsewhere.
    Connection bus{dbus_connection_open_private(address->c_str(), &error.raw)};
    if (bus.raw == nullptr) return ColorScheme::NoPreference;
    // A dropped bus then only fails the read; it does not end the process.
    dbus_connection_set_exit_on_disconnect(bus.raw, FALSE);
    // The bus expects registration before it routes any method call.
    if (!dbus_bus_register(bus.raw, &error.raw)) return ColorScheme::NoPreference;
    auto value = read_setting(bus.raw, "ReadOne", timeout_ms, error);
    // The older Read is tried only when the portal rejects ReadOne as unknown. The error is freed
    // first because libdbus requires an unset error to be passed in again.
    if (!value && error.is(DBUS_ERROR_UNKNOWN_METHOD)) {
        dbus_error_free(&error.raw);
        value = read_setting(bus.raw, "Read", timeout_ms, error);
    }
    return value ? color_scheme_from_portal(*value) : ColorScheme::NoPreference;
}

}  // namespace qm::platform
