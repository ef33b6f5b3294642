// api_calls.h - what every C entry point does around its operation.
#ifndef USBCAMSDK_API_CALLS_H
#define USBCAMSDK_API_CALLS_H

#include <new>

#include "base/outcome.h"
#include "usbcamsdk/SimControl.h"
#include "usbcamsdk/USBCamSDK.h"

namespace usbcam {

// One call of the C interface: copies what the caller passed (before the SDK writes
// anything) when the record of calls is on, applies an armed fault or runs the operation,
// turns exceptions into error codes, sets the last error, records the call (when on) and
// writes its log line. Lives on the caller's stack for the duration of the call.
class ApiCall {
  public:
    ApiCall(usbsim::Operation op, long failureValue);

    ApiCall &handle(int handle);
    ApiCall &command(unsigned int command);
    ApiCall &intArgument(int value);
    ApiCall &text(const char *text);
    ApiCall &record(const void *bytes, std::size_t size);
    ApiCall &output(const void *bytes, std::size_t size);
    // The config input record, and the bytes its lpInBuffer points at (capped).
    ApiCall &configInput(const USB_CONFIG_INPUT_INFO *input);

    template <typename Operation>
    long run(Operation operation) {
        Outcome outcome;
        if (!injectedFault(outcome)) {
            try {
                outcome = operation();
            } catch (const std::bad_alloc &) {
                outcome = Outcome::fail(USB_ERROR_OUT_OF_MEMORY);
            } catch (...) {
                outcome = Outcome::fail(USB_ERROR_INTERNAL);
            }
        }
        return finish(outcome);
    }

    static constexpr std::size_t kMaxPayload = 4096;

  private:
    bool injectedFault(Outcome &outcome);
    long finish(const Outcome &outcome);

    usbsim::RecordedCall call_;
    long failureValue_;
    bool recording_;          // the record of calls was on when the call began
    bool hasRecord_ = false;  // the caller passed a main record (shown in the log line)
};

}  // namespace usbcam

#endif
