// Unicode text helpers over ICU, with the root locale so no language-specific rules apply.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm::text {

// Full Unicode lower-casing (the result may differ in length).
std::string to_lower(std::string_view utf8);
std::string to_upper(std::string_view utf8);
bool is_valid_utf8(std::string_view bytes);
// The bytes as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string sanitize_utf8(std::string_view bytes);
// Removes Unicode white space at both ends.
std::string trim(std::string_view utf8);
bool is_blank(std::string_view utf8);

// Whether the text holds a control or format character (Unicode categories Cc and Cf, such as
// a line feed or a bidirectional override) or an invalid UTF-8 sequence.
bool has_control_or_format(std::string_view utf8);

// Whether the byte continues a UTF-8 sequence rather than starting a character.
inline bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
// The first n characters (code points) of a UTF-8 text.
std::string first_chars(std::string_view utf8, std::size_t n);

// Text that anyone can choose (window titles, program names, imported events) shown on one line
// or written to a terminal: C0 controls, DEL and C1 controls (U+0080 to U+009F) each become
// U+FFFD, so a line feed cannot break the line nor an escape sequence drive a terminal; all else
// stays as it is.
std::string printable(std::string_view text);

}  // namespace qm::text
