// The frames' view of the desktop's light or dark preference: asked on a worker, adopted when
// the answer comes, asked again after the interval, never waited for.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "main/shell/app_state.h"
#include "main/desktop_scheme.h"

namespace qm {
namespace {

using platform::ColorScheme;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Each field is atomic because the reader runs on the watch's worker thread while the test body
// changes the fields between frames.
struct ScriptedDesktop {
    std::atomic<ColorScheme> answer{ColorScheme::NoPreference};
    std::atomic<bool> fail{false};
    std::atomic<bool> release{true};  // false holds the worker until set
    std::atomic<int> asked{0};

    // The returned reader captures this, so the ScriptedDesktop must outlive every worker started
    // with it.
    SchemeReader reader() {
        return [this] {
            // Counted before the hold and before any throw, so a failed ask still counts; that is
            // why the failing ask makes asked 3.
            ++asked;
            while (!release) std::this_thread::sleep_for(1ms);
            if (fail) throw std::runtime_error("no answer");
            return answer.load();
        };
    }
};

// Frames at one instant until the worker has finished and the slot is empty again.
ColorScheme frames_until_settled(DesktopSchemeWatch& watch, Clock::time_point at, const SchemeReader& read) {
    ColorScheme seen = watch.current;
    // At most 5000 rounds of about a millisecond each; if the slot is already empty, no frame runs
    // and the watch's current value comes back as it is.
    for (int i = 0; i < 5000 && !watch.job.empty(); ++i) {
        seen = watch_desktop_scheme(watch, at, read);
        std::this_thread::sleep_for(1ms);
    }
    return seen;
}

TEST(DesktopSchemeWatch, AdoptsAnswersAndAsksAgainOnlyAfterTheInterval) {
    ScriptedDesktop desktop;
    const SchemeReader read = desktop.reader();
    DesktopSchemeWatch watch;
    const Clock::time_point t0 = Clock::now();

    // Held so that both of the first two frames find the ask still running.
    desktop.release = false;
    desktop.answer = ColorScheme::Light;
    EXPECT_EQ(watch_desktop_scheme(watch, t0, read), ColorScheme::NoPreference) << "nothing is waited for";
    // A second frame while the first ask is pending starts no second ask.
    EXPECT_EQ(watch_desktop_scheme(watch, t0 + 1s, read), ColorScheme::NoPreference) << "still pending";
    desktop.release = true;
    EXPECT_EQ(frames_until_settled(watch, t0 + 1s, read), ColorScheme::Light);
    EXPECT_EQ(desktop.asked, 1) << "one ask while one was pending";

    desktop.answer = ColorScheme::Dark;
    // The interval counts from t0, when the ask started, not from t0 + 1s, when its answer was
    // adopted: 1 ms short of it nothing is asked, and exactly at it the second ask starts.
    EXPECT_EQ(watch_desktop_scheme(watch, t0 + kDesktopSchemeInterval - 1ms, read), ColorScheme::Light);
    EXPECT_EQ(desktop.asked, 1) << "not asked again before the interval";
    watch_desktop_scheme(watch, t0 + kDesktopSchemeInterval, read);
    EXPECT_EQ(frames_until_settled(watch, t0 + kDesktopSchemeInterval, read), ColorScheme::Dark);
    EXPECT_EQ(desktop.asked, 2);

    desktop.fail = true;
    watch_desktop_scheme(watch, t0 + 1h, read);
    EXPECT_EQ(frames_until_settled(watch, t0 + 1h, read), ColorScheme::Dark) << "a failed ask keeps the last answer";
    EXPECT_EQ(desktop.asked, 3);
}

// NoPreference counts as dark, so only Light gives a light system theme.
TEST(DesktopSchemeWatch, OnlyALightPreferenceGivesALightSystemTheme) {
    EXPECT_TRUE(system_dark(ColorScheme::NoPreference));
    EXPECT_TRUE(system_dark(ColorScheme::Dark));
    EXPECT_FALSE(system_dark(ColorScheme::Light));
}

}  // namespace
}  // namespace qm
