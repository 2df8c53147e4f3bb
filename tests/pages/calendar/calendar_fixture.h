// An application record over a fresh store, with a private home folder for calendar files.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "main/shell/app_state.h"
#include "pages/calendar/calendar.h"
#include "platform/platform.h"
#include "support/store.h"
#include "support/temp_env.h"

namespace qm::test {

// Returns the variable's value, or nullopt when it is unset, so the destructor can tell an absent
// variable from an empty one and restore either.
inline std::optional<std::string> saved_env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

// Three meetings on 10 March 2026, Berlin time.
inline constexpr const char* kThreeMeetings =
    "BEGIN:VCALENDAR\r\n"
    "BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20260310T090000\r\nDTEND:20260310T094500\r\nSUMMARY:Standup\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:b\r\nDTSTART:20260310T110000\r\nDTEND:20260310T123000\r\nSUMMARY:Design review\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:c\r\nDTSTART:20260310T150000\r\nSUMMARY:Call with Acme\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// Members initialise in declaration order: env sets the Berlin time zone and the temporary root,
// HOME and USERPROFILE are captured next, then home is derived from env.root, and app is built
// before the constructor body points HOME at the private folder.
struct CalendarTest : ::testing::Test {
    TempEnv env{"Europe/Berlin"};
    // Captured here, before the constructor body overwrites HOME, so the destructor can put back
    // the caller's value.
    std::optional<std::string> home_before = saved_env("HOME");
    std::optional<std::string> profile_before = saved_env("USERPROFILE");
    std::string home = env.root + "/home";
    AppState app = make_app_state(open_store_or_fail(), {}, false);

    CalendarTest() {
        std::filesystem::create_directories(home);
        set_env("HOME", home.c_str());
        // Passing nullptr unsets the variable, leaving HOME as the only home variable set while
        // the test runs.
        set_env("USERPROFILE", nullptr);
        set_env("QUILLMERE_TAB", nullptr);
    }
    // A variable that was absent before the test is unset again through nullptr rather than set to
    // an empty string.
    ~CalendarTest() override {
        set_env("HOME", home_before ? home_before->c_str() : nullptr);
        set_env("USERPROFILE", profile_before ? profile_before->c_str() : nullptr);
    }
    // Writes content at home/relative, creating any missing parent folders, and returns the full
    // path; a failed write is recorded as an EXPECT failure, so the test keeps going.
    std::string put(const std::string& relative, const std::string& content) {
        const std::string path = home + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_TRUE(platform::write_file(path, content));
        return path;
    }
    // Runs the answer step until the slot is empty, for at most ten seconds.
    bool take_calendar_answer() {
        // The deadline uses the steady clock, so a change to the wall clock cannot shorten or
        // stretch the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!app.calendar_job.empty()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // Each step may take the answer and empty the slot; the 1 ms sleep keeps the loop from
            // spinning, and false after ten seconds lets callers ASSERT on it.
            pages::calendar_answer_step(app);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

}  // namespace qm::test
