// api_calls.h - what every C entry point does around its operation.
#ifndef USBCAMSDK_API_CALLS_H
#define USBCAMSDK_API_CALLS_H

#include <new>
#include <optional>

#include "base/status.h"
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

    // operation returns Result<long>: the value to return, or the failure whose code becomes
    // the last error (the C function then returns its failure value).
    template <typename Operation>
    long run(Operation operation) {
        return finish(attempt(operation));
    }

    static constexpr std::size_t kMaxPayload = 4096;

  private:
    template <typename Operation>
    Result<long> attempt(Operation &operation) {
        if (const std::optional<unsigned int> fault = injectedFault()) {
            // A fault armed with code 0 makes the call return 0 and leave no error.
            if (*fault == USB_ERROR_SUCCESS) return 0L;
            return Status::failure(*fault);
        }
        try {
            return operation();
        } catch (const std::bad_alloc &) {
            return Status::failure(USB_ERROR_OUT_OF_MEMORY);
        } catch (...) {
            return Status::failure(USB_ERROR_INTERNAL);
        }
    }

    // The code of the fault armed for this call, nullopt when none is armed.
    std::optional<unsigned int> injectedFault();
    long finish(const Result<long> &result);

    usbsim::RecordedCall call_;
    long failureValue_;
    bool recording_;          // the record of calls was on when the call began
    bool hasRecord_ = false;  // the caller passed a main record (shown in the log line)
};

}  // namespace usbcam

#endif
