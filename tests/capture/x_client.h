// A test's own X client: plain top-level windows with chosen titles, process ids and focus.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace qm::test {

struct XClient {
    Display* display = nullptr;

    explicit XClient(const std::string& display_name);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // A mapped top-level window, with _NET_WM_PID set to this process unless with_pid is false.
    Window open_window(bool with_pid = true);
    // A mapped child inside parent.
    Window open_child(Window parent);
    void set_net_wm_name(Window w, const std::string& utf8);
    // _NET_WM_PID, naming any process.
    void set_pid(Window w, unsigned long pid);
    // WM_NAME as type STRING: the bytes are Latin-1.
    void set_wm_name(Window w, const std::string& latin1);
    void focus(Window w);
    // _NET_ACTIVE_WINDOW on the root, as a window manager keeps it.
    void set_active(Window w);
    void destroy(Window w);
};

}  // namespace qm::test
