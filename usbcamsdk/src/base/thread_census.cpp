// thread_census.cpp - the process-wide count of SDK threads.
#include "base/thread_census.h"

#include <atomic>

namespace usbcam {

namespace {
std::atomic<int> gRunning{0};
}

int ThreadCensus::running() { return gRunning.load(); }

ThreadCensus::Member::Member() { ++gRunning; }

ThreadCensus::Member::Member(Member &&other) noexcept : counted_(other.counted_) {
    other.counted_ = false;
}

ThreadCensus::Member::~Member() {
    if (counted_) --gRunning;
}

}  // namespace usbcam
