// camera_set.h - the cameras the SDK sees: virtual ones and real ones, and their rescans.
#ifndef USBCAMSDK_CAMERA_SET_H
#define USBCAMSDK_CAMERA_SET_H

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/sdk_log.h"
#include "sdk/camera_registry.h"
#include "sources/camera_source.h"
#include "sources/real_cameras.h"
#include "usbcamsdk/SimControl.h"

namespace usbcam {

// How a camera set reaches the real cameras: whether they are on (asked at each start), the log
// line when they are off, and the back end (made at the first start with them on). This
// system's by default; a test's fake in its place.
struct RealCameraAccess {
    std::function<bool()> on = realCamerasOn;
    std::function<std::string()> offNote = realCamerasOffNote;
    std::function<std::unique_ptr<RealCameras>()> make = systemRealCameras;
};

// Owns the registry of attached cameras and this system's real-camera back end (made at the
// first USB_Init with real cameras on, kept after). A rescan reads the real cameras again and
// writes a log line for each one that came or went; a real camera whose stream failed stays
// away until the back end shows it plugged in again (a new key). Also writes the "attached
// cameras" line, with the start notes before the first one in each log file. Makes the source a
// preview or a mode check streams from. Not thread-safe: the SDK uses it under its lock; the
// sources it makes belong to the caller.
class CameraSet {
  public:
    explicit CameraSet(SdkLog &log, RealCameraAccess access = {})
        : log_(log), access_(std::move(access)) {}

    // At USB_Init: decides whether real cameras are read, reads them once (no events: no client
    // listens yet) and collects the notes on how, for the log.
    void start();

    // Reads the real cameras again (nothing while they are off). Returns what changed.
    RealCameraChanges rescan();

    // A real camera whose stream failed: away until it is plugged in again.
    void streamFailed(const AttachedCamera &camera);

    // Writes the attached cameras to the SDK log when they changed since the last line.
    void logIfChanged();
    // The next logIfChanged() writes the notes and cameras again (a new log file).
    void forgetLogged() { logged_.clear(); }
    // A note for the SDK log before the first line of cameras.
    void addNote(std::string note) { notes_.push_back(std::move(note)); }

    bool realOn() const { return realOn_ && realCameras_; }
    // Where the real-camera hot-plug monitor looks (see RealCameras::monitorRoot).
    std::string monitorRoot() const { return realCameras_ ? realCameras_->monitorRoot() : ""; }

    // A new source for an attached camera.
    std::unique_ptr<CameraSource> makeSource(const AttachedCamera &camera);

    // The virtual cameras: attaching and detaching by serial number.
    bool plugVirtual(const usbsim::CameraSpec &camera);
    // The camera pulled out, nullopt when no virtual camera has this serial number.
    std::optional<AttachedCamera> unplugVirtual(const std::string &serialNumber);
    std::vector<usbsim::CameraSpec> virtualCameras();
    void replaceVirtual(const std::vector<usbsim::CameraSpec> &cameras) {
        registry_.replace(cameras);
    }
    // The device node of the real camera with this serial number, "" when none.
    std::string deviceNode(const std::string &serialNumber);

    CameraRegistry &registry() { return registry_; }
    const CameraRegistry &registry() const { return registry_; }

  private:
    SdkLog &log_;
    const RealCameraAccess access_;
    CameraRegistry registry_;
    bool realOn_ = false;  // the back end's variable was not "0" at USB_Init
    std::unique_ptr<RealCameras> realCameras_;
    std::set<std::string> failedKeys_;  // real cameras whose stream failed, until re-plugged
    std::string logged_;                // the cameras as last written to the log
    std::vector<std::string> notes_;    // for the SDK log once it is open
};

}  // namespace usbcam

#endif
