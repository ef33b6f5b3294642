// hotplug_watcher.cpp - inotify loop over the inbox (what is done with each file found there:
// inbox_requests.cpp).
#include "hotplug/hotplug_watcher.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "hotplug/control_dir.h"
#include "sdk/thread_census.h"

namespace usbcam {

std::unique_ptr<HotplugWatcher> HotplugWatcher::start(const std::string &controlDirectory,
                                                      Handler handler, Lister lister, SdkLog &log,
                                                      std::string &why) {
    why = prepareControlDirectory(controlDirectory);
    if (!why.empty()) return nullptr;
    std::unique_ptr<ProcessInbox> inbox = ProcessInbox::create(controlDirectory, why);
    if (!inbox) return nullptr;
    const int inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd < 0) {
        why = std::string("inotify: ") + std::strerror(errno);
        return nullptr;
    }
    // Watched before it is published, so that no request written after that is missed.
    if (inotify_add_watch(inotifyFd, inbox->path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
        why = "cannot watch " + inbox->path() + ": " + std::strerror(errno);
        ::close(inotifyFd);
        return nullptr;
    }
    why = inbox->publish();
    if (!why.empty()) {
        ::close(inotifyFd);
        return nullptr;
    }
    const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        why = std::string("eventfd: ") + std::strerror(errno);
        ::close(inotifyFd);
        return nullptr;
    }
    std::unique_ptr<HotplugWatcher> watcher(new HotplugWatcher(std::move(inbox), std::move(handler),
                                                               std::move(lister), log,
                                                               SystemHandles{inotifyFd, wakeFd}));
    watcher->thread_ =
        std::thread([raw = watcher.get(), member = ThreadCensus::Member()] { raw->run(); });
    return watcher;
}

HotplugWatcher::HotplugWatcher(std::unique_ptr<ProcessInbox> inbox, Handler handler, Lister lister,
                               SdkLog &log, SystemHandles handles)
    : inbox_(std::move(inbox)),
      directory_(inbox_->path()),
      handler_(std::move(handler)),
      lister_(std::move(lister)),
      log_(log),
      handles_(handles) {}

HotplugWatcher::~HotplugWatcher() {
    const std::uint64_t one = 1;
    if (::write(handles_.wakeFd, &one, sizeof one) < 0) {
        // The eventfd cannot be full with one write; nothing else can fail here.
    }
    if (thread_.joinable()) thread_.join();
    ::close(handles_.wakeFd);
    ::close(handles_.inotifyFd);
    // inbox_ goes last: unpublished, emptied and removed.
}

void HotplugWatcher::watch() {
    scanExisting();
    for (;;) {
        pollfd fds[2] = {{handles_.inotifyFd, POLLIN, 0}, {handles_.wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if (fds[0].revents != 0) drainEvents();
    }
}

void HotplugWatcher::scanExisting() {
    DIR *dir = ::opendir(directory_.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dir)) {
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string &name : names) handleFile(name);
}

void HotplugWatcher::drainEvents() {
    alignas(inotify_event) char buffer[8192];
    // When the kernel's queue overflowed, the names of some files that arrived are lost: once
    // the queue is drained, the inbox is read again as a whole.
    bool overflowed = false;
    for (;;) {
        const ssize_t length = ::read(handles_.inotifyFd, buffer, sizeof buffer);
        if (length <= 0) break;
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            if ((event->mask & IN_Q_OVERFLOW) != 0) overflowed = true;
            if (event->len > 0) handleFile(event->name);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (overflowed) scanExisting();
}

}  // namespace usbcam
