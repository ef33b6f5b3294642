// The video capability cache: the modes that the collected camera lists.
#include <cstring>
#include <memory>
#include <new>

#include "FaceCollection/Log.h"
#include "FaceCollection/USBOperator.h"

namespace FaceCollection {
namespace {

constexpr size_t kMaxVideoModes = 100;

}  // namespace

void USBOperator::getCamVideoCap(int handle) {
    // Emptied before any check, so a negative handle or a failed allocation leaves no modes of an
    // earlier camera behind.
    m_mapCamVideoCap.clear();
    USB_CONFIG_OUTPUT_INFO output;
    std::memset(&output, 0, sizeof output);
    if (handle < 0) {
        return;
    }
    // The trailing parentheses zero the array, so entries the SDK leaves unwritten have
    // iFrameRateCount 0 and end the copy below.
    std::unique_ptr<USB_VIDEO_CAP[]> modes(new (std::nothrow) USB_VIDEO_CAP[kMaxVideoModes]());
    if (!modes) {
        FC_LOG_ERROR("Failed to allocate the memory.");
        return;
    }
    output.lpOutBuffer = modes.get();
    output.dwOutBufferSize = sizeof(USB_VIDEO_CAP) * kMaxVideoModes;
    if (USB_GetDeviceConfig(handle, USBCAMERA_GET_VIDEO_CAP, nullptr, &output) == 0) {
        FC_LOG_ERROR(
            "Failed to invoke USB_GetConfig with USBCAMERA_GET_VIDEO_CAP, error code : %d.",
            static_cast<int>(USB_GetLastError()));
    }
    // With 3 modes filled in, the zero count at index 3 stops the loop; a full buffer stops it at
    // 100.
    for (size_t i = 0; i < kMaxVideoModes && modes[i].iFrameRateCount != 0; ++i) {
        m_mapCamVideoCap[handle].push_back(modes[i]);
    }
}

}  // namespace FaceCollection
