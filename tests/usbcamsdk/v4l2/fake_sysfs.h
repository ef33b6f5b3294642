// fake_sysfs.h - a sysfs tree of USB cameras in a temporary directory, laid out as the kernel
// lays it out: class/video4linux/videoN links into devices/.../usbB/B-P/B-P:C.I/video4linux/.
#ifndef FC_TESTS_FAKE_SYSFS_H
#define FC_TESTS_FAKE_SYSFS_H

#include <filesystem>
#include <optional>
#include <string>

namespace fakev4l2 {

// The USB attributes of one device.
struct FakeUsbDevice {
    std::string port = "1-1";  // bus and port chain
    std::string vid = "046d";
    std::string pid = "0825";
    std::string manufacturer = "Example Optics";
    std::string product = "Desk Camera";
    std::optional<std::string> serial = std::string("DESK-0001");
    int devnum = 2;
};

// Removed with everything in it when destroyed.
class FakeSysfs {
  public:
    FakeSysfs();
    ~FakeSysfs();
    FakeSysfs(const FakeSysfs &) = delete;
    FakeSysfs &operator=(const FakeSysfs &) = delete;

    const std::string &root() const { return root_; }

    // The USB device directory (made with its attributes when missing).
    std::filesystem::path addUsbDevice(const FakeUsbDevice &device);
    // An interface "B-P:C.I" of a device, with its class ("0e" video, "01" audio).
    std::filesystem::path addInterface(const FakeUsbDevice &device, const std::string &number,
                                       const std::string &interfaceClass);
    // A V4L2 node under an interface, with its index attribute; DEVNAME is its name.
    void addNode(const std::string &name, const FakeUsbDevice &device,
                 const std::string &interfaceNumber, int index);
    void removeNode(const std::string &name);
    // Removes the USB device's directory and every node under it.
    void removeUsbDevice(const FakeUsbDevice &device);

  private:
    std::filesystem::path usbDir(const FakeUsbDevice &device) const;
    std::string root_;
};

}  // namespace fakev4l2

#endif
