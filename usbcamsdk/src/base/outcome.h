// outcome.h - what an SDK operation returns to its C entry point.
#ifndef USBCAMSDK_OUTCOME_H
#define USBCAMSDK_OUTCOME_H

namespace usbcam {

// The value to return and the error code to leave as the last error (0 on success). On
// failure the entry point returns its own failure value, whatever value holds.
struct Outcome {
    long value = 1;
    unsigned int error = 0;

    static Outcome ok(long value = 1) { return Outcome{value, 0}; }
    static Outcome fail(unsigned int error) { return Outcome{0, error}; }
    bool failed() const { return error != 0; }
};

}  // namespace usbcam

#endif
