#include <cerrno>
#include <sys/random.h>

#include "platform/platform.h"

namespace qm::platform {

bool random_bytes(unsigned char* out, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::getrandom(out, size, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace qm::platform
