// process_inbox.h - one inbox per running SDK process in the hot-plug control directory.
//
// Every process whose SDK is initialised has an inbox "<control>/proc-<pid>-<stamp>/" and
// holds an exclusive lock (flock; Windows: LockFileEx) on the file "lock" in it for as long as the
// inbox exists. A tool that wants to reach every process (as a real camera is seen by every
// process) lists the inboxes whose lock is held; an inbox whose lock can be taken belongs to a
// process that ended without removing it, and is removed by whoever finds it. The inbox is made
// under a hidden name and published by rename once its lock is held, and renamed to a hidden name
// again before it is emptied, so a listed inbox always has a live owner or a free lock.
#ifndef USBCAMSDK_PROCESS_INBOX_H
#define USBCAMSDK_PROCESS_INBOX_H

#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "platform/directory.h"

namespace usbcam {

// The inbox of this process. Made, published and destroyed by the hot-plug watcher; owns the
// directory and the lock on its "lock" file. Construct and destroy on one thread.
class ProcessInbox {
  public:
    // Makes the inbox, not yet published, in the prepared control directory; the failure says
    // why it cannot be made.
    static Result<std::unique_ptr<ProcessInbox>> create(const std::string &controlDirectory);
    // Unpublishes the inbox, removes it with every file in it and releases the lock.
    ~ProcessInbox();
    ProcessInbox(const ProcessInbox &) = delete;
    ProcessInbox &operator=(const ProcessInbox &) = delete;

    // Where the inbox is now: its hidden name before publish(), its listed name after.
    const std::string &path() const { return path_; }

    // Gives the inbox its listed name.
    Status publish();

  private:
    ProcessInbox(std::string controlDirectory, std::string name, FileLock lock);

    std::string controlDirectory_;
    std::string name_;  // "proc-<pid>-<stamp>"
    std::string path_;
    FileLock lock_;
};

// One inbox of a running process, as a tool finds it.
struct LiveInbox {
    long pid = 0;
    std::string path;
};

// The inboxes of the running processes in the control directory, in the order of their pid.
// Removes the inboxes of processes that ended. Any thread.
std::vector<LiveInbox> liveInboxes(const std::string &controlDirectory);

}  // namespace usbcam

#endif
