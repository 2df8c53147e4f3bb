// A private Xvfb server per test, so window tests never share a display.
#pragma once

#include <string>
#include <sys/types.h>

namespace qm::test {

struct XServer {
    pid_t pid = -1;
    std::string display;  // ":N"

    // Starts Xvfb at the given size; display stays empty when it cannot start.
    explicit XServer(int width = 1600, int height = 1000);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    bool ok() const { return !display.empty(); }
};

}  // namespace qm::test
