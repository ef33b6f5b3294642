// fault_injector.h - armed failures for the next calls of an operation.
#ifndef USBCAMSDK_SIM_FAULT_INJECTOR_H
#define USBCAMSDK_SIM_FAULT_INJECTOR_H

#include <deque>
#include <mutex>
#include <optional>

#include "usbcamsdk/SimControl.h"

namespace usbcam {

// Armed failures, used in the order they were armed. A failure armed with a command matches
// only configuration calls with that command; for other operations the command is ignored.
// Thread-safe; a leaf lock.
class FaultInjector {
  public:
    void arm(usbsim::Operation op, unsigned int errorCode, unsigned int command);
    void clear();

    // Takes the first armed failure matching this call and returns its error code.
    std::optional<unsigned int> take(usbsim::Operation op, unsigned int command);

  private:
    struct Fault {
        usbsim::Operation op;
        unsigned int errorCode;
        unsigned int command;
    };
    std::mutex mutex_;
    std::deque<Fault> faults_;
};

}  // namespace usbcam

#endif
