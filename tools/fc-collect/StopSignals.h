// StopSignals.h - turns the stop requests of the system (SIGINT and SIGTERM; on Windows Ctrl+C,
// Ctrl+Break and the console's close) into a call: posix/StopSignals.cpp, windows/StopSignals.cpp.
#ifndef FC_COLLECT_STOPSIGNALS_H
#define FC_COLLECT_STOPSIGNALS_H

#include <functional>
#include <memory>

namespace fccollect {

// While it exists, a stop request does not end the process: each one calls onSignal(signal)
// with its POSIX number (SIGINT for Ctrl+C, SIGTERM for the others) on a thread other than the
// main one, so that the main thread can stop what it does and shut down cleanly. Make it on
// the main thread before any other thread starts (the camera SDK's threads inherit the blocked
// signals from the thread that starts them), and destroy it on the same thread after those
// threads have ended. One at a time. onSignal must be thread-safe and return quickly.
class StopSignals {
  public:
    explicit StopSignals(std::function<void(int)> onSignal);
    // Ends the listening and restores what was there before.
    ~StopSignals();

    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

  private:
    class Listener;  // the system's form (posix/StopSignals.cpp, windows/StopSignals.cpp)
    std::unique_ptr<Listener> listener_;
};

}  // namespace fccollect

#endif  // FC_COLLECT_STOPSIGNALS_H
