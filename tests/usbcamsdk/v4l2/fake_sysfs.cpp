// fake_sysfs.cpp - directories, attribute files and links of the fake tree.
#include "fake_sysfs.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace fakev4l2 {

namespace fs = std::filesystem;

namespace {
// Builds a temporary directory tree shaped like the kernel's sysfs, where a scan can find video
// nodes and the USB devices behind them. Each addition creates its parents first: a node needs its
// interface, which needs its device. Links under class/video4linux lead to the nodes, so removal
// has to take away both the link and what it points to. The destructor deletes the tree.
void writeAttribute(const fs::path &path, const std::string &value) {
    std::ofstream(path, std::ios::binary) << value << "\n";
}
}  // namespace

FakeSysfs::FakeSysfs() {
    std::string pattern = (fs::temp_directory_path() / "fake-sysfs-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real directory name
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    fs::create_directories(fs::path(root_) / "class" / "video4linux");
}

FakeSysfs::~FakeSysfs() {
    // The error_code overload reports a failed deletion instead of throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

fs::path FakeSysfs::usbDir(const FakeUsbDevice &device) const {
    // The bus is the part before the dash: port 1-1.2 gives bus 1 and a directory ending in
    // usb1/1-1.2.
    const std::string bus = device.port.substr(0, device.port.find('-'));
    return fs::path(root_) / "devices" / "pci0000:00" / "0000:00:14.0" / ("usb" + bus) /
           device.port;
}

fs::path FakeSysfs::addUsbDevice(const FakeUsbDevice &device) {
    const fs::path dir = usbDir(device);
    // A device already present is kept as it is, so several interfaces and nodes can share it;
    // changed attributes take effect only after it is removed.
    if (fs::exists(dir / "idVendor")) return dir;
    fs::create_directories(dir);
    writeAttribute(dir / "idVendor", device.vid);
    writeAttribute(dir / "idProduct", device.pid);
    writeAttribute(dir / "manufacturer", device.manufacturer);
    writeAttribute(dir / "product", device.product);
    if (device.serial) writeAttribute(dir / "serial", *device.serial);
    writeAttribute(dir / "busnum", device.port.substr(0, device.port.find('-')));
    writeAttribute(dir / "devnum", std::to_string(device.devnum));
    writeAttribute(dir / "devpath", device.port.substr(device.port.find('-') + 1));
    return dir;
}

fs::path FakeSysfs::addInterface(const FakeUsbDevice &device, const std::string &number,
                                 const std::string &interfaceClass) {
    const fs::path dir = addUsbDevice(device) / (device.port + ":" + number);
    fs::create_directories(dir);
    writeAttribute(dir / "bInterfaceClass", interfaceClass);
    return dir;
}

void FakeSysfs::addNode(const std::string &name, const FakeUsbDevice &device,
                        const std::string &interfaceNumber, int index) {
    // 0e is the USB interface class for video.
    const fs::path interface = addInterface(device, interfaceNumber, "0e");
    const fs::path node = interface / "video4linux" / name;
    fs::create_directories(node);
    std::ofstream(node / "uevent") << "MAJOR=81\nMINOR=" << index << "\nDEVNAME=" << name << "\n";
    writeAttribute(node / "index", std::to_string(index));
    writeAttribute(node / "name", device.product);
    fs::create_directory_symlink(interface, node / "device");
    // Made last, so a scan that starts from the class directory finds the node with its attributes
    // already written.
    fs::create_directory_symlink(node, fs::path(root_) / "class" / "video4linux" / name);
}

void FakeSysfs::removeNode(const std::string &name) {
    const fs::path link = fs::path(root_) / "class" / "video4linux" / name;
    std::error_code ignored;
    // The target must be read before the link is deleted. A missing link gives an empty path, and
    // nothing more is removed; the device and interface directories stay in either case.
    const fs::path node = fs::read_symlink(link, ignored);
    fs::remove(link, ignored);
    if (!node.empty()) fs::remove_all(node, ignored);
}

void FakeSysfs::removeUsbDevice(const FakeUsbDevice &device) {
    const fs::path dir = usbDir(device);
    std::error_code ignored;
    // Deleting the device's directory would leave these links dangling, so they go first, found by
    // their targets.
    for (const auto &entry : fs::directory_iterator(fs::path(root_) / "class" / "video4linux")) {
        const fs::path target = fs::read_symlink(entry.path(), ignored);
        if (target.string().rfind(dir.string(), 0) == 0) fs::remove(entry.path(), ignored);
    }
    fs::remove_all(dir, ignored);
}

}  // namespace fakev4l2
