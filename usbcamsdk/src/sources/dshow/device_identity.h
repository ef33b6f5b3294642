// device_identity.h - who a DirectShow camera is: vendor, product and serial number from its
// moniker's DevicePath, or a stable serial number where the path says nothing.
#ifndef USBCAMSDK_DSHOW_DEVICE_IDENTITY_H
#define USBCAMSDK_DSHOW_DEVICE_IDENTITY_H

#include <cstdint>
#include <optional>
#include <string>

#include "sources/dshow/dshow_api.h"
#include "usbcamsdk/SimControl.h"

namespace usbcam::dshow {

// The parts of a device interface path such as
// \\?\usb#vid_046d&pid_0825&mi_00#6&2b2e5a1b&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global
struct DevicePathParts {
    std::uint32_t vid = 0;
    std::uint32_t pid = 0;
    int interfaceNumber = -1;  // mi_ZZ of a composite device's function, -1 when absent
    std::string instanceId;    // the segment after the hardware id, as written
    // True when the instance id is the device's own serial number: Windows writes one there
    // when the device reports a serial and is not a function of a composite device; otherwise
    // the instance id is made by Windows (it holds '&') and encodes the port.
    bool instanceIsSerial = false;
};

// Parses a USB device interface path (any case); nullopt for a path that is not one (no
// usb# bus, no vid_/pid_ with four hex digits each, no instance id).
std::optional<DevicePathParts> parseDevicePath(const std::string &path);

// The identity of a listed device (no modes). With a DevicePath: its vid and pid, and its
// serial, or "usb-" plus the instance id (with '&' turned into '-', lower case) when the
// instance id is not a serial. Without one (Wine): vid and pid kUnknownId (clients refuse a
// camera with zero ids, and 0xffff is no vendor's), the serial made of the friendly name and
// the device's index (VFWIndex, else position), an empty manufacturer. The device name is the
// friendly name.
inline constexpr std::uint32_t kUnknownId = 0xffff;

usbsim::CameraSpec identityOf(const DeviceEntry &device, int position);

// The serial number for a device without a serial of its own: the friendly name's letters and
// digits, other runs of characters as one '-', then "-<index>".
std::string nameSerial(const std::string &friendlyName, int index);

}  // namespace usbcam::dshow

#endif
