#include "x_client.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

namespace qm::test {
namespace {

void wait_mapped(Display* d, Window w) {
    XEvent event;
    do {
        XWindowEvent(d, w, StructureNotifyMask, &event);
    } while (event.type != MapNotify);
}

}  // namespace

XClient::XClient(const std::string& display_name) { display = XOpenDisplay(display_name.c_str()); }

XClient::~XClient() {
    if (display != nullptr) XCloseDisplay(display);
}

Window XClient::open_window(bool with_pid) {
    const Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 200, 100, 0, 0, 0);
    XSelectInput(display, w, StructureNotifyMask);
    if (with_pid) set_pid(w, static_cast<unsigned long>(::getpid()));
    XMapWindow(display, w);
    wait_mapped(display, w);
    return w;
}

Window XClient::open_child(Window parent) {
    const Window w = XCreateSimpleWindow(display, parent, 5, 5, 50, 50, 0, 0, 0);
    XSelectInput(display, w, StructureNotifyMask);
    XMapWindow(display, w);
    wait_mapped(display, w);
    return w;
}

void XClient::set_net_wm_name(Window w, const std::string& utf8) {
    XChangeProperty(display, w, XInternAtom(display, "_NET_WM_NAME", False), XInternAtom(display, "UTF8_STRING", False),
                    8, PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.data()),
                    static_cast<int>(utf8.size()));
    XSync(display, False);
}

void XClient::set_pid(Window w, unsigned long pid) {
    XChangeProperty(display, w, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XSync(display, False);
}

void XClient::set_wm_name(Window w, const std::string& latin1) {
    XChangeProperty(display, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
    XSync(display, False);
}

void XClient::focus(Window w) {
    XSetInputFocus(display, w, RevertToParent, CurrentTime);
    XSync(display, False);
}

void XClient::set_active(Window w) {
    const unsigned long value = w;
    XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
    XSync(display, False);
}

void XClient::destroy(Window w) {
    XDestroyWindow(display, w);
    XSync(display, False);
}

}  // namespace qm::test
