// StopSignals.h - turns SIGINT and SIGTERM into a call on a thread of its own.
#ifdef _WIN32
#include "windows/StopSignals.h"  // the Windows form of this class
#else
#ifndef FC_COLLECT_STOPSIGNALS_H
#define FC_COLLECT_STOPSIGNALS_H

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

namespace fccollect {

// While it exists, SIGINT and SIGTERM do not end the process: each one calls onSignal(signal)
// on a listener thread, so that the main thread can stop what it does and shut down cleanly.
// Make it on the main thread before any other thread starts (the camera SDK's threads inherit
// the blocked signals from the thread that starts them), and destroy it on the same thread
// after those threads have ended. onSignal must be thread-safe and return quickly.
class StopSignals {
  public:
    explicit StopSignals(std::function<void(int)> onSignal);
    // Ends the listener and restores the signal mask of the calling thread.
    ~StopSignals();

    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

  private:
    // The listener thread: waits for the signals and reports each until closing_ is set.
    void listen();

    std::function<void(int)> onSignal_;
    sigset_t signals_;
    sigset_t previousMask_;
    std::atomic<bool> closing_{false};
    std::thread listener_;
};

}  // namespace fccollect

#endif
#endif  // _WIN32
