// The program's own version and the comparison the update check makes against it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qm::update {

inline constexpr std::string_view APP_VERSION = "0.6.6";

// One number per "."-separated part, empty parts kept; a part that is not decimal digits (one
// leading "+" allowed) or does not fit 32 bits unsigned counts as 0.
std::vector<uint32_t> parse_version(std::string_view text);

// Compared position by position, a missing position counting as 0.
bool is_newer_version(std::string_view candidate, std::string_view current);

}  // namespace qm::update
