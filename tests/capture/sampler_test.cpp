// The X11 sampler against a private Xvfb with windows of this test process.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"
#include "support/temp_env.h"
#include "support/wait_until.h"
#include "support/xserver.h"
#include "x_client.h"
#include "x_fixture.h"

namespace qm::platform {
namespace {

using test::set_env;

TEST(AppName, TakesTheFileNameWithoutExeEndings) {
    const struct {
        const char* exe;
        const char* app;
    } cases[] = {
        {"C:\\Tools\\Setup.EXE", "Setup"},
        {"C:\\Tools\\Setup.Exe", "Setup.Exe"},
        {"C:\\Tools\\tool.exe.exe", "tool"},
        {"C:\\Tools\\tool.exe.EXE", "tool.exe"},
        {"C:\\Tools\\tool.EXE.exe", "tool"},
        {"Setup.exe", "Setup"},
        {"/usr/bin/gedit", "gedit"},
        {"/opt/My App/run.exe", "run"},
        {"/usr/lib/wine\\app.exe", "app"},
        {"C:\\dir.exe\\", ""},
        {".exe", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(app_name_from_exe(c.exe), c.app) << c.exe;
}

struct SamplerCloser {
    void operator()(Sampler* s) const { sampler_close(s); }
};
using SamplerPtr = std::unique_ptr<Sampler, SamplerCloser>;

std::string title_of(const std::optional<WindowSample>& sample) { return sample ? sample->title : "(none)"; }

// Where a window manager announces the window in front, a pass that asks nothing learns of a
// change from its event, which the server sends a moment after the change: passes until the
// expected title shows or five seconds have gone; the last title seen.
std::string title_once_arrived(Sampler* sampler, const std::string& expected) {
    std::string title;
    test::wait_until([&] { return (title = title_of(foreground_sample(sampler))) == expected; }, 5000);
    return title;
}

class X11Sampler : public test::XTest {
protected:
    Window focused_window(const std::string& title) {
        const Window w = client->open_window();
        client->set_net_wm_name(w, title);
        client->focus(w);
        return w;
    }
};

TEST_F(X11Sampler, FocusedWindowGivesProgramAndTitle) {
    focused_window("Résumé — draft ✓");
    SamplerPtr sampler(sampler_open());
    const auto sample = foreground_sample(sampler.get());
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->exe, self_exe);
    EXPECT_EQ(sample->app, std::filesystem::path(self_exe).filename().string());
    EXPECT_EQ(sample->title, "Résumé — draft ✓");
}

TEST_F(X11Sampler, TitleSources) {
    const struct {
        const char* name;
        const char* net_wm_name;  // nullptr: not set
        const char* wm_name;
        const char* title;
    } cases[] = {
        {"utf8 name wins", "Straße", "plain", "Straße"},
        {"latin1 name is converted", nullptr, "Caf\xe9 cr\xe8me", "Café crème"},
        {"invalid utf8 is replaced", "bad \xff byte", nullptr, "bad \xEF\xBF\xBD byte"},
        {"empty title", "", nullptr, ""},
        {"no title at all", nullptr, nullptr, ""},
    };
    SamplerPtr sampler(sampler_open());
    for (const auto& c : cases) {
        const Window w = client->open_window();
        if (c.net_wm_name) client->set_net_wm_name(w, c.net_wm_name);
        if (c.wm_name) client->set_wm_name(w, c.wm_name);
        client->focus(w);
        const auto sample = foreground_sample(sampler.get());
        ASSERT_TRUE(sample.has_value()) << c.name;
        EXPECT_EQ(sample->title, c.title) << c.name;
        EXPECT_EQ(sample->exe, self_exe) << c.name;
        client->destroy(w);
    }
}

TEST_F(X11Sampler, FocusInsideAWindowCountsForItsTopLevel) {
    const Window top = client->open_window();
    client->set_net_wm_name(top, "outer");
    const Window inner = client->open_child(client->open_child(top));
    client->focus(inner);
    SamplerPtr sampler(sampler_open());
    const auto sample = foreground_sample(sampler.get());
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->title, "outer");
}

TEST_F(X11Sampler, ActiveWindowOfTheWindowManagerComesFirst) {
    const Window other = focused_window("has the focus");
    const Window active = client->open_window();
    client->set_net_wm_name(active, "announced active");
    client->set_active(active);
    SamplerPtr sampler(sampler_open());
    EXPECT_EQ(title_of(foreground_sample(sampler.get())), "announced active");
    client->set_active(other);
    EXPECT_EQ(title_once_arrived(sampler.get(), "has the focus"), "has the focus");
    client->set_active(None);  // an empty desktop
    EXPECT_EQ(title_once_arrived(sampler.get(), "(none)"), "(none)");
}

// With a window manager, passes that never ask the away time ask the server nothing at all: the
// events alone must carry every change.
TEST_F(X11Sampler, PassesThatAskNothingSeeEveryChangeFromItsEvent) {
    const Window first = client->open_window();
    client->set_net_wm_name(first, "first");
    const Window second = client->open_window();
    client->set_wm_name(second, "second");
    client->set_active(first);
    SamplerPtr sampler(sampler_open());
    const auto pass_shows = [&](const std::string& title) { EXPECT_EQ(title_once_arrived(sampler.get(), title), title); };
    pass_shows("first");
    client->set_net_wm_name(first, "first, renamed");
    pass_shows("first, renamed");
    client->set_active(second);
    pass_shows("second");
    client->set_wm_name(second, "second, renamed");
    pass_shows("second, renamed");
    client->set_active(None);
    pass_shows("(none)");
    client->set_active(first);
    pass_shows("first, renamed");
    client->destroy(first);
    pass_shows("(none)");
}

// Each pass asks about the window of the pass before, ahead of knowing what is in front: what
// changed between passes must still show, and answers about another window must never serve.
TEST_F(X11Sampler, EveryPassSeesWhatChangedSinceTheLast) {
    const Window first = focused_window("first");
    const Window second = client->open_window();
    client->set_net_wm_name(second, "second");
    SamplerPtr sampler(sampler_open());
    // A pass near the idle limit, which asks the away time and then the window.
    const auto pass = [&] {
        seconds_since_input(sampler.get());
        return foreground_sample(sampler.get());
    };
    const auto title_of_pass = [&] { return title_of(pass()); };
    EXPECT_EQ(title_of_pass(), "first");
    client->set_net_wm_name(first, "first, renamed");
    EXPECT_EQ(title_of_pass(), "first, renamed");
    client->focus(second);
    EXPECT_EQ(title_of_pass(), "second");
    client->focus(first);
    EXPECT_EQ(title_of_pass(), "first, renamed");

    // A pass that only asked for the away time (the user was away) leaves its answers unused.
    seconds_since_input(sampler.get());
    client->set_net_wm_name(first, "first, after the break");
    EXPECT_EQ(title_of_pass(), "first, after the break");
    seconds_since_input(sampler.get());
    client->focus(second);
    EXPECT_EQ(title_of_pass(), "second");

    // The window announced by a window manager, renamed while in front, then none in front.
    client->set_active(first);
    EXPECT_EQ(title_of_pass(), "first, after the break");
    client->set_net_wm_name(first, "first, announced");
    EXPECT_EQ(title_of_pass(), "first, announced");
    const Window old_style = client->open_window();
    client->set_wm_name(old_style, "plain name");
    client->set_active(old_style);
    EXPECT_EQ(title_of_pass(), "plain name");
    client->set_wm_name(old_style, "plain name, renamed");
    EXPECT_EQ(title_of_pass(), "plain name, renamed");
    client->set_active(None);
    EXPECT_EQ(title_of_pass(), "(none)");
    client->set_active(second);
    EXPECT_EQ(title_of_pass(), "second");
    client->destroy(second);
    EXPECT_EQ(title_of_pass(), "(none)");
}

// The program path is kept while the same window names the same process.
TEST_F(X11Sampler, SameWindowNamingAnotherProcessGivesThatProgram) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    const Window w = focused_window("one window");
    SamplerPtr sampler(sampler_open());
    auto sample = foreground_sample(sampler.get());
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->exe, self_exe);
    // exec replaces the image at some moment after fork: wait for it.
    std::string exe;
    test::wait_until([&] {
        return (exe = std::filesystem::canonical("/proc/" + std::to_string(child) + "/exe").string()) != self_exe;
    });
    ASSERT_NE(exe, self_exe) << "the child never ran sleep";
    client->set_pid(w, static_cast<unsigned long>(child));
    sample = foreground_sample(sampler.get());
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->exe, exe);
    EXPECT_EQ(sample->app, std::filesystem::path(exe).filename().string());
    client->set_pid(w, static_cast<unsigned long>(::getpid()));
    sample = foreground_sample(sampler.get());
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->exe, self_exe);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

TEST_F(X11Sampler, WindowWithoutPidIsFoundThroughTheServer) {
    const Window w = client->open_window(false);
    client->set_net_wm_name(w, "no pid");
    client->focus(w);
    SamplerPtr sampler(sampler_open());
    const auto sample = foreground_sample(sampler.get());
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->exe, self_exe);
    EXPECT_EQ(sample->title, "no pid");
}

TEST_F(X11Sampler, NoFocusGivesNoSample) {
    SamplerPtr sampler(sampler_open());
    for (const Window focus : {Window(None), Window(PointerRoot)}) {
        XSetInputFocus(client->display, focus, RevertToNone, CurrentTime);
        XSync(client->display, False);
        EXPECT_FALSE(foreground_sample(sampler.get()).has_value()) << focus;
    }
}

TEST_F(X11Sampler, WindowThatVanishedNeverEndsTheProcess) {
    // Xlib's own handler, which would print and exit on the first error.
    XSetErrorHandler(nullptr);
    const Window gone = client->open_window();
    client->destroy(gone);
    client->set_active(gone);
    SamplerPtr sampler(sampler_open());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(foreground_sample(sampler.get()).has_value());
    // The connection stays usable afterwards.
    const Window w = client->open_window();
    client->set_net_wm_name(w, "after the error");
    client->set_active(w);
    EXPECT_EQ(title_once_arrived(sampler.get(), "after the error"), "after the error");
}

void run_xdotool(const std::string& display, const char* x, const char* y) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("DISPLAY", display.c_str(), 1);
        ::execlp("xdotool", "xdotool", "mousemove", x, y, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool failed";
}

TEST_F(X11Sampler, AwayTimeCountsFromTheLastInput) {
    SamplerPtr sampler(sampler_open());
    run_xdotool(server.display, "10", "10");
    EXPECT_EQ(seconds_since_input(sampler.get()), 0);
    ::usleep(2'100'000);
    const int64_t away = seconds_since_input(sampler.get());
    EXPECT_GE(away, 2);
    EXPECT_LE(away, 3);
    run_xdotool(server.display, "50", "60");
    EXPECT_EQ(seconds_since_input(sampler.get()), 0);
}

TEST_F(X11Sampler, WaylandSessionGivesNothing) {
    focused_window("visible to X");
    const struct {
        const char* variable;
        const char* value;
        bool wayland;
    } cases[] = {
        {"WAYLAND_DISPLAY", "", true},
        {"XDG_SESSION_TYPE", "WAYLAND", true},
        {"XDG_SESSION_TYPE", "Wayland", true},
        {"XDG_SESSION_TYPE", " wayland", false},
        {"XDG_SESSION_TYPE", "x11", false},
    };
    for (const auto& c : cases) {
        set_env(c.variable, c.value);
        SamplerPtr sampler(sampler_open());
        EXPECT_EQ(foreground_sample(sampler.get()).has_value(), !c.wayland) << c.variable << "=" << c.value;
        if (c.wayland) {
            EXPECT_EQ(seconds_since_input(sampler.get()), 0);
        }
        set_env(c.variable, nullptr);
    }
}

TEST(X11SamplerWithoutServer, NoDisplayGivesNothing) {
    test::TempEnv env;
    set_env("WAYLAND_DISPLAY", nullptr);
    set_env("XDG_SESSION_TYPE", nullptr);
    for (const char* display : {static_cast<const char*>(nullptr), ":987", "not a display"}) {
        set_env("DISPLAY", display);
        SamplerPtr sampler(sampler_open());
        EXPECT_FALSE(foreground_sample(sampler.get()).has_value());
        EXPECT_EQ(seconds_since_input(sampler.get()), 0);
    }
    set_env("DISPLAY", nullptr);
    EXPECT_FALSE(foreground_sample(nullptr).has_value());
    EXPECT_EQ(seconds_since_input(nullptr), 0);
}

// Xvfb on a display number of our choosing, for a server that comes back.
pid_t start_xvfb(const std::string& display) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execlp("Xvfb", "Xvfb", display.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0", "640x480x24",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int i = 0; i < 100; ++i) {
        if (Display* d = XOpenDisplay(display.c_str())) {
            XCloseDisplay(d);
            return pid;
        }
        ::usleep(50000);
    }
    return pid;
}

TEST(X11SamplerReconnect, LostServerIsSurvivedAndANewOneIsUsed) {
    test::TempEnv env;
    set_env("WAYLAND_DISPLAY", nullptr);
    set_env("XDG_SESSION_TYPE", nullptr);
    auto first = std::make_unique<test::XServer>();
    ASSERT_TRUE(first->ok());
    const std::string display = first->display;
    set_env("DISPLAY", display.c_str());
    SamplerPtr sampler(sampler_open());
    {
        test::XClient client(display);
        const Window w = client.open_window();
        client.set_net_wm_name(w, "first server");
        client.focus(w);
        const auto sample = foreground_sample(sampler.get());
        ASSERT_TRUE(sample.has_value());
        EXPECT_EQ(sample->title, "first server");
    }
    first.reset();  // the server goes away under the open connection
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(foreground_sample(sampler.get()).has_value());
        EXPECT_EQ(seconds_since_input(sampler.get()), 0);
    }
    const pid_t second = start_xvfb(display);
    {
        test::XClient client(display);
        ASSERT_NE(client.display, nullptr);
        const Window w = client.open_window();
        client.set_net_wm_name(w, "second server");
        client.focus(w);
        const auto sample = foreground_sample(sampler.get());
        ASSERT_TRUE(sample.has_value());
        EXPECT_EQ(sample->title, "second server");
    }
    sampler.reset();
    ::kill(second, SIGTERM);
    int status = 0;
    ::waitpid(second, &status, 0);
    set_env("DISPLAY", nullptr);
}

}  // namespace
}  // namespace qm::platform
