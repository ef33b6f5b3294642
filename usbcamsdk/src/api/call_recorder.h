// call_recorder.h - the record of every call the SDK received.
#ifndef USBCAMSDK_CALL_RECORDER_H
#define USBCAMSDK_CALL_RECORDER_H

#include <deque>
#include <mutex>
#include <vector>

#include "usbcamsdk/SimControl.h"

namespace usbcam {

// Keeps the calls in the order they completed, the oldest dropped beyond kCapacity so that a
// long run cannot grow without bound. Thread-safe; its lock is taken last and never held
// while calling out.
class CallRecorder {
  public:
    static constexpr std::size_t kCapacity = 200000;

    void append(usbsim::RecordedCall call);
    std::vector<usbsim::RecordedCall> snapshot() const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::deque<usbsim::RecordedCall> calls_;
};

}  // namespace usbcam

#endif
