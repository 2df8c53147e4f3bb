// Cost of recording: one pass of the loop in process, and a whole "--background" run measured
// from the outside (CPU seconds per hour of recording and peak resident memory).
//
// QM_RECORD_SECONDS sets the length of the measured part of the "--background" run (60 by default,
// after 5 seconds of start-up).
#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>

#include "capture/recorder_loop.h"
#include "capture/wake.h"
#include "db/db.h"
#include "platform/platform.h"
#include "support/scratch_desk.h"

namespace {

// A property of the root window as one number, or 0.
unsigned long root_number(Display* d, const char* name, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, name, False), 0, 1, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && count == 1 && format == 32) {
        value = reinterpret_cast<unsigned long*>(data)[0];
    }
    if (data != nullptr) XFree(data);
    return value;
}

// Waits for ready(), up to rounds of ten milliseconds.
template <typename Ready>
bool wait_until(Ready ready, int rounds = 1000) {
    for (int i = 0; i < rounds; ++i) {
        if (ready()) return true;
        ::usleep(10000);
    }
    return false;
}

// A private Xvfb with one focused window, and a data folder of its own; with a window manager
// (openbox), which announces the window as active as desktops do, or without one, where the
// recorder goes by the keyboard focus.
struct Desk {
    std::string root;
    pid_t server = -1;
    pid_t manager = -1;
    std::string display;
    Display* client = nullptr;

    explicit Desk(bool with_manager = false) {
        root = qm::bench::make_scratch_homes("qmbench-rec");
        if (root.empty()) return;
        server = qm::bench::start_xvfb("1280x800x24", display);
        if (display.empty()) return;
        client = XOpenDisplay(display.c_str());
        if (client == nullptr) return;
        if (with_manager) {
            manager = ::fork();
            if (manager == 0) {
                ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            if (!wait_until([&] { return root_number(client, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) != 0; })) {
                XCloseDisplay(client);
                client = nullptr;
                return;
            }
        }
        const Window w = XCreateSimpleWindow(client, DefaultRootWindow(client), 0, 0, 400, 300, 0, 0, 0);
        const unsigned long pid = static_cast<unsigned long>(::getpid());
        XChangeProperty(client, w, XInternAtom(client, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        const std::string title = "Invoice 2291 – Northwind Traders";
        XChangeProperty(client, w, XInternAtom(client, "_NET_WM_NAME", False), XInternAtom(client, "UTF8_STRING", False),
                        8, PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                        static_cast<int>(title.size()));
        if (with_manager) {
            // The manager maps, focuses and announces it. One that names itself before it
            // redirects maps leaves a window mapped in between alone: map it again.
            for (int attempt = 0; attempt < 5; ++attempt) {
                XMapWindow(client, w);
                XSync(client, False);
                if (wait_until([&] { return root_number(client, "_NET_ACTIVE_WINDOW", XA_WINDOW) == w; }, 200)) return;
                XUnmapWindow(client, w);
                XSync(client, False);
            }
            XCloseDisplay(client);
            client = nullptr;
            return;
        }
        XSelectInput(client, w, StructureNotifyMask);
        XMapWindow(client, w);
        XEvent event;
        do {
            XWindowEvent(client, w, StructureNotifyMask, &event);
        } while (event.type != MapNotify);
        XSetInputFocus(client, w, RevertToParent, CurrentTime);
        XSync(client, False);
    }
    ~Desk() {
        if (client != nullptr) XCloseDisplay(client);
        qm::bench::stop_child(manager);
        qm::bench::stop_child(server);
        std::error_code ignored;
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
    }
    bool ok() const { return client != nullptr; }
};

// One pass that samples the window, reads its rule and extends the open entry.
void BM_RecorderPass(benchmark::State& state) {
    Desk desk;
    if (!desk.ok()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    auto opened = qm::db::open_database();
    if (!std::holds_alternative<qm::db::Db>(opened)) {
        state.SkipWithError("store did not open");
        return;
    }
    qm::db::Db& db = std::get<qm::db::Db>(opened);
    // As the recorder runs its connection.
    qm::db::skip_commit_sync(db);
    if (state.range(0) != 0) qm::db::keep_statements(db);
    qm::platform::Sampler* sampler = qm::platform::sampler_open();
    auto [sender, receiver] = qm::capture::make_wake_channel();
    int64_t now = qm::platform::unix_now();
    const qm::capture::RecorderIo io{
        [&now] { return ++now; },  // every pass a new second, so every pass writes
        [&now] { return now; },
        [sampler] { return qm::platform::seconds_since_input(sampler); },
        [sampler] { return qm::platform::foreground_sample(sampler); },
        [] {},
        {},
    };
    qm::capture::LoopState loop = qm::capture::initial_loop_state(db);
    for (auto _ : state) qm::capture::recorder_pass(loop, db, receiver, io);
    if (!loop.open) state.SkipWithError("nothing was recorded");
    qm::platform::sampler_close(sampler);
}
// Argument kept = 1 keeps the statements prepared on the connection, as the recorder does.
BENCHMARK(BM_RecorderPass)->ArgName("kept")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// utime + stime of a live process, in seconds.
double cpu_seconds(pid_t pid) {
    const std::string stat = qm::bench::read_text("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) utime = std::stoull(field);
        if (index == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Time on the CPU as the scheduler counts it, in seconds: exact, where /proc/<pid>/stat counts
// whole clock ticks.
double scheduled_seconds(pid_t pid) {
    std::istringstream fields(qm::bench::read_text("/proc/" + std::to_string(pid) + "/schedstat"));
    unsigned long long nanoseconds = 0;
    if (!(fields >> nanoseconds)) return -1;
    return static_cast<double>(nanoseconds) / 1e9;
}

// VmHWM of a live process, in megabytes.
double peak_rss_mb(pid_t pid) {
    std::istringstream status(qm::bench::read_text("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
}

// The floor the recorder is measured against: a process that makes one X property query a second
// and nothing else.
pid_t start_reference_loop(const std::string& display) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) ::_exit(1);
    const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    for (;;) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(d, DefaultRootWindow(d), active, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data);
        if (data != nullptr) XFree(data);
        ::sleep(1);
    }
}

void BM_BackgroundRun(benchmark::State& state) {
    const char* configured = std::getenv("QM_RECORD_SECONDS");
    const int seconds = configured != nullptr && std::atoi(configured) > 0 ? std::atoi(configured) : 60;
    Desk desk(state.range(0) != 0);
    if (!desk.ok()) {
        state.SkipWithError("Xvfb or the window manager did not start");
        return;
    }
    // Start-up (opening the store, unwrapping its key) is paid once; the steady rate is what
    // an hour of recording costs.
    constexpr int kWarmUp = 5;
    double start_cpu = 0;
    double cpu = 0;
    double start_scheduled = 0;
    double scheduled = 0;
    double rss = 0;
    double reference_start = 0;
    double reference = 0;
    for (auto _ : state) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(QM_BINARY, "quillmere", "--background", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const pid_t loop = start_reference_loop(desk.display);
        ::sleep(kWarmUp);
        start_cpu = cpu_seconds(pid);
        start_scheduled = scheduled_seconds(pid);
        reference_start = scheduled_seconds(loop);
        ::sleep(static_cast<unsigned>(seconds));
        cpu = cpu_seconds(pid);
        scheduled = scheduled_seconds(pid);
        reference = scheduled_seconds(loop);
        rss = peak_rss_mb(pid);
        for (const pid_t child : {pid, loop}) {
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
        }
    }
    if (start_cpu < 0 || cpu < 0 || rss < 0) state.SkipWithError("the recorder had ended before it was measured");
    state.counters["start_cpu_s"] = start_cpu;
    state.counters["cpu_s_per_hour"] = (cpu - start_cpu) / seconds * 3600.0;
    state.counters["sched_s_per_hour"] = (scheduled - start_scheduled) / seconds * 3600.0;
    state.counters["reference_sched_s_per_hour"] = (reference - reference_start) / seconds * 3600.0;
    state.counters["peak_rss_mb"] = rss;
    state.counters["run_s"] = seconds;
}
// Argument manager = 1 runs a window manager beside the window.
BENCHMARK(BM_BackgroundRun)->ArgName("manager")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
