// The foreground window and the time since the last input, read from the X server.
//
// Two things must never end the process from here:
// - A window that closes between two queries makes the server answer with an error. The
//   questions of each pass go out through the connection's XCB side, where every error comes
//   back with its own answer and reaches no handler. The few Xlib requests made when connecting
//   go through a per-display extension hook that swallows every error answering one of them:
//   Xlib's global error handler would print and exit, and the windowed program shares it with
//   the user interface toolkit, which resets it at will.
// - A lost connection (the server went away) would end the process: Xlib's default IO error
//   handler prints and exits. A process-wide IO error handler returns quietly for the sampler's
//   own connections and passes every other connection to the handler it replaced; the sampler's
//   connection also gets its own exit handler, which only marks it lost. Every further call on
//   it then fails at once, and the next query closes it and connects again.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/scrnsaver.h>
#include <xcb/res.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "text/text.h"

// Last, for the per-display error hook; it defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace qm::platform {

// Questions sent ahead, answered together. The recorder asks for the away time and then the
// window once a second; sending every question of a pass at once, including those about the
// window that was in front a second ago, makes a pass one round trip to the server instead of
// six or seven, and each round trip is a sleep and a wake-up of the recorder.
// A cookie whose sequence is 0 has been answered or was never sent.
struct Asked {
    bool ahead = false;  // this pass's questions are out
    xcb_get_property_cookie_t active{};
    xcb_get_input_focus_cookie_t focus{};
    xcb_window_t tree_of = XCB_NONE;  // the last focus window, when there was no active window
    xcb_query_tree_cookie_t tree{};
    xcb_window_t about = XCB_NONE;  // the last window sampled, whose answers follow
    xcb_get_property_cookie_t net_name{};
    xcb_get_property_cookie_t name{};
    xcb_get_property_cookie_t pid{};
};

struct Sampler {
    Display* display = nullptr;
    xcb_connection_t* connection = nullptr;
    bool lost = false;
    bool wayland = false;
    bool have_saver = false;
    bool have_res = false;
    Atom net_active_window = None;
    Atom net_wm_name = None;
    Atom net_wm_pid = None;
    Atom utf8_string = None;
    Atom wm_state = None;
    xcb_window_t last_focus = XCB_NONE;
    xcb_window_t last_window = XCB_NONE;
    // The program path of the last window's process. A window lives no longer than its client's
    // connection, which does not outlive an exec of its process (the socket closes on exec), so
    // while the same window names the same process the path cannot have changed.
    xcb_window_t last_exe_window = XCB_NONE;
    uint32_t last_pid = 0;
    std::string last_exe;
    Asked asked;
};

namespace {

// The largest property read, in 32-bit units: no title is cut.
constexpr uint32_t kMaxPropertyLongs = UINT32_MAX / 4;
constexpr int64_t kMaxAwaySeconds = 4294967;  // an unsigned 32-bit count of milliseconds

int swallow_error(Display*, xError*, XExtCodes*, int* ret_code) {
    *ret_code = 0;
    return 1;
}

void mark_lost(Display*, void* data) { static_cast<Sampler*>(data)->lost = true; }

std::mutex own_displays_mutex;
std::vector<Display*> own_displays;
XIOErrorHandler earlier_io_handler = nullptr;

int on_io_error(Display* d) {
    {
        const std::lock_guard guard(own_displays_mutex);
        if (std::find(own_displays.begin(), own_displays.end(), d) != own_displays.end()) return 0;
    }
    return earlier_io_handler != nullptr ? earlier_io_handler(d) : 0;
}

void own_display(Display* d) {
    static std::once_flag installed;
    std::call_once(installed, [] { earlier_io_handler = XSetIOErrorHandler(on_io_error); });
    const std::lock_guard guard(own_displays_mutex);
    own_displays.push_back(d);
}

void disown_display(Display* d) {
    const std::lock_guard guard(own_displays_mutex);
    own_displays.erase(std::remove(own_displays.begin(), own_displays.end(), d), own_displays.end());
}

void forget_asked(Sampler& s);

void disconnect(Sampler& s) {
    if (s.display != nullptr) {
        forget_asked(s);
        XCloseDisplay(s.display);
        disown_display(s.display);
    }
    s.display = nullptr;
    s.connection = nullptr;
    s.lost = false;
    s.last_focus = XCB_NONE;
    s.last_window = XCB_NONE;
    s.last_exe_window = XCB_NONE;
}

bool connect(Sampler& s) {
    if (s.display != nullptr && (s.lost || xcb_connection_has_error(s.connection) != 0)) disconnect(s);
    if (s.display != nullptr) return true;
    if (s.wayland) return false;
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return false;
    own_display(d);
    XSetIOErrorExitHandler(d, mark_lost, &s);
    if (XExtCodes* codes = XAddExtension(d)) XESetError(d, codes->extension, swallow_error);
    s.display = d;
    s.connection = XGetXCBConnection(d);
    char names[][20] = {"_NET_ACTIVE_WINDOW", "_NET_WM_NAME", "_NET_WM_PID", "UTF8_STRING", "WM_STATE"};
    char* name_list[] = {names[0], names[1], names[2], names[3], names[4]};
    Atom atoms[5] = {};
    XInternAtoms(d, name_list, 5, False, atoms);
    s.net_active_window = atoms[0];
    s.net_wm_name = atoms[1];
    s.net_wm_pid = atoms[2];
    s.utf8_string = atoms[3];
    s.wm_state = atoms[4];
    int event_base = 0;
    int error_base = 0;
    s.have_saver = XScreenSaverQueryExtension(d, &event_base, &error_base) != 0;
    int major = 0;
    int minor = 0;
    // Client ids by window need version 1.2 of the extension.
    s.have_res = XResQueryExtension(d, &event_base, &error_base) != 0 &&
                 XResQueryVersion(d, &major, &minor) != 0 && (major > 1 || (major == 1 && minor >= 2));
    if (s.lost) {
        disconnect(s);
        return false;
    }
    return true;
}

// An answer from the server; freed with it.
template <typename Reply>
struct Answer {
    Reply* reply = nullptr;
    bool failed = false;  // an error, which for a window means it is gone
    Answer() = default;
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    Answer(Answer&& other) noexcept : reply(std::exchange(other.reply, nullptr)), failed(other.failed) {}
    Answer& operator=(Answer&& other) noexcept {
        std::swap(reply, other.reply);
        failed = other.failed;
        return *this;
    }
    ~Answer() { std::free(reply); }
};

// Waits for one reply. Errors come back here rather than to any handler; a reply that never
// comes means the connection is gone.
template <typename Reply, typename Cookie, typename Fetch>
Answer<Reply> wait_for(Sampler& s, Cookie cookie, Fetch fetch) {
    Answer<Reply> answer;
    xcb_generic_error_t* error = nullptr;
    answer.reply = fetch(s.connection, cookie, &error);
    if (error != nullptr) {
        std::free(error);
        answer.failed = true;
    }
    if (answer.reply == nullptr) {
        answer.failed = true;
        if (xcb_connection_has_error(s.connection) != 0) s.lost = true;
    }
    return answer;
}

using Property = Answer<xcb_get_property_reply_t>;

Property wait_for_property(Sampler& s, xcb_get_property_cookie_t cookie) {
    return wait_for<xcb_get_property_reply_t>(s, cookie, xcb_get_property_reply);
}

xcb_get_property_cookie_t ask_property(Sampler& s, xcb_window_t w, Atom name, Atom type, uint32_t max_longs) {
    return xcb_get_property(s.connection, 0, w, static_cast<xcb_atom_t>(name), static_cast<xcb_atom_t>(type), 0,
                            max_longs);
}

bool present(const Property& p) { return !p.failed && p.reply->type != XCB_NONE; }

std::string_view bytes_of(const Property& p) {
    return {static_cast<const char*>(xcb_get_property_value(p.reply)),
            static_cast<std::size_t>(xcb_get_property_value_length(p.reply))};
}

// The first 32-bit value of a property of this type, or 0.
uint32_t first_value(const Property& p, xcb_atom_t type) {
    if (!present(p) || p.reply->type != type || p.reply->format != 32 || xcb_get_property_value_length(p.reply) < 4)
        return 0;
    return static_cast<const uint32_t*>(xcb_get_property_value(p.reply))[0];
}

void ask_about(Sampler& s, xcb_window_t w) {
    Asked& a = s.asked;
    a.about = w;
    a.net_name = ask_property(s, w, s.net_wm_name, s.utf8_string, kMaxPropertyLongs);
    a.name = ask_property(s, w, XA_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, kMaxPropertyLongs);
    a.pid = ask_property(s, w, s.net_wm_pid, XA_CARDINAL, 1);
}

void ask_ahead(Sampler& s) {
    if (s.asked.ahead) return;
    Asked& a = s.asked;
    const xcb_window_t root = static_cast<xcb_window_t>(DefaultRootWindow(s.display));
    a.active = ask_property(s, root, s.net_active_window, XA_WINDOW, 1);
    a.focus = xcb_get_input_focus(s.connection);
    if (s.last_focus != XCB_NONE) {
        a.tree_of = s.last_focus;
        a.tree = xcb_query_tree(s.connection, s.last_focus);
    }
    if (s.last_window != XCB_NONE) ask_about(s, s.last_window);
    a.ahead = true;
}

void forget_asked(Sampler& s) {
    Asked& a = s.asked;
    xcb_connection_t* c = s.connection;
    for (const unsigned int sequence :
         {a.active.sequence, a.focus.sequence, a.tree.sequence, a.net_name.sequence, a.name.sequence, a.pid.sequence}) {
        if (sequence != 0) xcb_discard_reply(c, sequence);
    }
    a = {};
}

std::string latin1_to_utf8(std::string_view data) {
    std::string out;
    out.reserve(data.size());
    for (const char byte : data) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string window_title(Sampler& s, const Property& net_name, const Property& name) {
    if (present(net_name) && net_name.reply->type == s.utf8_string && net_name.reply->format == 8) {
        return text::sanitize_utf8(bytes_of(net_name));
    }
    if (!present(name) || name.reply->format != 8) return {};
    if (name.reply->type == XA_STRING) return latin1_to_utf8(bytes_of(name));
    if (name.reply->type == s.utf8_string) return text::sanitize_utf8(bytes_of(name));
    // Compound text and other encodings: Xlib's converter, where the locale offers one.
    const std::string_view raw = bytes_of(name);
    XTextProperty property{reinterpret_cast<unsigned char*>(const_cast<char*>(raw.data())), name.reply->type, 8,
                           raw.size()};
    char** list = nullptr;
    int count = 0;
    std::string title;
    if (Xutf8TextPropertyToTextList(s.display, &property, &list, &count) >= Success && list != nullptr) {
        for (int i = 0; i < count; ++i) title += list[i];
        XFreeStringList(list);
    }
    return text::sanitize_utf8(title);
}

using Tree = Answer<xcb_query_tree_reply_t>;

Tree wait_for_tree(Sampler& s, xcb_query_tree_cookie_t cookie) {
    return wait_for<xcb_query_tree_reply_t>(s, cookie, xcb_query_tree_reply);
}

// The top-level window of a focused window: the nearest one that a window manager marked as a
// client, else the child of the root that holds it. The focus window's own tree may have been
// asked ahead.
std::optional<xcb_window_t> top_level(Sampler& s, xcb_window_t w, Tree first) {
    for (int depth = 0; depth < 64; ++depth) {
        const Tree tree = depth == 0 && (first.reply != nullptr || first.failed)
                              ? std::move(first)
                              : wait_for_tree(s, xcb_query_tree(s.connection, w));
        if (tree.failed || s.lost || tree.reply->parent == XCB_NONE) return std::nullopt;
        // Without a window manager the focus usually sits on the top-level itself.
        if (tree.reply->parent == tree.reply->root) return w;
        if (present(wait_for_property(s, ask_property(s, w, s.wm_state, XCB_GET_PROPERTY_TYPE_ANY, 1)))) return w;
        w = tree.reply->parent;
    }
    return std::nullopt;
}

// The window in front and, when there was no active window to go by, the focus it came from.
struct Front {
    xcb_window_t window = XCB_NONE;
    xcb_window_t focus = XCB_NONE;
};

std::optional<Front> foreground_window(Sampler& s) {
    Asked& a = s.asked;
    const Property active = wait_for_property(s, std::exchange(a.active, {}));
    auto focus = wait_for<xcb_get_input_focus_reply_t>(s, std::exchange(a.focus, {}), xcb_get_input_focus_reply);
    if (s.lost) return std::nullopt;
    if (present(active)) {
        const uint32_t w = first_value(active, XA_WINDOW);
        if (w == XCB_NONE) return std::nullopt;
        return Front{w, XCB_NONE};
    }
    // No window manager announces the active window: the keyboard focus stands in for it.
    const xcb_window_t root = static_cast<xcb_window_t>(DefaultRootWindow(s.display));
    if (focus.failed) return std::nullopt;
    const xcb_window_t f = focus.reply->focus;
    if (f == XCB_NONE || f == XCB_INPUT_FOCUS_POINTER_ROOT || f == root) return std::nullopt;
    Tree first;
    if (a.tree_of == f) first = wait_for_tree(s, std::exchange(a.tree, {}));
    const auto top = top_level(s, f, std::move(first));
    if (!top) return std::nullopt;
    return Front{*top, f};
}

// Many older programs set no _NET_WM_PID; the server knows the process of every local client.
uint32_t pid_from_server(Sampler& s, xcb_window_t w) {
    if (!s.have_res || s.lost) return 0;
    const xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const auto ids = wait_for<xcb_res_query_client_ids_reply_t>(s, xcb_res_query_client_ids(s.connection, 1, &spec),
                                                             xcb_res_query_client_ids_reply);
    if (ids.failed) return 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids.reply); it.rem > 0; xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) == 0 ||
            xcb_res_client_id_value_value_length(it.data) < 1)
            continue;
        const uint32_t pid = xcb_res_client_id_value_value(it.data)[0];
        if (pid > 0 && pid <= static_cast<uint32_t>(INT32_MAX)) return pid;
    }
    return 0;
}

}  // namespace

bool display_available() {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return false;
    XCloseDisplay(d);
    return true;
}

Sampler* sampler_open() {
    auto* s = new Sampler;
    s->wayland = is_wayland_session();
    connect(*s);
    return s;
}

void sampler_close(Sampler* sampler) {
    if (sampler == nullptr) return;
    disconnect(*sampler);
    delete sampler;
}

std::optional<WindowSample> foreground_sample(Sampler* sampler) {
    if (sampler == nullptr || !connect(*sampler)) return std::nullopt;
    Sampler& s = *sampler;
    ask_ahead(s);
    const auto front = foreground_window(s);
    if (!front || s.lost) {
        forget_asked(s);
        s.last_focus = s.last_window = XCB_NONE;
        return std::nullopt;
    }
    // The answers about the window of the last pass serve when it is still in front.
    if (s.asked.about != front->window) {
        forget_asked(s);
        ask_about(s, front->window);
    }
    const Property net_name = wait_for_property(s, std::exchange(s.asked.net_name, {}));
    const Property name = wait_for_property(s, std::exchange(s.asked.name, {}));
    const Property pid_property = wait_for_property(s, std::exchange(s.asked.pid, {}));
    forget_asked(s);
    s.last_focus = front->focus;
    s.last_window = front->window;
    if (s.lost) return std::nullopt;
    WindowSample sample;
    sample.title = window_title(s, net_name, name);
    // A window that no longer exists has no process, even though its id still names a client.
    if (pid_property.failed) return std::nullopt;
    uint32_t pid = first_value(pid_property, XA_CARDINAL);
    if (pid == 0) pid = pid_from_server(s, front->window);
    if (pid == 0 || s.lost) return std::nullopt;
    if (pid != s.last_pid || front->window != s.last_exe_window) {
        const auto exe = process_exe_path(pid);
        if (!exe) return std::nullopt;
        s.last_exe = text::sanitize_utf8(*exe);
        s.last_pid = pid;
        s.last_exe_window = front->window;
    }
    sample.exe = s.last_exe;
    sample.app = app_name_from_exe(sample.exe);
    return sample;
}

int64_t seconds_since_input(Sampler* sampler) {
    if (sampler == nullptr || !connect(*sampler) || !sampler->have_saver) return 0;
    Sampler& s = *sampler;
    // Answers asked a pass ago and never used are stale now.
    forget_asked(s);
    const auto cookie = xcb_screensaver_query_info(s.connection, static_cast<xcb_drawable_t>(DefaultRootWindow(s.display)));
    ask_ahead(s);
    const auto info = wait_for<xcb_screensaver_query_info_reply_t>(s, cookie, xcb_screensaver_query_info_reply);
    if (info.failed || s.lost) return 0;
    const auto seconds = static_cast<int64_t>(info.reply->ms_since_user_input / 1000);
    return seconds > kMaxAwaySeconds ? kMaxAwaySeconds : seconds;
}

std::string app_name_from_exe(const std::string& exe) {
    const std::size_t slash = exe.find_last_of("\\/");
    std::string name = slash == std::string::npos ? exe : exe.substr(slash + 1);
    const auto strip = [&name](std::string_view ending) {
        while (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
            name.resize(name.size() - ending.size());
        }
    };
    strip(".exe");
    strip(".EXE");
    return name;
}

}  // namespace qm::platform
