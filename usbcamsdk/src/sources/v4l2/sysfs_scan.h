// sysfs_scan.h - which real USB cameras are attached, read from sysfs and the capture nodes.
#ifndef USBCAMSDK_SYSFS_SCAN_H
#define USBCAMSDK_SYSFS_SCAN_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "sources/v4l2/device_io.h"
#include "usbcamsdk/SimControl.h"

namespace usbcam {

// One real camera: its identity (no modes), its capture node and a key that changes when the
// camera is plugged in again (node, USB port and USB device number).
struct ScannedCamera {
    usbsim::CameraSpec identity;
    std::string devicePath;
    std::string key;
    std::string portPath;  // "1-1.4": bus and port chain
};

// Reads <sysfs root>/class/video4linux/: one camera per USB interface, its node the first one
// (by the node's index attribute) whose device_caps has V4L2_CAP_VIDEO_CAPTURE (metadata and
// output nodes are skipped). A node that cannot be opened (no permission) counts when it is
// the interface's index-0 node, so that the camera is listed and its use fails with the
// reason. Identity from the USB device directory: idVendor, idProduct, manufacturer, product,
// serial. Type 5 when the camera offers only greyscale formats, 2 when its USB device has an
// audio interface, else 1. Names: a camera keeps the serial number it was attached with while
// it stays attached (same key), whatever is plugged in beside it. A newcomer whose serial is
// missing, taken by a name in taken (virtual cameras), or equal within the login record's
// field (kSerialFieldLength bytes) to the name of an attached camera or to the serial of
// another newcomer becomes "usb-<port path>" (plus "-<configuration.interface>" when the USB
// device has two cameras): of two twins, the one attached first keeps the serial, and twins
// that appear together are both named by their ports. Keeps what it learnt from each node
// until the node's key changes. Not thread-safe.
class SysfsScanner {
  public:
    explicit SysfsScanner(std::shared_ptr<DeviceIo> io) : io_(std::move(io)) {}

    std::vector<ScannedCamera> scan(const std::set<std::string> &taken);

  private:
    struct NodeFacts {
        bool opened = false;
        bool capture = false;
        bool greyscaleOnly = false;
    };
    NodeFacts probe(const std::string &devicePath);

    std::shared_ptr<DeviceIo> io_;
    std::map<std::string, NodeFacts> known_;    // by key
    std::map<std::string, std::string> names_;  // by key: the name the camera was attached with
};

// The bytes of a serial number that a login record holds.
inline constexpr std::size_t kSerialFieldLength = 47;

}  // namespace usbcam

#endif
