/*
 * Gives each test a fresh temporary folder and sets the process's LOCALAPPDATA, XDG_CONFIG_HOME
 * and TZ to its subfolders and the chosen zone, which child processes inherit. The destructor
 * deletes the folder but leaves the variables set.
 */
#include "support/temp_env.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>

namespace qm::test {

void set_env(const char* name, const char* value) {
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
    // Calling tzset after every change makes time conversions see a new or removed TZ at once.
    tzset();
}

TempEnv::TempEnv(const char* tz) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qmtest-XXXXXX").string();
    // mkdtemp replaces the X's in place and creates the folder, so pattern becomes the unique
    // path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root = pattern;
    data_base = root + "/local";
    config = root + "/config";
    std::filesystem::create_directories(data_base);
    std::filesystem::create_directories(config);
    set_env("LOCALAPPDATA", data_base.c_str());
    set_env("XDG_CONFIG_HOME", config.c_str());
    set_env("TZ", tz);
}

TempEnv::~TempEnv() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

std::string TempEnv::data_folder() const { return data_base + "/Quillmere"; }

}  // namespace qm::test
