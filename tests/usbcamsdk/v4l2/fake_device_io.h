// fake_device_io.h - DeviceIo over scripted cameras, for in-process tests of the V4L2 back end.
#ifndef FC_TESTS_FAKE_DEVICE_IO_H
#define FC_TESTS_FAKE_DEVICE_IO_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "fake_v4l2_camera.h"
#include "sources/v4l2/device_io.h"

namespace fakev4l2 {

// Device nodes by path, each answered by a FakeV4l2Camera per open file. Counts what is open
// and mapped so that tests can see leaks. Thread-safe.
class FakeDeviceIo : public usbcam::DeviceIo {
  public:
    explicit FakeDeviceIo(std::string sysfsRoot = "/nonexistent") : root_(std::move(sysfsRoot)) {}

    // The script of the node at path (made when missing). Change it only while no call runs.
    FakeCameraScript &camera(const std::string &path) { return scripts_[path]; }
    void remove(const std::string &path) { scripts_.erase(path); }
    // Changes a script while calls may run (under the fake's lock).
    template <typename Change>
    void change(const std::string &path, Change change) {
        std::lock_guard<std::mutex> lock(mutex_);
        change(scripts_[path]);
    }

    // Looks poll makes, on any node, that found no frame ready to be taken: a reader that made
    // one after a change of the script waits in poll under the changed script, with no frame
    // on its way out.
    std::uint64_t idleLooks() const;
    // Waits until idleLooks() passes count, at most timeout; false when it did not.
    bool waitForIdleLooksPast(std::uint64_t count, std::chrono::milliseconds timeout) const;

    int openFiles() const;
    int liveMappings() const;
    int opens() const;
    // How many times an ioctl request was made, over every open file.
    int calls(unsigned long request) const;

    int open(const std::string &path, int flags) override;
    int ioctl(int fd, unsigned long request, void *argument) override;
    void *mmap(std::size_t length, int fd, off_t offset) override;
    int munmap(void *address, std::size_t length) override;
    int poll(int fd, short events, int timeoutMs, short &revents) override;
    int close(int fd) override;
    std::string sysfsRoot() const override { return root_; }

  private:
    std::string root_;
    mutable std::mutex mutex_;
    mutable std::condition_variable idleLook_;
    std::uint64_t idleLooks_ = 0;
    std::map<std::string, FakeCameraScript> scripts_;
    std::map<int, std::string> paths_;
    std::map<int, std::unique_ptr<FakeV4l2Camera>> files_;
    std::map<int, std::chrono::steady_clock::time_point> lastFrame_;
    std::map<int, std::chrono::steady_clock::time_point> streamOn_;
    std::map<void *, std::size_t> mappings_;
    int nextFd_ = 1000;
    int opens_ = 0;
    std::map<unsigned long, int> calls_;
};

}  // namespace fakev4l2

#endif
