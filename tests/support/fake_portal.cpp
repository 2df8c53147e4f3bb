#include "support/fake_portal.h"

#include <dbus/dbus.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>

#include "platform/platform.h"
#include "support/run_process.h"

namespace qm::test {
namespace {

using Clock = std::chrono::steady_clock;

// Polls condition every 10 ms. A condition already true returns at once, and false comes only
// after the deadline has passed.
template <class Condition>
bool wait_for(Condition condition, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Wraps value in wraps nested variants: 0 gives a bare uint32, 1 gives v(u), and 2 gives v(v(u)),
// because the outer signature is "v" whenever another variant follows inside it.
void append_variant_uint(DBusMessageIter* iter, uint32_t value, int wraps) {
    if (wraps == 0) {
        dbus_uint32_t v = value;
        dbus_message_iter_append_basic(iter, DBUS_TYPE_UINT32, &v);
        return;
    }
    DBusMessageIter inner;
    dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, wraps == 1 ? "u" : "v", &inner);
    append_variant_uint(&inner, value, wraps - 1);
    dbus_message_iter_close_container(iter, &inner);
}

// True only when the call carries two string arguments naming the appearance namespace and the
// color-scheme key. Any other argument shape reads as false and so ends in the NotFound error.
bool asks_for_color_scheme(DBusMessage* call) {
    const char* name_space = nullptr;
    const char* key = nullptr;
    DBusError error;
    dbus_error_init(&error);
    const bool read = dbus_message_get_args(call, &error, DBUS_TYPE_STRING, &name_space, DBUS_TYPE_STRING, &key,
                                            DBUS_TYPE_INVALID);
    dbus_error_free(&error);
    return read && std::strcmp(name_space, "org.freedesktop.appearance") == 0 &&
           std::strcmp(key, "color-scheme") == 0;
}

}  // namespace

FakePortal::FakePortal(const std::string& folder, uint32_t value, Answer answer) : value_(value) {
    const std::string socket = platform::join_path(folder, "bus");
    bus_pid = start_process({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + socket});
    // When no socket appears within 10 s, address stays empty and no thread starts, so ok() stays
    // false.
    if (bus_pid <= 0 || !wait_for([&] { return platform::path_exists(socket); }, std::chrono::seconds(10))) return;
    address = "unix:path=" + socket;
    // With Absent the bus is usable but nobody owns the portal name, and ok() stays false.
    if (answer == Answer::Absent) return;
    thread_ = std::thread([this, answer] { serve(answer); });
    // serve() sets serving_ after claiming the name or stop_ after failing, so this returns once
    // the portal is reachable or known to be missing.
    wait_for([this] { return serving_.load() || stop_.load(); }, std::chrono::seconds(10));
}

FakePortal::~FakePortal() {
    // The serving loop wakes at least every 20 ms, so the join ends soon; the daemon is killed and
    // reaped only after that.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (bus_pid > 0) {
        kill(bus_pid, SIGTERM);
        waitpid(bus_pid, nullptr, 0);
    }
}

void FakePortal::serve(Answer answer) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_connection_open_private(address.c_str(), &error);
    if (bus == nullptr || !dbus_bus_register(bus, &error) ||
        dbus_bus_request_name(bus, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        dbus_error_free(&error);
        if (bus != nullptr) {
            dbus_connection_close(bus);
            dbus_connection_unref(bus);
        }
        stop_ = true;
        return;
    }
    serving_ = true;
    // The 20 ms read timeout keeps stop_ checked regularly; the loop also ends when the connection
    // drops.
    while (!stop_ && dbus_connection_read_write(bus, 20)) {
        while (DBusMessage* call = dbus_connection_pop_message(bus)) {
            DBusMessage* reply = nullptr;
            const bool settings = dbus_message_has_interface(call, "org.freedesktop.portal.Settings");
            const bool read_one = settings && dbus_message_has_member(call, "ReadOne");
            const bool read = settings && dbus_message_has_member(call, "Read");
            if (dbus_message_get_type(call) != DBUS_MESSAGE_TYPE_METHOD_CALL) {
                // signals from the bus itself
            } else if ((read_one && answer != Answer::ReadOnly) || (read && answer == Answer::ReadOnly)) {
                if (!asks_for_color_scheme(call) || answer == Answer::NotFound) {
                    reply = dbus_message_new_error(call, "org.freedesktop.portal.Error.NotFound", "no such setting");
                } else {
                    reply = dbus_message_new_method_return(call);
                    DBusMessageIter iter;
                    dbus_message_iter_init_append(reply, &iter);
                    if (answer == Answer::WrongType) {
                        DBusMessageIter inner;
                        const char* text = "dark";
                        dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, "s", &inner);
                        dbus_message_iter_append_basic(&inner, DBUS_TYPE_STRING, &text);
                        dbus_message_iter_close_container(&iter, &inner);
                    } else {
                        append_variant_uint(&iter, value_.load(), answer == Answer::ReadOnly ? 2 : 1);
                    }
                }
            } else {
                reply = dbus_message_new_error(call, DBUS_ERROR_UNKNOWN_METHOD, "unknown method");
            }
            if (reply != nullptr) {
                // Error replies count too; signals get no reply and are not counted.
                ++calls_;  // before the caller can see the answer
                dbus_connection_send(bus, reply, nullptr);
                dbus_connection_flush(bus);
                dbus_message_unref(reply);
            }
            dbus_message_unref(call);
        }
    }
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
}

}  // namespace qm::test
