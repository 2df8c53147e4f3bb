// The frame update's step for the update check: take its answer without waiting for it.
#pragma once

#include "main/shell/app_state.h"

namespace qm {

// While update_job holds a check: its answer, or the worker's end without one, becomes
// status_text (and a newer release the offer); nothing happens while it is still running.
void update_answer_step(AppState& app);

}  // namespace qm
