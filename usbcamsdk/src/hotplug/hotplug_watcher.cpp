// hotplug_watcher.cpp - inotify loop over the control directory.
#include "hotplug/hotplug_watcher.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "config/devices_file.h"
#include "hotplug/control_dir.h"
#include "sdk/thread_census.h"

namespace usbcam {

std::unique_ptr<HotplugWatcher> HotplugWatcher::start(const std::string &directory, Handler handler,
                                                      std::string &why) {
    why = prepareControlDirectory(directory);
    if (!why.empty()) return nullptr;
    const int inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd < 0) {
        why = std::string("inotify: ") + std::strerror(errno);
        return nullptr;
    }
    if (inotify_add_watch(inotifyFd, directory.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
        why = "cannot watch " + directory + ": " + std::strerror(errno);
        ::close(inotifyFd);
        return nullptr;
    }
    const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        why = std::string("eventfd: ") + std::strerror(errno);
        ::close(inotifyFd);
        return nullptr;
    }
    std::unique_ptr<HotplugWatcher> watcher(
        new HotplugWatcher(directory, std::move(handler), inotifyFd, wakeFd));
    watcher->thread_ =
        std::thread([raw = watcher.get(), member = ThreadCensus::Member()] { raw->run(); });
    return watcher;
}

HotplugWatcher::HotplugWatcher(std::string directory, Handler handler, int inotifyFd, int wakeFd)
    : directory_(std::move(directory)),
      handler_(std::move(handler)),
      inotifyFd_(inotifyFd),
      wakeFd_(wakeFd) {}

HotplugWatcher::~HotplugWatcher() {
    const std::uint64_t one = 1;
    if (::write(wakeFd_, &one, sizeof one) < 0) {
        // The eventfd cannot be full with one write; nothing else can fail here.
    }
    if (thread_.joinable()) thread_.join();
    ::close(wakeFd_);
    ::close(inotifyFd_);
}

void HotplugWatcher::run() {
    scanExisting();
    for (;;) {
        pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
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
        if (isRequestFileName(entry->d_name)) names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string &name : names) handleRequest(name);
}

void HotplugWatcher::drainEvents() {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t length = ::read(inotifyFd_, buffer, sizeof buffer);
        if (length <= 0) return;
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            if (event->len > 0 && isRequestFileName(event->name)) handleRequest(event->name);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

void HotplugWatcher::handleRequest(const std::string &name) {
    const long pid = static_cast<long>(::getpid());
    const std::string requestPath = directory_ + "/" + name;
    const std::string claimedPath = directory_ + "/" + claimedFileName(name, pid);
    if (::rename(requestPath.c_str(), claimedPath.c_str()) != 0) return;  // another took it
    std::string text;
    HotplugReply reply;
    reply.pid = pid;
    const RequestFile read = readRequestFile(claimedPath, text);
    if (read == RequestFile::Foreign) {  // another user's: ignored, and no reply
        ::unlink(claimedPath.c_str());
        return;
    }
    if (read != RequestFile::Read) {
        reply.message = "cannot read the request";
    } else {
        std::string error;
        if (auto request = decodeRequest(text, error)) {
            try {
                reply = handler_(*request);
            } catch (const std::exception &fault) {
                reply.ok = false;
                reply.message = std::string("the request failed: ") + fault.what();
            }
            reply.pid = pid;
        } else {
            reply.message = "bad request: " + error;
        }
    }
    writeFileAtomically(directory_, replyFileName(name), encodeReply(reply));
    ::unlink(claimedPath.c_str());
}

}  // namespace usbcam
