// BlockingQueue.h - a small thread-safe queue that one thread waits on.
#ifndef FC_COLLECT_BLOCKINGQUEUE_H
#define FC_COLLECT_BLOCKINGQUEUE_H

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace fccollect {

// Hands values from any thread (the SDK's event thread, the signal listener) to the main
// thread, in the order they were pushed. push() may be called from any thread, also while
// another thread waits; the queue owns the values it holds.
template <typename T>
class BlockingQueue {
  public:
    // Appends a value and wakes the waiting thread. Never blocks for long: it only takes the
    // queue's mutex, which no one holds while waiting.
    void push(T value) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            values_.push_back(std::move(value));
        }
        ready_.notify_one();
    }

    // Removes and returns the oldest value, waiting for one until the deadline; none when the
    // deadline passed first.
    template <typename Clock, typename Duration>
    std::optional<T> popUntil(const std::chrono::time_point<Clock, Duration> &deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!ready_.wait_until(lock, deadline, [this] { return !values_.empty(); })) {
            return std::nullopt;
        }
        T value = std::move(values_.front());
        values_.pop_front();
        return value;
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> values_;
};

}  // namespace fccollect

#endif
