#include "platform/platform.h"

namespace qm::platform {

std::string font_file_path(const std::string& file_name) {
    return "/usr/share/fonts/truetype/dejavu/" + file_name;
}

}  // namespace qm::platform
