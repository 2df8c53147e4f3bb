#include <malloc.h>

#include "platform/platform.h"

namespace qm::platform {

void keep_freed_memory() {
    // Fixed thresholds: the allocator's own move with the last block freed, so whether a day's
    // list came from the heap or from a fresh mapping, and whether the heap shrank after it,
    // depended on which reads came before.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace qm::platform
