#include <csignal>

#include "platform/platform.h"

namespace qm::platform {

void ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace qm::platform
