// fault_injector.cpp - arming and taking injected failures.
#include "sim/fault_injector.h"

namespace usbcam {

namespace {
// Keeps a queue of failures to inject and hands each one out once. Arming appends to it, and
// taking searches from the front under the mutex.
bool isConfigCall(usbsim::Operation op) {
    return op == usbsim::Operation::SetDeviceConfig || op == usbsim::Operation::GetDeviceConfig;
}
}  // namespace

void FaultInjector::arm(usbsim::Operation op, unsigned int errorCode, unsigned int command) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(Fault{op, errorCode, command});
}

void FaultInjector::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

std::optional<unsigned int> FaultInjector::take(usbsim::Operation op, unsigned int command) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->op != op) continue;
        // Command 0 matches every configuration call; a fault armed with 5 is passed over for
        // command 6 and stays queued.
        if (isConfigCall(op) && it->command != 0 && it->command != command) continue;
        // Read before the erase, which destroys the entry.
        const unsigned int code = it->errorCode;
        faults_.erase(it);
        return code;
    }
    return std::nullopt;
}

}  // namespace usbcam
