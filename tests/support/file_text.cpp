/*
 * Reads the whole file in binary mode, bytes unchanged; empty when it cannot be opened.
 */
#include "support/file_text.h"

#include <fstream>
#include <sstream>

namespace qm::test {

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace qm::test
