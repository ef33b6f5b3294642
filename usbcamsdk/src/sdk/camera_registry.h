// camera_registry.h - the cameras attached now: virtual ones and real (V4L2) ones.
#ifndef USBCAMSDK_CAMERA_REGISTRY_H
#define USBCAMSDK_CAMERA_REGISTRY_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "usbcamsdk/SimControl.h"

namespace usbcam {

// An attached camera and the number of its attachment (a camera pulled out and plugged in
// again is a new attachment). A real camera has its device node and a key that changes when
// it is plugged in again; its description holds its identity but no modes (the camera itself
// lists them).
struct AttachedCamera {
    usbsim::CameraSpec description;
    std::uint64_t attachment = 0;
    bool real = false;
    std::string devicePath;  // real cameras: "/dev/videoN"
    std::string key;         // real cameras: node and USB device number
};

// What a refresh of the real cameras changed.
struct RealCameraChanges {
    std::vector<AttachedCamera> added;
    std::vector<AttachedCamera> removed;
};

// The attached cameras in enumeration order. The starting set comes from the devices file
// (or the default camera) once per process, unless replace() came first. Not thread-safe:
// the SDK uses it under its lock.
class CameraRegistry {
  public:
    // Reads the starting virtual set when it was not read or replaced yet. A bad devices file
    // prints its message to stderr once and leaves no virtual camera attached. Without a
    // devices file the set is the default camera, unless real cameras are attached now.
    void ensureLoaded();

    // Replaces the real cameras by the ones attached now (description, devicePath and key
    // filled); cameras with an unchanged key and identity (VID, PID, serial) keep their
    // attachment; a changed identity is a camera removed and another added. Real cameras come first
    // in enumeration order.
    RealCameraChanges replaceReal(const std::vector<AttachedCamera> &real);

    // Detaches the real camera with this key; false when none is attached.
    bool detachReal(const std::string &key);

    // True when the devices file was bad (until replace()).
    bool devicesFileFailed() const { return devicesFileFailed_; }

    void replace(const std::vector<usbsim::CameraSpec> &cameras);

    // Attaches a camera; nullopt when its serial number is attached already.
    std::optional<std::uint64_t> attach(const usbsim::CameraSpec &camera);

    // Detaches by serial number and returns the attachment; nullopt when none is attached.
    std::optional<std::uint64_t> detach(const std::string &serialNumber);

    // The camera a login request names: same VID and PID, and the serial number equal to
    // requested, or, when requested fills the field (maxSerialLength chars), the one camera
    // whose longer serial starts with it (none when two do).
    const AttachedCamera *find(std::uint32_t vid, std::uint32_t pid, const std::string &requested,
                               std::size_t maxSerialLength) const;

    // The camera with exactly this identity, null when it is not attached.
    const AttachedCamera *findExact(std::uint32_t vid, std::uint32_t pid,
                                    const std::string &serialNumber) const;

    const std::vector<AttachedCamera> &attached() const { return attached_; }

  private:
    bool loaded_ = false;
    bool devicesFileFailed_ = false;
    std::uint64_t nextAttachment_ = 1;
    std::vector<AttachedCamera> attached_;
};

}  // namespace usbcam

#endif
