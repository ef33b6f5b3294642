// system_device_io.cpp - the DeviceIo of a real system: the plain calls.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sources/v4l2/device_io.h"

namespace usbcam {

namespace {

// Forwards each device call to the system call of the same name and leaves errno as that call set
// it. open and ioctl are repeated when a signal interrupts them; poll hands the interruption to
// its caller.
class SystemDeviceIo : public DeviceIo {
  public:
    int open(const std::string &path, int flags) override {
        int fd;
        do {
            // O_CLOEXEC keeps a started program from inheriting the camera and holding it open.
            fd = ::open(path.c_str(), flags | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        return fd;
    }
    int ioctl(int fd, unsigned long request, void *argument) override {
        int result;
        do {
            result = ::ioctl(fd, request, argument);
        } while (result < 0 && errno == EINTR);
        return result;
    }
    void *mmap(std::size_t length, int fd, off_t offset) override {
        return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    }
    int munmap(void *address, std::size_t length) override { return ::munmap(address, length); }
    int poll(int fd, short events, int timeoutMs, short &revents) override {
        pollfd entry{fd, events, 0};
        const int result = ::poll(&entry, 1, timeoutMs);
        revents = entry.revents;
        return result;
    }
    // Not repeated on EINTR: Linux has released the descriptor by then, and a second close could
    // hit one just opened by another thread.
    int close(int fd) override { return ::close(fd); }
    std::string sysfsRoot() const override {
        const char *root = std::getenv(kSysfsRootVariable);
        return root != nullptr && *root != '\0' ? root : "/sys";
    }
};

}  // namespace

std::shared_ptr<DeviceIo> systemDeviceIo() {
    static const std::shared_ptr<DeviceIo> io = std::make_shared<SystemDeviceIo>();
    return io;
}

bool realCamerasEnabled() {
    const char *value = std::getenv(kV4l2Variable);
    // Only the exact text "0" turns the cameras off; unset, empty or "false" leaves them on.
    return value == nullptr || std::strcmp(value, "0") != 0;
}

}  // namespace usbcam
