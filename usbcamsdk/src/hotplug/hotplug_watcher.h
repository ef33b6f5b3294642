// hotplug_watcher.h - the thread that applies usbcam-sim requests to this process.
#ifndef USBCAMSDK_HOTPLUG_WATCHER_H
#define USBCAMSDK_HOTPLUG_WATCHER_H

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/sdk_log.h"
#include "base/status.h"
#include "hotplug/hotplug_request.h"
#include "hotplug/process_inbox.h"
#include "platform/directory_watch.h"

namespace usbcam {

// Gives this process an inbox in the control directory (process_inbox.h) and watches it
// (platform/directory_watch.h). Every request file that appears there (and every one there at
// start) is claimed by rename, handed to the handler, answered with a reply file and deleted;
// every list query is answered with the cameras that the lister gives. Owns the inbox, the
// watch and the thread; the destructor stops and joins the thread, then removes the inbox.
// Construct and destroy on any thread but the watcher's own; the handler and the lister run on
// the watcher's thread.
class HotplugWatcher {
  public:
    using Handler = std::function<HotplugReply(const HotplugRequest &)>;
    using Lister = std::function<std::vector<usbsim::CameraSpec>()>;

    // Prepares the control directory, makes and publishes the inbox and starts the thread; the
    // failure says why the directory cannot be watched. What throws on the thread is written to
    // log: a file whose handling threw is dropped, anything else ends the thread (the inbox
    // stays until the watcher is destroyed).
    static Result<std::unique_ptr<HotplugWatcher>> start(const std::string &controlDirectory,
                                                         Handler handler, Lister lister,
                                                         SdkLog &log);
    ~HotplugWatcher();
    HotplugWatcher(const HotplugWatcher &) = delete;
    HotplugWatcher &operator=(const HotplugWatcher &) = delete;

    // The inbox of this process.
    const std::string &directory() const { return inbox_->path(); }

  private:
    HotplugWatcher(std::unique_ptr<ProcessInbox> inbox, DirectoryWatch watch, Handler handler,
                   Lister lister, SdkLog &log);
    // The thread: watch(), guarded.
    void run();
    void watch();
    void scanExisting();
    // What is done with one file of the inbox (inbox_requests.cpp).
    void handleFile(const std::string &name);
    void handleRequest(const std::string &name);
    void handleQuery(const std::string &name);

    std::unique_ptr<ProcessInbox> inbox_;  // goes last: unpublished, emptied and removed
    std::string directory_;                // the inbox's path once published
    DirectoryWatch watch_;
    Handler handler_;
    Lister lister_;
    SdkLog &log_;
    std::thread thread_;
};

}  // namespace usbcam

#endif
