#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <memory>
#include <system_error>
#include <thread>
#include <variant>

#include "capture/notice_board.h"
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
    qm::platform::keep_freed_memory();
    if (has_switch(argc, argv, "--check")) {
        // A closed standard output must not end the report with a signal.
        qm::platform::ignore_broken_pipe();
        return qm::run_check_report(std::cout, std::cerr);
    }
    if (has_switch(argc, argv, "--background")) {
        // Without a display nothing could ever be recorded, yet the lock would keep out a later
        // recorder that has one. A display lost later is waited for.
        if (!qm::platform::is_wayland_session() && !qm::platform::display_available()) {
            std::cerr << "Not recording: no X display to record from (DISPLAY is not set or cannot be opened)\n";
            return 1;
        }
        auto [sender, receiver] = qm::capture::make_wake_channel();
        const qm::capture::RecorderTell tell = [](const std::string& text) { std::cerr << text << std::endl; };
        // Ended from outside, it finishes its pass and closes the store, which folds the log back.
        qm::platform::catch_termination();
        try {
            return qm::capture::run_recorder(std::move(receiver), tell) == qm::capture::RecorderEnd::Refused ? 1 : 0;
        } catch (...) {
            return 1;  // the lock file is already gone
        }
    }
    // What the recorder must say goes to standard error and to the window's status line.
    auto notices = std::make_shared<qm::capture::NoticeBoard>();
    const qm::capture::RecorderTell tell = [notices](const std::string& text) {
        std::cerr << text << std::endl;
        qm::capture::post_notice(*notices, text);
    };
    {
        // Makes the folder, schema and key before two threads open connections at once. A store
        // key that cannot be unwrapped, or a data folder that is not the user's, stops the program
        // here, before anything records.
        auto probe = qm::db::open_database();
        if (const auto* error = std::get_if<qm::db::DbError>(&probe); error && (error->store_key || error->folder)) {
            std::cerr << "open database: " << error->message << "\n";
            return 1;
        }
        // The probe is the open that finds a key it cannot unwrap, so it is the one to say so.
        if (const auto* db = std::get_if<qm::db::Db>(&probe); db && !db->key_set_aside.empty())
            tell(qm::db::key_set_aside_notice(db->key_set_aside));
    }
    auto [sender, receiver] = qm::capture::make_wake_channel();
    const qm::capture::WakeSender recorder_stop = sender;
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> recorder_ended = ended->get_future();
    try {
        std::thread([wake = std::move(receiver), tell, ended]() mutable {
            qm::capture::recorder_thread(std::move(wake), tell);
            ended->set_value();
        }).detach();
    } catch (const std::system_error& error) {
        std::cerr << "failed to spawn thread: " << error.what() << "\n";
        return 1;
    }
    const int status = qm::run_window(std::move(sender), notices, has_switch(argc, argv, "--minimized"));
    // The window's store is closed; the recorder's closes too, so that SQLite folds the log back
    // and removes it. A pass can wait out the store's busy time; past that the recorder is left
    // to end with the process.
    qm::capture::wake_stop(recorder_stop);
    recorder_ended.wait_for(std::chrono::seconds(7));
    // A recorder still running may be inside the store or the cipher: end without running
    // static destructors under it.
    std::fflush(nullptr);
    std::_Exit(status);
}
