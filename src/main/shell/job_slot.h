// The receiving end of one background job's single answer.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace qm {

enum class JobStatus : uint8_t {
    Empty,         // no job in the slot
    Pending,       // the worker has not answered yet
    Answer,        // the answer was taken; the slot is now empty
    Disconnected,  // the worker ended without an answer; the slot is now empty
};

template <class T>
struct JobPoll {
    JobStatus status = JobStatus::Empty;
    std::optional<T> answer;
};

namespace detail {

template <class T>
struct JobChannel {
    std::mutex mutex;
    std::optional<T> answer;
    bool sender_gone = false;
};

// The worker's end: answers once; going away without an answer disconnects the slot.
template <class T>
struct JobSender {
    std::shared_ptr<JobChannel<T>> channel;

    explicit JobSender(std::shared_ptr<JobChannel<T>> c) : channel(std::move(c)) {}
    JobSender(JobSender&& other) noexcept = default;
    JobSender(const JobSender&) = delete;
    JobSender& operator=(const JobSender&) = delete;
    JobSender& operator=(JobSender&&) = delete;
    ~JobSender() {
        if (!channel) return;
        std::lock_guard lock(channel->mutex);
        channel->sender_gone = true;
    }
    void send(T value) {
        std::lock_guard lock(channel->mutex);
        channel->answer = std::move(value);
    }
};

}  // namespace detail

template <class T>
struct JobSlot {
    std::shared_ptr<detail::JobChannel<T>> channel;

    bool empty() const { return channel == nullptr; }

    // Runs work() on a detached thread whose one result is the answer. A job already in the
    // slot is dropped first, so its answer is lost.
    template <class Work>
    void start(Work work) {
        channel.reset();
        auto fresh = std::make_shared<detail::JobChannel<T>>();
        channel = fresh;
        try {
            std::thread([sender = detail::JobSender<T>(fresh), work = std::move(work)]() mutable {
                try {
                    sender.send(work());
                } catch (...) {
                    // No answer: the poll reports the disconnect.
                }
            }).detach();
        } catch (...) {
            // The thread could not start; the sender went with it, so the slot reads disconnected.
        }
    }

    // Never waits.
    JobPoll<T> poll() {
        if (!channel) return {};
        JobPoll<T> result;
        {
            std::lock_guard lock(channel->mutex);
            if (channel->answer) {
                result.status = JobStatus::Answer;
                result.answer = std::move(channel->answer);
            } else if (channel->sender_gone) {
                result.status = JobStatus::Disconnected;
            } else {
                return {JobStatus::Pending, std::nullopt};
            }
        }
        channel.reset();
        return result;
    }
};

}  // namespace qm
