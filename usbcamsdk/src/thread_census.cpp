// thread_census.cpp - the process-wide count of SDK threads.
#include "thread_census.h"

#include <atomic>

namespace usbcam {

namespace {
std::atomic<int> gRunning{0};
}

int ThreadCensus::running() { return gRunning.load(); }

ThreadCensus::Member::Member() { ++gRunning; }

ThreadCensus::Member::~Member() { --gRunning; }

}  // namespace usbcam
