// What the Settings page keeps between frames: the idle field's text while it is being edited.
#pragma once

#include <optional>
#include <string>

namespace qm {

struct SettingsState {
    // Set while the idle field has the keyboard; stored once the edit ends.
    std::optional<std::string> idle_typed;
};

}  // namespace qm
