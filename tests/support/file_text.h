// A file's whole content as text, for checking what the program wrote.
#pragma once

#include <string>

namespace qm::test {

// Empty when the file cannot be read.
std::string file_text(const std::string& path);

}  // namespace qm::test
