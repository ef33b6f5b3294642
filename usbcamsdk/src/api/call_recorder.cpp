// call_recorder.cpp - appending to and reading the record of calls.
#include "api/call_recorder.h"

namespace usbcam {

void CallRecorder::append(usbsim::RecordedCall call) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (calls_.size() >= kCapacity) calls_.pop_front();
    calls_.push_back(std::move(call));
}

std::vector<usbsim::RecordedCall> CallRecorder::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {calls_.begin(), calls_.end()};
}

void CallRecorder::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

}  // namespace usbcam
