// Fuzz target: the devices file text. Any text is answered with cameras or a fault naming a
// line in the text; accepted cameras have distinct, non-empty serial numbers and survive a
// round trip through their JSON form. Never a crash, a hang or unbounded memory.
#include <cstdint>
#include <string>

#include "config/camera_spec_json.h"
#include "description_fuzzers.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const usbcam::ParsedCameras parsed = usbcam::parseDevicesText(text, "/nonexistent");
    if (parsed.error) {
        int lines = 1;
        for (char c : text) lines += c == '\n' ? 1 : 0;
        fuzzcheck::require(parsed.error->line >= 1 && parsed.error->line <= lines,
                           "a fault names a line of the text");
        return 0;
    }
    for (std::size_t i = 0; i < parsed.cameras.size(); ++i) {
        const usbsim::CameraSpec &camera = parsed.cameras[i];
        fuzzcheck::require(!camera.serialNumber.empty(), "serial numbers are not empty");
        for (std::size_t j = 0; j < i; ++j)
            fuzzcheck::require(parsed.cameras[j].serialNumber != camera.serialNumber,
                               "serial numbers are distinct");
        const usbcam::ParsedCameras again =
            usbcam::parseCameraText(usbcam::cameraToJson(camera).dump(), "/nonexistent");
        fuzzcheck::require(!again.error && again.cameras.size() == 1 &&
                               fuzzcheck::sameCamera(again.cameras[0], camera),
                           "an accepted camera survives its JSON form");
    }
    return 0;
}
