#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <system_error>
#include <thread>
#include <variant>

#include "capture/recorder.h"
#include "capture/wake.h"
#include "db/db.h"
#include "main/check_report.h"
#include "main/window.h"
#include "platform/platform.h"

namespace {

bool has_switch(int argc, char** argv, const char* name) {
    for (int i = 0; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (has_switch(argc, argv, "--check")) {
        // A closed standard output must not end the report with a signal.
        qm::platform::ignore_broken_pipe();
        return qm::run_check_report(std::cout, std::cerr);
    }
    if (has_switch(argc, argv, "--background")) {
        auto [sender, receiver] = qm::capture::make_wake_channel();
        try {
            qm::capture::run_recorder(std::move(receiver));
        } catch (...) {
            return 1;  // the lock file is already gone
        }
        return 0;
    }
    {
        // Makes the folder, schema and key before two threads open connections at once.
        auto probe = qm::db::open_database();
        (void)probe;
    }
    auto [sender, receiver] = qm::capture::make_wake_channel();
    try {
        std::thread(qm::capture::recorder_thread, std::move(receiver)).detach();
    } catch (const std::system_error& error) {
        std::cerr << "failed to spawn thread: " << error.what() << "\n";
        return 1;
    }
    const int status = qm::run_window(std::move(sender), has_switch(argc, argv, "--minimized"));
    // The detached recorder may still be inside the store or the cipher: end without running
    // static destructors under it.
    std::fflush(nullptr);
    std::_Exit(status);
}
