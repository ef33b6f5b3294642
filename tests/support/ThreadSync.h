// ThreadSync.h - ways for a test's threads to wait for each other without spinning.
//
// A spin on an atomic looks harmless on a machine with many cores, but on two cores (and
// worse under ThreadSanitizer, whose atomics share an internal lock) the spinning threads
// starve the one they wait for. Every wait here sleeps on a condition variable, and every
// wait that could last for ever has a bound, so that a fault fails the test instead of
// hanging it. Header only; safe to use from any number of threads.
#ifndef TESTS_SUPPORT_THREADSYNC_H
#define TESTS_SUPPORT_THREADSYNC_H

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace fctest {

// The bound of a wait that should end at once unless something is broken: long enough for a
// loaded two-core machine under a sanitizer, short enough that a hang names itself in minutes.
inline constexpr std::chrono::seconds kWaitBound{60};

// A start line for a fixed number of threads: each calls arriveAndWait(), and all of them go
// on together once the last one has arrived, so that a race begins with every thread ready.
class StartLine {
  public:
    explicit StartLine(int threads) : m_waiting(threads) {}
    StartLine(const StartLine &) = delete;
    StartLine &operator=(const StartLine &) = delete;

    // Returns false when the others did not arrive within the bound.
    bool arriveAndWait(std::chrono::milliseconds bound = kWaitBound) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (--m_waiting <= 0) {
            m_condition.notify_all();
            return true;
        }
        return m_condition.wait_for(lock, bound, [this] { return m_waiting <= 0; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    int m_waiting;
};

// A one-way signal: set() once, and every wait() returns from then on.
class Signal {
  public:
    Signal() = default;
    Signal(const Signal &) = delete;
    Signal &operator=(const Signal &) = delete;

    void set() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
        m_condition.notify_all();
    }
    bool isSet() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_set;
    }
    // Returns false when the signal was not set within the bound.
    bool wait(std::chrono::milliseconds bound = kWaitBound) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_condition.wait_for(lock, bound, [this] { return m_set; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_set = false;
};

// A counter that a test can wait on: add() from one thread, waitFor(n) in another.
class Counter {
  public:
    Counter() = default;
    Counter(const Counter &) = delete;
    Counter &operator=(const Counter &) = delete;

    void add() {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
        m_condition.notify_all();
    }
    long value() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }
    // Returns false when the count did not reach target within the bound.
    bool waitFor(long target, std::chrono::milliseconds bound = kWaitBound) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_condition.wait_for(lock, bound, [&] { return m_count >= target; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    long m_count = 0;
};

}  // namespace fctest

#endif
