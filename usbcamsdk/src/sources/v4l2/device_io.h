// device_io.h - every call the V4L2 back end makes on a device node, behind one interface.
#ifndef USBCAMSDK_DEVICE_IO_H
#define USBCAMSDK_DEVICE_IO_H

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

namespace usbcam {

// The device calls of the V4L2 back end: plain open/ioctl/mmap/poll/close on the device node
// (no libv4l2, no syscall()), and the sysfs root that enumeration reads. Failures return -1 (or
// MAP_FAILED) with errno set, as the system calls do. The system implementation is stateless
// and thread-safe; a test fake scripts the devices instead.
class DeviceIo {
  public:
    virtual ~DeviceIo() = default;
    virtual int open(const std::string &path, int flags) = 0;
    virtual int ioctl(int fd, unsigned long request, void *argument) = 0;
    // Maps length bytes at offset of fd, shared, readable and writable.
    virtual void *mmap(std::size_t length, int fd, off_t offset) = 0;
    virtual int munmap(void *address, std::size_t length) = 0;
    // Waits up to timeoutMs for events on fd; revents receives what happened.
    virtual int poll(int fd, short events, int timeoutMs, short &revents) = 0;
    virtual int close(int fd) = 0;
    // Where class/video4linux/ and the USB attributes are read ("/sys" on a real system).
    virtual std::string sysfsRoot() const = 0;
};

// Environment variables of the V4L2 back end.
inline constexpr const char *kV4l2Variable = "USBCAMSDK_V4L2";             // "0": no real cameras
inline constexpr const char *kSysfsRootVariable = "USBCAMSDK_SYSFS_ROOT";  // default "/sys"

// The system's calls, with the sysfs root from USBCAMSDK_SYSFS_ROOT (read at each call).
std::shared_ptr<DeviceIo> systemDeviceIo();

// False when USBCAMSDK_V4L2 is "0".
bool realCamerasEnabled();

}  // namespace usbcam

#endif
