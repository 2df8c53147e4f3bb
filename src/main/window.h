// The windowed start: the one window and its frame loop.
#pragma once

#include "capture/wake.h"

namespace qm {

// Opens the window and runs frames until it closes. 0, or 1 after a message on standard error.
int run_window(capture::WakeSender wake, bool minimised);

}  // namespace qm
