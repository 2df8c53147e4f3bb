// The foreground window and the time since the last input, read from the X server.
//
// Two things must never end the process from here:
// - A window that closes between two queries makes the server answer with an error. Xlib's
//   global error handler would print it and exit, and the windowed program shares that handler
//   with the user interface toolkit, which resets it at will. So errors are caught per display:
//   the sampler's connection registers an extension hook that swallows every error answering
//   one of its own requests (all of them wait for a reply, so every error is one of those).
// - A lost connection (the server went away) would end the process: Xlib's default IO error
//   handler prints and exits. A process-wide IO error handler returns quietly for the sampler's
//   own connections and passes every other connection to the handler it replaced; the sampler's
//   connection also gets its own exit handler, which only marks it lost. Xlib then fails every
//   further call on it at once, and the next query closes it and connects again.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/scrnsaver.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/platform.h"
#include "text/text.h"

// Last, for the per-display error hook; it defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace qm::platform {

struct Sampler {
    Display* display = nullptr;
    bool lost = false;
    bool wayland = false;
    bool have_saver = false;
    bool have_res = false;
    Atom net_active_window = None;
    Atom net_wm_name = None;
    Atom net_wm_pid = None;
    Atom utf8_string = None;
    Atom wm_state = None;
};

namespace {

constexpr long kMaxPropertyLongs = LONG_MAX / 4;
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

void disconnect(Sampler& s) {
    if (s.display != nullptr) {
        XCloseDisplay(s.display);
        disown_display(s.display);
    }
    s.display = nullptr;
    s.lost = false;
}

bool connect(Sampler& s) {
    if (s.display != nullptr && s.lost) disconnect(s);
    if (s.display != nullptr) return true;
    if (s.wayland) return false;
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return false;
    own_display(d);
    XSetIOErrorExitHandler(d, mark_lost, &s);
    if (XExtCodes* codes = XAddExtension(d)) XESetError(d, codes->extension, swallow_error);
    s.display = d;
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

struct Property {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned char* data = nullptr;
    Property() = default;
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;
    ~Property() {
        if (data != nullptr) XFree(data);
    }
};

enum class Read : uint8_t { Present, Missing, Failed };

// Failed: the server refused, which for an existing atom means the window is gone.
Read read_property(Sampler& s, Window w, Atom name, Atom type, long max_longs, Property& out) {
    unsigned long after = 0;
    const int status = XGetWindowProperty(s.display, w, name, 0, max_longs, False, type, &out.type, &out.format,
                                          &out.count, &after, &out.data);
    if (status != Success || s.lost) return Read::Failed;
    return out.type == None ? Read::Missing : Read::Present;
}

bool get_property(Sampler& s, Window w, Atom name, Atom type, long max_longs, Property& out) {
    return read_property(s, w, name, type, max_longs, out) == Read::Present;
}

std::string latin1_to_utf8(const unsigned char* data, unsigned long size) {
    std::string out;
    out.reserve(size);
    for (unsigned long i = 0; i < size; ++i) {
        const unsigned char c = data[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string window_title(Sampler& s, Window w) {
    {
        Property p;
        if (get_property(s, w, s.net_wm_name, s.utf8_string, kMaxPropertyLongs, p) && p.type == s.utf8_string &&
            p.format == 8) {
            return text::sanitize_utf8(std::string_view(reinterpret_cast<const char*>(p.data), p.count));
        }
    }
    if (s.lost) return {};
    Property p;
    if (!get_property(s, w, XA_WM_NAME, AnyPropertyType, kMaxPropertyLongs, p) || p.format != 8) return {};
    if (p.type == XA_STRING) return latin1_to_utf8(p.data, p.count);
    if (p.type == s.utf8_string) {
        return text::sanitize_utf8(std::string_view(reinterpret_cast<const char*>(p.data), p.count));
    }
    // Compound text and other encodings: Xlib's converter, where the locale offers one.
    XTextProperty property{p.data, p.type, p.format, p.count};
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
// client, else the child of the root that holds it.
std::optional<Window> top_level(Sampler& s, Window w) {
    for (int depth = 0; depth < 64; ++depth) {
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        const Status ok = XQueryTree(s.display, w, &root, &parent, &children, &count);
        if (children != nullptr) XFree(children);
        if (ok == 0 || s.lost || parent == None) return std::nullopt;
        // Without a window manager the focus usually sits on the top-level itself: one round trip.
        if (parent == root) return w;
        Property state;
        if (get_property(s, w, s.wm_state, AnyPropertyType, 1, state)) return w;
        w = parent;
    }
    return std::nullopt;
}

std::optional<Window> foreground_window(Sampler& s) {
    const Window root = DefaultRootWindow(s.display);
    {
        Property active;
        if (get_property(s, root, s.net_active_window, XA_WINDOW, 1, active)) {
            if (active.type != XA_WINDOW || active.format != 32 || active.count < 1) return std::nullopt;
            const Window w = reinterpret_cast<unsigned long*>(active.data)[0];
            if (w == None) return std::nullopt;
            return w;
        }
    }
    if (s.lost) return std::nullopt;
    // No window manager announces the active window: the keyboard focus stands in for it.
    Window focus = None;
    int revert = 0;
    XGetInputFocus(s.display, &focus, &revert);
    if (s.lost || focus == None || focus == PointerRoot || focus == root) return std::nullopt;
    return top_level(s, focus);
}

uint32_t window_pid(Sampler& s, Window w) {
    {
        Property p;
        const Read read = read_property(s, w, s.net_wm_pid, XA_CARDINAL, 1, p);
        // A window that no longer exists has no process, even though its id still names a client.
        if (read == Read::Failed) return 0;
        if (read == Read::Present && p.type == XA_CARDINAL && p.format == 32 && p.count >= 1) {
            const unsigned long pid = reinterpret_cast<unsigned long*>(p.data)[0];
            if (pid > 0 && pid <= UINT32_MAX) return static_cast<uint32_t>(pid);
        }
    }
    if (!s.have_res || s.lost) return 0;
    // Many older programs set no _NET_WM_PID; the server knows the process of every local client.
    XResClientIdSpec spec{w, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    uint32_t pid = 0;
    if (XResQueryClientIds(s.display, 1, &spec, &count, &values) == Success && !s.lost) {
        for (long i = 0; i < count && pid == 0; ++i) {
            const pid_t value = XResGetClientPid(&values[i]);
            if (value > 0) pid = static_cast<uint32_t>(value);
        }
    }
    if (values != nullptr) XResClientIdsDestroy(count, values);
    return pid;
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
    const auto window = foreground_window(s);
    if (!window || s.lost) return std::nullopt;
    WindowSample sample;
    sample.title = window_title(s, *window);
    const uint32_t pid = window_pid(s, *window);
    if (pid == 0 || s.lost) return std::nullopt;
    const auto exe = process_exe_path(pid);
    if (!exe) return std::nullopt;
    sample.exe = text::sanitize_utf8(*exe);
    sample.app = app_name_from_exe(sample.exe);
    return sample;
}

int64_t seconds_since_input(Sampler* sampler) {
    if (sampler == nullptr || !connect(*sampler) || !sampler->have_saver) return 0;
    Sampler& s = *sampler;
    XScreenSaverInfo info{};
    if (XScreenSaverQueryInfo(s.display, DefaultRootWindow(s.display), &info) == 0 || s.lost) return 0;
    const auto seconds = static_cast<int64_t>(info.idle / 1000);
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
