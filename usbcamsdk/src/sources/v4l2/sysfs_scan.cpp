// sysfs_scan.cpp - walking class/video4linux and the USB device directories.
#include "sources/v4l2/sysfs_scan.h"

#include <fcntl.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "sources/v4l2/device_fd.h"
#include "sources/v4l2/v4l2_modes.h"
#include "usbcamsdk/USBCamSDK.h"

namespace usbcam {

namespace fs = std::filesystem;

// One byte of the field is left for the terminating zero. scan() compares names by this length, so
// a field of another size would let two names differ here and match in the record.
static_assert(kSerialFieldLength == sizeof(USB_LOGIN_INPUT_INFO::szSerialNumber) - 1,
              "the serial field of a login record");

namespace {

constexpr std::size_t kMaxAttributeBytes = 4096;

// First line of a small attribute file, without its newline; empty when missing.
std::string attribute(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::string text(kMaxAttributeBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    const std::size_t end = text.find('\n');
    if (end != std::string::npos) text.resize(end);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
    return text;
}

// Finds "name=value" on a line of its own: with "DEVNAME=video0" the result is "video0". The "="
// in the match keeps a longer key with the same beginning from matching.
std::string ueventValue(const fs::path &uevent, const std::string &name) {
    std::ifstream in(uevent, std::ios::binary);
    std::string line;
    std::size_t read = 0;
    while (read < kMaxAttributeBytes && std::getline(in, line)) {
        read += line.size() + 1;
        if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    }
    return "";
}

// "1a2b" gives 0x1a2b. A missing or unreadable number gives 0, and higher bits are cut off, as USB
// ids have 16 bits.
std::uint32_t hexAttribute(const fs::path &path) {
    const std::string text = attribute(path);
    if (text.empty()) return 0;
    try {
        return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16) & 0xffff);
    } catch (...) {
        return 0;
    }
}

// A missing file reads as an empty string, on which stol throws, so it gets the fallback just as
// malformed text does.
long numberAttribute(const fs::path &path, long fallback) {
    try {
        return std::stol(attribute(path));
    } catch (...) {
        return fallback;
    }
}

// The number in "video12", for ordering nodes as the kernel numbered them.
long nodeNumber(const std::string &name) {
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    // For "video12" digits stops at 5 and the number is 12. A name without digits gets -1 and
    // sorts before the numbered nodes.
    if (digits == name.size()) return -1;
    try {
        return std::stol(name.substr(digits));
    } catch (...) {
        return -1;
    }
}

bool hasAudioInterface(const fs::path &usbDevice) {
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(usbDevice, error)) {
        const std::string name = entry.path().filename().string();
        // Interface directories have a colon in their names, as in "1-1.4:1.0"; other entries are
        // passed over. Class "01" is USB audio.
        if (name.find(':') == std::string::npos) continue;
        if (attribute(entry.path() / "bInterfaceClass") == "01") return true;
    }
    return false;
}

struct Node {
    std::string name;        // "video0"
    std::string devicePath;  // "/dev/video0"
    long index = 0;          // the node's index attribute
    long number = 0;
    std::string key;
};

// Collects the nodes that one USB interface created. nodes is never empty after the scan loop,
// since an entry is added only together with its first node; the sort by front() relies on that.
struct Interface {
    fs::path interfaceDir;
    fs::path usbDevice;
    std::vector<Node> nodes;
};

}  // namespace

// Opens the node briefly to learn what it can do; DeviceFd closes it on return. When the open
// fails all facts stay false, and opened tells the caller that nothing was learnt.
SysfsScanner::NodeFacts SysfsScanner::probe(const std::string &devicePath) {
    NodeFacts facts;
    const DeviceFd node(*io_, io_->open(devicePath, O_RDWR | O_NONBLOCK));
    if (!node.open()) return facts;
    facts.opened = true;
    const int fd = node.get();
    v4l2_capability capability;
    std::memset(&capability, 0, sizeof capability);
    if (io_->ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0) {
        // capabilities covers the whole device, device_caps this node alone. Without the choice, a
        // metadata node beside a capture node would pass for a capture node.
        const std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0
                                       ? capability.device_caps
                                       : capability.capabilities;
        facts.capture = (caps & V4L2_CAP_VIDEO_CAPTURE) != 0;
    }
    if (facts.capture) {
        const std::vector<std::uint32_t> formats = pixelFormats(*io_, fd);
        // all_of is true for an empty list, so a camera that lists no formats would otherwise
        // count as greyscale.
        facts.greyscaleOnly =
            !formats.empty() && std::all_of(formats.begin(), formats.end(), isGreyscaleFormat);
    }
    return facts;
}

// Groups the video nodes by USB interface, picks one node for each, reads the identity, then
// settles the serial numbers. known_ and names_ are rebuilt from what is seen now, so a missing
// class directory gives an empty list and forgets everything.
std::vector<ScannedCamera> SysfsScanner::scan(const std::set<std::string> &taken) {
    const fs::path classDir = fs::path(io_->sysfsRoot()) / "class" / "video4linux";
    std::vector<Interface> interfaces;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(classDir, error)) {
        const fs::path nodeDir = entry.path();
        std::error_code ignored;
        // Resolving the links gives nodes of one interface the same path, which the grouping below
        // compares.
        fs::path interfaceDir = fs::canonical(nodeDir / "device", ignored);
        if (ignored) {
            // No device link: the node's own directory lies in <interface>/video4linux/.
            ignored.clear();
            interfaceDir = fs::canonical(nodeDir, ignored).parent_path().parent_path();
            if (ignored) continue;
        }
        // The link names the USB interface; a tree that links the USB device itself is taken
        // as it is.
        const fs::path usbDevice = fs::exists(interfaceDir / "idVendor", ignored)
                                       ? interfaceDir
                                       : interfaceDir.parent_path();
        if (!fs::exists(usbDevice / "idVendor", ignored)) continue;  // not a USB camera
        Node node;
        node.name = nodeDir.filename().string();
        std::string devname = ueventValue(nodeDir / "uevent", "DEVNAME");
        if (devname.empty()) devname = node.name;
        node.devicePath = "/dev/" + devname;
        node.index = numberAttribute(nodeDir / "index", 0);
        node.number = nodeNumber(node.name);
        // Gives for example "/dev/video0@1-1.4#1.7". The last number is the device number, which
        // tells a replug into the same port from a camera that stayed.
        node.key = node.devicePath + "@" + usbDevice.filename().string() + "#" +
                   attribute(usbDevice / "busnum") + "." + attribute(usbDevice / "devnum");
        auto found = std::find_if(interfaces.begin(), interfaces.end(), [&](const Interface &i) {
            return i.interfaceDir == interfaceDir;
        });
        if (found == interfaces.end()) {
            interfaces.push_back(Interface{interfaceDir, usbDevice, {}});
            found = std::prev(interfaces.end());
        }
        found->nodes.push_back(node);
    }

    // Kernel order: by the lowest node number of each interface.
    for (Interface &interface : interfaces)
        std::sort(interface.nodes.begin(), interface.nodes.end(),
                  [](const Node &a, const Node &b) { return a.number < b.number; });
    // Must come before the nodes are sorted again by index below, while front() is still the
    // lowest number.
    std::sort(interfaces.begin(), interfaces.end(), [](const Interface &a, const Interface &b) {
        return a.nodes.front().number < b.nodes.front().number;
    });
    std::map<std::string, NodeFacts> stillKnown;
    std::vector<ScannedCamera> cameras;
    std::vector<std::string> interfaceNames;
    for (Interface &interface : interfaces) {
        std::sort(interface.nodes.begin(), interface.nodes.end(), [](const Node &a, const Node &b) {
            return a.index != b.index ? a.index < b.index : a.number < b.number;
        });
        const Node *chosen = nullptr;
        NodeFacts chosenFacts;
        for (const Node &node : interface.nodes) {
            auto cached = known_.find(node.key);
            // Only facts from a successful open are reused. A node that could not be opened is
            // probed at each scan, so a later grant of permission is noticed.
            NodeFacts facts = cached != known_.end() && cached->second.opened
                                  ? cached->second
                                  : probe(node.devicePath);
            stillKnown[node.key] = facts;
            // Tested after the probe, so the facts of the remaining nodes are kept for the next
            // scan as well.
            if (chosen != nullptr) continue;
            // If index 0 opens as metadata and index 1 captures, index 1 is chosen. If index 0
            // cannot be opened, it is chosen before index 1 is considered.
            if (facts.capture || (!facts.opened && node.index == 0)) {
                chosen = &node;
                chosenFacts = facts;
            }
        }
        if (chosen == nullptr) continue;
        const fs::path &usb = interface.usbDevice;
        ScannedCamera camera;
        camera.identity.modes.clear();
        camera.identity.picturePath.clear();
        camera.identity.vid = hexAttribute(usb / "idVendor");
        camera.identity.pid = hexAttribute(usb / "idProduct");
        camera.identity.manufacturer = attribute(usb / "manufacturer");
        camera.identity.deviceName = attribute(usb / "product");
        camera.identity.serialNumber = attribute(usb / "serial");
        camera.identity.deviceType =
            chosenFacts.greyscaleOnly ? 5 : (hasAudioInterface(usb) ? 2 : 1);
        camera.devicePath = chosen->devicePath;
        camera.key = chosen->key;
        camera.portPath = usb.filename().string();
        // Runs parallel to cameras: both grow together, so position i means the same camera in the
        // naming below.
        interfaceNames.push_back(interface.interfaceDir.filename().string());
        cameras.push_back(std::move(camera));
    }
    known_ = std::move(stillKnown);

    // Every camera needs a serial number of its own: the component finds cameras by it, and
    // a login record holds only its first kSerialFieldLength bytes. A camera keeps the name it
    // was attached with for as long as it stays attached (its key unchanged). A newcomer keeps
    // its own serial unless that is empty, taken by a virtual camera, or equal within the
    // field to the name of an attached camera or to the serial of another newcomer: then it
    // is named by its USB port.
    const auto field = [](const std::string &serial) {
        // Two serials of 60 characters that differ only after the 47th count as equal.
        return serial.substr(0, kSerialFieldLength);
    };
    std::map<std::string, std::string> names;  // key -> name, of the cameras seen now
    std::set<std::string> inUse;               // fields of the names kept
    // Attached cameras claim their names before any newcomer is looked at, so the order of the
    // list cannot cost them a name.
    for (const ScannedCamera &camera : cameras) {
        auto kept = names_.find(camera.key);
        if (kept == names_.end()) continue;
        names[camera.key] = kept->second;
        inUse.insert(field(kept->second));
    }
    std::map<std::string, int> newcomers;  // field -> how many newcomers have it
    for (const ScannedCamera &camera : cameras)
        if (names.count(camera.key) == 0) ++newcomers[field(camera.identity.serialNumber)];
    std::set<std::string> takenFields;
    for (const std::string &serial : taken) takenFields.insert(field(serial));
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        ScannedCamera &camera = cameras[i];
        auto kept = names.find(camera.key);
        if (kept != names.end()) {
            // The kept name replaces the serial just read, and is not checked against taken again.
            camera.identity.serialNumber = kept->second;
            continue;
        }
        const std::string own = field(camera.identity.serialNumber);
        // A count of 1 is the camera itself. Two newcomers with serial "A1" give 2, so both fail;
        // if one was attached before, the other fails on inUse.
        if (!own.empty() && newcomers[own] == 1 && inUse.count(own) == 0 &&
            takenFields.count(own) == 0) {
            // The full serial is kept; only the comparison is cut to the field.
            names[camera.key] = camera.identity.serialNumber;
            continue;
        }
        std::string stable = "usb-" + camera.portPath;
        int sameDevice = 0;
        // The camera counts itself, so more than 1 means another camera on the same USB device.
        for (const ScannedCamera &other : cameras) sameDevice += other.portPath == camera.portPath;
        if (sameDevice > 1) {
            const std::string &name = interfaceNames[i];
            const std::size_t colon = name.find(':');
            // Port "1-1.4" with interface "1-1.4:1.2" gives "usb-1-1.4-1.2".
            if (colon != std::string::npos) stable += "-" + name.substr(colon + 1);
        }
        camera.identity.serialNumber = stable;
        names[camera.key] = stable;
    }
    names_ = std::move(names);
    return cameras;
}

}  // namespace usbcam
