// What the Privacy page keeps between frames: the rule editor's path and level.
#pragma once

#include <string>

#include "db/settings.h"

namespace qm {

struct PrivacyState {
    std::string rule_path;
    db::AppLevel rule_level = db::AppLevel::Never;
};

}  // namespace qm
