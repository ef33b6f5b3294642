// real_camera_monitor.cpp - the libudev monitor or the inotify watch, and the thread.
#include "sources/real_camera_monitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/thread_census.h"
#include "base/thread_guard.h"

namespace usbcam {

// What the thread waits on: a udev monitor or an inotify descriptor.
struct RealCameraMonitor::Watch {
    // Once start() has accepted a Watch, either monitor or inotifyFd is set, not both. context is
    // kept only because the monitor is made from it.
    udev *context = nullptr;
    udev_monitor *monitor = nullptr;
    int inotifyFd = -1;

    ~Watch() {
        // Released in reverse order of creation. Each check lets a half-built Watch go too, such
        // as one with a context but no monitor.
        if (monitor != nullptr) udev_monitor_unref(monitor);
        if (context != nullptr) udev_unref(context);
        if (inotifyFd >= 0) ::close(inotifyFd);
    }
    int fd() const { return monitor != nullptr ? udev_monitor_get_fd(monitor) : inotifyFd; }

    // Reads what arrived; true when it may concern a video device.
    bool drain() {
        bool relevant = false;
        if (monitor != nullptr) {
            // The subsystem filter set in start() lets only video4linux events through, so a
            // received device counts without a look at it. Reading until null empties the queue,
            // or poll() would wake again for the same burst.
            while (udev_device *device = udev_monitor_receive_device(monitor)) {
                relevant = true;
                udev_device_unref(device);
            }
            return relevant;
        }
        // The bytes are read as inotify_event records, so the buffer needs their alignment.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(inotifyFd, buffer, sizeof buffer);
            // The descriptor is non-blocking: an empty queue ends the loop here with -1, which is
            // the normal way out.
            if (length <= 0) return relevant;
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // "video0" counts, "sda" does not. len is 0 for an event on the watched directory
                // itself, which carries no name.
                if (event->len > 0 && std::strncmp(event->name, "video", 5) == 0) relevant = true;
                // An overflow means that events were dropped, and one of them may have been a
                // camera.
                if ((event->mask & IN_Q_OVERFLOW) != 0) relevant = true;
                // Records vary in length: a 16-byte header, then len bytes of padded name.
                // "video0" padded to 16 bytes moves at on by 32.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
};

namespace {

// The "udev" netlink source carries what the daemon sends out, so without a daemon a monitor would
// open and then stay silent. An error in the lookup counts as no daemon.
bool udevDaemonRuns() {
    std::error_code ignored;
    return std::filesystem::exists(RealCameraMonitor::kUdevControl, ignored);
}

}  // namespace

std::unique_ptr<RealCameraMonitor> RealCameraMonitor::start(const std::string &sysfsRoot,
                                                            std::function<void()> onChange,
                                                            SdkLog &log, std::string &description) {
    auto watch = std::make_unique<Watch>();
    if (udevDaemonRuns()) {
        watch->context = udev_new();
        if (watch->context != nullptr)
            watch->monitor = udev_monitor_new_from_netlink(watch->context, "udev");
        if (watch->monitor != nullptr &&
            udev_monitor_filter_add_match_subsystem_devtype(watch->monitor, "video4linux",
                                                            nullptr) == 0 &&
            udev_monitor_enable_receiving(watch->monitor) == 0) {
            description = "real-camera hot-plug: udev monitor on video4linux";
        } else {
            // Drops the half-built udev objects and leaves monitor null, which sends control into
            // the inotify branch below.
            watch = std::make_unique<Watch>();
        }
    }
    if (watch->monitor == nullptr) {
        watch->inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch->inotifyFd < 0) {
            description = std::string("real-camera hot-plug is not watched: inotify: ") +
                          std::strerror(errno);
            return nullptr;
        }
        // IN_ATTRIB catches a node whose permissions change after its creation, which can make a
        // listed camera usable.
        const std::uint32_t mask = IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM;
        std::string watched;
        if (inotify_add_watch(watch->inotifyFd, "/dev", mask) >= 0) watched = "/dev";
        const std::string classDir = sysfsRoot + "/class/video4linux";
        if (sysfsRoot != "/sys" && inotify_add_watch(watch->inotifyFd, classDir.c_str(), mask) >= 0)
            watched += (watched.empty() ? "" : " and ") + classDir;
        if (watched.empty()) {
            description = "real-camera hot-plug is not watched: cannot watch /dev";
            return nullptr;
        }
        description = "real-camera hot-plug: no udev daemon, inotify on " + watched;
    }
    const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        description =
            std::string("real-camera hot-plug is not watched: eventfd: ") + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<RealCameraMonitor> monitor(
        new RealCameraMonitor(std::move(watch), std::move(onChange), log, wakeFd));
    // The thread starts only when the object is complete. Its raw pointer stays valid because the
    // destructor joins before any member goes.
    monitor->thread_ =
        std::thread([raw = monitor.get(), member = ThreadCensus::Member()] { raw->run(); });
    return monitor;
}

RealCameraMonitor::RealCameraMonitor(std::unique_ptr<Watch> watch, std::function<void()> onChange,
                                     SdkLog &log, int wakeFd)
    : watch_(std::move(watch)), onChange_(std::move(onChange)), log_(log), wakeFd_(wakeFd) {}

// The write makes wakeFd_ readable, which ends either poll() in watch(). The descriptor is closed
// only after the join, as the thread still polls it until then. Must not run on the monitor's own
// thread, so not from onChange_.
RealCameraMonitor::~RealCameraMonitor() {
    const std::uint64_t one = 1;
    if (::write(wakeFd_, &one, sizeof one) < 0) {
        // An eventfd written once cannot be full.
    }
    if (thread_.joinable()) thread_.join();
    ::close(wakeFd_);
}

void RealCameraMonitor::run() {
    runGuarded(log_, "real-camera monitor", "stopped after an unexpected failure",
               [this] { watch(); });
}

void RealCameraMonitor::watch() {
    for (;;) {
        pollfd fds[2] = {{watch_->fd(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the device events, so a stop wins over pending changes.
        if (fds[1].revents != 0) return;
        if (fds[0].revents == 0 || !watch_->drain()) continue;
        // Let the burst of one plug or unplug settle, then look once.
        pollfd wake{wakeFd_, POLLIN, 0};
        // Waits on wakeFd_ alone: more device events do not shorten the pause, and a stop still
        // ends it at once.
        if (::poll(&wake, 1, kSettleMs) > 0) return;
        // The result is not needed, as the first drain already found a change. A plug that creates
        // video0 and video1 within the pause gives one callback; an event after this drain stays
        // queued for the next round.
        watch_->drain();
        runGuarded(log_, "real-camera monitor", "a rescan of the real cameras failed",
                   [this] { onChange_(); });
    }
}

}  // namespace usbcam
