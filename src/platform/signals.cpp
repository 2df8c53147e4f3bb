#include <atomic>
#include <csignal>
#include <signal.h>

#include "platform/platform.h"

namespace qm::platform {
namespace {

std::atomic<bool> g_termination{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void note_termination(int) { g_termination.store(true); }

}  // namespace

void ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

void catch_termination() {
    struct sigaction action {};
    action.sa_handler = note_termination;
    sigemptyset(&action.sa_mask);
    // Calls under way go on: the request is read between them.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool termination_requested() { return g_termination.load(); }

}  // namespace qm::platform
