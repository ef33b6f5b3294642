// hotplug_watcher.h - the thread that applies usbcam-sim requests to this process.
#ifndef USBCAMSDK_HOTPLUG_WATCHER_H
#define USBCAMSDK_HOTPLUG_WATCHER_H

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hotplug/hotplug_request.h"
#include "hotplug/process_inbox.h"
#include "sdk/sdk_log.h"

namespace usbcam {

// Gives this process an inbox in the control directory (process_inbox.h) and watches it with
// inotify (Windows: ReadDirectoryChangesW). Every request file that appears there (and every one
// there at start) is claimed by rename, handed to the handler, answered with a reply file and
// deleted; every list query is answered with the cameras that the lister gives. Owns the inbox, the
// inotify descriptor, a wake-up eventfd (Windows: the directory handle and a stop event) and the
// thread; the destructor stops and joins the thread, then removes the inbox. Construct and destroy
// on any thread but the watcher's own; the handler and the lister run on the watcher's thread.
class HotplugWatcher {
  public:
    using Handler = std::function<HotplugReply(const HotplugRequest &)>;
    using Lister = std::function<std::vector<usbsim::CameraSpec>()>;

    // Prepares the control directory, makes and publishes the inbox and starts the thread;
    // null with the reason in why when the directory cannot be watched. What throws on the
    // thread is written to log: a file whose handling threw is dropped, anything else ends the
    // thread (the inbox stays until the watcher is destroyed).
    static std::unique_ptr<HotplugWatcher> start(const std::string &controlDirectory,
                                                 Handler handler, Lister lister, SdkLog &log,
                                                 std::string &why);
    ~HotplugWatcher();
    HotplugWatcher(const HotplugWatcher &) = delete;
    HotplugWatcher &operator=(const HotplugWatcher &) = delete;

    // The inbox of this process.
    const std::string &directory() const { return inbox_->path(); }

  private:
#ifdef _WIN32
    // The Windows form (platform/windows/hotplug_watcher.cpp) waits on ReadDirectoryChangesW
    // of an overlapped handle of the inbox and on an event that shut-down sets.
    struct SystemHandles {
        void *directory;  // HANDLE of the inbox, FILE_FLAG_OVERLAPPED
        void *stop;       // manual-reset event HANDLE
    };
#else
    struct SystemHandles {
        int inotifyFd;
        int wakeFd;  // eventfd that shut-down writes
    };
#endif
    HotplugWatcher(std::unique_ptr<ProcessInbox> inbox, Handler handler, Lister lister, SdkLog &log,
                   SystemHandles handles);
    // The thread: watch(), guarded.
    void run();
    void watch();
    void scanExisting();
    void drainEvents();
    // What is done with one file of the inbox (inbox_requests.cpp).
    void handleFile(const std::string &name);
    void handleRequest(const std::string &name);
    void handleQuery(const std::string &name);

    std::unique_ptr<ProcessInbox> inbox_;
    std::string directory_;  // the inbox's path once published
    Handler handler_;
    Lister lister_;
    SdkLog &log_;
    SystemHandles handles_;
    std::thread thread_;
};

}  // namespace usbcam

#endif
