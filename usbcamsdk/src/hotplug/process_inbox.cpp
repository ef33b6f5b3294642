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

#include "base/file_descriptor.h"
#include "hotplug/inbox_names.h"

namespace usbcam {
namespace {

std::string systemError(const std::string &what) { return what + ": " + std::strerror(errno); }

// Removes every entry of a directory of plain files, then the directory.
void removeInboxDirectory(const std::string &path) {
    if (DIR *dir = ::opendir(path.c_str())) {
        std::vector<std::string> names;
        while (const dirent *entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
        for (const std::string &name : names) ::unlink((path + "/" + name).c_str());
    }
    ::rmdir(path.c_str());
}

// Whether the owner of the inbox at path still holds its lock. An inbox whose lock file is
// missing is being made or removed: treated as not live, and left alone.
enum class Owner { Live, Ended, Unknown };
Owner ownerOf(const std::string &path) {
    FileDescriptor fd(::open((path + "/" + kInboxLockFile).c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return Owner::Unknown;
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0) return Owner::Ended;
    return errno == EWOULDBLOCK ? Owner::Live : Owner::Unknown;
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
        removeInboxDirectory(hidden);
        return nullptr;
    }
    std::unique_ptr<ProcessInbox> inbox(new ProcessInbox(controlDirectory, name, fd));
    inbox->path_ = hidden;
    return inbox;
}

ProcessInbox::ProcessInbox(std::string controlDirectory, std::string name, Lock lock)
    : controlDirectory_(std::move(controlDirectory)), name_(std::move(name)), lock_(lock) {}

ProcessInbox::~ProcessInbox() {
    // Out of the listing first, so that no tool writes into an inbox that is being emptied.
    const std::string gone = controlDirectory_ + "/.gone-" + name_;
    const std::string &removed = ::rename(path_.c_str(), gone.c_str()) == 0 ? gone : path_;
    removeInboxDirectory(removed);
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
    DIR *dir = ::opendir(controlDirectory.c_str());
    if (dir == nullptr) return inboxes;
    std::vector<std::string> names;
    std::vector<std::string> hidden;  // being made or removed, or left so by a killed process
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (pidOfInboxName(name) != 0) {
            names.push_back(name);
        } else if (isHiddenInboxName(name)) {
            hidden.push_back(name);
        }
    }
    ::closedir(dir);
    for (const std::string &name : hidden) {
        const std::string path = controlDirectory + "/" + name;
        if (ownerOf(path) == Owner::Ended) removeInboxDirectory(path);
    }
    for (const std::string &name : names) {
        const std::string path = controlDirectory + "/" + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
        switch (ownerOf(path)) {
            case Owner::Live:
                inboxes.push_back({pidOfInboxName(name), path});
                break;
            case Owner::Ended:
                removeInboxDirectory(path);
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
