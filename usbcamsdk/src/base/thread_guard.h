// thread_guard.h - what the top of every thread of the SDK runs its work through, so that no
// exception (std::bad_alloc of a frame that cannot be allocated, a failure of a client's
// callback) ends the host process: it is written to the SDK log and the thread stops cleanly.
#ifndef USBCAMSDK_THREAD_GUARD_H
#define USBCAMSDK_THREAD_GUARD_H

#include <exception>
#include <new>
#include <string>

#include "base/sdk_log.h"
#include "usbcamsdk/USBCamSDK.h"

namespace usbcam {

// Writes "<thread>: <outcome>: <reason>" as an error; a line that cannot be made is dropped.
inline void logThreadFailure(SdkLog &log, const char *thread, const char *outcome,
                             const char *reason) noexcept {
    try {
        log.write(kLogError, std::string(thread) + ": " + outcome + ": " + reason);
    } catch (...) {
        // Out of memory for the line itself: nothing more can be said.
    }
}

// Runs body; whatever it throws is logged with logThreadFailure and swallowed. Returns 0 when
// body returned, USB_ERROR_OUT_OF_MEMORY when it threw std::bad_alloc, USB_ERROR_INTERNAL for
// anything else.
template <typename Body>
unsigned int runGuarded(SdkLog &log, const char *thread, const char *outcome,
                        Body &&body) noexcept {
    try {
        body();
        return USB_ERROR_SUCCESS;
    } catch (const std::bad_alloc &) {
        logThreadFailure(log, thread, outcome, "out of memory");
        return USB_ERROR_OUT_OF_MEMORY;
    } catch (const std::exception &fault) {
        logThreadFailure(log, thread, outcome, fault.what());
        return USB_ERROR_INTERNAL;
    } catch (...) {
        logThreadFailure(log, thread, outcome, "unknown exception");
        return USB_ERROR_INTERNAL;
    }
}

}  // namespace usbcam

#endif
