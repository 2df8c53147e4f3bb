// The windowed start: the one window and its frame loop.
#pragma once

#include <memory>

#include "capture/notice_board.h"
#include "capture/wake.h"

namespace qm {

// Opens the window and runs frames until it closes. 0, or 1 after a message on standard error.
// What the recorder posts on notices shows in the status line.
int run_window(capture::WakeSender wake, std::shared_ptr<capture::NoticeBoard> notices, bool minimised);

}  // namespace qm
