// device_fd.h - an open device node of a DeviceIo, owned.
#ifndef USBCAMSDK_DEVICE_FD_H
#define USBCAMSDK_DEVICE_FD_H

#include <utility>

#include "sources/v4l2/device_io.h"

namespace usbcam {

// Closes its descriptor through the DeviceIo that opened it (the system's calls, or a test's
// fake) when it goes or is reset. The DeviceIo must outlive it. Movable, not copyable; not
// thread-safe.
class DeviceFd {
  public:
    DeviceFd() = default;
    DeviceFd(DeviceIo &io, int fd) : io_(&io), fd_(fd) {}
    ~DeviceFd() { reset(); }
    DeviceFd(DeviceFd &&other) noexcept : io_(other.io_), fd_(std::exchange(other.fd_, -1)) {}
    DeviceFd &operator=(DeviceFd &&other) noexcept {
        if (this != &other) {
            reset();
            io_ = other.io_;
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    DeviceFd(const DeviceFd &) = delete;
    DeviceFd &operator=(const DeviceFd &) = delete;

    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }

    // Closes the descriptor now (nothing when none is open).
    void reset() {
        if (fd_ >= 0) io_->close(fd_);
        fd_ = -1;
    }

  private:
    DeviceIo *io_ = nullptr;
    int fd_ = -1;
};

}  // namespace usbcam

#endif
