// libFuzzer target for the .ics reader: any bytes in, and every event out must be whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "ics/ics_reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A zone with both clock changes, so skipped and repeated local times are reached.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const qm::ics::CalendarEvent& e : qm::ics::parse_ics(text)) {
        if (!(e.start < e.end) || e.summary.empty() || e.uid.empty()) std::abort();
    }
    return 0;
}
