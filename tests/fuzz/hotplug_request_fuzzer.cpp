// Fuzz target: a hot-plug request file. Any text is decoded into a request or refused with a
// reason; a decoded request survives a round trip through its encoded form.
#include <cstdint>
#include <string>

#include "description_fuzzers.h"
#include "hotplug/hotplug_request.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const usbcam::Result<usbcam::HotplugRequest> request = usbcam::decodeRequest(text);
    if (!request.ok()) {
        fuzzcheck::require(!request.message().empty(), "a refused request has a reason");
        return 0;
    }
    const usbcam::Result<usbcam::HotplugRequest> again =
        usbcam::decodeRequest(usbcam::encodeRequest(*request));
    fuzzcheck::require(again.ok(), "an encoded request decodes");
    fuzzcheck::require(again->action == request->action, "the action survives");
    if (request->action == usbcam::HotplugRequest::Action::Plug) {
        fuzzcheck::require(fuzzcheck::sameCamera(again->camera, request->camera),
                           "the camera survives");
    } else {
        fuzzcheck::require(again->serialNumber == request->serialNumber, "the serial survives");
    }
    return 0;
}
