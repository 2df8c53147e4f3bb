// What the Client Brief page keeps between frames: the goal, the key field, the last draft and the
// request in progress.
#pragma once

#include <string>

#include "brief/brief_request.h"
#include "main/shell/job_slot.h"

namespace qm {

struct BriefState {
    std::string brief_goal;
    std::string brief_key;  // filled at start from the stored key
    std::string brief_draft;
    JobSlot<brief::BriefResult> brief_job;
    bool remember_brief_key = false;
};

}  // namespace qm
