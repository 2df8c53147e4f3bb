// The update check: the release host's manifest, read on a worker and answered once.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "update/manifest.h"
#include "update/release_host.h"

namespace qm::update {

struct CheckFailure {
    std::string sentence;
};
struct NoNewerVersion {};
using UpdateCheckResult = std::variant<CheckFailure, NoNewerVersion, Release>;

// Blocks for up to the check's time limit.
UpdateCheckResult check_for_update(const ReleaseHost& source);

// Starts the check on a detached worker into slot (a JobSlot of UpdateCheckResult, which lives
// in the shell above this folder), dropping a check the slot held before.
template <class Slot>
void start_update_check(Slot& slot, ReleaseHost source = build_release_host()) {
    slot.start([source = std::move(source)] { return check_for_update(source); });
}

// What the user reads when an answer arrives; a newer release also replaces the offer. An
// absent answer means the worker ended without one.
std::string take_update_answer(std::optional<UpdateCheckResult> answer, std::optional<Release>& offer);

}  // namespace qm::update
