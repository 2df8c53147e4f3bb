// The calendar fixture with a headless toolkit context and a stand-in for the settings program.
#pragma once

#include <filesystem>
#include <string>

#include "pages/calendar/calendar_fixture.h"
#include "pages/calendar/headless_clicks.h"

namespace qm::test {

struct CalendarDraw : CalendarTest {
    HeadlessUi ui{ImVec2(1240, 860)};
    std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ~CalendarDraw() override { set_env("PATH", saved_path.c_str()); }

    // A PATH holding a stand-in for the system's settings program, or an empty one.
    void settings_program(bool present) {
        const std::string bin = env.root + (present ? "/bin" : "/empty-bin");
        std::filesystem::create_directories(bin);
        if (present) {
            EXPECT_TRUE(platform::write_file(bin + "/gnome-control-center", std::string("#!/bin/sh\nexit 0\n")));
            EXPECT_TRUE(platform::chmod_path(bin + "/gnome-control-center", 0755));
        }
        set_env("PATH", bin.c_str());
    }
    template <class Draw>
    void click(Draw&& draw, const char* window, const std::string& label, bool bare = false,
               const IdPath& id_path = {}) {
        const auto at = find_control(ui, draw, window, label, bare, id_path);
        ASSERT_TRUE(at) << label << " not found";
        click_at(ui, draw, *at, bare);
    }
};

}  // namespace qm::test
