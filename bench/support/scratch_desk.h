// What benchmarks that run the program need around it: homes of their own and a private X server.
#pragma once

#include <sys/types.h>

#include <csignal>

#include <string>

namespace qm::bench {

// A new scratch folder holding local/ and config/, with LOCALAPPDATA and XDG_CONFIG_HOME set to
// them and the Wayland variables unset; empty when it could not be made.
std::string make_scratch_homes(const std::string& stem);

// Starts Xvfb with one screen ("1280x800x24") and sets DISPLAY once it accepts connections.
// Returns its pid, or -1; display is left empty when it never answered.
pid_t start_xvfb(const std::string& screen, std::string& display);

// The whole text of a file (of /proc, say); empty when it cannot be read.
std::string read_text(const std::string& path);

// Sends a child the signal and reaps it.
void stop_child(pid_t pid, int signal = SIGTERM);

}  // namespace qm::bench
