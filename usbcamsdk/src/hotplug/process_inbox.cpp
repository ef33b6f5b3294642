// process_inbox.cpp - making, listing and removing the per-process inboxes, on every system
// (the directory operations under them: platform/directory.h).
#include "hotplug/process_inbox.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "hotplug/hotplug_request.h"
#include "hotplug/inbox_names.h"
#include "platform/process.h"

namespace usbcam {
namespace {

constexpr const char *kGonePrefix = ".gone-";

// Waits, a second at most, until the tools have read the replies still in inbox. A process
// that ends right after it applied a request (an unplug that ends its capture) answers it all
// the same: without the wait the reply went with the inbox, and the tool said the process had
// ended before it answered.
void waitForRepliesToBeRead(const Directory &inbox) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
        const std::vector<Directory::Entry> entries = inbox.entries();
        if (std::none_of(entries.begin(), entries.end(),
                         [](const Directory::Entry &entry) { return isReplyFileName(entry.name); }))
            return;
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Removes the files of inbox (each removed itself: a link is removed, never what it points to;
// a directory there stays), gives up ownLock when there is one (on Windows the lock file goes
// with its last handle, and the directory with it), then removes the name name of parent.
void emptyAndRemove(const Directory &parent, const std::string &name, const Directory &inbox,
                    FileLock *ownLock = nullptr) {
    for (const Directory::Entry &entry : inbox.entries()) {
        if (!entry.directory) (void)inbox.removeFile(entry.name);
    }
    if (ownLock != nullptr) ownLock->release();
    (void)parent.removeDirectory(name);
}

}  // namespace

Result<std::unique_ptr<ProcessInbox>> ProcessInbox::create(const std::string &controlDirectory) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string name =
        kInboxPrefix + std::to_string(thisProcessId()) + "-" + std::to_string(stamp);
    const std::string hidden = joinPath(controlDirectory, "." + name);
    const Status made = makePrivateDirectory(hidden, IfExists::Fail);
    if (!made.ok()) return made.within("cannot make the inbox " + hidden);
    const std::string lockPath = joinPath(hidden, kInboxLockFile);
    Result<FileLock> lock = lockNewFile(lockPath);
    if (!lock.ok()) {
        const Status failed = lock.status().within("cannot lock " + lockPath);
        Result<Directory> control = Directory::open(controlDirectory);
        if (control.ok()) {
            Result<Directory> inbox = control->openDirectory("." + name);
            if (inbox.ok()) emptyAndRemove(*control, "." + name, *inbox);
        }
        return failed;
    }
    std::unique_ptr<ProcessInbox> inbox(
        new ProcessInbox(controlDirectory, name, std::move(lock).value()));
    inbox->path_ = hidden;
    return inbox;
}

ProcessInbox::ProcessInbox(std::string controlDirectory, std::string name, FileLock lock)
    : controlDirectory_(std::move(controlDirectory)),
      name_(std::move(name)),
      lock_(std::move(lock)) {}

ProcessInbox::~ProcessInbox() {
    // What is found at the inbox's name now is emptied only when it is this process's inbox
    // (it holds the lock file this process has locked): a link put there is removed, never
    // entered, and another directory is left alone. The inbox leaves the listing first, so
    // that no tool writes into an inbox that is being emptied.
    Result<Directory> control = Directory::open(controlDirectory_);
    if (!control.ok()) return;
    const std::string current = path_.substr(path_.find_last_of("/\\") + 1);
    Result<Directory> inbox = control->openDirectory(current);
    if (!inbox.ok()) {
        control->removeLink(current);
    } else if (inbox->holds(kInboxLockFile, lock_)) {
        waitForRepliesToBeRead(*inbox);
        const std::string gone = kGonePrefix + name_;
        const bool hidden = control->rename(current, gone).ok();
        emptyAndRemove(*control, hidden ? gone : current, *inbox, &lock_);
    }
}

Status ProcessInbox::publish() {
    const std::string listed = joinPath(controlDirectory_, name_);
    Result<Directory> control = Directory::open(controlDirectory_);
    const Status published =
        control.ok() ? control->rename(path_.substr(path_.find_last_of("/\\") + 1), name_)
                     : control.status();
    if (!published.ok()) return published.within("cannot publish the inbox " + listed);
    path_ = listed;
    return Status::success();
}

std::vector<LiveInbox> liveInboxes(const std::string &controlDirectory) {
    std::vector<LiveInbox> inboxes;
    Result<Directory> control = Directory::open(controlDirectory);
    if (!control.ok()) return inboxes;
    std::vector<std::string> names;
    std::vector<std::string> hidden;  // being made or removed, or left so by a killed process
    for (const Directory::Entry &entry : control->entries()) {
        if (pidOfInboxName(entry.name) != 0) {
            names.push_back(entry.name);
        } else if (isHiddenInboxName(entry.name)) {
            hidden.push_back(entry.name);
        }
    }
    // Every inbox is reached as a directory of its own, opened without following a link, so
    // that a link under an inbox's name (the SDK makes none there: it is nobody's inbox) never
    // leads the clean-up out; the link itself goes.
    for (const std::string &name : hidden) {
        Result<Directory> inbox = control->openDirectory(name);
        if (!inbox.ok()) {
            control->removeLink(name);
            continue;
        }
        const LockOwner owner = inbox->lockOwner(kInboxLockFile);
        if (owner == LockOwner::Ended) {
            emptyAndRemove(*control, name, *inbox);
        } else if (owner == LockOwner::Unknown && name.rfind(kGonePrefix, 0) == 0) {
            // Its owner could not remove it while a tool had the lock file open (on Windows a
            // deleted file stays until its last handle is closed): removed now if it is empty.
            (void)control->removeDirectory(name);
        }
    }
    for (const std::string &name : names) {
        Result<Directory> inbox = control->openDirectory(name);
        if (!inbox.ok()) {
            control->removeLink(name);
            continue;
        }
        switch (inbox->lockOwner(kInboxLockFile)) {
            case LockOwner::Live:
                inboxes.push_back({pidOfInboxName(name), joinPath(controlDirectory, name)});
                break;
            case LockOwner::Ended:
                emptyAndRemove(*control, name, *inbox);
                break;
            case LockOwner::Unknown:
                break;
        }
    }
    std::sort(inboxes.begin(), inboxes.end(),
              [](const LiveInbox &a, const LiveInbox &b) { return a.pid < b.pid; });
    return inboxes;
}

}  // namespace usbcam
