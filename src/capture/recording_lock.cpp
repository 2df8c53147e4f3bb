#include "capture/recording_lock.h"

#include <cerrno>

#include "db/db.h"
#include "platform/platform.h"
#include "text/text.h"

namespace qm::capture {
namespace {

// Every taker that loses a race looks again; a handful of rounds covers any real contention.
constexpr int kAttempts = 8;

}  // namespace

RecordingLock::~RecordingLock() {
    if (!path.empty()) platform::remove_file(path);
}

std::string recording_lock_path() { return platform::join_path(db::data_folder(), "recording.lock"); }

std::optional<uint32_t> parse_lock_pid(std::string_view content) {
    const std::string trimmed = text::trim(content);
    std::string_view digits = trimmed;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

std::optional<RecordingLock> take_recording_lock(const std::string& path, uint32_t self) {
    const std::string mine = std::to_string(self);
    // A lock file that is unreadable, not a number, our own id, or names a process that is gone
    // (or that started only after the file was written, so merely reuses the id) is stale.
    const platform::FileJudge stale = [self](const platform::Bytes& content, const platform::FileTime& modified) {
        const auto pid = parse_lock_pid(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
        return !pid || *pid == self || !platform::process_alive(*pid, modified);
    };
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Created only where nothing stands, so two recorders starting together cannot both win.
        platform::FileError error;
        if (platform::create_file_exclusive(path, mine.data(), mine.size(), 0644, &error)) return RecordingLock(path);
        if (error.code != EEXIST) return std::nullopt;
        switch (platform::replace_judged_file(path, stale, mine)) {
            case platform::TakeOver::Replaced: return RecordingLock(path);
            case platform::TakeOver::Kept: return std::nullopt;
            case platform::TakeOver::Failed: return std::nullopt;
            case platform::TakeOver::Changed: break;
        }
    }
    return std::nullopt;
}

}  // namespace qm::capture
