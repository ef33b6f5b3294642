// process_inbox.cpp - making, listing and removing the per-process inboxes.
#include "hotplug/process_inbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "fc/common/file_descriptor.h"
#include "hotplug/hotplug_request.h"
#include "hotplug/inbox_names.h"

namespace usbcam {
namespace {

std::string systemError(const std::string &what) { return what + ": " + std::strerror(errno); }

// Opens name in the directory parent as a directory; a link there is not followed (-1).
int openDirectoryAt(int parent, const std::string &name) {
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The names in the open directory fd, without "." and "..". fd stays open.
std::vector<std::string> namesIn(int fd) {
    std::vector<std::string> names;
    const int copy = ::dup(fd);
    if (copy < 0) return names;
    DIR *dir = ::fdopendir(copy);
    if (dir == nullptr) {
        ::close(copy);
        return names;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Waits, a second at most, until the tools have read the replies still in the open inbox
// directory inbox. A process that ends right after it applied a request (an unplug that ends
// its capture) answers it all the same: without the wait the reply went with the inbox, and
// the tool said the process had ended before it answered.
void waitForRepliesToBeRead(int inbox) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
        const std::vector<std::string> names = namesIn(inbox);
        if (std::none_of(names.begin(), names.end(), isReplyFileName)) return;
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Removes the entries of the open inbox directory inbox (each unlinked itself: a link is
// removed, never what it points to; a directory there stays), then the name name of parent
// when it is still a directory.
void emptyAndRemove(int parent, const std::string &name, int inbox) {
    for (const std::string &entry : namesIn(inbox)) ::unlinkat(inbox, entry.c_str(), 0);
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// Removes a link left at an inbox's name in parent (the SDK makes no links there, so one is
// nobody's inbox); never enters it.
void removeLinkAt(int parent, const std::string &name) {
    struct stat info {};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
        ::unlinkat(parent, name.c_str(), 0);
}

// Whether the owner of the open inbox directory inbox still holds its lock. An inbox whose
// lock file is missing is being made or removed: treated as not live, and left alone.
enum class Owner { Live, Ended, Unknown };
Owner ownerOf(int inbox) {
    FileDescriptor fd(
        ::openat(inbox, kInboxLockFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return Owner::Unknown;
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0) return Owner::Ended;
    return errno == EWOULDBLOCK ? Owner::Live : Owner::Unknown;
}

// The control directory itself, a link refused.
int openControlDirectory(const std::string &path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Whether the open inbox directory inbox holds the lock file that lock is open on: the inbox
// this process made, wherever its name went.
bool holdsLock(int inbox, int lock) {
    struct stat held {};
    struct stat found {};
    return ::fstat(lock, &held) == 0 &&
           ::fstatat(inbox, kInboxLockFile, &found, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == found.st_dev && held.st_ino == found.st_ino;
}

}  // namespace

std::unique_ptr<ProcessInbox> ProcessInbox::create(const std::string &controlDirectory,
                                                   std::string &why) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string name =
        kInboxPrefix + std::to_string(::getpid()) + "-" + std::to_string(stamp);
    const std::string hidden = controlDirectory + "/." + name;
    if (::mkdir(hidden.c_str(), 0700) != 0) {
        why = systemError("cannot make the inbox " + hidden);
        return nullptr;
    }
    const std::string lockPath = hidden + "/" + kInboxLockFile;
    const int fd =
        ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        why = systemError("cannot lock " + lockPath);
        if (fd >= 0) ::close(fd);
        FileDescriptor control(openControlDirectory(controlDirectory));
        FileDescriptor made(control.get() < 0 ? -1 : openDirectoryAt(control.get(), "." + name));
        if (made.get() >= 0) emptyAndRemove(control.get(), "." + name, made.get());
        return nullptr;
    }
    std::unique_ptr<ProcessInbox> inbox(new ProcessInbox(controlDirectory, name, fd));
    inbox->path_ = hidden;
    return inbox;
}

ProcessInbox::ProcessInbox(std::string controlDirectory, std::string name, Lock lock)
    : controlDirectory_(std::move(controlDirectory)), name_(std::move(name)), lock_(lock) {}

ProcessInbox::~ProcessInbox() {
    // What is found at the inbox's name now is emptied only when it is this process's inbox
    // (it holds the lock file this process has open): a link put there is unlinked, never
    // entered, and another directory is left alone. The inbox leaves the listing first, so
    // that no tool writes into an inbox that is being emptied.
    FileDescriptor control(openControlDirectory(controlDirectory_));
    if (control.get() >= 0) {
        const std::string current = path_.substr(path_.rfind('/') + 1);
        FileDescriptor inbox(openDirectoryAt(control.get(), current));
        if (inbox.get() < 0) {
            removeLinkAt(control.get(), current);
        } else if (holdsLock(inbox.get(), lock_)) {
            waitForRepliesToBeRead(inbox.get());
            const std::string gone = ".gone-" + name_;
            const bool hidden =
                ::renameat(control.get(), current.c_str(), control.get(), gone.c_str()) == 0;
            emptyAndRemove(control.get(), hidden ? gone : current, inbox.get());
        }
    }
    ::close(lock_);
}

std::string ProcessInbox::publish() {
    const std::string listed = controlDirectory_ + "/" + name_;
    if (::rename(path_.c_str(), listed.c_str()) != 0) {
        return systemError("cannot publish the inbox " + listed);
    }
    path_ = listed;
    return "";
}

std::vector<LiveInbox> liveInboxes(const std::string &controlDirectory) {
    std::vector<LiveInbox> inboxes;
    FileDescriptor control(openControlDirectory(controlDirectory));
    if (control.get() < 0) return inboxes;
    std::vector<std::string> names;
    std::vector<std::string> hidden;  // being made or removed, or left so by a killed process
    for (const std::string &name : namesIn(control.get())) {
        if (pidOfInboxName(name) != 0) {
            names.push_back(name);
        } else if (isHiddenInboxName(name)) {
            hidden.push_back(name);
        }
    }
    // Every inbox is reached through a descriptor of its own directory, opened without
    // following a link, so that a link under an inbox's name never leads the clean-up out.
    for (const std::string &name : hidden) {
        FileDescriptor inbox(openDirectoryAt(control.get(), name));
        if (inbox.get() < 0) {
            removeLinkAt(control.get(), name);
        } else if (ownerOf(inbox.get()) == Owner::Ended) {
            emptyAndRemove(control.get(), name, inbox.get());
        }
    }
    for (const std::string &name : names) {
        FileDescriptor inbox(openDirectoryAt(control.get(), name));
        if (inbox.get() < 0) {
            removeLinkAt(control.get(), name);
            continue;
        }
        switch (ownerOf(inbox.get())) {
            case Owner::Live:
                inboxes.push_back({pidOfInboxName(name), controlDirectory + "/" + name});
                break;
            case Owner::Ended:
                emptyAndRemove(control.get(), name, inbox.get());
                break;
            case Owner::Unknown:
                break;
        }
    }
    std::sort(inboxes.begin(), inboxes.end(),
              [](const LiveInbox &a, const LiveInbox &b) { return a.pid < b.pid; });
    return inboxes;
}

bool readSmallFile(const std::string &path, std::string &text, bool followLink, std::size_t limit) {
    FileDescriptor fd(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
    if (fd.get() < 0) return false;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return false;
    if (!S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) > limit) {
        errno = 0;
        return false;
    }
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
        if (content.size() > limit) return false;
    }
    text = std::move(content);
    return true;
}

}  // namespace usbcam
