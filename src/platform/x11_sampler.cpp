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

// What the server last said about the window in front, kept until it reports a change. Events
// are selected on the root (the active window) and on the window in front (its title, its
// process, its end), and an event for a change always comes before the answer to any question
// sent after it: once a pass has had one answer, everything kept that no event has touched is
// as fresh as asking again. A pass that asks nothing has every event the server had sent by
// then, which is behind a change only by the moment the server takes to send it. So a pass on a
// desktop with a window manager asks at most one question, the away time, where asking
// everything cost six or seven round trips, each a wake-up of the recorder and of the server.
struct Kept {
    bool active_read = false;  // _NET_ACTIVE_WINDOW read, no change reported since
    bool has_active = false;   // the root holds it: a window manager keeps it up to date
    xcb_window_t active = XCB_NONE;
    xcb_window_t watched = XCB_NONE;  // the window whose title and process are kept
    bool watched_read = false;        // read, no change reported since
    std::string title;
    uint32_t pid = 0;
    uint32_t exe_pid = 0;  // the process exe belongs to
    std::string exe;
};

// Questions the away time takes along, for the window asked next. A sequence of 0: none.
struct Ahead {
    bool sent = false;
    xcb_get_input_focus_cookie_t focus{};
    xcb_window_t tree_of = XCB_NONE;
    xcb_query_tree_cookie_t tree{};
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
    xcb_window_t last_focus = XCB_NONE;  // the focus of the last pass, when there was no active window
    Kept kept;
    Ahead ahead;
};

namespace {

// The largest property read, in 32-bit units: no title is cut.
constexpr uint32_t kMaxPropertyLongs = UINT32_MAX / 4;
constexpr int64_t kMaxAwaySeconds = 4294967;  // an unsigned 32-bit count of milliseconds
constexpr uint32_t kWatchedEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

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

xcb_window_t root_of(const Sampler& s) { return static_cast<xcb_window_t>(DefaultRootWindow(s.display)); }

void forget_ahead(Sampler& s) {
    Ahead& a = s.ahead;
    for (const unsigned int sequence : {a.focus.sequence, a.tree.sequence}) {
        if (sequence != 0) xcb_discard_reply(s.connection, sequence);
    }
    a = {};
}

void disconnect(Sampler& s) {
    if (s.display != nullptr) {
        forget_ahead(s);
        XCloseDisplay(s.display);
        disown_display(s.display);
    }
    s.display = nullptr;
    s.connection = nullptr;
    s.lost = false;
    s.last_focus = XCB_NONE;
    s.kept = {};
}

void select_events(Sampler& s, xcb_window_t w, uint32_t mask) {
    xcb_change_window_attributes(s.connection, w, XCB_CW_EVENT_MASK, &mask);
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
    // The events selected below are read here, through XCB; nothing of this connection waits on
    // Xlib's queue.
    XSetEventQueueOwner(d, XCBOwnsEventQueue);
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
    select_events(s, root_of(s), XCB_EVENT_MASK_PROPERTY_CHANGE);
    return true;
}

// What the events that came with the last answers say has changed; with from_socket, also those
// that arrived since, read without asking anything. Errors of requests that wanted no answer
// (events selected on a window already gone) come here too, and mean nothing.
void take_events(Sampler& s, bool from_socket = false) {
    Kept& k = s.kept;
    const auto next = from_socket ? xcb_poll_for_event : xcb_poll_for_queued_event;
    while (xcb_generic_event_t* event = next(s.connection)) {
        switch (event->response_type & 0x7F) {
            case XCB_PROPERTY_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (e->window == root_of(s) && e->atom == s.net_active_window) k.active_read = false;
                if (e->window == k.watched &&
                    (e->atom == s.net_wm_name || e->atom == XA_WM_NAME || e->atom == s.net_wm_pid)) {
                    k.watched_read = false;
                }
                break;
            }
            case XCB_DESTROY_NOTIFY:
                // Its id may come back on another window, which carries none of our events.
                if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == k.watched) {
                    k.watched = XCB_NONE;
                    k.watched_read = false;
                }
                break;
            default:
                break;
        }
        std::free(event);
    }
    if (from_socket && xcb_connection_has_error(s.connection) != 0) s.lost = true;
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

// Waits for one reply, then takes the events that came before it. Errors come back here rather
// than to any handler; a reply that never comes means the connection is gone.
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
    if (!s.lost) take_events(s);
    return answer;
}

using Property = Answer<xcb_get_property_reply_t>;
using Tree = Answer<xcb_query_tree_reply_t>;
using Focus = Answer<xcb_get_input_focus_reply_t>;

Property wait_for_property(Sampler& s, xcb_get_property_cookie_t cookie) {
    return wait_for<xcb_get_property_reply_t>(s, cookie, xcb_get_property_reply);
}

Tree wait_for_tree(Sampler& s, xcb_query_tree_cookie_t cookie) {
    return wait_for<xcb_query_tree_reply_t>(s, cookie, xcb_query_tree_reply);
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

// The focus, needed while no window manager announces the active window; and the tree of the
// last focus, which is most often the focus again.
void ask_ahead(Sampler& s) {
    if (s.ahead.sent) return;
    Ahead& a = s.ahead;
    a.sent = true;
    if (s.kept.active_read && s.kept.has_active) return;
    a.focus = xcb_get_input_focus(s.connection);
    if (s.last_focus != XCB_NONE) {
        a.tree_of = s.last_focus;
        a.tree = xcb_query_tree(s.connection, s.last_focus);
    }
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

// The window in front; the focus it came from is kept for the next pass's questions.
std::optional<xcb_window_t> foreground_window(Sampler& s) {
    Ahead& a = s.ahead;
    Focus focus;
    if (a.focus.sequence != 0) {
        focus = wait_for<xcb_get_input_focus_reply_t>(s, std::exchange(a.focus, {}), xcb_get_input_focus_reply);
    }
    Kept& k = s.kept;
    if (!k.active_read && !s.lost) {
        // Marked read before asking: a change reported while the answer comes in, even one made
        // after the reading, clears the mark again.
        k.active_read = true;
        const Property active = wait_for_property(s, ask_property(s, root_of(s), s.net_active_window, XA_WINDOW, 1));
        k.has_active = present(active);
        k.active = first_value(active, XA_WINDOW);
        if (active.failed) k.active_read = false;
    }
    s.last_focus = XCB_NONE;
    if (s.lost) return std::nullopt;
    if (k.has_active) {
        if (k.active == XCB_NONE) return std::nullopt;
        return k.active;
    }
    // No window manager announces the active window: the keyboard focus stands in for it.
    if (focus.reply == nullptr && !focus.failed) {
        focus = wait_for<xcb_get_input_focus_reply_t>(s, xcb_get_input_focus(s.connection), xcb_get_input_focus_reply);
    }
    if (focus.failed || s.lost) return std::nullopt;
    const xcb_window_t f = focus.reply->focus;
    if (f == XCB_NONE || f == XCB_INPUT_FOCUS_POINTER_ROOT || f == root_of(s)) return std::nullopt;
    Tree first;
    if (a.tree_of == f && a.tree.sequence != 0) first = wait_for_tree(s, std::exchange(a.tree, {}));
    s.last_focus = f;
    return top_level(s, f, std::move(first));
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

// Reads the title and process of w into kept; false when w is gone. Events are selected on a new
// window before its properties are asked for, so no change can fall between the reading and the
// watching.
bool read_window(Sampler& s, xcb_window_t w) {
    Kept& k = s.kept;
    if (w != k.watched) {
        if (k.watched != XCB_NONE) select_events(s, k.watched, 0);
        select_events(s, w, kWatchedEvents);
        k.watched = w;
        k.exe_pid = 0;
    }
    // As with the active window: marked before asking.
    k.watched_read = true;
    const auto net_name_cookie = ask_property(s, w, s.net_wm_name, s.utf8_string, kMaxPropertyLongs);
    const auto name_cookie = ask_property(s, w, XA_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, kMaxPropertyLongs);
    const auto pid_cookie = ask_property(s, w, s.net_wm_pid, XA_CARDINAL, 1);
    const Property net_name = wait_for_property(s, net_name_cookie);
    const Property name = wait_for_property(s, name_cookie);
    const Property pid = wait_for_property(s, pid_cookie);
    if (s.lost) {
        k.watched_read = false;
        return false;
    }
    // A window that no longer exists has no process, even though its id still names a client.
    // Nothing is kept of it: its id may come back on another window.
    if (pid.failed) {
        k.watched = XCB_NONE;
        k.watched_read = false;
        return false;
    }
    k.title = window_title(s, net_name, name);
    k.pid = first_value(pid, XA_CARDINAL);
    if (k.pid == 0) k.pid = pid_from_server(s, w);
    return !s.lost;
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
    // Not asked along with the away time this pass: asked now, or, where a window manager
    // announces the window in front, nothing is asked and the events that came say what changed.
    if (!s.ahead.sent) {
        ask_ahead(s);
        if (s.ahead.focus.sequence == 0) take_events(s, true);
    }
    const auto window = foreground_window(s);
    forget_ahead(s);
    if (!window || s.lost) return std::nullopt;
    Kept& k = s.kept;
    if ((*window != k.watched || !k.watched_read) && !read_window(s, *window)) return std::nullopt;
    if (k.pid == 0) return std::nullopt;
    // A window lives no longer than its client's connection, which does not outlive an exec of
    // its process (the socket closes on exec): while the same window names the same process, its
    // program path stands.
    if (k.exe_pid != k.pid) {
        const auto exe = process_exe_path(k.pid);
        if (!exe) return std::nullopt;
        k.exe = text::sanitize_utf8(*exe);
        k.exe_pid = k.pid;
    }
    WindowSample sample;
    sample.title = k.title;
    sample.exe = k.exe;
    sample.app = app_name_from_exe(sample.exe);
    return sample;
}

int64_t seconds_since_input(Sampler* sampler) {
    if (sampler == nullptr || !connect(*sampler) || !sampler->have_saver) return 0;
    Sampler& s = *sampler;
    // Questions asked a pass ago and never used are stale now.
    forget_ahead(s);
    const auto cookie = xcb_screensaver_query_info(s.connection, root_of(s));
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
