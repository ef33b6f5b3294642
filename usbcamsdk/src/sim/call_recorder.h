// call_recorder.h - the record of the calls the SDK received, for tests and tools.
#ifndef USBCAMSDK_SIM_CALL_RECORDER_H
#define USBCAMSDK_SIM_CALL_RECORDER_H

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "usbcamsdk/SimControl.h"

namespace usbcam {

// Off until enable(); then keeps the calls in the order they completed, at most capacity of
// them, the oldest dropped first. Thread-safe; enabled() is a lock-free read so that a call
// made while the record is off copies nothing. Its lock is taken last and never held while
// calling out.
class CallRecorder {
  public:
    // Turns the record on with this capacity (at least 1) or off; either drops what was kept.
    void enable(bool on, std::size_t capacity);
    bool enabled() const { return enabled_.load(std::memory_order_acquire); }

    // Keeps call when the record is on; nothing otherwise.
    void append(usbsim::RecordedCall call);
    std::vector<usbsim::RecordedCall> snapshot() const;
    void clear();

  private:
    std::atomic<bool> enabled_{false};
    mutable std::mutex mutex_;
    std::size_t capacity_ = 0;
    std::deque<usbsim::RecordedCall> calls_;
};

}  // namespace usbcam

#endif
