/*
 * Exports a function that returns an acquire load of one atomic.
 */
#include "atomic_call.h"

#include <atomic>

namespace fcbench {
namespace {
std::atomic<unsigned int> gValue{0};
}

unsigned int atomicLoadCall() { return gValue.load(std::memory_order_acquire); }

}  // namespace fcbench
