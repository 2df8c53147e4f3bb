/*
 * A one-slot mailbox under a mutex: posting overwrites the slot, taking empties it.
 */
#include "capture/notice_board.h"

#include <utility>

namespace qm::capture {

void post_notice(NoticeBoard& board, std::string text) {
    const std::lock_guard guard(board.mutex);
    board.pending = std::move(text);
}

std::optional<std::string> take_notice(NoticeBoard* board) {
    if (board == nullptr) return std::nullopt;
    const std::lock_guard guard(board->mutex);
    std::optional<std::string> taken = std::move(board->pending);
    // Moving out leaves the optional engaged with a moved-from string, so it must be reset.
    board->pending.reset();
    return taken;
}

}  // namespace qm::capture
