// description_fuzzers.h - what the fuzz targets for the SDK's JSON inputs check, shared by the
// three targets (devices file, camera file, hot-plug request).
#ifndef TESTS_FUZZ_DESCRIPTION_FUZZERS_H
#define TESTS_FUZZ_DESCRIPTION_FUZZERS_H

#include <cstdio>
#include <cstdlib>

#include "usbcamsdk/SimControl.h"

namespace fuzzcheck {

// Ends the run with a message when a promise of the code under test is broken.
inline void require(bool promise, const char *what) {
    if (!promise) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

inline bool sameCamera(const usbsim::CameraSpec &a, const usbsim::CameraSpec &b) {
    if (a.manufacturer != b.manufacturer || a.deviceName != b.deviceName ||
        a.serialNumber != b.serialNumber || a.deviceType != b.deviceType || a.vid != b.vid ||
        a.pid != b.pid || a.picturePath != b.picturePath || a.modes.size() != b.modes.size())
        return false;
    for (std::size_t i = 0; i < a.modes.size(); ++i) {
        if (a.modes[i].formatCode != b.modes[i].formatCode ||
            a.modes[i].width != b.modes[i].width || a.modes[i].height != b.modes[i].height ||
            a.modes[i].frameRates != b.modes[i].frameRates)
            return false;
    }
    return true;
}

}  // namespace fuzzcheck

#endif
