// A store holding one year of recording, for benchmarks: made once and kept on disk.
#pragma once

#include <cstdint>
#include <string>

namespace qm::bench {

struct SeededStore {
    std::string local_app_data;  // LOCALAPPDATA: holds Quillmere/tollivane.db and its key file
    std::string config_home;     // XDG_CONFIG_HOME: holds the secret that unwraps the key file
    int64_t seeded_at = 0;       // the moment the year of recording ends (the seed's "now")
};

// Seeds the store unless today's copy is already on disk, sets LOCALAPPDATA, XDG_CONFIG_HOME
// and TZ (UTC) to it, and returns where it is. About 250,000 entries over the year before
// seeded_at (titles and apps of a working day, idle breaks, some time added by hand), 40 projects
// with tasks, a third of the entries filed, and meetings. Benchmarks must treat it as read-only.
SeededStore seeded_store();

// seeded_store().local_app_data.
std::string seeded_store_base();

}  // namespace qm::bench
