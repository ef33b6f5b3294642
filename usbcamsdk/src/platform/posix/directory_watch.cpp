// directory_watch.cpp (POSIX) - inotify on the directory, and an eventfd that stop() writes.
#include "platform/directory_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "fc/common/file_descriptor.h"

namespace usbcam {

// FileDescriptor cannot move: the owners are made in place once the Impl exists.
struct DirectoryWatch::Impl {
    std::optional<FileDescriptor> inotify;
    std::optional<FileDescriptor> wake;  // eventfd that stop() writes
};

Result<DirectoryWatch> DirectoryWatch::open(const std::string &path) {
    const auto failure = [](const std::string &what) {
        return Status::failure(USB_ERROR_INTERNAL, what + ": " + std::strerror(errno));
    };
    auto impl = makeImpl<Impl>();
    impl->inotify.emplace(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (impl->inotify->get() < 0) return failure("inotify");
    if (inotify_add_watch(impl->inotify->get(), path.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
        return failure("cannot watch " + path);
    impl->wake.emplace(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (impl->wake->get() < 0) return failure("eventfd");
    return DirectoryWatch(std::move(impl));
}

void DirectoryWatch::begin() {}  // inotify reports from inotify_add_watch on

std::optional<DirectoryWatch::Changes> DirectoryWatch::next() {
    for (;;) {
        pollfd fds[2] = {{impl_->inotify->get(), POLLIN, 0}, {impl_->wake->get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (fds[1].revents != 0) return std::nullopt;
        if (fds[0].revents != 0) break;
    }
    Changes changes;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t length = ::read(impl_->inotify->get(), buffer, sizeof buffer);
        if (length <= 0) break;
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            // When the kernel's queue overflowed, the names of some files that arrived are lost.
            if ((event->mask & IN_Q_OVERFLOW) != 0) changes.readAll = true;
            if (event->len > 0) changes.names.emplace_back(event->name);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return changes;
}

void DirectoryWatch::stop() {
    const std::uint64_t one = 1;
    if (::write(impl_->wake->get(), &one, sizeof one) < 0) {
        // The eventfd cannot be full with one write; nothing else can fail here.
    }
}

}  // namespace usbcam
