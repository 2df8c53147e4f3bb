/*
 * Polls the update job once per frame without blocking. An answer, or the worker ending without
 * one (passed on as nullopt), goes through take_update_answer into status_text and update_offer.
 */
#include "main/update_answer.h"

#include <utility>

namespace qm {

void update_answer_step(AppState& app) {
    auto poll = app.update_job.poll();
    switch (poll.status) {
        case JobStatus::Empty:
        case JobStatus::Pending:
            return;
        case JobStatus::Answer:
            app.status_text = update::take_update_answer(std::move(poll.answer), app.update_offer);
            return;
        case JobStatus::Disconnected:
            break;
    }
    app.status_text = update::take_update_answer(std::nullopt, app.update_offer);
}

}  // namespace qm
