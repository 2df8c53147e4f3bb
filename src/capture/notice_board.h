// What the recorder tells the window beside it: the latest sentence not yet shown.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace qm::capture {

struct NoticeBoard {
    std::mutex mutex;
    std::optional<std::string> pending;
};

// A newer sentence replaces one not yet taken.
void post_notice(NoticeBoard& board, std::string text);
// Takes the waiting sentence, if any; never blocks for long. No board gives nothing.
std::optional<std::string> take_notice(NoticeBoard* board);

}  // namespace qm::capture
