// fake_device_io.cpp - open files, mappings and poll over scripted cameras.
#include "fake_device_io.h"

#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace fakev4l2 {

// Plays the kernel's part for the V4L2 back end: open makes a scripted camera for a new
// descriptor, and ioctl, mmap and poll find that camera by descriptor until close drops it.
// Failures are reported as system calls do, through errno and -1 or MAP_FAILED. ioctl records when
// streaming began and when a frame was last taken, and poll uses these times to pace frames. One
// mutex guards the tables and counters, so tests can read them while a reader thread runs.
std::uint64_t FakeDeviceIo::idleLooks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return idleLooks_;
}

bool FakeDeviceIo::waitForIdleLooksPast(std::uint64_t count,
                                        std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns true at once if the count has already passed, so a look made before the wait began
    // is not missed.
    return idleLook_.wait_for(lock, timeout, [&] { return idleLooks_ > count; });
}

int FakeDeviceIo::openFiles() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(files_.size());
}

int FakeDeviceIo::liveMappings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(mappings_.size());
}

int FakeDeviceIo::opens() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opens_;
}

int FakeDeviceIo::calls(unsigned long request) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = calls_.find(request);
    return found == calls_.end() ? 0 : found->second;
}

int FakeDeviceIo::open(const std::string &path, int) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = scripts_.find(path);
    if (found == scripts_.end()) {
        errno = ENOENT;
        return -1;
    }
    if (found->second.openErrno != 0) {
        errno = found->second.openErrno;
        return -1;
    }
    ++opens_;
    const int fd = nextFd_++;
    // The camera gets the address of the map's entry, which std::map keeps in place when other
    // nodes are added.
    files_[fd] = std::make_unique<FakeV4l2Camera>(&found->second);
    paths_[fd] = path;
    return fd;
}

int FakeDeviceIo::ioctl(int fd, unsigned long request, void *argument) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before the descriptor is checked, so calls() includes requests that fail.
    ++calls_[request];
    auto found = files_.find(fd);
    if (found == files_.end()) {
        errno = EBADF;
        return -1;
    }
    const int result = found->second->ioctl(request, argument);
    // Only a successful dequeue restarts the frame interval; a failed attempt does not delay the
    // next frame.
    if (result == 0 && request == VIDIOC_DQBUF) lastFrame_[fd] = std::chrono::steady_clock::now();
    if (result == 0 && request == VIDIOC_STREAMON) streamOn_[fd] = std::chrono::steady_clock::now();
    return result;
}

void *FakeDeviceIo::mmap(std::size_t length, int fd, off_t offset) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = files_.find(fd);
    void *address = found == files_.end() ? nullptr : found->second->map(length, offset);
    if (address == nullptr) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    mappings_[address] = length;
    return address;
}

int FakeDeviceIo::munmap(void *address, std::size_t) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (mappings_.erase(address) == 0) {
        errno = EINVAL;
        return -1;
    }
    return 0;
}

int FakeDeviceIo::poll(int fd, short events, int timeoutMs, short &revents) {
    // A fixed deadline keeps the total wait at timeoutMs however often the loop wakes. The check
    // comes after the look, so a timeout of 0 still looks once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::chrono::steady_clock::time_point nextCheck{};
    for (;;) {
        {
            // The lock covers one look and is released before sleeping; otherwise other calls and
            // script changes would block for the whole wait.
            std::lock_guard<std::mutex> lock(mutex_);
            auto found = files_.find(fd);
            if (found == files_.end()) {
                revents = POLLNVAL;
                return 1;
            }
            const FakeCameraScript &script = scripts_[paths_[fd]];
            // The later limit wins: with a 30 ms interval, a frame taken at 100 ms and a 200 ms
            // start delay from 0, the next is due at 200, not 130. Before the first dequeue
            // lastFrame_ holds the clock's epoch, so normally the start delay decides.
            const auto dueAt =
                std::max(lastFrame_[fd] + std::chrono::milliseconds(script.frameIntervalMs),
                         streamOn_[fd] + std::chrono::milliseconds(script.startDelayMs));
            const bool due = std::chrono::steady_clock::now() >= dueAt;
            if (found->second->readable() && due) {
                revents = static_cast<short>(events & POLLIN);
                return 1;
            }
            ++idleLooks_;
            idleLook_.notify_all();
            // A frame that waits only for its time: sleep until then, not in small steps (a
            // paced stream then costs the process no more wake-ups than a real device).
            if (found->second->readable()) nextCheck = std::min(dueAt, deadline);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            revents = 0;
            return 0;
        }
        if (nextCheck > std::chrono::steady_clock::now()) {
            std::this_thread::sleep_until(nextCheck);
            nextCheck = {};
            continue;
        }
        // Nothing is queued to take, so there is no time to sleep until; short steps notice a
        // buffer queued or a script changed by another thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// mappings_ is left alone, so a mapping never unmapped still counts in liveMappings() after its
// file is closed.
int FakeDeviceIo::close(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    lastFrame_.erase(fd);
    streamOn_.erase(fd);
    paths_.erase(fd);
    if (files_.erase(fd) == 0) {
        errno = EBADF;
        return -1;
    }
    return 0;
}

}  // namespace fakev4l2
