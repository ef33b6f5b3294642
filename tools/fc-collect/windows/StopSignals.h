// StopSignals.h (Windows) - turns Ctrl+C, Ctrl+Break and the console's close into a call.
#ifndef FC_COLLECT_WINDOWS_STOPSIGNALS_H
#define FC_COLLECT_WINDOWS_STOPSIGNALS_H

#include <functional>

namespace fccollect {

// While it exists, Ctrl+C and Ctrl+Break (and closing the console) do not end the process:
// each calls onSignal with the matching POSIX number (SIGINT 2 for Ctrl+C, SIGTERM 15 for the
// others) on the console's control thread, so that the main thread can stop and shut down
// cleanly. One at a time; make and destroy it on the main thread. onSignal must be
// thread-safe and return quickly.
class StopSignals {
  public:
    explicit StopSignals(std::function<void(int)> onSignal);
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

  private:
    std::function<void(int)> onSignal_;
};

}  // namespace fccollect

#endif
