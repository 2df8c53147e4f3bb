// The desktop's light or dark preference: the portal's numbers, where the bus is looked for, and
// a real session bus with a stand-in portal answering in each form.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "support/fake_portal.h"
#include "support/temp_env.h"

namespace qm::platform {
namespace {

using test::FakePortal;
using test::set_env;

// Only 1 and 2 name a preference. Every other number falls to NoPreference rather than an error,
// including 3, 255 and the largest uint32_t.
TEST(DesktopScheme, PortalNumbersMapToPreferences) {
    struct Case {
        uint32_t value;
        ColorScheme expected;
    };
    const Case cases[] = {
        {0, ColorScheme::NoPreference}, {1, ColorScheme::Dark},          {2, ColorScheme::Light},
        {3, ColorScheme::NoPreference}, {255, ColorScheme::NoPreference}, {0xFFFFFFFFu, ColorScheme::NoPreference},
    };
    for (const Case& c : cases) EXPECT_EQ(color_scheme_from_portal(c.value), c.expected) << c.value;
}

// Lookup order: a non-empty DBUS_SESSION_BUS_ADDRESS wins. An empty one counts as unset. The
// fallback is the file named bus under XDG_RUNTIME_DIR, and only once it exists. With neither, the
// result is nullopt rather than a launched bus.
TEST(DesktopScheme, BusAddressComesFromTheEnvironmentOrTheUserSocket) {
    test::TempEnv env;
    set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus");
    set_env("XDG_RUNTIME_DIR", env.root.c_str());
    EXPECT_EQ(session_bus_address(), "unix:path=/run/user/1000/bus");

    set_env("DBUS_SESSION_BUS_ADDRESS", "");
    EXPECT_EQ(session_bus_address(), std::nullopt) << "an empty address and no socket: no bus";
    // An empty regular file is enough for the fallback to be taken, so only the path's existence
    // decides it here, not what kind of file it is.
    ASSERT_TRUE(write_file(env.root + "/bus", std::string()));
    EXPECT_EQ(session_bus_address(), "unix:path=" + env.root + "/bus");

    set_env("DBUS_SESSION_BUS_ADDRESS", nullptr);
    EXPECT_EQ(session_bus_address(), "unix:path=" + env.root + "/bus");
    set_env("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(session_bus_address(), std::nullopt) << "nothing to ask, and no bus is launched";
}

// The address names a path where nothing listens. The failed connection must end in NoPreference
// within the wait given. Clearing the variable afterwards keeps it from reaching later tests in
// the same process.
TEST(DesktopScheme, NoBusReportsNoPreference) {
    test::TempEnv env;
    set_env("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + env.root + "/nobody-listens").c_str());
    EXPECT_EQ(read_desktop_color_scheme(500), ColorScheme::NoPreference);
    set_env("DBUS_SESSION_BUS_ADDRESS", nullptr);
}

// Each case gets a fresh TempEnv with its own private bus and portal, so no answer carries over.
// WrongType and NotFound still hold the light value 2 and must yield NoPreference, so the reply's
// form decides, not the number. calls() of at least 1 shows the result came from the portal and
// not from a default.
TEST(DesktopScheme, ReadsThePortalInEachForm) {
    struct Case {
        const char* name;
        uint32_t value;
        FakePortal::Answer answer;
        ColorScheme expected;
    };
    const Case cases[] = {
        {"dark through ReadOne", 1, FakePortal::Answer::ReadOne, ColorScheme::Dark},
        {"light through ReadOne", 2, FakePortal::Answer::ReadOne, ColorScheme::Light},
        {"no preference", 0, FakePortal::Answer::ReadOne, ColorScheme::NoPreference},
        {"light through the older Read", 2, FakePortal::Answer::ReadOnly, ColorScheme::Light},
        {"a text instead of a number", 2, FakePortal::Answer::WrongType, ColorScheme::NoPreference},
        {"the setting is unknown", 2, FakePortal::Answer::NotFound, ColorScheme::NoPreference},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempEnv env;
        FakePortal portal(env.root, c.value, c.answer);
        ASSERT_TRUE(portal.ok()) << "the private bus or the portal did not start";
        set_env("DBUS_SESSION_BUS_ADDRESS", portal.address.c_str());
        EXPECT_EQ(read_desktop_color_scheme(5000), c.expected);
        EXPECT_GE(portal.calls(), 1);
        set_env("DBUS_SESSION_BUS_ADDRESS", nullptr);
    }
}

TEST(DesktopScheme, ABusWithoutAPortalReportsNoPreference) {
    test::TempEnv env;
    // Only the address is asserted here, since the bus must be up while the portal is missing. The
    // read must then give up and report NoPreference.
    FakePortal bus_only(env.root, 2, FakePortal::Answer::Absent);
    ASSERT_FALSE(bus_only.address.empty()) << "the private bus did not start";
    set_env("DBUS_SESSION_BUS_ADDRESS", bus_only.address.c_str());
    EXPECT_EQ(read_desktop_color_scheme(5000), ColorScheme::NoPreference);
    set_env("DBUS_SESSION_BUS_ADDRESS", nullptr);
}

}  // namespace
}  // namespace qm::platform
