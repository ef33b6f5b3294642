// no_real_cameras.cpp (Windows build) - the V4L2 back end is not built on Windows, so the SDK
// sees virtual cameras only: realCamerasEnabled() is false, which keeps the SDK from ever
// scanning, watching or opening a real camera. The remaining entry points of the back end are
// defined here only so that the SDK links; each reports that the device is not there.
#include "hotplug/real_camera_monitor.h"
#include "sources/v4l2/device_io.h"
#include "sources/v4l2/sysfs_scan.h"
#include "sources/v4l2/v4l2_source.h"
#include "usbcamsdk/USBCamSDK.h"

namespace usbcam {

bool realCamerasEnabled() { return false; }

std::shared_ptr<DeviceIo> systemDeviceIo() { return nullptr; }

std::vector<ScannedCamera> SysfsScanner::scan(const std::set<std::string> & /*taken*/) {
    return {};
}

std::unique_ptr<RealCameraMonitor> RealCameraMonitor::start(const std::string & /*sysfsRoot*/,
                                                            std::function<void()> /*onChange*/,
                                                            SdkLog & /*log*/,
                                                            std::string &description) {
    description = "real cameras: none on Windows (no V4L2)";
    return nullptr;
}

// Never made in this build (start() makes no monitor).
struct RealCameraMonitor::Watch {};
RealCameraMonitor::~RealCameraMonitor() = default;

V4l2Source::V4l2Source(std::shared_ptr<DeviceIo> io, std::string devicePath, V4l2Timing timing)
    : io_(std::move(io)), devicePath_(std::move(devicePath)), timing_(timing) {}
V4l2Source::~V4l2Source() = default;
unsigned int V4l2Source::modes(std::vector<usbsim::VideoMode> & /*modes*/) {
    return USB_ERROR_DEVICE_NOT_FOUND;
}
unsigned int V4l2Source::acceptMode(const StreamMode & /*requested*/, StreamMode & /*accepted*/) {
    return USB_ERROR_DEVICE_NOT_FOUND;
}
unsigned int V4l2Source::start(const StreamMode & /*mode*/, std::string & /*notice*/) {
    return USB_ERROR_DEVICE_NOT_FOUND;
}
FrameResult V4l2Source::nextFrame(std::chrono::milliseconds /*timeout*/) {
    FrameResult result;
    result.status = FrameStatus::Gone;
    result.error = USB_ERROR_DEVICE_NOT_FOUND;
    return result;
}
void V4l2Source::stop() {}

}  // namespace usbcam
