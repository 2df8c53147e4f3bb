// Every test gets its own data folder and config folder, and a fixed time zone.
#pragma once

#include <string>

namespace qm::test {

struct TempEnv {
    std::string root;       // removed with the object
    std::string data_base;  // LOCALAPPDATA
    std::string config;     // XDG_CONFIG_HOME

    explicit TempEnv(const char* tz = "UTC");
    ~TempEnv();
    TempEnv(const TempEnv&) = delete;
    TempEnv& operator=(const TempEnv&) = delete;

    // <data_base>/Quillmere
    std::string data_folder() const;
};

// Sets (or, with nullptr, unsets) a variable and re-reads TZ.
void set_env(const char* name, const char* value);

}  // namespace qm::test
