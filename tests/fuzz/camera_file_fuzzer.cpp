// Fuzz target: a camera file (what `usbcam-sim plug` reads). Any text is answered with one
// camera or a fault naming a line in the text; an accepted camera survives a round trip
// through its JSON form.
#include <cstdint>
#include <string>

#include "config/camera_spec_json.h"
#include "description_fuzzers.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const usbcam::ParsedCameras parsed = usbcam::parseCameraText(text, "/nonexistent");
    if (parsed.error) {
        int lines = 1;
        for (char c : text) lines += c == '\n' ? 1 : 0;
        fuzzcheck::require(parsed.error->line >= 1 && parsed.error->line <= lines,
                           "a fault names a line of the text");
        return 0;
    }
    fuzzcheck::require(parsed.cameras.size() == 1, "one camera per camera file");
    const usbcam::ParsedCameras again =
        usbcam::parseCameraText(usbcam::cameraToJson(parsed.cameras[0]).dump(), "/nonexistent");
    fuzzcheck::require(!again.error && again.cameras.size() == 1 &&
                           fuzzcheck::sameCamera(again.cameras[0], parsed.cameras[0]),
                       "an accepted camera survives its JSON form");
    return 0;
}
