// Starting with the user's log-in, through an entry that opens the program minimised.
#pragma once

#include <optional>
#include <string>

namespace qm::update {

// The running program's own path, or "quillmere" when the system cannot tell.
std::string own_program_path();

// Turns the entry on or off for program (which then starts with "--minimized"); the entry of
// the earlier product name goes as well. On failure the error text of the deciding step.
std::optional<std::string> set_autostart(bool on, const std::string& program = own_program_path());
// Whether the entry exists; the earlier name's entry is removed on every call.
bool autostart_enabled();

// The line for the user after the start-with-computer box was set to on, with its outcome.
std::string autostart_change_sentence(bool on, const std::optional<std::string>& error);

}  // namespace qm::update
