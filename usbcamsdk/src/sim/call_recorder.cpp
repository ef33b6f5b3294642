// call_recorder.cpp - switching, appending to and reading the record of calls.
#include "sim/call_recorder.h"

#include <algorithm>

namespace usbcam {

void CallRecorder::enable(bool on, std::size_t capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
    calls_.shrink_to_fit();
    capacity_ = on ? std::max<std::size_t>(capacity, 1) : 0;
    enabled_.store(on, std::memory_order_release);
}

void CallRecorder::append(usbsim::RecordedCall call) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (capacity_ == 0) return;  // turned off since the call began
    while (calls_.size() >= capacity_) calls_.pop_front();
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
