// real_cameras.h - the real cameras of this system, as the SDK lists and opens them.
#ifndef USBCAMSDK_REAL_CAMERAS_H
#define USBCAMSDK_REAL_CAMERAS_H

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sources/camera_source.h"
#include "sources/v4l2/sysfs_scan.h"

namespace usbcam {

// The back end of this system's real cameras: V4L2 read through sysfs (sources/v4l2/), or
// DirectShow in the Windows build (sources/dshow/). The build links exactly one; the SDK sees
// only this interface. Keeps what it learnt between scans, so it is made once and kept. Not
// thread-safe: the SDK uses it under its lock; makeSource()'s sources are its own.
class RealCameras {
  public:
    virtual ~RealCameras() = default;

    // The cameras attached now. A serial number in taken (a virtual camera's) is not given to a
    // real camera.
    virtual std::vector<ScannedCamera> scan(const std::set<std::string> &taken) = 0;

    // A new source for the camera that scan() listed at devicePath.
    virtual std::unique_ptr<CameraSource> makeSource(const std::string &devicePath) = 0;

    // Lines for the SDK log saying how the cameras are read, after the first scan.
    virtual std::vector<std::string> notes() const = 0;

    // The folder the real-camera hot-plug monitor watches (the sysfs root); empty where the
    // monitor watches the devices by other means.
    virtual std::string monitorRoot() const = 0;
};

// False when the back end's environment variable is "0" (USBCAMSDK_V4L2, or USBCAMSDK_DSHOW in
// the Windows build).
bool realCamerasOn();

// The log line saying that real cameras are off, and by which variable.
std::string realCamerasOffNote();

// The back end of this system, on the system's own devices.
std::unique_ptr<RealCameras> systemRealCameras();

}  // namespace usbcam

#endif
